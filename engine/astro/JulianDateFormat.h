#pragma once

#include <string>

// Date and time texts of Julian days, as the date controls, info sheets and
// log lines show them. The calendar fields are those of the Julian day itself
// (UTC unless the caller has added an offset).

/// "hh:mm", or "hh:mm:ss" with seconds.
std::string formatJulianTime(bool withSeconds, double julianDay);

/// Day of the month and the localized month abbreviation ("month_shrt_0" ..
/// "month_shrt_11"; the month number itself when the key is missing).
std::string formatJulianDate(double julianDay);

/// `formatJulianDate` + " " + `formatJulianTime`.
std::string formatJulianDateTime(bool withSeconds, double julianDay);

/// The Julian day of the preceding 0h.
double julianDayMidnight(double julianDay) noexcept;
