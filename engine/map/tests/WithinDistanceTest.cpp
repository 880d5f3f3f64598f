// "within" and "distance": edge cases, and distance against an all-pairs reference.
#include "ExpressionTestUtil.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include <cmath>
#include <random>

namespace map::style::expression {
namespace {

using map::test::lngLatToTile;
using map::test::TestFeature;

// Spans longitudes 5.625 to 7.03125 (132 * 360 / 256 - 180 and one tile more). Test points
// slightly beyond it, such as longitude 7.5, still fit: (7.5 - 5.625) / 1.40625 * 8192 is about
// 10923, below the int16_t limit.
const CanonicalTileID tile{8, 132, 91};

// Puts all points into one ring, while decoded tiles give each point its own; consumers have to
// take both forms.
TestFeature pointFeature(std::initializer_list<std::pair<double, double>> lngLats,
                         const CanonicalTileID& t = tile) {
    TileRing ring;
    for (const auto& [lng, lat] : lngLats)
        ring.push_back(lngLatToTile(lng, lat, t));
    return TestFeature(1, {ring});
}

TestFeature lineFeature(std::initializer_list<std::pair<double, double>> lngLats,
                        const CanonicalTileID& t = tile) {
    TestFeature f = pointFeature(lngLats, t);
    f.type = 2;
    return f;
}

bool within(const test::Parsed& parsed, const TestFeature& feature,
            const CanonicalTileID& t = tile) {
    EvaluationContext context(&feature);
    context.tileId = &t;
    const auto result = (*parsed).evaluate(context);
    EXPECT_TRUE(result);
    return result->get<bool>();
}

// A square from (6, 45) to (7, 46) with a hole from (6.4, 45.4) to (6.6, 45.6), and a notch at its
// east side.
const char* const squareWithHole = R"(["within", {"type": "Polygon", "coordinates": [
    [[6, 45], [7, 45], [7, 45.5], [6.8, 45.55], [7, 45.6], [7, 46], [6, 46], [6, 45]],
    [[6.4, 45.4], [6.6, 45.4], [6.6, 45.6], [6.4, 45.6], [6.4, 45.4]]]}])";

TEST(WithinTest, PointsAgainstPolygonWithHole) {
    test::Parsed parsed(squareWithHole);
    ASSERT_TRUE(parsed.result) << parsed.context.getCombinedErrors();
    EXPECT_TRUE(within(parsed, pointFeature({{6.2, 45.2}})));
    EXPECT_FALSE(within(parsed, pointFeature({{6.5, 45.5}}))) << "inside the hole";
    EXPECT_FALSE(within(parsed, pointFeature({{6.2, 45.2}, {7.5, 45.2}}))) << "one point outside";
    // No point contradicts the polygon, so a feature with an empty part counts as within.
    EXPECT_TRUE(within(parsed, TestFeature(1, {{}}))) << "a first part without points";
}

TEST(WithinTest, PointOnEdgeOrBoxExtremeIsOutside) {
    // Polygon vertices on the integer grid of zoom 0 tile 0: a point exactly on an edge.
    const CanonicalTileID world{0, 0, 0};
    // The west edge at -90 falls exactly on a tile unit: (-90 + 180) / 360 * 8192 = 2048. The
    // check on x = 2048 below therefore meets the edge itself, not a rounded neighbour.
    test::Parsed parsed(
        R"(["within", {"type": "Polygon", "coordinates": [[[-90, -60], [90, -60], [90, 60], [-90, 60], [-90, -60]]]}])");
    ASSERT_TRUE(parsed.result);
    EXPECT_TRUE(within(parsed, pointFeature({{0, 0}}, world), world));
    // x of the west edge: on the box's extreme x, refused by the strict box test.
    EXPECT_FALSE(within(parsed, TestFeature(1, {{{2048, 4096}}}), world));
}

