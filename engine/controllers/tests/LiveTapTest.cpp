// The live screen's taps, buttons and back action: which overlay a tap on
// the panorama closes or opens, in priority order; a tap on a label selects
// its POI through the widget tree; zoom limits, long presses and view states.

#include <cmath>

#include "ControllerFixture.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/tests/overlays/LabelTestSupport.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/overlays/UiShowMe.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderModels.h"

namespace controllertest {
namespace {

class LiveTapTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        tree().setClock([this] { return now_; });
        auto& manager = *tree().poiManager();
        manager.setProjection(std::make_shared<labeltest::PlaneProjection>());
        manager.peakLabels().setLiveHeight(600.0f);
        manager.peakLabels().setBandNow(300.0f);
        peak_ = labeltest::poiAt(7, 0.0f, -0.5f, 1, "Falknis");
        manager.peakLabels().setList({peak_});
        manager.peakLabels().layout(1000.0f, 600.0f, 3.4e38f, 3.4e38f, 1e9f);
    }

    LiveView& tree() { return live_->liveView(); }

    /// A point a little way up the label's diagonal, where a finger aims.
    PointF onLabel() {
        LabelMetrics m = LabelMetrics::current();
        m.width = 1000.0f;
        m.height = 600.0f;
        const auto& labels = tree().poiManager()->peakLabels().activeMap();
        if (labels.empty()) {
            ADD_FAILURE() << "no label laid out";
            return {};
        }
        const auto& entry = labels.begin()->second;
        const PointF origin = tree().peakLabels()->nameOrigin(entry->x, false, m);
        const float along = 0.5f * m.lineHeight();
        return {origin.first - along, origin.second + along};
    }

    /// A short touch through the tree, as the shell sends it.
    void tap(PointF point) {
        tree().touchBegan(point);
        now_ += 0.05;
        tree().touchEnded(point);
        now_ += 1.0;
    }

    bool lensOpen() { return tree().binoculars->isVisible(); }
    /// Lets every fade finish (its first frame only starts its clock).
    void settle() {
        tree().update(0.0);
        tree().update(1.0);
    }

    /// Off the label's diagonal and far enough from the edges for the lens.
    static constexpr PointF kSky{300.0f, 800.0f};
    std::shared_ptr<POI> peak_;
    double now_ = 100.0;
};

TEST_F(LiveTapTest, TapOnALabelSelectsItsPoiAndOpensTheSheet) {
    ASSERT_EQ(tree().labelAt(onLabel(), 30.0f, 1000.0f, 600.0f), peak_);
    tap(onLabel());
    EXPECT_EQ(tree().poiManager()->selectedPOI(), peak_);
    EXPECT_EQ(live_->sheetPoi(), peak_);
    EXPECT_EQ(tree().peakInfoSheet->poi(), peak_);
    EXPECT_FALSE(lensOpen());
}

// The shell reports its button size once through the view tree; the sheet
// lays itself out with it and peeks in from the bottom edge after the tap.
TEST_F(LiveTapTest, TheSheetOfATappedLabelSlidesIntoSight) {
    const float size = BaseView::buttonSize(), padding = BaseView::buttonPadding();
    BaseView::setLayoutValues(40.0f, 10.0f);
    tap(onLabel());
    settle();
    const UiPeakInfoSheet& sheet = *tree().peakInfoSheet;
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_GT(sheet.visibleFraction(), 0.0f);
    // Its top edge stands above the bottom of the 600 point screen.
    EXPECT_LT(sheet.frame.centre().first - sheet.frame.size().height / 2, 600.0f);
    BaseView::setLayoutValues(size, padding);
}

TEST_F(LiveTapTest, AnOpenMenuClosesBeforeALabelIsSelected) {
    // The menu opens as its toggle's click does it.
    auto& toggle = *tree().settingsMenu->toggleButton;
    toggle.checked = true;
    toggle.toggleListeners.fire(true);
    ASSERT_TRUE(tree().isMenuOpen());
    tap(onLabel());
    EXPECT_FALSE(tree().isMenuOpen());
    EXPECT_EQ(tree().poiManager()->selectedPOI(), nullptr);
    tap(onLabel());
    EXPECT_EQ(tree().poiManager()->selectedPOI(), peak_);
}

