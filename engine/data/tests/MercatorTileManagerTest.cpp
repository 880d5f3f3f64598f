/*
 * Checks which tiles are selected around a position and how the offline base class hands out
 * writers and local tiles. The selection tests call static functions and compare counts, order and
 * zoom ranges, so they touch no files. The storage tests prepare a minimal subclass in a scratch
 * folder, because writers exist only for kinds that have a container. They also depend on the
 * process-wide map source, which decides whether prepare creates the Ovt container.
 */
#include "data/MercatorTileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/DebugSettings.h"
#include "core/Geodesy.h"

namespace {

/// The offline base with the app's answers left empty.
class TestManager final : public MercatorTileManagerOffline {
public:
    // These three overrides make the class concrete; the tests below don't call them directly.
    bool isAreaMissing(const ViewPoint&) override { return true; }
    bool isElevationMissing(const ViewPoint&) override { return true; }
    std::map<TileInfo::Type, std::vector<MercatorTile>> tilesForAreas(
        const std::vector<OfflineDataArea>&) override {
        return {};
    }
};

/// A reader that holds a fixed set of tiles and counts its questions.
class FakeReader final : public LocalTilesReader {
public:
    explicit FakeReader(bool all) : all_(all) {}
    // The tile is ignored: the reader holds everything or nothing, so what localTilesAround
    // returns depends on its own selection alone.
    bool exists(const MercatorTile&) override {
        ++asked;
        return all_;
    }
    int64_t count() override { return 0; }
    void logTiles() override {}
    int asked = 0;

private:
    bool all_;
};

// In world metres, as the selection functions take it. Where a test needs degrees it repeats the
// same position as a LatLng.
const WorldMeters kVaduz = latLngToMeters(LatLng(47.14, 9.52));

TEST(TileSelection, RequiredKinds) {
    using K = std::vector<TileInfo::Type>;
    // The flag adds Amenity, and 1 as the second argument adds Ovt where 2 does not. The vectors
    // are compared element by element, so the order of the kinds is fixed too.
    EXPECT_EQ(MercatorTileManager::requiredTileTypes(false, 2), (K{TileInfo::Dem, TileInfo::Met}));
    EXPECT_EQ(MercatorTileManager::requiredTileTypes(true, 1),
              (K{TileInfo::Dem, TileInfo::Met, TileInfo::Amenity, TileInfo::Ovt}));
    EXPECT_EQ(MercatorTileManager::requiredTileTypes(false, 1),
              (K{TileInfo::Dem, TileInfo::Met, TileInfo::Ovt}));
}

TEST(TileSelection, TilesAroundWithoutFilterCoverBoxAndRing) {
    std::vector<MercatorTile> tiles;
    const float radius = 20000.0f;
    MercatorTileManager::tilesAround(tiles, kVaduz, 11, false, radius);
    const LatLngBounds box = boundsAround(LatLng(47.14, 9.52), false, radius);
    const MercatorTile a = MercatorTile::fromLatLng(box.north, box.west, 11);
    const MercatorTile b = MercatorTile::fromLatLng(box.south, box.east, 11);
    // The box covers b.x - a.x + 1 columns and the ring adds one on either side, hence + 3; a box
    // from column 1071 to 1073 gives 5. Rows count the same way. The assertion also guards the
    // element accesses below.
    ASSERT_EQ(tiles.size(), static_cast<std::size_t>((b.x() - a.x() + 3) * (b.y() - a.y() + 3)));
    EXPECT_EQ(tiles.front(), MercatorTile(11, a.x() - 1, a.y() - 1));
    // The second tile is one row further in the same column: the list runs column by column,
    // unlike that of offlineAreasAround.
    EXPECT_EQ(tiles[1], MercatorTile(11, a.x() - 1, a.y()));
    EXPECT_EQ(tiles.back(), MercatorTile(11, b.x() + 1, b.y() + 1));

    std::vector<MercatorTile> filtered;
    MercatorTileManager::tilesAround(filtered, kVaduz, 11, true, radius);
    // The filter has to drop some tiles of the plain selection but may not empty it.
    EXPECT_LT(filtered.size(), tiles.size());
    EXPECT_GT(filtered.size(), 0u);
}

TEST(TileSelection, AntimeridianWraps) {
    std::vector<MercatorTile> tiles;
    // The position lies in column 255, the last of zoom 8, and 20 km further east is beyond 180°.
    // The box therefore ends in column 0 and its ring in column 1, not in 256 and 257.
    MercatorTileManager::tilesAround(tiles, latLngToMeters(LatLng(0.1, 179.99)), 8, false,
                                     20000.0f);
    bool sawWest = false;
    for (const MercatorTile& t : tiles) {
        EXPECT_GE(t.x(), 0);
        EXPECT_LT(t.x(), 256);
        sawWest = sawWest || t.x() < 5;
    }
    EXPECT_TRUE(sawWest);
}

TEST(TileSelection, Pyramids) {
    const auto dem = MercatorTileManager::tilePyramidAround(kVaduz, TileInfo::Dem);
    ASSERT_FALSE(dem.empty());
    // The finest zoom comes first and the coarsest last.
    EXPECT_EQ(dem.front().z(), 11);
    EXPECT_EQ(dem.back().z(), 8);
    std::set<int> zooms;
    for (const auto& t : MercatorTileManager::tilePyramidAround(kVaduz, TileInfo::Met)) {
        zooms.insert(t.z());
    }
    EXPECT_EQ(zooms, std::set<int>{8});
    // The set is used again, so the Met zoom must go before the Ovt zooms are collected.
    zooms.clear();
    for (const auto& t : MercatorTileManager::tilePyramidAround(kVaduz, TileInfo::Ovt)) {
        zooms.insert(t.z());
    }
    EXPECT_EQ(zooms, (std::set<int>{8, 9, 10, 11, 12, 13, 14}));
    // The tile under the position is among its own zoom's tiles.
    const MercatorTile own = MercatorTile::fromLatLng(LatLng(47.14, 9.52), 11);
    EXPECT_NE(std::find(dem.begin(), dem.end(), own), dem.end());
}

TEST(TileSelection, OfflineAreasAround) {
    const auto one = MercatorTileManager::offlineAreasAround(LatLng(47.3508, 8.4908), 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].tile, MercatorTile(8, 134, 89));
    // A radius r gives (2r + 1)² areas, here 25, listed row by row from the north-west: 134 - 2 =
    // 132 and 89 - 2 = 87 for the first, then the next column of the same row.
    const auto many = MercatorTileManager::offlineAreasAround(LatLng(47.3508, 8.4908), 2);
    ASSERT_EQ(many.size(), 25u);
    EXPECT_EQ(many[0].tile, MercatorTile(8, 132, 87));
    EXPECT_EQ(many[1].tile, MercatorTile(8, 133, 87));
    EXPECT_EQ(many[24].tile, MercatorTile(8, 136, 91));
    // A negative radius is no error, it selects nothing.
    EXPECT_TRUE(MercatorTileManager::offlineAreasAround(LatLng(47, 8), -1).empty());
}

