// Lookups in the time-zone polygon database: the bounding-box walk, ring
// decoding of both polygon encodings and the quadrant winding test.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "astro/TimeZoneBoxIndex.h"
#include "astro/TimeZoneDatabase.h"
#include "astro/VarintCodec.h"

// Declared here because the header does not offer it. The parameter types must match the
// definition in TimeZoneDatabase.cpp, or the program does not link.
bool readMetadataTexts(const TimeZoneDatabase& db, std::uint32_t metadataIndex,
                       std::vector<std::string>& values);

namespace {

// A position in the file's fixed-point units. Comparison is exact, which is what makes a hit on a
// vertex different from one on a segment.
struct Vertex {
    std::int64_t lat;
    std::int64_t lon;
    bool operator==(const Vertex&) const = default;
};

// A ring may refer to the same stored run many times, so its byte size does not bound its
// vertices; this limit does.
constexpr std::size_t kMaxVertices = 1 << 24;

/// Decodes one ring and hands every vertex to `visit`, then the first vertex
/// again to close it. False on any decoding error (vertices already handed
/// over stay handed over).
template <typename Visit>
bool decodeRing(const TimeZoneDatabase& db, std::size_t polygonOffset, Visit&& visit) {
    const std::uint8_t* data = db.data;
    const std::size_t sectionStart = db.polygonStart;
    const std::size_t sectionEnd = db.length;
    // Compared by difference, so that a huge offset cannot wrap when it is added to the section
    // start below.
    if (polygonOffset >= sectionEnd - sectionStart)
        return false;
    ByteReader reader(data, sectionEnd, sectionStart + polygonOffset);
    // Decoding starts from 0, 0, so the first step is the absolute position of the first vertex.
    Vertex current{0, 0};
    Vertex first{0, 0};
    std::size_t count = 0;
    auto emit = [&](const Vertex& v) {
        if (count == 0)
            first = v;
        ++count;
        visit(v);
    };
    // Coordinates beyond 32 bits can only come from a garbled file; a step
    // that large is refused before it is added, so the sum cannot overflow.
    auto add = [&](std::int64_t dLat, std::int64_t dLon) {
        // Two 32-bit coordinates differ by less than 2^32, so this refuses no step between valid
        // vertices.
        constexpr std::int64_t kMaxStep = std::int64_t{1} << 33;
        if (dLat > kMaxStep || dLat < -kMaxStep || dLon > kMaxStep || dLon < -kMaxStep)
            return false;
        current.lat += dLat;
        current.lon += dLon;
        if (current.lat > INT32_MAX || current.lat < INT32_MIN || current.lon > INT32_MAX ||
            current.lon < INT32_MIN || count >= kMaxVertices) {
            return false;
        }
        emit(current);
        return true;
    };

    // Version 0 stores a count and then plain pairs of latitude and longitude steps.
    if (db.version == 0) {
        std::uint64_t n;
        if (!reader.varint(n) || n == 0 || n > kMaxVertices)
            return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::int64_t dLat, dLon;
            if (!reader.signedVarint(dLat) || !reader.signedVarint(dLon))
                return false;
            // A zero step adds no vertex but still uses up one of the `n` pairs.
            if (dLat == 0 && dLon == 0)
                continue;
            if (!add(dLat, dLon))
                return false;
        }
    } else {
        // In the other version one varint carries both steps, the even half for latitude and the
        // odd half for longitude. `negate` undoes a step, for runs that are read from their end.
        auto applyDelta = [&](std::uint64_t value, bool negate) {
            std::uint64_t even, odd;
            deinterleave(value, even, odd);
            std::int64_t dLat = ByteReader::decodeSigned(even);
            std::int64_t dLon = ByteReader::decodeSigned(odd);
            if (negate) {
                dLat = -dLat;
                dLon = -dLon;
            }
            return add(dLat, dLon);
        };
        while (true) {
            std::uint64_t value;
            if (!reader.varint(value))
                return false;
            // A nonzero value is a step. Zero introduces a control value: 0 ends the ring, 1
            // inserts a run stored elsewhere in the section, and any other hands over the current
            // position without moving.
            if (value != 0) {
                if (!applyDelta(value, false))
                    return false;
                continue;
            }
            std::uint64_t control;
            if (!reader.varint(control))
                return false;
            if (control == 0)
                break;
            if (control != 1) {
                // This path does not go through `add`, so it has to check the vertex limit itself.
                if (count >= kMaxVertices)
                    return false;
                emit(current);
                continue;
            }
            std::uint64_t start;
            std::int64_t runLength;
            if (!reader.varint(start) || !reader.signedVarint(runLength))
                return false;
            const std::uint64_t sectionSize = sectionEnd - sectionStart;
            if (start > sectionSize)
                return false;
            // The sign of the length gives the direction: a run of 20 from 100 covers bytes 100 to
            // 119 read forward, one of -20 covers bytes 80 to 99 read backward. This lets two
            // rings share one stored border.
            if (runLength >= 0) {
                if (static_cast<std::uint64_t>(runLength) > sectionSize - start)
                    return false;
                const std::size_t runEnd = sectionStart + start + runLength;
                ByteReader run(data, runEnd, sectionStart + start);
                while (run.position() < runEnd) {
                    std::uint64_t delta;
                    // Zero is no control value inside a run but an error, so runs cannot refer to
                    // further runs.
                    if (!run.varint(delta) || delta == 0)
                        return false;
                    if (!applyDelta(delta, false))
                        return false;
                }
            } else {
                // Undoing the steps in reverse order retraces the line. Steps (3, 0) and (0, 2)
                // lead from (10, 10) over (13, 10) to (13, 12); read backward from there they lead
                // over (13, 10) back to (10, 10).
                const std::uint64_t back = static_cast<std::uint64_t>(-runLength);
                if (back > start)
                    return false;
                const std::size_t runBegin = sectionStart + start - back;
                std::size_t end = sectionStart + start;
                while (end > runBegin) {
                    std::uint64_t delta;
                    if (!readVarintBackward(data, runBegin, end, delta) || delta == 0) {
                        return false;
                    }
                    if (!applyDelta(delta, true))
                        return false;
                }
            }
        }
    }
    // The closing edge needs the first vertex again; it is not counted, and a ring without
    // vertices hands over nothing.
    if (count > 0)
        visit(first);
    return true;
}

