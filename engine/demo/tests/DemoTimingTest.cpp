// The clocks of commands, sequences and programs, as tables of frames.
#include <gtest/gtest.h>

#include <vector>

#include "core/EngineSettings.h"
#include "gfx/gfx.h"
#include "demo/DemoCommandRecord.h"
#include "demo/tests/DemoTestSupport.h"
#include "testsupport/LogCapture.h"

namespace {

using S = DemoCommandState;

/// A command whose update reports a fixed result and counts the calls.
class ScriptedCommand : public DemoCommand {
public:
    // The scripted result is returned from each update, so a test decides whether the command
    // itself counts as done while the base class alone runs the clock. The counters then show
    // which hooks that clock called, and how often.
    ScriptedCommand(float start, float duration, S result)
        : DemoCommand("scripted", start, duration), result_(result) {}
    void execute(DemoController&, DemoProgramConfiguration&, double) override { ++executes; }
    S update(DemoController&, DemoProgramConfiguration&, double) override {
        ++updates;
        return result_;
    }
    void finish(DemoController&, DemoProgramConfiguration&, double) override { ++finishes; }
    void sequenceEnded(DemoController&, DemoProgramConfiguration&) override { ++ended; }
    int executes = 0, updates = 0, finishes = 0, ended = 0;

private:
    S result_;
};

// One row of the table: a command's start and duration in seconds, and the state expected from
// each advance call in turn. The first call sees elapsed 0, so entry i belongs to elapsed i * 0.5.
struct WindowCase {
    float start;
    float duration;
    std::vector<S> expected;  // advance results at 0.5 s per frame
};

TEST(DemoCommandTiming, WindowAndDoneRule) {
    // The end of the window is start + duration, and a command is Done only when elapsed is
    // strictly greater. In the last row the window ends at 1.0 s, so the frame at exactly 1.0
    // still reports Running and the one at 1.5 reports Done.
    const std::vector<WindowCase> cases = {
        // Waiting x4 (elapsed 0, 0.5, 1, 1.5), Running at 2 (not > 2), Done at 2.5.
        {2.0f, 0.0f, {S::Waiting, S::Waiting, S::Waiting, S::Waiting, S::Running, S::Done, S::Done}},
        // Start 0: execute in the first frame; Done once elapsed > 0.
        {0.0f, 0.0f, {S::Running, S::Done, S::Done}},
        // A window of 1 s keeps a command that is done at once running.
        {0.0f, 1.0f, {S::Running, S::Running, S::Running, S::Done}},
        {0.5f, 0.5f, {S::Waiting, S::Running, S::Running, S::Done}},
    };
    for (const auto& c : cases) {
        DemoFixture f;
        // The command reports Done from its first update, so any further Running in the table
        // comes from the window alone.
        ScriptedCommand command(c.start, c.duration, S::Done);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(command.advance(f.demo, testConfiguration(), 0.5), c.expected[i])
                << "start " << c.start << " duration " << c.duration << " frame " << i + 1;
        // The first two rows advance once more after Done, so these counts also show that a
        // finished command is neither executed nor finished again.
        EXPECT_EQ(command.executes, 1);
        EXPECT_EQ(command.finishes, 1);
    }
}

TEST(DemoCommandTiming, RunningCommandOutlastsItsWindow) {
    DemoFixture f;
    // With a window of 0 s the clock alone would allow Done in the second frame. The command's own
    // Running holds it open through elapsed 4 s, and finish is not called while that lasts.
    ScriptedCommand command(0.0f, 0.0f, S::Running);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(command.advance(f.demo, testConfiguration(), 1.0), S::Running);
    EXPECT_EQ(command.finishes, 0);
}

TEST(DemoCommandTiming, ExecLineIsLogged) {
    LogCapture log;
    // The expected line is logged at debug level, so the level has to let it through before the
    // command advances.
    spdlog::set_level(spdlog::level::trace);
    DemoFixture f;
    ScriptedCommand command(1.5f, 2.0f, S::Done);
    // The first call starts the clock at 0 and the second brings it to 1.5, which reaches the
    // start and triggers the exec line. The logged range is start to start + duration: 1.5 + 2.0 =
    // 3.5.
    command.advance(f.demo, testConfiguration(), 0.0);
    command.advance(f.demo, testConfiguration(), 1.5);
    EXPECT_TRUE(log.contains("[D]   -exec 'scripted' (1.5..3.5s)"));
}

TEST(DemoSequenceTiming, DurationTwoAtHalfSecondEndsInFrameSixFinishesInSeven) {
    DemoFixture f;
    ASSERT_TRUE(f.loadText(R"({"configurations":[{}],"program":[{"sequence":"a","duration":2}]})"));
    f.demo.run(false, 0, 0);
    const auto& sequence = *f.demo.program()->sequences().at(0);
    std::vector<double> elapsed;
    int finished = 0;
    // Two steps are told apart here: the sequence ends in the frame where its elapsed time passes
    // 2 s (2.5 in frame 6), and the program notices that none is left one frame later.
    for (int frame = 1; frame <= 8 && !finished; ++frame) {
        f.demo.update(0.5);
        if (frame <= 6)
            elapsed.push_back(sequence.elapsed());
        for (const auto& c : f.engine->drainQueue())
            if (c == "demo finished")
                finished = frame;
        // An index of 1 is one past the only sequence, so the program has moved on although "demo
        // finished" is not queued yet.
        if (frame == 6) {
            EXPECT_EQ(f.demo.program()->current(), 1) << "the sequence ends in frame 6";
        }
        if (frame == 5) {
            EXPECT_EQ(f.demo.program()->current(), 0);
        }
    }
    EXPECT_EQ(finished, 7);
    EXPECT_EQ(elapsed, (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
    EXPECT_FALSE(DemoController::running());
}

TEST(DemoSequenceTiming, DurationZeroNeedsTwoFrames) {
    DemoFixture f;
    ASSERT_TRUE(f.loadText(R"({"configurations":[{}],"program":[{"sequence":"a"}]})"));
    f.demo.run(false, 0, 0);
    // Elapsed is 0 in frame 1 and 0.1 in frame 2, which is the first value above the duration of
    // 0.
    EXPECT_EQ(f.runFrames(10, 0.1), 3);  // ends in frame 2, finishes in frame 3
}

TEST(DemoSequenceTiming, FinishBeforeSequenceEndedForDurationZero) {
    DemoFixture f;
    auto program = f.loadText(R"({"configurations":[{}],"program":[{"sequence":"a","duration":1}]})");
    ASSERT_TRUE(program);
    auto sequence = program->sequences().at(0);
    auto command = std::make_shared<ScriptedCommand>(0.0f, 0.0f, S::Done);
    // The command is added to the loaded sequence directly, because a program text can't name a
    // scripted one. It has to be there before the run starts for its clock to match the
    // sequence's.
    sequence->addCommand(command);
    f.demo.run(false, 0, 0);
    f.demo.update(0.5);
    f.demo.update(0.5);
    EXPECT_EQ(command->finishes, 1);  // its own window ended in frame 2
    EXPECT_EQ(command->ended, 0);     // the sequence lasts 1 s
    // The sequence passes 1 s at elapsed 1.5, its fourth frame, which is the second of these. Only
    // then do its commands hear that it ended, long after their own finish.
    f.runFrames(5, 0.5);
    EXPECT_EQ(command->ended, 1);
}

TEST(DemoProgramRun, DemoStateSettingsAndProjection) {
    DemoFixture f;
    // Each value differs from what the demo state is expected to set, so both the change and the
    // way back are visible. The font size is the exception: the demo leaves it at 2 throughout.
    EngineSettings::projection.set(Projection::Cylindrical);
    EngineSettings::distanceUnit.set(1);
    EngineSettings::fontSize.set(2);
    EngineSettings::coordinateFormat.set(3);
    EngineSettings::showElevations.set(false);
    EngineSettings::showSun.set(true);
    EngineSettings::showMoon.set(true);
    EngineSettings::visibilityRange.set(100000.0f);
    ASSERT_TRUE(f.loadText(R"({"configurations":[{}],"program":[{"sequence":"a","duration":1}]})"));
    f.demo.run(false, 0, 0);
    // The projection already changes in run, before any update. The other settings are checked
    // after the first frame.
    EXPECT_EQ(EngineSettings::projection.get(), Projection::Perspective);
    f.demo.update(0.5);
    // In the demo state.
    EXPECT_EQ(EngineSettings::distanceUnit.get(), 0);
    EXPECT_EQ(EngineSettings::coordinateFormat.get(), 1);
    EXPECT_TRUE(EngineSettings::showElevations.get());
    EXPECT_FALSE(EngineSettings::showSun.get());
    EXPECT_FALSE(EngineSettings::showMoon.get());
    EXPECT_EQ(EngineSettings::fontSize.get(), 2);
    // The camera has to enter demo mode before any other engine call, hence the check on position
    // 0 and not just on presence.
    EXPECT_EQ(f.engine->calls.at(0), "setCameraDemoMode(true)");
    EXPECT_EQ(f.engine->callsStartingWith("hideHorizon").size(), 1u);
    EXPECT_GT(f.runFrames(10, 0.5), 0);
    EXPECT_EQ(EngineSettings::projection.get(), Projection::Cylindrical);
    EXPECT_EQ(EngineSettings::distanceUnit.get(), 1);
    EXPECT_EQ(EngineSettings::fontSize.get(), 2);
    EXPECT_EQ(EngineSettings::coordinateFormat.get(), 3);
    EXPECT_FALSE(EngineSettings::showElevations.get());
    EXPECT_TRUE(EngineSettings::showSun.get());
    EXPECT_TRUE(EngineSettings::showMoon.get());
    // Unlike the other settings, the visibility range doesn't return to the 100000 set above; the
    // end of a program leaves it at this fixed value.
    EXPECT_EQ(EngineSettings::visibilityRange.get(), 312474.5625f);
    EXPECT_EQ(f.engine->callsStartingWith("setCameraDemoMode(false)").size(), 1u);
    EXPECT_EQ(f.engine->callsStartingWith("deselectCameraButton").size(), 1u);
    EXPECT_EQ(f.engine->callsStartingWith("hideDialogs(0.4)").size(), 1u);
    EXPECT_GT(f.engine->invalidations, 0);
    // Defaults back for the other tests.
    EngineSettings::projection.set(Projection::Perspective);
    // Settings are global to the process and the fixture resets only the running flag, so values
    // left here would reach later tests.
    EngineSettings::distanceUnit.set(0);
    EngineSettings::fontSize.set(0);
    EngineSettings::coordinateFormat.set(1);
    EngineSettings::showElevations.set(true);
    EngineSettings::showMoon.set(false);
}

// With no configuration there is nothing to play: the 5 s sequence is skipped, and the camera is
// switched neither into demo mode nor out of it.
TEST(DemoProgramRun, WithoutConfigurationFinishesInFirstFrameWithoutDemoState) {
    DemoFixture f;
    ASSERT_TRUE(f.loadText(R"({"program":[{"duration":5}]})"));
    f.demo.run(true, 0, 0);
    EXPECT_EQ(f.runFrames(3, 0.5), 1);
    EXPECT_TRUE(f.engine->callsStartingWith("setCameraDemoMode").empty());
}

TEST(DemoProgramRun, TheCalendarGoesBackToWhatItWasBeforeTheProgram) {
    const char* program =
        R"({"configurations":[{}],"program":[{"duration":1,"commands":[)"
        R"({"exec":"settings sun 2024-06-21 19:00:00","duration":0.5}]}]})";
    JulianDate fixed;
    fixed.set(2026, 3, 1.0, 12.0, 0.0, 0.0, true);
    // The empty entry stands for a calendar that follows the clock, the other for a date held
    // fixed. The program must give back whichever it found.
    const std::optional<JulianDate> befores[] = {std::nullopt, fixed};
    for (const auto& before : befores) {
        DemoFixture f;
        f.engine->fixedDate = before;
        ASSERT_TRUE(f.loadText(program));
        f.demo.run(false, 0, 0);
        ASSERT_GT(f.runFrames(20, 0.25), 0);
        // The prefix holds only the whole Julian day of 2024-06-21, so the fraction for the time
        // of day isn't compared. Putting back the 2026 date gives another day number and doesn't
        // add to this count.
        ASSERT_EQ(f.engine->callsStartingWith("setAstroDate(2460483").size(), 1u) << "the program set its date";
        ASSERT_EQ(f.engine->fixedDate.has_value(), before.has_value()) << "the clock is followed again";
        if (before) {
            EXPECT_EQ(f.engine->fixedDate->julianDay(), before->julianDay());
        }
    }
    // A program that leaves the calendar alone does not touch it.
    DemoFixture quiet;
    ASSERT_TRUE(quiet.loadText(R"({"configurations":[{}],"program":[{"duration":0.5}]})"));
    quiet.demo.run(false, 0, 0);
    ASSERT_GT(quiet.runFrames(10, 0.5), 0);
    // The shorter prefix matches every engine call whose name begins this way, so restoring an
    // untouched calendar would fail here too.
    EXPECT_TRUE(quiet.engine->callsStartingWith("setAstro").empty());
}

TEST(DemoProgramRun, RunningAgainFinishesInItsFirstFrame) {
    DemoFixture f;
    ASSERT_TRUE(f.loadText(R"({"configurations":[{}],"program":[{"duration":0.5}]})"));
    f.demo.run(false, 0, 0);
    EXPECT_GT(f.runFrames(10, 0.5), 1);
    // The program isn't loaded again. Playing its 0.5 s sequence once more would take until frame
    // 4 (elapsed 0, 0.5, 1.0, then the finish), so ending in frame 1 shows that run does not
    // rewind.
    f.demo.run(false, 0, 0);
    EXPECT_EQ(f.runFrames(10, 0.5), 1);
}

// ---- screenshots ----------------------------------------------------------------------------

struct ScreenshotRun {
    // Both frames are 1-based, and 0 means the event did not happen within the loop.
    int captureFrame = 0;
    int doneFrame = 0;
};

/// Runs "record screenshot shot" (start 0, duration 0) at 1/8 s per frame;
/// the engine is busy for the first `busyFrames` frames and again in
/// `busyAgain`; the shell hands the capture back `handBack` frames after it
/// was requested (never when negative).
ScreenshotRun runScreenshot(bool record, int busyFrames, int busyAgain, int handBack,
                            bool captureFails = false) {
    DemoFixture f;
    // No program is needed, since the command is advanced by hand; the call passes the photo
    // folder and language to the controller.
    f.demo.loadProgram("/nonexistent", 0, "/photos", "en");
    DemoProgramConfiguration configuration;
    configuration.record = record;
    DemoCommandRecord command("record screenshot shot", 0.0f, 0.0f);
    ScreenshotRun run;
    int handAt = -1;
    // The limit of 400 frames is about 50 s of demo time. A command that hangs leaves doneFrame at
    // 0 instead of blocking the test.
    for (int frame = 1; frame <= 400; ++frame) {
        f.engine->loading = frame <= busyFrames || frame == busyAgain;
        // The answer is delivered before the command advances, so the command can react in the
        // same frame. A handAt of -1 never matches, which is how a missing answer is played.
        if (frame == handAt) {
            auto data = std::make_shared<CaptureData>();
            data->name = "shot";
            if (!captureFails) {
                data->pixels = std::make_shared<std::vector<std::uint8_t>>(16, 255);
                data->complete = true;
            }
            // A failed capture arrives without pixels, and the shell then doesn't report a stored
            // image.
            f.demo.onCaptured(data);
            if (!captureFails)
                f.demo.setSnapshotHandled(true);  // the shell stored it
        }
        const S state = command.advance(f.demo, configuration, 0.125);
        if (!run.captureFrame && command.captured()) {
            run.captureFrame = frame;
            if (handBack >= 0)
                handAt = frame + handBack;
        }
        if (state == S::Done) {
            run.doneFrame = frame;
            break;
        }
    }
    return run;
}

TEST(DemoScreenshot, WaitsForIdlePlusOneSecondPlusTwoTenths) {
    // Frames 1-5 busy; idle from frame 6: one second of settling is reached
    // in frame 13 (eight idle frames; elapsed 1.5), so the window becomes
    // 1.7 s and the command ends in the first frame at or after it (1.75).
    const ScreenshotRun recorded = runScreenshot(true, 5, -1, 1);
    EXPECT_EQ(recorded.captureFrame, 13);
    EXPECT_EQ(recorded.doneFrame, 15);
    // Without recording no answer is awaited, yet the frames are the same, so a program keeps its
    // timing whether or not it records.
    const ScreenshotRun unrecorded = runScreenshot(false, 5, -1, -1);
    EXPECT_EQ(unrecorded.captureFrame, 13);
    EXPECT_EQ(unrecorded.doneFrame, 15);
}

TEST(DemoScreenshot, BusyFramesDoNotCountTowardsSettling) {
    const ScreenshotRun run = runScreenshot(false, 5, 10, -1);
    // Frames 6 to 9 and 11 to 14 make up the eight idle frames. The busy frame 10 only pauses the
    // count; starting over would have put the capture in frame 18.
    EXPECT_EQ(run.captureFrame, 14);
}

TEST(DemoScreenshot, WaitsForTheShellToHandTheCaptureBack) {
    const ScreenshotRun run = runScreenshot(true, 0, -1, 30);
    // Thirty frames are 3.75 s, well beyond the 0.2 s tail, so here the answer alone decides when
    // the command ends.
    EXPECT_EQ(run.doneFrame, run.captureFrame + 30);
}

TEST(DemoScreenshot, FailedCaptureDoesNotHangTheProgram) {
    LogCapture log;
    const ScreenshotRun run = runScreenshot(true, 0, -1, 1, true);
    EXPECT_GT(run.doneFrame, 0);
    // The 0.2 s tail takes two frames at 0.125 s, so the limit of four leaves little room for
    // waiting on an image that won't come.
    EXPECT_LE(run.doneFrame, run.captureFrame + 4);
    EXPECT_TRUE(log.contains("democontroller: screenshot 'shot' failed"));
}

TEST(DemoScreenshot, CaptureThatNeverReturnsEndsWithAnError) {
    LogCapture log;
    // Recording is on but nothing is handed back, so the command must give up by itself within the
    // loop's 50 s.
    const ScreenshotRun run = runScreenshot(true, 0, -1, -1);
    EXPECT_GT(run.doneFrame, 0);
    EXPECT_TRUE(log.contains("Record: no answer to the last screenshot"));
}

// The graphics layer reads a target back bottom row first (its origin is
// the bottom left): the screenshot the shell shows and saves is upright.
TEST(DemoScreenshot, TheScreenshotComesRowsTopFirst) {
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    ASSERT_TRUE(gfx::init(init));
    // A failing ASSERT returns from the test at once; the destructor shuts the graphics layer down
    // on that path as well. Being declared before the fixture, it runs after the fixture is
    // destroyed.
    const struct Shutdown {
        ~Shutdown() { gfx::shutdown(); }
    } shutdown;
    ASSERT_TRUE(gfx::getCaps()->originBottomLeft);
    DemoFixture f;
    ASSERT_TRUE(f.loadText(R"({"configurations":[{}],"program":[{"commands":[{"exec":"record screenshot one"}]}]})"));
    f.demo.run(true, 0, 0);
    // Two seconds are enough for the settling time, and since nothing answers the capture, the
    // receiver is still set afterwards.
    f.runFrames(20, 0.1);
    ASSERT_TRUE(f.engine->captureReceiver);
    auto data = std::make_shared<CaptureData>();
    data->name = "one";
    data->width = 1;
    data->height = 3;
    data->complete = true;
    // Three rows of one RGBA pixel, numbered by distance from the top: the bottom row, 3, comes
    // first as in a read-back. Only the order of rows may change, not the bytes inside a pixel.
    data->pixels = std::make_shared<std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{3, 3, 3, 255, 2, 2, 2, 255, 1, 1, 1, 255});
    f.engine->captureReceiver->onCaptured(data);
    ASSERT_TRUE(f.demo.snapshotData());
    EXPECT_EQ(*f.demo.snapshotData()->pixels,
              (std::vector<std::uint8_t>{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}));
}

TEST(DemoScreenshot, ControllerCapturesAtTheRequestedSize) {
    DemoFixture f;
    ASSERT_TRUE(f.loadText(R"({"configurations":[{}],"program":[{"commands":[{"exec":"record screenshot one"}]}]})"));
    f.demo.run(true, 0, 0);
    f.runFrames(20, 0.1);
    // A width and height of 0 passed to run select 1280x720.
    EXPECT_EQ(f.engine->callsStartingWith("startCapture"),
              std::vector<std::string>{"startCapture(one, 1280x720)"});
    // Announced when the image arrives.
    auto data = std::make_shared<CaptureData>();
    data->name = "one";
    data->pixels = std::make_shared<std::vector<std::uint8_t>>(4, 1);
    data->complete = true;
    f.engine->captureReceiver->onCaptured(data);
    // runFrames has already drained the earlier commands, so the queue holds only what the
    // arriving image caused.
    EXPECT_EQ(f.engine->drainQueue(), std::vector<std::string>{"demo screenshot one"});
    ASSERT_TRUE(f.demo.snapshotData());
    EXPECT_EQ(f.demo.snapshotData()->name, "one");

    DemoFixture sized;
    ASSERT_TRUE(sized.loadText(R"({"configurations":[{}],"program":[{"commands":[{"exec":"record screenshot two"}]}]})"));
    // A size given to run replaces the default and reaches the engine unchanged.
    sized.demo.run(true, 640, 480);
    sized.runFrames(20, 0.1);
    EXPECT_EQ(sized.engine->callsStartingWith("startCapture"),
              std::vector<std::string>{"startCapture(two, 640x480)"});
}

}  // namespace
