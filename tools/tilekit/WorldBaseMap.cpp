/*
 * Reads country outlines from a TopoJSON file and cuts them into vector tiles of sea, borders and
 * country names. Reading joins shared arcs into rings, finds the borders by counting which arcs
 * several countries use, and sorts the countries by width. Building then projects and simplifies
 * the outlines once per zoom, and for each tile clips them to a slightly enlarged square, moves
 * the result to tile coordinates and encodes it. Longitudes may run past 180 degrees from reading
 * until projection, where a shifted copy covers the other side of the map.
 */
#include "tilekit/WorldBaseMap.h"

#include <polyclipping/clipper.hpp>
#include <protozero/pbf_writer.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <limits>
#include <stdexcept>
#include <variant>

namespace tilekit {

namespace {

using Ring = std::vector<LatLng>;
using Polygon = std::vector<Ring>;

constexpr int kExtent = 4096;
/// Geometry reaches this far past a tile's edges, so that lines and fills
/// meet across them.
constexpr int kBuffer = 64;
// The latitude at which the projected world is a square: project() clamps to it, so points at the
// poles land on the map's top or bottom edge instead of at infinity.
constexpr double kMaxLatitude = 85.0511287798;
constexpr double kPi = 3.14159265358979323846;

/// Longitudes that run on across the date line (past ±180) instead of
/// jumping round the world between two points.
void continuous(Ring& line) {
    for (std::size_t i = 1; i < line.size(); ++i) {
        // Taken after the previous point was moved, so a shift carries on along the line: 179,
        // -179, -178 becomes 179, 181, 182.
        const double previous = line[i - 1].longitude;
        while (line[i].longitude - previous > 180)
            line[i].longitude -= 360;
        while (line[i].longitude - previous < -180)
            line[i].longitude += 360;
    }
}

// ---- TopoJSON --------------------------------------------------------------------------

struct Topology {
    std::vector<Ring> arcs;

    Ring arc(int index) const {
        // A negative index means the arc is walked backwards, and its complement is the arc's
        // number: -1 is arc 0 reversed, -3 is arc 2 reversed. A plain minus sign could not express
        // arc 0 reversed.
        const bool reversed = index < 0;
        const std::size_t i = static_cast<std::size_t>(reversed ? ~index : index);
        if (i >= arcs.size())
            throw std::runtime_error("world topology: arc " + std::to_string(i) + " does not exist");
        Ring ring = arcs[i];
        if (reversed)
            std::reverse(ring.begin(), ring.end());
        return ring;
    }

    /// A closed ring on the plane: its longitudes run on across the date
    /// line (past ±180) instead of jumping round the world, and a ring that
    /// goes round a pole is closed over that pole.
    Ring ring(const nlohmann::json& indices) const {
        Ring ring;
        for (const auto& index : indices) {
            const Ring part = arc(index.get<int>());
            // Each arc starts where the one before it ended.
            ring.insert(ring.end(), part.begin() + (ring.empty() ? 0 : 1), part.end());
        }
        continuous(ring);
        // Once the longitudes run on, an ordinary closed ring ends at the longitude it started
        // from, while one that circles a pole ends 360 degrees away. A ring from -180 to 180 with
        // mostly southern points gets the corners (-90, 180) and (-90, -180) and then its first
        // point again, which makes it a fillable area.
        if (ring.size() > 2 && std::fabs(ring.back().longitude - ring.front().longitude) > 180) {
            double latitudes = 0;
            for (const LatLng& at : ring)
                latitudes += at.latitude;
            // The sign of the summed latitudes picks the pole, so the ring as a whole decides and
            // a few points across the equator do not matter.
            const double pole = latitudes < 0 ? -90 : 90;
            const double start = ring.front().longitude, end = ring.back().longitude;
            ring.emplace_back(pole, end);
            ring.emplace_back(pole, start);
            ring.push_back(ring.front());
        }
        return ring;
    }

