#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "astro/JulianDate.h"
#include "astro/TimeTables.h"

namespace {

JulianDate makeDate(std::int64_t y, std::int64_t mo, double d, double h, double mi, double s,
                    bool gregorian) {
    JulianDate date;
    date.set(y, mo, d, h, mi, s, gregorian);
    return date;
}

struct CalendarCase {
    std::int64_t year, month;
    double day;
    bool gregorian;
    double julianDay;
    bool flagKept;
};

class CalendarTest : public testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarTest, SetGivesJulianDayAndGetRoundTrips) {
    const CalendarCase& c = GetParam();
    const JulianDate date = makeDate(c.year, c.month, c.day, 0, 0, 0, c.gregorian);
    EXPECT_DOUBLE_EQ(date.julianDay(), c.julianDay);
    EXPECT_EQ(date.isGregorian(), c.flagKept);
    const JulianDate::Fields f = date.get();
    EXPECT_EQ(f.year, c.year);
    EXPECT_EQ(f.month, c.month);
    EXPECT_EQ(f.day, static_cast<std::int64_t>(c.day));
}

INSTANTIATE_TEST_SUITE_P(
    Meeus, CalendarTest,
    testing::Values(CalendarCase{1582, 10, 15, true, 2299160.5, true},
                    CalendarCase{1582, 10, 4, false, 2299159.5, false},
                    CalendarCase{1957, 10, 4, true, 2436115.5, true},   // Meeus 7.a (0h)
                    CalendarCase{333, 1, 27, false, 1842712.5, false},  // Meeus 7.b (0h)
                    CalendarCase{1900, 1, 1, true, 2415020.5, true},
                    CalendarCase{-1000, 7, 12, false, 1356000.5, false},
                    CalendarCase{-4712, 1, 1, false, -0.5, false}));

TEST(JulianDateTest, GregorianFlagOnlyFromTheCalendarReform) {
    // A Gregorian date asked before the reform is stored with the flag false.
    EXPECT_LT(makeDate(1582, 10, 4, 0, 0, 0, true).julianDay(), JulianDate::kGregorianStart);
    EXPECT_FALSE(makeDate(1582, 10, 4, 0, 0, 0, true).isGregorian());
    EXPECT_FALSE(JulianDate::fromJulianDay(2299160.0, true).isGregorian());
    EXPECT_TRUE(JulianDate::fromJulianDay(2299160.5, true).isGregorian());
    const JulianDate::Fields f = JulianDate::fromJulianDay(2299160.5, true).get();
    EXPECT_EQ(f.year * 10000 + f.month * 100 + f.day, 15821015);
}

TEST(JulianDateTest, J2000Noon) {
    const JulianDate date = makeDate(2000, 1, 1, 12, 0, 0, true);
    EXPECT_DOUBLE_EQ(date.julianDay(), 2451545.0);
    const JulianDate::Fields f = date.get();
    EXPECT_EQ(f.hour, 12);
    EXPECT_EQ(f.minute, 0);
    EXPECT_NEAR(f.second, 0, 1e-6);
}

TEST(JulianDateTest, ExactMinutesReadBackExactly) {
    // Every minute of a day set from its fields reads back as that minute,
    // not as the previous minute's 59.9999 seconds.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const JulianDate date = makeDate(2024, 3, 31, minute / 60, minute % 60, 0, true);
        const JulianDate::Fields f = date.get();
        ASSERT_EQ(f.hour * 60 + f.minute, minute);
        ASSERT_EQ(f.day, 31);
        ASSERT_NEAR(f.second, 0, 1e-9);
    }
    const JulianDate::Fields f = makeDate(2024, 12, 31, 23, 59, 59.9999, true).get();
    EXPECT_EQ(f.year * 10000 + f.month * 100 + f.day, 20250101);
    EXPECT_EQ(f.hour + f.minute, 0);
}

TEST(JulianDateTest, OverflowingFieldsAddUp) {
    // Hour 25 is the next day's 1h; month 13 is January of the next year;
    // month 0 December of the previous one.
    EXPECT_DOUBLE_EQ(makeDate(2020, 3, 1, 25, 0, 0, true).julianDay(),
                     makeDate(2020, 3, 2, 1, 0, 0, true).julianDay());
    EXPECT_DOUBLE_EQ(makeDate(2020, 13, 5, 0, 0, 0, true).julianDay(),
                     makeDate(2021, 1, 5, 0, 0, 0, true).julianDay());
    EXPECT_DOUBLE_EQ(makeDate(2020, 0, 5, 0, 0, 0, true).julianDay(),
                     makeDate(2019, 12, 5, 0, 0, 0, true).julianDay());
    EXPECT_DOUBLE_EQ(makeDate(2021, 2, 31, 0, 0, 0, true).julianDay(),
                     makeDate(2021, 3, 3, 0, 0, 0, true).julianDay());
}