// Numbers the quadrants around the point counter-clockwise from the north-east: 0 north-east, 1
// north-west, 2 south-west, 3 south-east. Equal coordinates count as north and east, so each
// vertex has exactly one quadrant. Around (0, 0), vertex (-1, 0) is in quadrant 3.
int quadrant(const Vertex& v, std::int64_t lat, std::int64_t lon) noexcept {
    if (v.lat >= lat)
        return v.lon >= lon ? 0 : 1;
    return v.lon < lon ? 2 : 3;
}

/// The quadrant winding test of a point against one ring, fed vertex by
/// vertex as the ring is decoded (closing vertex included). Once the point is
/// found on the border, the remaining vertices are ignored.
class RingTest {
public:
    RingTest(std::int64_t lat, std::int64_t lon) noexcept : point_{lat, lon} {}

    void operator()(const Vertex& b) noexcept {
        if (kind_ != 0)
            return;
        // Tested before the quadrant, since a vertex at the point itself would otherwise just
        // count as north-east.
        if (b == point_) {
            kind_ = kZoneVertex;
            return;
        }
        const int q = quadrant(b, point_.lat, point_.lon);
        // The first vertex has no edge yet; it only sets the starting quadrant.
        if (!started_) {
            started_ = true;
            previous_ = b;
            previousQuadrant_ = q;
            return;
        }
        const Vertex a = previous_;
        const int g = previousQuadrant_;
        previous_ = b;
        previousQuadrant_ = q;
        // True when the quadrants differ by two, so that they alone do not tell which way round
        // the point the edge went.
        const bool opposite = q != g && q != (g + 1) % 4 && g != (q + 1) % 4;
        // An edge along a parallel or meridian can be tested exactly in integers. Leaving such
        // edges out of the last branch below also keeps its slope finite and nonzero.
        if (a.lat == b.lat || a.lon == b.lon) {
            const bool inBox =
                point_.lat >= std::min(a.lat, b.lat) && point_.lat <= std::max(a.lat, b.lat) &&
                point_.lon >= std::min(a.lon, b.lon) && point_.lon <= std::max(a.lon, b.lon);
            if (opposite || inBox) {
                kind_ = kZoneBorder;
                return;
            }
        }
        if (q == g)
            return;
        // The winding counts quarter turns, positive counter-clockwise. Around (0, 0) the ring (5,
        // 5), (-5, 5), (-5, -5), (5, -5) visits quadrants 0, 3, 2, 1 and, with the closing vertex,
        // 0 again: four steps of -1, so -4.
        if (q == (g + 1) % 4) {
            ++winding_;
        } else if (g == (q + 1) % 4) {
            --winding_;
        } else {
            const float slope =
                static_cast<float>(b.lat - a.lat) / static_cast<float>(b.lon - a.lon);
            const float intercept = static_cast<float>(b.lat) - slope * static_cast<float>(b.lon);
            // The longitude at which the edge crosses the point's latitude; it tells on which side
            // the edge passes.
            const float crossing = (static_cast<float>(point_.lat) - intercept) / slope;
            const auto x = static_cast<std::int64_t>(crossing);
            // The crossing is computed in single precision, so a result within one unit of the
            // point counts as on the border.
            if (x >= point_.lon - 1 && x <= point_.lon + 1) {
                kind_ = kZoneBorder;
                return;
            }
            // Going south past the west side or north past the east side is counter-clockwise.
            // From (4, 2) to (-2, -4) the slope is 1 and the intercept 2, so the edge crosses
            // latitude 0 at longitude -2, west of (0, 0), and adds 2.
            if ((b.lat < point_.lat && x < point_.lon) ||
                (b.lat >= point_.lat && x >= point_.lon)) {
                winding_ += 2;
            } else {
                winding_ -= 2;
            }
        }
    }

