// The engine command table, each row's action on a recording of effects.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/CommandEffects.h"
#include "shell/CommandHandler.h"
#include "shell/Settings.h"
#include "shell/UserDefaults.h"

namespace {

// Stands in for the application: an effect writes its name and arguments into calls, so a test can
// compare both what happened and in which order. The three plain questions,
// settings_fovCorrection, panoramaInFront and shouldRequestReview, are answered without an entry,
// so they never show up in an expected list. The flags set the answers a test wants to provoke.
struct RecordingEffects : CommandEffects {
    std::vector<std::string> calls;
    bool inFront = true;
    bool hasCamera = false;
    bool snapshotImage = true;
    bool reviewDue = false;
    bool reviewShown = true;
    // The callback of the latest httpGetText. It is kept and not called, so the test decides when
    // the answer arrives and what it says.
    std::function<void(std::optional<std::string>)> pendingGet;
    void rec(std::string call) { calls.push_back(std::move(call)); }

    void startLocationUpdates() override { rec("startLocationUpdates"); }
    void stopLocationUpdates() override { rec("stopLocationUpdates"); }
    void startMotionUpdates() override { rec("startMotionUpdates"); }
    void pauseMotionUpdates() override { rec("pauseMotionUpdates"); }
    void setKeepScreenOn(bool on) override { rec(std::string("keepScreenOn ") + (on ? "1" : "0")); }
    void startNetworkMonitor() override { rec("startNetworkMonitor"); }
    void stopNetworkMonitor() override { rec("stopNetworkMonitor"); }
    void createShutterKeys() override { rec("createShutterKeys"); }
    // std::to_string prints a float with six decimals, so a scale of 2.0 is expected as
    // "2.000000". The quotes make an empty name visible.
    void labelTexture_draw(float scale, const std::string& name) override {
        rec("labelTexture_draw " + std::to_string(scale) + " '" + name + "'");
    }
    void labelHiresTexture_draw(float scale) override {
        rec("labelHiresTexture_draw " + std::to_string(scale));
    }
    // The age is cut to whole seconds to give a plain number in the expected text.
    void startLocationRetrievingIfNeeded(double age, std::uint32_t source) override {
        rec("startLocationRetrievingIfNeeded " + std::to_string(static_cast<int>(age)) + " " +
            std::to_string(source));
    }
    void snapshot_onreadyforexport() override { rec("snapshot_onreadyforexport"); }
    void uicontroller_closeAll() override { rec("uicontroller_closeAll"); }
    float settings_fovCorrection() override { return 1.25f; }
    void downloadController_cancelDownloads() override { rec("downloadController_cancelDownloads"); }
    void show_linklookup_failed() override { rec("show_linklookup_failed"); }
    // One pixel is enough, as the tests look only at the width: a successful snapshot shows up as
    // the 1 in "saveImage 1". With snapshotImage off, the empty image plays the failed snapshot.
    RgbaImage takeSnapshotImage() override {
        rec("takeSnapshotImage");
        const std::uint8_t bgrx[4] = {1, 2, 3, 0};
        return snapshotImage ? makeImageFromPixels(bgrx, 1, 1) : RgbaImage{};
    }
    RgbaImage takeDemoScreenshot() override {
        rec("takeDemoScreenshot");
        const std::uint8_t bgrx[4] = {1, 2, 3, 0};
        return makeImageFromPixels(bgrx, 1, 1);
    }
    void cameraInitAndStart(bool resume) override { rec(std::string("cameraInitAndStart ") + (resume ? "resume" : "init")); }
    void cameraStart() override { rec("cameraStart"); }
    void cameraStop() override { rec("cameraStop"); }
    void cameraRelease() override { rec("cameraRelease"); }
    void cameraZoomed() override { rec("cameraZoomed"); }
    // Recorded before the answer is given, so an attempt without a camera is seen in calls too.
    bool cameraCaptureSnapshot(const shell::ViewPoint& vp) override {
        rec("cameraCaptureSnapshot " + vp.description());
        return hasCamera;
    }
    void loadSnapshotTexture(const std::string& path) override { rec("loadSnapshotTexture " + path); }
    void releaseSnapshotTexture() override { rec("releaseSnapshotTexture"); }
    void showPhotoBrowser() override { rec("showPhotoBrowser"); }
    void confirmDeletePhoto(const std::string& name) override { rec("confirmDeletePhoto " + name); }
    void editViewpointName(const std::string& name) override { rec("editViewpointName " + name); }
    void showViewpointSelection(const shell::ViewPoint& vp) override {
        rec("showViewpointSelection " + vp.description());
    }
    void showSideMenu() override { rec("showSideMenu"); }
    void showHistory() override { rec("showHistory"); }
    void showDemoOverview() override { rec("showDemoOverview"); }
    void editMark(const std::string& id) override { rec("editMark " + id); }
    void presentCheatCodePrompt() override { rec("presentCheatCodePrompt"); }
    void mailStatus() override { rec("mailStatus"); }
    bool panoramaInFront() override { return inFront; }
    void showNewDataPrompt() override { rec("showNewDataPrompt"); }
    void showErrorAlert(const std::string& message) override { rec("showErrorAlert " + message); }
    // Both exports arrive through this one method; the flag decides the recorded word, and the
    // image is reduced to its width.
    void exportImage(const RgbaImage& image, const std::string& argument, bool share) override {
        rec(std::string(share ? "shareImage " : "saveImage ") + std::to_string(image.width) +
            " " + argument);
    }
    void shareViewpoint() override { rec("shareViewpoint"); }
    // Only the extension of the path is recorded, so expected lists don't depend on the folder or
    // file name the handler picks. The file is really written, as the effect's caller may count on
    // it.
    bool shareTextFile(const std::string& text, const std::string& path) override {
        rec("shareTextFile " + text + " " + std::filesystem::path(path).extension().string());
        std::ofstream(path) << text;
        return true;
    }
    void copyToClipboard(const std::string& text) override { rec("copyToClipboard " + text); }
    void appendScreenshot(const RgbaImage& image) override {
        rec("appendScreenshot " + std::to_string(image.width));
    }
    void sendScreenshots() override { rec("sendScreenshots"); }
    // A second request would replace the callback of the first, so a test can answer one request
    // at a time.
    void httpGetText(const std::string& url,
                     std::function<void(std::optional<std::string>)> done) override {
        rec("httpGetText " + url);
        pendingGet = std::move(done);
    }
    void openWebAddress(const std::string& url) override { rec("openWebAddress " + url); }
    void markCreatedOrUpdated(const std::string& id) override { rec("markCreatedOrUpdated " + id); }
    void backendSync() override { rec("backendSync"); }
    void startDownloads() override { rec("startDownloads"); }
    bool shouldRequestReview() override { return reviewDue; }
    // The result tells whether a request really appeared; reviewRequestShown is expected to follow
    // only after true.
    bool requestReview() override {
        rec("requestReview");
        return reviewShown;
    }
    void reviewRequestShown() override { rec("reviewRequestShown"); }
    void reportFailure(const std::string& message) override { rec("reportFailure " + message); }
};

// Sets up a handler on recorded effects, with a clock the test can move and a log it can read. The
// order of the members matters, since they are built in the order they are declared: settings
// reads defaults, and the handler takes effects, defaults and settings, so it has to come after
// them.
class CommandTable : public ::testing::Test {
protected:
    CommandTable()
        : settings(defaults, true),
          handler(effects, defaults, settings, [this] { return now; }) {
        // The default logger is global to the process, so the previous one is kept and put back by
        // the destructor; otherwise later tests would log into this test's stream. The pattern
        // leaves only level and message, without a time, which lets a test compare a whole line
        // such as "warning app: unhandled command: weather sunny".
        log = std::make_shared<std::ostringstream>();
        previous = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>(
            "test", std::make_shared<spdlog::sinks::ostream_sink_mt>(*log));
        logger->set_pattern("%l %v");
        spdlog::set_default_logger(logger);
    }
    ~CommandTable() override { spdlog::set_default_logger(previous); }

