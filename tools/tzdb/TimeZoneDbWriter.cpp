/*
 * Collects zones and rings, then turns them into one binary polygon file. addZone and addRing fill
 * zones_ and rings_; addRing also cleans, orients and rotates the vertices, and the encoders rely
 * on that. write() builds the metadata first, because the box entries need its record offsets,
 * then encodes the rings by minimum latitude and puts the sections behind a header. Version 1
 * rings share literals_ and edges_, which grow from ring to ring, so a ring can refer only to
 * bytes written before it. Last, verify() decodes the finished file and compares it with rings_.
 */
#include "TimeZoneDbWriter.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "astro/TimeZoneDatabase.h"
#include "astro/VarintCodec.h"

namespace {

using Vertex = TimeZoneDbWriter::Vertex;

// A directed step: (A, B) and (B, A) are different keys, which lets encodeRingV1 look up a border
// in either walking direction.
struct EdgeKey {
    Vertex from, to;
    bool operator==(const EdgeKey&) const = default;
};

// The hash stays in memory and does not reach the file, so the mixing may change as long as equal
// keys hash equally.
struct EdgeHash {
    std::size_t operator()(const EdgeKey& k) const noexcept {
        // Casting through uint32_t keeps a negative longitude from sign-extending over the
        // latitude: -1 fills the low 32 bits only.
        std::uint64_t a =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.from.lat)) << 32) |
            static_cast<std::uint32_t>(k.from.lon);
        std::uint64_t b = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.to.lat)) << 32) |
                          static_cast<std::uint32_t>(k.to.lon);
        std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6));
        h ^= h >> 29;
        return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
    }
};

// Writes the length, then the bytes XORed with kTimeZoneTextXor. Lengths stop at 255 because a
// text value of 256 or more stands for a pool offset, as encodeMetadata writes it.
void appendText(std::string& out, const std::string& text) {
    if (text.size() >= 256)
        throw std::runtime_error("inline text too long: " + text);
    appendVarint(out, text.size());
    for (char c : text)
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(c) ^ kTimeZoneTextXor));
}

// Shoelace sum with longitude as x and latitude as y, positive for a counter-clockwise ring. For
// (lat, lon) = (0,0), (0,1), (1,0) the terms are 0, 1 and 0, so the area is 0.5. The products of
// 32-bit coordinates are summed as doubles, since the sum could overflow 64-bit integers.
double signedArea(const std::vector<Vertex>& ring) {
    double area = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vertex& a = ring[i];
        const Vertex& b = ring[(i + 1) % ring.size()];
        area += static_cast<double>(a.lon) * b.lat - static_cast<double>(b.lon) * a.lat;
    }
    return area / 2;
}

// Packs both differences of a step into one number, so a version 1 literal is a single varint.
// Widening before the subtraction keeps distant 32-bit coordinates from overflowing.
std::uint64_t deltaValue(const Vertex& from, const Vertex& to) {
    return interleave(encodeSigned(static_cast<std::int64_t>(to.lat) - from.lat),
                      encodeSigned(static_cast<std::int64_t>(to.lon) - from.lon));
}

}  // namespace

/// Directed edge -> index of the literal that stores it.
struct TimeZoneDbWriter::EdgeIndex {
    // The values index literals_. The step from the origin to a ring's first vertex is not
    // entered.
    std::unordered_map<EdgeKey, std::uint32_t, EdgeHash> map;
};

TimeZoneDbWriter::TimeZoneDbWriter(Options options)
    : options_(std::move(options)), edges_(std::make_unique<EdgeIndex>()) {}

// Defined here because unique_ptr needs the complete EdgeIndex to delete it.
TimeZoneDbWriter::~TimeZoneDbWriter() = default;

// Equal zones are not merged; a caller that wants one record per zone must keep the returned
// index.
std::uint32_t TimeZoneDbWriter::addZone(std::vector<std::string> fieldValues) {
    zones_.push_back(std::move(fieldValues));
    return static_cast<std::uint32_t>(zones_.size() - 1);
}

