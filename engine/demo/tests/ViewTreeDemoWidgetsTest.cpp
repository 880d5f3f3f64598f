// The ui words on real widget trees: buttons pressed and clicked as a user
// would, demo visuals presented, moved, refreshed and dropped, and the live
// screen's named widgets, through the recording engine with the tree back end.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include <unistd.h>

#include "core/Localization.h"
#include "core/ScreenViews.h"
#include "demo/DemoCommandUi.h"
#include "demo/ViewTreeDemoWidgets.h"
#include "demo/tests/DemoTestSupport.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/overlays/UiDemoVisuals.h"
#include "ui/overlays/UiGpsButton.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiImageView.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiViewController.h"

namespace {

/// A screen's widget tree with nothing of its own.
class Tree : public UiViewController {
public:
    Tree() : UiViewController(nullptr) {}
    void layout() override {}
};

// Fixture with two separate widget trees, one standing for the demo's screen and one for its live
// screen. The display scale is 2, so lengths given in points by a command line come out doubled in
// the expected positions and frames.
class TreeWidgets : public ::testing::Test {
protected:
    // The display size and density are shared by the whole process, so they are set before a
    // button is laid out, and the engine gets the same values. The photo folder goes to
    // loadProgram() so that the thumbnail word can resolve a bare file name.
    void SetUp() override {
        screenDisplay().setDimensions(1280, 720);
        setScreenDensity(2.0f);
        f.engine->display = Display(1280, 720, 2.0f, 1.0f);
        f.engine->widgetBackEnd = &widgets;
        camera = addButton(screen, "camera2", UiView::BottomRight, {40, 60});
        info = addButton(screen, "info", UiView::TopLeft, {100, 50});
        gps = std::make_shared<UiGpsButton>(PointF{0, 0}, UiView::BottomLeft, SizeF{80, 80}, "gps");
        live.addView(gps);
        thumbnail = std::make_shared<UiImageView>(PointF{0, 0}, UiView::BottomRight,
                                                  SizeF{80, 80}, "thumbnail");
        live.addView(thumbnail);
        std::filesystem::create_directories(photos);
        std::ofstream(photos / "thumb.jpg") << "jpeg";
        f.demo.loadProgram("/nonexistent", 0, photos.string(), "en");
        f.engine->drainQueue();
        localizationRegister("demo_look_here", "Look here");
    }
    // Restores the process-wide density and size, so that a later test in the same process does
    // not inherit the doubled scale.
    void TearDown() override {
        std::filesystem::remove_all(photos);
        setScreenDensity(1.0f);
        screenDisplay().setDimensions(1, 1);
    }

    static std::shared_ptr<UiButton> addButton(Tree& tree, const char* name, UiView::Anchor anchor,
                                               PointF position) {
        auto button =
            std::make_shared<UiButton>(position, anchor, SizeF{80, 80}, name, true, 0.0f);
        button->layout();
        tree.addView(button);
        return button;
    }

    // Builds a command from one program line. The duration is the window in seconds that the
    // command has; 0 gives it none.
    std::shared_ptr<DemoCommand> command(const std::string& line, float duration = 0.0f) {
        auto made = createDemoCommand(testConfiguration(), line, 0.0f, duration);
        EXPECT_TRUE(made) << line;
        return made;
    }
    /// Advances a command and both trees by one frame.
    void frame(DemoCommand& c, double seconds = 0.1) {
        // The command goes first, so a visual it presents gets its first update within the same
        // frame. With 0 seconds the command acts but no animation moves on.
        c.advance(f.demo, testConfiguration(), seconds);
        screen.update(seconds);
        live.update(seconds);
    }
    /// Runs a command to Done, then its sequence's end.
    void runToEnd(DemoCommand& c, double seconds = 0.1) {
        // The limit keeps a command that never reaches Done from hanging the test: 200 frames of
        // 0.1 s are 20 s, while the longest window run this way is 2 s. The end of the sequence is
        // reported in either case.
        for (int i = 0; i < 200 && c.state() != DemoCommandState::Done; ++i)
            frame(c, seconds);
        c.sequenceEnded(f.demo, testConfiguration());
    }
    // Null when the screen has no view of that name or when the view is of another type, so the
    // tests use it for presence and for absence.
    std::shared_ptr<UiDemoVisuals> visual(const std::string& name) const {
        return std::dynamic_pointer_cast<UiDemoVisuals>(screen.findView(name));
    }

