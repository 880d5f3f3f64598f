// Triangulation of concave and holed polygons: the triangles cover exactly the
// polygon's area (outer ring minus holes, by an independent shoelace sum) and
// no triangle lies outside it. Real polygons come from the Liechtenstein tiles.
#include "base/BuildTree.h"
#include "map/render/GeometryPreparation.h"
#include "map/render/Triangulator.h"
#include "map/tile/VectorTile.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace map {
namespace {

// Sums the cross products of neighbouring points and halves the total, dropping the sign so that
// winding does not matter. The modulo joins the last point to the first; in a ring that is already
// closed this extra edge has no length and adds nothing. The square from (0,0) to (100,100) sums
// to 20000 and gives 10000. An empty ring gives 0.
double shoelace(const TileRing& ring) {
    double sum = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const TilePoint a = ring[i], b = ring[(i + 1) % ring.size()];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(sum) / 2;
}

// Casts a ray from (x, y) towards larger x and flips the answer at every edge it crosses. Holes
// need no special case: a point in a hole crosses both the outline and the hole's ring, and ends
// up outside again.
bool insideEvenOdd(const TileGeometry& polygon, double x, double y) {
    bool inside = false;
    for (const TileRing& ring : polygon) {
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
            // One end must lie strictly above y and the other not, so a vertex shared by two edges
            // is not counted twice. Horizontal edges and the zero-length edge of a closed ring
            // fail this test, which also keeps the division from having a zero divisor.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
    }
    return inside;
}

// The measurements of one triangulation: the area expected from the rings, the area the triangles
// cover, and how many triangles lie outside. The triangle count includes those without area.
struct Check {
    double polygonArea = 0, triangleArea = 0;
    int outside = 0, triangles = 0;
};

// Measures a triangulation in two ways, since neither is enough alone: a triangle laid across a
// notch could make up for a missing one in the area sum, while the outside count says nothing
// about gaps.
Check check(const TileGeometry& polygon) {
    Check c;
    // The first ring is the outline and the others are subtracted, which holds only for holes that
    // lie inside it and do not overlap. For the square with a hole this is 10000 - 2500 = 7500.
    for (std::size_t i = 0; i < polygon.size(); ++i)
        c.polygonArea += (i == 0 ? 1 : -1) * shoelace(polygon[i]);
    // The indices refer to positions in this point list, so both calls must be given the same
    // polygon.
    const auto points = triangulationPoints(polygon);
    const auto indices = triangulatePolygon(polygon);
    // Writing the bound as t + 2 keeps the unsigned arithmetic from wrapping when there are no
    // indices.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const TilePoint a = points[indices[t]], b = points[indices[t + 1]], p = points[indices[t + 2]];
        // Half the cross product of two edges. The conversion to double comes before the
        // multiplication, and the absolute value accepts triangles of either winding.
        const double area =
            std::fabs((double(b.x) - a.x) * (double(p.y) - a.y) - (double(p.x) - a.x) * (double(b.y) - a.y)) / 2;
        c.triangleArea += area;
        ++c.triangles;
        // The centroid stands for the whole triangle. Triangles without area are passed over,
        // because their centroid may lie exactly on an edge, where the even-odd answer depends on
        // the side.
        if (area > 0 && !insideEvenOdd(polygon, (a.x + b.x + p.x) / 3.0, (a.y + b.y + p.y) / 3.0))
            ++c.outside;
    }
    return c;
}

// Builds a ring from plain integers, repeating the first point at the end unless close is false.
// Closing needs at least one point, and coordinates must fit in 16 bits.
TileRing ring(std::initializer_list<std::pair<int, int>> points, bool close = true) {
    TileRing r;
    for (auto [x, y] : points)
        r.push_back({int16_t(x), int16_t(y)});
    if (close)
        r.push_back(r.front());
    return r;
}

// The shapes vary one difficulty at a time: winding, a missing closing point, notches, holes, a
// hole that meets the outline, and repeated points. With integer coordinates the areas are
// multiples of one half and exact in a double, so the tolerance of 1e-6 leaves no room for a
// missing triangle.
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

