// The time-zone database as a whole file: header, box index and lookups at
// fixed places and at the corners of the first boxes, so that garbled rings
// are decoded too.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "astro/TimeZoneBoxIndex.h"
#include "astro/TimeZoneDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    // An exact heap copy, so that the address sanitizer sees any read past it.
    const std::vector<std::uint8_t> bytes(data, data + size);
    TimeZoneDatabase db;
    db.data = bytes.data();
    db.length = bytes.size();
    if (!parseTimeZoneDatabaseHeader(db))
        return 0;
    std::vector<std::pair<float, float>> places = {
        {47.37f, 8.54f}, {0.0f, 0.0f}, {-33.9f, 151.2f}, {89.9f, -179.9f}, {1.157f, -0.761f}};
    const TimeZoneBoxIndex& index = *db.boxIndex;
    const float scale = static_cast<float>(std::uint64_t{1} << (db.precision - 1));
    const auto corner = [&](std::int64_t lat, std::int64_t lon) {
        places.emplace_back(static_cast<float>(lat) / scale * 90.0f,
                            static_cast<float>(lon) / scale * 180.0f);
    };
    for (std::size_t i = 0; i < index.cellEntries.size() && i < 16; ++i)
        corner(index.cellEntries[i].minLat, index.cellEntries[i].minLon);
    for (std::size_t i = 0; i < index.boxes.size() && i < 16; ++i)
        corner(index.boxes[i].minLat, index.boxes[i].minLon);
    for (const auto& [lat, lon] : places) {
        const auto results = lookupTimeZoneDatabase(db, lat, lon);
        if (results && (results->empty() || results->back().kind != kZoneEnd))
            std::abort();  // every result list ends with its end record
        (void)lookupZoneName(db, lat, lon);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> ring;
    (void)decodeTimeZoneRing(db, 0, ring);
    return 0;
}
