/*
 * Keeps the positions, phase and rise and set times of sun and moon up to date on a worker thread.
 * Setters change date, position or observer under mutex(), raise a dirty flag and wake the worker.
 * A pass in work() turns those flags into an ephemeris, whose end in onUtcOffset() may request the
 * rise and set search. Positions, phase and offset are published under resultsMutex_, a lock apart
 * from the one for the inputs. update() has to be called regularly with the elapsed seconds: it
 * advances a date that follows the clock and tells the sun listeners about new results.
 */
#include "astro/AstroManager.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>

#include "astro/JulianDateFormat.h"
#include "astro/SunPosition.h"
#include "core/DateTime.h"
#include "core/Main.h"
#include "core/ViewPoint.h"

namespace {

constexpr double kClockRefreshSeconds = 30;
constexpr double kRecentlyChangedSeconds = 0.5;

// The Gregorian calendar starts on 15 October 1582: 1582-10-14 gives false, 1582-10-15 true.
bool gregorianFields(std::int64_t year, std::int64_t month, std::int64_t day) {
    return year > 1582 || (year == 1582 && month > 10) || (year == 1582 && month == 10 && day > 14);
}

}  // namespace

AstroManager::AstroManager(TimeZoneProviderSource timeZoneProvider,
                           std::shared_ptr<HorizonTest> horizon)
    : Worker("astromanager stopped"),
      timeZoneProvider_(std::move(timeZoneProvider)),
      horizon_(std::move(horizon)),
      date_(JulianDate::now()) {
    // Started in the body, when the members the worker reads are initialised.
    start();
}

std::shared_ptr<AstroManager> AstroManager::create(Main& main,
                                                   std::shared_ptr<HorizonTest> horizon) {
    // The provider is looked up at each use, not stored. The reference to main is captured, so
    // main must outlive the manager.
    return std::make_shared<AstroManager>([&main] { return main.timeZoneProvider(); },
                                          std::move(horizon));
}

AstroManager::~AstroManager() {
    // Stopped here rather than left to the base class, whose destructor runs after the members
    // used by work() are gone.
    stop();
}

bool AstroManager::hasRequest() const {
    return dateDirty_.load(std::memory_order_acquire) ||
           positionDirty_.load(std::memory_order_acquire) ||
           riseSetDirty_.load(std::memory_order_acquire);
}

void AstroManager::cancel() {
    // Running searches give up at the wake flag.
    wakeFlag_.store(true, std::memory_order_release);
}

// The flag goes up first, so a running search gives up and the worker gets to the new request
// sooner.
void AstroManager::wake() {
    wakeFlag_.store(true, std::memory_order_release);
    Worker::wake();
}

void AstroManager::runOnce() {
    work();
}

void AstroManager::work() {
    passes_.fetch_add(1, std::memory_order_acq_rel);
    // Lowered before the dirty flags are taken. The other way round, a wake arriving in between
    // would be erased and a search on old input would run to its end. In this order the worst case
    // is a search given up and repeated.
    wakeFlag_.store(false, std::memory_order_release);
    // Reading and clearing in one step keeps a change that arrives during the calculation: it
    // raises the flag again for the next pass.
    const bool dateChanged = dateDirty_.exchange(false, std::memory_order_acq_rel);
    const bool positionChanged = positionDirty_.exchange(false, std::memory_order_acq_rel);
    if (dateChanged || positionChanged)
        ephemeris();
    // Tested after ephemeris(), which can raise this flag itself, so moved paths can be searched
    // in the same pass.
    if (riseSetDirty_.exchange(false, std::memory_order_acq_rel)) {
        // An interrupted search stays requested, and hasRequest() keeps reporting it.
        if (!riseAndSet())
            riseSetDirty_.store(true, std::memory_order_release);
    }
}