TEST(WithinTest, LinesInsideOutsideAndThroughNotch) {
    test::Parsed parsed(squareWithHole);
    ASSERT_TRUE(parsed.result);
    EXPECT_TRUE(within(parsed, lineFeature({{6.1, 45.1}, {6.3, 45.9}})));
    // Both ends are inside the polygon; the line fails since it passes (6.5, 45.5) in the hole, so
    // testing end points alone would not do.
    EXPECT_FALSE(within(parsed, lineFeature({{6.1, 45.1}, {6.9, 45.9}}))) << "crosses the hole";
    EXPECT_FALSE(within(parsed, lineFeature({{6.1, 45.1}, {7.5, 45.1}}))) << "leaves the polygon";
    // At longitude 6.9 the notch is open from 45.525 to 45.575, halfway along its two sloping
    // edges. The ends at 45.52 and 45.58 lie just outside it, inside the polygon, so only a
    // crossing with the edges can make the result false.
    EXPECT_FALSE(within(parsed, lineFeature({{6.9, 45.52}, {6.9, 45.58}}))) << "crosses the notch";
}

TEST(WithinTest, WrapsAcrossTheAntimeridian) {
    // This tile covers longitudes -180 to -157.5, while the polygon is written as 170 to 190. The
    // point at -175 is the same place as 185, so one side has to be shifted by a full turn before
    // they meet.
    const CanonicalTileID west{4, 0, 7};
    test::Parsed parsed(
        R"(["within", {"type": "Polygon", "coordinates": [[[170, -10], [190, -10], [190, 10], [170, 10], [170, -10]]]}])");
    ASSERT_TRUE(parsed.result);
    EXPECT_TRUE(within(parsed, pointFeature({{-175, 5}}, west), west));
    EXPECT_FALSE(within(parsed, pointFeature({{-175, 15}}, west), west));
}

/// Coordinates from a style that no grid holds: far-off longitudes and
/// latitudes beyond the poles are held at the grid's edge, so the polygon
/// keeps its shape; one that is not a number makes no polygon.
TEST(WithinTest, FarOffAndPolarCoordinatesStayOnTheGrid) {
    const struct {
        const char* polygon;
        bool inside;
    } cases[] = {
        {R"([[-5e16, 40], [5e16, 40], [5e16, 50], [-5e16, 50], [-5e16, 40]])", true},
        {R"([[6, 40], [7, 40], [7, 91], [6, 91], [6, 40]])", true},
        {R"([[6, -1e300], [7, -1e300], [7, 50], [6, 50], [6, -1e300]])", true},
        {R"([[-1e308, 46], [1e308, 46], [1e308, 50], [-1e308, 50], [-1e308, 46]])", false},
    };
    for (const auto& c : cases) {
        test::Parsed parsed(std::string(R"(["within", {"type": "Polygon", "coordinates": [)") +
                            c.polygon + "]}]");
        EXPECT_EQ(within(parsed, pointFeature({{6.5, 45.5}})), c.inside) << c.polygon;
    }
}

TEST(WithinTest, PolygonFeatureAndMissingContext) {
    test::Parsed parsed(squareWithHole);
    ASSERT_TRUE(parsed.result);
    TestFeature polygon(3, {{lngLatToTile(6.1, 45.1, tile), lngLatToTile(6.2, 45.1, tile),
                             lngLatToTile(6.2, 45.2, tile)}});
    // The unsupported-geometry warning is written once, not for every feature.
    std::ostringstream log;
    // The sink keeps a reference to log, and the default logger is shared by the whole process.
    // The previous logger therefore has to be back in place before this test returns and log is
    // destroyed.
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("within-test", sink));
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(within(parsed, polygon));
    spdlog::set_default_logger(previous);
    const std::string text = log.str();
    const std::string warning =
        "map.style: within expression currently only support Point/LineString geometry type.";
    // Needed before the next check: with the warning absent, find and rfind would both return npos
    // and compare equal. When it is present, equal positions mean that it occurs once.
    EXPECT_NE(text.find(warning), std::string::npos);
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    TestFeature point = pointFeature({{6.2, 45.2}});
    // The evaluation succeeds with false here, whereas distance reports an error when the tile id
    // is absent.
    EXPECT_FALSE(*(*parsed).evaluate(EvaluationContext(&point)) == Value(true))
        << "no tile id gives false";
    EXPECT_EQ((*parsed).possibleOutputs(),
              (std::vector<std::optional<Value>>{Value(true), Value(false)}));
}

