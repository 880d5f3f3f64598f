/*
 * Decides whether a point or line feature lies inside a polygon that the style gives as GeoJSON.
 * Parsing checks the argument, copies a polygon out of it and keeps the whole GeoJSON beside it
 * for comparison and for writing the expression back. Evaluation projects the polygon and the
 * tile's points onto one integer grid of the whole world at the tile's zoom, shifts points by a
 * world width where needed, rejects by bounding box and then runs the exact tests of the within
 * namespace. Evaluation changes no member except the flag that limits its warning.
 */
#include "map/style/expression/Within.h"

#include "map/style/conversion/GeoJSON.h"
#include "map/tile/GeometryTileFeature.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace map::style::expression {

FeatureValue geoJSONToFeatureValue(const GeoJSON& geoJSON, const char* failureMessage,
                                   bool asError) {
    // Declared before the JSON value built with it, so it is destroyed after that value; the
    // conversion to a feature value also has to finish before this function returns.
    JSAllocator allocator;
    const JSValue json = conversion::geoJSONToJSON(geoJSON, allocator);
    if (!json.IsObject()) {
        if (asError)
            spdlog::error(failureMessage);
        else
            spdlog::warn(failureMessage);
        return PropertyMap{};
    }
    return conversion::jsonToFeatureValue(json);
}

namespace {

const char* const polygonMessage =
    "'within' expression requires valid geojson source that contains polygon geometry type.";

// Returns a copy of the geometry, so the caller can move the GeoJSON away afterwards. In a
// collection the first feature with a polygon wins and later features are not looked at.
std::optional<Geometry> polygonGeometryOf(const GeoJSON& geoJSON, ParsingContext& ctx) {
    auto fromFeature = [&](const Feature& feature) -> std::optional<Geometry> {
        if (std::holds_alternative<Polygon>(feature.geometry) ||
            std::holds_alternative<MultiPolygon>(feature.geometry)) {
            return feature.geometry;
        }
        ctx.error(polygonMessage);
        return std::nullopt;
    };
    // A bare geometry is wrapped in a feature without properties or id, so all three GeoJSON forms
    // go through the same check.
    if (const auto* geometry = std::get_if<Geometry>(&geoJSON))
        return fromFeature(Feature{*geometry, {}, NullValue{}});
    if (const auto* feature = std::get_if<Feature>(&geoJSON))
        return fromFeature(*feature);
    for (const auto& feature : std::get<FeatureCollection>(geoJSON)) {
        if (auto geometry = fromFeature(feature))
            return geometry;
    }
    return std::nullopt;
}

}  // namespace

ParseResult Within::parse(const Convertible& value, ParsingContext& ctx) {
    if (!isArray(value)) {
        ctx.error("'within' expression needs to be an array with exactly one argument.");
        return std::nullopt;
    }
    // The length counts the operator name too: ["within", {...}] gives 2, while an array of three
    // elements is reported as having 2 arguments.
    const std::size_t n = arrayLength(value);
    if (n != 2) {
        ctx.error("'within' expression requires exactly one argument, but found " +
                  std::to_string(n - 1) + " instead.");
        return std::nullopt;
    }
    const Convertible argument = arrayMember(value, 1);
    if (!isObject(argument)) {
        ctx.error(polygonMessage);
        return std::nullopt;
    }
    conversion::Error error;
    auto geoJSON = toGeoJSON(argument, error);
    // A converter message counts as failure even when a value came back with it.
    if (!geoJSON || !error.message.empty()) {
        ctx.error(error.message);
        ctx.error(polygonMessage);
        return std::nullopt;
    }
    auto polygon = polygonGeometryOf(*geoJSON, ctx);
    if (!polygon)
        return std::nullopt;
    // The full GeoJSON serves operator== and serialize(); evaluate() reads the extracted polygon
    // alone.
    return std::make_unique<Within>(std::move(*geoJSON), std::move(*polygon));
}

bool Within::operator==(const Expression& other) const {
    // The kind has to be compared first, because the static_cast below is valid only for another
    // Within.
    if (other.getKind() != Kind::Within)
        return false;
    const auto& rhs = static_cast<const Within&>(other);
    return geoJSON == rhs.geoJSON && polygonGeometry == rhs.polygonGeometry;
}

