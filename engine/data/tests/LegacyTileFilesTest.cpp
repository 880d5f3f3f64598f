// Legacy file names and the selection of area tiles around a position.

#include "data/LegacyTileFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/AppPaths.h"
#include "core/Exceptions.h"
#include "data/LegacyTileManager.h"
#include "data/tests/TestSupport.h"

namespace {

TEST(LegacyTileFiles, NamesAndPaths) {
    AppPaths::set("/data/app", "/data/docs", "/data/cache");
    struct Case {
        TileInfo::Type kind;
        AreaTile tile;
        const char* name;
        const char* path;
    };
    // Tiles are given as row, column but named column first, three digits each. Both wrap at 256:
    // column 300 becomes 044 and row -1 becomes 255. Amenity shares the .met extension with Met
    // and is told apart by its folder alone.
    const Case cases[] = {
        {TileInfo::Dem, {94, 134}, "134094.xdem", "/data/app/tiles/dem/4/134094.xdem"},
        {TileInfo::Met, {139, 253}, "253139.met", "/data/app/tiles/met/253139.met"},
        {TileInfo::Met, {139, 256}, "000139.met", "/data/app/tiles/met/000139.met"},
        {TileInfo::Amenity, {-1, 300}, "044255.met", "/data/app/tiles/amenity/044255.met"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(legacyTileFileName(c.kind, LegacyTileInfo::baseName(c.tile)), c.name);
        EXPECT_EQ(legacyTilePath(c.kind, c.tile), c.path);
    }
    // A kind without a legacy folder throws instead of yielding a path that points nowhere useful.
    EXPECT_THROW(legacyTilePath(TileInfo::Ovt, AreaTile{94, 134}), LibraryException);
}

/// Shortest ground distance from the position to the tile, by sampling the
/// tile's outline and, when it holds the position, zero: an independent
/// estimate with local east scaled by the cosine of the latitude.
double bruteDistance(const WorldMeters& position, const AreaTile& tile) {
    const auto [low, high] = tileToBounds(tile);
    // The low edges belong to the tile and the high edges do not, so a position on a shared edge
    // lies in one tile only.
    if (position.y >= low.y && position.y < high.y && position.x >= low.x && position.x < high.x) {
        return 0.0;
    }
    double best = 1e30;
    const int n = 400;
    // Each of the four edges is sampled at 401 points, both corners included. The result can only
    // be slightly too long, never too short along the edge, which is why the caller leaves a
    // margin around the radius.
    for (int k = 0; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        const WorldMeters points[] = {
            {low.y + t * (high.y - low.y), low.x},
            {low.y + t * (high.y - low.y), high.x},
            {low.y, low.x + t * (high.x - low.x)},
            {high.y, low.x + t * (high.x - low.x)},
        };
        for (const WorldMeters& p : points) {
            const double dy = p.y - position.y;
            const double latitude =
                metersToLatLng(WorldMeters(0.5 * (p.y + position.y), 0)).latitude;
            // East-west metres shrink with latitude, so x is scaled by the cosine halfway between
            // the two points. At 47.1 degrees the factor is about 0.68, and 100 km of x count as
            // 68 km.
            const double dx = (p.x - position.x) * std::cos(latitude * M_PI / 180.0);
            best = std::min(best, std::hypot(dy, dx));
        }
    }
    return best;
}

TEST(LegacyTileFiles, RequiredTilesAgainstABruteForceDistance) {
    struct Case {
        LatLng position;
        float radius;
    };
    const Case cases[] = {
        {LatLng(47.10, 9.74), 312474.5625f},  // Rätikon, the legacy model's radius
        {LatLng(47.10, 9.74), 100000.0f},
        {LatLng(27.98, 86.83), 312474.5625f},
        {LatLng(-49.3, 69.5), 200000.0f},
        {LatLng(47.10, 9.74), 20000.0f},  // below the exact radius: two corners projected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.toString(1) + " r=" + std::to_string(c.radius));
        const WorldMeters p = latLngToMeters(c.position);
        const AreaTile centre = metersToTile(p);
        // Both ways of measuring must select the same tiles; only the band near the radius,
        // skipped below, may differ.
        for (bool exact : {true, false}) {
            const auto offsets = requiredLegacyTiles(p, true, exact, false, c.radius);
            ASSERT_FALSE(offsets.empty());
            EXPECT_EQ(offsets.front(), (AreaTile{0, 0}));  // sorted: own tile first
            // The offsets are relative to the position's own tile, so the centre is added before
            // measuring. The window covers 11 x 11 tiles; a tile listed beyond it would go
            // unnoticed.
            for (int i = -5; i <= 5; ++i) {
                for (int j = -5; j <= 5; ++j) {
                    const double d = bruteDistance(p, AreaTile{centre.row + i, centre.column + j});
                    // The band is 2 % of the radius to either side: about 6.2 km at 312 km and 400
                    // m at 20 km.
                    if (std::abs(d - c.radius) < 0.02 * c.radius) {
                        continue;  // too close to the edge for the rough estimate
                    }
                    const bool listed =
                        std::find(offsets.begin(), offsets.end(), AreaTile{i, j}) != offsets.end();
                    // Comparing the two flags catches a needed tile left out as well as a listed
                    // tile that is too far away.
                    EXPECT_EQ(listed, d < c.radius) << i << "," << j << " at " << d;
                }
            }
            // The order is by distance in whole tiles, not by ground distance, and ties may stand
            // in either order.
            for (std::size_t k = 1; k < offsets.size(); ++k) {
                EXPECT_LE(std::hypot(offsets[k - 1].row, offsets[k - 1].column),
                          std::hypot(offsets[k].row, offsets[k].column));
            }
        }
    }
}

TEST(LegacyTileFiles, ASmallCircleInsideATileStillNeedsThatTile) {
    // The middle of tile (94, 134): no corner is within a metre, yet the
    // position's own data lies in it.
    const auto [low, high] = tileToBounds(AreaTile{94, 134});
    const WorldMeters middle(0.5 * (low.y + high.y), 0.5 * (low.x + high.x));
    const std::vector<AreaTile> own = {AreaTile{0, 0}};
    // The list must be exactly the own tile: a radius of one metre reaches no neighbour, and a
    // test of the corners alone would return nothing.
    EXPECT_EQ(requiredLegacyTiles(middle, false, true, false, 1.0f), own);
    EXPECT_EQ(requiredLegacyTiles(middle, false, false, false, 1.0f), own);
}

TEST(LegacyTileFiles, ManagerFindsOnlyPresentFiles) {
    const std::string app = datatest::scratchDir("legacy-manager");
    AppPaths::set(app, app + "/docs", app + "/cache");
    // The folder has to exist first, because an ofstream creates a file but not its parent
    // directories.
    std::filesystem::create_directories(LegacyTileInfo::directory(TileInfo::Dem));
    const WorldMeters p = latLngToMeters(LatLng(47.10, 9.74));
    const AreaTile centre = metersToTile(p);
    const AreaTile present[] = {centre, {centre.row - 1, centre.column + 1}};
    for (const AreaTile& t : present) {
        std::ofstream(legacyTilePath(TileInfo::Dem, t)) << "x";
    }
    // A Met file of the centre does not count for Dem.
    std::filesystem::create_directories(LegacyTileInfo::directory(TileInfo::Met));
    // This cell has no Dem file, so a search that mixed up the kinds would return a third entry.
    std::ofstream(legacyTilePath(TileInfo::Met, AreaTile{centre.row + 1, centre.column})) << "x";
    LegacyTileManagerApp manager;
    // The radius spans many more cells than the two that have files. Cells without a file are left
    // out of the result, not entered as null, and the keys are absolute tiles, not offsets.
    const LegacyTiles found = manager.localTilesAround(TileInfo::Dem, p, 312474.5625f);
    ASSERT_EQ(found.size(), 2u);
    for (const AreaTile& t : present) {
        ASSERT_TRUE(found.count(t));
        EXPECT_EQ(found.at(t)->tile, t);
        EXPECT_EQ(found.at(t)->type, TileInfo::Dem);
    }
}

}  // namespace