TEST(WithinTest, CollectionUsesFirstPolygonFeature) {
    test::Parsed parsed(R"(["within", {"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [0, 0]}},
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[6, 45], [7, 45], [7, 46], [6, 46], [6, 45]]]}}]}])");
    ASSERT_TRUE(parsed.result);
    // The leading Point feature adds an error, yet parsing still yields an expression from the
    // polygon after it. Recorded errors therefore do not mean a failed parse; parsed.result
    // decides.
    ASSERT_EQ(parsed.context.getErrors().size(), 1u);
    EXPECT_EQ(
        parsed.context.getErrors()[0].message,
        "'within' expression requires valid geojson source that contains polygon geometry type.");
    EXPECT_TRUE(within(parsed, pointFeature({{6.5, 45.5}})));
    EXPECT_EQ(test::toJSON((*parsed).serialize()).find(R"("type":"FeatureCollection")") !=
                  std::string::npos,
              true);
}

TEST(WithinTest, SerializesAndDiffersFromDistance) {
    const std::string geometry =
        R"({"type": "Polygon", "coordinates": [[[6, 45], [7, 45], [7, 46], [6, 45]]]})";
    test::Parsed w(R"(["within", )" + geometry + "]");
    test::Parsed d(R"(["distance", )" + geometry + "]");
    ASSERT_TRUE(w.result);
    ASSERT_TRUE(d.result);
    EXPECT_FALSE(*w == *d);
    const std::string json = test::toJSON((*w).serialize());
    test::Parsed again(json);
    ASSERT_TRUE(again.result) << json;
    EXPECT_TRUE(*again == *w);
}

// --- distance ---

double evaluateDistance(const test::Parsed& parsed, const TestFeature& feature,
                        const CanonicalTileID& t = tile) {
    EvaluationContext context(&feature);
    context.tileId = &t;
    const auto result = (*parsed).evaluate(context);
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    // An error becomes NaN, which fails the equality, tolerance and infinity checks of the
    // callers, so the test reports a failure and does not read a missing value.
    return result ? result->get<double>() : std::nan("");
}

TEST(DistanceTest, RulerScalesAtTheEquator) {
    distance::LocalRuler ruler(0);
    // One degree of the equator on the WGS84 ellipsoid: 6378137 m * pi / 180. The north-south
    // degree is shorter there, about 110574 m, because of the flattening.
    EXPECT_DOUBLE_EQ(ruler.scaleX, 111319.49079327357);
    EXPECT_NEAR(ruler.scaleY, 110574.0, 5.0);
    EXPECT_DOUBLE_EQ(ruler.distance({0, 0}, {0, 1}), ruler.scaleY);
    // The longitudes differ by 359 degrees; the ruler has to take the short way across the
    // antimeridian, 1 degree.
    EXPECT_NEAR(ruler.distance({179.5, 0}, {-179.5, 0}), 111319.49079327357, 1e-6);
}

TEST(DistanceTest, ZeroWhenTouchingOrContaining) {
    const Point p = {6.5, 45.5};
    const TestFeature point = pointFeature({{p.x, p.y}});
    // Conversion to whole tile units moves the point slightly. Converting it back gives the
    // coordinates that the expression will see, and %.17g prints them so that parsing restores the
    // same doubles; only then can the distance be exactly 0.
    const Geometry converted = featureGeometryToLatLng(point, tile);
    const Point exact = std::get<Point>(converted);
    char coordinates[96];
    std::snprintf(coordinates, sizeof(coordinates), "[%.17g, %.17g]", exact.x, exact.y);
    test::Parsed samePoint(R"(["distance", {"type": "Point", "coordinates": )" +
                           std::string(coordinates) + "}]");
    ASSERT_TRUE(samePoint.result);
    EXPECT_EQ(evaluateDistance(samePoint, point), 0.0);

    test::Parsed polygon(
        R"(["distance", {"type": "Polygon", "coordinates": [[[6, 45], [7, 45], [7, 46], [6, 46], [6, 45]]]}])");
    EXPECT_EQ(evaluateDistance(polygon, point), 0.0);

    test::Parsed crossingLine(
        R"(["distance", {"type": "LineString", "coordinates": [[6.4, 45.4], [6.6, 45.6]]}])");
    // The lines form an X that meets at (6.5, 45.5), while their end points stay apart, so 0 comes
    // from detecting the crossing and not from distances between ends.
    EXPECT_EQ(evaluateDistance(crossingLine, lineFeature({{6.4, 45.6}, {6.6, 45.4}})), 0.0);

    TestFeature polygonFeature(3, {{lngLatToTile(6.0, 45.0, tile), lngLatToTile(7.0, 45.0, tile),
                                    lngLatToTile(7.0, 46.0, tile), lngLatToTile(6.0, 46.0, tile),
                                    lngLatToTile(6.0, 45.0, tile)}});
    test::Parsed inside(R"(["distance", {"type": "Point", "coordinates": [6.5, 45.5]}])");
    EXPECT_EQ(evaluateDistance(inside, polygonFeature), 0.0);
}