    // Runs one command and returns just the effects it caused, as the list is emptied first.
    // expectSkip is the result handle() must give: true means the frame is not to be drawn. A
    // wrong result is reported with EXPECT, since the fatal ASSERT forms can't be used in a
    // function that returns a value.
    std::vector<std::string> run(const std::string& command, bool inRender, bool expectSkip) {
        effects.calls.clear();
        EXPECT_EQ(handler.handle(command, inRender), expectSkip) << command;
        return effects.calls;
    }

    RecordingEffects effects;
    UserDefaults defaults;
    Settings settings;
    // A fixed start, so ages and due dates come out exact. The handler's clock reads this member
    // at each call, so a test moves time on by changing it.
    UserDefaults::Clock::time_point now = UserDefaults::Clock::from_time_t(1714568709);
    CommandHandler handler;
    std::shared_ptr<std::ostringstream> log;
    std::shared_ptr<spdlog::logger> previous;
};

// One command with the expected result of handle() and the expected effects in their order.
// inRender is passed on to handle() and matters for commands that draw or take a snapshot:
// "snapshot exportsave" works when it is true and does nothing when it is false.
struct Row {
    std::string command;
    bool inRender;
    bool skip;
    std::vector<std::string> calls;
};

// Joins the fixture with the parameter interface, so a parameterised test can use run() and log.
class CommandRows : public CommandTable, public ::testing::WithParamInterface<Row> {};

// An empty list of calls alone could also mean an unknown command, so the log is checked too: no
// row may lead to an "unhandled" line, not even the unknown verbs at the end of the table.
TEST_P(CommandRows, ActAsTheTableSays) {
    const Row& row = GetParam();
    EXPECT_EQ(run(row.command, row.inRender, row.skip), row.calls) << row.command;
    EXPECT_EQ(log->str().find("unhandled"), std::string::npos) << log->str();
}

// A full viewpoint as the engine writes it. Exports must hand this text on unchanged, while other
// commands parse it: its description is "47.10000 9.50000 Vaduz 3", ending with the name and the
// source. With only lat and lng given, the name drops out and the source is 0.
const std::string kVp = "lat=47.1&lng=9.5&elev=1500&off=2&acc=5&src=3&gpsalt=-1&vacc=-1&name=Vaduz";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CommandRows, ::testing::Values(
    Row{"locationmanager start", true, false, {"startLocationUpdates"}},
    Row{"locationmanager stop", true, false, {"stopLocationUpdates"}},
    Row{"initialized", true, false, {"startMotionUpdates"}},
    Row{"motionsensors fast", true, false, {"keepScreenOn 1"}},
    Row{"motionsensors slow", true, false, {"keepScreenOn 0"}},
    Row{"labeltexture redraw 2.0", true, true, {"labelTexture_draw 2.000000 ''"}},
    Row{"labelhirestexture redraw 1.5", true, true, {"labelHiresTexture_draw 1.500000"}},
    Row{"app pause", true, false, {"pauseMotionUpdates", "stopNetworkMonitor"}},
    Row{"camera initandstart", true, true, {"cameraInitAndStart init"}},
    Row{"camera resume", true, true, {"cameraInitAndStart resume"}},
    Row{"camera start", true, false, {"cameraStart"}},
    Row{"camera stop", true, false, {"cameraStop"}},
    Row{"camera release", true, false, {"cameraRelease"}},
    Row{"camera zoomed", true, false, {"cameraZoomed"}},
    Row{"camera snapshot lat=47.1&lng=9.5", true, false,  // no camera: not requested
        {"cameraCaptureSnapshot 47.10000 9.50000 0"}},
    Row{"camera snapshot lat=x", true, false, {}},
    Row{"snapshot back", true, false, {"showPhotoBrowser"}},
    Row{"snapshot delete /home/u/photos/OV_00003.jpg", true, false, {"confirmDeletePhoto OV_00003.jpg"}},
    Row{"snapshot editviewpointname Piz Buin", true, false, {"editViewpointName Piz Buin"}},
    Row{"snapshot viewpointselection lat=47.1&lng=9.5", true, false,
        {"showViewpointSelection 47.10000 9.50000 0"}},
    Row{"snapshot textureload /p/OV_00001.jpg", true, true, {"loadSnapshotTexture /p/OV_00001.jpg"}},
    Row{"snapshot textureload /p/OV_00001.jpg", false, false, {}},  // the background drain
    Row{"snapshot texturerelease", true, false, {"releaseSnapshotTexture"}},
    Row{"snapshot exportbegin", true, false, {"snapshot_onreadyforexport"}},
    Row{"snapshot exportsave " + kVp, true, true, {"takeSnapshotImage", "saveImage 1 " + kVp}},
    Row{"snapshot exportshare " + kVp, true, true, {"takeSnapshotImage", "shareImage 1 " + kVp}},
    Row{"snapshot exportother", true, true, {"takeSnapshotImage"}},
    Row{"snapshot exportsave " + kVp, false, false, {}},
    Row{"display menu", true, false, {"showSideMenu"}},
    Row{"viewpoint share", true, false, {"shareViewpoint"}},
    Row{"viewpoint showhistory", true, false, {"showHistory"}},
    Row{"mark createdorupdated 4fKq", true, false, {"markCreatedOrUpdated 4fKq"}},
    Row{"mark edit 4fKq", true, false, {"editMark 4fKq"}},
    Row{"cloud localstorageready", true, false, {"backendSync"}},
    Row{"download handletasks", true, false, {"startDownloads"}},
    Row{"download cancel", true, false, {"downloadController_cancelDownloads"}},
    Row{"share copy 47.1, 9.5", true, false, {"copyToClipboard 47.1, 9.5"}},
    Row{"share gpx <gpx/>", true, false, {"shareTextFile <gpx/> .gpx"}},
    Row{"share kml <kml/>", true, false, {"shareTextFile <kml/> .kml"}},
    Row{"link lookup https://example.org/q?id=1", true, false, {"httpGetText https://example.org/q?id=1"}},
    Row{"demo showoverview", true, false, {"showDemoOverview"}},
    Row{"demo screenshotsend", true, false, {"keepScreenOn 0", "sendScreenshots"}},
    Row{"demo screenshot vaduz", true, false, {"keepScreenOn 1", "takeDemoScreenshot", "appendScreenshot 1"}},
    Row{"demo screencaststart 30", true, false, {"keepScreenOn 1"}},
    Row{"demo screencastend", true, false, {"keepScreenOn 0"}},
    Row{"extra cheatcode", true, false, {"presentCheatCodePrompt"}},
    Row{"debug status", true, false, {"mailStatus"}},
    Row{"alert error cannot load the program alps.json", true, false,
        {"showErrorAlert cannot load the program alps.json"}},
    // Unknown verbs of known subjects: ignored without a word.
    Row{"share geouri geo:47.1,9.5", true, false, {}},
    Row{"download later", true, false, {}},
    Row{"camera explode", true, false, {}},
    Row{"display something", true, false, {}},
    Row{"link open x", true, false, {}},
    Row{"extra x", true, false, {}}));
