// The 27 ui words, their end actions and the words' own rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/Localization.h"
#include "demo/DemoCommandUi.h"
#include "demo/tests/DemoTestSupport.h"
#include "testsupport/LogCapture.h"

namespace {

using Calls = std::vector<std::string>;

// Both lists are cut from the one call log of the recording engine. Whatever is recorded from the
// second frame on lands in atEnd, so a stray call in a middle frame fails the comparison there.
struct UiRun {
    Calls atExecute;  // calls of the first frame
    Calls atEnd;      // calls of the end action (finish or sequence end)
};

/// Executes a ui line in one frame, then runs it to its end and its
/// sequence's end at 0.5 s per frame.
UiRun runUi(DemoFixture& f, const std::string& line, float duration = 0.0f) {
    auto command = createDemoCommand(testConfiguration(), line, 0.0f, duration);
    EXPECT_TRUE(command) << line;
    UiRun run;
    // EXPECT_TRUE above reports a missing command but does not stop the function, so this return
    // keeps the null pointer from being used.
    if (!command)
        return run;
    // Earlier runs on the same fixture leave their calls behind; without this they would be taken
    // for calls of this line.
    f.engine->calls.clear();
    command->advance(f.demo, testConfiguration(), 0.5);
    run.atExecute = f.engine->calls;
    f.engine->calls.clear();
    // The cap of 40 frames (20 s at 0.5 s each) ends the loop for a command that never becomes
    // Done, so a test fails on its expectations instead of hanging.
    for (int i = 0; i < 40 && command->state() != DemoCommandState::Done; ++i)
        command->advance(f.demo, testConfiguration(), 0.5);
    // Called whether or not the command became Done. Since the log is not cleared in between,
    // atEnd does not tell which of the two ends made a call.
    command->sequenceEnded(f.demo, testConfiguration());
    run.atEnd = f.engine->calls;
    return run;
}

// One table row. The lists are compared whole and in order, so an empty list demands that nothing
// is called, and an extra call fails just like a missing one.
struct UiCase {
    std::string line;
    float duration;
    Calls atExecute;
    Calls atEnd;
};

class DemoUiWords : public ::testing::Test {
protected:
    void SetUp() override {
        // There is no plain "camera" here: the rows for view_camera expect their calls on camera2.
        f.engine->views = {"camera2", "gps", "info", "menu"};
        // The first member of a pair is the vertical one. On the 1280 x 720 display the screen
        // pair becomes (0.5 + 1) / 2 * 720 = 540 and (-0.5 + 1) / 2 * 1280 = 320, the numbers in
        // the binoculars rows. The world pair keeps that order: 12000000 turns into the latitude
        // of the mark row, 20000000 into its longitude.
        f.engine->pois[12] = DemoVisiblePoi{12, PointF(0.5f, -0.5f), PointF(12000000.0f, 20000000.0f)};
        f.demo.loadProgram("/nonexistent", 0, photos.string(), "en");
        // Drops whatever loading the program has queued, so a test starts with an empty command
        // queue.
        f.engine->drainQueue();
        std::filesystem::create_directories(photos);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before a test looks for it.
        std::ofstream(photos / "thumb.jpg") << "jpeg";
        // The ui lines name the keys and the expected calls hold these texts, so a row fails if a
        // key is shown untranslated.
        localizationRegister("demo_hint_key", "Look here");
        localizationRegister("app_hints_drag_here_overlay", "Drag here");
        localizationRegister("app_hints_press_move_to_adjust", "Press and move");
        localizationRegister("arrow_caption", "The menu");
    }
    void TearDown() override { std::filesystem::remove_all(photos); }

    // Rows run in order on one shared fixture, so what one row changes in the engine is still
    // there for the next. The line is added to each message because a failing row does not stop
    // the rest.
    void expectCases(const std::vector<UiCase>& cases) {
        for (const auto& c : cases) {
            const UiRun run = runUi(f, c.line, c.duration);
            EXPECT_EQ(run.atExecute, c.atExecute) << c.line;
            EXPECT_EQ(run.atEnd, c.atEnd) << c.line;
        }
    }

