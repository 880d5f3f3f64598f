// The offline-data flow end to end against a real nginx serving the content
// tree that the tile tools build from the shared data: area selection, the
// size question through the size collector, install and removal with the
// application's tile manager; and the new-data question that starts the
// tile update.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <tuple>

#include "ContentServerTree.h"
#include "EngineDownloads.h"
#include "NginxServer.h"
#include "ShellDriver.h"
#include "cloud/HttpDownloadController.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "core/DebugSettings.h"
#include "core/Localization.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/OfflineDataController.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "testsupport/LogCapture.h"
#include "tilekit/ContentTree.h"

namespace fs = std::filesystem;

namespace {

// The build folder, given by the build as a macro. The served tree `content`, the tile builder's
// containers in `content-stores/ovtiles` and the scratch folder of this run all lie below it.
const fs::path kBinary = ORVANTA_BINARY_DIR;
const LatLng kVaduz(47.14, 9.52);

/// Blob of a tile in a container, empty when absent.
std::vector<uint8_t> storedBlob(const std::string& container, const MercatorTile& tile) {
    std::vector<uint8_t> out;
    sqlite3* db = nullptr;
    // Read-only mode never creates a file, so a container that does not exist yet fails to open
    // and gives an empty result instead of leaving an empty database behind.
    if (sqlite3_open_v2(container.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT data FROM tiles WHERE hash=?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, tile.hash());
        if (sqlite3_step(st) == SQLITE_ROW) {
            // The column's memory belongs to the statement and is gone after the finalize below,
            // so the bytes are copied first. A row with a zero-length blob gives the same empty
            // result as no row at all.
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
            out.assign(p, p + sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
    }
    // Also reached when the open failed, because SQLite normally hands out a handle even then and
    // it has to be released. Closing a null handle does nothing.
    sqlite3_close(db);
    return out;
}

/// The engine root and the active screen as the offline controller, the
/// download controller and the jobs see them.
struct Root : OfflineDataController::Host, DownloadController::Host, DownloadJob::Callback {
    // Carries the engine's commands to the shell's side: `drive` empties it and starts a batch for
    // each "download handletasks" it finds.
    CommandQueue queue;
    std::shared_ptr<MercatorTileManagerOfflineApp> manager;
    std::unique_ptr<DownloadController> downloads;
    std::shared_ptr<ViewPoint> journey = std::make_shared<ViewPoint>(kVaduz, "Vaduz", 0);
    // Type and request count of each finished job, in the order they ended. The tests expect type
    // 1 for an installation and type 2 for a tile update.
    std::vector<std::tuple<int, int>> finished;
    std::vector<std::string> messages;

    std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager() override { return manager; }
    DownloadController& downloadController() override {
        // Built on the first call, with this object as its host. `SetUp` makes that call, and the
        // tests rely on it when they use `root.downloads` directly.
        if (!downloads) {
            downloads = std::make_unique<DownloadController>(*this, false);
        }
        return *downloads;
    }
    DownloadJob::Callback* activeCallback() override { return this; }
    std::shared_ptr<ViewPoint> activeJourneyViewPoint() override { return journey; }
    CommandQueue& commandQueue() override { return queue; }

    // The jobs of these tests have to run without asking, so a question from the engine fails the
    // test at once.
    void onDownloadQuestion(uint64_t) override { ADD_FAILURE() << "no question expected"; }
    void onDownloadProgress(uint64_t, uint64_t, float) override {}
    void onDownloadFinished(int type, int requests, std::shared_ptr<ViewPoint>) override {
        finished.emplace_back(type, requests);
    }
    void onDownloadMessage(const std::string& text, bool) override { messages.push_back(text); }

    /// What the engine's tile update does: the outdated tiles of every
    /// installed area, fetched without asking.
    void updateTiles() {
        // Hands over all tiles of the recorded areas, not just the old ones; leaving out those
        // that are up to date is up to the job. With one aged tile the update test expects a
        // single request.
        const auto areas = manager->offlineDataAreas()->all();
        const auto tiles =
            MercatorTileManagerOfflineApp::collectTilesForAreas(areas, manager->requiredKinds());
        downloadController().addMercatorTileUpdateJob(manager, tiles, areas, this, journey, true);
    }
};

// Keeps the alerts instead of showing them, so that a test can read and answer them. Its shared
// pointers also hold an alert alive after the controller that made it is gone.
struct Presenter : AlertPresenter {
    std::vector<std::shared_ptr<Alert>> shown;
    void present(std::shared_ptr<Alert> alert, bool animated) override {
        EXPECT_TRUE(animated);
        shown.push_back(std::move(alert));
    }
};

// One nginx serves the whole suite, while each test gets its own application folder, tile manager
// and controllers. Tests queue work through `root`, then call `drive` to have it transferred, and
// only then look at the results.
class OfflineDataHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test programs that run at the same time from sharing a folder.
        root_ = kBinary / ("offline-http-test-" + std::to_string(getpid()));
        // The suite owns the server through a plain pointer from here on and deletes it in
        // `TearDownTestSuite`. It stays null when no server could be started, and `SetUp` then
        // skips each test.
        nginx_ = cloudtest::startContentServer(kBinary / "content", root_, kVaduz).release();
    }
    static void TearDownTestSuite() {
        // The server goes first: its destructor waits for the nginx process to end, so the process
        // is gone before the folder is deleted.
        delete nginx_;
        nginx_ = nullptr;
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    void SetUp() override {
        if (nginx_ == nullptr || !nginx_->running()) {
            GTEST_SKIP() << "nginx, the shared data or the content tree is missing";
        }
        // Named after the test, so that areas and tiles installed by one test are not found by the
        // next.
        const fs::path app =
            root_ /
            ("app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(app);
        fs::create_directories(app);
        // The paths have to be set before the manager is created and prepared, so that it works in
        // this test's folder.
        AppPaths::set(app.string(), app.string(), app.string());
        DebugSettings::mapTileSource = MapTileSource::None;
        root.manager = std::make_shared<MercatorTileManagerOfflineApp>();
        root.manager->prepare();
        engine = std::make_unique<cloudtest::EngineDownloads>(root.downloadController());
        http = std::make_unique<HttpDownloadController>(*engine, std::vector{nginx_->base("good")});
    }

    /// The shell's side until nothing is open, keeping the failed batches'
    /// messages.
    void drive() {
        // Ends early once nothing is open, nothing was just started and the queue is empty; two
        // minutes is only the upper limit. Successful batches leave no trace in `failures`.
        const bool ended = cloudtest::driveShell(*http, root.queue, std::chrono::seconds(120),
                                                 [this](bool ok, const std::string& text) {
                                                     if (!ok) {
                                                         failures.push_back(text);
                                                     }
                                                 });
        if (!ended) {
            // This leaves `drive` only. The calling test goes on and meets its own checks with the
            // transfers unfinished.
            FAIL() << "downloads did not end";
        }
    }

    /// Every stored tile of the kinds kept equals the tile builder's own copy.
    void expectStoredTilesCorrect() {
        const fs::path stores = kBinary / "content-stores/ovtiles";
        for (TileInfo::Type kind : root.manager->requiredKinds()) {
            const std::string ours = TileInfo::containerPath(kind);
            const std::string theirs = (stores / fs::path(ours).filename()).string();
            // Walks the tiles that are stored, so a tile that was never fetched goes unnoticed
            // here. The installation test checks for those separately.
            for (const MercatorTile& tile : root.manager->allTiles(kind)) {
                EXPECT_EQ(storedBlob(ours, tile), storedBlob(theirs, tile))
                    << TileInfo::typeName(kind) << " " << tile.toString("/");
            }
        }
    }

    static inline fs::path root_;
    static inline cloudtest::NginxServer* nginx_ = nullptr;
    // Declared before `engine` and `http`, which refer to it in turn: members are destroyed in
    // reverse order, so the HTTP controller goes first and the root last.
    Root root;
    std::unique_ptr<cloudtest::EngineDownloads> engine;
    std::unique_ptr<HttpDownloadController> http;
    std::vector<std::string> failures;
};

// Takes two neighbouring areas through the whole cycle: select, ask for the size, install, select
// again, remove. Each stage builds on the state the previous one left, so the order matters.
TEST_F(OfflineDataHttpTest, SelectedAreasAreSizedInstalledAndRemoved) {
    OfflineDataController controller(root);
    controller.init();
    EXPECT_TRUE(controller.installed().empty());
    const MercatorTile vaduz = MercatorTile::fromLatLng(kVaduz, 8);
    const MercatorTile east = vaduz.eastNeighbor();
    controller.tileTapped(vaduz);
    controller.tileTapped(east);
    ASSERT_EQ(controller.toAdd().size(), 2u);

    // The size question: only directories are read.
    controller.collectSizes();
    // `collectSizes` only queues the work; nothing is transferred until `drive` runs.
    ASSERT_TRUE(controller.hasDownloadTasks());
    drive();
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(controller.hasDownloadTasks());
    EXPECT_FALSE(root.downloads->isDownloading());
    const uint64_t announced = controller.toAddSize();
    EXPECT_GT(announced, 0u);
    for (const std::string& line : nginx_->accessLog()) {
        // Both sides must agree: a request for status.json must not be answered with 206, and any
        // other request must be. A range request logged as `"bytes=0-99" 206 100` gives true on
        // both sides, and status.json with status 200 gives false on both.
        EXPECT_EQ(line.find("status.json") == std::string::npos,
                  line.find(" 206 ") != std::string::npos)
            << line;
    }

    // Install: exactly the announced bytes arrive, and the areas are recorded.
    nginx_->clearLog();
    controller.installSelectedData();
    drive();
    EXPECT_TRUE(root.messages.empty());
    ASSERT_EQ(root.finished.size(), 1u);
    EXPECT_EQ(std::get<0>(root.finished[0]), 1);
    // The controller still holds the job after it has finished, which is why its byte count can be
    // read here. The cast gives null if another kind of job ran.
    const auto* job = dynamic_cast<MercatorTileDownloadJob*>(root.downloads->job().get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->receivedBytes(), announced);
    expectStoredTilesCorrect();
    // Every tile of the areas that the server has is stored.
    const fs::path stores = kBinary / "content-stores/ovtiles";
    const std::vector<OfflineDataArea> both{OfflineDataArea(vaduz.x(), vaduz.y(), ""),
                                            OfflineDataArea(east.x(), east.y(), "")};
    int stored = 0;
    for (const auto& [kind, tiles] : root.manager->tilesForAreas(both)) {
        const std::string theirs =
            (stores / fs::path(TileInfo::containerPath(kind)).filename()).string();
        const auto writer = root.manager->localTilesWriter(kind);
        for (const MercatorTile& tile : tiles) {
            const bool served = !storedBlob(theirs, tile).empty();
            // Checked in both directions: a served tile must be stored, and a tile the builder has
            // no data for must not be recorded as present.
            EXPECT_EQ(writer->exists(tile), served) << tile.toString("/");
            stored += served ? 1 : 0;
        }
    }
    // Without a lower bound the loop above would also pass if the server had no tiles for these
    // areas.
    EXPECT_GT(stored, 20);

    controller.init();
    EXPECT_EQ(controller.installed().size(), 2u);
    EXPECT_FALSE(controller.hasSelections());
    EXPECT_GT(controller.installedSize(), 0u);
    EXPECT_FALSE(root.manager->isAreaMissing(ViewPoint(kVaduz, "", 0)));

    // Removing both frees every stored tile. (The served data lies within
    // the margins of either area, so removing one alone frees nothing; the
    // engine tests cover tiles that kept areas share.)
    controller.tileTapped(vaduz);
    controller.tileTapped(east);
    ASSERT_EQ(controller.toRemove().size(), 2u);
    // Nothing to add: the size is known without a request.
    nginx_->clearLog();
    controller.collectSizes();
    EXPECT_FALSE(controller.hasDownloadTasks());
    // Driven all the same, so that a request queued by mistake would show up in the access log.
    drive();
    EXPECT_TRUE(nginx_->accessLog().empty());
    EXPECT_EQ(controller.toAddSize(), 0u);
    uint64_t storedBytes = 0;
    for (TileInfo::Type kind : root.manager->requiredKinds()) {
        storedBytes += static_cast<uint64_t>(root.manager->localTilesWriter(kind)->totalSize());
    }
    EXPECT_GT(storedBytes, 0u);
    // No area is kept, so no tile is held back as shared and the size to remove is the total of
    // all the containers.
    EXPECT_EQ(controller.toRemoveSize(), storedBytes);

    // The same call carries out removals. It reports a finished job too, which brings `finished`
    // to two.
    controller.installSelectedData();
    drive();
    for (TileInfo::Type kind : root.manager->requiredKinds()) {
        EXPECT_EQ(root.manager->localTilesWriter(kind)->count(), 0) << TileInfo::typeName(kind);
    }
    EXPECT_TRUE(root.manager->offlineDataAreas()->all().empty());
    EXPECT_EQ(root.finished.size(), 2u);
    controller.init();
    EXPECT_TRUE(controller.installed().empty());
}

TEST_F(OfflineDataHttpTest, ASizeQuestionTheServerCannotAnswerEndsQuietly) {
    OfflineDataController controller(root);
    controller.init();
    // A recognisable size from an earlier answer. The failed question must leave the 7 in place,
    // and the answered one must replace it with something larger.
    controller.onDownloadSizeCollected(7);
    controller.tileTapped(MercatorTile::fromLatLng(kVaduz, 8));
    controller.collectSizes();
    // Nobody listens there.
    http = std::make_unique<HttpDownloadController>(
        *engine,
        std::vector<std::string>{"http://127.0.0.1:" + std::to_string(cloudtest::freePort())});
    drive();
    EXPECT_FALSE(root.downloads->isDownloading());
    EXPECT_FALSE(controller.hasDownloadTasks());
    EXPECT_EQ(controller.toAddSize(), 7u);
    EXPECT_FALSE(root.messages.empty());

    // The next question, to a server that answers, is answered.
    http = std::make_unique<HttpDownloadController>(*engine, std::vector{nginx_->base("good")});
    // Asked again without another tap: the selection has survived the failure.
    controller.collectSizes();
    drive();
    EXPECT_GT(controller.toAddSize(), 7u);
}

TEST_F(OfflineDataHttpTest, NewDataQuestionLaterChangesNothingOkUpdates) {
    localizationRegister("update", "Update");
    localizationRegister("download_new_data_available", "New data available");
    localizationRegister("later", "Later");
    localizationRegister("ok", "Ok");
    const auto areas = MercatorTileManager::offlineAreasAround(kVaduz, 0);
    root.downloads->addMercatorTileDownloadJob(root.manager, root.manager->tilesForAreas(areas),
                                               areas, &root, nullptr, true);
    drive();
    ASSERT_EQ(root.manager->offlineDataAreas()->all().size(), 1u);
    const auto writer = root.manager->localTilesWriter(TileInfo::Dem);
    const auto stored = root.manager->allTiles(TileInfo::Dem);
    ASSERT_FALSE(stored.empty());
    const MercatorTile older = stored.front();
    const auto before = storedBlob(TileInfo::containerPath(TileInfo::Dem), older);
    // An older copy of one tile, as a previous data release left it.
    sqlite3* db = nullptr;
    sqlite3_open(TileInfo::containerPath(TileInfo::Dem).c_str(), &db);
    // Only the version columns are set back. The blob stays as it is, so `before` is still the
    // content expected after the update.
    sqlite3_exec(
        db,
        ("UPDATE tiles SET file_version=10, version=0 WHERE hash=" + std::to_string(older.hash()))
            .c_str(),
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // `writer` was obtained before the change, so this makes sure that it sees the aged row.
    ASSERT_EQ(writer->version(older).fileVersion, 10);

    Presenter presenter;
    http->setAlertPresenter(&presenter);
    engine->updateTiles = [this] { root.updateTiles(); };
    http->showNewDataPrompt();
    ASSERT_EQ(presenter.shown.size(), 1u);
    const auto alert = presenter.shown[0];
    EXPECT_EQ(http->currentViewController(), alert);
    EXPECT_EQ(alert->title, "Update");
    EXPECT_EQ(alert->message, "New data available");
    ASSERT_EQ(alert->actions.size(), 2u);
    EXPECT_EQ(alert->actions[0].title, "Later");
    // Here "Later" has the default style and "Ok" the cancel style, so the style does not tell
    // which answer declines.
    EXPECT_EQ(alert->actions[0].style, Alert::ActionStyle::Default);
    EXPECT_EQ(alert->actions[1].title, "Ok");
    EXPECT_EQ(alert->actions[1].style, Alert::ActionStyle::Cancel);

    // Kept for comparison: after "Later" the controller must still hold this same finished job and
    // not a new one.
    const auto job = root.downloads->job();
    root.finished.clear();
    nginx_->clearLog();
    {
        const LogCapture log;
        EXPECT_TRUE(alert->choose("Later"));
        EXPECT_TRUE(log.contains("[D] app: Cancel"));
    }
    EXPECT_EQ(root.downloads->job(), job);
    EXPECT_TRUE(root.queue.isEmpty());
    drive();
    EXPECT_TRUE(nginx_->accessLog().empty());
    EXPECT_EQ(writer->version(older).fileVersion, 10);

    EXPECT_TRUE(alert->choose("Ok"));
    drive();
    EXPECT_TRUE(root.messages.empty());
    ASSERT_EQ(root.finished.size(), 1u);
    // Type 2 is the update, and its one request is for the single aged tile.
    EXPECT_EQ(root.finished[0], std::make_tuple(2, 1));
    EXPECT_EQ(writer->version(older).fileVersion, 11);
    EXPECT_EQ(storedBlob(TileInfo::containerPath(TileInfo::Dem), older), before);

    // The shell may keep the alert longer than the controller: its "ok" then
    // does nothing (it once called through a dangling pointer).
    int updates = 0;
    // A counter takes the place of the real update. `engine` outlives the HTTP controller, so a
    // call that still got through would be counted.
    engine->updateTiles = [&updates] { ++updates; };
    http->showNewDataPrompt();
    ASSERT_EQ(presenter.shown.size(), 2u);
    const auto late = presenter.shown[1];
    http.reset();
    EXPECT_TRUE(late->choose("Ok"));
    EXPECT_EQ(updates, 0);
}

}  // namespace