// Above a few dozen points the ear search goes through a z-order curve; these
// shapes are large enough for it and have ears that only a point far along
// the ring (but near in space) blocks.
TEST(Triangulator, LargePolygonsKeepTheirArea) {
    // A bar 1000 high with one slot per tooth, each 20 wide and 900 deep. Sixty teeth make 244
    // distinct points and an area of 2400 * 1000 - 60 * 20 * 900 = 1320000. The two sides of a
    // prong are close in space, but joined only through the slots' far ends.
    const auto comb = [](int teeth) {
        TileRing r{{0, 0}};
        for (int i = 0; i < teeth; ++i) {
            const int x = i * 40;
            r.push_back({int16_t(x + 10), 0});
            r.push_back({int16_t(x + 10), 900});
            r.push_back({int16_t(x + 30), 900});
            r.push_back({int16_t(x + 30), 0});
        }
        r.push_back({int16_t(teeth * 40), 0});
        r.push_back({int16_t(teeth * 40), 1000});
        r.push_back({0, 1000});
        r.push_back(r.front());
        return r;
    };
    // With wobble, the odd points are pulled in to 0.6 of the radius, which turns the circle into
    // a star. The number of points should then be even, so that long and short spokes still
    // alternate where the ring closes.
    const auto circle = [](double cx, double cy, double radius, int points, bool wobble) {
        TileRing r;
        for (int i = 0; i < points; ++i) {
            const double angle = 2 * M_PI * i / points;
            const double rr = radius * (wobble && i % 2 ? 0.6 : 1.0);
            r.push_back({int16_t(std::lround(cx + rr * std::cos(angle))),
                         int16_t(std::lround(cy + rr * std::sin(angle)))});
        }
        r.push_back(r.front());
        return r;
    };
    const auto spiral = [](int turns) {
        // A thick spiral band: out along one arm, back along the other.
        TileRing outer, inner;
        // The radius grows by 12 * 2 * pi, about 75, each turn while the band is 30 wide, so
        // neighbouring turns stay about 45 apart and the ring does not cross itself. Three turns
        // give 121 points on each arm.
        for (int i = 0; i <= turns * 40; ++i) {
            const double angle = 2 * M_PI * i / 40;
            const double r = 200 + 12 * angle;
            outer.push_back({int16_t(std::lround(4000 + (r + 30) * std::cos(angle))),
                             int16_t(std::lround(4000 + (r + 30) * std::sin(angle)))});
            inner.push_back({int16_t(std::lround(4000 + r * std::cos(angle))),
                             int16_t(std::lround(4000 + r * std::sin(angle)))});
        }
        // The inner arm is appended backwards; in forward order the ring would jump from the outer
        // end back to the centre and cross the band.
        outer.insert(outer.end(), inner.rbegin(), inner.rend());
        outer.push_back(outer.front());
        return outer;
    };
    TileGeometry holed{circle(4000, 4000, 3500, 400, false)};
    // The holes form a grid of four by three with centres 1200 apart. At a radius of 400 they stay
    // clear of each other, and the farthest reaches about 2563 from the disc's centre, well inside
    // its 3500, so subtracting their areas is valid.
    for (int i = 0; i < 12; ++i)
        holed.push_back(circle(2200 + (i % 4) * 1200, 2800 + (i / 4) * 1200, 400, 30, true));
    const struct {
        const char* name;
        TileGeometry polygon;
    } cases[] = {
        {"comb of 60 teeth", {comb(60)}},
        {"star of 300 points", {circle(4000, 4000, 3000, 300, true)}},
        {"spiral band", {spiral(3)}},
        {"disc with twelve star holes", holed},
    };
    for (const auto& c : cases) {
        // Makes sure that each shape is big enough to take the z-order path; a smaller one would
        // pass without testing it.
        ASSERT_GT(triangulationPoints(c.polygon).size(), 100u) << c.name;
        const Check result = check(c.polygon);
        // The tolerance is relative here because the areas run into the millions.
        EXPECT_NEAR(result.triangleArea, result.polygonArea, 1e-6 * result.polygonArea) << c.name;
        EXPECT_EQ(result.outside, 0) << c.name;
    }
}

TEST(Triangulator, DegenerateInputGivesNoTriangles) {
    EXPECT_TRUE(triangulatePolygon({}).empty());
    EXPECT_TRUE(triangulatePolygon({TileRing{}}).empty());
    EXPECT_TRUE(triangulatePolygon({ring({{0, 0}, {10, 10}})}).empty());
    // Points on one line may still yield triangles; only their total area has to be zero.
    const Check line = check({ring({{0, 0}, {10, 10}, {20, 20}})});
    EXPECT_EQ(line.triangleArea, 0);
}

