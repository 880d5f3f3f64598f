// The live screen's controls as the controller and the renderer drive them
// from journeys, settings, the camera, the compass, the location controller
// and the frame updates.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controllers/tests/ControllerFixture.h"
#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "poi/POI.h"
#include "ui/dialogs/PopupController.h"
#include "ui/dialogs/UiImageAdjustmentHint.h"
#include "ui/labels/UiPOIAmenities.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/overlays/UiGps.h"
#include "ui/overlays/UiShowMe.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiLabel.h"

namespace {

using controllertest::ControllerTest;
constexpr int Walk = ViewPointJourney::Walk;
constexpr int Fly = ViewPointJourney::Fly;
constexpr int Teleport = ViewPointJourney::Teleport;

/// The fixture's components plus the root's pop-up controller as the
/// application binds it.
class PopupFactory : public controllertest::Factory {
public:
    // The components get only the bare pointer, while the returned shared pointer owns the
    // controller. The caller must keep it for as long as anything reaches the pop-ups through the
    // components.
    std::shared_ptr<PopupControllerInterface> createPopupController(Main& main) override {
        auto popups = makePopupController(main, components);
        components->popups = popups.get();
        return popups;
    }
};

// The tests here call a controller directly and then read where the widget is heading, mostly
// without running a frame. They share the fixture's live screen and the process-wide settings and
// device flags.
class LiveControls : public ControllerTest {
protected:
    std::shared_ptr<controllertest::Factory> makeFactory() override {
        return std::make_shared<PopupFactory>();
    }
    // The setting and the device flags belong to the process, not to one fixture, so a value left
    // behind would reach the tests that follow. A test that changes another global value must add
    // its reset here.
    void TearDown() override {
        EngineSettings::showCoordinateGrid.set(false);
        DeviceInfo::instance().hasCompassSensor = true;
        DeviceInfo::instance().supportsSnapshot = true;
        ControllerTest::TearDown();
    }
    LiveView& tree() { return live_->liveView(); }
    // The cast result is dereferenced directly, so the application under test has to supply a real
    // LocationController, not just some implementation of its interface.
    LocationController& location() {
        return *dynamic_cast<LocationController*>(app_->locationController());
    }
    /// Where a widget is heading: the end of its fade, else its alpha.
    static float target(const UiView& view) {
        // While a fade runs, alpha still holds a value between start and end. Reading the fade's
        // end lets a test check a decision right after the call that made it, without playing the
        // frames of the fade.
        return view.fade.isActive() ? view.fade.to() : view.alpha;
    }
    // Advances the live controller alone by the given time. Tests need it where a widget is
    // updated per frame and not by an event.
    void frame(double seconds = 1.0 / 60.0) { live_->update(false, seconds); }
};

TEST_F(LiveControls, SunAndMoonFollowTheJourneys) {
    UiView& sky = *tree().sunMoonOverlay;
    EXPECT_EQ(sky.alpha, 0.0f) << "hidden until a place is reached";
    // There is no earlier journey to measure a distance from, so this one teleports although
    // animation is asked for.
    live_->loadViewpoint(northOf(0.0), true, 0);
    ASSERT_EQ(travelMode(), Teleport);
    EXPECT_EQ(target(sky), 0.0f) << "a teleport waits for its terrain";
    live_->onElevationDataLoaded(9);
    EXPECT_EQ(target(sky), 0.0f) << "only the coarsest grid shows it";
    live_->onElevationDataLoaded(8);
    EXPECT_EQ(target(sky), 1.0f);

    // The place is 300 m from the last one, within the 400 m limit of a walk. The next one is 4700
    // m further on, beyond that limit and far below the 300 km where teleports begin, so it is a
    // flight.
    live_->loadViewpoint(northOf(300.0), true, 0);
    ASSERT_EQ(travelMode(), Walk);
    EXPECT_EQ(target(sky), 1.0f) << "a walk keeps the sky";

    live_->loadViewpoint(northOf(5000.0), true, 0);
    ASSERT_EQ(travelMode(), Fly);
    EXPECT_EQ(target(sky), 0.0f) << "a flight hides it";
    // The same call showed the sky after the teleport above. During a flight it must not, because
    // the sky would then appear before the eye has arrived.
    live_->onElevationDataLoaded(8);
    EXPECT_EQ(target(sky), 0.0f) << "the grids of a flight do not show it";
    live_->onFlyFinished();
    EXPECT_EQ(target(sky), 1.0f) << "the flight's end shows it";
}

TEST_F(LiveControls, GridFollowsItsSetting) {
    UiView& grid = *tree().coordinateGrid;
    EXPECT_EQ(target(grid), 0.0f);
    EngineSettings::showCoordinateGrid.set(true);
    EXPECT_EQ(target(grid), 1.0f);
    EngineSettings::showCoordinateGrid.set(false);
    EXPECT_EQ(target(grid), 0.0f);
    // The layout agrees with the setting too.
    EngineSettings::showCoordinateGrid.set(true);
    // The target is already 1 from the setting's change. This checks that a fresh layout does not
    // put the grid back to hidden.
    live_->layoutUi();
    EXPECT_EQ(target(grid), 1.0f);
}

TEST_F(LiveControls, CompassAndHorizonFollowTheSensorsAndTheCamera) {
    auto& compass = tree().compass->compass;
    UiView& horizon = *tree().horizon;
    motion().setCompassAttitude(2);
    EXPECT_FALSE(compass.isCompassActive());
    EXPECT_EQ(target(horizon), 1.0f) << "compass off, no camera, no demo";
    motion().setCompassAttitude(1);
    EXPECT_TRUE(compass.isCompassActive());
    EXPECT_EQ(target(horizon), 0.0f);
    // The compass has to be off again here, or it would hide the horizon by itself and the next
    // check would say nothing about the camera.
    motion().setCompassAttitude(2);
    camera().onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
    EXPECT_EQ(target(horizon), 0.0f) << "hidden while the camera captures";
    EXPECT_TRUE(tree().cameraToggle->checked) << "the camera button follows the capture";
    camera().onCapturingStopped();
    EXPECT_EQ(target(horizon), 1.0f);
    EXPECT_FALSE(tree().cameraToggle->checked);
}

TEST_F(LiveControls, ShutterShowsOnceTheCameraSettled) {
    UiView& shutter = *tree().shutterButton;
    camera().onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
    camera().update(0.5);
    EXPECT_EQ(target(shutter), 0.0f) << "not before a second has passed";
    // The waiting time adds up over updates: 0.5 s and 0.51 s make 1.01 s, just past the one
    // second the shutter waits for.
    camera().update(0.51);
    EXPECT_EQ(target(shutter), 1.0f);
    camera().onCapturingStopped();
    EXPECT_EQ(target(shutter), 0.0f) << "the end of capture hides it";

    DeviceInfo::instance().supportsSnapshot = false;
    camera().onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
    // One step of 1.01 s is as long as the wait that showed the shutter before, so only the device
    // flag can keep it hidden now.
    camera().update(1.01);
    EXPECT_EQ(target(shutter), 0.0f) << "a device without snapshots never shows it";
}

TEST_F(LiveControls, DragHintCarriesItsTextOnlyOnTheFirstCaptureOfARun) {
    localizationRegister("app_hints_drag_here_overlay", "drag here");
    UiImageAdjustmentHint& hint = *tree().cameraAdjustmentHint;
    // Both rounds run the same capture with the same timing. The hint appears in each, but its
    // label is empty in the second, since the text has been shown once.
    for (int capture = 0; capture < 2; ++capture) {
        camera().onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
        camera().update(3.01);
        camera().update(0.01);
        EXPECT_EQ(target(hint), 1.0f) << capture;
        EXPECT_EQ(hint.textLabel()->text, capture == 0 ? "drag here" : "") << capture;
        camera().onCapturingStopped();
        EXPECT_EQ(target(hint), 0.0f) << "the end of capture hides it";
    }
    EXPECT_TRUE(live_->dragHintShown());
}

TEST_F(LiveControls, SnapshotHidesTheSkyAndTheLabelsAtOnce) {
    UiView& sky = *tree().sunMoonOverlay;
    UiView& labels = *tree().peakLabels();
    // The sky is hidden until a place is reached and this test loads none. Without showing it
    // first, the check for alpha 0 would pass even if the snapshot did nothing. A duration of 0
    // sets alpha at once.
    sky.fadeTo(true, 1.0f, 0.0f);
    live_->onSnapshotProgress(true);
    // Alpha itself is read here, not the fade's end: a fade still running would leave the sky in
    // the picture being taken.
    EXPECT_EQ(sky.alpha, 0.0f);
    EXPECT_EQ(labels.alpha, 0.0f);
    EXPECT_TRUE(tree().shutterButton->turn().isActive()) << "the shutter swings";
    live_->onSnapshotProgress(false);
    EXPECT_EQ(sky.alpha, 1.0f);
    EXPECT_EQ(labels.alpha, 1.0f);
}

TEST_F(LiveControls, LabelsWaitForTheEndOfAFlight) {
    UiView& peaks = *tree().peakLabels();
    UiView& amenities = *tree().poiAmenities();
    live_->setRenderState(ScreenController::Flying);
    EXPECT_EQ(target(peaks), 0.0f);
    EXPECT_EQ(target(amenities), 0.0f);
    live_->setRenderState(ScreenController::Active);
    EXPECT_EQ(target(peaks), 1.0f);
    EXPECT_EQ(target(amenities), 1.0f);
}

// The accuracy label changes as soon as a position arrives, while the button is checked after
// checkTimeout(): 800 m leaves it searching, 5 m turns it into a fix.
TEST_F(LiveControls, GpsButtonAndAccuracyFollowTheLocationController) {
    auto& button = *tree().gps->button();
    UiView& accuracy = *tree().gps->accuracyLabel();
    EXPECT_EQ(button.positioning(), UiGpsButton::Idle);
    this->location().start();
    EXPECT_EQ(button.positioning(), UiGpsButton::Searching);
    EXPECT_EQ(target(accuracy), 0.0f);
    this->location().updateLocation(46.5, 8.0, 800.0f, 0.0f, 10.0f);
    EXPECT_EQ(tree().gps->accuracyLabel()->text, "±800m");
    EXPECT_EQ(target(accuracy), 1.0f);
    this->location().checkTimeout();
    EXPECT_EQ(button.positioning(), UiGpsButton::Searching) << "800 m is no usable fix";
    this->location().updateLocation(46.51, 8.0, 5.0f, 0.0f, 10.0f);
    EXPECT_EQ(tree().gps->accuracyLabel()->text, "±10m") << "read to the 10 m step";
    this->location().checkTimeout();
    EXPECT_EQ(button.positioning(), UiGpsButton::Fix);
    this->location().stop();
    EXPECT_EQ(button.positioning(), UiGpsButton::Idle);
}

// A correction of the azimuth in radians, and whether the calibration button is expected for it.
// False means the reset button is expected in its place.
struct CorrectionCase {
    float correction;
    bool calibration;
};

class CorrectionButtons : public LiveControls,
                          public ::testing::WithParamInterface<CorrectionCase> {};

// The correction is set without a fade, and the one frame lets the controller choose the button
// from it. Both targets are checked, so that the two never show together.
TEST_P(CorrectionButtons, SwapAtTwoDegrees) {
    live_->panorama().setAzimuthCorrection(GetParam().correction, 0.0f);
    frame();
    EXPECT_EQ(target(*tree().calibrationButton), GetParam().calibration ? 1.0f : 0.0f);
    EXPECT_EQ(target(*tree().resetButton), GetParam().calibration ? 0.0f : 1.0f);
}

// 0.0349066 rad is 2°, and at exactly that value, with either sign, the calibration button still
// shows. The reset button needs a larger magnitude: 0.0350 rad is about 2.005°.
INSTANTIATE_TEST_SUITE_P(LiveControls, CorrectionButtons,
                         ::testing::Values(CorrectionCase{0.0f, true},
                                           CorrectionCase{0.03490658503988659f, true},
                                           CorrectionCase{-0.03490658503988659f, true},
                                           CorrectionCase{0.0350f, false},
                                           CorrectionCase{-0.5f, false}));

TEST_F(LiveControls, WithoutACompassNeitherButtonShows) {
    DeviceInfo::instance().hasCompassSensor = false;
    // 0.5 rad is far beyond 2° and would bring up the reset button on a device with a compass.
    live_->panorama().setAzimuthCorrection(0.5f, 0.0f);
    frame();
    EXPECT_EQ(target(*tree().calibrationButton), 0.0f);
    EXPECT_EQ(target(*tree().resetButton), 0.0f);
}

TEST_F(LiveControls, ShowMePointerFollowsTheViewWhileShown) {
    live_->update(true, 1.0 / 60.0);
    UiShowMe& pointer = *tree().showMe;
    // The target's azimuth is 1 rad, so a view at 0 gives an offset of 0 - 1 = -1, and a view at
    // 0.5 gives -0.5.
    pointer.setTarget(1.0f, 5000.0f, 1000.0f);
    pointer.fadeTo(true, 1.0f, 0.0f);
    live_->panorama().setDirection(0.0f, 0.0f, 0.0f, 0.0f);
    frame();
    const float first = pointer.azimuthOffset();
    EXPECT_NEAR(first, -1.0f, 1e-4f) << "the view azimuth less the peak's";
    live_->panorama().setDirection(0.5f, 0.0f, 0.0f, 0.0f);
    frame();
    EXPECT_NEAR(pointer.azimuthOffset(), -0.5f, 1e-4f) << "re-aimed as the view turns";
    pointer.fadeTo(true, 0.0f, 0.0f);
    // Re-aiming would give 0.8 - 1 = -0.2 here. The offset staying at -0.5 shows that the frame
    // skipped the hidden pointer.
    live_->panorama().setDirection(0.8f, 0.0f, 0.0f, 0.0f);
    frame();
    EXPECT_NEAR(pointer.azimuthOffset(), -0.5f, 1e-4f) << "a hidden pointer is left alone";
}

}  // namespace
