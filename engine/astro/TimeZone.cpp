/*
 * Answers two questions: which zone lies at a position, from the polygon database, and how far a
 * named zone is from UTC, from the date library's rules. The name that zoneNameAt returns is what
 * utcOffset takes, but the two share no state, as utcOffset is static and touches no polygon
 * database. The database is opened in the constructor, which throws on failure, so a constructed
 * object has one.
 */
#include "astro/TimeZone.h"

#include <date/tz.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/Exceptions.h"

namespace {

void logDatabaseError(int code, int systemError) {
    spdlog::error("Timezone error: {} 0x{:x}", databaseErrorText(code), systemError);
}

/// Days since 1970-01-01 of a proleptic Gregorian date (400-year eras).
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years are counted from March, which puts a leap day at the end of its year. 2000-03-01 gives
    // era 5 with year and day 0, hence 5 * 146097 - 719468 = 11017.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month <= 2 ? month + 9 : month - 3) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

TimeZone::TimeZone(const std::string& path) {
    // Installed before opening so that the cause of a failure reaches the log. The handler is
    // process-wide and stays in place after this object is gone.
    setDatabaseErrorHandler(logDatabaseError);
    spdlog::debug("Timezone init: '{}'", path);
    database_ = openTimeZoneDatabase(path);
    if (!database_)
        throw LibraryException("timezone cannot be found: " + path);
}

TimeZone::~TimeZone() = default;

std::string TimeZone::zoneNameAt(const LatLng& position) const {
    const auto name = lookupZoneName(*database_, static_cast<float>(position.latitude),
                                     static_cast<float>(position.longitude));
    return name.value_or(std::string());
}

double TimeZone::utcOffset(const JulianDate& date, const std::string& zoneName) {
    const JulianDate::Fields f = date.get();
    // A 29 February before 1900 comes out as 1 March, since 1900 is no leap year.
    const std::int64_t year = f.year <= 1899 ? 1900 : f.year;
    const std::int64_t days = daysFromCivil(year, f.month, f.day);
    // Whole seconds count: local mean time changed inside a minute in some
    // zones (Asia/Colombo at 1905-12-31T18:40:28Z). Half a millisecond
    // absorbs the Julian day's rounding just below a whole second.
    const double second = std::isfinite(f.second) ? std::clamp(f.second, 0.0, 60.0) : 0.0;
    const std::int64_t seconds = ((days * 24 + f.hour) * 60 + f.minute) * 60 +
                                 static_cast<std::int64_t>(std::floor(second + 0.0005));
    try {
        const date::time_zone* gmt = date::locate_zone("Etc/GMT");
        const date::local_seconds local{std::chrono::seconds(seconds)};
        // Etc/GMT has no clock changes, so no local time is ambiguous or skipped here.
        const date::sys_seconds instant = gmt->to_sys(local);
        const date::time_zone* zone = date::locate_zone(zoneName);
        const auto zoneOffset = zone->get_info(instant).offset;
        const auto gmtOffset = gmt->get_info(instant).offset;
        return static_cast<double>((zoneOffset - gmtOffset).count()) / 3600.0;
    } catch (const std::exception&) {
        spdlog::warn("Timezone error: Cannot find '{}'", zoneName);
        return 0;
    }
}
