/*
 * Samples one body's altitude and azimuth through a day and searches those samples for the moments
 * it comes out of, or goes behind, whatever the caller's hidden test covers. The update step must
 * run first, because both searches walk the points it stored; with no points they record an
 * invalid event. Updating and searching belong to one thread, while other threads copy the path
 * and the events under the lock. The sun and moon classes supply only the position calculation,
 * and the sampling and searching are shared.
 */
#include "astro/Ecliptic.h"

#include <spdlog/spdlog.h>

#include <cmath>

#include "astro/JulianDateFormat.h"
#include "astro/MoonPosition.h"
#include "astro/SunPosition.h"

namespace {

constexpr int kStepsPerDay = 96;  // 15-minute samples
// 48 quarter hours let each transit walk go at most 12 hours from its starting point.
constexpr int kHalfWindowSteps = 48;
// A 15-minute gap cut into 15 parts places a crossing to about one minute.
constexpr int kRefineSteps = 15;

}  // namespace

Ecliptic::Ecliptic(std::string name) : name_(std::move(name)) {}

bool Ecliptic::update(const LatLng& observer, int height, const JulianDate& date) {
    // The date is compared with that of the last recomputation, not of the last call, so small
    // steps add up: after three calls each 25 minutes further on, the third is 75 minutes away and
    // recomputes.
    if (std::fabs(lastDate_.julianDay() - date.julianDay()) <= 1.0 / 24 &&
        observer.latitude == lastPosition_.latitude &&
        observer.longitude == lastPosition_.longitude) {
        return false;
    }
    lastDate_ = date;
    lastPosition_ = observer;

    // Transit: walk from the whole hour nearest the date towards higher
    // altitudes, backwards first, then forwards, 15 minutes at a time.
    const double start = std::round(24 * date.julianDay()) / 24;
    // The climb uses height 0 and no refraction; the stored path below uses the real height with
    // refraction.
    double best = start;
    double bestAltitude = position(observer, 0, false, best).altitude;
    // With a start of 12:00 and the highest point at 12:40, 11:45 is already lower and ends this
    // walk. The forward walk then climbs through 12:15 and 12:30 to 12:45 and stops at 13:00, so
    // the transit is a sample time, not the exact peak.
    for (int k = 1; k <= kHalfWindowSteps; ++k) {
        const double t = start - static_cast<double>(k) / kStepsPerDay;
        const double altitude = position(observer, 0, false, t).altitude;
        if (altitude < bestAltitude)
            break;
        best = t;
        bestAltitude = altitude;
    }
    const double backward = best;
    for (int k = 1; k <= kHalfWindowSteps; ++k) {
        const double t = backward + static_cast<double>(k) / kStepsPerDay;
        const double altitude = position(observer, 0, false, t).altitude;
        if (altitude < bestAltitude)
            break;
        best = t;
        bestAltitude = altitude;
    }
    const double transit = best;

    int count = 0;
    // Both ends are included, so k from 0 to 96 gives 97 points, which fit below the capacity of
    // 100. A finer step needs a larger kCapacity.
    for (int k = 0; k <= kStepsPerDay; ++k) {
        const double t = transit - 0.5 + static_cast<double>(k) / kStepsPerDay;
        if (count >= kCapacity - 1) {
            spdlog::warn("{} ecliptic: points array too small", name_);
            scratch_[kCapacity - 1] = position(observer, height, true, t);
            continue;
        }
        scratch_[count++] = position(observer, height, true, t);
    }
    {
        // The slow sampling went into scratch_ without the lock, so readers wait only for this
        // copy. Storing the count under the same lock keeps it matched to the points for anyone
        // who copies the path.
        std::lock_guard lock(mutex_);
        points_ = scratch_;
        count_.store(count, std::memory_order_release);
    }
    spdlog::debug("astromanager: {} ecliptic updated, transit: {}", name_,
                  formatJulianDateTime(false, transit));
    return true;
}