TEST(DistanceTest, InvalidGeometryAndMissingContext) {
    test::Parsed parsed(R"(["distance", {"type": "Point", "coordinates": [6.5, 45.5]}])");
    ASSERT_TRUE(parsed.result);
    const TestFeature point = pointFeature({{6.2, 45.2}});
    EXPECT_EQ((*parsed).evaluate(EvaluationContext(&point)).error().message,
              "distance expression requirs valid feature and canonical information.");
    TestFeature unknown = point;
    unknown.type = 0;
    EvaluationContext context(&unknown);
    context.tileId = &tile;
    EXPECT_EQ(
        (*parsed).evaluate(context).error().message,
        "distance expression currently only evaluates valid Point/LineString/Polygon geometries.");
    // featureGeometryToLatLng reads geometry.at(0) for points, which throws std::out_of_range on a
    // feature without rings; the evaluation must give an error result instead.
    TestFeature noParts(1, {});
    context.feature = &noParts;
    EXPECT_FALSE((*parsed).evaluate(context))
        << "a point feature without parts is an error, not a crash";

    // No polygon gives no distance to compare, so the minimum stays infinite and is returned as a
    // value, not as an error.
    test::Parsed emptyMulti(R"(["distance", {"type": "MultiPolygon", "coordinates": []}])");
    ASSERT_TRUE(emptyMulti.result);
    EXPECT_TRUE(std::isinf(evaluateDistance(emptyMulti, point)));
}

// Reference: every pair, with the same ruler (reference latitude of the feature's first point).
double segmentDistance(const distance::LocalRuler& r, const Point& a, const Point& b,
                       const Point& c, const Point& d) {
    // Two segments that do not cross are closest at an end point of one of them, so four
    // point-to-segment distances are enough. A crossing between the ends is not noticed: the
    // result is then the smallest end distance, above 0.
    return std::min({r.pointToLineDistance({c, d}, a), r.pointToLineDistance({c, d}, b),
                     r.pointToLineDistance({a, b}, c), r.pointToLineDistance({a, b}, d)});
}

std::string pointsJSON(const std::vector<Point>& points) {
    std::string json = "[";
    char buffer[64];
    for (std::size_t i = 0; i < points.size(); ++i) {
        // 17 significant digits restore each double exactly, so the parsed target equals the one
        // used for the reference. A number takes at most 24 characters, so with brackets and
        // separators an entry fits the 64 bytes.
        std::snprintf(buffer, sizeof(buffer), "%s[%.17g, %.17g]", i ? ", " : "", points[i].x,
                      points[i].y);
        json += buffer;
    }
    return json + "]";
}