// Rebuilds the two-element array that parse() accepts; a GeoJSON that does not convert to an
// object is logged as a warning, not an error.
FeatureValue Within::serialize() const {
    return std::vector<FeatureValue>{
        std::string("within"),
        geoJSONToFeatureValue(geoJSON,
                              "map.style: Failed to serialize 'within' expression, converted "
                              "rapidJSON is not an object",
                              false)};
}

namespace within {

namespace {

// Products of grid coordinates exceed 64 bits at high zoom levels, so they are
// formed in 128 bits; the results are those of exact integer arithmetic.
using Wide = __int128;

// True when p lies on the segment from a to b, ends included. The first test says the three points
// are in line, the other two that p is between a and b on both axes. For p (5,5), a (0,0), b
// (10,10) both products are -25, and so are the two range products.
bool onEdge(const TilePoint64& p, const TilePoint64& a, const TilePoint64& b) {
    return Wide(p.x - a.x) * (p.y - b.y) == Wide(p.x - b.x) * (p.y - a.y) &&
           Wide(p.x - a.x) * (p.x - b.x) <= 0 && Wide(p.y - a.y) * (p.y - b.y) <= 0;
}

// Tests whether a ray from p towards larger x meets the edge. An end at exactly p.y counts as not
// above, so a ray through a vertex shared by a rising pair of edges toggles once, not twice. The
// same test excludes horizontal edges, which keeps the divisor from being zero.
bool rayCrosses(const TilePoint64& p, const TilePoint64& a, const TilePoint64& b) {
    return ((a.y > p.y) != (b.y > p.y)) &&
           (Wide(p.x) < Wide(a.x) + Wide(b.x - a.x) * (p.y - a.y) / (b.y - a.y));
}

// The answer of one polygon: inside, on the boundary (boundaryInside) or outside.
bool pointInsidePolygon(const TilePoint64& p, const TilePolygon& polygon, bool boundaryInside) {
    // One flag runs through all rings, giving the even-odd rule: a point in a hole crosses the
    // outer ring and the hole ring and ends up outside.
    bool inside = false;
    for (const auto& ring : polygon) {
        // Edges join consecutive points only; no edge from the last point to the first is added,
        // so a ring has to repeat its first point at the end.
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const auto& a = ring[i];
            const auto& b = ring[i + 1];
            // Tested before the ray, since the crossing count does not settle points on the
            // boundary itself.
            if (onEdge(p, a, b))
                return boundaryInside;
            if (rayCrosses(p, a, b))
                inside = !inside;
        }
    }
    return inside;
}

// Twice the signed area of the triangle o, a, b: the sign tells on which side of the line from o
// to a the point b lies, and zero means in line.
Wide cross(const TilePoint64& o, const TilePoint64& a, const TilePoint64& b) {
    return Wide(a.x - o.x) * (b.y - o.y) - Wide(a.y - o.y) * (b.x - o.x);
}

bool oppositeSides(Wide u, Wide v) {
    return u != 0 && v != 0 && ((u > 0) != (v > 0));
}

// True only for a proper crossing: parallel segments and mere touching at an end give false. For
// (0,0)-(10,10) against (0,10)-(10,0) the side values are -100 and 100, then 100 and -100, so they
// cross.
bool segmentsCross(const TilePoint64& a, const TilePoint64& b, const TilePoint64& c,
                   const TilePoint64& d) {
    if (Wide(d.x - c.x) * (b.y - a.y) == Wide(d.y - c.y) * (b.x - a.x))
        return false;
    return oppositeSides(cross(c, d, a), cross(c, d, b)) &&
           oppositeSides(cross(a, b, c), cross(a, b, d));
}

// A default TileBox is inverted, with minimum above maximum, so the first point sets all four
// sides.
void growBox(TileBox& box, const TilePoint64& p) {
    box.minX = std::min(box.minX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxX = std::max(box.maxX, p.x);
    box.maxY = std::max(box.maxY, p.y);
}

// Moves a point by one world width when it is outside the box and more than half a world from a
// side. With worldSize 8192 and a box from 8000 to 8300, x = 100 is 7900 short of minX, so it
// becomes 8292 and falls inside the range.
void wrap(TilePoint64& p, const TileBox& box, int64_t worldSize) {
    if (p.x >= box.minX && p.x <= box.maxX)
        return;
    const int64_t half = worldSize / 2;
    int64_t shift = 0;
    if (p.x - box.minX > half)
        shift = -worldSize;
    else if (box.minX - p.x > half)
        shift = worldSize;
    else if (p.x - box.maxX > half)
        shift = -worldSize;
    else if (box.maxX - p.x > half)
        shift = worldSize;
    p.x += shift;
}

}  // namespace

// One containing polygon is enough; with boundaryInside false, a point on an edge shared by two
// polygons is in neither.
bool pointInsidePolygons(const TilePoint64& p, const std::vector<TilePolygon>& polygons,
                         bool boundaryInside) {
    for (const auto& polygon : polygons) {
        if (pointInsidePolygon(p, polygon, boundaryInside))
            return true;
    }
    return false;
}

bool segmentCrossesPolygon(const TilePoint64& a, const TilePoint64& b, const TilePolygon& polygon) {
    for (const auto& ring : polygon) {
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            if (segmentsCross(a, b, ring[i], ring[i + 1]))
                return true;
        }
    }
    return false;
}