    // Flattens a geometry into a plain list of polygons, calling itself for the members of a
    // collection. A type other than the three handled gives an empty list, which makes
    // readWorldTopology leave that country out.
    std::vector<Polygon> polygons(const nlohmann::json& geometry) const {
        std::vector<Polygon> result;
        const auto polygon = [&](const nlohmann::json& rings) {
            Polygon p;
            for (const auto& r : rings)
                p.push_back(ring(r));
            return p;
        };
        const std::string type = geometry.value("type", "");
        if (type == "Polygon")
            result.push_back(polygon(geometry.at("arcs")));
        else if (type == "MultiPolygon")
            for (const auto& p : geometry.at("arcs"))
                result.push_back(polygon(p));
        else if (type == "GeometryCollection")
            for (const auto& g : geometry.at("geometries")) {
                auto more = polygons(g);
                result.insert(result.end(), more.begin(), more.end());
            }
        return result;
    }
};

// Decodes the quantized arcs into degrees. The steps are summed as integers and scaled only
// afterwards, so rounding errors do not build up along an arc. With scale 0.01 and translation
// -180, x steps of 100 and 5 give longitudes -179 and -178.95. Each position holds x first, while
// LatLng takes the latitude first.
Topology readArcs(const nlohmann::json& topology) {
    Topology result;
    const auto& transform = topology.at("transform");
    const double sx = transform.at("scale").at(0), sy = transform.at("scale").at(1);
    const double tx = transform.at("translate").at(0), ty = transform.at("translate").at(1);
    for (const auto& arc : topology.at("arcs")) {
        Ring ring;
        long long x = 0, y = 0;
        // Quantized positions, each a step from the one before.
        for (const auto& step : arc) {
            x += step.at(0).get<long long>();
            y += step.at(1).get<long long>();
            ring.emplace_back(y * sy + ty, x * sx + tx);
        }
        result.arcs.push_back(std::move(ring));
    }
    return result;
}

// Gathers the arc numbers at whatever depth they are nested, since a MultiPolygon has one level
// more than a Polygon. Both directions fold onto one number: 7 and -8 each give 7, which lets two
// neighbours that walk their common arc in opposite directions be matched.
void collectArcs(const nlohmann::json& arcs, std::set<int>& into) {
    for (const auto& entry : arcs) {
        if (entry.is_array())
            collectArcs(entry, into);
        else
            into.insert(entry.get<int>() < 0 ? ~entry.get<int>() : entry.get<int>());
    }
}

// ---- geometry --------------------------------------------------------------------------

/// Signed area by the surveyor's formula (positive: clockwise with y down).
double ringArea(const ClipperLib::Path& path) {
    // The last point is joined to the first by the modulo, so paths come in without a repeated end
    // point. The square (0,0), (1,0), (1,1), (0,1) gives +1, and the same points in reverse order
    // give -1.
    double sum = 0;
    for (std::size_t i = 0, n = path.size(); i < n; ++i) {
        const auto& a = path[i];
        const auto& b = path[(i + 1) % n];
        sum += double(a.X) * double(b.Y) - double(b.X) * double(a.Y);
    }
    return sum / 2;
}

// Area in square degrees, whichever way the ring winds. It is not a true surface area and serves
// only to compare the polygons of one country with each other.
double degreesArea(const Ring& ring) {
    double sum = 0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        const LatLng& a = ring[i];
        const LatLng& b = ring[(i + 1) % n];
        sum += a.longitude * b.latitude - b.longitude * a.latitude;
    }
    return std::fabs(sum / 2);
}

/// Global tile units of a zoom: kExtent per tile.
ClipperLib::IntPoint project(const LatLng& at, int zoom) {
    // At zoom 1 the world is 8192 units wide, so latitude 0, longitude 0 lands on (4096, 4096),
    // the corner where the four tiles meet. Longitudes are not clamped: past ±180 they give x
    // values outside the world, which addWrapped relies on.
    const double scale = std::ldexp(double(kExtent), zoom);
    const double latitude = std::clamp(at.latitude, -kMaxLatitude, kMaxLatitude) * kPi / 180;
    const double x = (at.longitude + 180.0) / 360.0 * scale;
    const double y = (1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / kPi) / 2.0 * scale;
    return {ClipperLib::cInt(std::llround(x)), ClipperLib::cInt(std::llround(y))};
}

double distanceToSegment(const ClipperLib::IntPoint& p, const ClipperLib::IntPoint& a,
                         const ClipperLib::IntPoint& b) {
    const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
    const double length = dx * dx + dy * dy;
    // t is the position of the nearest point along the segment, 0 at a and 1 at b. Clamping
    // measures to an end point when the foot falls outside: for a (0,0), b (10,0) and p (13,4), t
    // drops from 1.3 to 1 and the distance is 5. When a equals b, t stays 0 and the distance is
    // the one to a.
    double t = length > 0 ? ((double(p.X - a.X) * dx + double(p.Y - a.Y) * dy) / length) : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(double(p.X) - (double(a.X) + t * dx), double(p.Y) - (double(a.Y) + t * dy));
}

/// Douglas-Peucker: the points that keep the line within `tolerance` units.
ClipperLib::Path simplify(const ClipperLib::Path& path, double tolerance) {
    if (path.size() < 3)
        return path;
    std::vector<bool> keep(path.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, path.size() - 1}};
    while (!stack.empty()) {
        // An explicit stack stands in for recursion, so long coastlines cannot exhaust the call
        // stack. The split point lies strictly between the two ends, so the pieces keep shrinking
        // and the loop ends.
        const auto [from, to] = stack.back();
        stack.pop_back();
        double farthest = 0;
        std::size_t at = from;
        for (std::size_t i = from + 1; i < to; ++i) {
            const double d = distanceToSegment(path[i], path[from], path[to]);
            if (d > farthest)
                farthest = d, at = i;
        }
        if (farthest > tolerance) {
            keep[at] = true;
            stack.push_back({from, at});
            stack.push_back({at, to});
        }
    }
    // Neighbouring points that rounding made equal are merged here, so a longer path whose points
    // all coincide shrinks to one point; buildWorldBaseMap drops such remains by their size.
    ClipperLib::Path result;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (keep[i] && (result.empty() || !(result.back() == path[i])))
            result.push_back(path[i]);
    return result;
}