TEST_F(LiveTapTest, AligningWithTheCompassClosesTheMenuAndHidesTheSheets) {
    live_->update(true, 1.0 / 60.0);  // the frame gives the camera its aspect
    tap(onLabel());
    settle();
    ASSERT_TRUE(tree().peakInfoSheet->isVisible());
    tree().viewpointInfoSheet->fadeTo(true, 1.0f, 0.0f);
    auto& toggle = *tree().settingsMenu->toggleButton;
    toggle.checked = true;
    toggle.toggleListeners.fire(true);
    ASSERT_TRUE(tree().isMenuOpen());
    // Without the compass a pan only turns the view: all stays open.
    live_->moveViewDirectionByPixel(20.0f, 0.0f);
    settle();
    EXPECT_TRUE(tree().isMenuOpen());
    EXPECT_TRUE(tree().peakInfoSheet->isVisible());
    motion().setCompassAttitude(1);
    live_->moveViewDirectionByPixel(20.0f, 0.0f);
    settle();
    EXPECT_FALSE(tree().isMenuOpen());
    EXPECT_FALSE(toggle.checked);
    EXPECT_FALSE(tree().peakInfoSheet->isVisible());
    EXPECT_FALSE(tree().viewpointInfoSheet->isVisible());
    EXPECT_GT(live_->panorama().camera().azimuthCorrection(), 0.0f);
}

TEST_F(LiveTapTest, PausingGivesTheSwitchedOffCompassBackItsSteering) {
    std::vector<int> told;
    motion().compassAttitudeListeners += [&told](int state) { told.push_back(state); };
    motion().setCompassAttitude(2);
    live_->pause();
    EXPECT_EQ(motion().compassAttitude(), 1);
    EXPECT_EQ(told, (std::vector<int>{2, 1}));
    // A compass at rest (0) or steering (1) is left as it is.
    motion().setCompassAttitude(0);
    live_->resume();
    live_->pause();
    EXPECT_EQ(motion().compassAttitude(), 0);
}

TEST_F(LiveTapTest, ShowMePointsAtAKnownPoiAndBackHidesOnlyThePointer) {
    tree().showMe->fadeTo(true, 1.0f, 0.0f);
    tap(onLabel());
    EXPECT_TRUE(live_->dismissTopOverlay());
    settle();
    EXPECT_FALSE(tree().showMe->isVisible());
    EXPECT_EQ(live_->sheetPoi(), peak_) << "the sheet stays for the next back";
}

TEST_F(LiveTapTest, TapsFollowThePriorityOrder) {
    // Nothing open, empty sky: the lens opens at the tap.
    tap(kSky);
    settle();  // it fades in over 0.01 s
    ASSERT_TRUE(lensOpen());
    EXPECT_EQ(tree().binoculars->binoculars.centre(), kSky);

    // With the lens open, a tap on a label only closes the lens.
    tap(onLabel());
    settle();
    EXPECT_FALSE(lensOpen());
    EXPECT_EQ(tree().poiManager()->selectedPOI(), nullptr);

    // Now the label is selected; a tap beside it closes the sheet again
    // instead of opening the lens.
    tap(onLabel());
    ASSERT_EQ(live_->sheetPoi(), peak_);
    tap(kSky);
    settle();
    EXPECT_EQ(live_->sheetPoi(), nullptr);
    EXPECT_EQ(tree().poiManager()->selectedPOI(), nullptr);
    EXPECT_FALSE(lensOpen());

    // An open value slider closes before a label is selected.
    tree().slider->setModel(std::make_shared<UiSliderMCFovCorrection>([] { return 1.0f; }));
    tree().slider->fadeTo(true, 1.0f, 0.0f);
    tap(onLabel());
    settle();
    EXPECT_FALSE(tree().slider->isVisible());
    EXPECT_EQ(live_->sheetPoi(), nullptr);
}

TEST_F(LiveTapTest, LensCloseKeepsAPeakSheetForAPeakButClosesOneForAnotherPoi) {
    tap(onLabel());
    tap(kSky);  // closes the sheet
    settle();
    live_->showPoiInfo(peak_);
    tree().binoculars->fadeTo(true, 1.0f, 0.0f);
    tap(kSky);
    settle();
    EXPECT_FALSE(lensOpen());
    EXPECT_EQ(live_->sheetPoi(), peak_) << "type 1 keeps its sheet";

    auto amenity = labeltest::poiAt(8, 0.4f, -0.5f, 0, "Hut");
    live_->showPoiInfo(amenity);
    tree().binoculars->fadeTo(true, 1.0f, 0.0f);
    tap(kSky);
    EXPECT_EQ(live_->sheetPoi(), nullptr) << "type 0 closes with the lens";
}

TEST_F(LiveTapTest, TapDuringAFlightDoesNothing) {
    live_->setRenderState(ScreenController::Flying);
    tap(kSky);
    tap(onLabel());
    EXPECT_FALSE(lensOpen());
    EXPECT_EQ(tree().poiManager()->selectedPOI(), nullptr);
}