    // Members are destroyed in reverse order. The trees come before the widgets that reach them,
    // and the widgets before the fixture whose engine points to them, so each outlives its user.
    Tree screen, live;
    ViewTreeDemoWidgets widgets{DemoWidgetTrees{[this] { return &screen; },
                                                [this] { return &live; }, nullptr, nullptr}};
    DemoFixture f;
    // The process id in the name keeps test processes running side by side out of each other's
    // folder.
    std::filesystem::path photos =
        std::filesystem::temp_directory_path() / ("demo-tree-" + std::to_string(getpid()));
    std::shared_ptr<UiButton> camera, info;
    std::shared_ptr<UiGpsButton> gps;
    std::shared_ptr<UiImageView> thumbnail;
};

// Runs the four button actions through press, release and click. The active forms differ from the
// silent ones in that toggle listeners hear them, and the touch forms differ from the check forms
// in that a click follows the release.
TEST_F(TreeWidgets, ButtonActionsPressReleaseAndClickAsAUserWould) {
    struct Case {
        std::string line;
        float duration;
        bool listenersHearPress;
        bool clicked;
    } const cases[] = {
        // The camera button goes by its second name on this screen.
        {"ui button view_camera activetouch", 0.0f, true, true},
        {"ui button view_camera touch", 2.0f, false, true},
        {"ui button view_camera activecheck", 1.0f, true, false},
        {"ui button view_camera check", 1.0f, false, false},
        // Without a window the silent touch is never released or clicked.
        {"ui button view_camera touch", 0.0f, false, false},
    };
    for (const auto& c : cases) {
        // A fresh button for each case, because the last case leaves its button pressed and the
        // listeners capture vectors local to one pass.
        screen.removeView(camera);
        camera = addButton(screen, "camera2", UiView::BottomRight, {40, 60});
        std::vector<bool> heard;
        std::vector<PointF> clicks;
        camera->toggleListeners.add([&](bool on) { heard.push_back(on); });
        camera->clickListeners.add([&](UiView::TouchEvent e) { clicks.push_back(e.point); });
        auto cmd = command(c.line, c.duration);
        // One frame is enough to press the button, whatever the action or its window.
        frame(*cmd);
        EXPECT_TRUE(camera->checked) << c.line;
        EXPECT_EQ(camera->state, 1) << c.line;
        runToEnd(*cmd);
        for (int i = 0; i < 3; ++i)
            screen.update(0.1);  // the queued click fires at the next update
        // The active touch is released even with a window of 0, as the first case shows; the other
        // actions are released here because they have a window.
        const bool released = c.duration > 0.0f || c.line.ends_with("activetouch");
        EXPECT_EQ(camera->checked, !released) << c.line;
        if (c.listenersHearPress)
            EXPECT_EQ(heard, (std::vector<bool>{true, false})) << c.line;
        else
            EXPECT_TRUE(heard.empty()) << c.line;
        // An assertion that stops the test, since clicks[0] is read below.
        ASSERT_EQ(clicks.size(), c.clicked ? 1u : 0u) << c.line;
        if (c.clicked) {
            EXPECT_EQ(clicks[0], camera->frame.centre()) << "a tap at the button's centre";
        }
    }
}

TEST_F(TreeWidgets, DisabledButtonIsReleasedButNotClicked) {
    // Disabled before the command runs: the press and release still go through, and only the click
    // is held back.
    info->enabled = false;
    int clicks = 0;
    info->clickListeners.add([&](UiView::TouchEvent) { ++clicks; });
    auto cmd = command("ui button view_info touch", 1.0f);
    frame(*cmd);
    runToEnd(*cmd);
    // Two updates give a queued click the time to fire, so a count of 0 means that none was
    // queued.
    screen.update(0.1);
    screen.update(0.1);
    EXPECT_FALSE(info->checked);
    EXPECT_EQ(clicks, 0);
}

// Follows one arrow through its life: on top of the dialog stack with its anchor, offset, angle
// and caption, then fading after the command has ended, then gone from the stack.
TEST_F(TreeWidgets, ArrowIsPresentedPlacedAndDroppedAfterItsFade) {
    auto cmd = command("ui demoarrow br,10,20,45 demo_look_here", 1.0f);
    frame(*cmd);
    auto arrow = visual("demovisuals_arrow");
    ASSERT_TRUE(arrow);
    EXPECT_EQ(screen.dialogStack().back(), arrow);
    EXPECT_EQ(arrow->kind(), UiDemoVisuals::Arrow);
    EXPECT_EQ(arrow->anchor, UiView::BottomRight);
    // x,y in points: 10 across and 20 up, vertical first, times the scale.
    EXPECT_EQ(arrow->position, (PointF{40, 20}));
    EXPECT_NEAR(arrow->angle(), 45 * std::numbers::pi_v<float> / 180, 1e-6);
    EXPECT_FLOAT_EQ(arrow->zIndex, 0.9f) << "the depth of the top of the dialog stack";
    EXPECT_EQ(arrow->foregroundViewId, 21);
    EXPECT_EQ(arrow->caption()->text, "Look here") << "the caption is not replaced";
    // The arrow's frame (80 × 136 points, twice that in pixels) from the
    // bottom-right corner.
    EXPECT_FLOAT_EQ(arrow->frame.size().width, 160);
    // Vertical centre: 720 less the offset of 40 and half the height, 272 / 2 = 136, gives 544.
    // The horizontal one is 1280 - 20 - 80 = 1180.
    EXPECT_FLOAT_EQ(arrow->frame.centre().first, 720 - 40 - 136);
    EXPECT_FLOAT_EQ(arrow->frame.centre().second, 1280 - 20 - 80);
    runToEnd(*cmd);
    EXPECT_TRUE(visual("demovisuals_arrow")) << "still fading out";
    // Half a second of updates on the screen alone; the command is already over, so the visual has
    // to finish its fade and leave by itself.
    for (int i = 0; i < 5; ++i)
        screen.update(0.1);
    EXPECT_FALSE(visual("demovisuals_arrow")) << "removed once transparent";
    EXPECT_TRUE(screen.dialogStack().empty());
}

TEST_F(TreeWidgets, ArrowTranslateGlidesTheEarlierArrowOnce) {
    // This command is advanced for one frame only, so its arrow stays up while the glides below
    // act on it.
    auto arrowCommand = command("ui demoarrow cc,0,0,90", 5.0f);
    frame(*arrowCommand);
    auto arrow = visual("demovisuals_arrow");
    ASSERT_TRUE(arrow);
    auto glide = command("ui demoarrowtranslate 30,-10", 1.0f);
    // A frame of 0 seconds starts the movement without advancing it, so its target can be read
    // first.
    frame(*glide, 0.0);
    EXPECT_EQ(arrow->movement().to(), (PointF{-20, 60})) << "y then x, times the scale";
    // 12 frames of 0.1 s make 1.2 s, past the 1 s window, so the glide has arrived.
    for (int i = 0; i < 12; ++i)
        frame(*glide, 0.1);
    EXPECT_EQ(arrow->offset(), (PointF{-20, 60}));
    // The same offset again leaves it there without a new movement.
    auto again = command("ui demoarrowtranslate 30,-10", 1.0f);
    frame(*again);
    // One frame covers 0.1 s of a 1 s window, so a newly started movement would still be running
    // here.
    EXPECT_EQ(arrow->movement().state(), TimedAnimation<PointF>::Finished);
    EXPECT_EQ(arrow->offset(), (PointF{-20, 60}));
}

// For the ending the expected value follows a cosine ease over 0.7 s: at 0.5 s it is 0.5 * (1 -
// cos(0.714 pi)), about 0.81. The other visuals are fully opaque by then.
TEST_F(TreeWidgets, ScreenVisualsFadeInAsTheirWordsSay) {
    struct Case {
        std::string word;
        std::string name;
        int kind;
        float alphaAfterHalfSecond;
    } const cases[] = {
        {"intro", "demovisuals_intro", UiDemoVisuals::Intro, 1.0f},
        {"whitescreenintro", "demovisuals_whitescreen", UiDemoVisuals::Cover, 1.0f},
        {"whitescreenending", "demovisuals_whitescreen", UiDemoVisuals::Cover, 1.0f},
        {"ending", "demovisuals_ending", UiDemoVisuals::Ending, 0.5f * (1 - std::cos(std::numbers::pi_v<float> * 0.5f / 0.7f))},
    };
    for (const auto& c : cases) {
        auto cmd = command("ui " + c.word, 2.0f);
        // Presents the visual with no time passed, so the update of 0.5 s below measures the fade
        // from its start.
        frame(*cmd, 0.0);
        auto shown = visual(c.name);
        ASSERT_TRUE(shown) << c.word;
        EXPECT_EQ(shown->kind(), c.kind) << c.word;
        EXPECT_FLOAT_EQ(shown->zIndex, 0.3f) << "set again after presenting";
        screen.update(0.5);
        EXPECT_NEAR(shown->alpha, c.alphaAfterHalfSecond, 0.02) << c.word;
        runToEnd(*cmd);
        // The visual has to be gone before the next pass: two of the words share one view name,
        // and a leftover would be found in place of the new visual.
        for (int i = 0; i < 5; ++i)
            screen.update(0.1);
        EXPECT_FALSE(visual(c.name)) << c.word;
    }
}

TEST_F(TreeWidgets, VersionLineIsRefreshedWhileTheEngineLoads) {
    f.engine->loading = true;
    auto cmd = command("ui versioninfo build 7", 0.0f);
    frame(*cmd);
    auto line = visual("demovisuals_version");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->anchor, UiView::TopCentre);
    EXPECT_EQ(line->position, (PointF{-36, 0}));
    EXPECT_TRUE(line->caption()->multiline);
    EXPECT_EQ(line->caption()->text, "1.2.3 (vc:12k, t:1.0 m:3) build 7");
    // The window is 0, so only the loading engine can keep the command running through these
    // frames.
    for (int i = 0; i < 5; ++i)
        frame(*cmd);
    EXPECT_EQ(cmd->state(), DemoCommandState::Running) << "waits for the engine";
    f.engine->loading = false;
    frame(*cmd);
    EXPECT_EQ(cmd->state(), DemoCommandState::Done);
}