struct Projected {
    ClipperLib::Path path;
    ClipperLib::IntRect box{};
};

// Projects a ring or line for one zoom, thins it to within one tile unit (1/4096 of a tile) and
// records its bounding box. The box starts inside out so that the first point sets all four sides;
// for an empty path it stays that way, so callers check the path's size before using it.
Projected projected(const Ring& ring, int zoom, bool closed) {
    Projected p;
    ClipperLib::Path path;
    for (const LatLng& at : ring)
        path.push_back(project(at, zoom));
    // A ring's first and last points meet: simplified as a line, it would
    // keep both.
    if (closed && path.size() > 1 && path.front() == path.back())
        path.pop_back();
    p.path = simplify(path, 1.0);
    p.box = {std::numeric_limits<ClipperLib::cInt>::max(), std::numeric_limits<ClipperLib::cInt>::max(),
             std::numeric_limits<ClipperLib::cInt>::min(), std::numeric_limits<ClipperLib::cInt>::min()};
    for (const auto& q : p.path) {
        p.box.left = std::min(p.box.left, q.X), p.box.right = std::max(p.box.right, q.X);
        p.box.top = std::min(p.box.top, q.Y), p.box.bottom = std::max(p.box.bottom, q.Y);
    }
    return p;
}

/// Adds `p`, and where it reaches past the date line its copy a world's
/// width over, which covers the other edge of the map.
void addWrapped(Projected p, int zoom, std::vector<Projected>& into) {
    const ClipperLib::cInt world = ClipperLib::cInt(kExtent) << zoom;
    // At zoom 0 the world is 4096 wide: a ring spanning x 4000 to 4200 gets a copy at -96 to 104,
    // which fills the western edge. At most one copy is made, and reaching past the left edge is
    // tested first.
    const ClipperLib::cInt shift = p.box.left < 0 ? world : p.box.right > world ? -world : 0;
    if (shift != 0) {
        Projected copy = p;
        for (auto& q : copy.path)
            q.X += shift;
        copy.box.left += shift, copy.box.right += shift;
        into.push_back(std::move(copy));
    }
    into.push_back(std::move(p));
}

