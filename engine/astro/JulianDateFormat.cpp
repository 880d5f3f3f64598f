#include "astro/JulianDateFormat.h"

#include <fmt/format.h>

#include <cmath>

#include "astro/JulianDate.h"
#include "core/Localization.h"

namespace {

JulianDate::Fields fieldsOf(double julianDay) {
    return JulianDate::fromJulianDay(julianDay, julianDay >= JulianDate::kGregorianStart).get();
}

}  // namespace

std::string formatJulianTime(bool withSeconds, double julianDay) {
    const JulianDate::Fields f = fieldsOf(julianDay);
    if (withSeconds) {
        return fmt::format("{:02}:{:02}:{:02}", f.hour, f.minute,
                           static_cast<std::int64_t>(f.second));
    }
    return fmt::format("{:02}:{:02}", f.hour, f.minute);
}

std::string formatJulianDate(double julianDay) {
    const JulianDate::Fields f = fieldsOf(julianDay);
    const std::string key = fmt::format("month_shrt_{}", f.month - 1);
    const std::string& month = localizedString(key);
    if (&month == &missingLocalizedString())
        return fmt::format("{} {}", f.day, f.month - 1);
    return fmt::format("{} {}", f.day, month);
}

std::string formatJulianDateTime(bool withSeconds, double julianDay) {
    return formatJulianDate(julianDay) + " " + formatJulianTime(withSeconds, julianDay);
}

double julianDayMidnight(double julianDay) noexcept {
    return std::floor(julianDay - 0.5) + 0.5;
}
