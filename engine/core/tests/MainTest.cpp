/*
 * Drives a MainApp through start, frames, pause, screen changes and release on a recording
 * graphics back end with fake components. A typical test starts the engine, calls updateAndDraw
 * frame by frame and then reads the factory's journal, the command queue, the log or the frame
 * numbers. The journal lists in order what the fakes were asked to do, so it shows sequence as
 * well as occurrence. The graphics layer, the device information and the settings belong to the
 * whole process, which is why the fixture builds them up and resets them around each test.
 */
#include "core/Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AllocationCounter.h"
#include "EngineFakes.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/Exceptions.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "gfx/RecordingBackend.h"
#include "gfx/gfx.h"
#include "testsupport/LogCapture.h"

namespace {

// 1024 * 1024 * 1024 bytes. The tests set the device memory to one or two of these to choose
// between an immediate switch and one that waits for a screen capture.
constexpr std::uint64_t kGiB = 1073741824ull;

/// A MainApp on the recording graphics back end with fake components.
class MainTest : public ::testing::Test {
protected:
    void SetUp() override { startGraphics({}); }

    // The app goes first, while the graphics layer it uses is still running; the layer is shut
    // down after the screen state is reset. The remaining lines put process-wide values back, so
    // that a test that changed them does not affect the next one.
    void TearDown() override {
        app.reset();
        resetScreen();
        gfx::shutdown();
        gfx::recording::setOptions({});
        DeviceInfo::instance().totalMemory = 0;
        DeviceInfo::instance().supportsVertexTexture = true;
        EngineSettings::theme.set(Theme::Light);
    }

    // Tests may call this again to change the back end's options or to get a fresh engine, so it
    // first takes down whatever is running. The options have to be set before gfx::init so that
    // the layer comes up with them. The factory is new as well, which means an empty journal.
    void startGraphics(const gfx::recording::Options& options) {
        app.reset();
        if (gfx::isInitialized())
            gfx::shutdown();
        resetScreen();
        gfx::recording::setOptions(options);
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        fakes::installTargets();
        factory = std::make_shared<fakes::Factory>();
        app = std::make_shared<MainApp>(factory);
    }

    /// The shell's start: graphics, graphics context, infrastructure.
    void startEngine(std::int32_t width = 320, std::int32_t height = 240) {
        app->setupBgfx(nullptr, width, height, 2.0f);
        app->initGraphicsContext("/res");
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(app->initInfrastructure());
    }

    // Takes the commands out in order and leaves the queue empty. Tests also call it just to drop
    // the "initialized" command from the start before they look at their own commands.
    std::vector<std::string> drainCommands() {
        std::vector<std::string> commands;
        while (!app->commandQueue().isEmpty())
            commands.push_back(app->commandQueue().dequeue());
        return commands;
    }

    // Looks for a whole entry from `from` on and returns the journal's size when there is none. A
    // comparison such as index(a) < index(b) therefore also holds when b is missing, so b needs
    // its own check against the size.
    std::size_t journalIndex(const std::string& entry, std::size_t from = 0) const {
        const auto& j = factory->journal;
        auto it = std::find(j.begin() + static_cast<std::ptrdiff_t>(from), j.end(), entry);
        return static_cast<std::size_t>(it - j.begin());
    }
    bool journalHas(const std::string& entry) const {
        return journalIndex(entry) < factory->journal.size();
    }

    std::shared_ptr<fakes::Factory> factory;
    std::shared_ptr<MainApp> app;
};

}  // namespace

// Neither the graphics context nor the infrastructure is set up by hand here. The frames alone
// have to bring the engine to a running live screen, and three set-up calls may report
// "initialized" just once.
TEST_F(MainTest, HeadlessRunOfAHundredFramesReportsInitializedOnce) {
    int initialized = 0;
    for (int frame = 0; frame < 100; ++frame) {
        // The shell repeats the set-up steps while it is not sure they ran.
        if (frame < 3)
            app->setupBgfx(nullptr, 320, 240, 2.0f);
        app->updateAndDraw(320, 240, 1.0 / 60);
        for (const auto& command : drainCommands())
            initialized += command == "initialized";
    }
    EXPECT_EQ(initialized, 1);
    EXPECT_TRUE(app->isLiveActive());
    EXPECT_TRUE(journalHas("live start"));
    EXPECT_TRUE(journalHas("camera takes live"));
}

