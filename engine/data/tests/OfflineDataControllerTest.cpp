#include "data/OfflineDataController.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <tuple>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "core/DebugSettings.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/MercatorTileSizeCollectorJob.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "testsupport/LogCapture.h"

namespace fs = std::filesystem;

namespace {

const LatLng kVaduz(47.14, 9.52);

/// The engine root as the controller sees it, with a real tile manager on
/// a scratch application folder and a real download controller.
struct Root : OfflineDataController::Host, DownloadController::Host, DownloadJob::Callback {
    CommandQueue queue;
    std::shared_ptr<MercatorTileManagerOfflineApp> manager =
        std::make_shared<MercatorTileManagerOfflineApp>();
    std::unique_ptr<DownloadController> downloads;
    bool hasActiveController = true;
    std::shared_ptr<ViewPoint> journey = std::make_shared<ViewPoint>(kVaduz, "Vaduz", 0);
    std::vector<std::tuple<int, int, std::shared_ptr<ViewPoint>>> finished;

    std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager() override { return manager; }
    DownloadController& downloadController() override {
        if (!downloads) {
            downloads = std::make_unique<DownloadController>(*this, false);
        }
        return *downloads;
    }
    DownloadJob::Callback* activeCallback() override {
        return hasActiveController ? this : nullptr;
    }
    std::shared_ptr<ViewPoint> activeJourneyViewPoint() override { return journey; }
    CommandQueue& commandQueue() override { return queue; }

    /// Work handed aside waits here, as on a busy worker, until the test
    /// finishes it; unheld it runs at once.
    bool holdAside = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
    void runAside(std::function<void()> work, std::function<void()> done) override {
        if (holdAside) {
            held.emplace_back(std::move(work), std::move(done));
        } else {
            work();
            done();
        }
    }
    /// Runs the first `count` held jobs (all by default) and their answers.
    void finishHeld(std::size_t count = SIZE_MAX) {
        count = std::min(count, held.size());
        std::vector<std::pair<std::function<void()>, std::function<void()>>> now(
            held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
        for (auto& [work, done] : now) {
            work();
            done();
        }
    }

    void onDownloadQuestion(uint64_t) override {}
    void onDownloadProgress(uint64_t, uint64_t, float) override {}
    void onDownloadFinished(int type, int requests, std::shared_ptr<ViewPoint> vp) override {
        finished.emplace_back(type, requests, vp);
    }
    void onDownloadMessage(const std::string&, bool) override {}
};

std::set<std::tuple<int, int, int>> keys(const std::vector<MercatorTile>& tiles) {
    std::set<std::tuple<int, int, int>> out;
    for (const MercatorTile& t : tiles) {
        out.emplace(t.z(), t.x(), t.y());
    }
    return out;
}

std::set<std::tuple<int, int, int>> keys(const MercatorTileSet& tiles) {
    return keys(std::vector<MercatorTile>(tiles.begin(), tiles.end()));
}

class OfflineDataControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string app =
            datatest::scratchDir(std::string("offline-controller-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        AppPaths::set(app, app + "/docs", app + "/cache");
        DebugSettings::mapTileSource = MapTileSource::None;
        root_.manager->prepare();
        controller_ = std::make_unique<OfflineDataController>(root_);
    }

    /// Records the areas as installed and stores every tile they need, each
    /// a 10-byte blob.
    void install(const std::vector<OfflineDataArea>& areas) {
        root_.manager->addOfflineAreas(areas);
        // One transaction per container: a commit per tile would make the
        // test slow.
        for (const auto& [kind, tiles] : root_.manager->tilesForAreas(areas)) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(TileInfo::containerPath(kind).c_str(), &db), SQLITE_OK);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db,
                               "REPLACE INTO tiles (z, x, y, hash, file_version, version, data) "
                               "VALUES(?,?,?,?,11,1,zeroblob(10))",
                               -1, &st, nullptr);
            for (const MercatorTile& tile : tiles) {
                sqlite3_bind_int(st, 1, tile.z());
                sqlite3_bind_int(st, 2, tile.x());
                sqlite3_bind_int(st, 3, tile.y());
                sqlite3_bind_int64(st, 4, tile.hash());
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
    }

    /// Checks what holds after every tap.
    void expectInvariants() const {
        const auto& c = *controller_;
        MercatorTileSet expectedTarget;
        for (const MercatorTile& t : c.toAdd()) {
            EXPECT_FALSE(c.installed().contains(t)) << t.toString("/");
            expectedTarget.insert(t);
        }
        for (const MercatorTile& t : c.toRemove()) {
            EXPECT_TRUE(c.installed().contains(t)) << t.toString("/");
        }
        for (const MercatorTile& t : c.installed()) {
            if (!c.toRemove().contains(t)) {
                expectedTarget.insert(t);
            }
        }
        EXPECT_EQ(keys(c.target()), keys(expectedTarget));
        EXPECT_EQ(c.hasSelections(), !c.toAdd().empty() || !c.toRemove().empty());
    }