// clang-format on

TEST_F(CommandTable, UnknownSubjectsAreLoggedOncePerText) {
    // A known subject is not enough to be ignored quietly: "app explode" is reported, while
    // "camera explode" in the table is not. "labeltexture redraw" lacks its scale, and
    // "initialized now" has a word too many.
    for (const char* command : {"app explode", "settings unknown", "viewpoint nothing",
                                "labeltexture redraw", "initialized now", "debug other",
                                "weather sunny"}) {
        // Empties the log so the exact comparison sees this command's line alone.
        log->str("");
        EXPECT_TRUE(run(command, true, false).empty());
        EXPECT_EQ(log->str(), std::string("warning app: unhandled command: ") + command + "\n");
        log->str("");
        // The same text again: the handler remembers what it has reported, so a command repeated
        // by the engine doesn't flood the log.
        run(command, true, false);
        EXPECT_EQ(log->str(), "") << "logged twice: " << command;
    }
}

// The command causes no effect; its result is found only in the defaults, from where loadLast
// reads it back. The source of 3 comes from "src=3".
TEST_F(CommandTable, ViewpointChangedStoresTheLastViewpoint) {
    EXPECT_TRUE(run("viewpoint changed " + kVp, true, false).empty());
    const auto last = shell::ViewPoint::loadLast(defaults);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->name, "Vaduz");
    EXPECT_EQ(last->source, 3u);
    // A latitude that is not a number is reported as an error, not as an unhandled command.
    run("viewpoint changed lat=oops", true, false);
    EXPECT_NE(log->str().find("error app: cannot parse viewpoint"), std::string::npos);
}