TEST_F(MainTest, SetupTwiceDoesNothingTheSecondTime) {
    LogCapture log;
    app->setupBgfx(nullptr, 320, 240, 2.0f);
    // A copy, so entries added by the second set-up would show up as a difference.
    const auto journal = factory->journal;
    app->setupBgfx(nullptr, 320, 240, 3.0f);
    EXPECT_EQ(factory->journal, journal);
    EXPECT_EQ(log.count("main setup, screendensity:2"), 1);
    EXPECT_EQ(log.count("screendensity:3"), 0);
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"initialized"});
}

TEST_F(MainTest, SetupRecordsTheDepthFormatAndLogsTheFormatsReport) {
    LogCapture log;
    // The value is true until the set-up has asked the back end, so the change to false shows that
    // the answer was stored.
    EXPECT_TRUE(app->depthTextureSupported());
    app->setupBgfx(nullptr, 320, 240, 2.0f);
    EXPECT_FALSE(app->depthTextureSupported());
    EXPECT_EQ(log.count("fb: BGRA8, D16, attch: 8"), 1);
}

TEST_F(MainTest, ReleaseBeforeSetupDoesNothingAndReleaseAfterItEndsTheGraphics) {
    LogCapture log;
    app->release(false);
    EXPECT_EQ(log.count("main: release"), 0);
    startEngine();
    app->release(false);
    EXPECT_EQ(log.count("[I] main: release"), 1);
    EXPECT_TRUE(journalHas("live release"));
    EXPECT_TRUE(journalHas("gc release"));
    EXPECT_FALSE(app->isGraphicsInitialized());
    EXPECT_EQ(screenFrameBuffer(), nullptr);
}

// Repeated calls are not merged: two pauses give two commands and two log lines, even though the
// engine was already paused the second time.
TEST_F(MainTest, PauseAndResumePushTheirCommandsEveryTime) {
    LogCapture log;
    startEngine();
    drainCommands();
    app->pause();
    app->pause();
    app->resume();
    EXPECT_EQ(drainCommands(), (std::vector<std::string>{"app pause", "app pause", "app resume"}));
    EXPECT_EQ(log.count("[I] main: pause"), 2);
    EXPECT_EQ(log.count("[I] main: resume"), 1);
    EXPECT_TRUE(journalHas("live pause"));
    EXPECT_TRUE(journalHas("location stop"));
    EXPECT_TRUE(journalHas("live resume"));
}

// Pause stops a capturing camera and remembers that it did. Resume starts the camera again and
// clears the memory, so the flag holds just for the time between the two calls.
TEST_F(MainTest, CameraCapturingAtPauseResumesWithTheEngine) {
    LogCapture log;
    startEngine();
    factory->camera->capturing = true;
    app->pause();
    EXPECT_TRUE(app->captureResume());
    EXPECT_FALSE(factory->camera->capturing);
    app->resume();
    EXPECT_TRUE(factory->camera->capturing);
    EXPECT_FALSE(app->captureResume());
    EXPECT_EQ(log.count("main: resume capture"), 1);
}

TEST_F(MainTest, FirstFramePassesResizedEvenWithoutASizeChange) {
    startEngine();  // the set-up already saw 320 x 240
    factory->journal.clear();
    app->updateAndDraw(320, 240, 0.016);
    app->updateAndDraw(320, 240, 0.016);
    app->updateAndDraw(320, 240, 0.016);
    // Keeps the entries that begin with "live update", which covers both the plain form and the
    // one that ends in "resized". The size never changes in this test, so the "resized" in the
    // first frame comes from no frame having been submitted yet.
    const std::vector<std::string> updates = [&] {
        std::vector<std::string> u;
        for (const auto& e : factory->journal)
            if (e.rfind("live update", 0) == 0)
                u.push_back(e);
        return u;
    }();
    // Resized until a frame was submitted (the renderer drew in the first).
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0], "live update resized");
    EXPECT_EQ(updates[1], "live update");
    EXPECT_EQ(updates[2], "live update");
    EXPECT_GT(app->lastFrameNumber(), 0u);
}