TEST_F(LiveTapTest, TapTooNearTheEdgeOpensNoLens) {
    tap({300.0f, 20.0f});
    EXPECT_FALSE(lensOpen());
}

TEST_F(LiveTapTest, ADragOnTheOpenLensMovesTheLensNotTheView) {
    live_->update(true, 1.0 / 60.0);  // the frame gives the camera its aspect
    auto& camera = live_->panorama().camera();
    tap(kSky);
    settle();
    ASSERT_TRUE(lensOpen());
    const float azimuth = camera.azimuth(), altitude = camera.altitude();

    // Down inside the disc, near its rim; then two moves and up.
    const PointF start{kSky.first + 50.0f, kSky.second - 50.0f};
    EXPECT_TRUE(tree().touchBegan(start));
    now_ += 0.1;
    EXPECT_TRUE(tree().touchMoved({start.first - 20.0f, start.second - 60.0f}));
    live_->update(false, 1.0 / 60.0);
    EXPECT_TRUE(tree().touchMoved({start.first - 30.0f, start.second - 90.0f}));
    live_->update(false, 1.0 / 60.0);
    now_ += 0.1;
    EXPECT_TRUE(tree().touchEnded({start.first - 30.0f, start.second - 90.0f}));
    for (int frame = 0; frame < 10; ++frame)
        live_->update(false, 1.0 / 60.0);  // a pan would fling on here

    const PointF moved = tree().binoculars->binoculars.centre();
    EXPECT_FLOAT_EQ(moved.first, kSky.first - 30.0f);
    EXPECT_FLOAT_EQ(moved.second, kSky.second - 90.0f);
    EXPECT_FLOAT_EQ(camera.azimuth(), azimuth);
    EXPECT_FLOAT_EQ(camera.altitude(), altitude);
    EXPECT_TRUE(lensOpen()) << "the drag was no tap";

    // The next drag starts on the lens where it is now.
    tree().touchBegan(moved);
    tree().touchMoved({moved.first, moved.second + 40.0f});
    tree().touchEnded({moved.first, moved.second + 40.0f});
    EXPECT_FLOAT_EQ(tree().binoculars->binoculars.centre().second, moved.second + 40.0f);

    // Beside the disc the same drag turns the view and leaves the lens.
    const PointF lens = tree().binoculars->binoculars.centre();
    const PointF beside{lens.first, lens.second - 150.0f};
    EXPECT_FALSE(tree().touchBegan(beside));
    tree().touchMoved({beside.first, beside.second - 60.0f});
    live_->update(false, 1.0 / 60.0);
    tree().touchEnded({beside.first, beside.second - 60.0f});
    EXPECT_NE(camera.azimuth(), azimuth);
    EXPECT_EQ(tree().binoculars->binoculars.centre(), lens);
}

TEST_F(LiveTapTest, AClosedLensTakesNoTouch) {
    tap(kSky);
    settle();
    live_->dismissTopOverlay();
    settle();
    ASSERT_FALSE(lensOpen());
    EXPECT_FALSE(tree().touchBegan(kSky)) << "the drag goes to the panorama";
    tree().touchEnded(kSky);
}

TEST_F(LiveTapTest, BackClosesTheLensThenTheSheet) {
    tap(onLabel());
    tree().binoculars->fadeTo(true, 1.0f, 0.0f);
    EXPECT_TRUE(live_->dismissTopOverlay());
    settle();
    EXPECT_FALSE(lensOpen());
    EXPECT_EQ(live_->sheetPoi(), peak_);
    EXPECT_TRUE(live_->dismissTopOverlay());
    EXPECT_EQ(live_->sheetPoi(), nullptr);
    EXPECT_FALSE(live_->dismissTopOverlay());
}

TEST_F(LiveTapTest, ViewStateOneKeepsTheSelection) {
    tap(onLabel());
    live_->setViewState(1);
    EXPECT_EQ(tree().poiManager()->selectedPOI(), peak_);
    for (int state : {2, 3}) {
        tap(onLabel());
        live_->setViewState(state);
        EXPECT_EQ(tree().poiManager()->selectedPOI(), nullptr) << state;
        EXPECT_EQ(live_->sheetPoi(), nullptr) << state;
    }
}