// Boxes that merely touch count as meeting. This is a cheap test to spare the clipper distant
// outlines; the exact cut is left to it.
bool meets(const ClipperLib::IntRect& a, const ClipperLib::IntRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// ---- vector tile encoding ---------------------------------------------------------------

std::uint32_t command(std::uint32_t id, std::uint32_t count) { return (id & 7) | (count << 3); }
// Maps signed steps to unsigned so that small negatives stay small: 0, -1, 1, -2 become 0, 1, 2,
// 3. The arithmetic shift yields all ones for a negative value, which flips the bits.
std::uint32_t zigzag(std::int64_t v) { return static_cast<std::uint32_t>((v << 1) ^ (v >> 63)); }

/// Geometry commands of paths given in tile units.
std::vector<std::uint32_t> encode(const std::vector<ClipperLib::Path>& paths, bool closed) {
    std::vector<std::uint32_t> out;
    // The cursor runs on from one path to the next, because each position is written as a step
    // from the last point written, across the whole feature. A path skipped for being too short
    // leaves it untouched.
    std::int64_t cx = 0, cy = 0;
    for (const auto& path : paths) {
        if (path.size() < (closed ? 3u : 2u))
            continue;
        // A command word holds the command in its low three bits and the repeat count above them.
        // The closed path (0,0), (10,0), (10,10) becomes 9, 0, 0, 18, 20, 0, 0, 20, 15: move once,
        // two line steps, close. The closing command does not move the cursor, so it stays on the
        // last point.
        out.push_back(command(1, 1));
        out.push_back(zigzag(path[0].X - cx));
        out.push_back(zigzag(path[0].Y - cy));
        cx = path[0].X, cy = path[0].Y;
        out.push_back(command(2, static_cast<std::uint32_t>(path.size() - 1)));
        for (std::size_t i = 1; i < path.size(); ++i) {
            out.push_back(zigzag(path[i].X - cx));
            out.push_back(zigzag(path[i].Y - cy));
            cx = path[i].X, cy = path[i].Y;
        }
        if (closed)
            out.push_back(command(7, 1));
    }
    return out;
}

/// One layer being written: its features, and its keys and values once each.
class LayerWriter {
public:
    explicit LayerWriter(std::string name) : name_(std::move(name)) {}
    using Value = std::variant<std::string, std::uint64_t>;

    void add(int type, const std::vector<std::uint32_t>& geometry,
             const std::vector<std::pair<std::string, Value>>& properties) {
        // Returning before the properties are looked at keeps keys and values that no feature
        // refers to out of the layer.
        if (geometry.empty())
            return;
        std::string feature;
        protozero::pbf_writer f(feature);
        std::vector<std::uint32_t> tags;
        for (const auto& [key, value] : properties) {
            // Tags are pairs of positions in the layer's key and value lists, so those lists may
            // only grow; reordering them would give features already added the wrong properties.
            tags.push_back(indexOf(keys_, key));
            tags.push_back(indexOf(values_, value));
        }
        f.add_packed_uint32(2, tags.begin(), tags.end());
        f.add_enum(3, type);
        f.add_packed_uint32(4, geometry.begin(), geometry.end());
        features_.push_back(std::move(feature));
    }

    // Writes nothing for a layer without features, so a tile without borders, for instance, has no
    // "boundary" layer at all.
    void writeInto(protozero::pbf_writer& tile) const {
        if (features_.empty())
            return;
        protozero::pbf_writer layer(tile, 3);
        layer.add_uint32(15, 2);
        layer.add_string(1, name_);
        for (const auto& feature : features_)
            layer.add_message(2, feature);
        for (const auto& key : keys_)
            layer.add_string(3, key);
        for (const auto& value : values_) {
            // The nested writer completes its message's length when it is destroyed, so it has to
            // go out of scope before the next value is written to `layer`.
            protozero::pbf_writer v(layer, 4);
            if (const auto* text = std::get_if<std::string>(&value))
                v.add_string(1, *text);
            else
                v.add_uint64(5, std::get<std::uint64_t>(value));
        }
        layer.add_uint32(5, kExtent);
    }

private:
    // Returns the item's position, appending it on first sight. The linear search suits the short
    // lists of a single tile's layer.
    template <typename T>
    static std::uint32_t indexOf(std::vector<T>& list, const T& item) {
        const auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end())
            return static_cast<std::uint32_t>(it - list.begin());
        list.push_back(item);
        return static_cast<std::uint32_t>(list.size() - 1);
    }

    std::string name_;
    std::vector<std::string> features_;
    std::vector<std::string> keys_;
    std::vector<Value> values_;
};

