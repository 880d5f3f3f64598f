/*
 * Turns date-time text into a JulianDate and Julian days back into text. Parsing scans for the
 * first date-time pattern, converts its six digit groups to 32-bit numbers and picks the calendar
 * from the date; if a step fails, the result is the current time instead of an error. Formatting
 * goes the other way: each formatter splits the Julian day into calendar fields through one shared
 * helper, so date, year and time texts follow the same calendar switch. No state is kept between
 * calls.
 */
#include "astro/JulianDateFormat.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/Localization.h"

namespace {

/// One match of "(-?\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)" searched anywhere in
/// the text, leftmost first, as the ECMAScript pattern would find it. Written
/// out by hand because a backtracking regex engine recurses per character and
/// can exhaust the stack on long input; this scan is linear.
struct DateTimeGroups {
    std::string_view groups[6];
};

/// Digits starting at `pos`; advances `pos` past them.
std::string_view digitsAt(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        ++pos;
    }
    return text.substr(start, pos - start);
}

// Tries the whole pattern at exactly `pos`. On failure `out` may hold some groups of the failed
// attempt, so it is only meaningful after a true result.
bool matchAt(std::string_view text, std::size_t pos, DateTimeGroups& out) {
    static constexpr char kSeparators[] = {'-', '-', ' ', ':', ':'};
    const std::size_t yearStart = pos;
    if (pos < text.size() && text[pos] == '-') {
        ++pos;
    }
    for (int group = 0; group < 6; ++group) {
        // The year group starts at the optional minus, so "-44" keeps its sign; the other groups
        // begin at their first digit.
        const std::size_t start = group == 0 ? yearStart : pos;
        const std::string_view digits = digitsAt(text, pos);
        if (digits.empty()) {
            return false;
        }
        out.groups[group] = text.substr(start, pos - start);
        if (group < 5) {
            if (pos >= text.size() || text[pos] != kSeparators[group]) {
                return false;
            }
            ++pos;
        }
    }
    return true;
}

std::optional<DateTimeGroups> searchDateTime(std::string_view text) {
    DateTimeGroups groups;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (matchAt(text, pos, groups)) {
            return groups;
        }
        // Every later start inside the same run of digits (or just after its
        // minus) meets the same text after the run and fails the same way.
        std::size_t next = text[pos] == '-' ? pos + 1 : pos;
        if (next < text.size() && text[next] >= '0' && text[next] <= '9') {
            digitsAt(text, next);
            // Jumps past the whole digit run: in "123 2024-03-14 09:05:07" the failed start at 0
            // moves on to 3, not to 1.
            pos = next;
        } else {
            ++pos;
        }
    }
    return std::nullopt;
}

}  // namespace

namespace {

// The calendar is chosen by the day itself, so days before kGregorianStart are split by the Julian
// calendar.
JulianDate::Fields fieldsOf(double julianDay) {
    return JulianDate::fromJulianDay(julianDay, julianDay >= JulianDate::kGregorianStart).get();
}

// from_chars reports overflow through its error code, so "2147483648" gives nullopt. The check
// against the end also refuses text that is only partly a number.
std::optional<std::int32_t> toInt32(std::string_view digits) {
    std::int32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value);
    if (error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// Expects a value of zero or more; 7 becomes "07" and 12 stays as it is.
std::string twoDigits(std::int64_t value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

}  // namespace

JulianDate parseJulianDate(std::string_view text) {
    const std::optional<DateTimeGroups> match = searchDateTime(text);
    if (!match) {
        return JulianDate::now();
    }
    std::int32_t field[6];
    for (int i = 0; i < 6; ++i) {
        const std::optional<std::int32_t> value = toInt32(match->groups[i]);
        if (!value) {
            return JulianDate::now();  // a digit group too long for 32 bits
        }
        field[i] = *value;
    }
    const auto [year, month, day, hour, minute, second] = field;
    // The same switch as in fieldsOf, but on calendar fields: 1582-10-14 is still Julian,
    // 1582-10-15 is Gregorian.
    const bool gregorian =
        year > 1582 || (year == 1582 && month > 10) || (year == 1582 && month == 10 && day > 14);
    JulianDate date;
    date.set(year, month, day, hour, minute, second, gregorian);
    return date;
}

std::string formatJulianDate(bool withYear, bool monthFirst, double julianDay) {
    const JulianDate::Fields f = fieldsOf(julianDay);
    // Keys count months from 0, the fields from 1: March (3) looks up "month_shrt_2", and without
    // that entry the text shows "3".
    std::string month = localizedString("month_shrt_" + std::to_string(f.month - 1));
    if (month == missingLocalizedString()) {
        month = std::to_string(f.month);
    }
    std::string text =
        monthFirst ? month + " " + std::to_string(f.day) : std::to_string(f.day) + ". " + month;
    if (withYear) {
        text += " " + std::to_string(f.year);
    }
    return text;
}

std::string formatJulianYear(double julianDay) {
    return std::to_string(fieldsOf(julianDay).year);
}

std::string formatJulianTime(bool withSeconds, double julianDay) {
    const JulianDate::Fields f = fieldsOf(julianDay);
    std::string text = twoDigits(f.hour) + ":" + twoDigits(f.minute);
    if (withSeconds) {
        // The cast cuts the fraction, so 59.9 prints as 59 and never rounds up to 60.
        text += ":" + twoDigits(static_cast<std::int64_t>(f.second));
    }
    return text;
}

std::string formatJulianDateTime(bool withSeconds, double julianDay) {
    return formatJulianDate(true, false, julianDay) + " " +
           formatJulianTime(withSeconds, julianDay);
}

double julianDayMidnight(double julianDay) noexcept {
    // Julian days begin at noon, so midnight lies at .5: 2460000.7 gives 2460000.5, while
    // 2460000.3 gives 2459999.5. A value already at midnight is returned unchanged.
    return std::floor(julianDay - 0.5) + 0.5;
}

std::string formatEventTime(double time, double date) {
    std::string text = formatJulianTime(false, time);
    const double eventDay = julianDayMidnight(time);
    const double dateDay = julianDayMidnight(date);
    // Comparing doubles exactly works here because both are a whole number plus 0.5. Only the
    // direction counts, so an event two days later would also read " +1d".
    if (eventDay != dateDay)
        text += eventDay < dateDay ? " -1d" : " +1d";
    return text;
}
