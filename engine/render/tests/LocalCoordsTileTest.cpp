// One tile on the local plane: footprint polygon and size from hand-made
// corners, distances from the camera, the level-of-detail test and the
// developer overlay colour.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "render/LocalCoordsTile.h"

namespace {

/// A square tile of the side (metres) whose north-west corner lies at
/// (south, east), corners in the order NW, NE, SW, SE.
std::array<PointF, 4> squareCorners(float south, float east, float side) {
    return {PointF(south, east), PointF(south, east + side), PointF(south + side, east),
            PointF(south + side, east + side)};
}

LocalCoordsTile squareTile(const MercatorTile& tile, float south, float east, float side) {
    return LocalCoordsTile(squareCorners(south, east, side), squareCorners(south, east, 2 * side),
                           tile);
}

TEST(LocalCoordsTileTest, PolygonIsStretchedNorthAndSouth) {
    const LocalCoordsTile t = squareTile(MercatorTile(12, 2140, 1430), -1000.0f, 500.0f, 400.0f);
    // Margin 2.5 % of the 400 m north-south extent.
    const std::vector<Vec2f> expected = {
        {500.0f, -1010.0f}, {900.0f, -1010.0f}, {900.0f, -590.0f}, {500.0f, -590.0f}};
    EXPECT_EQ(t.polygon(), expected);
    EXPECT_FLOAT_EQ(t.size(), 400.0f);
    EXPECT_EQ(t.tile(), MercatorTile(12, 2140, 1430));
    // Measured from the origin at first: nearest (500, -590), farthest (900, -1010).
    EXPECT_FLOAT_EQ(t.minDistance(), std::hypot(500.0f, 590.0f));
    EXPECT_FLOAT_EQ(t.maxDistance(), std::hypot(900.0f, 1010.0f));
}

TEST(LocalCoordsTileTest, DistancesFollowTheCamera) {
    LocalCoordsTile t = squareTile(MercatorTile(12, 2140, 1430), 0.0f, 0.0f, 100.0f);
    // Camera at south -300, east 50: the negated position is (300, -50).
    t.updateDistances(PointF(300.0f, -50.0f));
    EXPECT_FLOAT_EQ(t.minDistance(), std::hypot(50.0f, 297.5f));  // north edge, moved north
    EXPECT_FLOAT_EQ(t.maxDistance(), std::hypot(50.0f, 402.5f));
    // Back at the origin.
    t.updateDistances(PointF(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(t.minDistance(), 2.5f);
}

TEST(LocalCoordsTileTest, DeepestZoomByFieldOfViewAndEyeHeight) {
    constexpr float kDegree = 0.017453292f;
    struct Case {
        float fovDegrees;
        float eyeHeight;
        int maxZoom;
    };
    const Case cases[] = {
        {45.0f, 2.0f, 18},    {45.0f, 1000.0f, 18}, {45.0f, 2000.0f, 17}, {45.0f, 6999.0f, 15},
        {45.0f, 8000.0f, 15}, {60.0f, 8000.0f, 14}, {60.0f, 2.0f, 17},    {80.0f, 2.0f, 16},
        {80.0f, 50000.0f, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fovDegrees << "° at " << c.eyeHeight << " m");
        // A huge tile right at the eye would always be split below the limit.
        const float fov = c.fovDegrees * kDegree;
        const LocalCoordsTile atLimit = squareTile(MercatorTile(c.maxZoom, 0, 0), 0, 0, 1e5f);
        const LocalCoordsTile above = squareTile(MercatorTile(c.maxZoom - 1, 0, 0), 0, 0, 1e5f);
        EXPECT_TRUE(atLimit.isDetailedEnough(fov, 11.875f, 1.0, c.eyeHeight));
        EXPECT_FALSE(above.isDetailedEnough(fov, 11.875f, 1.0, c.eyeHeight));
    }
}

TEST(LocalCoordsTileTest, CoarseTilesAreAlwaysSplit) {
    // Tiny and far away, yet zoom 6 and 7 are never detailed enough.
    for (const int zoom : {6, 7}) {
        const LocalCoordsTile t = squareTile(MercatorTile(zoom, 0, 0), 100000.0f, 0.0f, 1.0f);
        EXPECT_FALSE(t.isDetailedEnough(0.4f, 11.875f, 1.0, 2.0f)) << zoom;
    }
    const LocalCoordsTile t8 = squareTile(MercatorTile(8, 0, 0), 100000.0f, 0.0f, 1.0f);
    EXPECT_TRUE(t8.isDetailedEnough(0.4f, 11.875f, 1.0, 2.0f));
}

TEST(LocalCoordsTileTest, DetailThresholdGrowsWithDistance) {
    // Threshold (0.8·f + 0.2) · (min(h, 10000) + mean distance) · (8 / s) / k.
    const float fov = 0.5f;
    const float k = 10.0f;
    const float h = 50.0f;
    const LocalCoordsTile t = squareTile(MercatorTile(12, 0, 0), 2000.0f, -250.0f, 500.0f);
    const double mean = (t.minDistance() + static_cast<double>(t.maxDistance())) / 2.0;
    const double factor = (0.8 * fov + 0.2) * (h + mean) * 8.0 / k;
    // size 500 < factor / s exactly when s < factor / 500.
    const double limit = factor / 500.0;
    EXPECT_TRUE(t.isDetailedEnough(fov, k, limit * 0.99, h));
    EXPECT_FALSE(t.isDetailedEnough(fov, k, limit * 1.01, h));
    // A tile the eye stands in (nearest vertex closer than its size) is split.
    const LocalCoordsTile under = squareTile(MercatorTile(12, 0, 0), -250.0f, -250.0f, 500.0f);
    EXPECT_FALSE(under.isDetailedEnough(fov, k, 0.001, h));
}

TEST(LocalCoordsTileTest, DebugColourByZoomAndCheckerboard) {
    struct Case {
        MercatorTile tile;
        bool checkerboard;
        Color expected;
    };
    const Case cases[] = {
        {MercatorTile(8, 2, 4), false, {0.4f, 0.4f, 1.0f, 1.0f}},   // hue 0: blue
        {MercatorTile(8, 2, 4), true, {0.3f, 0.3f, 1.0f, 1.0f}},    // even x + y
        {MercatorTile(8, 3, 4), true, {0.4f, 0.4f, 1.0f, 1.0f}},    // odd x + y
        {MercatorTile(10, 0, 0), false, {1.0f, 0.4f, 0.4f, 1.0f}},  // 2π/3: red
        {MercatorTile(12, 1, 0), true, {0.4f, 1.0f, 0.4f, 1.0f}},   // 4π/3: green
    };
    for (const Case& c : cases) {
        const LocalCoordsTile t = squareTile(c.tile, 0, 0, 10);
        const Color color = t.debugColor(c.checkerboard);
        SCOPED_TRACE(c.tile.toString(","));
        EXPECT_NEAR(color.r, c.expected.r, 1e-5f);
        EXPECT_NEAR(color.g, c.expected.g, 1e-5f);
        EXPECT_NEAR(color.b, c.expected.b, 1e-5f);
        EXPECT_EQ(color.a, 1.0f);
    }
    // Zoom 7 gives the hue -π/3: a negative red, lightened and clamped.
    const Color c7 = squareTile(MercatorTile(7, 0, 0), 0, 0, 10).debugColor(false);
    EXPECT_GE(c7.r, 0.0f);
    EXPECT_LE(c7.r, 1.0f);
}

}  // namespace