    /// The kind of the point against the ring, 0 when outside (or no vertex).
    int kind() const noexcept {
        if (kind_ != 0)
            return kind_;
        if (!started_ || winding_ == 0)
            return 0;
        // Rings that run clockwise are outer borders, and counter-clockwise ones cut holes.
        if (winding_ == -4)
            return kZoneInside;
        if (winding_ == 4)
            return kZoneHole;
        // Any other total, such as -8 for a ring that goes round twice, is reported as border.
        return kZoneBorder;
    }

private:
    Vertex point_;
    Vertex previous_{0, 0};
    int previousQuadrant_ = 0;
    bool started_ = false;
    int kind_ = 0;
    std::int64_t winding_ = 0;
};

/// One polygon that holds the point, before the zones are combined.
struct Hit {
    int kind;
    std::uint32_t polygonNumber;
    std::uint32_t metadataIndex;
};

/// The polygons that hold the point, in walk order, combined to one per zone
/// (the others marked dropped).
void findZones(const TimeZoneDatabase& db, float latitude, float longitude,
               std::vector<Hit>& hits) {
    hits.clear();
    // The index exists only once the header has been parsed.
    if (!db.boxIndex)
        return;
    // Far outside the globe (or NaN) the fixed-point conversion would leave
    // the 64-bit range; no zone is there.
    if (!(std::fabs(latitude) <= 360.0f) || !(std::fabs(longitude) <= 360.0f))
        return;
    // A power of two, so exact as a float. With precision 21 it is 1048576, and latitude 45
    // becomes 524288; fractions are cut off toward zero.
    const float scale = static_cast<float>(std::uint64_t{1} << (db.precision - 1));
    const auto lat = static_cast<std::int64_t>(latitude / 90.0f * scale);
    const auto lon = static_cast<std::int64_t>(longitude / 180.0f * scale);
    const TimeZoneBoxIndex& index = *db.boxIndex;
    const std::size_t cell = static_cast<std::size_t>(index.row(lat)) * TimeZoneBoxIndex::kColumns +
                             static_cast<std::size_t>(index.column(lon));
    // The candidates of the point's cell (and the wide boxes) in file order:
    // the same boxes, in the same order, as the section walk.
    const TimeZoneCellEntry* a = index.cellEntries.data() + index.cellStart[cell];
    // `cellStart` has one element more than there are cells, so this also holds for the last cell.
    const TimeZoneCellEntry* aEnd = index.cellEntries.data() + index.cellStart[cell + 1];
    const TimeZoneCellEntry* w = index.wide.data();
    const TimeZoneCellEntry* wEnd = w + index.wide.size();
    // Runs one ring against the point and records a hit if it holds it. False means the ring could
    // not be decoded; its partial result is discarded and the walk ends, while earlier hits
    // remain.
    auto test = [&](std::uint32_t number, std::uint64_t polygonOffset,
                    std::uint32_t metadataIndex) {
        RingTest ring(lat, lon);
        if (!decodeRing(db, static_cast<std::size_t>(polygonOffset), ring))
            return false;
        if (const int kind = ring.kind())
            hits.push_back({kind, number, metadataIndex});
        return true;
    };
    // Merges two lists that are each sorted by `number`. A box is in the cell lists or in `wide`,
    // not in both, so none is tested twice.
    while (a != aEnd || w != wEnd) {
        const TimeZoneCellEntry& e =
            (w == wEnd || (a != aEnd && a->number < w->number)) ? *a++ : *w++;
        if (index.compact) {
            // The 32-bit copies are exact (compared with the point in 64 bits).
            if (lat < e.walkLimit)
                break;  // the walk stops at the first box above the point
            if (lat > e.maxLat || lon < e.minLon || lon > e.maxLon || lat < e.minLat)
                continue;
            if (!test(e.number, e.polygonOffset, e.metadataIndex))
                break;
            continue;
        }
        // The 32-bit copy may have been cut off here; only its `number` is reliable and leads to
        // the full entry.
        const TimeZoneBox& box = index.boxes[e.number];
        if (lat < box.walkLimit)
            break;
        if (lat > box.maxLat || lon < box.minLon || lon > box.maxLon || lat < box.minLat)
            continue;
        // A hit stores the index in 32 bits, so an entry beyond that ends the walk.
        if (box.metadataIndex < 0 || box.metadataIndex > UINT32_MAX)
            break;
        if (!test(e.number, box.polygonOffset, static_cast<std::uint32_t>(box.metadataIndex)))
            break;
    }

    // One result per zone: the first found, with the zone's last border kind,
    // else inside when its outer and inner rings do not cancel.
    for (std::size_t i = 0; i < hits.size(); ++i) {
        Hit& first = hits[i];
        if (first.kind == kZoneDropped)
            continue;
        int border = 0;
        int inside = 0;
        int holes = 0;
        // Starts at `i` itself so that the first hit is counted too. Later hits of the zone are
        // marked dropped, which makes the outer loop pass over them.
        for (std::size_t j = i; j < hits.size(); ++j) {
            Hit& other = hits[j];
            if (other.kind == kZoneDropped || other.metadataIndex != first.metadataIndex)
                continue;
            if (other.kind == kZoneVertex || other.kind == kZoneBorder)
                border = other.kind;
            if (other.kind == kZoneInside)
                ++inside;
            if (other.kind == kZoneHole)
                ++holes;
            if (j != i)
                other.kind = kZoneDropped;
        }
        // A border kind wins over any count. Otherwise one outer ring and one hole cancel and the
        // zone is dropped, while two outer rings and one hole, as for an island within a hole,
        // leave the point inside.
        first.kind = border ? border : inside != holes ? kZoneInside : kZoneDropped;
    }
}

