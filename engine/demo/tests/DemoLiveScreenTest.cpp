// The ui words on a real live controller's screen, through the application's
// demo back end: every word finds its widget by name in the live tree (or
// goes through the screen's controller, the camera controller or the pop-up
// widgets) and acts on it, and its end undoes what it showed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "controllers/ScreenOverlayControllers.h"
#include "controllers/SnapshotController.h"
#include "controllers/tests/ControllerFixture.h"
#include "demo/DemoCommand.h"
#include "demo/DemoController.h"
#include "demo/MainDemoEngine.h"
#include "demo/tests/DemoTestSupport.h"
#include "poi/POIManagerApp.h"
#include "poi/POIMark.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"
#include "ui/dialogs/CompassCalibrationDialog.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/dialogs/UiImageAdjustmentHint.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/overlays/UiDemoVisuals.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/overlays/UiGps.h"
#include "ui/overlays/UiGpsButton.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/tests/overlays/LabelTestSupport.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiLabel.h"

namespace {

/// The controllers' root with a POI manager that the label layers look
/// POIs up in.
class Factory : public controllertest::Factory {
public:
    // Ownership goes to the caller through the shared pointer. The components only keep a bare
    // pointer, good for as long as the root holds the manager.
    std::shared_ptr<PoiManagerInterface> createPoiManager(MainApp&) override {
        auto pois = std::make_shared<POIManagerApp>(nullptr, nullptr);
        components->pois = pois.get();
        return pois;
    }
    // Real pop-ups are made, so that dialog words put true dialogs on the live tree's stack. As
    // above, the components do not own the object.
    std::shared_ptr<PopupControllerInterface> createPopupController(Main& main) override {
        auto popups = makePopupController(main, components);
        components->popups = popups.get();
        return popups;
    }
};

class DemoLiveScreen : public controllertest::ControllerTest {
protected:
    // The order matters: device flags first, then the base class builds the screen from them, and
    // only then can engine, controller and peak be attached to it.
    void SetUp() override {
        DeviceInfo& device = DeviceInfo::instance();
        // The device object is shared by the whole process. The old values are kept in the order
        // camera, gyro, compass, which TearDown relies on.
        savedDevice_ = {device.hasCamera, device.hasGyroSensor, device.hasCompassSensor};
        // The camera and shutter buttons are only made for such a device.
        device.hasCamera = device.hasGyroSensor = device.hasCompassSensor = true;
        ControllerTest::SetUp();
        DemoController::running() = false;
        // Hint words carry a text key. Registering a text for it lets the test compare what the
        // label finally shows.
        localizationRegister("demo_look_here", "Look here");
        localizationRegister("app_hints_press_move_to_adjust", "Press and move");
        // The engine is given the app by reference, so it has to go before the app does; TearDown
        // takes care of that.
        engine_ = std::make_shared<MainDemoEngine>(*app_, components());
        demo_ = std::make_unique<DemoController>(engine_);

        // One peak in view: in the engine's index and laid out by the labels.
        auto& manager = *tree().poiManager();
        // The projection, the label heights and the peak's visibility must be in place before
        // layout runs. After layout the label manager can report peak 7 as visible, which the
        // words with a POI number depend on.
        manager.setProjection(std::make_shared<labeltest::PlaneProjection>());
        manager.peakLabels().setLiveHeight(600.0f);
        manager.peakLabels().setBandNow(300.0f);
        // Laid out as the label tests lay out their peaks, standing at a
        // real place.
        const PointF position(-500.0f, 200.0f);
        // The id 7 is the number used in the command lines, and 2560 is the elevation expected
        // later for a viewpoint on this peak.
        peak_ = std::make_shared<POI>(7, latLngToMeters(kPeak), position, "Falknis", std::string(),
                                      int16_t{2560}, int16_t{2560}, (uint64_t{1} << 32) | 100u,
                                      uint8_t{0});
        peak_->updateObserver(PointF(0.0f, 0.0f));
        peak_->setVisibilityResult(0, 2560, position, 0);
        manager.peakLabels().setList({peak_});
        manager.peakLabels().layout(1000.0f, 600.0f, 3.4e38f, 3.4e38f, 1e9f);
        auto* pois = dynamic_cast<POIManager*>(app_->poiManager());
        // A failure here also keeps the test body from running.
        ASSERT_TRUE(pois);
        // The lock is held to the end of SetUp, which covers the insertion into the shared index.
        std::lock_guard lock(pois->poiIndexMutex());
        // The index is keyed by azimuth, so the observer must be set first. Words that hide, show
        // or mark a POI need the peak in the engine as well as among the labels.
        pois->poiIndex().emplace(peak_->azimuth(), peak_);
    }
    // Takes down in reverse: the controller uses the engine, and the engine uses the app that the
    // base class destroys.
    void TearDown() override {
        demo_.reset();
        engine_.reset();
        DemoController::running() = false;
        ControllerTest::TearDown();
        DeviceInfo& device = DeviceInfo::instance();
        device.hasCamera = savedDevice_[0];
        device.hasGyroSensor = savedDevice_[1];
        device.hasCompassSensor = savedDevice_[2];
    }

