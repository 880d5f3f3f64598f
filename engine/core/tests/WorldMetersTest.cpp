/*
 * Checks the linear mapping between degrees and world metres, and the tiles, bounds, differences
 * and grid sizes built on it. Y is measured southwards from a notional latitude of 180 and X
 * eastwards from longitude -180, each spanning one earth circumference over 360 degrees. Tile
 * tests feed positions through both the degree and the metre route, which must agree.
 */
#include "core/WorldMeters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WorldMetersTest, ForwardAndBack) {
    const LatLng p(47.3508, 8.4908);
    const WorldMeters m = latLngToMeters(p);
    EXPECT_NEAR(m.y, (180 - 47.3508) * 40075016.68557849 / 360, 1e-6);
    EXPECT_NEAR(m.x, (8.4908 + 180) * 40075016.68557849 / 360, 1e-6);
    const LatLng back = metersToLatLng(m);
    EXPECT_NEAR(back.latitude, p.latitude, 1e-12);
    EXPECT_NEAR(back.longitude, p.longitude, 1e-12);
    // Valid positions lie in [C/4, 3C/4] of Y.
    EXPECT_NEAR(latLngToMeters(LatLng(90, 0)).y, kEarthCircumference / 4, 1e-6);
    EXPECT_NEAR(latLngToMeters(LatLng(-90, 0)).y, 3 * kEarthCircumference / 4, 1e-6);
    EXPECT_NEAR(1.0 / kDegreesPerMeter * 8.983152841195214e-6, 1.0, 1e-12);
}

// The world is 256 tiles each way. Latitude 47.3508 gives (180 - 47.3508) / 360 * 256 = 94.3, so
// row 94; longitude 8.4908 gives 134.04, so column 134.
TEST(WorldMetersTest, AreaTiles) {
    struct Case {
        LatLng position;
        AreaTile tile;
    };
    const Case cases[] = {
        {{47.3508, 8.4908}, {94, 134}},    {{0.0, 0.0}, {128, 128}}, {{0.0, -180.0}, {128, 0}},
        {{-0.0001, 179.9999}, {128, 255}}, {{85.0, 0.0}, {67, 128}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(latLngToTile(c.position), c.tile) << c.position.toDefaultString();
        EXPECT_EQ(metersToTile(latLngToMeters(c.position)), c.tile);
    }
    // Indices round down, not towards zero, so a position just outside the grid gets -1 instead of
    // sharing tile 0.
    EXPECT_EQ(metersToTile(WorldMeters(-1.0, -0.5)), (AreaTile{-1, -1}));
    // Absurd input clamps instead of overflowing the index.
    EXPECT_EQ(metersToTile(WorldMeters(1e300, NAN)).row, INT32_MAX);
    // NaN needs its own handling, because converting it straight to an integer is undefined in
    // C++.
    EXPECT_EQ(metersToTile(WorldMeters(1e300, NAN)).column, INT32_MIN);
}

TEST(WorldMetersTest, TileBoundsUseSinglePrecisionEdges) {
    // The edges are computed in float, where products of this size are so coarse that the upper
    // edge lands on a whole metre. Exact equality is meant: computing them in double would change
    // the values.
    const auto [min, max] = tileToBounds(AreaTile{94, 134});
    EXPECT_EQ(min.y, static_cast<double>(94.0f * 40075016.0f * (1.0f / 256.0f)));
    EXPECT_EQ(min.x, static_cast<double>(134.0f * 40075016.0f * (1.0f / 256.0f)));
    EXPECT_EQ(max.y, static_cast<double>(95.0f * 40075016.0f * (1.0f / 256.0f)));
    EXPECT_EQ(max.x, static_cast<double>(135.0f * 40075016.0f * (1.0f / 256.0f)));
    // Not the exact multiples of the tile size.
    EXPECT_NE(min.y, 94 * kAreaTileSize);
    EXPECT_NEAR(min.y, 94 * kAreaTileSize, 20.0);
    const LatLng p(47.3508, 8.4908);
    const WorldMeters m = latLngToMeters(p);
    EXPECT_TRUE(min.y <= m.y && m.y < max.y && min.x <= m.x && m.x < max.x);
}

// The difference is the first point minus the second, with X wrapped to at most half the
// circumference. From 179.9 to -179.9 the plain result is 359.8 degrees, which wraps to -0.2.
TEST(WorldMetersTest, ProjectedDeltaTakesTheShortWayAcrossTheAntimeridian) {
    struct Case {
        LatLng a, b;
        double dx;
    };
    const double perDegree = kEarthCircumference / 360;
    const Case cases[] = {
        {{10, 179.9}, {10, -179.9}, -0.2 * perDegree},
        {{10, -179.9}, {10, 179.9}, 0.2 * perDegree},
        {{10, 10}, {10, 9}, perDegree},
        {{10, 90}, {10, -89}, -181 * perDegree + kEarthCircumference},
    };
    for (const auto& c : cases) {
        const WorldMeters d = projectedDelta(latLngToMeters(c.a), latLngToMeters(c.b));
        EXPECT_NEAR(d.x, c.dx, 1e-6);
        EXPECT_LE(std::fabs(d.x), kEarthCircumference / 2);
        EXPECT_NEAR(d.y, (c.b.latitude - c.a.latitude) * perDegree, 1e-6);
    }
}

// Each level doubles the size, from the circumference divided by 2^20 at level 0 up to the whole
// circumference at level 20.
TEST(WorldMetersTest, GridResolution) {
    EXPECT_EQ(gridResolution(0), static_cast<float>(38.21851414258813));
    EXPECT_EQ(gridResolution(3), static_cast<float>(8 * 38.21851414258813));
    EXPECT_EQ(gridResolution(20), static_cast<float>(kEarthCircumference));
}

}  // namespace