/// Rings of a clipping result: each outer ring clockwise (y down), its
/// holes after it, anticlockwise.
void ringsOf(const ClipperLib::PolyNode& node, std::vector<ClipperLib::Path>& out) {
    for (const ClipperLib::PolyNode* outer : node.Childs) {
        ClipperLib::Path ring = outer->Contour;
        // The winding is what tells a decoder whether a ring is an outer one or a hole, so it is
        // enforced here and not taken from the clipper.
        if (ringArea(ring) < 0)
            std::reverse(ring.begin(), ring.end());
        out.push_back(std::move(ring));
        for (const ClipperLib::PolyNode* hole : outer->Childs) {
            ClipperLib::Path inner = hole->Contour;
            if (ringArea(inner) > 0)
                std::reverse(inner.begin(), inner.end());
            out.push_back(std::move(inner));
            ringsOf(*hole, out);
        }
    }
}

// Subtracts dx and dy, so callers pass the tile's origin. Points in the buffer come out below 0 or
// above 4096, from -64 to 4160.
void shift(std::vector<ClipperLib::Path>& paths, ClipperLib::cInt dx, ClipperLib::cInt dy) {
    for (auto& path : paths)
        for (auto& point : path)
            point.X -= dx, point.Y -= dy;
}

}  // namespace

WorldData readWorldTopology(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read the world data " + path);
    // Parsing with exceptions off returns a discarded value for malformed text, which then fails
    // with the same message as valid JSON of the wrong kind. The tests for missing keys must come
    // before the lookups, since operator[] on a constant object requires the key to exist.
    const nlohmann::json topology = nlohmann::json::parse(file, nullptr, false);
    if (topology.is_discarded() || topology.value("type", "") != "Topology" ||
        !topology.contains("objects") || !topology["objects"].contains("countries"))
        throw std::runtime_error(path + " is no topology of countries");
    const Topology arcs = readArcs(topology);
    WorldData world;
    std::map<int, int> sharedBy;
    for (const auto& country : topology["objects"]["countries"].at("geometries")) {
        WorldCountry c;
        if (country.contains("properties") && country["properties"].contains("name"))
            c.name = country["properties"]["name"].get<std::string>();
        c.polygons = arcs.polygons(country);
        if (country.contains("arcs")) {
            // A set, so an arc that one country uses twice still counts once. Counting happens
            // before nameless countries are skipped, so their borders with neighbours are still
            // drawn.
            std::set<int> used;
            collectArcs(country["arcs"], used);
            for (int arc : used)
                ++sharedBy[arc];
        }
        if (c.polygons.empty() || c.name.empty())
            continue;
        const auto largest = std::max_element(
            c.polygons.begin(), c.polygons.end(),
            [](const Polygon& a, const Polygon& b) { return degreesArea(a[0]) < degreesArea(b[0]); });
        // These longitudes run on across the date line, so a polygon from 170 to 190 is 20 degrees
        // wide instead of spanning nearly the whole world.
        double west = 180, east = -180;
        for (const LatLng& at : (*largest)[0])
            west = std::min(west, at.longitude), east = std::max(east, at.longitude);
        c.width = east - west;
        c.label = labelPoint(*largest);
        // A label past the date line is written where the map shows it.
        c.label.longitude = std::remainder(c.label.longitude, 360.0);
        world.countries.push_back(std::move(c));
    }
    for (const auto& [arc, count] : sharedBy)
        if (count >= 2) {
            // arc() returns the longitudes as stored, unlike ring(), so a border that crosses the
            // date line has to be straightened here.
            world.borders.push_back(arcs.arc(arc));
            continuous(world.borders.back());
        }
    // Without a "land" object the land is put together from the countries kept above; their shared
    // edges vanish later, when the clipper fills them as one area.
    if (topology["objects"].contains("land"))
        world.land = arcs.polygons(topology["objects"]["land"]);
    else
        for (const WorldCountry& c : world.countries)
            world.land.insert(world.land.end(), c.polygons.begin(), c.polygons.end());
    // Wider countries first: they are named first where names would meet.
    std::stable_sort(world.countries.begin(), world.countries.end(),
                     [](const WorldCountry& a, const WorldCountry& b) { return a.width > b.width; });
    return world;
}