// The engine sends no value with this command. The handler fetches it through
// settings_fovCorrection, here 1.25, and must put it both into the live settings and into the
// stored defaults.
TEST_F(CommandTable, FovChangeIsCopiedAndStored) {
    run("settings fov changed", true, false);
    EXPECT_FLOAT_EQ(settings.fovcorrection, 1.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(*defaults.number("settings.fovcorrection")), 1.25f);
}

// The age is the handler's clock minus the stored timestamp, so a viewpoint from 90 seconds before
// now gives "90", and the stored source is passed along as 5. The location request is expected
// last, after the sensors and the network monitor have started.
TEST_F(CommandTable, AppResumeStartsSensorsAndAsksForTheLocationWithTheViewpointsAge) {
    defaults.setInteger("viewpoint.source", 5);
    defaults.setDate("viewpoint.timestamp", now - std::chrono::seconds(90));
    EXPECT_EQ(run("app resume", true, false),
              (std::vector<std::string>{"startMotionUpdates", "startNetworkMonitor",
                                        "createShutterKeys",
                                        "startLocationRetrievingIfNeeded 90 5"}));
}

// With a camera the result is true. The table holds the opposite case: without one the capture is
// tried as well, but the result is false.
TEST_F(CommandTable, CameraSnapshotAnswersWhetherItWasRequested) {
    effects.hasCamera = true;
    // The capture was asked for, once, with the command's viewpoint.
    EXPECT_EQ(run("camera snapshot " + kVp, true, true),
              std::vector<std::string>{"cameraCaptureSnapshot 47.10000 9.50000 Vaduz 3"});
}

