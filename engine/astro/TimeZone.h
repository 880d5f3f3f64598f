#pragma once

#include <memory>
#include <string>

#include "astro/JulianDate.h"
#include "astro/TimeZoneDatabase.h"
#include "core/LatLng.h"

/// One opened time-zone polygon database with the zone rules of the system
/// tzdata for the offsets.
class TimeZone {
public:
    /// Opens the database; throws LibraryException "timezone cannot be found: "
    /// + path when it cannot be opened (the cause is logged first).
    explicit TimeZone(const std::string& path);
    virtual ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

    /// IANA name of the zone at the position; empty outside every zone.
    std::string zoneNameAt(const LatLng& position) const;

    /// The zone's offset from UTC in hours at the date's instant (dates before
    /// 1900 use the same calendar day of 1900); 0 when the zone is unknown.
    static double utcOffset(const JulianDate& date, const std::string& zoneName);

private:
    std::unique_ptr<TimeZoneDatabase> database_;
};