LatLng labelPoint(const std::vector<std::vector<LatLng>>& polygon) {
    double west = 180, east = -180, south = 90, north = -90;
    for (const LatLng& at : polygon.at(0)) {
        west = std::min(west, at.longitude), east = std::max(east, at.longitude);
        south = std::min(south, at.latitude), north = std::max(north, at.latitude);
    }
    // The middle of the bounding box is the answer if no grid point falls inside, as can happen
    // with a very thin shape.
    LatLng best((south + north) / 2, (west + east) / 2);
    double bestDistance = -1;
    constexpr int kSteps = 24;
    // Tries 23 by 23 points inside the bounding box, leaving out its edges, and keeps the inside
    // point whose nearest ring vertex is farthest away, measured in degrees. On a tie the first
    // one found stays.
    for (int i = 1; i < kSteps; ++i)
        for (int j = 1; j < kSteps; ++j) {
            const LatLng p(south + (north - south) * i / kSteps, west + (east - west) * j / kSteps);
            bool inside = false;
            double nearest = 1e9;
            for (const Ring& ring : polygon)
                for (std::size_t k = 0, n = ring.size(), m = n - 1; k < n; m = k++) {
                    const LatLng& a = ring[k];
                    const LatLng& b = ring[m];
                    // Ray casting: each edge crossed to one side of p flips `inside`, over all
                    // rings together, so a point in a hole flips back to outside. Requiring the
                    // ends to lie on different sides of p's latitude also skips level edges, which
                    // would divide by zero.
                    if ((a.latitude > p.latitude) != (b.latitude > p.latitude) &&
                        p.longitude < (b.longitude - a.longitude) * (p.latitude - a.latitude) /
                                              (b.latitude - a.latitude) +
                                          a.longitude)
                        inside = !inside;
                    nearest = std::min(nearest, std::hypot(a.latitude - p.latitude,
                                                           a.longitude - p.longitude));
                }
            if (inside && nearest > bestDistance)
                bestDistance = nearest, best = p;
        }
    return best;
}

