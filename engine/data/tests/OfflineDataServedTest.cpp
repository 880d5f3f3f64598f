// The offline-data flow end to end on the engine's side, over the content
// tree that the tile tools build from the shared data, served as the shell
// hands answers over: area selection, the size question through the size
// collector, install and removal with the application's tile manager; and
// the tile update that the new-data question's "ok" starts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <tuple>

#include "ServedContentTree.h"
#include "ServedTransfers.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "core/DebugSettings.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/OfflineDataController.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

using datatest::ServedTransfers;

const fs::path kBinary = buildtree::binaryDir();
const LatLng kVaduz(47.14, 9.52);

/// Blob of a tile in a container, empty when absent.
std::vector<uint8_t> storedBlob(const std::string& container, const MercatorTile& tile) {
    std::vector<uint8_t> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(container.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT data FROM tiles WHERE hash=?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, tile.hash());
        if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
            out.assign(p, p + sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

/// The engine root and the active screen as the offline controller, the
/// download controller and the jobs see them.
struct Root : OfflineDataController::Host, DownloadController::Host, DownloadJob::Callback {
    CommandQueue queue;
    std::shared_ptr<MercatorTileManagerOfflineApp> manager;
    std::unique_ptr<DownloadController> downloads;
    std::shared_ptr<ViewPoint> journey = std::make_shared<ViewPoint>(kVaduz, "Vaduz", 0);
    std::vector<std::tuple<int, int>> finished;
    std::vector<std::string> messages;

    std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager() override { return manager; }
    DownloadController& downloadController() override {
        if (!downloads) {
            downloads = std::make_unique<DownloadController>(*this, false);
        }
        return *downloads;
    }
    DownloadJob::Callback* activeCallback() override { return this; }
    std::shared_ptr<ViewPoint> activeJourneyViewPoint() override { return journey; }
    CommandQueue& commandQueue() override { return queue; }

    void onDownloadQuestion(uint64_t) override { ADD_FAILURE() << "no question expected"; }
    void onDownloadProgress(uint64_t, uint64_t, float) override {}
    void onDownloadFinished(int type, int requests, std::shared_ptr<ViewPoint>) override {
        finished.emplace_back(type, requests);
    }
    void onDownloadMessage(const std::string& text, bool) override { messages.push_back(text); }

    /// What the engine's tile update does: the outdated tiles of every
    /// installed area, fetched without asking.
    void updateTiles() {
        const auto areas = manager->offlineDataAreas()->all();
        const auto tiles =
            MercatorTileManagerOfflineApp::collectTilesForAreas(areas, manager->requiredKinds());
        downloadController().addMercatorTileUpdateJob(manager, tiles, areas, this, journey, true);
    }
};

class OfflineDataServedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = kBinary / ("offline-served-test-" + std::to_string(getpid()));
        served_ = datatest::servedContentTree(root_, kVaduz);
    }
    static void TearDownTestSuite() {
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    void SetUp() override {
        if (served_.empty()) {
            ORVANTA_SKIP() << "the shared data or the content tree is missing";
        }
        const fs::path app =
            root_ /
            ("app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(app);
        fs::create_directories(app);
        AppPaths::set(app.string(), app.string(), app.string());
        DebugSettings::mapTileSource = MapTileSource::None;
        root.manager = std::make_shared<MercatorTileManagerOfflineApp>();
        root.manager->prepare();
    }

    /// The shell's side until nothing is open, keeping the failed transfers'
    /// messages and the requests.
    void drive() {
        http.requests.clear();
        http.drive(root.downloadController(), root.queue);
        failures.insert(failures.end(), http.failures.begin(), http.failures.end());
        http.failures.clear();
    }

    /// Every stored tile of the kinds kept equals the tile builder's own copy.
    void expectStoredTilesCorrect() {
        const fs::path stores = kBinary / "content-stores/ovtiles";
        for (TileInfo::Type kind : root.manager->requiredKinds()) {
            const std::string ours = TileInfo::containerPath(kind);
            const std::string theirs = (stores / fs::path(ours).filename()).string();
            for (const MercatorTile& tile : root.manager->allTiles(kind)) {
                EXPECT_EQ(storedBlob(ours, tile), storedBlob(theirs, tile))
                    << TileInfo::typeName(kind) << " " << tile.toString("/");
            }
        }
    }

    static inline fs::path root_;
    static inline fs::path served_;
    Root root;
    ServedTransfers http{served_};
    std::vector<std::string> failures;
};

TEST_F(OfflineDataServedTest, SelectedAreasAreSizedInstalledAndRemoved) {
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
    ASSERT_TRUE(controller.hasDownloadTasks());
    drive();
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(controller.hasDownloadTasks());
    EXPECT_FALSE(root.downloads->isDownloading());
    const uint64_t announced = controller.toAddSize();
    EXPECT_GT(announced, 0u);
    ASSERT_FALSE(http.requests.empty());
    for (const auto& request : http.requests) {
        EXPECT_EQ(request.status, 206) << request.path << " " << request.range;
    }

    // Install: exactly the announced bytes arrive, and the areas are recorded.
    controller.installSelectedData();
    drive();
    EXPECT_TRUE(root.messages.empty());
    ASSERT_EQ(root.finished.size(), 1u);
    EXPECT_EQ(std::get<0>(root.finished[0]), 1);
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
            EXPECT_EQ(writer->exists(tile), served) << tile.toString("/");
            stored += served ? 1 : 0;
        }
    }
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
    controller.collectSizes();
    EXPECT_FALSE(controller.hasDownloadTasks());
    drive();
    EXPECT_TRUE(http.requests.empty());
    EXPECT_EQ(controller.toAddSize(), 0u);
    uint64_t storedBytes = 0;
    for (TileInfo::Type kind : root.manager->requiredKinds()) {
        storedBytes += static_cast<uint64_t>(root.manager->localTilesWriter(kind)->totalSize());
    }
    EXPECT_GT(storedBytes, 0u);
    EXPECT_EQ(controller.toRemoveSize(), storedBytes);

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

TEST_F(OfflineDataServedTest, ASizeQuestionTheServerCannotAnswerEndsQuietly) {
    OfflineDataController controller(root);
    controller.init();
    controller.onDownloadSizeCollected(7);
    controller.tileTapped(MercatorTile::fromLatLng(kVaduz, 8));
    controller.collectSizes();
    // Nobody listens there.
    http.server = ServedTransfers::Server::Down;
    drive();
    EXPECT_FALSE(root.downloads->isDownloading());
    EXPECT_FALSE(controller.hasDownloadTasks());
    EXPECT_EQ(controller.toAddSize(), 7u);
    EXPECT_FALSE(root.messages.empty());

    // The next question, to a server that answers, is answered.
    http.server = ServedTransfers::Server::Ready;
    controller.collectSizes();
    drive();
    EXPECT_GT(controller.toAddSize(), 7u);
}

TEST_F(OfflineDataServedTest, TheTileUpdateFetchesExactlyTheOutdatedTile) {
    const auto areas = MercatorTileManager::offlineAreasAround(kVaduz, 0);
    root.downloadController().addMercatorTileDownloadJob(
        root.manager, root.manager->tilesForAreas(areas), areas, &root, nullptr, true);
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
    sqlite3_exec(
        db,
        ("UPDATE tiles SET file_version=10, version=0 WHERE hash=" + std::to_string(older.hash()))
            .c_str(),
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(writer->version(older).fileVersion, 10);

    // What the new-data question's "ok" runs (its "later" runs nothing: the
    // shell's tests hold the question to that).
    root.finished.clear();
    root.updateTiles();
    drive();
    EXPECT_TRUE(root.messages.empty());
    ASSERT_EQ(root.finished.size(), 1u);
    EXPECT_EQ(root.finished[0], std::make_tuple(2, 1));
    EXPECT_EQ(writer->version(older).fileVersion, 11);
    EXPECT_EQ(storedBlob(TileInfo::containerPath(TileInfo::Dem), older), before);
}

}  // namespace
