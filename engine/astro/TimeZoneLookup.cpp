// Lookups in the time-zone polygon database: the bounding-box walk, ring
// decoding of both polygon encodings and the quadrant winding test.
#include <cstdint>
#include <new>
#include <vector>

#include "astro/TimeZoneBoxIndex.h"
#include "astro/TimeZoneDatabase.h"
#include "astro/VarintCodec.h"

bool readMetadataTexts(const TimeZoneDatabase& db, std::uint32_t metadataIndex,
                       std::vector<std::string>& values);

namespace {

struct Vertex {
    std::int64_t lat;
    std::int64_t lon;
    bool operator==(const Vertex&) const = default;
};

/// Decodes one ring into `ring` (closed: the first vertex again at the end).
/// False on any decoding error.
bool decodeRing(const TimeZoneDatabase& db, std::size_t polygonOffset, std::vector<Vertex>& ring) {
    ring.clear();
    const std::uint8_t* data = db.data;
    const std::size_t sectionStart = db.polygonStart;
    const std::size_t sectionEnd = db.length;
    if (polygonOffset >= sectionEnd - sectionStart)
        return false;
    ByteReader reader(data, sectionEnd, sectionStart + polygonOffset);
    Vertex current{0, 0};
    // Coordinates beyond 32 bits can only come from a garbled file.
    auto add = [&](std::int64_t dLat, std::int64_t dLon) {
        current.lat += dLat;
        current.lon += dLon;
        if (current.lat > INT32_MAX || current.lat < INT32_MIN || current.lon > INT32_MAX ||
            current.lon < INT32_MIN) {
            return false;
        }
        ring.push_back(current);
        return true;
    };
    constexpr std::size_t kMaxVertices = 1 << 24;

    if (db.version == 0) {
        std::uint64_t count;
        if (!reader.varint(count) || count == 0 || count > kMaxVertices)
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::int64_t dLat, dLon;
            if (!reader.signedVarint(dLat) || !reader.signedVarint(dLon))
                return false;
            if (dLat == 0 && dLon == 0)
                continue;
            if (!add(dLat, dLon))
                return false;
        }
    } else {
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
            if (ring.size() > kMaxVertices)
                return false;
            std::uint64_t value;
            if (!reader.varint(value))
                return false;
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
                ring.push_back(current);
                continue;
            }
            std::uint64_t start;
            std::int64_t runLength;
            if (!reader.varint(start) || !reader.signedVarint(runLength))
                return false;
            const std::uint64_t sectionSize = sectionEnd - sectionStart;
            if (start > sectionSize)
                return false;
            if (runLength >= 0) {
                if (static_cast<std::uint64_t>(runLength) > sectionSize - start)
                    return false;
                const std::size_t runEnd = sectionStart + start + runLength;
                ByteReader run(data, runEnd, sectionStart + start);
                while (run.position() < runEnd) {
                    std::uint64_t delta;
                    if (!run.varint(delta) || delta == 0)
                        return false;
                    if (!applyDelta(delta, false))
                        return false;
                    if (ring.size() > kMaxVertices)
                        return false;
                }
            } else {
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
                    if (ring.size() > kMaxVertices)
                        return false;
                }
            }
        }
    }
    if (!ring.empty())
        ring.push_back(ring.front());
    return true;
}

int quadrant(const Vertex& v, std::int64_t lat, std::int64_t lon) noexcept {
    if (v.lat >= lat)
        return v.lon >= lon ? 0 : 1;
    return v.lon < lon ? 2 : 3;
}

/// The kind of the point against one ring, 0 when outside.
int pointInRing(const std::vector<Vertex>& ring, std::int64_t lat, std::int64_t lon) noexcept {
    if (ring.empty())
        return 0;
    const Vertex point{lat, lon};
    if (ring.front() == point)
        return kZoneVertex;
    int winding = 0;
    int previousQuadrant = quadrant(ring.front(), lat, lon);
    for (std::size_t i = 1; i < ring.size(); ++i) {
        const Vertex& a = ring[i - 1];
        const Vertex& b = ring[i];
        if (b == point)
            return kZoneVertex;
        const int q = quadrant(b, lat, lon);
        const int g = previousQuadrant;
        previousQuadrant = q;
        const bool opposite = q != g && q != (g + 1) % 4 && g != (q + 1) % 4;
        if (a.lat == b.lat || a.lon == b.lon) {
            const bool inBox = lat >= std::min(a.lat, b.lat) && lat <= std::max(a.lat, b.lat) &&
                               lon >= std::min(a.lon, b.lon) && lon <= std::max(a.lon, b.lon);
            if (opposite || inBox)
                return kZoneBorder;
        }
        if (q == g)
            continue;
        if (q == (g + 1) % 4) {
            ++winding;
        } else if (g == (q + 1) % 4) {
            --winding;
        } else {
            const float slope =
                static_cast<float>(b.lat - a.lat) / static_cast<float>(b.lon - a.lon);
            const float intercept = static_cast<float>(b.lat) - slope * static_cast<float>(b.lon);
            const float crossing = (static_cast<float>(lat) - intercept) / slope;
            const auto x = static_cast<std::int64_t>(crossing);
            if (x >= lon - 1 && x <= lon + 1)
                return kZoneBorder;
            if ((b.lat < lat && x < lon) || (b.lat >= lat && x >= lon)) {
                winding += 2;
            } else {
                winding -= 2;
            }
        }
    }
    if (winding == -4)
        return kZoneInside;
    if (winding == 4)
        return kZoneHole;
    if (winding == 0)
        return 0;
    return kZoneBorder;
}

}  // namespace