// Points inside are not enough: in a U-shaped polygon a segment can join both arms through the
// gap, so each segment is also tested against the polygon's edges, holes included.
bool lineInsidePolygon(const TileRing64& line, const TilePolygon& polygon) {
    if (polygon.empty())
        return false;
    for (const auto& p : line) {
        if (!pointInsidePolygon(p, polygon, false))
            return false;
    }
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (segmentCrossesPolygon(line[i], line[i + 1], polygon))
            return false;
    }
    return true;
}

// The whole line has to fit in one polygon; a line running from one polygon into its neighbour is
// not inside.
bool lineInsideAnyPolygon(const TileRing64& line, const std::vector<TilePolygon>& polygons) {
    for (const auto& polygon : polygons) {
        if (lineInsidePolygon(line, polygon))
            return true;
    }
    return false;
}

// Strict on all four sides, so a box that touches the outer one is not inside.
bool boxInsideBox(const TileBox& inner, const TileBox& outer) {
    return outer.minX < inner.minX && inner.maxX < outer.maxX && outer.minY < inner.minY &&
           inner.maxY < outer.maxY;
}

}  // namespace within

EvaluationResult Within::evaluate(const EvaluationContext& params) const {
    using namespace within;
    if (!params.feature || !params.tileId)
        return false;
    const uint8_t geometryType = params.feature->geometryType();
    if (geometryType != 1 && geometryType != 2) {
        // exchange returns the old value, so one caller alone sees false and logs, even with
        // several threads evaluating. Relaxed order suffices because the flag guards no other
        // data.
        if (!warnedUnsupported.exchange(true, std::memory_order_relaxed)) {
            spdlog::warn(
                "map.style: within expression currently only support Point/LineString geometry "
                "type.");
        }
        return false;
    }
    const CanonicalTileID& tile = *params.tileId;
    // Grids beyond zoom 32 do not fit the integer coordinates; no real tile has one.
    if (tile.z > 32)
        return false;
    // The world is 8192 * 2^z units wide: 8192 at zoom 0 and 2^45 at zoom 32.
    const double worldSizeD = std::ldexp(8192.0, tile.z);
    const int64_t worldSize = static_cast<int64_t>(worldSizeD);

    std::vector<TilePolygon> polygons;
    TileBox polygonBox;
    // The polygon comes from a style: a coordinate that is not a number makes
    // no polygon, and far-off ones are held within 2^53 grid units (exact in
    // a double, with room for the differences and world shifts below), so
    // they never overflow the integer grid.
    constexpr double kGridLimit = 9007199254740992.0;
    bool valid = true;
    const auto gridCoordinate = [&](double value) {
        return static_cast<int64_t>(std::clamp(value, -kGridLimit, kGridLimit));
    };
    // Web Mercator projection to grid units, with y growing southwards. At zoom 0, longitude 0 and
    // latitude 0 give (4096, 4096), the middle of the grid. Every point also widens polygonBox,
    // which therefore spans all polygons together.
    auto project = [&](const Polygon& polygon) {
        TilePolygon result;
        for (const auto& ring : polygon) {
            TileRing64 projected;
            projected.reserve(ring.size());
            for (const auto& p : ring) {
                if (std::isnan(p.x) || std::isnan(p.y)) {
                    valid = false;
                    return;
                }
                // Latitude is limited to the range the tangent formula covers. Longitude is not,
                // so a polygon may run past 180 degrees and leave the 0..worldSize range; wrap()
                // brings features to it.
                const double latitude = std::clamp(p.y, -90.0, 90.0);
                const double x = (p.x + 180.0) * worldSizeD / 360.0;
                const double y =
                    worldSizeD *
                    (180.0 - 57.29577951308232 *
                                 std::log(std::tan(latitude * M_PI / 360.0 + 0.7853981633974483))) /
                    360.0;
                // The poles project to infinity, which the clamp holds too.
                const TilePoint64 point{gridCoordinate(std::isnan(x) ? 0.0 : x),
                                        gridCoordinate(std::isnan(y) ? 0.0 : y)};
                growBox(polygonBox, point);
                projected.push_back(point);
            }
            result.push_back(std::move(projected));
        }
        polygons.push_back(std::move(result));
    };
    if (const auto* polygon = std::get_if<Polygon>(&polygonGeometry)) {
        project(*polygon);
    } else if (const auto* multi = std::get_if<MultiPolygon>(&polygonGeometry)) {
        for (const auto& polygon : *multi)
            project(polygon);
    }
    // One coordinate that is not a number discards the whole area, even if other polygons were
    // projected well.
    if (!valid)
        return false;

    const TileGeometry& geometry = params.feature->geometries();
    // Tile coordinates become world coordinates by adding the tile's corner: in tile x = 1, a
    // local x of 100 becomes 8292. The cast comes before the multiplication so that it is done in
    // 64 bits.
    const int64_t originX = int64_t(tile.x) * 8192;
    const int64_t originY = int64_t(tile.y) * 8192;
    TileBox geometryBox;
    if (geometryType == 1) {
        // A point feature without parts has nothing that could be inside.
        if (geometry.empty())
            return false;
        TileRing64 points;
        for (const auto& p : geometry.front()) {
            TilePoint64 point{originX + p.x, originY + p.y};
            // Wrapping has to come before growBox, so that the box test compares the shifted
            // position with the polygon.
            wrap(point, polygonBox, worldSize);
            growBox(geometryBox, point);
            points.push_back(point);
        }
        if (!boxInsideBox(geometryBox, polygonBox))
            return false;
        // All points have to be inside, though different points may be in different polygons.
        for (const auto& p : points) {
            if (!pointInsidePolygons(p, polygons, false))
                return false;
        }
        return true;
    }

    std::vector<TileRing64> lines;
    for (const auto& part : geometry) {
        TileRing64 line;
        for (const auto& p : part) {
            TilePoint64 point{originX + p.x, originY + p.y};
            growBox(geometryBox, point);
            line.push_back(point);
        }
        lines.push_back(std::move(line));
    }
    // Points are wrapped one by one, which could tear a wide line apart, so this happens only if
    // all lines together span at most half a world. The first condition keeps an inverted, still
    // empty box out of the subtraction, which would overflow.
    if (geometryBox.minX <= geometryBox.maxX &&
        geometryBox.maxX - geometryBox.minX <= worldSize / 2) {
        // The box held unwrapped positions until here and has to be built afresh from the shifted
        // ones.
        geometryBox = TileBox{};
        for (auto& line : lines) {
            for (auto& point : line) {
                wrap(point, polygonBox, worldSize);
                growBox(geometryBox, point);
            }
        }
    }
    if (!boxInsideBox(geometryBox, polygonBox))
        return false;
    for (const auto& line : lines) {
        // A part without points cannot be shown to be inside.
        if (line.empty() || !lineInsideAnyPolygon(line, polygons))
            return false;
    }
    return true;
}

}  // namespace map::style::expression
