#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "astro/AziAltJd.h"
#include "astro/Ecliptic.h"
#include "astro/JulianDate.h"
#include "astro/MoonPosition.h"
#include "astro/TimeZoneProvider.h"
#include "core/EngineComponents.h"
#include "core/LatLng.h"
#include "core/ObserverList.h"
#include "core/PointF.h"
#include "core/Worker.h"

class Main;
class ViewPoint;

/// The terrain test with which rise and set are found behind the real
/// horizon: true when the terrain hides the direction (azimuth from north and
/// altitude, radians) seen from the observer's terrain position and height.
class HorizonTest {
public:
    virtual ~HorizonTest() = default;
    virtual bool isHidden(double azimuth, double altitude, const PointF& observer,
                          float height) = 0;
};

/// The engine's astronomy: the date shown (following the clock or fixed by
/// the user), the observer's place, sun and moon directions, the moon's phase,
/// both day paths with rise and set, and the observer's UTC offset. Computes
/// on its own worker thread; the engine thread sets, updates and reads.
///
/// Results are published under a lock and read through copying accessors, so
/// the engine thread never sees a half-written position. Listeners are called
/// without any of the manager's locks held.
class AstroManager final : public Worker,
                           public AstroManagerInterface,
                           public TimeZoneProvider::Callback {
public:
    /// Handed to the date listeners: the date before and after a change.
    struct CAADateEvent {
        JulianDate previous;
        JulianDate date;
    };

    using TimeZoneProviderSource = std::function<TimeZoneProvider*()>;

    /// `timeZoneProvider` is asked on the worker thread for every new date or
    /// place; `horizon` hides sun and moon behind the terrain (a flat horizon
    /// at altitude 0 when none is given).
    explicit AstroManager(TimeZoneProviderSource timeZoneProvider,
                          std::shared_ptr<HorizonTest> horizon = nullptr);
    /// Over the engine root's time-zone provider.
    static std::shared_ptr<AstroManager> create(Main& main,
                                                std::shared_ptr<HorizonTest> horizon = nullptr);
    ~AstroManager() override;

    // Engine thread.
    void update(double seconds) override;
    void forceNowRefresh() override;
    void setViewpoint(std::shared_ptr<ViewPoint> viewpoint, float elevation);
    void setObserver(PointF observer, float elevation, float elevationOffset);
    /// The local-plane position last handed to `setObserver`.
    PointF observer();
    bool usesNow() const noexcept { return followsClock_.load(std::memory_order_acquire); }
    void setUseNow(bool useNow);
    void setDate(const JulianDate& date);
    void setJulianDay(double julianDay);
    void shiftDate(std::int64_t years, std::int64_t months, std::int64_t days);
    void shiftTime(std::int64_t hours, std::int64_t minutes);
    /// Raises the wake flag (running searches give up) and wakes the worker.
    void wake();
    void markChanged() noexcept { recentlyChanged_.store(true, std::memory_order_release); }

    /// Unit vector towards the sun: (sin A cos h, sin h, cos A cos h).
    std::array<float, 3> sunDirection() const;
    /// "↑hh:mm, ↓hh:mm" in the observer's local time, " -1d"/" +1d" when an
    /// event falls on another local day than the date; " UTC" after the
    /// times while no zone data tells the local time.
    std::string sunRiseSetText() const;
    /// As the sun's, then ", " and the illuminated percentage ("50.0%").
    std::string moonRiseSetText() const;
    /// False while the time-zone provider has no zone data (or there is
    /// none): the offset is then 0 and every "local" time is UTC.
    bool localTimesKnown() const;

    /// One pass of the worker's work, without waiting.
    void runOnce();

    // Readers (any thread).
    JulianDate date() const;
    double utcOffset() const;
    /// The observer's offset at any date, asked of the zone database at
    /// once (a text shown before the worker's pass is right); the last
    /// computed offset when the provider cannot tell.
    double utcOffsetAt(const JulianDate& date) const;
    AziAltJd sun() const;
    AziAltJd moon() const;
    MoonPhase moonPhase() const;
    const Ecliptic& sunPath() const noexcept { return sunPath_; }
    const Ecliptic& moonPath() const noexcept { return moonPath_; }
    bool recentlyChanged() const noexcept {
        return recentlyChanged_.load(std::memory_order_acquire);
    }
    bool resultsReady() const noexcept { return resultsReady_.load(std::memory_order_acquire); }
    /// Passes the worker has made; lets tests see that it sleeps.
    std::uint64_t passes() const noexcept { return passes_.load(std::memory_order_acquire); }

    ObserverList<CAADateEvent> dateListeners;
    ObserverList<AziAltJd> sunListeners;

    /// The time-zone provider's answer (worker thread).
    void onUtcOffset(double offsetHours) override;

protected:
    bool hasRequest() const override;
    void work() override;
    void cancel() override;

private:
    void ephemeris();
    bool riseAndSet();
    void changeDate(const JulianDate& date);
    std::string eventText(const Ecliptic::Event& event, double offset) const;

    TimeZoneProviderSource timeZoneProvider_;
    std::shared_ptr<HorizonTest> horizon_;

    // Engine thread only.
    double accumulator_ = 0;
    double refreshCountdown_ = 0;

    // Guarded by mutex().
    JulianDate date_;
    std::shared_ptr<ViewPoint> viewpoint_;
    LatLng position_;
    bool positionValid_ = false;
    PointF observer_;
    float elevation_ = -1;
    float elevationOffset_ = 0;

    // Worker thread only: the inputs of the pass that asked for the offset.
    JulianDate workDate_;
    LatLng workPosition_;
    float workElevation_ = 0;

    // Results, guarded by resultsMutex_.
    mutable std::mutex resultsMutex_;
    double utcOffset_ = 0;
    AziAltJd sun_;
    AziAltJd moon_;
    MoonPhase moonPhase_;

    SunEcliptic sunPath_;
    MoonEcliptic moonPath_;

    std::atomic<bool> followsClock_{true};
    std::atomic<bool> wakeFlag_{false};
    std::atomic<bool> recentlyChanged_{false};
    std::atomic<bool> dateDirty_{false};
    std::atomic<bool> positionDirty_{false};
    std::atomic<bool> riseSetDirty_{false};
    std::atomic<bool> resultsReady_{false};
    std::atomic<bool> sunUpdated_{false};
    std::atomic<std::uint64_t> passes_{0};
};