// Each value carries its thread and its position: 2003 is item 3 of thread 2, which works as long
// as a thread posts fewer than 1000 items. The order between threads is open; within one thread it
// must be kept.
TEST_F(MainTest, TasksFromFourWorkersRunInPostingOrderBeforeTheControllerUpdate) {
    startEngine();
    // Uses up the first frame, whose entry would be "live update resized". The search below
    // compares whole entries and would not find "live update" in it.
    app->updateAndDraw(320, 240, 0.016);
    factory->journal.clear();
    constexpr int perThread = 250;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i)
                app->postPoisLoaded(t * 1000 + i);
        });
    }
    for (auto& w : workers)
        w.join();
    app->updateAndDraw(320, 240, 0.016);

    const auto& j = factory->journal;
    const std::size_t update = journalIndex("live update");
    ASSERT_LT(update, j.size());
    // Starts at -1 so that the first item expected from each thread is 0.
    std::vector<int> last(4, -1);
    int seen = 0;
    for (std::size_t i = 0; i < update; ++i) {
        if (j[i].rfind("live pois ", 0) != 0)
            continue;
        // "live pois " has ten characters, so the number starts at index 10.
        const int value = std::stoi(j[i].substr(10));
        const int thread = value / 1000;
        EXPECT_EQ(value % 1000, last[thread] + 1) << "thread " << thread;
        last[thread] = value % 1000;
        ++seen;
    }
    // All 1000 tasks ran within a single frame and ahead of the update, so none was put off to a
    // later frame.
    EXPECT_EQ(seen, 4 * perThread);
    for (std::size_t i = update; i < j.size(); ++i) {
        EXPECT_EQ(j[i].rfind("live pois", 0), std::string::npos) << j[i];
    }
}

TEST_F(MainTest, WorkerFailureIsLoggedAndTheEngineKeepsRunning) {
    LogCapture log;
    startEngine();
    // The elevation loader's failure list is wired by the infrastructure set-up.
    std::thread worker([this] {
        // The exception has to be thrown and caught on the worker, because
        // std::current_exception() returns it just while it is being handled. The failure is then
        // reported by the next frame, not on the worker thread.
        try {
            throw InvalidFileFormatException("dem.tiles", "bad blob");
        } catch (...) {
            factory->dem->errors.fire(std::current_exception());
        }
    });
    // Joined before the next result is fired, so the failure is certain to be ahead of the 11 in
    // the queue.
    worker.join();
    factory->dem->dem.fire(11);
    EXPECT_NO_THROW(app->updateAndDraw(320, 240, 0.016));
    EXPECT_EQ(log.count("[E] main: worker failed: Invalid format of 'dem.tiles' file. bad blob"),
              1);
    EXPECT_TRUE(journalHas("live dem 11")) << "the task after the failure still ran";
    EXPECT_TRUE(app->taskQueue().empty());
    factory->dem->dem.fire(8);
    app->updateAndDraw(320, 240, 0.016);
    EXPECT_TRUE(journalHas("live dem 8"));
    // Two elevation results, 11 and 8, have been delivered by now, yet this count stands at one.
    EXPECT_EQ(factory->pois->elevationReady, 1);
}

// Each task is guarded separately. The throwing one is first in the queue, so a single guard
// around the whole loop would lose the closest-POI task behind it.
TEST_F(MainTest, TaskThatThrowsIsLoggedAndTheRestStillRun) {
    LogCapture log;
    startEngine();
    app->taskQueue().post([] { throw std::runtime_error("broken task"); });
    app->postClosestPoi(1200.0f);
    EXPECT_NO_THROW(app->updateAndDraw(320, 240, 0.016));
    EXPECT_EQ(log.count("[E] main: task failed: broken task"), 1);
    EXPECT_TRUE(journalHas("live closest 1200"));
}