    DemoFixture f;
    // The process id keeps test programs running side by side out of each other's folder. Tests
    // within one process share the name, which is why TearDown has to remove the folder.
    std::filesystem::path photos =
        std::filesystem::temp_directory_path() / ("demo_ui_" + std::to_string(::getpid()));
};

// The order of the binoculars rows matters. "-1,-1" leaves the centre at (0, 0), so the move to
// poi 12 at (540, 320) is an offset of exactly (540, 320); placed after the "12x" row it would be
// zero. A coordinate pair given to binocularstranslate is itself the offset: 0.5 across is half of
// 640, hence 320, whatever the current centre.
TEST_F(DemoUiWords, ControlsHintsAndSheets) {
    const std::string thumb = (photos / "thumb.jpg").string();
    // A zero duration changes the end of some words: touch then neither releases nor clicks the
    // button, while activetouch still does both, and a hint is shown for 1000 s until the end
    // hides it.
    expectCases({
        // 1 button: check shows it pressed, touch clicks it at the end.
        {"ui button view_menu check", 1.0f, {"setButtonSelected(menu, true, true)"},
         {"setButtonSelected(menu, false, true)"}},
        {"ui button view_menu touch", 1.0f, {"setButtonSelected(menu, true, true)"},
         {"setButtonSelected(menu, false, true)", "queueClick(menu)"}},
        {"ui button view_menu activetouch", 0.0f, {"setButtonSelected(menu, true, false)"},
         {"setButtonSelected(menu, false, false)", "queueClick(menu)"}},
        {"ui button view_menu touch", 0.0f, {"setButtonSelected(menu, true, true)"}, {}},
        {"ui button view_camera activecheck", 1.0f, {"setButtonSelected(camera2, true, false)"},
         {"setButtonSelected(camera2, false, false)"}},
        {"ui button view_nothing check", 1.0f, {}, {}},
        {"ui button", 0.0f, {}, {}},
        // 2 gps, 3 camera, 4 snapshot, 5 thumbnail (live screen).
        {"ui gps selected", 0.0f, {"setGpsButtonState(1)"}, {"setGpsButtonState(0)"}},
        {"ui gps default", 0.0f, {"setGpsButtonState(2)"}, {"setGpsButtonState(0)"}},
        {"ui camera on", 0.0f, {"startCameraCapture()"}, {}},
        {"ui camera off", 0.0f, {"stopCameraCapture()"}, {}},
        {"ui snapshot", 0.0f, {"startShutterAnimation()", "startShutterTimer()"}, {}},
        {"ui thumbnail thumb.jpg", 2.0f, {"showThumbnail(" + thumb + ", 2, 0.25)"}, {}},
        {"ui thumbnail missing.jpg", 2.0f, {}, {}},
        {"ui thumbnail ../thumb.jpg", 2.0f, {}, {}},
        // 14 hint, 15/17 adjustment hints, 16 compass calibration.
        {"ui hint demo_hint_key", 3.0f, {"showMessage(Look here, 3)"}, {"hidePopups()"}},
        {"ui hint demo_hint_key", 0.0f, {"showMessage(Look here, 1000)"}, {"hidePopups()"}},
        {"ui overlayadjustmenthint showtext", 2.0f,
         {"showImageAdjustmentHint('Drag here', false)"}, {"hideImageAdjustmentHint()"}},
        {"ui overlayadjustmenthint", 0.0f, {"showImageAdjustmentHint('', true)"}, {}},
        {"ui imageadjustmenthint showtext", 0.0f,
         {"showImageAdjustmentHint('Press and move', true)"}, {}},
        {"ui compasscorrection", 1.0f, {"showCompassCalibration()"}, {"hideDialogs(0.4)"}},
        // 18/19 binoculars in normalised screen coordinates (x,y), 1280 x 720.
        {"ui binoculars 0,0", 0.0f, {"placeBinoculars(360, 640)"}, {"closeUi(3)"}},
        {"ui binoculars -1,-1", 0.0f, {"placeBinoculars(0, 0)"}, {"closeUi(3)"}},
        {"ui binocularstranslate 12", 1.0f,
         {"moveBinocularsBy(540, 320, 1)", "showBinoculars()"}, {}},
        {"ui binoculars 12x", 0.0f, {"placeBinoculars(540, 320)"}, {"closeUi(3)"}},
        {"ui binocularstranslate 0.5,0", 2.0f, {"moveBinocularsBy(0, 320, 2)"}, {}},
        // 20/21 sheets.
        {"ui peakpopup 12", 0.0f, {"selectPoi(12)"}, {}},
        {"ui peakpopup expand", 0.0f, {"sheetAction(peakinfo, expand)"}, {}},
        {"ui peakpopup hide", 0.0f, {"sheetAction(peakinfo, hide)"}, {}},
        {"ui viewpointpopup show", 0.0f, {"showViewpointInfo()"}, {}},
        {"ui viewpointpopup collapse", 0.0f, {"sheetAction(viewpointinfo, collapse)"}, {}},
        {"ui viewpointpopup 12", 0.0f, {}, {}},
        // 23/24 labels, 27 mark (world metres back to degrees), 26 export.
        {"ui hidepoi 12", 0.0f, {"setPoiHidden(12, true)"}, {}},
        {"ui showpoi 12", 0.0f, {"setPoiHidden(12, false)"}, {}},
        {"ui mark 12", 0.0f, {"markPoi(12, 72.2022, -0.3369)"}, {}},
        {"ui exportdialog", 0.0f,
         {"presentExportDialog(exportoptionlabel exportoptionviewpoint format_4_3, 0.25)"},
         {"hideDialogs(0.4)"}},
    });
}

// With the live screen gone the live words record nothing, yet compasscorrection still hides
// dialogs at its end. Silhouette is the reverse case: it acts here and does nothing once the live
// screen is back.
TEST_F(DemoUiWords, LiveOnlyWordsOnTheSnapshotScreen) {
    f.engine->liveActive = false;
    f.engine->snapshotActive = true;
    expectCases({
        {"ui gps selected", 0.0f, {}, {}},
        {"ui camera on", 0.0f, {}, {}},
        {"ui snapshot", 0.0f, {}, {}},
        {"ui thumbnail thumb.jpg", 0.0f, {}, {}},
        {"ui compasscorrection", 1.0f, {}, {"hideDialogs(0.4)"}},
        {"ui silhouette show", 0.0f, {"fadeSnapshot(true, 0.2)"}, {}},
        {"ui silhouette hide", 0.0f, {"fadeSnapshot(false, 0.6)"}, {}},
    });
    f.engine->liveActive = true;
    f.engine->snapshotActive = false;
    expectCases({{"ui silhouette show", 0.0f, {}, {}}});
}

// runUi also expects a command for each of these lines, so a bad line is reported when it runs and
// is not refused on creation.
TEST_F(DemoUiWords, MissingTargetsAndBadLines) {
    LogCapture log;
    runUi(f, "ui button view_nothing check");
    EXPECT_TRUE(log.contains("[E] Cannot find view 'nothing' from view_nothing check"));
    runUi(f, "ui binoculars 13");
    EXPECT_TRUE(log.contains("[E] Cannot find poi: 13"));
    // The number is beyond 2147483647, the largest 32-bit id, so it must be reported as unreadable
    // and not wrap round to some other poi.
    runUi(f, "ui hidepoi 99999999999");
    EXPECT_TRUE(log.contains("[E] Cannot parse value of command 99999999999"));
    // An unknown word is handled as number 0, which is what both messages print in place of the
    // word.
    runUi(f, "ui dance x");
    EXPECT_TRUE(log.contains("[D] Ui 0 x"));
    EXPECT_TRUE(log.contains("[E] UI command not supported 0"));
    runUi(f, "ui ");
    // The second space leaves the word empty, so "button" is not recognised and the line fails
    // like the bare "ui ".
    runUi(f, "ui  button");
    EXPECT_EQ(log.count("[E] Cannot parse command ui "), 2);
    runUi(f, "ui hint demo_hint_key", 1.0f);
    EXPECT_TRUE(log.contains("[D] Ui 14 demo_hint_key finished"));
}

TEST_F(DemoUiWords, ElevationOffsetMovesOutAndBack) {
    auto command = createDemoCommand(testConfiguration(), "ui elevationoffset up", 0.0f, 3.0f);
    std::vector<float> values;
    int frames = 0;
    // The first frame only starts the clock, so values[i] is the control at i * 0.25 s: index 5 is
    // 1.25 s, 10 is 2.5 s and 13 is 3.25 s, just past the 3 s duration. The frame that returns
    // Done is not stored.
    while (command->advance(f.demo, testConfiguration(), 0.25) != DemoCommandState::Done &&
           frames < 40) {
        values.push_back(f.engine->elevationOffsetControl);
        ++frames;
    }
    // The log is not cleared in this test, so index 0 also requires that the fixture's setup
    // recorded no call.
    EXPECT_EQ(f.engine->calls.at(0), "highlightElevationOffset()");
    EXPECT_EQ(f.engine->calls.at(1), "setElevationOffsetSelected(true)");
    ASSERT_GE(values.size(), 12u);
    EXPECT_FLOAT_EQ(values[5], 1.0f);   // 1 s after the start (elapsed 1.25)
    EXPECT_FLOAT_EQ(values[10], 1.0f);  // still out at 2.5
    EXPECT_LT(values[13], 1.0f);        // on its way back after the window
    // The last stored value comes from the frame before Done, so the control has to be home before
    // the command reports its end.
    EXPECT_NEAR(values.back(), 0.0f, 1e-6f);
    EXPECT_EQ(f.engine->callsStartingWith("setElevationOffsetSelected").back(),
              "setElevationOffsetSelected(false)");

    // On the snapshot screen the control never moves, but is reset at the end.
    f.engine->liveActive = false;
    // A value other than zero makes the reset visible; the first half of the test has already left
    // the control at about 0.
    f.engine->elevationOffsetControl = 0.5f;
    const UiRun run = runUi(f, "ui elevationoffset down", 1.0f);
    (void)run;
    EXPECT_EQ(f.engine->elevationOffsetControl, 0.0f);
}

TEST_F(DemoUiWords, ScreenVisuals) {
    struct VisualCase {
        std::string line;
        std::string name;
        int mode;
        // Kept as text because it is spliced into the expected call: std::to_string(0.7f) would
        // give "0.700000", while the recorder writes 0.7.
        std::string fade;
    };
    for (const VisualCase& c : std::vector<VisualCase>{
             {"ui intro", "demovisuals_intro", 4, "0"},
             {"ui whitescreenintro", "demovisuals_whitescreen", 3, "0"},
             {"ui whitescreenending", "demovisuals_whitescreen", 3, "0"},
             {"ui ending", "demovisuals_ending", 5, "0.7"}}) {
        const UiRun run = runUi(f, c.line, 2.0f);
        // The parentheses round the list are needed, since the macro would otherwise split its
        // argument at the commas between the braces.
        EXPECT_EQ(run.atExecute,
                  (Calls{"visual.place(" + c.name + ", 4, 0, 0)",
                         "visual.setMode(" + c.name + ", " + std::to_string(c.mode) + ", '')",
                         "presentVisual(" + c.name + ", " + c.fade + ")"}))
            << c.line;
        EXPECT_EQ(run.atEnd, Calls{"visual.hide(" + c.name + ", 0.4)"}) << c.line;
    }
}

TEST_F(DemoUiWords, VisualWaitsForTheEngine) {
    f.engine->loading = true;
    auto command = createDemoCommand(testConfiguration(), "ui intro", 0.0f, 2.0f);
    // Ten frames make 5 s, well beyond the 2 s duration, so only the busy engine can be holding
    // the command back.
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(command->advance(f.demo, testConfiguration(), 0.5), DemoCommandState::Done);
    f.engine->loading = false;
    f.engine->calls.clear();
    // One frame is enough once loading ends, because the duration has already run out. The single
    // hide shows that the visual is not placed or presented a second time.
    EXPECT_EQ(command->advance(f.demo, testConfiguration(), 0.5), DemoCommandState::Done);
    EXPECT_EQ(f.engine->calls, Calls{"visual.hide(demovisuals_intro, 0.4)"});
}

TEST_F(DemoUiWords, VersionLineIsRefreshedEveryFrame) {
    const UiRun run = runUi(f, "ui versioninfo build 7", 1.0f);
    EXPECT_EQ(run.atExecute,
              (Calls{"visual.place(demovisuals_version, 4, 0, 0)",
                     "visual.place(demovisuals_version, 1, -36, 0)",
                     "visual.setWrapped(demovisuals_version, true)",
                     "visual.setMode(demovisuals_version, 6, '1.2.3 (vc:12k, t:1.0 m:3) build 7')",
                     "presentVisual(demovisuals_version, 0)"}));
    // setText leaves no line in the log, so the per-frame refresh can be checked only through the
    // stored text.
    EXPECT_EQ(f.engine->visuals.at("demovisuals_version")->text_,
              "1.2.3 (vc:12k, t:1.0 m:3) build 7");
}

TEST_F(DemoUiWords, ArrowsAndTaps) {
    // Anchor br, 10 points right and 20 down at density 2; angle 90 degrees.
    UiRun run = runUi(f, "ui demoarrow br,10,20,90 arrow_caption", 1.0f);
    // The position is logged vertical first and in pixels: 20 down * 2 = 40, then 10 right * 2 =
    // 20. The centred placement before it is the visual's starting state.
    EXPECT_EQ(run.atExecute,
              (Calls{"visual.place(demovisuals_arrow, 4, 0, 0)",
                     "visual.setAngle(demovisuals_arrow, 1.5708)",
                     "visual.place(demovisuals_arrow, 8, 40, 20)",
                     "visual.setMode(demovisuals_arrow, 1, 'The menu')",
                     "presentVisual(demovisuals_arrow, 0.2)"}));
    // The caption stays through the status refresh.
    EXPECT_EQ(f.engine->visuals.at("demovisuals_arrow")->text_, "The menu");

    // Portrait alternatives after "|"; an empty one keeps the first.
    f.engine->display = Display(720, 1280, 2.0f, 1.0f);
    // The bar splits the whole position and then the angle: "10,20" against "30,40", and 45
    // against 135. In portrait the second ones count, giving 40 * 2 = 80, 30 * 2 = 60 and 135
    // degrees = 2.3562.
    run = runUi(f, "ui demoarrow tl,10,20|30,40,45|135");
    EXPECT_EQ(run.atExecute.at(1), "visual.setAngle(demovisuals_arrow, 2.3562)");
    EXPECT_EQ(run.atExecute.at(2), "visual.place(demovisuals_arrow, 0, 80, 60)");
    run = runUi(f, "ui demoarrow tl,10,20|,45");
    EXPECT_EQ(run.atExecute.at(2), "visual.place(demovisuals_arrow, 0, 40, 20)");
    f.engine->display = Display(1280, 720, 2.0f, 1.0f);

    // A view target: its anchor and its position plus the place.
    run = runUi(f, "ui demotap view_info,5,5");
    // The recording engine puts every view at (100, 50) with anchor 8; 5 points at density 2 add
    // 10 to each, which gives (110, 60).
    EXPECT_EQ(run.atExecute.at(1), "visual.place(demovisuals_tap, 8, 110, 60)");
    // A missing view: the message, and the visual in the middle.
    LogCapture log;
    run = runUi(f, "ui demoarrow view_gone,0,0,0");
    EXPECT_TRUE(log.contains("[E] Cannot find view 'gone' from view_gone"));
    // setMode has moved up from index 3 to 2, because the second placement is left out when the
    // view is missing.
    EXPECT_EQ(run.atExecute.at(2), "visual.setMode(demovisuals_arrow, 1, '')");
    // A lone minus as the angle shows nothing.
    run = runUi(f, "ui demoarrow br,1,1,-");
    EXPECT_EQ(run.atExecute, Calls{});
    EXPECT_TRUE(log.contains("[E] Cannot parse value of command br,1,1,-"));
}

TEST_F(DemoUiWords, ArrowTranslate) {
    EXPECT_EQ(runUi(f, "ui demoarrowtranslate 10,0").atExecute, Calls{});  // no arrow yet
    // The arrow's own run is over after this line, but the recording engine keeps hidden visuals,
    // so the translate below still finds it.
    runUi(f, "ui demoarrow cc,0,0,0");
    const UiRun run = runUi(f, "ui demoarrowtranslate 10,-5", 1.0f);
    // Again vertical first and doubled by the density: -5 becomes -10 and 10 becomes 20.
    EXPECT_EQ(run.atExecute, Calls{"visual.moveOffsetTo(demovisuals_arrow, -10, 20, 1)"});
    EXPECT_EQ(run.atEnd, Calls{});
}

// With no widget back end a word keeps only its engine half: snapshot starts the shutter timer
// without the animation, and words that live on widgets record nothing.
TEST_F(DemoUiWords, WithoutWidgetsOnlyEngineWordsAct) {
    f.engine->hasWidgets = false;
    EXPECT_EQ(runUi(f, "ui camera on").atExecute, Calls{"startCameraCapture()"});
    EXPECT_EQ(runUi(f, "ui snapshot").atExecute, Calls{"startShutterTimer()"});
    EXPECT_EQ(runUi(f, "ui hint demo_hint_key").atExecute, Calls{});
    EXPECT_EQ(runUi(f, "ui intro", 1.0f).atEnd, Calls{});
}

}  // namespace