// The empty image must not reach exportImage, and the result turns to false, where the same
// command with an image gives true.
TEST_F(CommandTable, AnExportWithoutAnImageDrawsTheFrame) {
    effects.snapshotImage = false;
    EXPECT_EQ(run("snapshot exportsave " + kVp, true, false),
              std::vector<std::string>{"takeSnapshotImage"});
}

// Walks through the reminder in order, each step building on the dates the one before has stored:
// panorama not in front, first decision, due but offline, due and online.
TEST_F(CommandTable, DisplayHintFollowsTheUpdateReminder) {
    effects.inFront = false;
    EXPECT_TRUE(run("display hint", true, false).empty());
    EXPECT_NE(log->str().find("showing hint not possible. try later"), std::string::npos);
    effects.inFront = true;
    // The first decision only starts the 45-day period.
    EXPECT_TRUE(run("display hint", true, false).empty());
    // 46 days are one more than the period, so the reminder is now due.
    now += std::chrono::hours(24 * 46);
    // Due, but off the network: not asked, and asked once it is back.
    const auto due = defaults.date("updatereminder.nextrun");
    // The handler asks this function for the network state, so replacing it plays the loss and
    // return of the connection.
    handler.networkConnected = [] { return false; };
    EXPECT_TRUE(run("display hint", true, false).empty());
    EXPECT_EQ(defaults.date("updatereminder.nextrun"), due);
    handler.networkConnected = [] { return true; };
    EXPECT_EQ(run("display hint", true, false),
              (std::vector<std::string>{"uicontroller_closeAll", "showNewDataPrompt"}));
    // The next period counts from the moment of asking, not from the old due date. Asked on day
    // 46, the reminder is next due on day 91; counted from the old date it would be day 90.
    EXPECT_EQ(defaults.date("updatereminder.nextrun"), now + std::chrono::hours(24 * 45));
}