void TimeZoneDbWriter::addRing(Ring ring) {
    // Cleaning comes first: a ring that collapses is dropped silently, and the rotation below
    // relies on neighbouring vertices being different.
    ring.vertices = cleanRing(ring.vertices);
    if (ring.vertices.empty())
        return;
    // Outer rings run clockwise (in longitude east, latitude north), holes
    // counter-clockwise: the reader's quadrant winding then gives -4 inside
    // an outer ring and +4 inside a hole.
    const double area = signedArea(ring.vertices);
    // An outer ring with area 0.5 gives true != false and is reversed; a hole with the same area
    // gives true != true and stays.
    if ((area > 0) != ring.hole)
        std::reverse(ring.vertices.begin(), ring.vertices.end());
    // Rings are written as steps from the origin, and a zero step is the
    // reader's escape code (version 1) or skipped (version 0): a ring never
    // starts at the origin. Its vertices differ pairwise in sequence, so the
    // next one does not lie there.
    if (ring.vertices.front() == Vertex{0, 0})
        std::rotate(ring.vertices.begin(), ring.vertices.begin() + 1, ring.vertices.end());
    rings_.push_back(std::move(ring));
}

// Turns A, A, B, C, A into A, B, C. Only neighbours are compared, so a ring may still visit a
// vertex twice.
std::vector<Vertex> TimeZoneDbWriter::cleanRing(const std::vector<Vertex>& vertices) {
    std::vector<Vertex> out;
    out.reserve(vertices.size());
    for (const Vertex& v : vertices) {
        if (out.empty() || !(out.back() == v))
            out.push_back(v);
    }
    // A loop, because the input may repeat the first vertex several times at its end.
    while (out.size() > 1 && out.back() == out.front())
        out.pop_back();
    if (out.size() < 3)
        out.clear();
    return out;
}

// Fills recordOffsets with one entry per zone, in the order of zones_, as byte offsets from the
// start of this section. With one-byte lengths, the zones {"Europe/", "Paris"} and {"Europe/",
// "Rome"} put their texts at 0, 8 and 14. The records start at 19 and hold 256, 264 and then 256,
// 270.
std::string TimeZoneDbWriter::encodeMetadata(std::vector<std::uint32_t>& recordOffsets) {
    // Every distinct text once, at the start of the section; the records
    // refer to them (text values >= 256 are offsets + 256).
    std::string section;
    std::map<std::string, std::uint32_t> pool;
    for (const auto& zone : zones_) {
        for (const std::string& text : zone) {
            if (pool.count(text))
                continue;
            if (text.size() > 256)
                throw std::runtime_error("text too long: " + text);
            pool[text] = static_cast<std::uint32_t>(section.size());
            appendVarint(section, text.size());
            for (char c : text) {
                section.push_back(
                    static_cast<char>(static_cast<std::uint8_t>(c) ^ kTimeZoneTextXor));
            }
        }
    }
    // A second pass, so that the pool is complete and record offsets start behind it. No field
    // count is stored with a record.
    for (const auto& zone : zones_) {
        recordOffsets.push_back(static_cast<std::uint32_t>(section.size()));
        for (const std::string& text : zone)
            appendVarint(section, 256 + pool[text]);
    }
    return section;
}

// Writes the vertex count, then latitude and longitude differences as separate varints. The ring
// (10,20), (13,18) gives 2, then the signed codes of 10, 20, 3 and -2. Each ring starts again from
// the origin and can be decoded alone.
void TimeZoneDbWriter::encodeRingV0(std::string& out, const std::vector<Vertex>& ring) {
    appendVarint(out, ring.size());
    Vertex previous{0, 0};
    for (const Vertex& v : ring) {
        appendVarint(out, encodeSigned(static_cast<std::int64_t>(v.lat) - previous.lat));
        appendVarint(out, encodeSigned(static_cast<std::int64_t>(v.lon) - previous.lon));
        previous = v;
    }
}

