#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "astro/TimeZone.h"
#include "astro/TimeZoneProvider.h"

/// The engine's time-zone provider: the zone name from the polygon database,
/// the offset from the system's zone rules. Until a database is loaded every
/// offset is 0 and positions are ignored.
///
/// Positions and requests come from the astronomy worker, loading from the
/// thread that initialises graphics: the database is swapped under a lock and
/// a lookup keeps the one it started with alive until it is done.
class TimeZoneProviderApp final : public TimeZoneProvider {
public:
    /// Opens a database and replaces the current one; throws LibraryException
    /// when it cannot be opened (the provider keeps its previous state).
    void load(const std::string& path);

    void setPosition(const LatLng& position) override;
    void requestUtcOffset(const JulianDate& date, Callback& callback) override;
    /// None until a database is loaded; 0 outside every zone.
    std::optional<double> utcOffsetAt(const LatLng& position, const JulianDate& date) const override;
    /// True once a database is loaded.
    bool knowsZones() const override;

    std::string zoneName() const;

private:
    mutable std::mutex mutex_;
    LatLng lastPosition_;
    std::string zoneName_;
    std::shared_ptr<TimeZone> timeZone_;
    bool nameChanged_ = false;
};