TileBlobs buildWorldBaseMap(const WorldData& world, int maxZoom) {
    TileBlobs tiles;
    // Each zoom has four times the tiles of the one before; zooms 0 to 5 make 1365. Outlines are
    // projected again for each zoom, because both the units and the detail worth keeping change.
    for (int zoom = 0; zoom <= maxZoom; ++zoom) {
        std::vector<Projected> land, borders;
        for (const Polygon& polygon : world.land)
            for (const Ring& ring : polygon) {
                Projected p = projected(ring, zoom, true);
                // Small islands collapse below three points at low zooms and disappear from the
                // land, which is why labels are checked against the sea further down.
                if (p.path.size() >= 3)
                    addWrapped(std::move(p), zoom, land);
            }
        for (const Ring& line : world.borders) {
            Projected p = projected(line, zoom, false);
            if (p.path.size() >= 2)
                addWrapped(std::move(p), zoom, borders);
        }
        const int count = 1 << zoom;
        // A name wants about 40 of a tile's 512 pixels.
        const double minWidth = 360.0 * 40.0 / (512.0 * count);
        for (int x = 0; x < count; ++x)
            for (int y = 0; y < count; ++y) {
                const ClipperLib::cInt left = ClipperLib::cInt(x) * kExtent;
                const ClipperLib::cInt top = ClipperLib::cInt(y) * kExtent;
                const ClipperLib::IntRect box{left - kBuffer, top - kBuffer, left + kExtent + kBuffer,
                                              top + kExtent + kBuffer};
                const ClipperLib::Path square{{box.left, box.top},
                                              {box.right, box.top},
                                              {box.right, box.bottom},
                                              {box.left, box.bottom}};
                // The sea: the tile less the land.
                ClipperLib::Clipper sea;
                sea.AddPath(square, ClipperLib::ptSubject, true);
                for (const Projected& p : land)
                    if (meets(p.box, box))
                        sea.AddPath(p.path, ClipperLib::ptClip, true);
                ClipperLib::PolyTree water;
                // Holes are added as paths of their own, so under the nonzero rule one stays open
                // only if it winds against its outer ring. The same rule merges overlapping or
                // adjoining land into one area.
                sea.Execute(ClipperLib::ctDifference, water, ClipperLib::pftNonZero,
                            ClipperLib::pftNonZero);
                std::vector<ClipperLib::Path> waterRings;
                ringsOf(water, waterRings);
                shift(waterRings, left, top);
                // Whether a point (tile units) lies in this tile's sea.
                const auto wet = [&waterRings](const ClipperLib::IntPoint& at) {
                    // Counts the rings around the point: inside an outer ring only is wet, inside
                    // its hole as well is dry. PointInPolygon gives 1 only for a strict inside, so
                    // a point on the shoreline counts as dry. The rings must already be shifted to
                    // tile units.
                    bool inside = false;
                    for (const auto& ring : waterRings)
                        if (ClipperLib::PointInPolygon(at, ring) == 1)
                            inside = !inside;
                    return inside;
                };

                ClipperLib::Clipper cut;
                bool anyBorder = false;
                for (const Projected& p : borders)
                    if (meets(p.box, box)) {
                        cut.AddPath(p.path, ClipperLib::ptSubject, false);
                        anyBorder = true;
                    }
                std::vector<ClipperLib::Path> borderLines;
                if (anyBorder) {
                    cut.AddPath(square, ClipperLib::ptClip, true);
                    // Clipper returns open paths only through a PolyTree, and accepts them only as
                    // subjects, so the square is the clip here while it was the subject for the
                    // sea.
                    ClipperLib::PolyTree lines;
                    cut.Execute(ClipperLib::ctIntersection, lines);
                    ClipperLib::OpenPathsFromPolyTree(lines, borderLines);
                    shift(borderLines, left, top);
                }

                LayerWriter waterLayer("water"), boundaryLayer("boundary"), placeLayer("place");
                waterLayer.add(3, encode(waterRings, true), {{"class", std::string("ocean")}});
                for (const auto& line : borderLines)
                    boundaryLayer.add(2, encode({line}, false),
                                      {{"admin_level", std::uint64_t(2)}});
                std::uint64_t rank = 0;
                for (const WorldCountry& country : world.countries) {
                    // Raised before any country is skipped, so rank is the place in the order by
                    // width and a country has the same rank in each tile and zoom that names it.
                    ++rank;
                    // The limit is 28.125 degrees at zoom 0 and halves with each zoom. At the last
                    // zoom it is lifted, so narrow countries get their names there.
                    if (country.width < minWidth && zoom < maxZoom)
                        continue;
                    const ClipperLib::IntPoint at = project(country.label, zoom);
                    // Half open and without the buffer, so a label on the edge between two tiles
                    // is written once: at zoom 1, longitude 0 gives x 4096 and belongs to the
                    // right-hand tile.
                    if (at.X < left || at.X >= left + kExtent || at.Y < top || at.Y >= top + kExtent)
                        continue;
                    // An island too small for this zoom's coast leaves its
                    // name over open sea: it is left out.
                    if (wet({at.X - left, at.Y - top}))
                        continue;
                    placeLayer.add(1, {command(1, 1), zigzag(at.X - left), zigzag(at.Y - top)},
                                   {{"class", std::string("country")},
                                    {"name", country.name},
                                    {"rank", rank}});
                }
                std::string mvt;
                protozero::pbf_writer tile(mvt);
                waterLayer.writeInto(tile);
                boundaryLayer.writeInto(tile);
                placeLayer.writeInto(tile);
                const MercatorTile key(zoom, x, y);
                // Stored even when all three layers are empty, so the result holds an entry for
                // each tile of each zoom.
                tiles[key] = makeOvtTile(key, std::vector<std::uint8_t>(mvt.begin(), mvt.end()));
            }
    }
    return tiles;
}

}  // namespace tilekit