/// Real polygons of the Liechtenstein tiles (grouped as the fill bucket
/// groups them).
std::vector<TileGeometry> realPolygons(const char* tileDirectory) {
    std::vector<TileGeometry> result;
    const auto dir = std::filesystem::path(buildtree::sharedDir()) /
                     "data/vector-tiles/liechtenstein-omt/tiles" / tileDirectory;
    // A missing directory gives an empty list, which the callers turn into a skipped test.
    if (!std::filesystem::exists(dir))
        return result;
    // The search goes into subdirectories, so "14" also takes in everything that "14/8625" reads.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".pbf")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        VectorTileData tile(std::make_shared<const std::string>(s.str()));
        for (const char* name : {"landcover", "landuse", "water", "park", "building"}) {
            auto layer = tile.getLayer(name);
            // A tile need not contain each of these layers; the null check in the condition ends
            // the loop at once for an absent one.
            for (std::size_t i = 0; layer && i < layer->featureCount(); ++i) {
                auto feature = layer->getFeature(i);
                // Type 3 is a polygon in the vector tile format; points and lines have no area to
                // fill.
                if (feature->geometryType() == 3)
                    for (TileGeometry& polygon : groupRingsIntoPolygons(feature->geometries()))
                        result.push_back(std::move(polygon));
            }
        }
    }
    return result;
}

TEST(Triangulator, RealLiechtensteinPolygons) {
    const auto polygons = realPolygons("14");
    if (polygons.empty())
        ORVANTA_SKIP() << "Liechtenstein tiles not present";
    // Failures are counted and the worst error kept, so a broken triangulator gives one short
    // report instead of thousands of messages.
    int bad = 0;
    double worst = 0;
    for (const TileGeometry& polygon : polygons) {
        const Check result = check(polygon);
        // The divisor is at least 1, so tiny polygons are judged by their absolute error and an
        // area of zero does not divide by zero.
        const double error = std::fabs(result.triangleArea - result.polygonArea) /
                             std::max(1.0, result.polygonArea);
        worst = std::max(worst, error);
        if (error > 1e-6 || result.outside > 0)
            ++bad;
    }
    EXPECT_GT(polygons.size(), 1000u);
    EXPECT_EQ(bad, 0) << "worst relative area error " << worst;
}

// The same rings through the Debian package of the reference ear-clipping
// library: both triangulations cover the same area.
TEST(Triangulator, AgreesWithTheReferenceEarClipper) {
    // A trial import detects whether Python and both modules are there; any failure gives a
    // non-zero status and skips the test.
    if (std::system("/usr/bin/python3 -c 'import mapbox_earcut, numpy' 2>/dev/null") != 0)
        ORVANTA_SKIP() << "python3-mapbox-earcut not installed";
    auto polygons = realPolygons("14/8625");
    if (polygons.empty())
        ORVANTA_SKIP() << "Liechtenstein tiles not present";
    polygons.push_back({ring({{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}})});
    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test runs going on at the same time from sharing files.
    const auto input = dir / ("orvanta-earcut-" + std::to_string(getpid()) + ".txt");
    const auto output = dir / ("orvanta-earcut-" + std::to_string(getpid()) + ".out");
    {
        // The enclosing block closes this stream, so that all text is on disk before Python opens
        // the file.
        std::ofstream out(input);
        for (const TileGeometry& polygon : polygons) {
            std::size_t end = 0;
            for (const TileRing& r : polygon) {
                // Each ring is written as the running index one past its last point, without a
                // repeated closing point. A closed square with a closed square hole gives "4 8 ;"
                // and then eight coordinate pairs. These counts must agree with the points
                // triangulationPoints returns, or the rings would be cut in the wrong places.
                end += r.size() - (r.size() > 1 && r.front() == r.back() ? 1 : 0);
                out << end << ' ';
            }
            out << ';';
            for (const TilePoint& p : triangulationPoints(polygon))
                out << ' ' << p.x << ' ' << p.y;
            out << '\n';
        }
    }
    // Prints one total triangle area per input line, in the same order. The script is passed to
    // the shell inside double quotes, so it must itself use only single quotes and no characters
    // the shell expands there.
    const std::string script =
        "import sys, numpy, mapbox_earcut\n"
        "out = open(sys.argv[2], 'w')\n"
        "for line in open(sys.argv[1]):\n"
        "    ends, coords = line.split(';')\n"
        "    ends = numpy.array([int(e) for e in ends.split()], dtype=numpy.uint32)\n"
        "    v = numpy.array([float(c) for c in coords.split()]).reshape(-1, 2)\n"
        "    t = mapbox_earcut.triangulate_float64(v, ends).reshape(-1, 3)\n"
        "    a, b, c = v[t[:, 0]], v[t[:, 1]], v[t[:, 2]]\n"
        "    area = abs((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1])).sum() / 2\n"
        "    out.write('%.3f\\n' % area)\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + input.string() + " " +
                                output.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream results(output);
    int compared = 0, differing = 0;
    for (const TileGeometry& polygon : polygons) {
        double reference = 0;
        // Each polygon takes the next line of the results, so a missing line stops the test before
        // the pairs can shift.
        ASSERT_TRUE(results >> reference);
        const Check ours = check(polygon);
        // The fixed 0.01 covers the rounding to three decimals in the script's output, which the
        // relative part would not do for small areas.
        if (std::fabs(ours.triangleArea - reference) > 1e-6 * std::max(1.0, reference) + 0.01)
            ++differing;
        ++compared;
    }
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    EXPECT_GT(compared, 100);
    EXPECT_EQ(differing, 0);
}

