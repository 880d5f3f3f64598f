/*
 * Converts between calendar fields and Julian days, and builds on that the steps from UTC to
 * Terrestrial Time and to sidereal time at Greenwich. Setting and reading a date are inverse
 * calculations that must use the same calendar, which is why the flag travels with the day. The
 * time difference comes from a table where one covers the day and otherwise from polynomials in
 * the fractional year. Sidereal time splits a day into fields and rebuilds its midnight, so it
 * depends on both directions of the conversion.
 */
#include "astro/JulianDate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "astro/SunPosition.h"
#include "astro/TimeTables.h"

double calendarInt(double x) noexcept {
    // Negative values go down by one before the cut: -0.5 gives -1, but a whole -2 gives -3, so
    // this is not the same as floor.
    return x >= 0 ? std::trunc(x) : std::trunc(x - 1);
}

JulianDate JulianDate::fromJulianDay(double julianDay, bool gregorian) noexcept {
    JulianDate date;
    date.julianDay_ = julianDay;
    date.gregorian_ = gregorian && julianDay >= kGregorianStart;
    return date;
}

JulianDate JulianDate::now() {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    JulianDate date;
    // The C library counts years from 1900 and months from 0, hence the two corrections.
    date.set(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
             true);
    return date;
}

void JulianDate::set(std::int64_t year, std::int64_t month, double day, double hour, double minute,
                     double second, bool gregorian) noexcept {
    double y = static_cast<double>(year);
    double m = static_cast<double>(month);
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (month < 3) {
        y -= 1;
        m += 12;
    }
    double b = 0;
    if (gregorian) {
        const double a = calendarInt(y / 100);
        b = 2 - a + calendarInt(a / 4);
    }
    // For 2000-01-01 12h, y is 1999, m is 13 and b is -13: 1.5 + 2452653 + 428 - 13 - 1524.5 =
    // 2451545.
    julianDay_ = day + hour / 24 + minute / 1440 + second / 86400 +
                 calendarInt(365.25 * (y + 4716)) + calendarInt(30.6001 * (m + 1)) + b - 1524.5;
    gregorian_ = gregorian && julianDay_ >= kGregorianStart;
}

