// The local plane and the visible-tile search: the plane's extent, cached
// tiles, level-of-detail limits by eye height, the far distance, the cover
// the search returns (no overlaps, the ground under the eye included) and the
// neighbour flags that stitch levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <tuple>

#include "core/Geodesy.h"
#include "core/LocalPlaneTables.h"
#include "render/LocalCoordsTileCache.h"
#include "render/PanoramaCamera.h"
#include "render/TilePolygons.h"

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
constexpr float kScreenFactor = 11.875f;  // a screen 800 points wide or more
const LatLng kVaduz(47.1394, 9.5219);

struct Search {
    LocalCoordsTileCache cache;
    PanoramaCamera camera{true};
    LocalCoordsTileCache::TileList tiles;

    explicit Search(const LatLng& origin = kVaduz) {
        cache.setOrigin(origin, 6);
        camera.setAspectRatio(16.0f / 9.0f);
        camera.setAzimuth(135.0f * kDegree);
    }

    void run(float fovDegrees, float eyeHeight, float far = LocalCoordsTileCache::kExtent) {
        camera.setFieldOfView(fovDegrees * kDegree);
        camera.setElevationOffset(eyeHeight);
        cache.findVisibleTiles(tiles, camera, false, camera.correctedAzimuth(),
                               camera.correctedAltitude(), camera.verticalFieldOfView(), far,
                               kScreenFactor, 1.0f);
    }

    int maxZoom() const {
        int z = 0;
        for (const auto& t : tiles) {
            z = std::max(z, t->tile().z());
        }
        return z;
    }
};

bool isAncestor(const MercatorTile& a, const MercatorTile& b) {
    if (a.z() >= b.z()) {
        return false;
    }
    const int shift = b.z() - a.z();
    return (b.x() >> shift) == a.x() && (b.y() >> shift) == a.y();
}

TEST(LocalCoordsTileCacheTest, PlaneSpansTheExtentAroundTheOrigin) {
    LocalCoordsTileCache cache;
    EXPECT_EQ(cache.rootZoom(), 6);
    EXPECT_EQ(cache.bounds(), LatLngBounds());
    cache.setOrigin(kVaduz, 6);
    const LatLngBounds b = cache.bounds();
    const double extent = LocalCoordsTileCache::kExtent;
    // About ±312 km: within a few per cent of the local degree lengths (the
    // plane's corners sit on other parallels than the origin).
    EXPECT_NEAR((b.north - b.south) / 2 * metersPerDegreeLatitude(kVaduz.latitude), extent,
                extent * 0.01);
    const double eastWest = (b.east - b.west) / 2 * metersPerDegreeLongitude(kVaduz.latitude);
    EXPECT_GE(eastWest, extent * 0.999);
    EXPECT_LE(eastWest, extent * 1.1);
    EXPECT_LT(b.west, kVaduz.longitude);
    EXPECT_GT(b.east, kVaduz.longitude);
}

TEST(LocalCoordsTileCacheTest, TilesAreBuiltOnceAndDroppedWithTheOrigin) {
    LocalCoordsTileCache cache;
    cache.setOrigin(kVaduz, 6);
    const MercatorTile m = MercatorTile::fromLatLng(kVaduz, 12);
    const auto a = cache.tile(m);
    EXPECT_EQ(cache.tile(m), a);
    EXPECT_EQ(cache.tileCount(), 1u);

    // The tile containing the origin contains (0, 0) of the local plane.
    EXPECT_TRUE(pointInPolygon({0.0f, 0.0f}, a->polygon()));
    // Its corners agree with the geodesy's conversion of its bounds.
    const auto expected =
        boundsToLocalCorners(latLngToMeters(kVaduz), m.bounds(), kVaduz.latitude);
    EXPECT_EQ(a->corners(), expected);

    const auto children = cache.children(*a);
    ASSERT_EQ(children.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(children[i]->tile(), m.children()[i]);
        EXPECT_EQ(children[i]->parentCorners(), a->corners());
    }
    EXPECT_EQ(cache.tileCount(), 5u);

    cache.setOrigin(LatLng(46.0, 8.0), 6);
    EXPECT_EQ(cache.tileCount(), 0u);
    cache.tile(m);
    cache.clear();
    EXPECT_EQ(cache.tileCount(), 0u);
}

TEST(LocalCoordsTileCacheTest, NoTilesWithoutAUsableOrigin) {
    Search north(LatLng(86.0, 10.0));
    north.run(45.0f, 2.0f);
    EXPECT_TRUE(north.tiles.empty());

    Search unset;
    unset.cache = LocalCoordsTileCache();
    unset.tiles.push_back(nullptr);  // the list is emptied in any case
    unset.run(45.0f, 2.0f);
    EXPECT_TRUE(unset.tiles.empty());
}

