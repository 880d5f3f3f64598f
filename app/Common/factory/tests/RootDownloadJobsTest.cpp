// The application root's tile downloads through the terrain factory: the
// root asks its real download controller for Mercator tile jobs over a real
// offline-area store and real tile containers; the jobs are checked for their
// kind, tiles, viewpoint, areas and the screen they report to. No transfer is
// made: a job with tiles to fetch only queues its first requests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Common/factory/TerrainComponentFactory.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/BaseController.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "data/DownloadControllerApp.h"
#include "data/LegacyTileManager.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/MercatorTileUpdateJob.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/TileInfo.h"
#include "testsupport/LogCapture.h"

namespace {

/// A screen controller that takes download reports and has a journey whose
/// target the test sets.
class Screen final : public BaseController, public DownloadJob::Callback {
public:
    // The empty overrides only make the class instantiable; the tests depend on `journeyTarget`
    // and on the download reports further down.
    void start() override {}
    void release() override {}
    void update(bool, double) override {}
    void pause() override {}
    void resume() override {}
    void startFadeIn(int, bool) override {}
    void deactivate() override {}
    void setViewState(int) override {}
    void loadViewpoint(std::shared_ptr<ViewPoint>, bool, int) override {}
    void loadSnapshot(std::shared_ptr<SnapshotData>) override {}
    void onElevationDataLoaded(int) override {}
    void onPoisLoaded(int) override {}
    void onMarksChanged(int) override {}
    void onShadowsChanged(const AziAlt&) override {}
    void onClosestPoi(float) override {}
    void updatePoiObserver() override {}
    void requestRedraw() override {}
    void onMarkCreatedOrUpdated(std::shared_ptr<POIMark>) override {}
    void onMarkPoiCreated(std::shared_ptr<POI>) override {}
    FrameRenderer* renderer() override { return nullptr; }
    std::string journeyDescription() override { return {}; }
    // The root takes the viewpoint for an update or a migration from here; null stands for "no
    // journey".
    std::shared_ptr<ViewPoint> journeyTarget() const override { return target; }

    void onDownloadQuestion(uint64_t) override {}
    void onDownloadProgress(uint64_t, uint64_t, float) override {}
    void onDownloadFinished(int jobType, int requestCount,
                            std::shared_ptr<ViewPoint> viewPoint) override {
        // Recorded rather than shown, so a test can check how many reports came and what each one
        // carried.
        finished.push_back({jobType, requestCount, std::move(viewPoint)});
    }
    // Keeps the text alone; whether it was an error is not recorded.
    void onDownloadMessage(const std::string& text, bool) override { messages.push_back(text); }

    struct Finished {
        int jobType;
        int requestCount;
        std::shared_ptr<ViewPoint> viewPoint;
    };
    std::shared_ptr<ViewPoint> target;
    std::vector<Finished> finished;
    std::vector<std::string> messages;
};

// A switch for the tests: while `running` is true, a request for more data covers just the
// viewpoint's own area.
class Demo final : public DemoControllerInterface {
public:
    void onCaptured(std::shared_ptr<CaptureData>) override {}
    void update(double) override {}
    bool isRunning() const override { return running; }
    bool running = false;
};

// Hands the root the same screen and demo objects the test holds, so that a test can steer them
// and read their records while the root uses them.
class Factory final : public TerrainComponentFactory {
public:
    std::shared_ptr<BaseController> createLiveController(Main&) override { return screen; }
    std::shared_ptr<DemoControllerInterface> createDemoController(Main&) override { return demo; }
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::shared_ptr<Demo> demo = std::make_shared<Demo>();
};

// Offline areas are zoom-8 Mercator tiles: Brand (47.10, 9.74) lies in
// column 134 ((9.74 + 180) * 256 / 360 = 134.9) and row 89
// ((1 - asinh(tan 47.10°) / pi) / 2 * 256 = 89.8).
const LatLng kBrand(47.10, 9.74);

// Both ranges include their ends: 133 to 135 by 88 to 90 gives 3 * 3 = 9 areas, with Brand's
// 134/89 in the middle.
std::vector<OfflineDataArea> areasOf(int firstX, int lastX, int firstY, int lastY) {
    std::vector<OfflineDataArea> areas;
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            areas.emplace_back(x, y, "");
        }
    }
    return areas;
}