JulianDate::Fields JulianDate::get() const noexcept {
    // Julian days begin at noon; adding a half makes the whole part change at midnight.
    double z = std::trunc(julianDay_ + 0.5);
    // The time of day is taken to the nearest millisecond: a Julian day
    // near 2.4 million resolves only ~40 microseconds, so an exact 01:00
    // would otherwise read as 00:59:59.99996 and show the previous minute.
    constexpr double kMillisecondsPerDay = 86400000.0;
    double milliseconds = std::round((julianDay_ + 0.5 - z) * kMillisecondsPerDay);
    // Rounding can fill the day: 23:59:59.9996 becomes 86400000 ms and must read as 00:00 of the
    // next day.
    if (milliseconds >= kMillisecondsPerDay) {
        z += 1;
        milliseconds -= kMillisecondsPerDay;
    } else if (milliseconds < 0) {
        // Truncation goes toward zero, so before day -0.5 the remainder is negative. Day -1.0
        // gives z = 0 and minus 12 hours, which turns into z = -1 at 12:00.
        z -= 1;
        milliseconds += kMillisecondsPerDay;
    }
    double a = z;
    if (gregorian_) {
        // Puts back the days that the Gregorian calendar dropped at century years, so the steps
        // below can count in plain Julian years. For z = 2451545, alpha is 15 and a is 2451558.
        const double alpha = calendarInt((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - calendarInt(alpha / 4);
    }
    const double b = a + 1524;
    const double c = calendarInt((b - 122.1) / 365.25);
    const double d = calendarInt(365.25 * c);
    const double e = calendarInt((b - d) / 30.6001);

    Fields fields;
    fields.day = static_cast<std::int64_t>(b - d - calendarInt(30.6001 * e));
    // e runs from 4 for March to 15 for February. Continuing the example, c = 6715 and e = 14 give
    // month 1, and the year is c - 4715 = 2000 because January was counted in the year before.
    fields.month = static_cast<std::int64_t>(e < 14 ? e - 1 : e - 13);
    fields.year = static_cast<std::int64_t>(fields.month > 2 ? c - 4716 : c - 4715);
    // Whole milliseconds split without rounding errors: 3661500 gives 1 h, 1 min and 1.5 s.
    const auto ms = static_cast<std::int64_t>(milliseconds);
    fields.hour = ms / 3600000;
    fields.minute = ms % 3600000 / 60000;
    fields.second = static_cast<double>(ms % 60000) / 1000;
    return fields;
}

namespace {

bool isLeapYear(std::int64_t year, bool gregorian) noexcept {
    if (gregorian)
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return year % 4 == 0;
}

}  // namespace

double julianDayOfYearStart(std::int64_t year) noexcept {
    const double previous = static_cast<double>(year - 1);
    double b = 0;
    // January 1582 still precedes the October change of calendar, so the correction starts one
    // year later.
    if (year >= 1583) {
        const double a = calendarInt(previous / 100);
        b = 2 - a + calendarInt(a / 4);
    }
    // The same sum as in set, with January as month 13 of the previous year: 428 is the integer
    // part of 30.6001 * 14, and the 1 is the day. Year 2000 gives 2451544.5.
    return calendarInt(365.25 * (previous + 4716)) + 428 + 1 + b - 1524.5;
}

int JulianDate::daysInYear() const noexcept {
    return isLeapYear(year(), gregorian_) ? 366 : 365;
}

double JulianDate::dayOfYear() const noexcept {
    // January 1 at 0h is 1.0 and at noon 1.5.
    return julianDay_ - julianDayOfYearStart(year()) + 1;
}

double JulianDate::fractionalYear() const noexcept {
    const std::int64_t y = year();
    // 2000-07-01 at 0h is 182 days into a year of 366, so about 2000.497.
    return static_cast<double>(y) + (julianDay_ - julianDayOfYearStart(y)) / daysInYear();
}

namespace {

constexpr double kDeltaTTableStart = 2326267.5;  // 1657-01-01
constexpr double kDeltaTTableEnd = 2463232.5;    // 2032-01-01

/// Espenak and Meeus (2006) polynomial expressions, outside the observed table.
double deltaTPolynomial(double y) noexcept {
    // Coefficients run from the constant term upward, and u is in centuries, not years.
    auto poly = [](double u, std::initializer_list<double> c) {
        double sum = 0;
        double power = 1;
        for (double coefficient : c) {
            sum += coefficient * power;
            power *= u;
        }
        return sum;
    };
    // The limits are tested in ascending order, so each branch checks only its upper end; moving
    // one changes the range of its neighbours.
    if (y < -500) {
        const double u = (y - 1820) / 100;
        return -20 + 32 * u * u;
    }
    if (y < 500) {
        return poly(y / 100, {10583.6, -1014.41, 33.78311, -5.952053, -0.1798452, 0.022174192,
                              0.0090316521});
    }
    if (y < 1600) {
        return poly((y - 1000) / 100,
                    {1574.2, -556.01, 71.23472, 0.319781, -0.8503463, -0.005050998, 0.0083572073});
    }
    if (y < 1700) {
        const double u = (y - 1600) / 100;
        return 120 - 98.08 * u - 153.2 * u * u + u * u * u / 0.007129;
    }
    if (y < 1800) {
        const double u = (y - 1700) / 100;
        return 8.83 + 16.03 * u - 59.285 * u * u + 133.36 * u * u * u - u * u * u * u / 0.01174;
    }
    if (y < 1860) {
        return poly((y - 1800) / 100,
                    {13.72, -33.2447, 68.612, 4111.6, -37436, 121272, -169900, 87500});
    }
    if (y < 1900) {
        const double u = (y - 1860) / 100;
        return poly(u, {7.62, 57.37, -2517.54, 16806.68, -44736.24}) +
               std::pow(u, 5) / 0.0000233174;
    }
    if (y < 1920)
        return poly((y - 1900) / 100, {-2.79, 149.4119, -598.939, 6196.6, -19700});
    if (y < 1941)
        return poly((y - 1920) / 100, {21.20, 84.493, -761.00, 2093.6});
    if (y < 1961) {
        const double u = (y - 1950) / 100;
        return 29.07 + 40.7 * u - u * u / 0.0233 + u * u * u / 0.002547;
    }
    if (y < 1986) {
        const double u = (y - 1975) / 100;
        return 45.45 + 106.7 * u - u * u / 0.026 - u * u * u / 0.000718;
    }
    if (y < 2005) {
        return poly((y - 2000) / 100, {63.86, 33.45, -603.74, 1727.5, 65181.4, 237359.9});
    }
    if (y < 2050)
        return poly((y - 2000) / 100, {62.92, 32.217, 55.89});
    const double u = (y - 1820) / 100;
    // At 2150, u is 3.3 and the first two terms make -19.996, so this branch meets the -20 of the
    // last one almost without a jump.
    if (y < 2150)
        return -205.72 + 56.28 * u + 32 * u * u;
    return -20 + 32 * u * u;
}

}  // namespace

double deltaT(double julianDay) noexcept {
    if (julianDay >= kDeltaTTableStart && julianDay < kDeltaTTableEnd) {
        const DeltaTRow* begin = kDeltaTTable;
        const DeltaTRow* end = kDeltaTTable + kDeltaTTableSize;
        // Finds the first row after the day; the table must be sorted by Julian day and hold at
        // least two rows. A day exactly on a row makes that row r0 and returns its value
        // unchanged.
        const DeltaTRow* next =
            std::upper_bound(begin, end, julianDay,
                             [](double day, const DeltaTRow& row) { return day < row.julianDay; });
        if (next == begin)
            next = begin + 1;
        // Past the last row the final pair is kept, and its slope is extended to the day.
        if (next == end)
            next = end - 1;
        const DeltaTRow& r0 = *(next - 1);
        const DeltaTRow& r1 = *next;
        return r0.deltaT +
               (julianDay - r0.julianDay) / (r1.julianDay - r0.julianDay) * (r1.deltaT - r0.deltaT);
    }
    const JulianDate date =
        JulianDate::fromJulianDay(julianDay, julianDay >= JulianDate::kGregorianStart);
    return deltaTPolynomial(date.fractionalYear());
}

double utcToTT(double julianDay) noexcept {
    const double dt = deltaT(julianDay);
    // Inside this span TT is built from atomic time, and the deltaT value serves only the days
    // outside it.
    if (julianDay >= 2437300.5 && julianDay <= 2458254.5) {
        double taiMinusUtc = 37;
        if (julianDay < 2457754.5) {
            const LeapSecondRow* begin = kLeapSecondTable;
            const LeapSecondRow* end = kLeapSecondTable + kLeapSecondTableSize;
            const LeapSecondRow* next = std::upper_bound(
                begin, end, julianDay,
                [](double day, const LeapSecondRow& row) { return day < row.julianDay; });
            const LeapSecondRow& row = *(next == begin ? begin : next - 1);
            // The offset is the row's base plus a drift per day since mjdBase; subtracting
            // 2400000.5 turns the Julian day into a modified one to match.
            taiMinusUtc = row.base + (julianDay - 2400000.5 - row.mjdBase) * row.rate;
        }
        // TT runs 32.184 s ahead of TAI. With 37 s the sum is 69.184 s, about 0.0008 day.
        return julianDay + (taiMinusUtc + 32.184) / 86400;
    }
    return julianDay + dt / 86400;
}

namespace {

double reduceHours(double hours) noexcept {
    // fmod keeps the sign of its argument, so -1.5 stays -1.5 and needs the added 24 to become
    // 22.5.
    double h = std::fmod(hours, 24.0);
    if (h < 0)
        h += 24;
    return h;
}

}  // namespace

double meanSiderealTime(double julianDay) noexcept {
    const bool gregorian = julianDay >= JulianDate::kGregorianStart;
    const JulianDate date = JulianDate::fromJulianDay(julianDay, gregorian);
    const JulianDate::Fields f = date.get();
    JulianDate midnight;
    // Reading and rebuilding with the same calendar flag lands on 0h of the same day; mixing
    // calendars would shift it by days.
    midnight.set(f.year, f.month, static_cast<double>(f.day), 0, 0, 0, gregorian);
    const double t = (midnight.julianDay() - 2451545) / 36525;
    const double theta0 =
        100.46061837 + 36000.770053608 * t + 0.000387933 * t * t - t * t * t / 38710000;
    // theta0 is the angle in degrees at 0h, and the elapsed clock time is added at the slightly
    // faster sidereal rate. For day 2451545.0, 99.9678 + 180.4928 = 280.4606 degrees, or 18.6974
    // h.
    const double theta =
        theta0 + 1.00273790935 * (15.0 * static_cast<double>(f.hour) +
                                  static_cast<double>(f.minute) / 4 + f.second / 240);
    return reduceHours(theta / 15);
}

double apparentSiderealTime(double julianDay) noexcept {
    const double obliquity = meanObliquity(julianDay) + nutationInObliquity(julianDay) / 3600;
    const double deg2rad = M_PI / 180;
    // The nutation is in arcseconds, and 54000 = 3600 * 15 turns it into hours. The sum is reduced
    // again because the correction can carry it across 0 or 24.
    return reduceHours(meanSiderealTime(julianDay) +
                       nutationInLongitude(julianDay) * std::cos(obliquity * deg2rad) / 54000);
}
