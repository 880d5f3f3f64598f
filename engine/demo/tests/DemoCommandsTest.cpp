// The set, settings, load and record words as they reach the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/EngineSettings.h"
#include "demo/DemoCommandLoad.h"
#include "demo/DemoCommandRecord.h"
#include "demo/DemoCommandSet.h"
#include "demo/DemoCommandSettings.h"
#include "demo/tests/DemoTestSupport.h"
#include "testsupport/LogCapture.h"

namespace {

/// Runs one command line to its end (at most 50 frames of 0.5 s) and its
/// sequence end; returns the calls it made.
std::vector<std::string> runLine(DemoFixture& f, const std::string& line, float duration = 0.0f,
                                 DemoProgramConfiguration* configuration = nullptr) {
    // Used when the caller passes no configuration. Its defaults have neither the record nor the
    // screencast flag set, which the load and record tests rely on.
    DemoProgramConfiguration local;
    DemoProgramConfiguration& config = configuration ? *configuration : local;
    auto command = createDemoCommand(config, line, 0.0f, duration);
    EXPECT_TRUE(command) << line;
    if (!command)
        return {};
    // Cleared only now, so that the result holds nothing from earlier lines run on the same
    // fixture.
    f.engine->calls.clear();
    // The work is in the condition: each check advances one frame. A command that never reports
    // Done leaves after 25 s and still gets its sequence end.
    for (int i = 0; i < 50 && command->advance(f.demo, config, 0.5) != DemoCommandState::Done; ++i) {
    }
    // Words without a duration undo themselves here and not in advance, so leaving this out would
    // keep their effect for the next line.
    command->sequenceEnded(f.demo, config);
    return f.engine->calls;
}

using Calls = std::vector<std::string>;

TEST(DemoSet, TheTenWords) {
    DemoFixture f;
    // direction (0.1, 1.0) now; a running turn ends at (0.2, 2.0).
    struct Case {
        std::string line;
        float duration;
        Calls expected;
    };
    // Scripts give azimuth then altitude in degrees, while the engine takes altitude first and in
    // radians: "120,10" becomes (0.1745, 2.0944). A single-axis word keeps the other axis from the
    // current direction, so "azi 90" leaves 0.1. The correction adds to the end of the running
    // turn instead: 2.0 + 0.1745 = 2.1745. Unreadable text counts as zeros for azialt but makes
    // fov do nothing.
    const std::vector<Case> cases = {
        {"set azialt 120,10", 4.0f, {"setViewDirection(0.1745, 2.0944, 4)"}},
        {"set azialt abc", 0.0f, {"setViewDirection(0.0000, 0.0000, 0)"}},
        {"set azi 90", 0.0f, {"setViewDirection(0.1000, 1.5708, 0)"}},
        {"set alt 5", 1.0f, {"setViewDirection(0.0873, 1.0000, 1)"}},
        {"set fov 60", 0.0f, {"setFieldOfView(1.0472, 0)"}},
        {"set fov abc", 0.0f, {}},
        {"set elevationoffset 1", 2.0f, {"setElevationOffset(1, 2)"}},
        {"set centeroffset 10,-20", 0.0f, {"setCenterOffset(-20, 10, 0)"}},
        {"set zoom 0.5", 0.0f, {"setZoom(0.5, 0)"}},
        {"set azialtcorrection 10,0", 0.0f, {"setViewDirection(0.2000, 2.1745, 0)"}},
        {"set azicorrection 180", 0.0f, {"setAzimuthCorrection(3.1416, 0)"}},
        {"set slider 0.7", 0.5f, {"setLiveSlider(0.7, 0.5)"}},
        {"set planet 1", 0.0f, {}},
        {"set zoom", 0.0f, {}},
    };
    // Whole call lists are compared, so a surplus call fails as much as a missing one.
    for (const auto& c : cases)
        EXPECT_EQ(runLine(f, c.line, c.duration), c.expected) << c.line;
}

TEST(DemoSet, MessagesAndSliderWithoutLiveScreen) {
    DemoFixture f;
    LogCapture log;
    runLine(f, "set fov abc");
    EXPECT_TRUE(log.contains("[E] Cannot parse value of command abc"));
    // With no value after the word the line does not parse and the type stays 0. The command still
    // runs, which is why the two further messages follow.
    runLine(f, "set zoom");
    EXPECT_TRUE(log.contains("[E] Cannot parse command set zoom"));
    EXPECT_TRUE(log.contains("[D] Set Unknown to "));
    EXPECT_TRUE(log.contains("[E] Set command not supported 0"));
    // The slider belongs to the live screen, so there is nothing to set without that controller.
    f.engine->hasLiveController = false;
    EXPECT_EQ(runLine(f, "set slider 0.3"), Calls{});
    // One level up: the engine has no widgets object at all, and the word must notice that before
    // asking for a controller.
    f.engine->hasWidgets = false;
    EXPECT_EQ(runLine(f, "set slider 0.3"), Calls{});
}

// Builds the expected call text through the same date class the command uses. Five decimals of a
// day are just under one second, fine enough for the whole hours used here.
std::string astroDate(std::int64_t year, int month, int day, int hour, bool gregorian) {
    JulianDate date;
    date.set(year, month, day, hour, 0, 0, gregorian);
    return fmt::format("setAstroDate({:.5f})", date.julianDay());
}

TEST(DemoSettings, SunAndMoonForADate) {
    DemoFixture f;
    // Both settings are shared by the whole process. Starting from false means that a true seen
    // later can only come from the command.
    EngineSettings::showSun.set(false);
    EngineSettings::showMoon.set(false);
    // With a duration the body is hidden at the command's finish.
    auto sun = createDemoCommand(testConfiguration(), "settings sun 2024-06-21 12:00:00", 0, 5);
    // The first frame counts as elapsed 0, so the body appears and the date is set at once.
    sun->advance(f.demo, testConfiguration(), 0.5);
    EXPECT_TRUE(EngineSettings::showSun.get());
    EXPECT_EQ(f.engine->calls, Calls{astroDate(2024, 6, 21, 12, true)});
    // These ten frames bring the elapsed time from 0.5 to 5.0 s. The end of the window still
    // belongs to it, so the sun stays.
    for (int i = 0; i < 10; ++i)
        sun->advance(f.demo, testConfiguration(), 0.5);
    EXPECT_TRUE(EngineSettings::showSun.get());
    // Elapsed is now 5.5 s, past the 5 s duration, and the command hides the sun itself.
    sun->advance(f.demo, testConfiguration(), 0.5);
    EXPECT_FALSE(EngineSettings::showSun.get());

    // Without one, at the end of its sequence.
    auto moon = createDemoCommand(testConfiguration(), "settings moon -500-03-01 20:00:00", 0, 0);
    // The sun's date call is still recorded and would spoil the comparison below.
    f.engine->calls.clear();
    // Runs well past a zero duration to show that finishing alone does not hide the moon.
    for (int i = 0; i < 4; ++i)
        moon->advance(f.demo, testConfiguration(), 0.5);
    EXPECT_TRUE(EngineSettings::showMoon.get());
    // A date before the calendar reform is expected in the Julian calendar, hence false here and
    // true for 2024.
    EXPECT_EQ(f.engine->calls, Calls{astroDate(-500, 3, 1, 20, false)});
    moon->sequenceEnded(f.demo, testConfiguration());
    EXPECT_FALSE(EngineSettings::showMoon.get());

    // Hiding also takes the sky back to the present time, which undoes the fixed date set earlier.
    EXPECT_EQ(runLine(f, "settings sun hide"), Calls{"setAstroUseNow()"});
    EXPECT_FALSE(EngineSettings::showSun.get());
    const Calls notADate = runLine(f, "settings sun whenever");
    // Stops the test here on a wrong count, because the next check indexes the first element.
    ASSERT_EQ(notADate.size(), 1u);
    // Julian days starting with 24 run from 1858 to 2132, so the prefix recognises the present
    // without comparing against a clock.
    EXPECT_TRUE(notADate[0].starts_with("setAstroDate(24"));  // now
    LogCapture log;
    EXPECT_EQ(runLine(f, "settings planet 2024-01-01 00:00:00"), Calls{});
    EXPECT_TRUE(log.contains("[D] Set Unknown to 2024-01-01 00:00:00"));
    EXPECT_TRUE(log.contains("[E] Settings command not supported 0"));
    // The setting outlives the fixture; later tests in this process find the sun switched on.
    EngineSettings::showSun.set(true);
}

TEST(DemoLoad, ViewpointByQueryOrVisiblePeak) {
    DemoFixture f;
    // Only a peak the engine reports as visible can be loaded by number. 4711 is registered here
    // and 4712, used below, is not.
    f.engine->pois[4711] = DemoVisiblePoi{4711, PointF(0.1f, -0.2f), PointF()};
    // The duration reaches the engine as the last value, and the flag before it is true when there
    // is one. Without "off" the offset is 2, as the next line shows; a leading "?" there is
    // accepted too.
    EXPECT_EQ(runLine(f, "load viewpoint lat=47.13935&lng=9.52447&off=30&name=Vaduz", 3.0f),
              Calls{"loadViewpoint(47.13935, 9.52447, 30, true, 3)"});
    EXPECT_EQ(runLine(f, "load viewpoint ?lat=27.96155&lng=86.68295"),
              Calls{"loadViewpoint(27.96155, 86.68295, 2, false, 0)"});
    EXPECT_EQ(runLine(f, "load viewpoint peak 4711"),
              Calls{"loadViewpoint(51.71100, 9.50000, 2, false, 0)"});
    LogCapture log;
    EXPECT_EQ(runLine(f, "load viewpoint lat=47&lng=9"), Calls{});  // whole numbers do not read
    EXPECT_EQ(runLine(f, "load viewpoint 4712"), Calls{});
    EXPECT_TRUE(log.contains("[E] Cannot parse command 4712"));
    // The number is beyond the 32-bit range, whose maximum is 2147483647. It must end in no call,
    // not in a wrapped id or an exception.
    EXPECT_EQ(runLine(f, "load viewpoint 99999999999"), Calls{});
    // The same limit holds for the offset: one value out of range discards the whole query,
    // although latitude and longitude are readable.
    EXPECT_EQ(runLine(f, "load viewpoint lat=47.1&lng=9.5&off=99999999999"), Calls{});
    EXPECT_EQ(runLine(f, "load viewpoint"), Calls{});
    EXPECT_TRUE(log.contains("[E] Cannot parse command load viewpoint"));
    EXPECT_TRUE(log.contains("[E] Load command not supported 0"));
}

TEST(DemoLoad, ViewpointWaitsForTheEngine) {
    DemoFixture f;
    f.engine->loading = true;
    auto command = createDemoCommand(testConfiguration(), "load viewpoint lat=47.1&lng=9.5", 0, 0);
    // The command keeps Running as long as the engine loads, whatever its duration, here zero.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(command->advance(f.demo, testConfiguration(), 0.5), DemoCommandState::Running);
    f.engine->loading = false;
    EXPECT_EQ(command->advance(f.demo, testConfiguration(), 0.5), DemoCommandState::Done);
    // Only the elevation loader busy: the load command does not ask it.
    f.engine->elevationLoaderBusy = true;
    auto other = createDemoCommand(testConfiguration(), "load viewpoint lat=47.1&lng=9.5", 0, 0);
    // The first frame starts the load, so Done can only be expected from the second one.
    other->advance(f.demo, testConfiguration(), 0.5);
    EXPECT_EQ(other->advance(f.demo, testConfiguration(), 0.5), DemoCommandState::Done);
}

TEST(DemoLoad, PhotosAndViews) {
    DemoFixture f;
    // The program file is missing on purpose. The photos folder is stored even when loading fails,
    // and that is all this call is for; the alert it queues is drained next.
    f.demo.loadProgram("/nonexistent", 0, "/photos", "en");
    f.engine->drainQueue();
    DemoProgramConfiguration screencast;
    screencast.screencast = 1;
    f.engine->liveActive = false;
    f.engine->snapshotActive = true;
    EXPECT_EQ(runLine(f, "load liveview activate", 0.0f, &screencast), Calls{"showLiveView(true)"});
    // The flag follows the configuration: true in the screencast run above, false in a plain one.
    EXPECT_EQ(runLine(f, "load liveview activate"), Calls{"showLiveView(false)"});
    // The view is shown first and then given its files. The second path is the photo's path with
    // ".json" appended, and the duration of 2 s is passed on last.
    EXPECT_EQ(runLine(f, "load liveview a.jpg", 2.0f),
              (Calls{"showLiveView(false)",
                     "loadLiveSnapshotFiles(/photos/a.jpg, /photos/a.jpg.json, 3, 2)"}));
    EXPECT_EQ(runLine(f, "load snapshotview activate", 0.0f, &screencast),
              Calls{"showSnapshotView(false)"});
    EXPECT_EQ(runLine(f, "load snapshotview a.jpg", 1.0f),
              Calls{"startLoadingSnapshot(/photos/a.jpg, /photos/a.jpg.json, 1, 1)"});
    // Same call as for snapshotview, but with 3 instead of 1 as the third value.
    EXPECT_EQ(runLine(f, "load snapshotviewnone a.jpg"),
              Calls{"startLoadingSnapshot(/photos/a.jpg, /photos/a.jpg.json, 3, 0)"});
    // This word sends its request through the command queue, not through an engine method, so the
    // call list stays empty and the queue has to be checked.
    EXPECT_EQ(runLine(f, "load image a.jpg"), Calls{});
    EXPECT_EQ(f.engine->drainQueue(), Calls{"snapshot textureload /photos/a.jpg"});
    EXPECT_EQ(runLine(f, "load snapshotview"), Calls{});  // no blank after the word
}

TEST(DemoLoad, PhotoNamesStayInThePhotosFolder) {
    DemoFixture f;
    f.demo.loadProgram("/nonexistent", 0, "/photos", "en");
    f.engine->drainQueue();
    LogCapture log;
    // The names cover a climb to a parent folder, an absolute path, a subfolder, a bare ".." and a
    // backslash. Every load word that takes a photo appears, so none can skip the check.
    for (const char* line : {"load image ../../userdata/data_v1.0.db", "load image /etc/passwd",
                             "load snapshotview sub/a.jpg", "load liveview ..",
                             "load snapshotviewnone ..\\a.jpg"}) {
        EXPECT_EQ(runLine(f, line), Calls{}) << line;
    }
    // Needed besides the call check, since "load image" would show up only in the queue.
    EXPECT_TRUE(f.engine->drainQueue().empty());
    // One message per refused line, five in all.
    EXPECT_EQ(log.count("demo: refused file name"), 5);
}

TEST(DemoRecord, MarkersOnlyInARecordedRun) {
    DemoFixture f;
    DemoProgramConfiguration recorded;
    recorded.record = true;
    runLine(f, "record screencaststart intro", 0.0f, &recorded);
    runLine(f, "record screencastend", 0.0f, &recorded);
    runLine(f, "record screenshotsend", 0.0f, &recorded);
    // A missing name is no error here: the marker is still sent, ending in the blank that would
    // precede the name.
    runLine(f, "record screencaststart", 0.0f, &recorded);
    EXPECT_EQ(f.engine->drainQueue(), (Calls{"demo screencaststart intro", "demo screencastend",
                                             "demo screenshotsend", "demo screencaststart "}));
    // Without a configuration runLine uses one with record off, so the same words must leave the
    // queue empty.
    runLine(f, "record screencaststart intro");
    runLine(f, "record screenshotsend");
    EXPECT_TRUE(f.engine->drainQueue().empty());
    LogCapture log;
    runLine(f, "record movie x");
    EXPECT_TRUE(log.contains("[D] Record Unknown to x"));
    EXPECT_TRUE(log.contains("[E] Record command not supported 0"));
}

TEST(DemoRecord, MarkersWaitForAPendingCapture) {
    DemoFixture f;
    // Marks a capture as still outstanding. A marker sent now could overtake the picture before
    // it.
    f.demo.setSnapshotHandled(false);
    auto command = createDemoCommand(testConfiguration(), "record screencastend", 0, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(command->advance(f.demo, testConfiguration(), 0.5), DemoCommandState::Running);
    f.demo.setSnapshotHandled(true);
    // Done comes with the first frame after the capture is handled; no further delay is added.
    EXPECT_EQ(command->advance(f.demo, testConfiguration(), 0.5), DemoCommandState::Done);
}

}  // namespace