void AstroManager::ephemeris() {
    {
        std::lock_guard lock(mutex());
        // The flags are already taken, so the earlier results stay until setViewpoint() raises
        // positionDirty_ again.
        if (!viewpoint_ || !positionValid_)
            return;
        workDate_ = date_;
        workPosition_ = position_;
        workElevation_ = elevation_;
    }
    TimeZoneProvider* provider = timeZoneProvider_ ? timeZoneProvider_() : nullptr;
    if (!provider) {
        // The positions do not depend on the zone, so they are calculated even without a provider,
        // with offset 0.
        onUtcOffset(0);
        return;
    }
    provider->setPosition(workPosition_);
    JulianDate zoneDate = workDate_;
    const JulianDate::Fields f = workDate_.get();
    // Years up to 1899 are looked up as the same day and time in 1900, so 1850-06-15 asks for
    // 1900-06-15. workDate_ keeps the true year for the astronomy.
    if (f.year <= 1899) {
        zoneDate.set(1900, f.month, static_cast<double>(f.day), static_cast<double>(f.hour),
                     static_cast<double>(f.minute), f.second, true);
    }
    provider->requestUtcOffset(zoneDate, *this);
}

// Second half of ephemeris(), working on the copies made there. The slow calculations run before
// resultsMutex_ is taken, so readers wait only for the assignments.
void AstroManager::onUtcOffset(double offsetHours) {
    const double jd = workDate_.julianDay();
    const double lat = workPosition_.latitude;
    const double lon = workPosition_.longitude;
    const int metres = static_cast<int>(workElevation_);
    const AziAltJd sun = sunHorizontalRadians(lat, lon, metres, true, false, jd);
    const AziAltJd moon = moonHorizontalRadians(lat, lon, metres, true, jd);
    const MoonPhase phase = ::moonPhase(lat, lon, metres, false, jd);
    {
        std::lock_guard lock(resultsMutex_);
        utcOffset_ = offsetHours;
        sun_ = sun;
        moon_ = moon;
        moonPhase_ = phase;
    }
    // Raised after the results are stored, so an update() that sees it reads the new sun.
    sunUpdated_.store(true, std::memory_order_release);
    const bool sunMoved = sunPath_.update(workPosition_, metres, workDate_);
    const bool moonMoved = moonPath_.update(workPosition_, metres, workDate_);
    if (sunMoved || moonMoved)
        riseSetDirty_.store(true, std::memory_order_release);
    resultsReady_.store(true, std::memory_order_release);
}

// Returns false when a search did not finish, which makes work() keep the request.
bool AstroManager::riseAndSet() {
    PointF observer;
    float height;
    double searchDay;
    {
        std::lock_guard lock(mutex());
        observer = observer_;
        height = elevation_ + elevationOffset_;
        searchDay = date_.julianDay();
    }
    HorizonTest* horizon = horizon_.get();
    // Without a horizon test the limit is altitude 0: a body exactly at 0 counts as visible, one
    // just below as hidden.
    const Ecliptic::HiddenTest hidden = [&](const AziAltJd& p) {
        if (!horizon)
            return p.altitude < 0;
        return horizon->isHidden(p.azimuth, p.altitude, observer, height);
    };
    bool done = true;
    for (Ecliptic* path : {static_cast<Ecliptic*>(&sunPath_), static_cast<Ecliptic*>(&moonPath_)}) {
        // An empty path is skipped without clearing done; otherwise work() would request the
        // search again and again.
        if (path->count() < 1)
            continue;
        const bool rise = path->findRise(hidden, wakeFlag_, searchDay);
        // Kept apart from the final && so that the set search is also called when the rise search
        // fails.
        const bool set = path->findSet(hidden, wakeFlag_, searchDay);
        done = done && rise && set;
    }
    resultsReady_.store(true, std::memory_order_release);
    return done;
}

