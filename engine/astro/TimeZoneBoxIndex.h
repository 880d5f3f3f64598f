#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TimeZoneDatabase;

/// One decoded bounding-box entry of the time-zone database.
struct TimeZoneBox {
    std::int64_t minLat, minLon, maxLat, maxLon;
    std::int64_t metadataIndex;
    std::uint64_t polygonOffset;
    /// The largest minimum latitude of this and all earlier entries: the
    /// section walk stops at the first entry above the point, so an entry is
    /// reachable only while this is not above the point.
    std::int64_t walkLimit;
};

/// A box as a grid cell lists it: a 32-bit copy of the box, so that a lookup
/// scans its cell's list in order and never reaches into `boxes`. Exact only
/// when every box fits in 32 bits (`TimeZoneBoxIndex::compact`), as in any
/// sound file.
struct TimeZoneCellEntry {
    std::int32_t minLat, minLon, maxLat, maxLon;
    std::int32_t walkLimit;
    std::uint32_t metadataIndex;
    std::uint32_t polygonOffset;
    std::uint32_t number;  // index into `boxes`
};

/// A one-degree grid of the bounding-box entries (up to the first that cannot
/// be decoded) whose boxes touch each cell, in file order; boxes wider than a
/// few hundred square degrees are kept in one list checked for every point.
struct TimeZoneBoxIndex {
    static constexpr int kRows = 180;
    static constexpr int kColumns = 360;
    /// The entries in file order; kept only when they do not all fit the
    /// 32-bit copies (a garbled file).
    std::vector<TimeZoneBox> boxes;
    std::vector<std::uint32_t> cellStart;  // kRows * kColumns + 1 offsets into cellEntries
    std::vector<TimeZoneCellEntry> cellEntries;
    std::vector<TimeZoneCellEntry> wide;
    bool compact = true;    // the copies are exact; `boxes` is empty
    std::int64_t half = 0;  // 2^(p-1)

    int row(std::int64_t lat) const noexcept;
    int column(std::int64_t lon) const noexcept;
};

std::shared_ptr<const TimeZoneBoxIndex> buildTimeZoneBoxIndex(const TimeZoneDatabase& db);