AziAltJd interpolatePathPoint(const AziAltJd& from, const AziAltJd& to, float t) noexcept {
    // Across north the azimuth jumps from just under 2 pi to just over 0; the
    // straight blend would swing through the south.
    // Blend in double: a float weight times a Julian day would lose hours.
    const double w = t;
    // From 6.2 to 0.1 the difference is -6.1, which becomes about +0.18. Halfway the azimuth is
    // about 6.29, past 2 pi, and wraps to about 0.01.
    double delta = to.azimuth - from.azimuth;
    if (delta > M_PI)
        delta -= 2 * M_PI;
    if (delta < -M_PI)
        delta += 2 * M_PI;
    double azimuth = from.azimuth + delta * w;
    if (azimuth < 0)
        azimuth += 2 * M_PI;
    if (azimuth >= 2 * M_PI)
        azimuth -= 2 * M_PI;
    return {azimuth, from.altitude + (to.altitude - from.altitude) * w,
            from.julianDay + (to.julianDay - from.julianDay) * w};
}

bool Ecliptic::findRise(const HiddenTest& hidden, const std::atomic<bool>& abandon,
                        double searchJulianDay) {
    return findCrossing(Direction::Rise, hidden, abandon, searchJulianDay);
}

bool Ecliptic::findSet(const HiddenTest& hidden, const std::atomic<bool>& abandon,
                       double searchJulianDay) {
    return findCrossing(Direction::Set, hidden, abandon, searchJulianDay);
}

void Ecliptic::storeEvent(Direction direction, const Event& event) {
    // The mutex is not recursive, so callers must not hold it here.
    std::lock_guard lock(mutex_);
    (direction == Direction::Rise ? rise_ : set_) = event;
}

// Returns true when the search ran to its end, even if it found nothing and stored an invalid
// event. False means only that it was abandoned, with the earlier event left untouched.
bool Ecliptic::findCrossing(Direction direction, const HiddenTest& hidden,
                            const std::atomic<bool>& abandon, double searchJulianDay) {
    // Only the worker writes the points, so it reads them here without the lock.
    const int n = count_.load(std::memory_order_acquire);
    const bool rising = direction == Direction::Rise;
    const Event invalid{};
    if (n < 1) {
        storeEvent(direction, invalid);
        return true;
    }
    const int first = rising ? 0 : n - 1;
    // A rise needs a hidden start and a set a hidden end. A body already visible there has no
    // crossing to find from that side, so the event is invalid.
    if (!hidden(points_[first])) {
        spdlog::info("{} {} is in the air", name_, rising ? "rise" : "set");
        storeEvent(direction, invalid);
        return true;
    }
    if (n < 2) {
        storeEvent(direction, invalid);
        return true;
    }
    const int step = rising ? 1 : -1;
    for (int i = first + step; i >= 0 && i < n; i += step) {
        if (abandon.load(std::memory_order_acquire))
            return false;
        if (hidden(points_[i]))
            continue;
        // p is the last hidden point and q the first visible one in walking direction. For a set,
        // p is therefore later in time than q.
        const AziAltJd& p = points_[i - step];
        const AziAltJd& q = points_[i];
        for (int k = 1; k <= kRefineSteps; ++k) {
            if (abandon.load(std::memory_order_acquire))
                return false;
            // The first visible candidate wins. If the terrain edge lies 6.5 minutes from p, k = 7
            // is stored.
            const float t = static_cast<float>(k) / static_cast<float>(kRefineSteps);
            const AziAltJd candidate = interpolatePathPoint(p, q, t);
            if (!hidden(candidate)) {
                storeEvent(direction, Event{candidate, searchJulianDay, true});
                return true;
            }
        }
        break;
    }
    storeEvent(direction, invalid);
    return true;
}

std::vector<AziAltJd> Ecliptic::points() const {
    std::lock_guard lock(mutex_);
    // Relaxed order is enough because update stores the count under this same lock.
    const int n = count_.load(std::memory_order_relaxed);
    return std::vector<AziAltJd>(points_.begin(), points_.begin() + n);
}

Ecliptic::Event Ecliptic::rise() const {
    std::lock_guard lock(mutex_);
    return rise_;
}

Ecliptic::Event Ecliptic::set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

AziAltJd SunEcliptic::position(const LatLng& observer, int height, bool refraction,
                               double julianDay) const {
    return sunHorizontalRadians(observer.latitude, observer.longitude, height, refraction, false,
                                julianDay);
}

AziAltJd MoonEcliptic::position(const LatLng& observer, int height, bool refraction,
                                double julianDay) const {
    return moonHorizontalRadians(observer.latitude, observer.longitude, height, refraction,
                                 julianDay);
}