    Root root_;
    std::unique_ptr<OfflineDataController> controller_;
};

TEST_F(OfflineDataControllerTest, ZoomSixTapSelectsItsSixteenAreasAndASecondTapDropsThem) {
    controller_->init();
    const MercatorTile six = MercatorTile::fromLatLng(kVaduz, 6);
    controller_->tileTapped(six);
    EXPECT_EQ(controller_->toAdd().size(), 16u);
    EXPECT_EQ(keys(controller_->lastAdded()), keys(six.descendantsAtZoom(8)));
    EXPECT_TRUE(controller_->hasSelections());
    expectInvariants();
    // Their tiles per kind are the tiles of the sixteen areas.
    std::vector<OfflineDataArea> areas;
    for (const MercatorTile& t : six.descendantsAtZoom(8)) {
        areas.emplace_back(t.x(), t.y(), "");
    }
    for (auto kind : {TileInfo::Dem, TileInfo::Met}) {
        EXPECT_EQ(keys(controller_->toAddTiles().at(kind)),
                  keys(MercatorTileManagerOfflineApp::tilesForAreasOfKind(areas, kind)));
        EXPECT_TRUE(controller_->toRemoveTiles().at(kind).empty());
    }

    controller_->tileTapped(six);
    EXPECT_TRUE(controller_->toAdd().empty());
    EXPECT_FALSE(controller_->hasSelections());
    EXPECT_TRUE(controller_->toAddTiles().at(TileInfo::Dem).empty());
    expectInvariants();
}

std::vector<OfflineDataArea> areasOf(const std::vector<MercatorTile>& tiles) {
    std::vector<OfflineDataArea> areas;
    for (const MercatorTile& t : tiles) {
        areas.emplace_back(t.x(), t.y(), "");
    }
    return areas;
}

TEST_F(OfflineDataControllerTest, ATapIsAnsweredBeforeItsTilesAreGathered) {
    root_.holdAside = true;
    controller_->init();
    const MercatorTile six = MercatorTile::fromLatLng(kVaduz, 6);
    controller_->tileTapped(six);
    // The selection and its outline are there at once, the tiles are not.
    EXPECT_EQ(keys(controller_->toAdd()), keys(six.descendantsAtZoom(8)));
    EXPECT_TRUE(controller_->hasSelections());
    expectInvariants();
    EXPECT_FALSE(controller_->borderTiles(0).empty());
    EXPECT_TRUE(controller_->isGathering());
    EXPECT_TRUE(controller_->toAddTiles().empty());
    ASSERT_EQ(root_.held.size(), 1u);

    // The size collection waits for the tiles and starts when they come.
    controller_->collectSizes();
    EXPECT_TRUE(!root_.downloads || !root_.downloads->hasJob());
    root_.finishHeld();
    EXPECT_FALSE(controller_->isGathering());
    EXPECT_EQ(keys(controller_->toAddTiles().at(TileInfo::Dem)),
              keys(MercatorTileManagerOfflineApp::tilesForAreasOfKind(
                  areasOf(six.descendantsAtZoom(8)), TileInfo::Dem)));
    ASSERT_TRUE(root_.downloads && root_.downloads->hasJob());
    EXPECT_NE(dynamic_cast<MercatorTileSizeCollectorJob*>(root_.downloads->job().get()), nullptr);
    EXPECT_TRUE(controller_->hasDownloadTasks());
}

TEST_F(OfflineDataControllerTest, TilesGatheredForAnEarlierSelectionAreDropped) {
    root_.holdAside = true;
    const MercatorTile area = MercatorTile::fromLatLng(kVaduz, 8);

    // A second tap before the first tap's tiles came: only the last
    // gathering counts, and it holds both areas.
    controller_->init();
    controller_->tileTapped(area);
    controller_->tileTapped(area.eastNeighbor());
    root_.finishHeld(1);
    EXPECT_TRUE(controller_->isGathering());
    EXPECT_TRUE(controller_->toAddTiles().empty());
    root_.finishHeld();
    EXPECT_FALSE(controller_->isGathering());
    EXPECT_EQ(keys(controller_->toAddTiles().at(TileInfo::Dem)),
              keys(MercatorTileManagerOfflineApp::tilesForAreasOfKind(
                  areasOf({area, area.eastNeighbor()}), TileInfo::Dem)));

    // The screen went (its release) before the tiles came: they change
    // nothing, and the collection asked for meanwhile never starts.
    controller_->init();
    controller_->tileTapped(area);
    controller_->collectSizes();
    controller_->release();
    root_.downloads.reset();
    root_.finishHeld();
    EXPECT_FALSE(controller_->isGathering());
    EXPECT_TRUE(controller_->toAddTiles().empty());
    EXPECT_TRUE(controller_->toAdd().empty());
    EXPECT_FALSE(root_.downloads);

    // The controller itself is gone: the answer does nothing.
    controller_->init();
    controller_->tileTapped(area);
    controller_->collectSizes();
    controller_.reset();
    root_.finishHeld();
    EXPECT_FALSE(root_.downloads);
}

TEST_F(OfflineDataControllerTest, AnInstallStartsWhenItsTilesAreGatheredThoughTheScreenHasGone) {
    root_.holdAside = true;
    controller_->init();
    const MercatorTile area = MercatorTile::fromLatLng(kVaduz, 8);
    controller_->tileTapped(area);
    root_.finishHeld();
    controller_->installSelectedData();
    controller_->release();
    EXPECT_TRUE(!root_.downloads || !root_.downloads->hasJob());
    root_.finishHeld();
    ASSERT_TRUE(root_.downloads);
    auto* job = dynamic_cast<MercatorTileDownloadJob*>(root_.downloads->job().get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->viewPoint(), root_.journey);
}

/// Equality of tiles that counts how often a hash table compares keys: the
/// work it does beyond hashing, one comparison per probed look-alike.
struct CountingEqual {
    uint64_t* count;
    bool operator()(const MercatorTile& a, const MercatorTile& b) const {
        ++*count;
        return a == b;
    }
};

TEST_F(OfflineDataControllerTest, ZoomFourTapWithTheMapSelectsAMillionTilesWithLittleWork) {
    // The coarsest cell the screen's grid offers, with the offline map kept:
    // its 256 areas need over a million zoom-14 map tiles. Their sets once
    // took minutes, every tile of a region falling into one probe chain.
    DebugSettings::mapTileSource = MapTileSource::OrvantaOvt;
    controller_->init();
    const MercatorTile four = MercatorTile::fromLatLng(kVaduz, 4);
    controller_->tileTapped(four);
    DebugSettings::mapTileSource = MapTileSource::None;
    EXPECT_EQ(keys(controller_->toAdd()), keys(four.descendantsAtZoom(8)));
    expectInvariants();

    const MercatorTileSet& map = controller_->toAddTiles().at(TileInfo::Ovt);
    const std::vector<MercatorTile> inside = four.descendantsAtZoom(14);
    ASSERT_EQ(inside.size(), 1u << 20);
    EXPECT_TRUE(std::all_of(inside.begin(), inside.end(),
                            [&](const MercatorTile& t) { return map.contains(t); }));
    // The margin adds a rim of at most a few dozen tiles around the cell at
    // zoom 14 (two zoom-12 tiles, widened towards the pole), none elsewhere.
    const int32_t rim = 40;
    for (const MercatorTile& t : map) {
        if (t.z() != 14) {
            continue;
        }
        ASSERT_GE(t.x(), four.x() * 1024 - rim) << t.toString("/");
        ASSERT_LT(t.x(), (four.x() + 1) * 1024 + rim) << t.toString("/");
        ASSERT_GE(t.y(), four.y() * 1024 - rim) << t.toString("/");
        ASSERT_LT(t.y(), (four.y() + 1) * 1024 + rim) << t.toString("/");
    }

    // The same tiles in a table of the same hash: a well spread hash
    // compares a new key with hardly any other (the table's own 7-bit tags
    // sort out nearly all), where the tile's plain value compared each new
    // tile with thousands.
    // They go in row by row, as the areas list them.
    std::vector<MercatorTile> ordered(map.begin(), map.end());
    std::sort(ordered.begin(), ordered.end(), [](const MercatorTile& a, const MercatorTile& b) {
        return std::tuple(a.z(), a.x(), a.y()) < std::tuple(b.z(), b.x(), b.y());
    });
    uint64_t comparisons = 0;
    absl::flat_hash_set<MercatorTile, MercatorTileHash, CountingEqual> counted(
        0, MercatorTileHash{}, CountingEqual{&comparisons});
    for (const MercatorTile& t : ordered) {
        counted.insert(t);
    }
    EXPECT_EQ(counted.size(), map.size());
    EXPECT_LT(comparisons, map.size() / 8) << comparisons << " comparisons for " << map.size();
}

// The stores exist from the start with their empty tables: with no area
// installed their bytes are no installed data.
TEST_F(OfflineDataControllerTest, NothingInstalledHasNoSize) {
    controller_->init();
    EXPECT_TRUE(controller_->installed().empty());
    uint64_t stores = 0;
    for (auto kind : {TileInfo::Dem, TileInfo::Met}) {
        std::error_code error;
        const auto size = fs::file_size(TileInfo::containerPath(kind), error);
        stores += error ? 0 : size;
    }
    EXPECT_GT(stores, 0u) << "the empty stores are there";
    EXPECT_EQ(controller_->installedSize(), 0u);
}

TEST_F(OfflineDataControllerTest, TapsOnInstalledAreasToggleTheirRemoval) {
    install(MercatorTileManager::offlineAreasAround(kVaduz, 1));
    controller_->init();
    EXPECT_EQ(controller_->installed().size(), 9u);
    EXPECT_EQ(controller_->target().size(), 9u);
    uint64_t containers = 0;
    for (auto kind : {TileInfo::Dem, TileInfo::Met}) {
        containers += fs::file_size(TileInfo::containerPath(kind));
    }
    EXPECT_EQ(controller_->installedSize(), containers);
    EXPECT_FALSE(controller_->hasSelections());

    // The north-west corner: the margins of its neighbours cover only part
    // of it.
    const MercatorTile area = MercatorTileManager::offlineAreasAround(kVaduz, 1)[0].tile;
    controller_->tileTapped(area);
    EXPECT_EQ(keys(controller_->toRemove()), keys(std::vector{area}));
    EXPECT_TRUE(controller_->hasSelections());
    EXPECT_EQ(controller_->target().size(), 8u);
    expectInvariants();
    EXPECT_FALSE(controller_->toRemoveTiles().at(TileInfo::Dem).empty());

    controller_->tileTapped(area);
    EXPECT_TRUE(controller_->toRemove().empty());
    EXPECT_FALSE(controller_->hasSelections());
    EXPECT_TRUE(controller_->toRemoveTiles().at(TileInfo::Dem).empty());
    expectInvariants();

    // A tap over installed and new areas adds the new ones only.
    controller_->tileTapped(area.parentAtZoom(6));
    EXPECT_TRUE(controller_->toRemove().empty());
    for (const MercatorTile& t : controller_->toAdd()) {
        EXPECT_FALSE(controller_->installed().contains(t));
    }
    expectInvariants();
}

TEST_F(OfflineDataControllerTest, TilesOfAKeptAreaAreNeitherFreedNorDeleted) {
    const auto all = MercatorTileManager::offlineAreasAround(kVaduz, 1);
    install(all);
    controller_->init();
    const OfflineDataArea doomed = all[8];  // the south-east corner
    std::vector<OfflineDataArea> kept = all;
    kept.pop_back();
    controller_->tileTapped(doomed.tile);
    // An area selected for adding keeps its tiles too.
    const OfflineDataArea added(doomed.tile.x() + 5, doomed.tile.y(), "");
    controller_->tileTapped(added.tile);
    ASSERT_EQ(controller_->toAdd().size(), 1u);
    kept.push_back(added);

    const auto kinds = root_.manager->requiredKinds();
    std::map<TileInfo::Type, MercatorTileSet> keepTiles;
    for (auto kind : kinds) {
        const auto k = MercatorTileManagerOfflineApp::tilesForAreasOfKind(kept, kind);
        keepTiles[kind] = MercatorTileSet(k.begin(), k.end());
        for (const MercatorTile& t : controller_->toRemoveTiles().at(kind)) {
            EXPECT_FALSE(keepTiles[kind].contains(t)) << t.toString("/");
        }
    }

    const LogCapture log;
    controller_->installSelectedData();
    EXPECT_TRUE(log.contains("[D] offlinedatacontroller: remove Dem: "));
    for (auto kind : kinds) {
        auto writer = root_.manager->localTilesWriter(kind);
        for (const MercatorTile& t :
             MercatorTileManagerOfflineApp::tilesForAreasOfKind(all, kind)) {
            EXPECT_EQ(writer->exists(t), keepTiles[kind].contains(t))
                << TileInfo::typeName(kind) << " " << t.toString("/");
        }
    }
    const auto recorded = root_.manager->offlineDataAreas()->all();
    EXPECT_EQ(recorded.size(), 8u);
    for (const auto& area : recorded) {
        EXPECT_FALSE(area.tile == doomed.tile);
    }
    // The added area went to a download job reporting to the active screen.
    auto* job = dynamic_cast<MercatorTileDownloadJob*>(root_.downloads->job().get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->viewPoint(), root_.journey);
}

TEST_F(OfflineDataControllerTest, AFailedRemovalLeavesNoAreaWithoutItsTiles) {
    // Tiles were once deleted kind by kind before the area rows, and the
    // exception of a failure escaped this call. A trigger makes the
    // container refuse deletions here.
    const auto all = MercatorTileManager::offlineAreasAround(kVaduz, 0);
    install(all);
    controller_->init();
    {
        CppSQLite3DB db;
        db.open(TileInfo::containerPath(TileInfo::Dem));
        db.execDML("CREATE TRIGGER refuse BEFORE DELETE ON tiles BEGIN "
                   "SELECT RAISE(ABORT, 'disk I/O error'); END;");
    }
    controller_->tileTapped(all[0].tile);
    ASSERT_EQ(controller_->toRemove().size(), 1u);
    const LogCapture log;
    EXPECT_NO_THROW(controller_->installSelectedData());
    EXPECT_TRUE(log.contains("[E] offlinedatacontroller: cannot remove areas: "));
    // The area is no longer recorded: its tiles may go or stay, but no
    // recorded area lacks its tiles.
    EXPECT_TRUE(root_.manager->offlineDataAreas()->all().empty());
    const auto writer = root_.manager->localTilesWriter(TileInfo::Dem);
    for (const MercatorTile& t : MercatorTileManagerOfflineApp::tilesForAreasOfKind(all, TileInfo::Dem))
        EXPECT_TRUE(writer->exists(t)) << t.toString("/");
}

TEST_F(OfflineDataControllerTest, InstallWithNothingToFetchFinishesAtOnce) {
    const auto areas = MercatorTileManager::offlineAreasAround(kVaduz, 0);
    install(areas);
    controller_->init();
    root_.manager->offlineDataAreas()->clear();
    controller_->init();
    controller_->tileTapped(areas[0].tile);  // stored but no longer recorded
    ASSERT_EQ(controller_->toAdd().size(), 1u);
    controller_->installSelectedData();
    ASSERT_EQ(root_.finished.size(), 1u);
    EXPECT_EQ(std::get<0>(root_.finished[0]), 1);
    EXPECT_EQ(std::get<1>(root_.finished[0]), 0);
    EXPECT_EQ(std::get<2>(root_.finished[0]), root_.journey);
    EXPECT_FALSE(root_.manager->isAreaMissing(ViewPoint(kVaduz, "", 0)));
    // The controller's own sets wait for the next init.
    EXPECT_EQ(controller_->toAdd().size(), 1u);
    controller_->init();
    EXPECT_TRUE(controller_->toAdd().empty());
    EXPECT_EQ(controller_->installed().size(), 1u);

    // Without an active screen there is nobody to tell.
    root_.hasActiveController = false;
    controller_->tileTapped(MercatorTile(8, areas[0].tile.x() + 1, areas[0].tile.y()));
    controller_->installSelectedData();
    EXPECT_EQ(root_.finished.size(), 1u);
}

TEST_F(OfflineDataControllerTest, AreasAreListedAsFewTiles) {
    struct Case {
        MercatorTile tapped;
        std::vector<MercatorTile> expected;
    };
    const MercatorTile eight = MercatorTile::fromLatLng(kVaduz, 8);
    const MercatorTile three = eight.parentAtZoom(3);
    const Case cases[] = {
        {eight.parentAtZoom(7), {eight.parentAtZoom(7)}},
        {eight.parentAtZoom(5), {eight.parentAtZoom(5)}},
        {eight, {eight}},
    };
    for (const Case& c : cases) {
        controller_->init();
        controller_->tileTapped(c.tapped);
        EXPECT_EQ(keys(controller_->toAddAreas()), keys(c.expected)) << c.tapped.toString("/");
        EXPECT_TRUE(controller_->installedAreas().empty());
        EXPECT_TRUE(controller_->toRemoveAreas().empty());
    }
    // All 256 areas of a zoom-4 tile make that tile; merging stops there.
    for (const MercatorTile& coarse : {eight.parentAtZoom(4), three}) {
        const auto all = coarse.descendantsAtZoom(8);
        EXPECT_EQ(
            keys(OfflineDataController::compactTiles(MercatorTileSet(all.begin(), all.end()), 5)),
            keys(coarse.descendantsAtZoom(4)));
    }
    // Three of four siblings stay as they are.
    MercatorTileSet three8;
    const auto siblings = eight.parent().children();
    three8.insert(siblings.begin(), siblings.begin() + 3);
    EXPECT_EQ(keys(OfflineDataController::compactTiles(three8, 5)), keys(three8));
    EXPECT_TRUE(OfflineDataController::compactTiles({}, 5).empty());
}

TEST_F(OfflineDataControllerTest, BorderTilesOutlineTheSelection) {
    controller_->init();
    const MercatorTile a = MercatorTile::fromLatLng(kVaduz, 8);
    controller_->tileTapped(a);
    for (int direction = 0; direction < 4; ++direction) {
        EXPECT_EQ(keys(controller_->borderTiles(direction)), keys(std::vector{a})) << direction;
    }
    // A 2 x 2 block: each side's two tiles.
    controller_->init();
    const MercatorTile nw = a.parent().firstChild();
    controller_->tileTapped(a.parent());
    const MercatorTile ne = nw.eastNeighbor();
    const MercatorTile sw = nw.southNeighbor();
    const MercatorTile se = nw.southEastNeighbor();
    EXPECT_EQ(keys(controller_->borderTiles(0)), keys(std::vector{nw, ne}));
    EXPECT_EQ(keys(controller_->borderTiles(1)), keys(std::vector{nw, sw}));
    EXPECT_EQ(keys(controller_->borderTiles(2)), keys(std::vector{sw, se}));
    EXPECT_EQ(keys(controller_->borderTiles(3)), keys(std::vector{ne, se}));
}

TEST_F(OfflineDataControllerTest, TapsOnTilesThatAreNoAreasAreIgnored) {
    controller_->init();
    for (const MercatorTile& t : {MercatorTile(9, 268, 180), MercatorTile(8, 256, 3),
                                  MercatorTile(8, -1, 3), MercatorTile::fromHash(-1)}) {
        controller_->tileTapped(t);
        EXPECT_FALSE(controller_->hasSelections()) << t.toString("/");
    }
}

TEST_F(OfflineDataControllerTest, OnlyAreasMeetingTheServedRegionsArePicked) {
    // Liechtenstein's box as the content server names it, beside the
    // Khumbu's: a coarse click picks only the areas that meet them.
    controller_->setServedAreas({LatLngBounds(9.47, 47.04, 9.63, 47.28),
                                 LatLngBounds(86.6, 27.85, 87.05, 28.05)});
    const MercatorTile vaduz = MercatorTile::fromLatLng(kVaduz, 8);
    struct Case {
        MercatorTile tapped;
        bool served;
        std::size_t picked;
    };
    const Case cases[] = {
        {vaduz.parentAtZoom(4), true, 2},  // 256 areas, two of them served
        {vaduz.parentAtZoom(7), true, 1},
        {vaduz, true, 1},
        {vaduz.eastNeighbor().eastNeighbor(), false, 0},  // beside the data
        {MercatorTile::fromLatLng(LatLng(0.5, 0.5), 5), false, 0},  // the sea
    };
    for (const Case& c : cases) {
        controller_->init();
        EXPECT_EQ(controller_->tileTapped(c.tapped), c.served) << c.tapped.toString("/");
        EXPECT_EQ(controller_->toAdd().size(), c.picked) << c.tapped.toString("/");
        EXPECT_EQ(controller_->hasSelections(), c.picked > 0);
    }
    // A box that only touches an area along its edge serves none of it.
    const LatLngBounds b = vaduz.bounds();
    controller_->setServedAreas({LatLngBounds(b.east, b.south, b.east + 1, b.north)});
    EXPECT_FALSE(controller_->isServed(vaduz));
    EXPECT_TRUE(controller_->isServed(vaduz.eastNeighbor()));
    // Regions not known: every area may be picked, as before.
    controller_->setServedAreas({});
    controller_->init();
    EXPECT_TRUE(controller_->tileTapped(vaduz.parentAtZoom(7)));
    EXPECT_EQ(controller_->toAdd().size(), 4u);
}

TEST_F(OfflineDataControllerTest, SizesBeforeAnyTapDoNothing) {
    controller_->init();
    controller_->onDownloadSizeCollected(123);
    controller_->collectSizes();
    EXPECT_EQ(controller_->toAddSize(), 123u);
    EXPECT_FALSE(controller_->hasDownloadTasks());
    EXPECT_TRUE(!root_.downloads || !root_.downloads->hasJob());
}

TEST_F(OfflineDataControllerTest, SizesOfStoredTilesAreKnownAtOnce) {
    const auto areas = MercatorTileManager::offlineAreasAround(kVaduz, 1);
    install(areas);
    controller_->init();
    controller_->onDownloadSizeCollected(55);
    controller_->tileTapped(areas[0].tile);  // remove a corner area
    controller_->collectSizes();
    uint64_t freed = 0;
    for (const auto& [kind, tiles] : controller_->toRemoveTiles()) {
        freed += 10 * tiles.size();
    }
    EXPECT_GT(freed, 0u);
    EXPECT_EQ(controller_->toRemoveSize(), freed);
    // Nothing to add: the collector reports 0 without any request.
    EXPECT_EQ(controller_->toAddSize(), 0u);
    EXPECT_FALSE(controller_->hasDownloadTasks());
    EXPECT_TRUE(root_.downloads->hasJob());
    EXPECT_NE(dynamic_cast<MercatorTileSizeCollectorJob*>(root_.downloads->job().get()), nullptr);
}

TEST_F(OfflineDataControllerTest, TheInstalledSizeCountsWhatTheWriteAheadLogHolds) {
    // A writer that stays open, as the tile stores do while the program runs:
    // its tiles lie in the log until a checkpoint.
    install(MercatorTileManager::offlineAreasAround(kVaduz, 0));
    const std::string path = TileInfo::containerPath(TileInfo::Dem);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "REPLACE INTO tiles (z, x, y, hash, file_version, version, data) "
                           "VALUES(11, 1, 1, 77, 11, 1, zeroblob(300000))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_GT(fs::file_size(path + "-wal"), 300000u);
    controller_->init();
    EXPECT_GE(controller_->installedSize(), 300000u);
    sqlite3_close(db);
}

TEST_F(OfflineDataControllerTest, TheCollectorNeverDisplacesARunningDownload) {
    controller_->init();
    const MercatorTile area = MercatorTile::fromLatLng(kVaduz, 8);
    controller_->tileTapped(area);
    controller_->collectSizes();
    const auto collector = root_.downloads->job();
    ASSERT_NE(dynamic_cast<MercatorTileSizeCollectorJob*>(collector.get()), nullptr);
    EXPECT_TRUE(controller_->hasDownloadTasks());  // archive headers to fetch

    // A download starts (and runs: its headers are out).
    controller_->installSelectedData();
    const auto download = root_.downloads->job();
    ASSERT_NE(download, collector);
    ASSERT_TRUE(root_.downloads->isDownloading());
    EXPECT_TRUE(controller_->isDownloading());
    controller_->tileTapped(area.eastNeighbor());
    controller_->collectSizes();
    EXPECT_EQ(root_.downloads->job(), download);

    // Once it has stopped, the collector takes over again.
    root_.downloads->cancelDownloads();
    EXPECT_FALSE(controller_->isDownloading());
    controller_->collectSizes();
    EXPECT_EQ(root_.downloads->job(), collector);
    EXPECT_TRUE(root_.downloads->hasDownloadTasks());
}

TEST_F(OfflineDataControllerTest, AReleasedControllerHearsNothingMore) {
    controller_->init();
    controller_->tileTapped(MercatorTile::fromLatLng(kVaduz, 8));
    controller_->collectSizes();
    std::vector<std::shared_ptr<DownloadTask>> out;
    while (root_.downloads->hasDownloadTasks()) {
        out.push_back(root_.downloads->popDownloadTask());
    }
    ASSERT_FALSE(out.empty());
    controller_->release();
    EXPECT_FALSE(controller_->hasDownloadTasks());
    EXPECT_TRUE(controller_->target().empty());
    // The controller goes away while the download controller still holds its
    // collector. Answers that would complete the collection (refused headers
    // leave nothing more to fetch) must not reach it.
    controller_.reset();
    const uint8_t bytes[256] = {};
    for (const auto& task : out) {
        root_.downloads->handleTaskSucceeded(task->id, ByteView{bytes, sizeof bytes}, 206);
    }
    EXPECT_FALSE(root_.downloads->isDownloading());
}

}  // namespace