void AstroManager::update(double seconds) {
    refreshCountdown_ -= seconds;
    accumulator_ += seconds;
    // The countdown also runs while a chosen date holds, so it may be far below zero; usesNow()
    // keeps that date from being replaced.
    if (refreshCountdown_ <= 0 && usesNow()) {
        refreshCountdown_ = kClockRefreshSeconds;
        dateDirty_.store(true, std::memory_order_release);
        markChanged();
        CAADateEvent event;
        {
            std::lock_guard lock(mutex());
            event.previous = date_;
            date_ = JulianDate::now();
            event.date = date_;
        }
        // Fired after the lock is released, because a listener may call date(), which takes the
        // same mutex.
        dateListeners.fire(event);
        wake();
    }
    if (accumulator_ > kRecentlyChangedSeconds) {
        recentlyChanged_.store(false, std::memory_order_release);
        accumulator_ = 0;
    }
    // Listeners run on the thread calling update(), not on the worker. Several results between two
    // calls give one notification.
    if (sunUpdated_.exchange(false, std::memory_order_acq_rel))
        sunListeners.fire(sun());
}

void AstroManager::forceNowRefresh() {
    refreshCountdown_ = 0;
}

// A null viewpoint is accepted: it leaves a default position marked invalid, and ephemeris() then
// does nothing.
void AstroManager::setViewpoint(std::shared_ptr<ViewPoint> viewpoint, float elevation) {
    {
        std::lock_guard lock(mutex());
        elevation_ = elevation;
        viewpoint_ = std::move(viewpoint);
        // A copy of the position: the engine may change the viewpoint object.
        position_ = viewpoint_ ? viewpoint_->latLng() : LatLng();
        positionValid_ = viewpoint_ && viewpoint_->isValid();
        if (usesNow())
            date_ = JulianDate::now();
        positionDirty_.store(true, std::memory_order_release);
    }
    markChanged();
    // The date may have been set to now above without an event; a zero countdown lets the next
    // update() send one.
    refreshCountdown_ = 0;
    wake();
}

// Requests only the rise and set search, since the observer's place matters to the horizon test
// and not to the ephemeris.
void AstroManager::setObserver(PointF observer, float elevation, float elevationOffset) {
    {
        std::lock_guard lock(mutex());
        observer_ = observer;
        elevation_ = elevation;
        elevationOffset_ = elevationOffset;
        riseSetDirty_.store(true, std::memory_order_release);
    }
    wake();
}

PointF AstroManager::observer() {
    std::lock_guard lock(mutex());
    return observer_;
}

void AstroManager::setUseNow(bool useNow) {
    if (useNow == usesNow())
        return;
    followsClock_.store(useNow, std::memory_order_release);
    dateDirty_.store(true, std::memory_order_release);
    markChanged();
    CAADateEvent event;
    {
        std::lock_guard lock(mutex());
        event.previous = date_;
        // Applies in both directions: switching the clock off holds the date at this moment.
        date_ = JulianDate::now();
        event.date = date_;
    }
    dateListeners.fire(event);
    spdlog::debug("use now: {} {}", formatJulianDateTime(false, event.date.julianDay()),
                  shortUtcOffsetText());
    wake();
}

void AstroManager::changeDate(const JulianDate& date) {
    // Cleared before the comparison, so choosing the date already shown still stops the clock,
    // though no listener is called.
    followsClock_.store(false, std::memory_order_release);
    {
        std::lock_guard lock(mutex());
        if (date.julianDay() == date_.julianDay())
            return;
        date_ = date;
    }
    dateDirty_.store(true, std::memory_order_release);
    markChanged();
    dateListeners.fire(CAADateEvent{date, date});
    wake();
}

void AstroManager::setDate(const JulianDate& date) {
    changeDate(date);
}

void AstroManager::setJulianDay(double julianDay) {
    // Days from kGregorianStart on are read in the Gregorian calendar, earlier ones in the Julian.
    changeDate(JulianDate::fromJulianDay(julianDay, julianDay >= JulianDate::kGregorianStart));
}

void AstroManager::shiftDate(std::int64_t years, std::int64_t months, std::int64_t days) {
    const JulianDate::Fields f = date().get();
    // The sums are not normalised here: December plus one month goes to set() as month 13.
    const std::int64_t year = f.year + years;
    const std::int64_t month = f.month + months;
    const std::int64_t day = f.day + days;
    JulianDate shifted;
    shifted.set(year, month, static_cast<double>(day), static_cast<double>(f.hour),
                static_cast<double>(f.minute), f.second, gregorianFields(year, month, day));
    changeDate(shifted);
}

