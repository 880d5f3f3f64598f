// What the application root asks of its download controller for a viewpoint,
// for tile updates and for the migration of legacy data: the area radius,
// the screen that hears of the job, the viewpoint and whether the job may
// start without asking, seen through a controller that records the requests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineFakes.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "testsupport/LogCapture.h"

namespace {

// One recorded call. The entries are filled by position in braces, so the order of the fields has
// to match the push_back calls below. A radius of -1 marks a job that takes no radius.
struct Request {
    std::string kind;
    int radius = -1;
    BaseController* callback = nullptr;
    std::shared_ptr<ViewPoint> viewPoint;
    bool startWithoutQuestion = false;
};

// Stands in for the download controller and starts no jobs. It leaves out the tile manager it is
// given, since the tests look at the other arguments, and it reports that nothing is being
// downloaded.
class RecordingDownloads final : public DownloadControllerInterface {
public:
    bool isDownloading() const override { return false; }
    void addTileDownloadJobAround(std::shared_ptr<MercatorTileManagerOffline>, int radius,
                                  BaseController* callback, std::shared_ptr<ViewPoint> viewPoint,
                                  bool start) override {
        requests.push_back({"download", radius, callback, std::move(viewPoint), start});
    }
    void addTileUpdateJobForInstalledAreas(std::shared_ptr<MercatorTileManagerOffline>,
                                           BaseController* callback,
                                           std::shared_ptr<ViewPoint> viewPoint,
                                           bool start) override {
        // The update covers the installed areas and has no radius parameter, so -1 is stored to
        // keep it distinct from a real radius of 0.
        requests.push_back({"update", -1, callback, std::move(viewPoint), start});
    }
    void addTileMigrateJobAround(std::shared_ptr<MercatorTileManagerOffline>, int radius,
                                 BaseController* callback, std::shared_ptr<ViewPoint> viewPoint,
                                 bool start) override {
        requests.push_back({"migrate", radius, callback, std::move(viewPoint), start});
    }
    std::vector<Request> requests;
};

class RunningDemo final : public DemoControllerInterface {
public:
    void onCaptured(std::shared_ptr<CaptureData>) override {}
    void update(double) override {}
    bool isRunning() const override { return running; }
    bool running = false;
};

// Hands out objects that it also keeps itself. A test can therefore switch the demo on or read the
// recorded requests after the application root has taken its own reference.
class Factory final : public fakes::Factory {
public:
    std::shared_ptr<DemoControllerInterface> createDemoController(Main&) override {
        return runningDemo;
    }
    std::shared_ptr<DownloadControllerInterface> createDownloadController(Main& main,
                                                                          bool debug) override {
        root = &main;
        developer = debug;
        // Counts creations, so a test can tell that the controller is made on demand and then
        // reused.
        ++made;
        return downloads;
    }
    std::shared_ptr<RunningDemo> runningDemo = std::make_shared<RunningDemo>();
    std::shared_ptr<RecordingDownloads> downloads = std::make_shared<RecordingDownloads>();
    Main* root = nullptr;
    bool developer = false;
    int made = 0;
};

// Brings up an application root with the live screen active, which is the screen expected as
// callback in the requests. The data format is a process-wide setting, so it is set before each
// test and put back afterwards, when the app is already gone.
class MainAppDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings::dataFormat.set(DataFormat::MercatorTiles);
        app = std::make_unique<MainApp>(factory);
        // Without a fade the switch happens inside the call, so the live controller is active
        // although no frame has been drawn.
        app->showLiveView(false, {});
        ASSERT_EQ(app->activeController(), factory->live);
    }
    void TearDown() override {
        app.reset();
        EngineSettings::dataFormat.set(DataFormat::MercatorTiles);
    }
    std::vector<Request>& requests() { return factory->downloads->requests; }
    static std::shared_ptr<ViewPoint> uetliberg() {
        return std::make_shared<ViewPoint>("Uetliberg", 1, 47.3508, 8.4908);
    }

    std::shared_ptr<Factory> factory = std::make_shared<Factory>();
    std::unique_ptr<MainApp> app;
};

