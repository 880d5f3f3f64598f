#pragma once

#include <string>
#include <string_view>

#include "astro/JulianDate.h"

// Reading and printing Julian days: the date and time texts of the date
// controls, info sheets and log lines, and the date-time text of demo
// programs and the bridge. Calendar fields are those of the Julian day itself
// (UTC unless the caller has added an offset), Gregorian from 2299160.5 on.

/// The first "year-month-day hour:minute:second" found anywhere in the text
/// (the year may carry a minus), Gregorian after 1582-10-14. A text without
/// one, or with a number too large for 32 bits, gives the current time.
JulianDate parseJulianDate(std::string_view text);

/// Day and localized month abbreviation (key "month_shrt_0" .. "month_shrt_11",
/// the month number 1-12 when the key is missing): "14. Mar", or "Mar 14"
/// with the month first; with the year, " 2024" follows.
std::string formatJulianDate(bool withYear, bool monthFirst, double julianDay);

/// The year as decimal text.
std::string formatJulianYear(double julianDay);

/// "09:05", or "09:05:07" with the seconds truncated.
std::string formatJulianTime(bool withSeconds, double julianDay);

/// `formatJulianDate` with the year, day first, + " " + `formatJulianTime`.
std::string formatJulianDateTime(bool withSeconds, double julianDay);

/// The Julian day of the preceding 0h.
double julianDayMidnight(double julianDay) noexcept;

/// The time of a rise or set ("06:12"), with " -1d" or " +1d" when its
/// calendar day is before or after that of `date`; both already in local time.
std::string formatEventTime(double time, double date);