void TimeZoneDbWriter::encodeRingV1(std::string& out, const std::vector<Vertex>& ring) {
    // The ring is walked as deltas from (0, 0): first to ring[0], then along
    // the ring, and last back to ring[0] is left to the reader's closing.
    std::vector<Vertex> path;
    path.reserve(ring.size() + 1);
    path.push_back({0, 0});
    path.insert(path.end(), ring.begin(), ring.end());

    // A segment number promises contiguous bytes. Each ring needs a new one because the previous
    // ring's end marker lies between them.
    std::uint32_t currentSegment = nextSegment_++;
    auto& edges = edges_->map;
    // Holds this ring's edges back until its end marker is written.
    std::vector<std::pair<EdgeKey, std::uint32_t>> added;

    std::size_t i = 0;  // edge i goes from path[i] to path[i + 1]
    while (i + 1 < path.size()) {
        // Edge 0 comes from the origin and is no border, so it is written as a literal without a
        // lookup.
        if (options_.shareRuns && i > 0) {
            // Forward: an earlier literal run that walks the same way.
            std::size_t forwardLength = 0, backwardLength = 0;
            std::uint32_t forwardFirst = 0, backwardLast = 0;
            if (auto it = edges.find({path[i], path[i + 1]}); it != edges.end()) {
                std::uint32_t k = it->second;
                forwardFirst = k;
                std::size_t n = 0;
                // Extends the match while the literals follow the path and stay in one segment;
                // across a segment change, the byte range would take in a reference or an end
                // marker.
                while (i + n + 1 < path.size() && k + n < literals_.size() &&
                       literals_[k + n].segment == literals_[k].segment &&
                       literals_[k + n].from == path[i + n] &&
                       literals_[k + n].to == path[i + n + 1]) {
                    ++n;
                }
                forwardLength = n;
            }
            // Backward: an earlier run that walks the same border the other way.
            if (auto it = edges.find({path[i + 1], path[i]}); it != edges.end()) {
                std::uint32_t k = it->second;
                backwardLast = k;
                std::size_t n = 0;
                // The literal index falls while the path advances, and each literal's ends are
                // compared swapped. The test k >= n stops the unsigned index from wrapping below
                // zero.
                while (i + n + 1 < path.size() && k >= n &&
                       literals_[k - n].segment == literals_[k].segment &&
                       literals_[k - n].to == path[i + n] &&
                       literals_[k - n].from == path[i + n + 1]) {
                    ++n;
                }
                backwardLength = n;
            }
            const std::size_t best = std::max(forwardLength, backwardLength);
            // Shorter matches stay literals. The pair 0, 1 opens a reference, while 0, 0 ends the
            // ring.
            if (best >= options_.minimumRun) {
                out.push_back(0);
                out.push_back(1);
                // A tie goes to the forward run. The reference is a start offset and a signed byte
                // length: a run in bytes 100 to 112 is written as 100 and +12.
                if (forwardLength >= backwardLength) {
                    const Literal& first = literals_[forwardFirst];
                    const Literal& last = literals_[forwardFirst + forwardLength - 1];
                    appendVarint(out, first.begin);
                    appendVarint(out,
                                 encodeSigned(static_cast<std::int64_t>(last.end) - first.begin));
                } else {
                    // Backwards, the reference starts at the end of the run and its length is
                    // negative: bytes 100 to 112 become 112 and -12. The match began at the
                    // highest literal, so the first one lies backwardLength - 1 places below it.
                    const Literal& last = literals_[backwardLast];
                    const Literal& first = literals_[backwardLast - backwardLength + 1];
                    appendVarint(out, last.end);
                    appendVarint(
                        out, encodeSigned(-(static_cast<std::int64_t>(last.end) - first.begin)));
                    ++statistics_.sharedBackwardRuns;
                }
                ++statistics_.sharedRuns;
                statistics_.sharedVertices += best;
                i += best;
                currentSegment = nextSegment_++;  // literals after the reference start anew
                continue;
            }
        }
        Literal literal;
        literal.from = path[i];
        literal.to = path[i + 1];
        literal.begin = static_cast<std::uint32_t>(out.size());
        appendVarint(out, deltaValue(path[i], path[i + 1]));
        literal.end = static_cast<std::uint32_t>(out.size());
        literal.segment = currentSegment;
        // The index is taken before the push_back below, so it is the position this literal will
        // get.
        if (i > 0)
            added.push_back(
                {{literal.from, literal.to}, static_cast<std::uint32_t>(literals_.size())});
        literals_.push_back(literal);
        ++i;
    }
    out.push_back(0);
    out.push_back(0);
    // Registered only now, so a ring never refers to itself.
    for (const auto& [key, index] : added)
        edges.emplace(key, index);
}