TEST(LocalCoordsTileCacheTest, DeepestZoomFollowsTheEyeHeight) {
    struct Case {
        float fov;
        float eyeHeight;
        int limit;
    };
    const Case cases[] = {{45.0f, 2.0f, 18}, {45.0f, 1000.0f, 18}, {60.0f, 8000.0f, 14},
                          {10.0f, 8000.0f, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fov << "° at " << c.eyeHeight << " m");
        Search s;
        s.run(c.fov, c.eyeHeight);
        ASSERT_FALSE(s.tiles.empty());
        EXPECT_LE(s.maxZoom(), c.limit);
        EXPECT_LE(s.tiles.size(), LocalCoordsTileCache::kMaxVisibleTiles);
        for (const auto& t : s.tiles) {
            EXPECT_GE(t->tile().z(), 8);
        }
    }
    // At the ground the tile under the eye is as fine as it gets.
    Search ground;
    ground.run(45.0f, 2.0f);
    EXPECT_EQ(ground.maxZoom(), 18);
}

TEST(LocalCoordsTileCacheTest, TilesBeyondTheFarDistanceAreDropped) {
    Search all;
    all.run(45.0f, 500.0f);
    Search near;
    near.run(45.0f, 500.0f, 40000.0f);
    ASSERT_FALSE(near.tiles.empty());
    EXPECT_LT(near.tiles.size(), all.tiles.size());
    for (const auto& t : near.tiles) {
        EXPECT_LT(t->minDistance(), 40000.0f);
    }
    for (const auto& t : all.tiles) {
        EXPECT_LT(t->minDistance(), LocalCoordsTileCache::kExtent);
    }
}

TEST(LocalCoordsTileCacheTest, ChosenTilesDoNotOverlapAndCoverTheEye) {
    for (const float eyeHeight : {2.0f, 1000.0f, 8000.0f}) {
        SCOPED_TRACE(eyeHeight);
        Search s;
        s.camera.setPosition({-1500.0f, 2500.0f});
        s.run(60.0f, eyeHeight);
        int underEye = 0;
        for (const auto& a : s.tiles) {
            for (const auto& b : s.tiles) {
                ASSERT_FALSE(a != b && (a->tile() == b->tile() || isAncestor(a->tile(), b->tile())))
                    << a->tile().toString(",") << " and " << b->tile().toString(",");
            }
            // The tile under the eye, by its exact corners (not the stretched polygon).
            const auto& c = a->corners();
            const std::vector<Vec2f> exact = {{c[0].second, c[0].first}, {c[1].second, c[1].first},
                                              {c[3].second, c[3].first}, {c[2].second, c[2].first}};
            underEye += pointInPolygon({2500.0f, -1500.0f}, exact) ? 1 : 0;
        }
        EXPECT_EQ(underEye, 1);
    }
}

TEST(LocalCoordsTileCacheTest, NeighbourFlagsFromTheChosenSets) {
    LocalCoordsTileCache cache;
    cache.setOrigin(kVaduz, 6);
    const MercatorTile t(12, 2156, 1436);
    // The western neighbour split into zoom 13: its south-east child chosen.
    cache.markSelected(*cache.tile(t.westNeighbor().lastChild()));
    // The eastern neighbour's parent chosen at zoom 11.
    cache.markSelected(*cache.tile(t.eastNeighbor().parent()));
    EXPECT_TRUE(cache.neighbourIsFiner(t.westNeighbor()));
    EXPECT_TRUE(cache.neighbourIsCoarser(t.eastNeighbor()));
    EXPECT_FALSE(cache.neighbourIsFiner(t.eastNeighbor()));
    EXPECT_FALSE(cache.neighbourIsCoarser(t.westNeighbor()));
    EXPECT_FALSE(cache.neighbourIsFiner(t.northNeighbor()));

    // Only zooms 8..19 are remembered.
    const MercatorTile deep(20, 0, 0);
    cache.markSelected(*cache.tile(deep));
    EXPECT_FALSE(cache.neighbourIsFiner(deep.parent()));
}

TEST(LocalCoordsTileCacheTest, SearchSetsTheFlagsOfLevelChanges) {
    Search s;
    s.run(45.0f, 2.0f);
    std::set<std::tuple<int, int, int>> chosen;
    for (const auto& t : s.tiles) {
        chosen.insert({t->tile().z(), t->tile().x(), t->tile().y()});
    }
    const auto has = [&](const MercatorTile& m) { return chosen.count({m.z(), m.x(), m.y()}) > 0; };
    int finer = 0, coarser = 0;
    for (const auto& t : s.tiles) {
        const MercatorTile& m = t->tile();
        const MercatorTile neighbours[4] = {m.northNeighbor(), m.eastNeighbor(), m.southNeighbor(),
                                            m.westNeighbor()};
        for (int side = 0; side < 4; ++side) {
            const bool isFiner = t->edgeFlags[LocalCoordsTile::kFinerNorth + side];
            const bool isCoarser = t->edgeFlags[LocalCoordsTile::kCoarserNorth + side];
            // A side is never both; a same-level neighbour sets neither.
            EXPECT_FALSE(isFiner && isCoarser);
            if (has(neighbours[side])) {
                EXPECT_FALSE(isFiner || isCoarser);
            }
            EXPECT_EQ(isCoarser, has(neighbours[side].parent()));
            finer += isFiner;
            coarser += isCoarser;
        }
    }
    // A view from the ground mixes many levels.
    EXPECT_GT(finer, 0);
    EXPECT_GT(coarser, 0);
}

}  // namespace
