/*
 * Answers which UTC offset applies at a place and date, using a zone database that can be replaced
 * while lookups run. setPosition turns a position into a zone name and stores it; requestUtcOffset
 * later works from that stored name, whereas utcOffsetAt looks up a name of its own and leaves the
 * stored one alone. The shared members are read and written under mutex_, but lookups, logging and
 * the callback run with it released.
 */
#include "astro/TimeZoneProviderApp.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "astro/JulianDateFormat.h"

namespace {

double zoneOffset(const JulianDate& date, const std::string& name) {
    const double offset = TimeZone::utcOffset(date, name);
    // Older rule sets know Greenland's capital only by its former name.
    if (offset == 0 && name == "America/Nuuk")
        return TimeZone::utcOffset(date, "America/Godthab");
    return offset;
}

}  // namespace

void TimeZoneProviderApp::load(const std::string& path) {
    // Opened before the lock is taken: a throw here leaves timeZone_ as it was, and other callers
    // are not held up by the loading.
    auto timeZone = std::make_shared<TimeZone>(path);
    std::lock_guard lock(mutex_);
    timeZone_ = std::move(timeZone);
}

void TimeZoneProviderApp::setPosition(const LatLng& position) {
    std::shared_ptr<TimeZone> timeZone;
    {
        std::lock_guard lock(mutex_);
        if (!timeZone_ || (position.latitude == lastPosition_.latitude &&
                           position.longitude == lastPosition_.longitude)) {
            return;
        }
        timeZone = timeZone_;
        nameChanged_ = true;
        lastPosition_ = position;
    }
    std::string name = timeZone->zoneNameAt(position);
    spdlog::debug("timezone of {}: {}", position.toString(1), name);
    std::lock_guard lock(mutex_);
    zoneName_ = std::move(name);
}

void TimeZoneProviderApp::requestUtcOffset(const JulianDate& date, Callback& callback) {
    std::string name;
    bool loaded;
    bool log;
    {
        std::lock_guard lock(mutex_);
        name = zoneName_;
        loaded = timeZone_ != nullptr;
        // Read and cleared in one locked step, so a new position is logged by one request at most.
        log = nameChanged_;
        nameChanged_ = false;
    }
    const double offset = loaded ? zoneOffset(date, name) : 0;
    if (log) {
        spdlog::debug("timezone {}: {}, {:g}h", formatJulianDateTime(true, date.julianDay()), name,
                      offset);
    }
    callback.onUtcOffset(offset);
}

std::string TimeZoneProviderApp::zoneName() const {
    std::lock_guard lock(mutex_);
    return zoneName_;
}

std::optional<double> TimeZoneProviderApp::utcOffsetAt(const LatLng& position,
                                                       const JulianDate& date) const {
    std::shared_ptr<TimeZone> timeZone;
    {
        std::lock_guard lock(mutex_);
        timeZone = timeZone_;
    }
    if (!timeZone)
        return std::nullopt;
    return zoneOffset(date, timeZone->zoneNameAt(position));
}

bool TimeZoneProviderApp::knowsZones() const {
    std::lock_guard lock(mutex_);
    return timeZone_ != nullptr;
}
