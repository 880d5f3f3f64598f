// Builds the time-zone polygon database from the boundary stream written by
// geo_tz_export.js (geo-tz's quadtree cells). Each cell's zone polygons are
// kept as they are (cut along the cells, they stay small, and neighbouring
// zones share their borders, which version 1 stores once); covered cells
// become rectangles, and the open sea of each cell becomes the nautical zones
// Etc/GMT+12 .. Etc/GMT-12 (15-degree bands, as geo-tz answers there).
//
// Polygons with more than N vertices (128) are cut into smaller ones: a lookup
// decodes every ring whose box holds the point, so small rings keep it fast.
//
// Usage: tzdb_encoder [--version 0|1] [--no-share] [--max-vertices N] IN OUT
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "TimeZoneDbWriter.h"
#include "base/DurableFile.h"

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Reads the whole input into memory and walks it with one cursor. Each read moves position_, so
// the calls must follow the order of the stream's fields.
class Stream {
public:
    explicit Stream(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + path);
        data_.assign(std::istreambuf_iterator<char>(in), {});
    }
    bool atEnd() const { return position_ >= data_.size(); }
    std::uint8_t u8() { return static_cast<std::uint8_t>(bytes(1)[0]); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    // A 16-bit length comes first, then that many bytes without a terminator.
    std::string name() {
        const std::uint16_t n = u16();
        return std::string(bytes(n), n);
    }
    // The pointer leads into data_, which does not change after construction, so it stays usable
    // while the Stream lives.
    const char* bytes(std::size_t n) {
        // position_ cannot pass the end, so the subtraction does not wrap, whereas position_ + n
        // could overflow for a huge n.
        if (n > data_.size() - position_)
            throw std::runtime_error("boundary stream truncated");
        const char* p = data_.data() + position_;
        position_ += n;
        return p;
    }

private:
    // Little-endian: the bytes 34 12 (hex) are taken from the last to the first and give 0x1234,
    // whatever the host's byte order.
    std::uint64_t little(int n) {
        const char* p = bytes(static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(p[i]);
        return v;
    }
    std::string data_;
    std::size_t position_ = 0;
};

struct Box {
    cInt south, west, north, east;
};

// Starts at the south-west corner and runs counter-clockwise, the direction orient() gives outer
// rings, so rectangles need no orient() call.
Path rectangle(const Box& b) {
    return {{b.west, b.south}, {b.east, b.south}, {b.east, b.north}, {b.west, b.north}};
}

/// Outer rings counter-clockwise, holes clockwise (Clipper's positive fill).
void orient(Path& path, bool hole) {
    // Orientation() is true for a counter-clockwise path, so an outer ring is reversed when it
    // yields false and a hole when it yields true.
    if (ClipperLib::Orientation(path) == hole)
        ClipperLib::ReversePath(path);
}

struct Polygon {
    Path outer;
    Paths holes;
    std::size_t vertexCount() const {
        std::size_t n = outer.size();
        for (const Path& h : holes)
            n += h.size();
        return n;
    }
};

// Flattens Clipper's tree, where outer contours and holes alternate by level. An island inside a
// hole becomes a polygon of its own, and the recursion finds the holes of that island in turn.
void collect(const ClipperLib::PolyNode& node, std::vector<Polygon>& out) {
    for (const ClipperLib::PolyNode* child : node.Childs) {
        if (child->IsHole()) {
            collect(*child, out);
            continue;
        }
        Polygon polygon;
        polygon.outer = child->Contour;
        for (const ClipperLib::PolyNode* hole : child->Childs) {
            polygon.holes.push_back(hole->Contour);
            collect(*hole, out);  // islands inside the hole
        }
        out.push_back(std::move(polygon));
    }
}

// With non-zero filling, a hole must run against its outer ring so that their windings cancel to
// 0. Where another polygon fills that hole, the sum is 1 - 1 + 1 = 1 and the area counts as
// covered. Overlapping inputs are merged the same way.
std::vector<Polygon> execute(ClipperLib::ClipType type, const Paths& subject, const Paths& clip) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    if (!clip.empty())
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(type, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    std::vector<Polygon> out;
    collect(tree, out);
    return out;
}

Paths pathsOf(const Polygon& p) {
    Paths paths{p.outer};
    paths.insert(paths.end(), p.holes.begin(), p.holes.end());
    return paths;
}

/// Cuts a polygon in halves along the longer side of its box until each part
/// has at most `limit` vertices: a lookup then decodes only small rings.
void split(const Polygon& polygon, std::size_t limit, std::vector<Polygon>& out, int depth = 0) {
    // The depth cap ends the recursion where cutting does not bring the count down; such a part is
    // kept although it exceeds the limit.
    if (polygon.vertexCount() <= limit || depth > 20) {
        out.push_back(polygon);
        return;
    }
    // The outer ring alone gives the box, because holes lie inside it.
    Box b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (const IntPoint& p : polygon.outer) {
        b.south = std::min(b.south, p.Y);
        b.north = std::max(b.north, p.Y);
        b.west = std::min(b.west, p.X);
        b.east = std::max(b.east, p.X);
    }
    Box first = b, second = b;
    // Both halves use the same cut coordinate, so no gap opens between them: a width from 0 to 101
    // is cut at 50 into 0 to 50 and 50 to 101. Halving the difference instead of the sum avoids
    // overflow.
    if (b.east - b.west >= b.north - b.south) {
        first.east = second.west = b.west + (b.east - b.west) / 2;
    } else {
        first.north = second.south = b.south + (b.north - b.south) / 2;
    }
    for (const Box& half : {first, second}) {
        // A half can yield several parts when the outline is concave. A hole crossed by the cut
        // becomes part of the outer outline. Each part is measured again, since the cut adds
        // vertices.
        for (const Polygon& part :
             execute(ClipperLib::ctIntersection, pathsOf(polygon), Paths{rectangle(half)})) {
            split(part, limit, out, depth + 1);
        }
    }
}

// Limits in degrees, east positive, with west less than east.
struct OceanBand {
    const char* zone;
    double west, east;
};

// Etc names count westwards, so Etc/GMT-1 lies east of Greenwich, from 7.5 to 22.5 degrees around
// the 15-degree meridian. Neighbouring bands share a limit and together cover -180 to 180; the two
// at the date line are only 7.5 degrees wide.
const OceanBand kOceanBands[] = {
    {"Etc/GMT-12", 172.5, 180},    {"Etc/GMT-11", 157.5, 172.5},   {"Etc/GMT-10", 142.5, 157.5},
    {"Etc/GMT-9", 127.5, 142.5},   {"Etc/GMT-8", 112.5, 127.5},    {"Etc/GMT-7", 97.5, 112.5},
    {"Etc/GMT-6", 82.5, 97.5},     {"Etc/GMT-5", 67.5, 82.5},      {"Etc/GMT-4", 52.5, 67.5},
    {"Etc/GMT-3", 37.5, 52.5},     {"Etc/GMT-2", 22.5, 37.5},      {"Etc/GMT-1", 7.5, 22.5},
    {"Etc/GMT", -7.5, 7.5},        {"Etc/GMT+1", -22.5, -7.5},     {"Etc/GMT+2", -37.5, -22.5},
    {"Etc/GMT+3", -52.5, -37.5},   {"Etc/GMT+4", -67.5, -52.5},    {"Etc/GMT+5", -82.5, -67.5},
    {"Etc/GMT+6", -97.5, -82.5},   {"Etc/GMT+7", -112.5, -97.5},   {"Etc/GMT+8", -127.5, -112.5},
    {"Etc/GMT+9", -142.5, -127.5}, {"Etc/GMT+10", -157.5, -142.5}, {"Etc/GMT+11", -172.5, -157.5},
    {"Etc/GMT+12", -180, -172.5},
};

}  // namespace