std::string TimeZoneDbWriter::write() {
    if (options_.version > 1)
        throw std::runtime_error("unknown polygon version");
    // Sorts indices instead of rings_, so boxes and ringOffsets keep the order in which rings were
    // added. The stable sort leaves rings with equal minimum latitude in that order too.
    std::vector<std::uint32_t> order(rings_.size());
    std::iota(order.begin(), order.end(), 0);
    struct Box {
        std::int32_t minLat, minLon, maxLat, maxLon;
    };
    std::vector<Box> boxes(rings_.size());
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        // The inverted start values are replaced by the first vertex; addRing keeps empty rings
        // out.
        Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const Vertex& v : rings_[i].vertices) {
            b.minLat = std::min(b.minLat, v.lat);
            b.minLon = std::min(b.minLon, v.lon);
            b.maxLat = std::max(b.maxLat, v.lat);
            b.maxLon = std::max(b.maxLon, v.lon);
        }
        boxes[i] = b;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return boxes[a].minLat < boxes[b].minLat;
    });

    std::vector<std::uint32_t> recordOffsets;
    std::vector<std::uint64_t> ringOffsets(rings_.size());
    const std::string metadata = encodeMetadata(recordOffsets);

    std::string polygons;
    std::string boxSection;
    std::int64_t previousMetadata = 0;
    std::uint64_t previousOffset = 0;
    // Literals hold byte offsets into the polygon section being built, so entries from an earlier
    // write() would point to the wrong bytes.
    literals_.clear();
    edges_->map.clear();
    for (std::uint32_t index : order) {
        const Ring& ring = rings_[index];
        const std::uint64_t offset = polygons.size();
        ringOffsets[index] = offset;
        if (options_.version == 0) {
            encodeRingV0(polygons, ring.vertices);
        } else {
            encodeRingV1(polygons, ring.vertices);
        }
        const Box& b = boxes[index];
        appendVarint(boxSection, encodeSigned(b.minLat));
        appendVarint(boxSection, encodeSigned(b.minLon));
        appendVarint(boxSection, encodeSigned(b.maxLat));
        appendVarint(boxSection, encodeSigned(b.maxLon));
        // at() throws when a ring names a zone that was not added.
        const std::int64_t metadataIndex = recordOffsets.at(ring.zone);
        // Neighbouring rings may belong to zones in any order, so this difference needs a sign.
        // Polygon offsets only grow, so theirs does not: offsets 0, 40, 95 are stored as 0, 40,
        // 55.
        appendVarint(boxSection, encodeSigned(metadataIndex - previousMetadata));
        appendVarint(boxSection, offset - previousOffset);
        previousMetadata = metadataIndex;
        previousOffset = offset;
        ++statistics_.rings;
        statistics_.vertices += ring.vertices.size();
    }

    std::string file = "PLB";
    file.push_back(options_.tableType);
    file.push_back(static_cast<char>(options_.version));
    file.push_back(static_cast<char>(options_.precision));
    file.push_back(static_cast<char>(options_.fieldNames.size()));
    for (const std::string& name : options_.fieldNames)
        appendText(file, name);
    appendText(file, options_.notice);
    // All three sizes come before the sections, so each section's start follows from the sizes
    // before it.
    appendVarint(file, boxSection.size());
    appendVarint(file, metadata.size());
    appendVarint(file, polygons.size());
    file += boxSection;
    file += metadata;
    file += polygons;
    verify(file, ringOffsets);
    return file;
}

// ringOffsets is indexed like rings_, not in file order. Decoded rings are expected closed, hence
// one vertex more than the source and equal ends. The source is the ring as addRing stored it,
// after cleaning, reversal and rotation.
void TimeZoneDbWriter::verify(const std::string& file,
                              const std::vector<std::uint64_t>& ringOffsets) const {
    // Every ring read back through the reader must give its own vertices, so
    // that no encoding slip can reach an installed database.
    TimeZoneDatabase db;
    db.data = reinterpret_cast<const std::uint8_t*>(file.data());
    db.length = file.size();
    if (!parseTimeZoneDatabaseHeader(db))
        throw std::runtime_error("written database does not parse");
    std::vector<std::pair<std::int64_t, std::int64_t>> decoded;
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        const std::vector<Vertex>& source = rings_[i].vertices;
        bool same = decodeTimeZoneRing(db, ringOffsets[i], decoded) &&
                    decoded.size() == source.size() + 1 && decoded.back() == decoded.front();
        for (std::size_t k = 0; same && k < source.size(); ++k)
            same = decoded[k].first == source[k].lat && decoded[k].second == source[k].lon;
        if (!same) {
            throw std::runtime_error("ring " + std::to_string(i) +
                                     " does not decode to its source polygon");
        }
    }
}
