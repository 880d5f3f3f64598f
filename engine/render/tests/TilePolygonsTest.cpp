// Polygon tests of the visible-tile search: containment by the crossing rule,
// intersection by vertices or by crossing edges, and empty polygons.

#include <gtest/gtest.h>

#include <vector>

#include "render/TilePolygons.h"

namespace {

using Polygon = std::vector<Vec2f>;

// Corners run in order around the outline, because consecutive vertices form the edges. Swapping
// two neighbours would turn the square into a bow tie that crosses itself.
Polygon square(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(TilePolygonsTest, PointsInsideConvexAndConcavePolygons) {
    // The concave notch matters for (3, 3): it lies within the 4 by 4 bounding box but outside
    // both arms, so a plain bounds check would fail here.
    const Polygon l = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};  // an L
    struct Case {
        Vec2f point;
        bool inside;
    };
    // The points keep clear of the edges, so no expectation depends on how a point exactly on the
    // boundary is classified.
    const Case cases[] = {
        {{0.5f, 0.5f}, true}, {{3.0f, 0.5f}, true}, {{0.5f, 3.0f}, true},
        {{3.0f, 3.0f}, false}, {{-1.0f, 0.5f}, false}, {{5.0f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointInPolygon(c.point, l), c.inside) << c.point.x << "," << c.point.y;
    }
}

TEST(TilePolygonsTest, IntersectionByVerticesOrCrossingEdges) {
    struct Case {
        const char* name;
        Polygon a;
        Polygon b;
        bool intersect;
    };
    // In "triangle beside", the corner (3, 3) falls within the triangle's bounding box, but its
    // sum 6 exceeds the slanted edge's x + y = 4, so overlapping bounds must not count.
    const Case cases[] = {
        {"overlapping corners", square(0, 0, 2, 2), square(1, 1, 3, 3), true},
        {"disjoint", square(0, 0, 1, 1), square(2, 2, 3, 3), false},
        {"b inside a", square(0, 0, 10, 10), square(4, 4, 5, 5), true},
        {"a inside b", square(4, 4, 5, 5), square(0, 0, 10, 10), true},
        // A plus sign: no vertex of either lies in the other, only edges cross.
        {"crossing bars", square(0, 2, 6, 4), square(2, 0, 4, 6), true},
        {"side by side", square(0, 0, 1, 1), square(1.5f, 0, 2.5f, 1), false},
        {"triangle beside", Polygon{{0, 0}, {4, 0}, {0, 4}}, square(3, 3, 5, 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polygonsIntersect(c.a, c.b), c.intersect) << c.name;
        // The answer must not depend on argument order, which the two nesting cases would reveal
        // if vertices of one polygon alone were tested.
        EXPECT_EQ(polygonsIntersect(c.b, c.a), c.intersect) << c.name << " swapped";
    }
}

TEST(TilePolygonsTest, ContainmentNeedsEveryVertex) {
    const Polygon outer = square(0, 0, 10, 10);
    EXPECT_TRUE(polygonInsidePolygon(square(1, 1, 2, 2), outer));
    // Just the corner (9, 9) is inside the outer square, so an overlap is not containment.
    EXPECT_FALSE(polygonInsidePolygon(square(9, 9, 11, 11), outer));
    EXPECT_FALSE(polygonInsidePolygon(outer, square(1, 1, 2, 2)));
}

TEST(TilePolygonsTest, EmptyPolygons) {
    const Polygon empty;
    const Polygon some = square(0, 0, 1, 1);
    // With no vertex to fail the test, an empty polygon counts as inside anything, even another
    // empty one.
    EXPECT_TRUE(polygonInsidePolygon(empty, some));
    EXPECT_TRUE(polygonInsidePolygon(empty, empty));
    EXPECT_FALSE(polygonInsidePolygon(some, empty));
    EXPECT_FALSE(polygonsIntersect(empty, some));
    EXPECT_FALSE(polygonsIntersect(some, empty));
    EXPECT_FALSE(pointInPolygon({0, 0}, empty));
}

}  // namespace