TEST_F(LiveTapTest, ZoomButtonsStepByOneAndAHalfWithinTheLimits) {
    auto& renderer = live_->livePanorama();
    struct Case {
        float from;
        bool zoomIn;
        float expected;
    };
    const float degree = 0.017453292f;
    const Case cases[] = {
        {60 * degree, true, 40 * degree},
        {60 * degree, false, 90 * degree},
        {2.5f * degree, true, 2 * degree},
        {100 * degree, false, 110 * degree},
    };
    for (const Case& c : cases) {
        renderer.setFieldOfView(c.from, 0.0f);
        renderer.update(0.01, false);
        c.zoomIn ? live_->onZoomInClick() : live_->onZoomOutClick();
        for (int frame = 0; frame < 10; ++frame)  // the 0.5 s animation plays out
            renderer.update(0.1, false);
        EXPECT_NEAR(renderer.camera().fieldOfView(), c.expected, 1e-5f)
            << c.from / degree << (c.zoomIn ? " in" : " out");
    }
}

TEST_F(LiveTapTest, LongPressesOnMenuAndCameraDoNotAct) {
    drainCommands();
    live_->onMenuClick({{0, 0}, 3.0});
    EXPECT_TRUE(drainCommands().empty());
    live_->onMenuClick({{0, 0}, 2.9});
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"display menu"});
    live_->onCameraClick({{0, 0}, 3.5});
    EXPECT_FALSE(camera().isCapturing());
    EXPECT_TRUE(drainCommands().empty());
}

TEST_F(LiveTapTest, MenuButtonClickReachesTheController) {
    drainCommands();
    tree().layoutViews();
    const PointF centre = tree().menuButton->frame.centre();
    tree().touchBegan(centre);
    tree().touchEnded(centre);
    for (int frame = 0; frame < 3; ++frame)
        tree().update(0.016);
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"display menu"});
}

TEST_F(LiveTapTest, CompassClickTogglesOnlyWhenTheCompassCanSteer) {
    struct Case {
        bool hasCompass;
        bool upright;
        int attitudeBefore;
        int attitudeAfter;
        int hint;
    };
    const Case cases[] = {
        {false, false, 0, 0, 2},  // no compass: the no-compass hint
        {true, false, 0, 0, 0},   // lying flat, no camera: the activation hint
        {true, true, 1, 2, -1},   // held upright: 1 and 2 alternate
        {true, true, 2, 1, -1},
        {true, true, 0, 1, -1},
    };
    for (const Case& c : cases) {
        auto live = std::make_shared<LiveController>(*app_, components());
        DeviceInfo::instance().hasCompassSensor = c.hasCompass;
        if (c.upright)  // the view level with the horizon
            motion().setRotationMatrix({1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1});
        motion().setCompassAttitude(c.attitudeBefore);
        ASSERT_EQ(motion().isUpright(), c.upright);
        live->onCompassClick(0.5);
        EXPECT_EQ(motion().compassAttitude(), c.attitudeAfter) << c.hasCompass << c.upright;
        EXPECT_EQ(live->lastCompassHint(), c.hint) << c.hasCompass << c.upright;
        live->onCompassClick(3.0);  // a long press is not a click
        EXPECT_EQ(motion().compassAttitude(), c.attitudeAfter);
        motion().reset();
    }
    DeviceInfo::instance().hasCompassSensor = true;
    // Through the tree: a 3-second press on the compass asks for the word.
    drainCommands();
    tree().layoutViews();
    const PointF centre = tree().compass->frame.centre();
    tree().touchBegan(centre);
    for (int frame = 0; frame < 31; ++frame)
        tree().update(0.1);
    tree().touchEnded(centre);
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"extra cheatcode"});
}

TEST_F(LiveTapTest, TheShutterTurnsTheCompassOnOnce) {
    std::vector<int> told;
    motion().compassAttitudeListeners += [&told](int state) { told.push_back(state); };
    for (const int before : {0, 2, 1}) {
        motion().setCompassAttitude(before);
        told.clear();
        live_->onShutterClick();
        EXPECT_EQ(motion().compassAttitude(), 1) << before;
        EXPECT_EQ(told, before == 1 ? std::vector<int>{} : std::vector<int>{1}) << before;
    }
}

TEST_F(LiveTapTest, ShowMeWithAnUnknownIdClearsTheSelection) {
    tap(onLabel());
    live_->showMe(123456);
    EXPECT_EQ(tree().poiManager()->selectedPOI(), nullptr);
    EXPECT_EQ(live_->sheetPoi(), nullptr);
}

TEST_F(LiveTapTest, PeakSheetActionGoesToThePeak) {
    tap(onLabel());
    drainCommands();
    live_->onPeakSheetAction();
    // Without a camera picture the journey to the peak starts.
    ASSERT_TRUE(live_->journey());
    EXPECT_EQ(live_->journey()->target()->source(), ViewPointSource::PeakInfo);
    EXPECT_EQ(live_->journey()->target()->name(), "Falknis");
}

}  // namespace
}  // namespace controllertest
