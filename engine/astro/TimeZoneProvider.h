#pragma once

#include <optional>

#include "astro/JulianDate.h"
#include "core/LatLng.h"

/// Where the astronomy asks for the observer's offset from UTC.
class TimeZoneProvider {
public:
    /// Receives the answer of `requestUtcOffset`.
    class Callback {
    public:
        virtual ~Callback() = default;
        /// Offset from UTC in hours.
        virtual void onUtcOffset(double offsetHours) = 0;
    };

    virtual ~TimeZoneProvider() = default;
    /// The observer's position; the zone is looked up when it changed.
    virtual void setPosition(const LatLng& position) = 0;
    /// The zone's offset at the date, handed to the callback before returning.
    virtual void requestUtcOffset(const JulianDate& date, Callback& callback) = 0;
    /// The offset in hours of the zone at any position, leaving the position
    /// of the requests alone; none when the provider cannot tell.
    virtual std::optional<double> utcOffsetAt(const LatLng& position, const JulianDate& date) const {
        (void)position;
        (void)date;
        return std::nullopt;
    }
    /// False while the provider has no zone data: its offsets are then 0, so
    /// the times shown with them are UTC and must say so.
    virtual bool knowsZones() const { return true; }
};
