#pragma once

#include <cstdint>

/// An instant as a Julian day with the calendar (Gregorian or Julian) in which
/// its calendar fields are read. Wherever the engine creates dates the day is
/// UTC; the astronomy converts to Terrestrial Time itself.
///
/// The Gregorian flag can only hold from 1582-10-15 (Julian day 2299160.5) on:
/// asking for it on an earlier day stores false.
class JulianDate {
public:
    static constexpr double kGregorianStart = 2299160.5;

    struct Fields {
        std::int64_t year = 0;
        std::int64_t month = 0;
        std::int64_t day = 0;
        std::int64_t hour = 0;
        std::int64_t minute = 0;
        double second = 0;
    };

    JulianDate() = default;

    static JulianDate fromJulianDay(double julianDay, bool gregorian) noexcept;

    /// The current UTC time, whole seconds, Gregorian.
    static JulianDate now();

    /// Calendar date and time to Julian day. Fields outside their usual ranges
    /// simply add up (hour 25 is the next day's 1h, month 13 the next January).
    void set(std::int64_t year, std::int64_t month, double day, double hour, double minute,
             double second, bool gregorian) noexcept;

    Fields get() const noexcept;
    std::int64_t year() const noexcept { return get().year; }
    std::int64_t month() const noexcept { return get().month; }
    std::int64_t day() const noexcept { return get().day; }
    std::int64_t hour() const noexcept { return get().hour; }
    std::int64_t minute() const noexcept { return get().minute; }
    double second() const noexcept { return get().second; }

    int daysInYear() const noexcept;
    double dayOfYear() const noexcept;
    double fractionalYear() const noexcept;

    double julianDay() const noexcept { return julianDay_; }
    bool isGregorian() const noexcept { return gregorian_; }

    friend bool operator==(const JulianDate&, const JulianDate&) = default;

private:
    double julianDay_ = 0;
    bool gregorian_ = false;
};

/// Integer part as the calendar formulas use it: toward zero for x >= 0,
/// (x - 1) toward zero otherwise.
double calendarInt(double x) noexcept;

/// Julian day of January 1.0 of `year` (Gregorian term from 1583 on).
double julianDayOfYearStart(std::int64_t year) noexcept;

/// TT - UT in seconds at a Julian day (UT).
double deltaT(double julianDay) noexcept;

/// Julian day (UTC) to Julian day (TT).
double utcToTT(double julianDay) noexcept;

/// Mean sidereal time at Greenwich, hours in [0, 24).
double meanSiderealTime(double julianDay) noexcept;

/// Apparent sidereal time at Greenwich (mean plus the equation of the
/// equinoxes), hours in [0, 24).
double apparentSiderealTime(double julianDay) noexcept;