    // Called by the base class while it builds the root, which is how the real POI manager and
    // pop-ups get in.
    std::shared_ptr<controllertest::Factory> makeFactory() override {
        return std::make_shared<Factory>();
    }
    LiveView& tree() { return live_->liveView(); }

    // Every command starts at time 0. On a line the factory refuses the expectation fails and null
    // is returned.
    std::shared_ptr<DemoCommand> command(const std::string& line, float duration) {
        auto made = createDemoCommand(testConfiguration(), line, 0.0f, duration);
        EXPECT_TRUE(made) << line;
        return made;
    }
    /// One frame of the command and of the live tree (a fade's first
    /// update only starts its clock), with the lens stepped as the renderer
    /// steps it.
    void frame(DemoCommand& c, double seconds = 0.1) {
        // The command goes first, so that what it starts in this frame is already picked up by the
        // tree's updates.
        c.advance(*demo_, testConfiguration(), seconds);
        tree().update(0.0);
        tree().update(seconds);
        // Asked after the command has run: a lens opened in this frame gets its first step at
        // once, and a closed one gets none.
        if (lensOpen())
            tree().binoculars->binoculars.update(static_cast<float>(seconds));
    }
    /// Runs the command to Done, ends its sequence and lets every fade end.
    void runToEnd(DemoCommand& c) {
        // At most 10 s of frames. A command that is already Done gets no further one.
        for (int i = 0; i < 100 && c.state() != DemoCommandState::Done; ++i)
            frame(c);
        // Words with a zero duration take back their effect only here.
        c.sequenceEnded(*demo_, testConfiguration());
        // One more second for the tree alone, since something fading out still counts as visible
        // until its fade is over.
        for (int i = 0; i < 10; ++i)
            tree().update(0.1);
    }
    template <typename T>
    std::shared_ptr<T> topDialog() {
        // Null means either no dialog at all or one of another type on top; callers treat both as
        // "not shown".
        const auto& stack = tree().dialogStack();
        return stack.empty() ? nullptr : std::dynamic_pointer_cast<T>(stack.back());
    }
    bool lensOpen() { return tree().binoculars->isVisible(); }