TEST(MercatorTileManagerOffline, WritersAndLocalTiles) {
    const std::string app = datatest::scratchDir("tile-manager");
    AppPaths::set(app, app + "/docs", app + "/cache");
    TestManager manager;
    // Relies on the map source not being OrvantaOvt at this point: prepare would then create the
    // Ovt container, and the null writer expected below would not be null.
    manager.prepare();
    const auto dem = manager.localTilesWriter(TileInfo::Dem);
    ASSERT_TRUE(dem);
    // The same pointer comes back, so users of a kind share one writer.
    EXPECT_EQ(manager.localTilesWriter(TileInfo::Dem), dem);
    EXPECT_EQ(manager.localTilesWriter(TileInfo::Ovt), nullptr);
    createLocalTilesIfMissing(TileInfo::Ovt);
    // A missing container is not remembered for the session: once it
    // exists, its writer is made (and then kept).
    const auto ovt = manager.localTilesWriter(TileInfo::Ovt);
    ASSERT_TRUE(ovt);
    EXPECT_EQ(manager.localTilesWriter(TileInfo::Ovt), ovt);
    EXPECT_TRUE(manager.allTiles(TileInfo::Ovt).empty());
    // The base class has no store of areas. Adding and touching areas must still be possible and
    // simply pass without one.
    EXPECT_EQ(manager.offlineDataAreas(), nullptr);
    manager.addOfflineAreas({OfflineDataArea(1, 2, "")});
    manager.touchArea(LatLng(1, 2));

    const uint8_t blob[] = {0, 11, 0, 0};
    dem->add(MercatorTile(11, 1, 1), TileVersion{11, 0}, blob, 4);
    // A tile added through the shared writer shows up in the manager's list at once.
    EXPECT_EQ(manager.allTiles(TileInfo::Dem), std::vector<MercatorTile>{MercatorTile(11, 1, 1)});

    FakeReader none(false);
    EXPECT_TRUE(MercatorTileManagerOffline::localTilesAround(TileInfo::Dem, none, kVaduz).empty());
    FakeReader every(true);
    const auto found = MercatorTileManagerOffline::localTilesAround(TileInfo::Dem, every, kVaduz);
    const auto pyramid = MercatorTileManager::tilePyramidAround(kVaduz, TileInfo::Dem);
    // The result is keyed by tile, so a tile that the pyramid lists twice would be found once.
    // Distinct hashes are therefore counted, not the length of the pyramid.
    const std::set<int64_t> distinct = [&] {
        std::set<int64_t> s;
        for (const auto& t : pyramid) {
            s.insert(t.hash());
        }
        return s;
    }();
    EXPECT_EQ(found.size(), distinct.size());
    for (const auto& [tile, info] : found) {
        EXPECT_EQ(info->tile, tile);
        EXPECT_EQ(info->type, TileInfo::Dem);
    }
}

TEST(MercatorTileManagerOffline, PrepareFollowsTheMapSource) {
    const std::string app = datatest::scratchDir("tile-manager-ovt");
    AppPaths::set(app, app + "/docs", app + "/cache");
    DebugSettings::mapTileSource = MapTileSource::OrvantaOvt;
    TestManager manager;
    manager.prepare();
    // Put back right after prepare, as no fixture resets it for the tests that follow. The
    // containers are on disk by then, so the checks below don't need the setting.
    DebugSettings::mapTileSource = MapTileSource::None;
    EXPECT_TRUE(std::filesystem::exists(TileInfo::containerPath(TileInfo::Dem)));
    EXPECT_TRUE(std::filesystem::exists(TileInfo::containerPath(TileInfo::Met)));
    EXPECT_TRUE(std::filesystem::exists(TileInfo::containerPath(TileInfo::Ovt)));
    // The Amenity container does not follow from the map source.
    EXPECT_FALSE(std::filesystem::exists(TileInfo::containerPath(TileInfo::Amenity)));
}

}  // namespace