// An update due in an hour is not due yet, which leaves room for the rating request.
TEST_F(CommandTable, DisplayHintAsksForARatingWhenNoUpdateIsDueAndRecordsOnlyAShownOne) {
    effects.reviewDue = true;
    defaults.setDate("updatereminder.nextrun", now + std::chrono::hours(1));
    EXPECT_EQ(run("display hint", true, false),
              (std::vector<std::string>{"uicontroller_closeAll", "requestReview", "reviewRequestShown"}));
    // Nothing shown (no store address): nothing recorded, so it is due again.
    effects.reviewShown = false;
    EXPECT_EQ(run("display hint", true, false),
              (std::vector<std::string>{"uicontroller_closeAll", "requestReview"}));
}

// The text a lookup server answers with, or none for a failed request, and the effects that must
// follow.
struct LookupCase {
    std::optional<std::string> answer;
    std::vector<std::string> calls;
};

class LinkLookup : public CommandTable, public ::testing::WithParamInterface<LookupCase> {};

// Plays a lookup in two halves: the command only sends the request, then the test calls the kept
// callback with the answer. A failed request shows a notice, a complete http or https address is
// opened with its spelling untouched, and other text leads to no effect at all, not even the
// notice. A blank or a line break behind a good address is enough to refuse it.
TEST_P(LinkLookup, OpensOnlyWebAddresses) {
    run("link lookup https://lookup.example/?id=7", true, false);
    // Has to be fatal, as calling an empty std::function throws.
    ASSERT_TRUE(effects.pendingGet);
    // Drops the "httpGetText" entry, so only the effects of the answer are compared.
    effects.calls.clear();
    effects.pendingGet(GetParam().answer);
    EXPECT_EQ(effects.calls, GetParam().calls);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, LinkLookup, ::testing::Values(
    LookupCase{std::nullopt, {"show_linklookup_failed"}},
    LookupCase{"", {"show_linklookup_failed"}},
    LookupCase{"https://en.wikipedia.org/wiki/Falknis", {"openWebAddress https://en.wikipedia.org/wiki/Falknis"}},
    LookupCase{"http://peaks.example/p?id=3&x=1", {"openWebAddress http://peaks.example/p?id=3&x=1"}},
    LookupCase{"HTTPS://EXAMPLE.ORG/", {"openWebAddress HTTPS://EXAMPLE.ORG/"}},
    LookupCase{"file:///etc/passwd", {}},
    LookupCase{"javascript:alert(1)", {}},
    LookupCase{"orvanta://?lat=1.0&lng=2.0", {}},
    LookupCase{"https://", {}},
    LookupCase{"https:///path", {}},
    LookupCase{"https://a.example/ --help", {}},
    LookupCase{"https://a.example/\n", {}},
    LookupCase{"-https://a.example/", {}},
    LookupCase{"no address at all", {}}));
// clang-format on

}  // namespace