TEST_F(TreeWidgets, TapOnAViewTakesItsAnchorAndPosition) {
    auto cmd = command("ui demotap view_info,5,5", 1.0f);
    frame(*cmd);
    auto tap = visual("demovisuals_tap");
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->anchor, UiView::TopLeft);
    // The button sits at {100, 50}; 5 points each way at scale 2 add 10, which gives {110, 60}.
    EXPECT_EQ(tap->position, (PointF{110, 60}));
    EXPECT_EQ(tap->kind(), UiDemoVisuals::Tap);
}

TEST_F(TreeWidgets, MissingTargetsAndScreensDoNothing) {
    auto missing = command("ui button view_nothing touch", 1.0f);
    frame(*missing);
    runToEnd(*missing);
    // No arrow has been presented in this test, so there is nothing to move.
    auto translate = command("ui demoarrowtranslate 1,1", 1.0f);
    frame(*translate);
    EXPECT_TRUE(screen.dialogStack().empty());
    // No screen tree at all: the visual words present nothing and end quietly.
    ViewTreeDemoWidgets none{DemoWidgetTrees{}};
    // This back end has no tree callbacks, so even view_info, which the fixture's screen does
    // have, cannot be reached through it.
    f.engine->widgetBackEnd = &none;
    for (const char* line : {"ui intro", "ui demoarrow view_info,0,0,0 x", "ui exportdialog",
                             "ui gps selected", "ui hint demo_look_here", "ui mark 12"}) {
        auto cmd = command(line, 0.5f);
        frame(*cmd);
        runToEnd(*cmd);
    }
    EXPECT_FALSE(none.hasView("info"));
    EXPECT_FALSE(none.setLiveSlider(0.5f, 0.0f));
}