std::optional<std::vector<TimeZoneResult>> lookupTimeZoneDatabase(const TimeZoneDatabase& db,
                                                                  float latitude, float longitude) {
    try {
        const float scale = static_cast<float>(std::uint64_t{1} << (db.precision - 1));
        const auto lat = static_cast<std::int64_t>(latitude / 90.0f * scale);
        const auto lon = static_cast<std::int64_t>(longitude / 180.0f * scale);

        std::vector<TimeZoneResult> results;
        std::vector<Vertex> ring;
        if (!db.boxIndex)
            return std::vector<TimeZoneResult>{TimeZoneResult{}};
        const TimeZoneBoxIndex& index = *db.boxIndex;
        const std::size_t cell =
            static_cast<std::size_t>(index.row(lat)) * TimeZoneBoxIndex::kColumns +
            static_cast<std::size_t>(index.column(lon));
        // The candidates of the point's cell and the wide boxes, merged into
        // file order: the same boxes, in the same order, as the section walk.
        const std::uint32_t* a = index.cellEntries.data() + index.cellStart[cell];
        const std::uint32_t* aEnd = index.cellEntries.data() + index.cellStart[cell + 1];
        const std::uint32_t* w = index.wide.data();
        const std::uint32_t* wEnd = w + index.wide.size();
        while (a != aEnd || w != wEnd) {
            const std::uint32_t number = (w == wEnd || (a != aEnd && *a < *w)) ? *a++ : *w++;
            const TimeZoneBox& box = index.boxes[number];
            if (lat < box.walkLimit)
                break;  // the walk stops at the first box above the point
            if (lat > box.maxLat || lon < box.minLon || lon > box.maxLon || lat < box.minLat)
                continue;
            if (box.metadataIndex < 0 || box.metadataIndex > UINT32_MAX)
                break;
            if (!decodeRing(db, static_cast<std::size_t>(box.polygonOffset), ring))
                break;
            const int kind = pointInRing(ring, lat, lon);
            if (kind == 0)
                continue;
            TimeZoneResult result;
            result.kind = kind;
            result.polygonNumber = number;
            result.metadataIndex = static_cast<std::uint32_t>(box.metadataIndex);
            results.push_back(std::move(result));
        }

        // One result per zone: the first found, with the zone's last border
        // kind, else inside when its outer and inner rings do not cancel.
        for (std::size_t i = 0; i < results.size(); ++i) {
            TimeZoneResult& first = results[i];
            if (first.kind == kZoneDropped)
                continue;
            int border = 0;
            int inside = 0;
            int holes = 0;
            for (std::size_t j = i; j < results.size(); ++j) {
                TimeZoneResult& other = results[j];
                if (other.kind == kZoneDropped || other.metadataIndex != first.metadataIndex) {
                    continue;
                }
                if (other.kind == kZoneVertex || other.kind == kZoneBorder)
                    border = other.kind;
                if (other.kind == kZoneInside)
                    ++inside;
                if (other.kind == kZoneHole)
                    ++holes;
                if (j != i)
                    other.kind = kZoneDropped;
            }
            first.kind = border ? border : inside != holes ? kZoneInside : kZoneDropped;
        }

        std::vector<TimeZoneResult> kept;
        for (TimeZoneResult& r : results) {
            if (r.kind == kZoneDropped)
                continue;
            r.fieldCount = db.fieldCount;
            r.fieldNames = db.fieldNames;
            if (!readMetadataTexts(db, r.metadataIndex, r.fieldValues)) {
                r.fieldValues.assign(db.fieldCount, std::string());
            }
            kept.push_back(std::move(r));
        }
        kept.push_back(TimeZoneResult{});
        return kept;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> lookupZoneName(const TimeZoneDatabase& db, float latitude,
                                          float longitude) {
    const auto results = lookupTimeZoneDatabase(db, latitude, longitude);
    if (!results || results->empty() || results->front().kind == kZoneEnd)
        return std::nullopt;
    const TimeZoneResult& first = results->front();
    std::string prefix, id;
    bool found = false;
    for (std::size_t i = 0; i < first.fieldValues.size() && i < db.fieldNames->size(); ++i) {
        const std::string& field = (*db.fieldNames)[i];
        if (db.tableType == 'T' && field == "TimezoneIdPrefix") {
            prefix = first.fieldValues[i];
            found = true;
        } else if (db.tableType == 'T' && field == "TimezoneId") {
            id = first.fieldValues[i];
            found = true;
        } else if (db.tableType == 'C' && field == "Name") {
            prefix = first.fieldValues[i];
            found = true;
        }
    }
    if (!found || prefix.size() > 512 || id.size() > 512)
        return std::nullopt;
    return prefix + id;
}