void AstroManager::shiftTime(std::int64_t hours, std::int64_t minutes) {
    const JulianDate::Fields f = date().get();
    JulianDate shifted;
    // Hours and minutes may leave their usual range, as 23 + 2 = 25, while the day field stays
    // unchanged.
    shifted.set(f.year, f.month, static_cast<double>(f.day), static_cast<double>(f.hour + hours),
                static_cast<double>(f.minute + minutes), f.second,
                gregorianFields(f.year, f.month, f.day));
    changeDate(shifted);
}

JulianDate AstroManager::date() const {
    std::lock_guard lock(const_cast<AstroManager*>(this)->mutex());
    return date_;
}

double AstroManager::utcOffset() const {
    std::lock_guard lock(resultsMutex_);
    return utcOffset_;
}

// Answers for any date without touching the stored offset, and falls back to that offset when
// position, provider or answer is lacking.
double AstroManager::utcOffsetAt(const JulianDate& date) const {
    LatLng position;
    {
        std::lock_guard lock(const_cast<AstroManager*>(this)->mutex());
        // utcOffset() takes resultsMutex_ while mutex() is held. Code holding resultsMutex_ must
        // therefore never take mutex(), or the two could deadlock.
        if (!viewpoint_ || !positionValid_)
            return utcOffset();
        position = position_;
    }
    const TimeZoneProvider* provider = timeZoneProvider_ ? timeZoneProvider_() : nullptr;
    JulianDate zoneDate = date;
    const JulianDate::Fields f = date.get();
    if (f.year <= 1899)
        zoneDate.set(1900, f.month, static_cast<double>(f.day), static_cast<double>(f.hour),
                     static_cast<double>(f.minute), f.second, true);
    const auto offset = provider ? provider->utcOffsetAt(position, zoneDate) : std::nullopt;
    return offset.value_or(utcOffset());
}

AziAltJd AstroManager::sun() const {
    std::lock_guard lock(resultsMutex_);
    return sun_;
}

AziAltJd AstroManager::moon() const {
    std::lock_guard lock(resultsMutex_);
    return moon_;
}

MoonPhase AstroManager::moonPhase() const {
    std::lock_guard lock(resultsMutex_);
    return moonPhase_;
}

// A unit vector with y up: azimuth 0 at altitude 0 gives (0, 0, 1), azimuth π/2 gives (1, 0, 0),
// and altitude π/2 gives (0, 1, 0).
std::array<float, 3> AstroManager::sunDirection() const {
    const AziAltJd s = sun();
    const float azimuth = static_cast<float>(s.azimuth);
    const float altitude = static_cast<float>(s.altitude);
    return {std::sin(azimuth) * std::cos(altitude), std::sin(altitude),
            std::cos(azimuth) * std::cos(altitude)};
}

// Julian days count in days, so an offset of 6 hours adds 0.25. Event and search day get the same
// shift and stay comparable.
std::string AstroManager::eventText(const Ecliptic::Event& event, double offset) const {
    return formatEventTime(event.point.julianDay + offset / 24,
                           event.searchJulianDay + offset / 24);
}

bool AstroManager::localTimesKnown() const {
    const TimeZoneProvider* provider = timeZoneProvider_ ? timeZoneProvider_() : nullptr;
    return provider && provider->knowsZones();
}

std::string AstroManager::sunRiseSetText() const {
    // Read once, so both times use the same offset even if the worker stores a new one meanwhile.
    const double offset = utcOffset();
    return "↑" + eventText(sunPath_.rise(), offset) + ", ↓" + eventText(sunPath_.set(), offset) +
           (localTimesKnown() ? "" : " UTC");
}

std::string AstroManager::moonRiseSetText() const {
    const double offset = utcOffset();
    // As for the sun, with the lit share of the disc added: 0.5 is shown as 50.0%.
    return "↑" + eventText(moonPath_.rise(), offset) + ", ↓" + eventText(moonPath_.set(), offset) +
           (localTimesKnown() ? "" : " UTC") + ", " +
           fmt::format("{:.1f}%", moonPhase().illuminated * 100);
}