TEST(JulianDateTest, DaysInYearFollowTheCalendarFlag) {
    EXPECT_EQ(makeDate(1900, 6, 1, 0, 0, 0, true).daysInYear(), 365);
    EXPECT_EQ(makeDate(2000, 6, 1, 0, 0, 0, true).daysInYear(), 366);
    EXPECT_EQ(makeDate(1900, 6, 1, 0, 0, 0, false).daysInYear(), 366);
    EXPECT_DOUBLE_EQ(makeDate(1978, 11, 14, 0, 0, 0, true).dayOfYear(), 318);  // Meeus 7.f
    EXPECT_DOUBLE_EQ(makeDate(1988, 4, 22, 0, 0, 0, true).dayOfYear(), 113);   // Meeus 7.g
    EXPECT_NEAR(makeDate(2001, 7, 2, 12, 0, 0, true).fractionalYear(), 2001.5, 1e-9);
}

TEST(TimeScaleTest, DeltaTTableAndPolynomials) {
    EXPECT_DOUBLE_EQ(deltaT(2326267.5), 44.0);
    EXPECT_NEAR(deltaT(2415020.5), -2.7, 1e-9);
    // 2032-01-01 is past the table: the 2005-2050 polynomial applies.
    const double u = (2032.0 - 2000) / 100;
    EXPECT_NEAR(deltaT(2463232.5), 62.92 + 32.217 * u + 55.89 * u * u, 1e-6);
    // The generated table is sorted and covers 1657 to 2032.
    for (std::size_t i = 1; i < kDeltaTTableSize; ++i) {
        ASSERT_LT(kDeltaTTable[i - 1].julianDay, kDeltaTTable[i].julianDay) << i;
    }
    EXPECT_EQ(kLeapSecondTableSize, 41u);
    // Interpolation halfway between two rows.
    const DeltaTRow& a = kDeltaTTable[100];
    const DeltaTRow& b = kDeltaTTable[101];
    EXPECT_NEAR(deltaT((a.julianDay + b.julianDay) / 2), (a.deltaT + b.deltaT) / 2, 1e-9);
}

TEST(TimeScaleTest, UtcToTTUsesLeapSecondsUntilMid2018) {
    EXPECT_DOUBLE_EQ(utcToTT(2458254.5), 2458254.5 + 69.184 / 86400);
    EXPECT_DOUBLE_EQ(utcToTT(2458255.5), 2458255.5 + deltaT(2458255.5) / 86400);
    // 1961-01-01: 1.422818 s, drifting.
    EXPECT_NEAR((utcToTT(2437300.5) - 2437300.5) * 86400, 1.422818 + 32.184, 1e-6);
    EXPECT_NEAR((utcToTT(2441317.5) - 2441317.5) * 86400, 42.184, 1e-6);  // 1972-01-01
    // Before 1961 Delta T applies.
    EXPECT_DOUBLE_EQ(utcToTT(2415020.5), 2415020.5 + deltaT(2415020.5) / 86400);
}

TEST(TimeScaleTest, SiderealTimeMeeusExamples) {
    // Meeus 12.a: 1987-04-10 0h UT, mean 13h10m46.3668s, apparent 13h10m46.1351s.
    EXPECT_NEAR(meanSiderealTime(2446895.5), 13 + 10 / 60.0 + 46.3668 / 3600, 1e-7);
    EXPECT_NEAR(apparentSiderealTime(2446895.5), 13 + 10 / 60.0 + 46.1351 / 3600, 2e-6);
    // Meeus 12.b: 1987-04-10 19:21:00 UT, 8h34m57.0896s.
    const JulianDate date = makeDate(1987, 4, 10, 19, 21, 0, true);
    EXPECT_NEAR(meanSiderealTime(date.julianDay()), 8.5825, 1.0 / 3600);
    EXPECT_NEAR(meanSiderealTime(date.julianDay()), 8 + 34 / 60.0 + 57.0896 / 3600, 2e-6);
}

TEST(JulianDateTest, NowIsCurrentUtc) {
    // Bracketed by the clock it reads (std::time reads the kernel's coarse
    // one, a tick behind near a second's boundary), in whole seconds as it
    // keeps them; the slack of 10 ms covers a day number's rounding in a double
    // (some 50 microseconds an ulp).
    const auto julianDay = [](std::chrono::system_clock::time_point at) {
        const auto seconds = std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count();
        return static_cast<double>(seconds) / 86400 + 2440587.5;
    };
    const double before = julianDay(std::chrono::system_clock::now());
    const JulianDate now = JulianDate::now();
    const double after = julianDay(std::chrono::system_clock::now());
    EXPECT_TRUE(now.isGregorian());
    EXPECT_GE(now.julianDay(), before - 0.01 / 86400);
    EXPECT_LE(now.julianDay(), after + 0.01 / 86400);
}

}  // namespace