TEST_F(OfflineDataControllerTest, InstallWithoutAPlaceGoesToTheMiddleOfTheAddedAreas) {
    // A cancelled first start has no journey: the panorama would stay blank
    // after the download. It goes amid the areas the person picked.
    root_.journey = nullptr;
    const MercatorTile a = MercatorTile::fromLatLng(kVaduz, 8);
    struct Case {
        std::vector<MercatorTile> taps;
        LatLng expected;
    };
    const LatLngBounds cell = a.parentAtZoom(7).bounds();
    const LatLngBounds far = MercatorTile(8, a.x() + 3, a.y()).bounds();
    const Case cases[] = {
        // A zoom-7 cell: the corner its four areas share.
        {{a.parentAtZoom(7)},
         LatLng((cell.south + cell.north) / 2, (cell.west + cell.east) / 2)},
        // Two areas apart: the middle lies in neither, so the middle of the
        // one nearer to it (the eastern, on a tie of distances).
        {{a, MercatorTile(8, a.x() + 3, a.y())},
         LatLng((far.south + far.north) / 2, (far.west + far.east) / 2)},
    };
    for (const Case& c : cases) {
        controller_->init();
        for (const MercatorTile& tap : c.taps) {
            controller_->tileTapped(tap);
        }
        controller_->installSelectedData();
        auto* job = dynamic_cast<MercatorTileDownloadJob*>(root_.downloads->job().get());
        ASSERT_NE(job, nullptr);
        ASSERT_NE(job->viewPoint(), nullptr);
        ASSERT_TRUE(job->viewPoint()->isValid());
        const MercatorTile holder = MercatorTile::fromLatLng(job->viewPoint()->latLng(), 8);
        EXPECT_TRUE(controller_->toAdd().contains(holder)) << holder.toString("/");
        EXPECT_NEAR(job->viewPoint()->latLng().latitude, c.expected.latitude, 1e-6);
        EXPECT_NEAR(job->viewPoint()->latLng().longitude, c.expected.longitude, 1e-6);
        root_.downloads.reset();
    }

    // A journey's own place stays the place to go, wherever the server has
    // data.
    root_.journey = std::make_shared<ViewPoint>(kVaduz, "Vaduz", 0);
    controller_->init();
    controller_->tileTapped(MercatorTile(8, a.x() + 3, a.y()));
    controller_->installSelectedData();
    auto* job = dynamic_cast<MercatorTileDownloadJob*>(root_.downloads->job().get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->viewPoint(), root_.journey);
    root_.downloads.reset();
    controller_->init();
    controller_->tileTapped(a.parentAtZoom(7));
    controller_->installSelectedData();
    root_.downloads->servedAreas({far});
    job = dynamic_cast<MercatorTileDownloadJob*>(root_.downloads->job().get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->viewPoint(), root_.journey);
}