TimeZoneResult resultOf(const TimeZoneDatabase& db, const Hit& hit) {
    TimeZoneResult r;
    r.kind = hit.kind;
    r.polygonNumber = hit.polygonNumber;
    r.metadataIndex = hit.metadataIndex;
    r.fieldCount = db.fieldCount;
    r.fieldNames = db.fieldNames;
    // A zone whose texts cannot be read is still returned, with one empty value per field, so
    // names and values keep the same length.
    if (!readMetadataTexts(db, r.metadataIndex, r.fieldValues))
        r.fieldValues.assign(db.fieldCount, std::string());
    return r;
}

}  // namespace

// When this returns false, `vertices` holds those decoded before the error.
bool decodeTimeZoneRing(const TimeZoneDatabase& db, std::size_t polygonOffset,
                        std::vector<std::pair<std::int64_t, std::int64_t>>& vertices) {
    vertices.clear();
    return decodeRing(db, polygonOffset,
                      [&](const Vertex& v) { vertices.emplace_back(v.lat, v.lon); });
}

std::optional<std::vector<TimeZoneResult>> lookupTimeZoneDatabase(const TimeZoneDatabase& db,
                                                                  float latitude, float longitude) {
    try {
        std::vector<Hit> hits;
        findZones(db, latitude, longitude, hits);
        std::vector<TimeZoneResult> kept;
        for (const Hit& hit : hits) {
            if (hit.kind != kZoneDropped)
                kept.push_back(resultOf(db, hit));
        }
        // A default result has kind kZoneEnd, so a position without zones yields a list of this
        // one record.
        kept.push_back(TimeZoneResult{});
        return kept;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> lookupZoneName(const TimeZoneDatabase& db, float latitude,
                                          float longitude) {
    std::vector<std::string> values;
    try {
        // Only the first zone's texts are read.
        std::vector<Hit> hits;
        findZones(db, latitude, longitude, hits);
        // The first hit may have been dropped in the combining, so the search is for the first one
        // left.
        const auto first = std::find_if(hits.begin(), hits.end(),
                                        [](const Hit& h) { return h.kind != kZoneDropped; });
        if (first == hits.end())
            return std::nullopt;
        if (!readMetadataTexts(db, first->metadataIndex, values))
            values.assign(db.fieldCount, std::string());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::string prefix, id;
    bool found = false;
    // The names are present whenever there is a hit, because the header parser sets them before
    // the index. A name that could not be read is empty and matches none of the fields below.
    for (std::size_t i = 0; i < values.size() && i < db.fieldNames->size(); ++i) {
        const std::string& field = (*db.fieldNames)[i];
        if (db.tableType == 'T' && field == "TimezoneIdPrefix") {
            prefix = values[i];
            found = true;
        } else if (db.tableType == 'T' && field == "TimezoneId") {
            id = values[i];
            found = true;
        } else if (db.tableType == 'C' && field == "Name") {
            prefix = values[i];
            found = true;
        }
    }
    // `found` tells that a field of the name exists, not that it has text, so the result may be an
    // empty string.
    if (!found || prefix.size() > 512 || id.size() > 512)
        return std::nullopt;
    // Joined without a separator: for "Europe/Zurich" the slash has to come from one of the two
    // texts. A country table leaves `id` empty.
    return prefix + id;
}