// Returns 2 when the number of file names is wrong, 1 when reading, encoding or writing throws,
// and 0 on success.
int main(int argc, char** argv) {
    TimeZoneDbWriter::Options options;
    options.fieldNames = {"TimezoneIdPrefix", "TimezoneId"};
    options.notice = "Time-zone boundaries: npm geo-tz (timezone-boundary-builder), ODbL";
    // Applies to the outer ring and its holes together, as vertexCount() adds them up.
    std::size_t maxVertices = 128;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" && i + 1 < argc) {
            options.version = static_cast<std::uint8_t>(std::stoi(argv[++i]));
        } else if (arg == "--no-share") {
            // Affects version 1 only, as version 0 has no references.
            options.shareRuns = false;
        } else if (arg == "--max-vertices" && i + 1 < argc) {
            maxVertices = std::stoul(argv[++i]);
        } else {
            // An unknown option, or one lacking its value, lands here too and normally leads to
            // the usage message through the count below.
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::cerr << "usage: tzdb_encoder [--version 0|1] [--no-share] [--max-vertices N] IN OUT\n";
        return 2;
    }
    try {
        Stream in(files[0]);
        if (std::string(in.bytes(4), 4) != "GTZX")
            throw std::runtime_error("not a boundary stream");
        // Must be read before the writer is constructed, because the writer takes its own options
        // and puts the precision in the header.
        options.precision = in.u8();
        // 180 degrees are 2^(precision - 1) units. At precision 24 that is 8388608, and 7.5
        // degrees become 349525.33, rounded to 349525.
        const double scale = static_cast<double>(std::int64_t{1} << (options.precision - 1));
        auto lonUnits = [&](double degrees) {
            return static_cast<cInt>(std::llround(degrees / 180 * scale));
        };
        const cInt top = static_cast<cInt>(scale);

        TimeZoneDbWriter writer(options);
        std::map<std::string, std::uint32_t> zones;
        // Adds a zone to the writer the first time its name appears and returns the same index
        // afterwards. The name is cut after its first slash to match the two field names:
        // "America/Argentina/Salta" gives "America/" and "Argentina/Salta". A name without a slash
        // gets an empty prefix.
        auto zoneIndex = [&](const std::string& name) {
            auto [it, added] = zones.try_emplace(name, 0);
            if (added) {
                const std::size_t slash = name.find('/');
                const std::string prefix =
                    slash == std::string::npos ? "" : name.substr(0, slash + 1);
                it->second = writer.addZone({prefix, name.substr(prefix.size())});
            }
            return it->second;
        };
        // Swaps the axes: Clipper's Y is the latitude and X the longitude.
        auto convert = [](const Path& path) {
            std::vector<TimeZoneDbWriter::Vertex> ring;
            ring.reserve(path.size());
            for (const IntPoint& p : path) {
                ring.push_back({static_cast<std::int32_t>(p.Y), static_cast<std::int32_t>(p.X)});
            }
            return ring;
        };
        std::size_t polygons = 0;
        // Splits first, then hands over each part's outer ring followed by its holes. The writer
        // sets the direction itself from the hole flag, so Clipper's orientation need not be kept
        // here. The polygon count is that of the parts, not of the input.
        auto addPolygon = [&](const std::string& zone, const Polygon& whole) {
            const std::uint32_t index = zoneIndex(zone);
            std::vector<Polygon> parts;
            split(whole, maxVertices, parts);
            for (const Polygon& polygon : parts) {
                writer.addRing({index, false, convert(polygon.outer)});
                for (const Path& hole : polygon.holes)
                    writer.addRing({index, true, convert(hole)});
                ++polygons;
            }
        };
        // Divides a cell's open water among the bands. The paths may include holes, and these must
        // keep the opposite direction for the non-zero filling in execute().
        auto addSea = [&](const Paths& sea, const Box& cell) {
            for (const OceanBand& band : kOceanBands) {
                // Spans the full range from -top to top in latitude, so that the longitudes make
                // the cut.
                const Box bandBox{-top, lonUnits(band.west), top, lonUnits(band.east)};
                // A band that merely touches the cell's edge shares no area with it and is
                // skipped.
                if (bandBox.east <= cell.west || bandBox.west >= cell.east)
                    continue;
                for (const Polygon& p :
                     execute(ClipperLib::ctIntersection, sea, Paths{rectangle(bandBox)})) {
                    addPolygon(band.zone, p);
                }
            }
        };
        // Each record starts with a kind byte and the cell's box; the kind decides what follows.
        while (!in.atEnd()) {
            const std::uint8_t kind = in.u8();
            Box cell;
            cell.south = in.i32();
            cell.west = in.i32();
            cell.north = in.i32();
            cell.east = in.i32();
            if (kind == 1) {
                // A covered cell lists zone names without rings, and each named zone gets the
                // whole rectangle, so several zones can overlap here.
                const std::uint16_t count = in.u16();
                for (std::uint16_t i = 0; i < count; ++i)
                    addPolygon(in.name(), Polygon{rectangle(cell), {}});
            } else if (kind == 2) {
                const std::uint32_t count = in.u32();
                // Gathers the rings of all zones in this cell, because sea is what none of them
                // covers.
                Paths land;
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::string zone = in.name();
                    const std::uint32_t rings = in.u32();
                    Polygon polygon;
                    for (std::uint32_t r = 0; r < rings; ++r) {
                        const std::uint32_t n = in.u32();
                        Path path;
                        path.reserve(n);
                        for (std::uint32_t k = 0; k < n; ++k) {
                            // Latitude comes first in the stream, while the point below takes
                            // longitude first.
                            const std::int32_t lat = in.i32();
                            const std::int32_t lon = in.i32();
                            path.push_back({lon, lat});
                        }
                        // Too few points to enclose an area. They have already been read, so the
                        // stream stands at the next ring.
                        if (path.size() < 3)
                            continue;
                        // Ring 0 is the outer one and the rest are holes. This must happen before
                        // the copy into land, whose filling depends on the direction.
                        orient(path, r > 0);
                        // Copied here because the path is moved into the polygon next.
                        land.push_back(path);
                        if (r == 0) {
                            polygon.outer = std::move(path);
                        } else {
                            polygon.holes.push_back(std::move(path));
                        }
                    }
                    if (!polygon.outer.empty())
                        addPolygon(zone, polygon);
                }
                Paths sea;
                // Without land the difference is the whole cell; with full cover it is empty and
                // no band is tried.
                for (const Polygon& p :
                     execute(ClipperLib::ctDifference, Paths{rectangle(cell)}, land)) {
                    for (Path path : pathsOf(p))
                        sea.push_back(std::move(path));
                }
                if (!sea.empty())
                    addSea(sea, cell);
            } else if (kind == 3) {
                // An open-sea cell has no data after its box.
                addSea(Paths{rectangle(cell)}, cell);
            } else {
                // The length of an unknown record cannot be told, so reading on would misread the
                // rest.
                throw std::runtime_error("unknown cell kind");
            }
        }
        // write() throws if a ring fails to decode, and that happens before the output path is
        // touched.
        const std::string file = writer.write();
        std::string error;
        if (!writeFileDurably(files[1], file, &error))
            throw std::runtime_error(error);
        // Read after write(), which fills the counters.
        const auto& s = writer.statistics();
        std::printf(
            "tzdb_encoder: %zu zones, %zu polygons, %zu rings, %zu vertices, %zu shared runs "
            "(%zu backward, %zu vertices), %zu bytes\n",
            zones.size(), polygons, s.rings, s.vertices, s.sharedRuns, s.sharedBackwardRuns,
            s.sharedVertices, file.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tzdb_encoder: %s\n", e.what());
        return 1;
    }
    return 0;
}
