/*
 * Checks how the app's tile manager decides which tile kinds it keeps, creates their containers
 * and the store of offline areas, and works out the tiles that cover an area. The fixture tests
 * point the process-wide AppPaths at a scratch folder and then go through prepare, which creates
 * the files that later calls open. What lands on disk is read back with the sqlite3 command line
 * tool, so the engine's own reading code is not what confirms its writing. The tests at the end
 * call static functions and need neither folder nor manager.
 */
#include "data/MercatorTileManagerOfflineApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/DebugSettings.h"
#include "core/Exceptions.h"
#include "core/ViewPoint.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "testsupport/LogCapture.h"

namespace fs = std::filesystem;

namespace {

const LatLng kVaduz(47.14, 9.52);

class OfflineAppTest : public ::testing::Test {
protected:
    // The folder carries the test's name, so files left by one test cannot satisfy the
    // expectations of another. The paths must be set before a manager is prepared, as the
    // containers are created below them.
    void SetUp() override {
        app_ =
            datatest::scratchDir(std::string("offline-app-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
        DebugSettings::mapTileSource = MapTileSource::None;
    }
    // The map source is a process-wide static: a test that leaves OrvantaOvt in it would add a
    // kind to what later tests get from prepare.
    void TearDown() override { DebugSettings::mapTileSource = MapTileSource::None; }

    // The query is wrapped in double quotes for the shell, so text literals inside it need single
    // quotes, and the path is passed unquoted. The tool prints one line per row with the columns
    // joined by "|", which is the form the expectations compare with. As a separate connection it
    // sees committed rows only.
    static std::string sql(const std::string& path, const std::string& query) {
        return datatest::run("sqlite3 " + path + " \"" + query + "\"");
    }

    std::string app_;
};

using Kinds = std::vector<TileInfo::Type>;

TEST_F(OfflineAppTest, PrepareCreatesTheStoreAndTheContainersOfTheKindsKept) {
    struct Case {
        bool amenities;
        MapTileSource source;
        Kinds kinds;
    };
    const Case cases[] = {
        {false, MapTileSource::None, {TileInfo::Dem, TileInfo::Met}},
        {true, MapTileSource::None, {TileInfo::Dem, TileInfo::Met, TileInfo::Amenity}},
        {true,
         MapTileSource::OrvantaOvt,
         {TileInfo::Dem, TileInfo::Met, TileInfo::Amenity, TileInfo::Ovt}},
    };
    for (const Case& c : cases) {
        // Each case must start without a store, otherwise the containers of the case before would
        // still be there and the creation message would not appear.
        fs::remove_all(app_ + "/ovtiles");
        DebugSettings::mapTileSource = c.source;
        MercatorTileManagerOfflineApp manager([&] { return c.amenities; });
        EXPECT_EQ(manager.requiredKinds(), c.kinds);
        const std::string areas = TileInfo::offlineAreasPath();
        {
            // The capture ends with this block, so the one for the second preparation starts
            // without the first one's creation messages.
            const LogCapture log;
            manager.prepare();
            EXPECT_TRUE(log.contains("[D] tilemanager: create offlinedata " + areas));
        }
        // The exact schema is compared because files already on a device depend on it. The unique
        // index on hash means that an area can have one row at most.
        EXPECT_EQ(sql(areas, ".schema"),
                  "CREATE TABLE offlineareas (z integer, x integer, y integer, hash integer, "
                  "accesseddate text);\n"
                  "CREATE UNIQUE INDEX offlinearea_index on offlineareas (hash);\n");
        // All four kinds are looked at, not just the kept ones, so a container created without
        // need fails as well.
        for (auto kind : {TileInfo::Dem, TileInfo::Met, TileInfo::Amenity, TileInfo::Ovt}) {
            const bool kept = std::find(c.kinds.begin(), c.kinds.end(), kind) != c.kinds.end();
            EXPECT_EQ(fs::exists(TileInfo::containerPath(kind)), kept) << TileInfo::typeName(kind);
        }
        // Everything exists now: a second preparation creates nothing.
        const LogCapture again;
        manager.prepare();
        EXPECT_FALSE(again.contains("create offlinedata"));
        EXPECT_FALSE(again.contains("create localtiles"));
    }
}

TEST_F(OfflineAppTest, StoreThatCannotBeCreatedFailsAndIsRetried) {
    // A plain file where the tile folder belongs: nothing can be created.
    std::ofstream(app_ + "/ovtiles") << "in the way";
    // One manager serves for the failure and for the retry: a failed creation must not be
    // remembered, or the second prepare would do nothing.
    MercatorTileManagerOfflineApp manager;
    EXPECT_THROW(manager.prepare(), IOException);
    EXPECT_FALSE(fs::exists(TileInfo::containerPath(TileInfo::Dem)));
    // Asking for the areas reports the failure by exception as well; a null result would hide it
    // from the caller.
    EXPECT_THROW(manager.offlineDataAreas(), IOException);

    fs::remove(app_ + "/ovtiles");
    manager.prepare();
    EXPECT_TRUE(fs::exists(TileInfo::offlineAreasPath()));
    EXPECT_TRUE(fs::exists(TileInfo::containerPath(TileInfo::Dem)));
    ASSERT_NE(manager.offlineDataAreas(), nullptr);
    EXPECT_TRUE(manager.offlineDataAreas()->all().empty());
}

TEST_F(OfflineAppTest, WithoutApplicationFolderNothingIsOpenedElsewhere) {
    // Replaces the valid paths from SetUp with empty ones; the SetUp of the next test sets its own
    // again. The two calls must fail independently, so offlineDataAreas may not count on prepare
    // having thrown before.
    AppPaths::set("", "", "");
    MercatorTileManagerOfflineApp manager;
    EXPECT_THROW(manager.prepare(), IOException);
    EXPECT_THROW(manager.offlineDataAreas(), IOException);
}

TEST_F(OfflineAppTest, AreasAreRecordedCheckedAndTouched) {
    MercatorTileManagerOfflineApp manager;
    manager.prepare();
    const ViewPoint here(kVaduz, "", 0);
    // This position lies in zoom-8 tile 132/91. The areas added below span columns 133 to 135 and
    // rows 88 to 90 around 134/89, so it is just outside them.
    const ViewPoint far(LatLng(46.0, 7.0), "", 0);
    EXPECT_TRUE(manager.isAreaMissing(here));

    manager.addOfflineAreas(MercatorTileManager::offlineAreasAround(kVaduz, 1));
    EXPECT_FALSE(manager.isAreaMissing(here));
    EXPECT_TRUE(manager.isAreaMissing(far));
    const std::string path = TileInfo::offlineAreasPath();
    // A radius of 1 gives 3 x 3 = 9 areas. SQLite's date('now') is the UTC day, so the store has
    // to write UTC days too.
    EXPECT_EQ(sql(path, "SELECT count(*) FROM offlineareas WHERE accesseddate = date('now');"),
              "9\n");

    // The area holding the position gets today's date again; the others keep theirs.
    sql(path, "UPDATE offlineareas SET accesseddate = '2001-01-01';");
    manager.touchArea(kVaduz);
    const MercatorTile tile = MercatorTile::fromLatLng(kVaduz, 8);
    // For this position the expected row reads "134|89".
    EXPECT_EQ(sql(path, "SELECT x, y FROM offlineareas WHERE accesseddate = date('now');"),
              std::to_string(tile.x()) + "|" + std::to_string(tile.y()) + "\n");
    EXPECT_EQ(sql(path, "SELECT count(*) FROM offlineareas WHERE accesseddate = '2001-01-01';"),
              "8\n");
}

TEST_F(OfflineAppTest, ElevationMissingAroundAViewpoint) {
    const ViewPoint here(kVaduz, "", 0);
    {
        // No elevation container when first asked: missing, and it stays so
        // for this manager (the writer cache keeps the answer).
        MercatorTileManagerOfflineApp early;
        EXPECT_TRUE(early.isElevationMissing(here));
        early.prepare();
        // The container that prepare creates holds no tiles, so elevation is missing here with or
        // without a writer, as the check on the second manager below shows.
        EXPECT_TRUE(early.isElevationMissing(here));
    }
    MercatorTileManagerOfflineApp manager;
    manager.prepare();
    auto writer = manager.localTilesWriter(TileInfo::Dem);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(manager.isElevationMissing(here));

    std::vector<MercatorTile> needed;
    // The same selection that the check is measured against: zoom 11, unfiltered, 25 km around the
    // position. Storing exactly these tiles shows that they are enough, and removing single ones
    // shows that they are needed.
    MercatorTileManager::tilesAround(needed, latLngToMeters(kVaduz), 11, false, 25000.0f);
    // Nine tiles would be a box within one tile plus its ring. More than that means the box spans
    // several tiles, and the first, middle and last index differ.
    ASSERT_GT(needed.size(), 9u);
    const uint8_t blob[] = {0, 11, 0, 1};
    for (const MercatorTile& tile : needed) {
        writer->add(tile, TileVersion{11, 1}, blob, sizeof blob);
    }
    EXPECT_FALSE(manager.isElevationMissing(here));
    // Any one of them gone, first, middle or last, counts.
    for (const std::size_t i : {std::size_t{0}, needed.size() / 2, needed.size() - 1}) {
        writer->remove(needed[i]);
        EXPECT_TRUE(manager.isElevationMissing(here)) << needed[i].toString("/");
        // The tile is put back so that the next round again has exactly one gap. The manager has
        // to look at the container on each call, as its answer changes between calls.
        writer->add(needed[i], TileVersion{11, 1}, blob, sizeof blob);
    }
    EXPECT_FALSE(manager.isElevationMissing(here));
}

TEST_F(OfflineAppTest, TilesForNoAreasHaveAnEntryPerKind) {
    DebugSettings::mapTileSource = MapTileSource::OrvantaOvt;
    MercatorTileManagerOfflineApp manager([] { return true; });
    const auto tiles = manager.tilesForAreas({});
    // Amenities and the map source are both switched on, so all four kinds are required. An empty
    // list per kind lets callers look up a required kind without testing for its presence.
    ASSERT_EQ(tiles.size(), 4u);
    for (const auto& [kind, list] : tiles) {
        EXPECT_TRUE(list.empty()) << TileInfo::typeName(kind);
    }
    // A kind given twice is there once.
    const auto twice = MercatorTileManagerOfflineApp::collectTilesForAreas(
        MercatorTileManager::offlineAreasAround(kVaduz, 0), {TileInfo::Met, TileInfo::Met});
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_FALSE(twice.at(TileInfo::Met).empty());
}

/// The tiles of a zoom that a kind's list holds, as (x, y).
std::set<std::pair<int, int>> atZoom(const std::vector<MercatorTile>& tiles, int zoom) {
    std::set<std::pair<int, int>> out;
    for (const MercatorTile& t : tiles) {
        if (t.z() == zoom) {
            out.emplace(t.x(), t.y());
        }
    }
    return out;
}

TEST(OfflineAppTiles, AreasAreCoveredWithATwoTileMarginPerZoom) {
    struct Case {
        TileInfo::Type kind;
        int top;
    };
    // One area, the zoom-8 tile 134/89.
    const std::vector<OfflineDataArea> areas{OfflineDataArea(kVaduz, "")};
    const MercatorTile area = areas[0].tile;
    for (const Case c :
         {Case{TileInfo::Dem, 11}, Case{TileInfo::Met, 8}, Case{TileInfo::Ovt, 14}}) {
        const auto tiles = MercatorTileManagerOfflineApp::tilesForAreasOfKind(areas, c.kind);
        std::set<std::tuple<int, int, int>> distinct;
        for (const MercatorTile& t : tiles) {
            distinct.emplace(t.z(), t.x(), t.y());
            EXPECT_GE(t.z(), 8);
            EXPECT_LE(t.z(), c.top);
        }
        EXPECT_EQ(distinct.size(), tiles.size()) << "each tile once";
        for (int z = 8; z <= c.top; ++z) {
            const auto present = atZoom(tiles, z);
            // An area is one zoom-8 tile, so it spans n x n tiles at zoom z: 8 x 8 at zoom 11,
            // with columns 134 * 8 = 1072 to 1079.
            const int n = 1 << (z - 8);
            // The margin is two tiles of the zoom (of zoom 12 for the finer
            // map tiles), measured at the equator: at 47° about three.
            const int ring = c.kind == TileInfo::Ovt && z > 12 ? 2 << (z - 12) : 2;
            // The ring must be there in full and the outer limit may not be passed; what lies
            // between is left open. At zoom 14 the ring is 2 << 2 = 8 tiles and the limit 16, so
            // columns 8568 to 8647 are required and 8560 to 8655 allowed.
            const int outer = c.kind == TileInfo::Ovt && z > 12 ? 4 << (z - 12) : 4;
            for (int x = area.x() * n - ring; x < (area.x() + 1) * n + ring; ++x) {
                for (int y = area.y() * n - ring; y < (area.y() + 1) * n + ring; ++y) {
                    EXPECT_TRUE(present.contains({x, y})) << z << "/" << x << "/" << y;
                }
            }
            for (const auto& [x, y] : present) {
                EXPECT_GE(x, area.x() * n - outer) << z;
                EXPECT_LT(x, (area.x() + 1) * n + outer) << z;
                EXPECT_GE(y, area.y() * n - outer) << z;
                EXPECT_LT(y, (area.y() + 1) * n + outer) << z;
            }
        }
    }
}

TEST(OfflineAppTiles, AnAreaAtTheAntimeridianTakesTilesOfBothSides) {
    // The easternmost zoom-8 column, near the equator (Fiji's longitude).
    const std::vector<OfflineDataArea> areas{OfflineDataArea(255, 140, "")};
    const auto tiles = MercatorTileManagerOfflineApp::tilesForAreasOfKind(areas, TileInfo::Dem);
    for (int z = 8; z <= 11; ++z) {
        const auto present = atZoom(tiles, z);
        // The margin east of the last column would be numbered 2048 and up at zoom 11, where the
        // columns end at 2047. It has to come back as columns 0 and up.
        const int last = (1 << z) - 1;
        bool east = false;
        bool west = false;
        for (const auto& [x, y] : present) {
            EXPECT_GE(x, 0);
            EXPECT_LE(x, last);
            east = east || x == last;
            // Either of the first two columns proves the wrap; the last column belongs to the area
            // itself.
            west = west || x == 0 || x == 1;
        }
        EXPECT_TRUE(east) << z;
        EXPECT_TRUE(west) << z;
    }
}

}  // namespace