TEST_F(MainTest, IdleFrameTakesNoLockAllocatesNothingAndSubmitsNoFrame) {
    startEngine();
    for (int i = 0; i < 10; ++i)
        app->updateAndDraw(320, 240, 0.016);  // redraws run out
    factory->live->quietUpdates = true;
    const int updates = factory->live->updates;
    const auto frame = app->lastFrameNumber();
    const auto recorded = gfx::recording::frames().size();
    // The start and the earlier frames may have taken the lock, so the count is compared with this
    // value. An idle frame has to notice that the queue is empty without locking it.
    const auto locks = app->taskQueue().lockAcquisitions();
    std::size_t allocations = 0;
    {
        // The counter lives in its own block and its result is copied out, which keeps allocations
        // made by the test framework out of the count.
        AllocationCounter counter;
        for (int i = 0; i < 20; ++i)
            app->updateAndDraw(320, 240, 0.016);
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(factory->live->updates, updates + 20) << "the frames did run";
    EXPECT_EQ(app->taskQueue().lockAcquisitions(), locks);
    EXPECT_EQ(app->lastFrameNumber(), frame);
    EXPECT_EQ(gfx::recording::frames().size(), recorded);
}

TEST_F(MainTest, StartLocationRetrievingIfNeeded) {
    struct Case {
        int source;
        double age;
        bool captureResume;
        bool arms;
    };
    // For source 1 the location start is armed when the viewpoint is old enough, with 1000 s
    // enough and 200 s not, or when a capture is waiting to resume: 200 s arms in that case.
    // Sources 0 and 8 do not arm here, not even at 5000 s or with a waiting capture.
    const Case cases[] = {
        {1, 200.0, false, false}, {1, 200.0, true, true},    {1, 1000.0, false, true},
        {1, 1000.0, true, true},  {0, 5000.0, false, false}, {8, 5000.0, true, false},
    };
    for (const auto& c : cases) {
        // Each case gets a new engine, since an armed action or a remembered capture would carry
        // over into the next one.
        startGraphics({});
        startEngine();
        if (c.captureResume) {
            factory->camera->capturing = true;
            app->pause();  // remembers the capturing camera
            ASSERT_TRUE(app->captureResume());
        }
        app->startLocationRetrievingIfNeeded(c.source, c.age);
        EXPECT_EQ(app->delayedAction().isArmed(), c.arms) << c.source << " " << c.age;
    }
}

TEST_F(MainTest, DelayedLocationStartFiresAfterOneAndAHalfSeconds) {
    startEngine();
    app->startLocationRetrievingIfNeeded(1, 1000.0);
    // Seven frames of 0.2 s add up to 1.4 s, just short of the delay. The eighth brings 1.6 s and
    // fires the action, once.
    for (int i = 0; i < 7; ++i)
        app->updateAndDraw(320, 240, 0.2);  // 1.4 s
    EXPECT_FALSE(factory->location->active);
    app->updateAndDraw(320, 240, 0.2);
    EXPECT_TRUE(factory->location->active);
    EXPECT_EQ(std::count(factory->journal.begin(), factory->journal.end(), "location start"), 1);
    EXPECT_TRUE(journalHas("popup " + localizedString("retrieving_location_data")));
}

// The hours are whole ones: 7300 s / 3600 is a little over 2 and prints as 2h, and 10 s prints as
// 0h. A source number without a name, such as 42, leaves the brackets empty. None of this needs a
// started engine.
TEST_F(MainTest, LastViewpointLogLine) {
    LogCapture log;
    app->startLocationRetrievingIfNeeded(8, 7300.0);
    EXPECT_EQ(log.count("[I] main: last viewpoint (UrlScheme) was loaded 7300s (2h) ago"), 1);
    app->startLocationRetrievingIfNeeded(42, 10.0);
    EXPECT_EQ(log.count("main: last viewpoint () was loaded 10s (0h) ago"), 1);
}

TEST_F(MainTest, FadeOnAOneGibibyteDeviceSwitchesAtOnce) {
    DeviceInfo::instance().totalMemory = kGiB;
    startEngine();
    factory->journal.clear();
    // A fade is asked for, but with this little memory no capture is made and the switch is
    // complete when the call returns, without a frame being drawn.
    app->showLiveView(true, std::make_shared<ViewPoint>("Uetliberg", 1, 47.3508, 8.4908));
    EXPECT_EQ(currentCapture(), nullptr);
    EXPECT_TRUE(journalHas("live fadein 0 1"));
    EXPECT_TRUE(journalHas("live loadviewpoint 1 0"));
}

TEST_F(MainTest, PhotoWithFadeSwitchesOnceTheCaptureIsDelivered) {
    DeviceInfo::instance().totalMemory = 2 * kGiB;
    startEngine();
    for (int i = 0; i < 10; ++i)
        app->updateAndDraw(320, 240, 0.016);  // scene at rest
    drainCommands();
    app->startLoadingSnapshot("/photos/OV_00001.jpg", "/photos/OV_00001.json", 2, 0.0f);
    // Held here because the app lets go of its capture once it is delivered, and the awaited frame
    // number is still needed after the switch.
    const auto capture = currentCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_FALSE(app->isSnapshotActive());
    int frames = 0;
    // The bound of ten frames turns a capture that never arrives into a failed test instead of an
    // endless loop.
    while (!app->isSnapshotActive() && frames < 10) {
        app->updateAndDraw(320, 240, 0.016);
        ++frames;
    }
    ASSERT_TRUE(app->isSnapshotActive());
    // Capture frame, read-back arrival, delivery at the frame end after it.
    ASSERT_GT(capture->awaitedFrame(), 0u);
    // The pixels arrive with the awaited frame and are handed over at the end of the following
    // one. If the awaited frame were 14, the photo screen would take over with frame 15.
    EXPECT_EQ(app->lastFrameNumber(), capture->awaitedFrame() + 1);
    EXPECT_LE(frames, 4);
    EXPECT_TRUE(journalHas("snapshot fadein 1 0"));
    EXPECT_TRUE(journalHas("live deactivate"));
    EXPECT_TRUE(journalHas("snapshot loadsnapshot /photos/OV_00001.jpg"));
    ASSERT_NE(factory->graphics->captured, nullptr);
    EXPECT_TRUE(factory->graphics->captured->complete);
    EXPECT_EQ(factory->graphics->captured->width, 320);
    EXPECT_EQ(drainCommands(),
              std::vector<std::string>{"snapshot textureload /photos/OV_00001.jpg"});
}

TEST_F(MainTest, LiveWithFadeSwitchesAtTheFrameEndAfterTheReadBackArrived) {
    DeviceInfo::instance().totalMemory = 2 * kGiB;
    startEngine();
    // The test needs the photo screen as its starting point, and without a fade the change is
    // immediate.
    app->showSnapshotView(false, {});
    for (int i = 0; i < 10; ++i)
        app->updateAndDraw(320, 240, 0.016);  // scene at rest: no frames submitted
    factory->live->target = std::make_shared<ViewPoint>("Uetliberg", 1, 47.3508, 8.4908);
    factory->journal.clear();

    app->reloadCurrentViewpoint(true);
    const auto capture = currentCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(captureState(), CaptureState::Requested);
    // With the scene at rest no frame would be submitted, so exactly one more than this number
    // shows that the capture itself caused a frame.
    const auto before = app->lastFrameNumber();

    // The capture frame: overlay views into the capture target, then the
    // read-back is asked for at its frame end.
    app->updateAndDraw(320, 240, 0.016);
    EXPECT_EQ(app->lastFrameNumber(), before + 1) << "a capture frame is submitted at rest";
    EXPECT_EQ(captureState(), CaptureState::ReadBackRequested);
    const auto awaited = capture->awaitedFrame();
    ASSERT_GT(awaited, app->lastFrameNumber()) << "the read-back completes in a later frame";

    // Until the frame end after the one at which the pixels arrived, the
    // photo screen stays.
    while (app->lastFrameNumber() < awaited) {
        EXPECT_TRUE(app->isSnapshotActive());
        app->updateAndDraw(320, 240, 0.016);
        EXPECT_EQ(captureState(), CaptureState::Idle) << "views back on the screen";
    }
    // The pixels are here by now, but nothing has been handed over yet. The next frame does both,
    // the delivery and the change of screen.
    EXPECT_EQ(app->lastFrameNumber(), awaited);
    EXPECT_TRUE(app->isSnapshotActive());
    EXPECT_EQ(factory->graphics->captured, nullptr);
    app->updateAndDraw(320, 240, 0.016);
    EXPECT_EQ(app->lastFrameNumber(), awaited + 1);
    ASSERT_TRUE(app->isLiveActive());
    EXPECT_EQ(currentCapture(), nullptr);

    ASSERT_NE(factory->graphics->captured, nullptr);
    EXPECT_EQ(factory->graphics->captured->name, "liveview");
    EXPECT_TRUE(factory->graphics->captured->complete);
    // The old screen has to be deactivated before the new one fades in, and the viewpoint is
    // loaded last. The final check against the journal's size is needed because a missing entry
    // would also pass as "later".
    EXPECT_LT(journalIndex("snapshot deactivate"), journalIndex("live fadein 2 1"));
    EXPECT_LT(journalIndex("live fadein 2 1"), journalIndex("live loadviewpoint 0 0"));
    EXPECT_LT(journalIndex("live loadviewpoint 0 0"), factory->journal.size());
}

TEST_F(MainTest, PhotoWithFadeStillSwitchesWithoutBlitSupport) {
    gfx::recording::Options options;
    options.textureBlit = false;
    // The fixture has already started graphics with default options, so the layer must be
    // restarted for the missing blit support to take effect.
    startGraphics(options);
    LogCapture log;
    DeviceInfo::instance().totalMemory = 2 * kGiB;
    startEngine();
    app->startLoadingSnapshot("/photos/a.jpg", "/photos/a.json", 1, 0.0f);
    int frames = 0;
    // The switch must not depend on the capture succeeding, or the user would be stuck on the old
    // screen. Here it takes at most three frames, and the fade starts with a first value of 0
    // where the successful capture of a photo gives 1.
    while (!app->isSnapshotActive() && frames < 10) {
        app->updateAndDraw(320, 240, 0.016);
        ++frames;
    }
    ASSERT_TRUE(app->isSnapshotActive());
    EXPECT_LE(frames, 3);
    EXPECT_EQ(log.count("Capture failed. Blit is not supported."), 1);
    EXPECT_TRUE(journalHas("snapshot fadein 0 0")) << "no picture to fade from";
    EXPECT_EQ(factory->graphics->captured, nullptr);
    // A failed capture must leave nothing behind that blocks the next change of screen.
    app->showLiveView(false, {});
    EXPECT_TRUE(app->isLiveActive());
}

TEST_F(MainTest, ThemeChangeFadesTheClearColour) {
    LogCapture log;
    startEngine();
    EngineSettings::theme.set(Theme::Dark);
    EXPECT_EQ(log.count("main: theme changed: Dark"), 1);
    // Ten frames of 0.01 s make 0.1 s, by which time the blend must have reached its end value, 1
    // for dark and 0 for light. The clear colour goes to black and back to white, with its last
    // byte, the alpha, staying at ff.
    for (int i = 0; i < 10; ++i)
        app->updateAndDraw(320, 240, 0.01);
    EXPECT_FLOAT_EQ(app->themeBlend(), 1.0f);
    EXPECT_EQ(viewClearColour(), 0x000000ffu);
    EngineSettings::theme.set(Theme::Light);
    for (int i = 0; i < 10; ++i)
        app->updateAndDraw(320, 240, 0.01);
    EXPECT_FLOAT_EQ(app->themeBlend(), 0.0f);
    EXPECT_EQ(viewClearColour(), 0xffffffffu);
}

TEST_F(MainTest, InfrastructureWaitsForTheTextRendererAndTheLabelTexture) {
    LogCapture log;
    app->setupBgfx(nullptr, 320, 240, 2.0f);
    factory->graphics->textRenderer_ = false;
    // Cleared so that a question about the label texture during the set-up does not count. With no
    // text renderer the check ends before that question is asked.
    factory->journal.clear();
    EXPECT_FALSE(app->initInfrastructure());
    EXPECT_EQ(log.count("[E] init infrastructure failed. textrenderer not initialized"), 1);
    EXPECT_FALSE(journalHas("gc labeltexture?"));

    factory->graphics->textRenderer_ = true;
    factory->graphics->labelTexture = false;
    // The earlier failure does not block a new attempt: this one gets past the text renderer and
    // stops at the label texture. The configuration is loaded after both checks, hence no loads so
    // far.
    EXPECT_FALSE(app->initInfrastructure());
    EXPECT_EQ(log.count("[E] init infrastructure failed. labeltexture not initialized"), 1);
    EXPECT_FALSE(app->isInfrastructureInitialized());
    EXPECT_EQ(factory->configLoads, 0);
}

TEST_F(MainTest, SecondInfrastructureSetUpOnlyResetsTheTileDataLoader) {
    DeviceInfo::instance().supportsVertexTexture = false;
    app->setupBgfx(nullptr, 320, 240, 2.0f);
    ASSERT_TRUE(app->initInfrastructure());
    EXPECT_TRUE(journalHas("gc charset"));
    EXPECT_EQ(factory->configLoads, 1);
    ASSERT_NE(factory->data, nullptr);
    // The loader may have been initialized more than once on the way here, so the second set-up is
    // measured against this count.
    const int inits = factory->data->inits;
    EXPECT_EQ(factory->dem->dem.size(), 1u);
    ASSERT_NE(app->silhouetteModel(), nullptr) << "no vertex textures: silhouettes on the CPU";

    ASSERT_TRUE(app->initInfrastructure());
    EXPECT_EQ(factory->configLoads, 1);
    // A second listener would post each elevation result twice.
    EXPECT_EQ(factory->dem->dem.size(), 1u) << "workers are wired once";
    EXPECT_EQ(factory->data->inits, inits + 1);
}

TEST_F(MainTest, ScreenshotOfTwoByTwoPixelsCopiesSixteenBytes) {
    LogCapture log;
    const std::uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Two pixels of four bytes make a row of 8, and two rows make the 16 bytes passed in. Neither
    // graphics set-up nor a frame is needed for the copy.
    static_cast<gfx::CallbackI&>(*app).screenShot("/tmp/shot.png", 2, 2, 8, pixels, 16, false);
    ASSERT_EQ(factory->demo->captured.size(), 1u);
    const auto& data = factory->demo->captured.front();
    EXPECT_EQ(data->name, "/tmp/shot.png");
    EXPECT_EQ(data->width, 2);
    ASSERT_EQ(data->pixels->size(), 16u);
    EXPECT_EQ((*data->pixels)[15], 16);
    EXPECT_EQ(log.count("screenshot taken: 2x2"), 1);

    // A short buffer is copied only as far as it goes.
    static_cast<gfx::CallbackI&>(*app).screenShot("/tmp/short.png", 2, 2, 8, pixels, 10, false);
    const auto& shortData = factory->demo->captured.back();
    EXPECT_EQ((*shortData->pixels)[9], 10);
    // The source holds 11 at this index, but it lies past the 10 bytes that were announced. The
    // zero shows that the copy stopped there and that the target keeps its size for the whole
    // picture.
    EXPECT_EQ((*shortData->pixels)[10], 0);
}

TEST_F(MainTest, CompassHintTextsAndFatalText) {
    using T = std::tuple<int, std::string, std::string, std::string>;
    // Type 7 is not a known hint and gets the same texts and image as type 0.
    for (const auto& [type, title, text, image] :
         {T{0, "app_hints_compass_activate_title", "app_hints_compass_activate_text",
            "hint_compass_activate"},
          T{1, "app_hints_compass_deactivate_title", "app_hints_compass_deactivate_text",
            "hint_compass_deactivate"},
          T{2, "app_hints_no_compass_title", "app_hints_no_compass_text", "compass"},
          T{7, "app_hints_compass_activate_title", "app_hints_compass_activate_text",
            "hint_compass_activate"}}) {
        const auto texts = compassHintTexts(type);
        EXPECT_EQ(texts.titleKey, title) << type;
        EXPECT_EQ(texts.textKey, text) << type;
        EXPECT_EQ(texts.image, image) << type;
    }
    EXPECT_EQ(BgfxCallbackStub::fatalText(gfx::Fatal::InvalidShader, "bad"), "BGFX 0x1x: bad");
    LogCapture log;
    // For this kind of error the call logs and returns; the test going on after it is part of the
    // check. The number of the error kind stands between "0x" and "x", 0 here and 1 for an invalid
    // shader.
    app->fatal("gfx.cpp", 10, gfx::Fatal::DebugCheck, "check");
    EXPECT_EQ(log.count("[E] BGFX 0x0x: check"), 1);
}

// The text comes from the screen that is active at the time of the call, so it changes with the
// switch to the photo screen.
TEST_F(MainTest, StatusTextAndRequiredDirectories) {
    startEngine();
    EXPECT_EQ(app->statusText(), "live journey");
    app->showSnapshotView(false, {});
    EXPECT_EQ(app->statusText(), "snapshot journey");
}

// A plain TEST, because the fixture would start the graphics layer. The first assertion also
// relies on each fixture test having shut that layer down again.
TEST(MainWithoutGraphicsTest, FramesWithoutAGraphicsLayerStillApplyWorkerResults) {
    ASSERT_FALSE(gfx::isInitialized());
    auto factory = std::make_shared<fakes::Factory>();
    MainApp app(factory);
    app.postCloudLocalStorageReady();
    EXPECT_NO_THROW(app.updateAndDraw(320, 240, 0.016));
    EXPECT_TRUE(app.taskQueue().empty());
    EXPECT_FALSE(app.isGraphicsInitialized());
    // The command is put in the queue by the posted task, so finding it proves that the task ran
    // in a frame that had nothing to draw on.
    EXPECT_EQ(app.commandQueue().dequeue(), "cloud localstorageready");
}