TEST_F(TreeWidgets, LiveScreenWidgetsByName) {
    auto gpsCommand = command("ui gps selected", 0.0f);
    frame(*gpsCommand);
    EXPECT_EQ(gps->positioning(), UiGpsButton::Searching);
    // The button goes back to Idle when the sequence ends; the command's own window of 0 does not
    // do it.
    gpsCommand->sequenceEnded(f.demo, testConfiguration());
    EXPECT_EQ(gps->positioning(), UiGpsButton::Idle);

    // Checked beforehand so that the test can see the command clear it.
    thumbnail->checked = true;
    auto thumb = command("ui thumbnail thumb.jpg", 2.0f);
    frame(*thumb);
    EXPECT_FALSE(thumbnail->checked);
    EXPECT_EQ(thumbnail->imagePath, (photos / "thumb.jpg").string());
}

TEST_F(TreeWidgets, ExportDialogComesWithThePresetOptions) {
    auto cmd = command("ui exportdialog", 1.0f);
    frame(*cmd);
    // Stops the test unless exactly one dialog is there, as the next line takes the first entry.
    ASSERT_EQ(screen.dialogStack().size(), 1u);
    auto dialog = std::dynamic_pointer_cast<ExportDialog>(screen.dialogStack()[0]);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->labelsBox->checked);
    EXPECT_TRUE(dialog->viewpointBox->checked);
    EXPECT_TRUE(dialog->format4x3->checked);
    runToEnd(*cmd);
    // 0.6 s of updates let the hidden dialog finish and leave the stack.
    for (int i = 0; i < 6; ++i)
        screen.update(0.1);
    EXPECT_TRUE(screen.dialogStack().empty()) << "hidden at the end and dropped";
}

}  // namespace
