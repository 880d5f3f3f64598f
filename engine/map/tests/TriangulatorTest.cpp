// Triangulation of concave and holed polygons: the triangles cover exactly the
// polygon's area (outer ring minus holes, by an independent shoelace sum) and
// no triangle lies outside it. Real polygons come from the Liechtenstein tiles.
#include "map/render/GeometryPreparation.h"
#include "map/render/Triangulator.h"
#include "map/tile/VectorTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace map {
namespace {

double shoelace(const TileRing& ring) {
    double sum = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const TilePoint a = ring[i], b = ring[(i + 1) % ring.size()];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(sum) / 2;
}

bool insideEvenOdd(const TileGeometry& polygon, double x, double y) {
    bool inside = false;
    for (const TileRing& ring : polygon) {
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
    }
    return inside;
}

struct Check {
    double polygonArea = 0, triangleArea = 0;
    int outside = 0, triangles = 0;
};

Check check(const TileGeometry& polygon) {
    Check c;
    for (std::size_t i = 0; i < polygon.size(); ++i)
        c.polygonArea += (i == 0 ? 1 : -1) * shoelace(polygon[i]);
    const auto points = triangulationPoints(polygon);
    const auto indices = triangulatePolygon(polygon);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const TilePoint a = points[indices[t]], b = points[indices[t + 1]], p = points[indices[t + 2]];
        const double area =
            std::fabs((double(b.x) - a.x) * (double(p.y) - a.y) - (double(p.x) - a.x) * (double(b.y) - a.y)) / 2;
        c.triangleArea += area;
        ++c.triangles;
        if (area > 0 && !insideEvenOdd(polygon, (a.x + b.x + p.x) / 3.0, (a.y + b.y + p.y) / 3.0))
            ++c.outside;
    }
    return c;
}

TileRing ring(std::initializer_list<std::pair<int, int>> points, bool close = true) {
    TileRing r;
    for (auto [x, y] : points)
        r.push_back({int16_t(x), int16_t(y)});
    if (close)
        r.push_back(r.front());
    return r;
}

TEST(Triangulator, ConcaveAndHoledPolygonsKeepTheirArea) {
    const struct {
        const char* name;
        TileGeometry polygon;
    } cases[] = {
        {"square", {ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}})}},
        {"square counter-clockwise", {ring({{0, 0}, {0, 100}, {100, 100}, {100, 0}})}},
        {"open ring", {ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, false)}},
        {"L shape", {ring({{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}})}},
        {"comb", {ring({{0, 0}, {500, 0}, {500, 300}, {400, 300}, {400, 50}, {300, 50}, {300, 300},
                        {200, 300}, {200, 50}, {100, 50}, {100, 300}, {0, 300}})}},
        {"star", {ring({{50, 0}, {61, 35}, {98, 35}, {68, 57}, {79, 91}, {50, 70}, {21, 91},
                        {32, 57}, {2, 35}, {39, 35}})}},
        {"square with hole", {ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}}),
                              ring({{25, 25}, {25, 75}, {75, 75}, {75, 25}})}},
        {"two holes", {ring({{0, 0}, {400, 0}, {400, 200}, {0, 200}}),
                       ring({{50, 50}, {50, 150}, {150, 150}, {150, 50}}),
                       ring({{250, 50}, {250, 150}, {350, 150}, {350, 50}})}},
        {"hole touching the outline", {ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}}),
                                       ring({{0, 50}, {50, 75}, {50, 25}})}},
        {"concave with concave hole",
         {ring({{0, 0}, {600, 0}, {600, 600}, {300, 400}, {0, 600}}),
          ring({{100, 100}, {100, 300}, {200, 200}, {300, 300}, {300, 100}})}},
        {"repeated points", {ring({{0, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 100}})}},
    };
    for (const auto& c : cases) {
        const Check result = check(c.polygon);
        EXPECT_NEAR(result.triangleArea, result.polygonArea, 1e-6) << c.name;
        EXPECT_EQ(result.outside, 0) << c.name;
    }
}

TEST(Triangulator, DegenerateInputGivesNoTriangles) {
    EXPECT_TRUE(triangulatePolygon({}).empty());
    EXPECT_TRUE(triangulatePolygon({TileRing{}}).empty());
    EXPECT_TRUE(triangulatePolygon({ring({{0, 0}, {10, 10}})}).empty());
    const Check line = check({ring({{0, 0}, {10, 10}, {20, 20}})});
    EXPECT_EQ(line.triangleArea, 0);
}

