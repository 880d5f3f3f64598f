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

/// The entries in file order (up to the first that cannot be decoded) and a
/// one-degree grid of the entries whose boxes touch each cell; boxes wider
/// than a few hundred cells are kept in one list checked for every point.
struct TimeZoneBoxIndex {
    static constexpr int kRows = 180;
    static constexpr int kColumns = 360;
    std::vector<TimeZoneBox> boxes;
    std::vector<std::uint32_t> cellStart;  // kRows * kColumns + 1 offsets into cellEntries
    std::vector<std::uint32_t> cellEntries;
    std::vector<std::uint32_t> wide;
    std::int64_t half = 0;  // 2^(p-1)

    int row(std::int64_t lat) const noexcept;
    int column(std::int64_t lon) const noexcept;
};

std::shared_ptr<const TimeZoneBoxIndex> buildTimeZoneBoxIndex(const TimeZoneDatabase& db);