// ringSignedArea returns twice the area, so a 10 by 10 square gives 200. The sign follows the
// winding, and a closing point changes nothing.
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
    // The sign of the area decides the grouping: b is opposite to a and becomes its hole, c has
    // the sign of a and starts a new polygon, and d has no area and is dropped.
    auto grouped = groupRingsIntoPolygons({a, b, c, d});
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0], (TileGeometry{a, b}));
    EXPECT_EQ(grouped[1], (TileGeometry{c}));
    // The first ring sets which sign means an outline, so b takes that role here although a is
    // larger.
    EXPECT_EQ(groupRingsIntoPolygons({b, a}), (std::vector<TileGeometry>{{b, a}}));
    // Rings that are all without area leave no polygon, whereas an input with no rings gives one
    // empty polygon.
    EXPECT_TRUE(groupRingsIntoPolygons({d, d}).empty());
    EXPECT_EQ(groupRingsIntoPolygons({}), (std::vector<TileGeometry>{TileGeometry{}}));

    TileGeometry many{a};
    // The doubled areas of these holes run from 2 to 14 and the one added last has 1. Of 502 holes
    // 500 are kept, which with the outline makes 501 rings.
    for (int i = 0; i < 501; ++i)
        many.push_back(ring({{1, 1}, {1, int16_t(2 + i % 7)}, {3, 3}}));
    many.push_back(ring({{1, 1}, {1, 2}, {2, 2}}));  // the smallest
    TileGeometry kept = many;
    keepLargestHoles(kept, 500);
    EXPECT_EQ(kept.size(), 501u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), many.back()), 0);
    // The limit counts holes only, so the outline survives even a limit of zero.
    keepLargestHoles(kept, 0);
    EXPECT_EQ(kept, (TileGeometry{a}));
}

TEST(GeometryPreparation, RepairResolvesOverlapsByEvenOdd) {
    const TileRing big = ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const TileRing small = ring({{25, 25}, {75, 25}, {75, 75}, {25, 75}});  // same winding
    // Every point inside two equal rings is covered twice, an even number, so nothing remains.
    EXPECT_TRUE(repairPolygonRings({big, big}).empty());
    const TileGeometry repaired = repairPolygonRings({big, small});
    ASSERT_EQ(repaired.size(), 2u);
    // The doubled areas are those of the 100 and 50 wide squares. The small one is covered twice
    // and becomes a hole, so its winding must end up opposite to the outline's, whichever way that
    // runs.
    EXPECT_EQ(std::fabs(ringSignedArea(repaired[0])), 20000);
    EXPECT_EQ(std::fabs(ringSignedArea(repaired[1])), 5000);
    EXPECT_LT(ringSignedArea(repaired[0]) * ringSignedArea(repaired[1]), 0);
    EXPECT_EQ(repaired[0].front(), repaired[0].back());
    EXPECT_TRUE(repairPolygonRings({ring({{0, 0}, {5, 5}, {10, 10}})}).empty());
}

}  // namespace
}  // namespace map