TEST(Triangulator, RealLiechtensteinPolygons) {
    const auto dir = std::filesystem::path(ORVANTA_SHARED_DIR) /
                     "data/vector-tiles/liechtenstein-omt/tiles/14";
    if (!std::filesystem::exists(dir))
        GTEST_SKIP() << "Liechtenstein tiles not present";
    int polygons = 0, bad = 0;
    double worst = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".pbf")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        VectorTileData tile(std::make_shared<const std::string>(s.str()));
        for (const char* name : {"landcover", "landuse", "water", "park", "building"}) {
            auto layer = tile.getLayer(name);
            if (!layer)
                continue;
            for (std::size_t i = 0; i < layer->featureCount(); ++i) {
                auto feature = layer->getFeature(i);
                if (feature->geometryType() != 3)
                    continue;
                for (TileGeometry& polygon : groupRingsIntoPolygons(feature->geometries())) {
                    const Check result = check(polygon);
                    ++polygons;
                    const double error = std::fabs(result.triangleArea - result.polygonArea) /
                                         std::max(1.0, result.polygonArea);
                    worst = std::max(worst, error);
                    if (error > 1e-6 || result.outside > 0)
                        ++bad;
                }
            }
        }
    }
    EXPECT_GT(polygons, 1000);
    EXPECT_EQ(bad, 0) << "worst relative area error " << worst;
}

TEST(GeometryPreparation, SignedAreaGroupingAndHoles) {
    const TileRing square = ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
    EXPECT_EQ(ringSignedArea(square), 200);
    EXPECT_EQ(ringSignedArea(ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}})), 200);
    TileRing reversed(square.rbegin(), square.rend());
    EXPECT_EQ(ringSignedArea(reversed), -200);

    const TileRing a = ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});               // +200
    const TileRing b = ring({{1, 1}, {1, 6}, {6, 6}, {6, 1}});                   // -50
    const TileRing c = ring({{20, 0}, {30, 0}, {30, 5}, {20, 5}});               // +100
    const TileRing d = ring({{0, 0}, {5, 5}, {10, 10}});                         // 0
    auto grouped = groupRingsIntoPolygons({a, b, c, d});
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0], (TileGeometry{a, b}));
    EXPECT_EQ(grouped[1], (TileGeometry{c}));
    EXPECT_EQ(groupRingsIntoPolygons({b, a}), (std::vector<TileGeometry>{{b, a}}));
    EXPECT_TRUE(groupRingsIntoPolygons({d, d}).empty());
    EXPECT_EQ(groupRingsIntoPolygons({}), (std::vector<TileGeometry>{TileGeometry{}}));

    TileGeometry many{a};
    for (int i = 0; i < 501; ++i)
        many.push_back(ring({{1, 1}, {1, int16_t(2 + i % 7)}, {3, 3}}));
    many.push_back(ring({{1, 1}, {1, 2}, {2, 2}}));  // the smallest
    TileGeometry kept = many;
    keepLargestHoles(kept, 500);
    EXPECT_EQ(kept.size(), 501u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), many.back()), 0);
    keepLargestHoles(kept, 0);
    EXPECT_EQ(kept, (TileGeometry{a}));
}

TEST(GeometryPreparation, RepairResolvesOverlapsByEvenOdd) {
    const TileRing big = ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const TileRing small = ring({{25, 25}, {75, 25}, {75, 75}, {25, 75}});  // same winding
    EXPECT_TRUE(repairPolygonRings({big, big}).empty());
    const TileGeometry repaired = repairPolygonRings({big, small});
    ASSERT_EQ(repaired.size(), 2u);
    EXPECT_EQ(std::fabs(ringSignedArea(repaired[0])), 20000);
    EXPECT_EQ(std::fabs(ringSignedArea(repaired[1])), 5000);
    EXPECT_LT(ringSignedArea(repaired[0]) * ringSignedArea(repaired[1]), 0);
    EXPECT_EQ(repaired[0].front(), repaired[0].back());
    EXPECT_TRUE(repairPolygonRings({ring({{0, 0}, {5, 5}, {10, 10}})}).empty());
}

}  // namespace
}  // namespace map
