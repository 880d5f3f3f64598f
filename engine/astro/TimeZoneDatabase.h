#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reader of the time-zone polygon database ("timezone16/timezone16.bin"): a
// read-only memory mapping of zone polygons with their bounding boxes and a
// metadata record of texts per zone. Every read is checked against the
// mapping, so a truncated or garbled file ends a lookup early instead of
// reading past its end.
//
// File layout: "PLB", table type ('T' zones, 'C' countries), format version
// (0 or 1), precision p, field count F, F field names, a notice, the sizes of
// the bounding-box, metadata and polygon sections (varints), then the three
// sections. Coordinates are fixed point: latitude * 2^(p-1) / 90 and
// longitude * 2^(p-1) / 180.

/// Every byte of every text in the file is stored combined with this value by
/// exclusive or.
inline constexpr std::uint8_t kTimeZoneTextXor = 0xA5;

/// Largest database that is mapped.
inline constexpr std::size_t kTimeZoneDatabaseMaxSize = 50331648;

enum TimeZoneDatabaseError : int {
    kTimeZoneErrorOpen = 1,
    kTimeZoneErrorSize = 2,
    kTimeZoneErrorMap = 3,
    kTimeZoneErrorUnmap = 4,
    kTimeZoneErrorClose = 5,
    kTimeZoneErrorHeader = 6,
};

/// Result kinds of a lookup.
enum TimeZoneResultKind : int {
    kZoneInside = 1,
    kZoneHole = 2,      // only while combining
    kZoneVertex = 3,    // on a vertex of the border
    kZoneBorder = 4,    // on a segment of the border
    kZoneDropped = -3,  // only while combining
    kZoneEnd = -2,      // ends the result array
};

struct TimeZoneBoxIndex;

/// An opened database. Read-only after opening; lookups may run on any thread.
struct TimeZoneDatabase {
    int fd = -1;
    bool mapped = false;  // data is a mapping of fd, released with it
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    char tableType = 0;
    std::uint8_t version = 0;
    std::uint8_t precision = 0;
    std::uint8_t fieldCount = 0;
    std::string notice;
    std::shared_ptr<const std::vector<std::string>> fieldNames;
    std::size_t boundingBoxStart = 0;
    std::size_t metadataStart = 0;
    std::size_t polygonStart = 0;
    /// The bounding boxes decoded once at opening, with a grid over them, so
    /// that a lookup visits only the boxes near the point (in the same order
    /// and with the same outcome as walking the section from its start).
    std::shared_ptr<const TimeZoneBoxIndex> boxIndex;

    TimeZoneDatabase() = default;
    TimeZoneDatabase(const TimeZoneDatabase&) = delete;
    TimeZoneDatabase& operator=(const TimeZoneDatabase&) = delete;
    ~TimeZoneDatabase();
};

/// One zone found at a position.
struct TimeZoneResult {
    int kind = kZoneEnd;
    std::uint32_t polygonNumber = 0;  // index of its bounding-box entry
    std::uint32_t metadataIndex = 0;
    std::uint8_t fieldCount = 0;
    std::shared_ptr<const std::vector<std::string>> fieldNames;
    std::vector<std::string> fieldValues;
};

/// The process-wide failure handler: (error code, system error number).
using TimeZoneDatabaseErrorHandler = std::function<void(int, int)>;
void setDatabaseErrorHandler(TimeZoneDatabaseErrorHandler handler);

/// "could not open database file", ... ; empty for unknown codes.
std::string databaseErrorText(int code);

/// Opens and maps a database; none (after calling the error handler) when the
/// file cannot be opened, sized, mapped or its header is not valid.
std::unique_ptr<TimeZoneDatabase> openTimeZoneDatabase(const std::string& path);

/// Reads the header of the bytes in `database.data`/`length`, fills the
/// section offsets and indexes the bounding boxes; false when it is not a
/// valid header.
bool parseTimeZoneDatabaseHeader(TimeZoneDatabase& database);

/// Unmaps and closes (the destructor does the same).
void closeTimeZoneDatabase(std::unique_ptr<TimeZoneDatabase> database);

/// The zones at a position, in the order the bounding boxes were walked, with a
/// last record of kind kZoneEnd. None only when memory runs out.
std::optional<std::vector<TimeZoneResult>> lookupTimeZoneDatabase(const TimeZoneDatabase& database,
                                                                  float latitude, float longitude);

/// The vertices (latitude, longitude units) of the ring at `polygonOffset` in
/// the polygon section, the first repeated at the end; false when the ring
/// cannot be decoded.
bool decodeTimeZoneRing(const TimeZoneDatabase& database, std::size_t polygonOffset,
                        std::vector<std::pair<std::int64_t, std::int64_t>>& vertices);

/// The name of the first zone at a position ("Europe/Zurich"; for a country
/// table the country name); none when no zone is found.
std::optional<std::string> lookupZoneName(const TimeZoneDatabase& database, float latitude,
                                          float longitude);
