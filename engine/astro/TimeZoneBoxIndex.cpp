/*
 * Decodes the bounding-box section once and sorts its entries into grid cells, so that a lookup
 * scans one short list instead of the section. The build runs in two passes over the decoded
 * boxes: the first counts the entries per cell, the second copies them into one shared array. Both
 * passes and the later lookup map coordinates to cells through the same row and column functions,
 * which need `half` to be set first.
 */
#include "astro/TimeZoneBoxIndex.h"

#include <algorithm>

#include "astro/TimeZoneDatabase.h"
#include "astro/VarintCodec.h"

namespace {

// A box over more cells than this is listed once in `wide` instead of being copied into every cell
// it covers.
constexpr std::int64_t kWideCells = 512;

int cellOf(std::int64_t value, std::int64_t half, int cells) {
    // value in [-half, half] -> [0, cells), clamped for values outside (in
    // long double: a garbled value may be near the 64-bit limits).
    const long double scaled =
        (static_cast<long double>(value) + static_cast<long double>(half)) * cells / (2.0L * half);
    if (scaled < 0)
        return 0;
    // A value equal to `half` scales to exactly `cells`: latitude +90 would be row 180 and is put
    // into row 179.
    if (scaled >= cells)
        return cells - 1;
    return static_cast<int>(scaled);
}

}  // namespace

int TimeZoneBoxIndex::row(std::int64_t lat) const noexcept {
    return cellOf(lat, half, kRows);
}

int TimeZoneBoxIndex::column(std::int64_t lon) const noexcept {
    return cellOf(lon, half, kColumns);
}

std::shared_ptr<const TimeZoneBoxIndex> buildTimeZoneBoxIndex(const TimeZoneDatabase& db) {
    auto index = std::make_shared<TimeZoneBoxIndex>();
    index->half = std::int64_t{1} << (db.precision - 1);
    ByteReader reader(db.data, db.metadataStart, db.boundingBoxStart);
    // Entries store differences, so these are running sums: metadata deltas 10, 5, -3 mean indexes
    // 10, 15, 12. An entry cannot be decoded without all those before it.
    std::int64_t metadataIndex = 0;
    std::uint64_t polygonOffset = 0;
    std::int64_t walkLimit = INT64_MIN;
    while (reader.position() < db.metadataStart) {
        TimeZoneBox box;
        std::int64_t metadataDelta;
        std::uint64_t polygonDelta;
        if (!reader.signedVarint(box.minLat) || !reader.signedVarint(box.minLon) ||
            !reader.signedVarint(box.maxLat) || !reader.signedVarint(box.maxLon) ||
            !reader.signedVarint(metadataDelta) || !reader.varint(polygonDelta)) {
            break;  // the walk ends here
        }
        // Offsets beyond the 64-bit range can only come from a garbled file.
        if (__builtin_add_overflow(metadataIndex, metadataDelta, &metadataIndex) ||
            __builtin_add_overflow(polygonOffset, polygonDelta, &polygonOffset)) {
            break;
        }
        // Minimum latitudes 5, 9, 7 give limits 5, 9, 9. For a point at 8 the walk ends at the
        // second entry, so the third is out of reach although its own minimum is below the point.
        walkLimit = std::max(walkLimit, box.minLat);
        for (const std::int64_t v : {box.minLat, box.minLon, box.maxLat, box.maxLon}) {
            if (v < INT32_MIN || v > INT32_MAX)
                index->compact = false;
        }
        if (metadataIndex < 0 || metadataIndex > UINT32_MAX || polygonOffset > UINT32_MAX)
            index->compact = false;
        box.metadataIndex = metadataIndex;
        box.polygonOffset = polygonOffset;
        box.walkLimit = walkLimit;
        index->boxes.push_back(box);
    }

    // Count, then fill the cells (entries in file order within each cell).
    const std::size_t cells = TimeZoneBoxIndex::kRows * TimeZoneBoxIndex::kColumns;
    // The count of cell c goes into slot c + 1, so that the sums below leave the start of cell c
    // in slot c.
    std::vector<std::uint32_t> counts(cells + 1, 0);
    // Returns true for a wide box, without visiting a cell. Both passes go through here, so they
    // agree on which boxes take up room in the cells.
    auto forEachCell = [&](const TimeZoneBox& b, auto&& visit) {
        if (b.maxLat < b.minLat || b.maxLon < b.minLon)
            return false;  // matches nothing
        const int r0 = index->row(b.minLat), r1 = index->row(b.maxLat);
        const int c0 = index->column(b.minLon), c1 = index->column(b.maxLon);
        if (static_cast<std::int64_t>(r1 - r0 + 1) * (c1 - c0 + 1) > kWideCells)
            return true;
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c)
                visit(static_cast<std::size_t>(r) * TimeZoneBoxIndex::kColumns + c);
        }
        return false;
    };
    for (const TimeZoneBox& b : index->boxes) {
        forEachCell(b, [&](std::size_t cell) { ++counts[cell + 1]; });
    }
    // Cell counts 2, 0, 3 become the starts 0, 2, 2, 5; an empty cell starts where the next one
    // does.
    for (std::size_t i = 1; i <= cells; ++i)
        counts[i] += counts[i - 1];
    // Copied before the fill, which uses `counts` as the write position of each cell and so
    // advances it.
    index->cellStart = counts;
    index->cellEntries.resize(counts[cells]);
    // Going in file order keeps every list sorted by `number`, which the merge in findZones
    // depends on.
    for (std::uint32_t i = 0; i < index->boxes.size(); ++i) {
        const TimeZoneBox& b = index->boxes[i];
        const auto narrow = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
        const TimeZoneCellEntry entry{narrow(b.minLat),
                                      narrow(b.minLon),
                                      narrow(b.maxLat),
                                      narrow(b.maxLon),
                                      narrow(b.walkLimit),
                                      static_cast<std::uint32_t>(b.metadataIndex),
                                      static_cast<std::uint32_t>(b.polygonOffset),
                                      i};
        const bool wide =
            forEachCell(b, [&](std::size_t cell) { index->cellEntries[counts[cell]++] = entry; });
        if (wide)
            index->wide.push_back(entry);
    }
    // Freed only now, because the cell entries are copied from `boxes`.
    if (index->compact) {
        index->boxes.clear();
        index->boxes.shrink_to_fit();
    }
    return index;
}