    static constexpr LatLng kPeak{47.0377, 9.5808};
    std::shared_ptr<MainDemoEngine> engine_;
    std::unique_ptr<DemoController> demo_;
    std::shared_ptr<POI> peak_;
    std::array<bool, 3> savedDevice_{};
};

TEST_F(DemoLiveScreen, WordsActOnTheLiveScreenAndTheirEndUndoesThem) {
    using Check = std::function<bool()>;
    // The rows run on one screen in this order and build on each other: "showpoi 7" proves
    // something only because the row before it hid the peak.
    struct Case {
        std::string line;
        float duration;
        Check acted;
        /// Null for words without an end action.
        Check undone;
    } const cases[] = {
        {"ui binoculars 0,0", 1.0f, [&] { return lensOpen(); }, [&] { return !lensOpen(); }},
        {"ui compasscorrection", 1.0f,
         [&] {
             // It is not enough that the dialog is there: it must also have reached its still
             // state within the first frame.
             auto dialog = topDialog<CompassCalibrationDialog>();
             return dialog && dialog->animationState() == CompassCalibrationDialog::Still;
         },
         [&] { return tree().dialogStack().empty(); }},
        {"ui exportdialog", 1.0f, [&] { return topDialog<ExportDialog>() != nullptr; },
         [&] { return tree().dialogStack().empty(); }},
        {"ui gps selected", 0.0f,
         [&] { return tree().gps->button()->positioning() == UiGpsButton::Searching; },
         [&] { return tree().gps->button()->positioning() == UiGpsButton::Idle; }},
        {"ui hint demo_look_here", 1.0f,
         [&] { return tree().hintLabel->text == "Look here" && tree().hintLabel->isVisible(); },
         [&] { return !tree().hintLabel->isVisible(); }},
        {"ui imageadjustmenthint showtext", 1.0f,
         [&] { return tree().cameraAdjustmentHint->isVisible(); },
         [&] { return !tree().cameraAdjustmentHint->isVisible(); }},
        {"ui snapshot", 0.0f, [&] { return tree().shutterButton->turn().isActive(); }, nullptr},
        {"ui peakpopup 7", 0.0f,
         [&] { return tree().poiManager()->selectedPOI() == peak_; }, nullptr},
        {"ui hidepoi 7", 0.0f, [&] { return peak_->isHidden(); }, nullptr},
        {"ui showpoi 7", 0.0f, [&] { return !peak_->isHidden(); }, nullptr},
        {"ui mark 7", 0.0f,
         [&] {
             // The peak has no mark until the word has run, so the pointer is tested before its
             // colour and group.
             const auto mark = peak_->mark();
             return mark && mark->colorName() == "pink" &&
                    mark->group() == POIMarkGroup::Favorite;
         },
         nullptr},
        {"ui button view_camera activecheck", 1.0f, [&] { return tree().cameraToggle->checked; },
         [&] { return !tree().cameraToggle->checked; }},
        {"ui demotap view_gps,0,0", 1.0f,
         [&] { return topDialog<UiDemoVisuals>() != nullptr; },
         [&] { return tree().dialogStack().empty(); }},
    };
    for (const auto& c : cases) {
        auto cmd = command(c.line, c.duration);
        // One frame of 0.1 s has to be enough for every word to take effect.
        frame(*cmd);
        EXPECT_TRUE(c.acted()) << c.line;
        runToEnd(*cmd);
        // An empty function converts to false. Words without an end action leave their effect in
        // place for the following rows.
        if (c.undone) {
            EXPECT_TRUE(c.undone()) << c.line << " is undone at its end";
        }
    }
}

TEST_F(DemoLiveScreen, ElevationOffsetGoesToItsEndAndBackWithinTheWindow) {
    struct Case {
        const char* argument;
        float end;
    } const cases[] = {{"up", 1.0f}, {"down", -1.0f}, {"level", 0.0f}};
    UiElevationOffset& control = *tree().elevationOffset;
    // The word finds its widget by name, so the name must lead to the very control whose value is
    // read below.
    ASSERT_EQ(tree().findView("elevationoffset").get(), &control);
    for (const auto& c : cases) {
        auto cmd = command(std::string("ui elevationoffset ") + c.argument, 3.0f);
        std::vector<float> values;
        // Allows 4 s for a window of 3 s, so the loop normally ends with Done.
        for (int i = 0; i < 40 && cmd->state() != DemoCommandState::Done; ++i) {
            frame(*cmd);
            values.push_back(control.value());
            // The control is marked as in use from the first frame on, except for "level", which
            // has nowhere to go.
            if (i == 0) {
                EXPECT_EQ(control.checked, c.end != 0.0f) << c.argument;
            }
        }
        // Protects the fixed indexes below. The first frame counts as time 0, so index 12 is 1.2 s
        // and index 20 is 2.0 s.
        ASSERT_GE(values.size(), 25u) << c.argument;
        // At its end after about a second, still there at two seconds.
        EXPECT_NEAR(values[12], c.end, 1e-3) << c.argument;
        EXPECT_NEAR(values[20], c.end, 1e-3) << c.argument;
        // Back to the middle over the last half second.
        EXPECT_NEAR(values.back(), 0.0f, 1e-3) << c.argument;
        // The command is Done by now, so this only ends the sequence and must not move the control
        // again.
        runToEnd(*cmd);
        EXPECT_FLOAT_EQ(control.value(), 0.0f) << c.argument;
        EXPECT_FALSE(control.checked) << c.argument;
    }
}

TEST_F(DemoLiveScreen, BinocularsArePlacedInNormalisedScreenCoordinates) {
    struct Case {
        const char* line;
        PointF centre;  // vertical, horizontal pixels on 1000 × 600
    } const cases[] = {
        {"ui binoculars 0,0", {300, 500}},
        {"ui binoculars -1,-1", {0, 0}},
        // x first, y second in the script.
        {"ui binoculars 1,-1", {0, 1000}},
        {"ui binoculars 0.5,0", {300, 750}},
    };
    // Script values from -1 to 1 map to pixels as (value + 1) / 2 times the size, with the two
    // axes swapped: "0.5,0" gives 0.75 * 1000 = 750 across and 0.5 * 600 = 300 down.
    for (const auto& c : cases) {
        auto cmd = command(c.line, 0.0f);
        // A zero duration does not close the lens in its first frame. It stays open until the
        // sequence ends, which runToEnd brings about.
        frame(*cmd);
        EXPECT_EQ(tree().binoculars->binoculars.centre(), c.centre) << c.line;
        EXPECT_TRUE(lensOpen()) << c.line;
        runToEnd(*cmd);
        EXPECT_FALSE(lensOpen()) << c.line << " closed with the screen's close";
    }
}

TEST_F(DemoLiveScreen, BinocularsGlideByAnOffsetAndToAPeak) {
    // This command's sequence is never ended, so the lens stays open for the glides that follow.
    auto place = command("ui binoculars 0,0", 5.0f);
    frame(*place);
    UiBinoculars& lens = tree().binoculars->binoculars;
    // A quarter of the width to the side over the command's second; the
    // renderer steps the lens once per frame.
    auto glide = command("ui binocularstranslate 0.5,0", 1.0f);
    // Half a second into a glide of one second the lens must be under way: past 500 but short of
    // 750. A jump straight to the end would fail here.
    for (int i = 0; i < 5; ++i)
        frame(*glide);
    EXPECT_GT(lens.centre().second, 500.0f);
    EXPECT_LT(lens.centre().second, 750.0f);
    // With these frames 1.3 s have passed. The glide then rests exactly on its target, so equality
    // can be asked for.
    for (int i = 0; i < 8; ++i)
        frame(*glide);
    EXPECT_EQ(lens.centre(), (PointF{300, 750}));

    // To the peak's place on the screen, as the label manager projects it.
    const auto visible = engine_->widgets()->findVisiblePoi(7);
    ASSERT_TRUE(visible);
    // The placement runs from -1 to 1 with the vertical part first, so it is mapped to pixels in
    // the same way as a script's numbers.
    const PointF target{(visible->placement.first * 0.5f + 0.5f) * 600,
                        (visible->placement.second * 0.5f + 0.5f) * 1000};
    // A single number instead of a pair is taken as a POI id, and the glide starts from where the
    // last one ended, not from the middle.
    auto toPeak = command("ui binocularstranslate 7", 0.5f);
    for (int i = 0; i < 8; ++i)
        frame(*toPeak);
    EXPECT_NEAR(lens.centre().first, target.first, 1e-3);
    EXPECT_NEAR(lens.centre().second, target.second, 1e-3);
    EXPECT_TRUE(lensOpen());

    // A POI that is not in view leaves the lens where it is.
    auto missing = command("ui binoculars 99", 0.0f);
    frame(*missing);
    // Still at the peak: an unknown id must not send the lens to a default place.
    EXPECT_NEAR(lens.centre().second, target.second, 1e-3);
}

TEST_F(DemoLiveScreen, ViewpointSheetShowsTheScreensViewpoint) {
    const auto target = northOf(0.0, "start");
    live_->loadViewpoint(target, true, 0);
    auto& sheet = *tree().viewpointSheet;
    // The sheet is looked up by this name, so both ways of reaching it must give the same object.
    ASSERT_EQ(tree().findView("viewpointinfo").get(), &sheet);
    // Each step starts from what the last one left. "sideways" expects 0 only because "hide" came
    // before it; after "expand" doing nothing would mean 1.
    struct Step {
        const char* argument;
        float fraction;
        /// The controller fills the sheet with the screen's viewpoint;
        /// hiding lets go of it.
        bool describesViewpoint;
    } const steps[] = {
        {"show", sheet.peekFraction(), true},
        {"expand", 1.0f, true},
        {"collapse", sheet.peekFraction(), true},
        {"hide", 0.0f, false},
        {"sideways", 0.0f, false},  // anything else does nothing
    };
    for (const auto& step : steps) {
        auto cmd = command(std::string("ui viewpointpopup ") + step.argument, 0.0f);
        // A second of frames lets the sheet finish sliding before its height is read.
        for (int i = 0; i < 10; ++i)
            frame(*cmd);
        EXPECT_NEAR(sheet.visibleFraction(), step.fraction, 1e-4) << step.argument;
        // Compares pointers: the sheet must hold the loaded viewpoint itself, not one with equal
        // values.
        EXPECT_EQ(sheet.viewpoint(), step.describesViewpoint ? target : nullptr)
            << step.argument;
    }
}

TEST_F(DemoLiveScreen, ShutterWordStartsTheCamerasShutterTimer) {
    std::vector<bool> heard;
    // Records every message of the shutter timer, so a message sent too early or twice is noticed.
    camera().snapshotListeners += [&](bool on) { heard.push_back(on); };
    auto cmd = command("ui snapshot", 0.0f);
    frame(*cmd);
    EXPECT_TRUE(tree().shutterButton->turn().isActive()) << "the shutter swings";
    // The timer advances with the camera's own update. After 0.1 s it must still be silent.
    camera().update(0.1);
    EXPECT_TRUE(heard.empty());
    // The sum is 0.25 s, past the 0.2 s of the timer, and exactly one message is expected.
    camera().update(0.15);
    EXPECT_EQ(heard, (std::vector<bool>{false})) << "told after 0.2 s";
}

// A running program keeps the camera in demo mode, where the live view
// follows its photo layer every frame: the set words turn that, and the
// live screen still looks where they said frames later.
TEST_F(DemoLiveScreen, SetDirectionAndFieldOfViewLastOnTheLiveScreen) {
    engine_->setCameraDemoMode(true);
    // With a zero duration one frame applies the whole change, so each command can be dropped
    // straight away.
    for (const char* line : {"set azialt 95,-2", "set fov 60"})
        command(line, 0.0f)->advance(*demo_, testConfiguration(), 0.1);
    LivePanoramaRenderer& renderer = live_->livePanorama();
    // Several full frames, because the live view copies its direction from the photo layer in each
    // one. A word that turned only the live view would look right at first and then be
    // overwritten.
    for (int i = 0; i < 3; ++i) {
        renderer.update(0.1, false);
        renderer.endUpdate();
    }
    constexpr float kDegree = 0.017453292f;
    EXPECT_NEAR(renderer.camera().azimuth(), 95.0f * kDegree, 1e-4f);
    EXPECT_NEAR(renderer.camera().altitude(), -2.0f * kDegree, 1e-4f);
    EXPECT_NEAR(renderer.camera().fieldOfView(), 60.0f * kDegree, 1e-4f);
    // The next relative word starts from there.
    command("set azi 100", 0.0f)->advance(*demo_, testConfiguration(), 0.1);
    // The direction has altitude first. "set azi" names only the azimuth, so the -2 degrees must
    // survive from the earlier word.
    EXPECT_NEAR(engine_->viewDirection().first, -2.0f * kDegree, 1e-5f);
    EXPECT_NEAR(engine_->viewDirection().second, 100.0f * kDegree, 1e-5f);
}

TEST_F(DemoLiveScreen, ViewpointLoadOnAVisiblePeakStandsOnIt) {
    auto load = command("load viewpoint 7", 0.0f);
    load->advance(*demo_, testConfiguration(), 0.1);
    const auto target = live_->journeyTarget();
    // Loading starts a journey, so the new viewpoint is found as its target and not yet as the
    // place of the screen.
    ASSERT_TRUE(target);
    EXPECT_EQ(target->name(), "Falknis");
    // The peak was stored in metres and is converted back, hence a tolerance instead of equality.
    EXPECT_NEAR(target->latLng().latitude, kPeak.latitude, 1e-6);
    EXPECT_NEAR(target->latLng().longitude, kPeak.longitude, 1e-6);
    // The viewpoint takes the peak's own elevation.
    EXPECT_FLOAT_EQ(target->elevation(), 2560.0f);
    // A peak that is not in view loads nothing.
    auto missing = command("load viewpoint 99", 0.0f);
    missing->advance(*demo_, testConfiguration(), 0.1);
    // The same object as before: a failed lookup neither clears nor replaces the journey under
    // way.
    EXPECT_EQ(live_->journeyTarget(), target);
}

TEST_F(DemoLiveScreen, CameraWordStartsTheCaptureThroughTheShellOrAtOnceInDemoMode) {
    struct Case {
        bool demoMode;
        bool capturingAtOnce;
        bool askedTheShell;
    } const cases[] = {{false, false, true}, {true, true, false}};
    // Outside demo mode the word only asks the shell to start the camera, so capturing is not on
    // yet after one frame. In demo mode no shell is involved and capturing begins at once.
    for (const auto& c : cases) {
        engine_->setCameraDemoMode(c.demoMode);
        EXPECT_EQ(camera().isDemoMode(), c.demoMode);
        // Drops what earlier steps queued, so that the search below sees only this word's
        // commands.
        drainCommands();
        auto on = command("ui camera on", 0.0f);
        frame(*on);
        const auto sent = drainCommands();
        EXPECT_EQ(camera().isCapturing(), c.capturingAtOnce) << c.demoMode;
        EXPECT_EQ(std::find(sent.begin(), sent.end(), "camera initandstart") != sent.end(),
                  c.askedTheShell)
            << c.demoMode;
        // Also puts the camera back for the next row, which must begin without a running capture.
        auto off = command("ui camera off", 0.0f);
        frame(*off);
        EXPECT_FALSE(camera().isCapturing()) << c.demoMode;
    }
    engine_->setCameraDemoMode(false);
}

TEST_F(DemoLiveScreen, SilhouetteFadesThePhotoScreensOverlay) {
    // The fixture's screen is the live one, so the photo screen gets a root and components of its
    // own. Only the graphics object is borrowed, and the fixture goes on owning it.
    auto factory = std::make_shared<Factory>();
    controllertest::App root(factory);
    factory->components->graphics = graphics_.get();
    auto photo = std::make_shared<SnapshotController>(root, factory->components);
    // The photo screen is started before the root shows it and before an engine is built on that
    // root.
    photo->start();
    root.showSnapshot(photo);
    auto engine = std::make_shared<MainDemoEngine>(root, factory->components);
    DemoController demo(engine);
    struct Case {
        const char* line;
        float strength;
        float seconds;
    } const cases[] = {{"ui silhouette show", 1.0f, 0.2f}, {"ui silhouette hide", 0.0f, 0.6f}};
    for (const auto& c : cases) {
        auto cmd = command(c.line, 0.0f);
        // A single frame suffices, as only the target and length of the fade are checked and not
        // its progress.
        cmd->advance(demo, testConfiguration(), 0.1);
        const auto& overlay = photo->panorama().overlayAnimation();
        // Showing fades to 1 in 0.2 s and hiding to 0 in 0.6 s, although the line itself has no
        // duration: the word brings its own times.
        EXPECT_EQ(overlay.to(), c.strength) << c.line;
        EXPECT_FLOAT_EQ(overlay.duration(), c.seconds) << c.line;
    }
}

}  // namespace