TEST(DistanceTest, MatchesAllPairsReferenceOnRandomGeometry) {
    // A fixed seed makes a failure repeatable; the order of the draws matters too, since each one
    // advances the generator.
    std::mt19937 random(20261214);
    // Features stay inside the tile (16-bit tile units); targets scatter around it.
    std::uniform_int_distribution<int> unit(0, 8191);
    std::uniform_real_distribution<double> lng(6.7, 7.3), lat(48.0, 48.6);
    for (int round = 0; round < 12; ++round) {
        // Rounds 0 to 3 give the size pairs 7 and 5, 230 and 160, 7 and 160, 230 and 5, so small
        // and large inputs meet on each side.
        const std::size_t featureSize = round % 2 ? 230 : 7;
        const std::size_t targetSize = round % 3 ? 160 : 5;
        TileRing ring;
        for (std::size_t i = 0; i < featureSize; ++i)
            ring.push_back({int16_t(unit(random)), int16_t(unit(random))});
        std::vector<Point> target;
        for (std::size_t i = 0; i < targetSize; ++i)
            target.push_back({lng(random), lat(random)});

        const CanonicalTileID t{10, 531, 355};
        // Compares tile column 531 with (lng + 180) / 360 * 1024, which for 6.7 to 7.3 runs from
        // about 531.1 to 532.8. This draw also advances the generator, so removing it changes the
        // geometry of the later rounds.
        ASSERT_LT(std::fabs(t.x - (lng(random) + 180) / 360 * 1024), 2)
            << "targets lie near the tile";

        // points to points
        {
            TestFeature feature(1, {ring});
            const Geometry g = featureGeometryToLatLng(feature, t);
            // Valid because the ring has at least 7 points; a single point would come back as
            // Point and std::get would throw.
            const auto& points = std::get<MultiPoint>(g);
            const distance::LocalRuler ruler(points.front().y);
            double reference = INFINITY;
            for (const auto& a : points)
                for (const auto& b : target)
                    reference = std::min(reference, ruler.distance(a, b));
            test::Parsed parsed(R"(["distance", {"type": "MultiPoint", "coordinates": )" +
                                pointsJSON(target) + "}]");
            ASSERT_TRUE(parsed.result);
            // The absolute 1e-9 keeps the tolerance above zero where the reference itself is 0 or
            // very small.
            EXPECT_NEAR(evaluateDistance(parsed, feature, t), reference, reference * 1e-12 + 1e-9)
                << "round " << round;
        }
        // line to line
        {
            TestFeature feature(2, {ring});
            const Geometry g = featureGeometryToLatLng(feature, t);
            const auto& line = std::get<LineString>(g);
            const distance::LocalRuler ruler(line.front().y);
            double reference = INFINITY;
            for (std::size_t i = 0; i + 1 < line.size(); ++i)
                for (std::size_t j = 0; j + 1 < target.size(); ++j)
                    reference = std::min(reference, segmentDistance(ruler, line[i], line[i + 1],
                                                                    target[j], target[j + 1]));
            test::Parsed parsed(R"(["distance", {"type": "LineString", "coordinates": )" +
                                pointsJSON(target) + "}]");
            ASSERT_TRUE(parsed.result);
            const double d = evaluateDistance(parsed, feature, t);
            // Random long lines cross often; a crossing gives 0, which the segment distance also
            // finds near 0.
            EXPECT_TRUE(d == 0 || std::fabs(d - reference) <= reference * 1e-12 + 1e-9)
                << d << " vs " << reference;
            EXPECT_LE(d, reference + 1e-9);
        }
        // points to line
        {
            TestFeature feature(1, {ring});
            const Geometry g = featureGeometryToLatLng(feature, t);
            const auto& points = std::get<MultiPoint>(g);
            const distance::LocalRuler ruler(points.front().y);
            double reference = INFINITY;
            for (const auto& p : points)
                reference = std::min(reference, ruler.pointToLineDistance(target, p));
            test::Parsed parsed(R"(["distance", {"type": "LineString", "coordinates": )" +
                                pointsJSON(target) + "}]");
            ASSERT_TRUE(parsed.result);
            EXPECT_NEAR(evaluateDistance(parsed, feature, t), reference, reference * 1e-12 + 1e-9);
        }
    }
}

TEST(DistanceTest, PolygonTargetMatchesEdgeReference) {
    // A ring far enough east that no random feature point is inside it.
    const std::vector<Point> ring = {
        {7.5, 48.1}, {7.9, 48.1}, {7.9, 48.5}, {7.5, 48.5}, {7.5, 48.1}};
    test::Parsed parsed(R"(["distance", {"type": "Polygon", "coordinates": [)" + pointsJSON(ring) +
                        "]}]");
    ASSERT_TRUE(parsed.result);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> unit(0, 8191);
    // The tile ends at longitude 532 * 360 / 1024 - 180 = 7.03125, west of the ring's edge at 7.5,
    // so containment never applies.
    const CanonicalTileID t{10, 531, 355};
    TileRing points;
    for (int i = 0; i < 180; ++i)
        points.push_back({int16_t(unit(random)), int16_t(unit(random))});
    TestFeature feature(1, {points});
    const auto converted = std::get<MultiPoint>(featureGeometryToLatLng(feature, t));
    const distance::LocalRuler ruler(converted.front().y);
    double reference = INFINITY;
    // The ring repeats its first point, so read as a line it includes all four edges.
    for (const auto& p : converted)
        reference = std::min(reference, ruler.pointToLineDistance(ring, p));
    EXPECT_NEAR(evaluateDistance(parsed, feature, t), reference, reference * 1e-12);
}

}  // namespace
}  // namespace map::style::expression
