/*
 * Tests AstroManager, which computes sun and moon results on a worker thread, from the outside: a
 * test sets date, viewpoint or observer, waits with settle until the worker is idle, then compares
 * getters, listener calls and log lines. FakeProvider stands in for the zone lookup and records
 * the worker's questions, so tests can also tell which work was repeated. Results may only be
 * compared after such a wait, because the setters return before the worker has finished. Listeners
 * fire on the calling thread, and the clock advances by the seconds passed to update.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "astro/AstroManager.h"
#include "astro/JulianDateFormat.h"
#include "astro/SunPosition.h"
#include "astro/TimeZoneProviderApp.h"
#include "core/ViewPoint.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace std::chrono_literals;

JulianDate utc(int y, int mo, int d, int h, int mi) {
    JulianDate date;
    date.set(y, mo, d, h, mi, 0, true);
    return date;
}

/// A provider that answers a fixed offset and records what it was asked.
class FakeProvider final : public TimeZoneProvider {
public:
    explicit FakeProvider(double offset) : offset_(offset) {}
    void setPosition(const LatLng& position) override {
        // The worker calls in here while the test thread may be reading the lists, so each access
        // takes the lock and the getters return copies.
        std::lock_guard lock(mutex_);
        positions_.push_back(position);
    }
    void requestUtcOffset(const JulianDate& date, Callback& callback) override {
        {
            std::lock_guard lock(mutex_);
            dates_.push_back(date);
        }
        // Called after the inner block has released the lock, so the callback never runs while
        // mutex_ is held.
        callback.onUtcOffset(offset_);
    }
    std::vector<JulianDate> dates() const {
        std::lock_guard lock(mutex_);
        return dates_;
    }
    std::vector<LatLng> positions() const {
        std::lock_guard lock(mutex_);
        return positions_;
    }

private:
    double offset_;
    mutable std::mutex mutex_;
    std::vector<LatLng> positions_;
    std::vector<JulianDate> dates_;
};

std::shared_ptr<ViewPoint> zermatt() {
    return std::make_shared<ViewPoint>("Zermatt", 1, 46.0207, 7.7491);
}

/// Waits until the worker has served every request and its results are there.
bool settle(AstroManager& manager) {
    // The order matters: results are looked at only once the worker is idle. A timeout yields
    // false, which the callers' ASSERT_TRUE turns into a failed test instead of a hang.
    return manager.waitUntilIdle(std::chrono::seconds(60)) && manager.resultsReady() &&
           manager.sunPath().count() > 0;
}

// Member order matters: members are destroyed in reverse, so the manager stops and joins its
// worker while the provider the worker may be asking still exists.
struct Fixture {
    explicit Fixture(double offset = 2) : provider(offset), manager([this] { return &provider; }) {}
    FakeProvider provider;
    AstroManager manager;
};

TEST(AstroManagerTest, SleepsUntilAViewpointArrivesThenComputesEverything) {
    Fixture f;
    // Parked in its wait, with nothing asked of it: no pass was made.
    ASSERT_TRUE(f.manager.waitUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(f.manager.passes(), 0u);
    EXPECT_FALSE(f.manager.resultsReady());

    f.manager.setDate(utc(2024, 6, 21, 12, 0));
    f.manager.setViewpoint(zermatt(), 1620);
    ASSERT_TRUE(settle(f.manager));
    EXPECT_EQ(f.manager.utcOffset(), 2);
    // The expected value comes from the same function with the same place, height and date, so
    // exact equality can be asked for instead of a tolerance.
    const AziAltJd expected = sunHorizontalRadians(46.0207, 7.7491, 1620, true, false,
                                                   utc(2024, 6, 21, 12, 0).julianDay());
    EXPECT_EQ(f.manager.sun(), expected);
    EXPECT_GT(f.manager.moonPhase().illuminated, 0.9);  // full moon on 2024-06-22
    EXPECT_EQ(f.manager.sunPath().count(), 97);
    EXPECT_EQ(f.manager.moonPath().count(), 97);
    EXPECT_TRUE(f.manager.sunPath().rise().valid);
    EXPECT_TRUE(f.manager.sunPath().set().valid);
    ASSERT_FALSE(f.provider.positions().empty());
    EXPECT_EQ(f.provider.positions().back(), LatLng(46.0207, 7.7491));

    // Asleep: parked again without a request, and no pass since.
    const std::uint64_t passes = f.manager.passes();
    ASSERT_TRUE(f.manager.waitUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(f.manager.passes(), passes);

    // The sun direction is the unit vector of the sun's azimuth and altitude.
    const auto d = f.manager.sunDirection();
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1, 1e-6);
    // The second component is the vertical one: it equals the sine of the altitude, whatever the
    // azimuth.
    EXPECT_NEAR(d[1], std::sin(expected.altitude), 1e-6);
}

TEST(AstroManagerTest, StopsAndJoinsWithItsLogLine) {
    LogCapture log;
    {
        // The inner scope destroys the manager while the log capture is still alive; otherwise the
        // line written on stopping could not be seen. The short sleep gives the worker a chance to
        // be busy when it is told to stop.
        Fixture f;
        f.manager.setViewpoint(zermatt(), 1620);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(log.contains("astromanager stopped"));
}

TEST(AstroManagerTest, SetDateWithTheSameDayOnlyStopsFollowingTheClock) {
    Fixture f;
    int calls = 0;
    f.manager.dateListeners += [&](const AstroManager::CAADateEvent&) { ++calls; };
    f.manager.setDate(utc(2024, 3, 1, 8, 0));
    EXPECT_EQ(calls, 1);
    f.manager.setUseNow(true);
    EXPECT_EQ(calls, 2);
    // The passes asked for so far are made before counting.
    ASSERT_TRUE(f.manager.waitUntilIdle(std::chrono::seconds(60)));
    const JulianDate current = f.manager.date();
    const std::uint64_t passes = f.manager.passes();
    // This is the very day already stored, so neither a listener call nor a pass follows; the one
    // effect is that the clock is no longer followed. The counter therefore stays at 2, one call
    // from setDate and one from setUseNow.
    f.manager.setDate(current);
    EXPECT_FALSE(f.manager.usesNow());
    EXPECT_EQ(calls, 2);
    // Parked again: the same day asked for no pass.
    ASSERT_TRUE(f.manager.waitUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(f.manager.passes(), passes);
}

TEST(AstroManagerTest, SettersNotifyAndWakeAsTheyShould) {
    LogCapture log;
    Fixture f;
    std::vector<AstroManager::CAADateEvent> events;
    // Listeners run without the manager's lock: they may read it back.
    f.manager.dateListeners += [&](const AstroManager::CAADateEvent& e) {
        EXPECT_EQ(f.manager.date(), e.date);
        events.push_back(e);
    };
    // A fixed date: listeners get {new, new}; a viewpoint keeps the date.
    const JulianDate fixed = utc(2024, 3, 1, 8, 0);
    f.manager.setDate(fixed);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].previous, fixed);
    EXPECT_EQ(events[0].date, fixed);
    f.manager.setViewpoint(zermatt(), 1620);
    EXPECT_EQ(f.manager.date(), fixed);
    EXPECT_TRUE(f.manager.recentlyChanged());
    // setJulianDay keeps the Gregorian flag only from the calendar reform on.
    f.manager.setJulianDay(2299160.0);
    EXPECT_FALSE(f.manager.date().isGregorian());
    f.manager.setJulianDay(2460000.5);
    EXPECT_TRUE(f.manager.date().isGregorian());
    // Following the clock again: {previous, now}, logged; a viewpoint then
    // takes the current time without notifying.
    f.manager.setUseNow(true);
    // Four events so far: one from setDate, two from setJulianDay and one from setUseNow. The
    // viewpoint set in between added none.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].previous.julianDay(), 2460000.5);
    // Julian days count in days, so 2.0 / 86400 allows two seconds between the manager's reading
    // of the clock and this one.
    EXPECT_NEAR(events[3].date.julianDay(), JulianDate::now().julianDay(), 2.0 / 86400);
    EXPECT_EQ(log.count("[D] use now: "), 1);
    f.manager.setViewpoint(zermatt(), 1620);
    EXPECT_NEAR(f.manager.date().julianDay(), JulianDate::now().julianDay(), 2.0 / 86400);
    EXPECT_EQ(events.size(), 4u);
    ASSERT_TRUE(settle(f.manager));
}

TEST(AstroManagerTest, SwitchingTheClockOffFreezesTheDateAtNow) {
    Fixture f;
    std::vector<AstroManager::CAADateEvent> events;
    f.manager.dateListeners += [&](const AstroManager::CAADateEvent& e) { events.push_back(e); };
    // A new manager follows the clock without being asked, so switching it off is a real change
    // and notifies; the second call below changes nothing and stays silent.
    ASSERT_TRUE(f.manager.usesNow());
    f.manager.setUseNow(false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].date.julianDay(), JulianDate::now().julianDay(), 2.0 / 86400);
    EXPECT_FALSE(f.manager.usesNow());
    f.manager.setUseNow(false);
    EXPECT_EQ(events.size(), 1u);
}

TEST(AstroManagerTest, ShiftsCountOverflowingFieldsOn) {
    Fixture f;
    struct Case {
        JulianDate from;
        std::int64_t years, months, days, hours, minutes;
        JulianDate expected;
    };
    // Fields that overflow run on into the next month instead of being cut to its last day: 31
    // January plus a month is "31 February", which is 3 March in 2023 (28 days) and 2 March in
    // 2024 (29 days). Likewise 10:00 plus 25:30 is 35:30, or 11:30 on the next day.
    const Case cases[] = {
        {utc(2023, 1, 31, 10, 0), 0, 1, 0, 0, 0, utc(2023, 3, 3, 10, 0)},
        {utc(2024, 1, 31, 10, 0), 0, 1, 0, 0, 0, utc(2024, 3, 2, 10, 0)},
        {utc(2024, 1, 15, 10, 0), 0, -1, 0, 0, 0, utc(2023, 12, 15, 10, 0)},
        {utc(2024, 1, 15, 10, 0), -1, 0, 3, 0, 0, utc(2023, 1, 18, 10, 0)},
        {utc(2024, 1, 15, 10, 0), 0, 0, 0, 25, 30, utc(2024, 1, 16, 11, 30)},
        {utc(2024, 1, 15, 10, 0), 0, 0, 0, -11, 0, utc(2024, 1, 14, 23, 0)},
    };
    for (const Case& c : cases) {
        // Each row starts from its own date, so shifts do not add up across rows.
        f.manager.setDate(c.from);
        // A row with hours or minutes uses only shiftTime, so its years, months and days must be
        // 0; they would be ignored here.
        if (c.hours || c.minutes) {
            f.manager.shiftTime(c.hours, c.minutes);
        } else {
            f.manager.shiftDate(c.years, c.months, c.days);
        }
        // 1e-9 days is under a tenth of a millisecond, about two steps of a double near 2.46
        // million, so only rounding is forgiven.
        EXPECT_NEAR(f.manager.date().julianDay(), c.expected.julianDay(), 1e-9);
        EXPECT_FALSE(f.manager.usesNow());
    }
}

TEST(AstroManagerTest, DatesBefore1900AskTheOffsetOf1900) {
    Fixture f;
    f.manager.setDate(utc(1850, 6, 21, 12, 0));
    f.manager.setViewpoint(zermatt(), 1620);
    ASSERT_TRUE(settle(f.manager));
    const auto dates = f.provider.dates();
    ASSERT_FALSE(dates.empty());
    const JulianDate::Fields asked = dates.back().get();
    // Packs the date into one number for a single comparison: 1900 * 10000 + 6 * 100 + 21 =
    // 19000621. Only the year is replaced; month and day remain those of 1850.
    EXPECT_EQ(asked.year * 10000 + asked.month * 100 + asked.day, 19000621);
    // Positions are those of 1850.
    EXPECT_EQ(f.manager.sun(), sunHorizontalRadians(46.0207, 7.7491, 1620, true, false,
                                                    utc(1850, 6, 21, 12, 0).julianDay()));
}

TEST(AstroManagerTest, RiseAndSetTextsInLocalTime) {
    struct Case {
        double offset;
        JulianDate date;
        const char* riseSuffix;
        const char* setSuffix;
    };
    // +14 h: the morning's rise (UTC) falls on the previous local day;
    // -12 h late in the UTC evening: the next day's set is a local day later.
    for (const Case c : {Case{14, utc(2024, 6, 21, 12, 0), " -1d", ""},
                         Case{-12, utc(2024, 6, 21, 23, 30), "", " +1d"},
                         Case{2, utc(2024, 6, 21, 12, 0), "", ""}}) {
        // With +14 h, 12:00 UTC is already 02:00 on the 22nd, while a rise near 04:00 UTC is 18:00
        // on the 21st, hence " -1d". With -12 h, 23:30 UTC is 11:30 on the 21st and the following
        // evening's set falls on the 22nd, hence " +1d".
        Fixture f(c.offset);
        f.manager.setDate(c.date);
        f.manager.setViewpoint(zermatt(), 1620);
        ASSERT_TRUE(settle(f.manager));
        const std::string text = f.manager.sunRiseSetText();
        const auto rise = f.manager.sunPath().rise();
        const auto set = f.manager.sunPath().set();
        ASSERT_TRUE(rise.valid && set.valid);
        // The offset is in hours and Julian days are in days, hence the division by 24.
        const std::string expected =
            "↑" + formatJulianTime(false, rise.point.julianDay + c.offset / 24) + c.riseSuffix +
            ", ↓" + formatJulianTime(false, set.point.julianDay + c.offset / 24) + c.setSuffix;
        EXPECT_EQ(text, expected) << c.offset;
        const std::string moon = f.manager.moonRiseSetText();
        const std::string percent =
            ", " + fmt::format("{:.1f}%", f.manager.moonPhase().illuminated * 100);
        EXPECT_EQ(moon.substr(moon.size() - percent.size()), percent);
    }
}

// Without zone data the offset is 0: the texts' times are UTC and say so,
// before the moon's percentage; a provider with its zones says nothing.
TEST(AstroManagerTest, RiseAndSetTextsSayUtcWithoutZoneData) {
    TimeZoneProviderApp unloaded;
    TimeZoneProviderApp broken;
    // The failed load leaves this provider without a database, so it must behave just like the one
    // never loaded.
    EXPECT_THROW(broken.load("/nonexistent/timezone16.bin"), std::exception);
    // Its offset is 0 as well, but it inherits knowsZones() returning true. The times are thus the
    // same in all the cases, and only the UTC mark may differ.
    FakeProvider zones(0);
    struct Case {
        const char* name;
        TimeZoneProvider* provider;
        bool utc;
    };
    for (const Case& c :
         {Case{"no provider", nullptr, true}, Case{"no database loaded", &unloaded, true},
          Case{"a database that failed to load", &broken, true},
          Case{"zone data", &zones, false}}) {
        SCOPED_TRACE(c.name);
        // The lambda refers to the loop's case, which is fine because the manager is destroyed at
        // the end of the same turn.
        AstroManager manager([&c] { return c.provider; });
        manager.setDate(utc(2024, 6, 21, 12, 0));
        manager.setViewpoint(zermatt(), 1620);
        ASSERT_TRUE(settle(manager));
        EXPECT_EQ(manager.localTimesKnown(), !c.utc);
        const std::string sun = manager.sunRiseSetText();
        const std::string moon = manager.moonRiseSetText();
        const std::string times =
            "↑" + formatJulianTime(false, manager.sunPath().rise().point.julianDay) + ", ↓" +
            formatJulianTime(false, manager.sunPath().set().point.julianDay);
        EXPECT_EQ(sun, c.utc ? times + " UTC" : times);
        const std::string percent =
            ", " + fmt::format("{:.1f}%", manager.moonPhase().illuminated * 100);
        EXPECT_EQ(moon.substr(moon.size() - percent.size()), percent);
        // " UTC" takes four characters and must stand right before the percentage. With a tail
        // such as ", 97.0%" (7 characters) it starts 11 from the end; without the mark find gives
        // npos, which does not match.
        EXPECT_EQ(moon.find(" UTC, ") == moon.size() - percent.size() - 4, c.utc) << moon;
    }
}

TEST(AstroManagerTest, ClockRefreshAndSunListenersRunOnTheEngineThread) {
    Fixture f;
    std::vector<AstroManager::CAADateEvent> dates;
    std::vector<AziAltJd> suns;
    // The test thread plays the engine: it calls update, and the listeners must run inside that
    // call, not on the worker.
    const auto engineThread = std::this_thread::get_id();
    f.manager.dateListeners += [&](const AstroManager::CAADateEvent& e) {
        EXPECT_EQ(std::this_thread::get_id(), engineThread);
        dates.push_back(e);
    };
    f.manager.sunListeners += [&](const AziAltJd& sun) {
        EXPECT_EQ(std::this_thread::get_id(), engineThread);
        suns.push_back(sun);
    };
    f.manager.setViewpoint(zermatt(), 1620);  // following the clock: countdown 0
    f.manager.update(0.1);
    EXPECT_EQ(dates.size(), 1u);
    EXPECT_TRUE(f.manager.recentlyChanged());
    f.manager.update(10);  // within 30 s: no refresh
    EXPECT_EQ(dates.size(), 1u);
    EXPECT_FALSE(f.manager.recentlyChanged());  // half a second passed
    ASSERT_TRUE(settle(f.manager));
    // The worker only leaves its result behind; this update hands it to the sun listeners.
    f.manager.update(0.01);
    // The worker may have finished before an earlier update: at least one
    // call, the last with the current sun, and none without a new result.
    ASSERT_GE(suns.size(), 1u);
    EXPECT_EQ(suns.back(), f.manager.sun());
    const std::size_t calls = suns.size();
    f.manager.update(0.01);
    EXPECT_EQ(suns.size(), calls);
    // The seconds given to update since the refresh now add up to 10 + 0.01 + 0.01 + 25 = 35.02,
    // past the 30 s limit, so the clock is read again.
    f.manager.update(25);
    EXPECT_EQ(dates.size(), 2u);
    // Makes the next update refresh at once, although only 0.01 s will have been counted since the
    // last one.
    f.manager.forceNowRefresh();
    f.manager.update(0.01);
    EXPECT_EQ(dates.size(), 3u);
}

/// A flat horizon that wakes the manager the first time it is asked during a
/// rise or set search, as a new request from the engine would.
class InterruptingHorizon final : public HorizonTest {
public:
    AstroManager* manager = nullptr;
    // Atomic because the worker counts in isHidden while the test thread reads the values.
    std::atomic<int> calls{0};
    std::atomic<bool> interrupted{false};
    bool isHidden(double, double altitude, const PointF&, float) override {
        ++calls;
        // exchange returns the old value, so just the first call wakes the manager. Waking on
        // every call could keep interrupting the search.
        if (!interrupted.exchange(true))
            manager->wake();
        return altitude < 0;
    }
};

TEST(AstroManagerTest, AnAbandonedSearchIsRepeated) {
    FakeProvider provider(1);
    auto horizon = std::make_shared<InterruptingHorizon>();
    AstroManager manager([&] { return &provider; }, horizon);
    // The horizon has to exist before the manager that takes it, so the link back is set
    // afterwards, but before the requests below give the worker something to search for.
    horizon->manager = &manager;
    manager.setDate(utc(2024, 3, 20, 12, 0));
    manager.setViewpoint(zermatt(), 1620);
    ASSERT_TRUE(settle(manager));
    // Shows that the interruption did happen; without it, the valid rise and set below would prove
    // nothing about repeating.
    EXPECT_TRUE(horizon->interrupted);
    EXPECT_TRUE(manager.sunPath().rise().valid);
    EXPECT_TRUE(manager.sunPath().set().valid);
    EXPECT_GT(horizon->calls.load(), 10);
}

TEST(AstroManagerTest, ObserverChangeRepeatsOnlyTheSearches) {
    Fixture f;
    f.manager.setDate(utc(2024, 3, 20, 12, 0));
    f.manager.setViewpoint(zermatt(), 1620);
    ASSERT_TRUE(settle(f.manager));
    const std::size_t asked = f.provider.dates().size();
    f.manager.setObserver(PointF(10, 20), 1620, 2);
    ASSERT_TRUE(settle(f.manager));
    // Each offset request adds one date to the provider's list, so an unchanged size shows that
    // the new observer did not make the worker ask for the offset again.
    EXPECT_EQ(f.provider.dates().size(), asked);
}

TEST(AstroManagerTest, StressWhileTheWorkerRuns) {
    Fixture f;
    std::atomic<int> listened{0};
    f.manager.dateListeners += [&](const AstroManager::CAADateEvent&) { ++listened; };
    f.manager.sunListeners += [&](const AziAltJd&) { ++listened; };
    for (int i = 0; i < 300; ++i) {
        // Latitudes run from -60 to 59 and longitudes from -170 to 169, so each turn gives a valid
        // place away from the poles and the date line.
        auto vp = std::make_shared<ViewPoint>("p", 1, -60.0 + (i % 120), -170.0 + (i * 7) % 340);
        f.manager.setViewpoint(vp, static_cast<float>(i % 3000));
        // The differing divisors mix the setters in changing combinations. Years run from 1800 to
        // 2097, on both sides of the 1900 limit for offsets, and days stop at 28 so that they
        // exist in every month.
        if (i % 3 == 0)
            f.manager.setDate(utc(1800 + i, 1 + i % 12, 1 + i % 28, i % 24, 0));
        if (i % 5 == 0)
            f.manager.shiftTime(1, 30);
        if (i % 7 == 0)
            f.manager.setUseNow(i % 2 == 0);
        if (i % 11 == 0)
            f.manager.setObserver(PointF(i, -i), 100, 2);
        // Update and the getters run in every turn while the worker may be writing; their values
        // are ignored, since what they are depends on timing.
        f.manager.update(0.2);
        (void)f.manager.sun();
        (void)f.manager.moonPhase();
        (void)f.manager.sunRiseSetText();
        (void)f.manager.moonRiseSetText();
        (void)f.manager.sunPath().points();
        (void)f.manager.date();
        // An occasional pause lets the worker get further than it would under an unbroken stream
        // of new requests.
        if (i % 50 == 0)
            std::this_thread::sleep_for(2ms);
    }
    // After the flood the manager must still come to rest with results. How often listeners ran
    // depends on timing, so only a count above 0 is asked for.
    ASSERT_TRUE(settle(f.manager));
    EXPECT_GT(listened.load(), 0);
}

}  // namespace
