#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "astro/AziAltJd.h"
#include "astro/JulianDate.h"
#include "core/LatLng.h"

/// One body's path across the observer's sky over the 24 hours centred on its
/// transit, sampled every 15 minutes, with its rise and set behind the terrain
/// horizon. Written by the astronomy worker; read by the engine thread through
/// the copying accessors, which take the path's own lock, so a reader never
/// sees a path half rewritten.
class Ecliptic {
public:
    static constexpr int kCapacity = 100;

    /// A rise or set: the crossing point, the astronomy date the search ran
    /// for, and whether one was found.
    struct Event {
        AziAltJd point;
        double searchJulianDay = 0;
        bool valid = false;
    };

    /// True when the terrain hides the point.
    using HiddenTest = std::function<bool(const AziAltJd&)>;

    explicit Ecliptic(std::string name);
    virtual ~Ecliptic() = default;
    Ecliptic(const Ecliptic&) = delete;
    Ecliptic& operator=(const Ecliptic&) = delete;

    /// The body's azimuth and altitude (radians) for an observer at a UTC day.
    virtual AziAltJd position(const LatLng& observer, int height, bool refraction,
                              double julianDay) const = 0;

    /// Recomputes transit and path when the date moved by more than an hour or
    /// the observer moved; true when it did.
    bool update(const LatLng& observer, int height, const JulianDate& date);

    /// Walks the path from its start to the first point that comes out of the
    /// terrain and refines the crossing to a fifteenth of a step. False when
    /// the search was abandoned because `abandon` was raised; the event then
    /// keeps its previous value and the caller repeats the search later.
    bool findRise(const HiddenTest& hidden, const std::atomic<bool>& abandon,
                  double searchJulianDay);
    /// The mirror image from the end of the path.
    bool findSet(const HiddenTest& hidden, const std::atomic<bool>& abandon,
                 double searchJulianDay);

    const std::string& name() const noexcept { return name_; }
    int count() const noexcept { return count_.load(std::memory_order_acquire); }
    /// A consistent copy of the current path.
    std::vector<AziAltJd> points() const;
    Event rise() const;
    Event set() const;

private:
    enum class Direction { Rise, Set };
    bool findCrossing(Direction direction, const HiddenTest& hidden,
                      const std::atomic<bool>& abandon, double searchJulianDay);
    void storeEvent(Direction direction, const Event& event);

    std::string name_;
    // Worker-thread state.
    std::array<AziAltJd, kCapacity> scratch_{};
    LatLng lastPosition_;
    JulianDate lastDate_;
    // Published state, guarded by mutex_ (count_ is also readable lock-free).
    mutable std::mutex mutex_;
    std::array<AziAltJd, kCapacity> points_{};
    std::atomic<int> count_{0};
    Event rise_;
    Event set_;
};

/// The sun's path.
class SunEcliptic final : public Ecliptic {
public:
    SunEcliptic() : Ecliptic("Sun") {}
    AziAltJd position(const LatLng& observer, int height, bool refraction,
                      double julianDay) const override;
};

/// The moon's path.
class MoonEcliptic final : public Ecliptic {
public:
    MoonEcliptic() : Ecliptic("Moon") {}
    AziAltJd position(const LatLng& observer, int height, bool refraction,
                      double julianDay) const override;
};

/// Linear interpolation between two path points; the azimuth goes the short
/// way round through north.
AziAltJd interpolatePathPoint(const AziAltJd& from, const AziAltJd& to, float t) noexcept;