TEST_F(OfflineDataControllerTest, InstallWithoutAPlaceLandsWhereTheServerHasData) {
    // The middle of a zoom-7 cell may lie outside the server's data: the
    // panorama would show no terrain there. Once the server names its
    // regions, the landing place moves into the part of the cell they cover.
    root_.journey = nullptr;
    const MercatorTile a = MercatorTile::fromLatLng(kVaduz, 8);
    const LatLngBounds cell = a.parentAtZoom(7).bounds();
    const LatLng middle((cell.south + cell.north) / 2, (cell.west + cell.east) / 2);
    const LatLngBounds area = a.bounds();  // the south-western one
    const LatLngBounds southHalf(area.west, area.south, area.east,
                                 (area.south + area.north) / 2);
    const LatLngBounds outside = MercatorTile(8, a.x() + 3, a.y()).bounds();
    // A region reaching from beyond the cell into its north-western area.
    const LatLngBounds northWest = MercatorTile(8, a.x() - a.x() % 2, a.y() - a.y() % 2).bounds();
    const LatLngBounds nearCorner(northWest.east - 0.2, northWest.south + 0.1,
                                  northWest.east - 0.1, northWest.south + 0.3);
    const LatLngBounds across(northWest.west - 1, northWest.south + 0.25, northWest.west + 0.5,
                              northWest.north + 1);
    struct Case {
        const char* what;
        std::vector<LatLngBounds> served;
        LatLng expected;
    };
    const Case cases[] = {
        {"a region holds the middle", {cell}, middle},
        {"half an area", {southHalf},
         LatLng((southHalf.south + southHalf.north) / 2, (southHalf.west + southHalf.east) / 2)},
        {"the nearer of two", {southHalf, outside, nearCorner},
         LatLng((nearCorner.south + nearCorner.north) / 2,
                (nearCorner.west + nearCorner.east) / 2)},
        {"the part inside the cell", {across},
         LatLng((northWest.south + 0.25 + northWest.north) / 2,
                (northWest.west + northWest.west + 0.5) / 2)},
        {"nothing of the cell: no better place", {outside}, middle},
    };
    for (const Case& c : cases) {
        controller_->init();
        controller_->tileTapped(a.parentAtZoom(7));
        controller_->installSelectedData();
        root_.downloads->servedAreas(c.served);
        auto* job = dynamic_cast<MercatorTileDownloadJob*>(root_.downloads->job().get());
        ASSERT_NE(job, nullptr) << c.what;
        ASSERT_NE(job->viewPoint(), nullptr) << c.what;
        EXPECT_NEAR(job->viewPoint()->latLng().latitude, c.expected.latitude, 1e-6) << c.what;
        EXPECT_NEAR(job->viewPoint()->latLng().longitude, c.expected.longitude, 1e-6) << c.what;
        root_.downloads.reset();
    }
}