// Sorted, so that two lists compare equal whatever order the store returns its areas in.
std::vector<std::string> names(const std::vector<OfflineDataArea>& areas) {
    std::vector<std::string> out;
    for (const OfflineDataArea& area : areas) {
        out.push_back(area.tile.toString("/"));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Adds up the tiles of all kinds, which is how a job's own `tileCount` is compared with the
// manager's lists.
int tileCount(const MercatorTilesByKind& tiles) {
    int count = 0;
    for (const auto& [kind, list] : tiles) {
        count += static_cast<int>(list.size());
    }
    return count;
}

class RootDownloadJobsTest : public ::testing::Test {
protected:
    // Paths and format are global and have to be in place before the root is built. The folder
    // carries the test's name and is emptied first, so neither another test nor an earlier run
    // leaves tiles or areas behind. The live view is shown last, since reports go to the active
    // screen.
    void SetUp() override {
        dir_ = buildtree::binaryDir() + "/test-scratch/render/rootdownloads/" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        AppPaths::set(dir_, dir_ + "/docs", dir_ + "/cache");
        EngineSettings::dataFormat.set(DataFormat::MercatorTiles);
        app_ = std::make_unique<MainApp>(factory_);
        manager_ = app_->mercatorTileManager();
        ASSERT_NE(manager_, nullptr);
        manager_->prepare();
        app_->showLiveView(false, nullptr);
        ASSERT_EQ(app_->activeController(), factory_->screen);
    }
    // The root is destroyed before the global format is put back, so that this change no longer
    // meets a live root.
    void TearDown() override {
        app_.reset();
        EngineSettings::dataFormat.set(DataFormat::MercatorTiles);
    }

    Screen& screen() { return *factory_->screen; }
    // Null until something has made the root ask for its download controller; the tests use this
    // to tell whether a request got that far.
    std::shared_ptr<DownloadController> downloads() const {
        return std::dynamic_pointer_cast<DownloadController>(app_->downloadController());
    }
    // Null without a controller, without a job, or when the job is not a Mercator tile download.
    std::shared_ptr<MercatorTileDownloadJob> job() const {
        const auto controller = downloads();
        return controller ? std::dynamic_pointer_cast<MercatorTileDownloadJob>(controller->job())
                          : nullptr;
    }
    static std::shared_ptr<ViewPoint> viewPoint(const LatLng& position) {
        return std::make_shared<ViewPoint>(position, "Brand", 1);
    }
    /// Stores every tile the manager lists for the areas, so that a job over
    /// them has nothing left to fetch.
    void storeAllTilesOf(const std::vector<OfflineDataArea>& areas) {
        // The content is arbitrary: these tests depend on a tile being stored, not on what is in
        // it.
        const std::vector<uint8_t> blob(16, 7);
        for (const auto& [kind, list] : manager_->tilesForAreas(areas)) {
            auto writer = manager_->localTilesWriter(kind);
            // A fatal assertion leaves only this helper, and the calling test runs on; its tile
            // count would then show that tiles are lacking.
            ASSERT_NE(writer, nullptr);
            // `list` is a structured binding, which a C++17 lambda cannot capture by name, hence
            // the reference `tiles`. All tiles of one kind are written in a single transaction.
            writer->inTransaction([&, &tiles = list] {
                for (const MercatorTile& tile : tiles) {
                    writer->add(tile, TileVersion{1, 1}, blob.data(),
                                static_cast<int>(blob.size()));
                }
            });
        }
    }

    std::string dir_;
    std::shared_ptr<Factory> factory_ = std::make_shared<Factory>();
    std::unique_ptr<MainApp> app_;
    std::shared_ptr<MercatorTileManagerOffline> manager_;
};

TEST_F(RootDownloadJobsTest, NothingAskedWithoutViewpointOrMercatorData) {
    struct Case {
        const char* name;
        bool withViewpoint;
        DataFormat format;
    };
    // Each case lacks one of the two conditions, so that neither can hide behind the other.
    const Case cases[] = {
        {"no viewpoint", false, DataFormat::MercatorTiles},
        {"legacy data", true, DataFormat::LegacyTiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSettings::dataFormat.set(c.format);
        // Opened after the format is set, so that only what the two questions log is captured.
        LogCapture log;
        const auto vp = c.withViewpoint ? viewPoint(kBrand) : nullptr;
        EXPECT_FALSE(app_->isElevationMissing(vp));
        EXPECT_FALSE(app_->checkMoreDataForViewpoint(vp));
        EXPECT_TRUE(log.lines().empty());
        // The controller is made on demand: its absence shows that the request was turned down
        // before any download work began.
        EXPECT_EQ(app_->downloadController(), nullptr);
    }
    // The same viewpoint over the empty elevation container of Mercator data.
    EngineSettings::dataFormat.set(DataFormat::MercatorTiles);
    // The counter-check: with both conditions met the answer turns to true, so the refusals above
    // were not due to the data.
    EXPECT_TRUE(app_->isElevationMissing(viewPoint(kBrand)));
}

TEST_F(RootDownloadJobsTest, MoreDataDownloadsTheAreasAroundTheViewpoint) {
    struct Case {
        const char* name;
        bool demo;
        std::vector<OfflineDataArea> areas;
    };
    // Normally the viewpoint's area and its eight neighbours are fetched, columns 133 to 135 and
    // rows 88 to 90; with the demo running it is 134/89 alone.
    const Case cases[] = {
        {"3 x 3 areas", false, areasOf(133, 135, 88, 90)},
        {"demo: its own area", true, areasOf(134, 134, 89, 89)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factory_->demo->running = c.demo;
        const auto vp = viewPoint(kBrand);
        LogCapture log;
        // In the second case the first job is still waiting for its requests. The new request is
        // accepted all the same, and `job()` then returns the newer job, as its viewpoint and tile
        // count confirm.
        ASSERT_TRUE(app_->checkMoreDataForViewpoint(vp));
        EXPECT_EQ(log.count("[I] controller: more data exists for viewpoint " + vp->displayText(1)),
                  1);
        const auto added = job();
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->name(), "mercator download");
        EXPECT_EQ(added->purpose, DownloadJob::Download);
        EXPECT_EQ(added->viewPoint(), vp);
        // The expected number comes from the manager's own lists for the areas, so the check holds
        // whichever kinds and zoom levels those contain.
        EXPECT_EQ(added->tileCount(), tileCount(manager_->tilesForAreas(c.areas)));
        // Nothing is stored: the job asks for archive headers at once.
        EXPECT_TRUE(added->hasTasks());
        EXPECT_TRUE(app_->isDownloading());
    }
    // Both jobs still wait for answers, so neither may have reported an end.
    EXPECT_TRUE(screen().finished.empty());
}

TEST_F(RootDownloadJobsTest, AJobWithEverythingStoredRecordsItsAreaAndReportsToTheScreen) {
    // The demo limits the job to one area, so only the tiles of that area have to be stored
    // beforehand.
    factory_->demo->running = true;
    const auto area = areasOf(134, 134, 89, 89);
    // Must come before the request, as the job works out what is lacking when it is made.
    storeAllTilesOf(area);
    const auto vp = viewPoint(kBrand);
    ASSERT_TRUE(app_->checkMoreDataForViewpoint(vp));
    ASSERT_NE(job(), nullptr);
    EXPECT_EQ(job()->tileCount(), 0);
    // The job has nothing to wait for and ends within the request itself, so the report is already
    // there without any update of the root.
    ASSERT_EQ(screen().finished.size(), 1u);
    EXPECT_EQ(screen().finished[0].jobType, DownloadJob::Download);
    EXPECT_EQ(screen().finished[0].requestCount, 0);
    EXPECT_EQ(screen().finished[0].viewPoint, vp);
    // The area is recorded as installed although nothing was transferred; otherwise a later update
    // would pass over tiles that are on the device.
    EXPECT_EQ(names(manager_->offlineDataAreas()->all()), names(area));
    EXPECT_FALSE(app_->isDownloading());
}

TEST_F(RootDownloadJobsTest, UpdateChecksTheInstalledAreasOfAJourney) {
    const auto installed = areasOf(134, 135, 89, 89);
    // Two neighbouring areas, columns 134 and 135 of row 89. They differ from the 3 x 3 block
    // around the viewpoint, so a job built from the viewpoint would give another tile count.
    manager_->addOfflineAreas(installed);
    // Before any viewpoint is shown (an update asked for at once after the
    // start): the installed areas are checked all the same.
    app_->updateTiles();
    ASSERT_NE(downloads(), nullptr);
    const auto early = std::dynamic_pointer_cast<MercatorTileUpdateJob>(downloads()->job());
    ASSERT_NE(early, nullptr) << "an update without a journey was dropped unsaid";
    // With no journey there is no viewpoint to pass on, and the job must accept null.
    EXPECT_EQ(early->viewPoint(), nullptr);
    EXPECT_TRUE(early->hasTasks());

    // The second update starts while the first still has tasks; it has to produce a job that
    // carries the target now set.
    screen().target = viewPoint(kBrand);
    app_->updateTiles();
    const auto added = std::dynamic_pointer_cast<MercatorTileUpdateJob>(downloads()->job());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->purpose, DownloadJob::Update);
    EXPECT_EQ(added->viewPoint(), screen().target);
    // Every tile of the installed areas is checked, stored or not.
    EXPECT_EQ(added->tileCount(), tileCount(MercatorTileManagerOfflineApp::collectTilesForAreas(
                                      installed, {TileInfo::Dem, TileInfo::Met})));
    EXPECT_TRUE(added->hasTasks());
}

TEST_F(RootDownloadJobsTest, AnUpdateWithNothingInstalledReportsItsOwnPurpose) {
    // No installed area: the job has nothing to load and reports at once,
    // and the screen must hear an update, not a download.
    screen().target = viewPoint(kBrand);
    app_->updateTiles();
    ASSERT_NE(std::dynamic_pointer_cast<MercatorTileUpdateJob>(downloads()->job()), nullptr);
    // Exactly one report, made during `updateTiles` itself: a job without tasks has no later event
    // that could trigger it.
    ASSERT_EQ(screen().finished.size(), 1u);
    EXPECT_EQ(screen().finished[0].jobType, DownloadJob::Update);
    EXPECT_EQ(screen().finished[0].requestCount, 0);
}

TEST_F(RootDownloadJobsTest, MigrationNeedsAValidJourneyTarget) {
    struct Case {
        const char* name;
        std::shared_ptr<ViewPoint> target;
        bool job;
    };
    // The valid target has to come last: its job stays with the controller and would be found by a
    // case after it that expects none.
    const Case cases[] = {
        {"no journey", nullptr, false},
        {"invalid target", std::make_shared<ViewPoint>("nowhere"), false},
        {"valid target", viewPoint(kBrand), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the table itself: a case with a target but no expected job must really have an
        // invalid one. For "no journey" the first condition already holds, and for "valid target"
        // the second does.
        ASSERT_TRUE(!c.target || c.job || !c.target->isValid());
        screen().target = c.target;
        LogCapture log;
        app_->migrateData();
        // Logged in all three cases, so the message marks the request and not the start of a job.
        EXPECT_EQ(log.count("[D] migration: migrate data"), 1);
        // Unlike a refused request for more data, a refused migration still leaves a controller
        // behind, only without a migration job.
        ASSERT_NE(downloads(), nullptr);
        const auto added = std::dynamic_pointer_cast<MercatorTileMigrateJob>(downloads()->job());
        ASSERT_EQ(added != nullptr, c.job);
        if (added) {
            EXPECT_EQ(added->viewPoint(), c.target);
            // A migration fetches the same 3 x 3 areas around the target as an ordinary download
            // does.
            EXPECT_EQ(added->tileCount(),
                      tileCount(manager_->tilesForAreas(areasOf(133, 135, 88, 90))));
        }
    }
}

TEST_F(RootDownloadJobsTest, ReportsGoToTheActiveScreenOnlyWhenItTakesThem) {
    // The screen has two base classes, so its callback part is a different subobject from its
    // controller part. The cast on the right gives the address of the former, which is what
    // `asCallback` has to find from the controller pointer.
    EXPECT_EQ(DownloadControllerApp::asCallback(app_->activeController().get()),
              static_cast<DownloadJob::Callback*>(factory_->screen.get()));
    EXPECT_EQ(DownloadControllerApp::asCallback(nullptr), nullptr);
    // The controller's own failures reach the screen too.
    app_->checkMoreDataForViewpoint(viewPoint(kBrand));
    // Called directly in place of a real loss of connection, so the test needs no network.
    downloads()->noInternetConnection();
    EXPECT_FALSE(screen().messages.empty());
    // The failure also ends the download; the root must not go on reporting one.
    EXPECT_FALSE(app_->isDownloading());
}

// "Update" after a download that failed starts that download again (it is
// what the data lacks), instead of an update of areas that were never
// installed, which did nothing and said nothing.
TEST_F(RootDownloadJobsTest, UpdateStartsAFailedDownloadAgain) {
    // The journey has the same viewpoint as the download, so the viewpoint cannot tell a repeated
    // download from an update. The purpose checked below can.
    const auto vp = viewPoint(kBrand);
    screen().target = vp;
    ASSERT_TRUE(app_->checkMoreDataForViewpoint(vp));
    // Held to the end of the test, so that the comparison with the new job cannot be misled by a
    // reused address.
    const auto failed = job();
    ASSERT_NE(failed, nullptr);
    downloads()->noInternetConnection();
    EXPECT_FALSE(app_->isDownloading());
    ASSERT_EQ(screen().messages.size(), 1u) << "the failure is told once";
    app_->updateTiles();
    const auto again = job();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, failed);
    EXPECT_EQ(again->purpose, DownloadJob::Download) << "not an update of installed areas";
    EXPECT_EQ(again->viewPoint(), vp);
    // Nothing was stored before the failure, so the repeated job has to fetch the full number of
    // tiles again.
    EXPECT_EQ(again->tileCount(), failed->tileCount());
    EXPECT_TRUE(again->hasTasks()) << "it asks for the archive headers again";
}

TEST_F(RootDownloadJobsTest, OneLegacyTileManagerForTheRoot) {
    // Available although the format is set to Mercator tiles, since a device may still hold legacy
    // files.
    const auto legacy = app_->legacyTileManager();
    ASSERT_NE(std::dynamic_pointer_cast<LegacyTileManagerApp>(legacy), nullptr);
    // Asking twice must give the same object, so that all users of the root share one manager and
    // its state.
    EXPECT_EQ(app_->legacyTileManager(), legacy);
}

}  // namespace

TEST_F(RootDownloadJobsTest, AnUnreadableAreaStoreAddsNoUpdateJob) {
    // The path lies in this test's scratch folder, because SetUp has pointed the application paths
    // there.
    const std::string path = TileInfo::offlineAreasPath();
    std::filesystem::remove(path);
    // Creating a folder below the store's path turns the path itself into a directory, which
    // cannot be opened as a database file.
    std::filesystem::create_directories(path + "/in-the-way");
    screen().target = viewPoint(kBrand);
    LogCapture log;
    app_->updateTiles();
    ASSERT_NE(downloads(), nullptr);
    // The controller exists but has no job: an unreadable store must not pass for an empty one,
    // which would have added an update job and reported it as finished.
    EXPECT_FALSE(downloads()->hasJob());
    EXPECT_EQ(log.count("[E] downloadcontroller: cannot read the offline areas"), 1);
}