TEST_F(MainAppDataTest, MoreDataAsksForTheAreasAroundTheViewpoint) {
    struct Case {
        bool demo;
        int radius;
        bool startWithoutQuestion;
    };
    // Both cases run on the same app, so the demo flag has to be read at each check. Without a
    // demo the job covers radius 1 and waits for the user's consent; with a running demo it
    // shrinks to radius 0 and starts at once.
    for (const Case c : {Case{false, 1, false}, Case{true, 0, true}}) {
        SCOPED_TRACE(c.demo ? "demo" : "no demo");
        // The recorder is shared by both cases. Without clearing, the size check would see two
        // requests in the second pass and index 0 would still hold the first one.
        requests().clear();
        factory->runningDemo->running = c.demo;
        const auto vp = uetliberg();
        LogCapture log;
        EXPECT_TRUE(app->checkMoreDataForViewpoint(vp));
        EXPECT_EQ(log.count("[I] controller: more data exists for viewpoint " + vp->displayText(1)),
                  1);
        ASSERT_EQ(requests().size(), 1u);
        EXPECT_EQ(requests()[0].kind, "download");
        EXPECT_EQ(requests()[0].radius, c.radius);
        EXPECT_EQ(requests()[0].callback, factory->live.get());
        EXPECT_EQ(requests()[0].viewPoint, vp);
        EXPECT_EQ(requests()[0].startWithoutQuestion, c.startWithoutQuestion);
    }
    // Two checks have gone through the same app by now, yet the controller was made once, with
    // this app as its root.
    EXPECT_EQ(factory->made, 1);
    EXPECT_EQ(factory->root, app.get());
}

// A null viewpoint is turned down even with the right data format, and a good viewpoint is turned
// down with legacy tiles. Both refusals come before the download controller is needed, so none is
// made; with legacy tiles nothing is logged either.
TEST_F(MainAppDataTest, MoreDataOnlyWithAViewpointAndMercatorData) {
    EXPECT_FALSE(app->checkMoreDataForViewpoint(nullptr));
    EngineSettings::dataFormat.set(DataFormat::LegacyTiles);
    LogCapture log;
    EXPECT_FALSE(app->checkMoreDataForViewpoint(uetliberg()));
    EXPECT_FALSE(app->isElevationMissing(uetliberg()));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(factory->made, 0);
}

TEST_F(MainAppDataTest, UpdateAndMigrationFollowTheActiveJourney) {
    struct Case {
        const char* name;
        std::shared_ptr<ViewPoint> target;
        bool update;
        bool migrate;
    };
    // The update is requested in each case and passes the target on as it is, even null or
    // invalid. Migration needs a valid target, and a viewpoint built from a name alone is not one.
    // With "valid target" two requests follow in this order: update with radius -1, then migrate
    // with radius 1, both allowed to start without asking.
    const Case cases[] = {
        {"no journey", nullptr, true, false},
        {"invalid target", std::make_shared<ViewPoint>("nowhere"), true, false},
        {"valid target", uetliberg(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factory->live->target = c.target;
        requests().clear();
        app->updateTiles();
        LogCapture log;
        app->migrateData();
        // The line is logged even in the cases where no migration request follows, so it records
        // the call and not a started job.
        EXPECT_EQ(log.count("[D] migration: migrate data"), 1);
        std::vector<Request> expected;
        if (c.update)
            expected.push_back({"update", -1, factory->live.get(), c.target, true});
        if (c.migrate)
            expected.push_back({"migrate", 1, factory->live.get(), c.target, true});
        // Has to stop the test on a mismatch, because the loop below indexes the requests by the
        // expected count.
        ASSERT_EQ(requests().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(requests()[i].kind, expected[i].kind);
            EXPECT_EQ(requests()[i].radius, expected[i].radius);
            EXPECT_EQ(requests()[i].callback, expected[i].callback);
            EXPECT_EQ(requests()[i].viewPoint, expected[i].viewPoint);
            EXPECT_EQ(requests()[i].startWithoutQuestion, expected[i].startWithoutQuestion);
        }
        // The controller is made on first need, journey or not.
        EXPECT_EQ(factory->made, 1);
    }
}

// The plain fake factory supplies no download controller. A check for more data must then answer
// false, and updates and migration must pass without touching the null controller. The suite has
// its own name because GoogleTest does not allow TEST and TEST_F to share one.
TEST(MainAppData, WithoutDownloadControllerNoJobIsClaimed) {
    MainApp app(std::make_shared<fakes::Factory>());
    EXPECT_FALSE(app.checkMoreDataForViewpoint(
        std::make_shared<ViewPoint>("Uetliberg", 1, 47.3508, 8.4908)));
    app.updateTiles();
    app.migrateData();
    EXPECT_EQ(app.downloadController(), nullptr);
    EXPECT_EQ(app.mercatorTileManager(), nullptr);
    EXPECT_EQ(app.legacyTileManager(), nullptr);
}

}  // namespace
