#include "core/DateTime.h"

#include <date/date.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace {

/// The calendar fields of a time, floored to the second.
struct Fields {
    int year;
    unsigned month, day;
    long hours, minutes, seconds;
};

Fields fieldsOf(DateTime::TimePoint time) {
    const auto seconds = date::floor<std::chrono::seconds>(time);
    const auto day = date::floor<date::days>(seconds);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<std::chrono::seconds> hms{seconds - day};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
            static_cast<unsigned>(ymd.day()), static_cast<long>(hms.hours().count()),
            static_cast<long>(hms.minutes().count()), static_cast<long>(hms.seconds().count())};
}

/// The year as the readers take it back: four digits, with a minus sign
/// before years before 1 (the date library writes year -1 as "00-1").
std::string yearText(int year) {
    char text[16];
    std::snprintf(text, sizeof text, year < 0 ? "-%04d" : "%04d", year < 0 ? -year : year);
    return text;
}

/// Skips up to `width` digits at `at`; false when there is none.
bool digits(const std::string& text, std::size_t& at, int width) {
    const std::size_t start = at;
    while (at < text.size() && at - start < static_cast<std::size_t>(width) &&
           text[at] >= '0' && text[at] <= '9') {
        ++at;
    }
    return at > start;
}

/// Whether every field the pattern names holds digits and every other
/// character matches: the date parser turns an empty or garbled seconds
/// field into a NaN it then converts to an integer, so such texts never
/// reach it. A space in the pattern matches any run of spaces, as there.
bool fieldsHaveDigits(const char* pattern, const std::string& text) {
    std::size_t at = 0;
    auto field = [&](char code) {
        switch (code) {
        case 'Y':
            if (at < text.size() && (text[at] == '-' || text[at] == '+'))
                ++at;
            return digits(text, at, 4);
        case 'm':
        case 'd':
        case 'H':
        case 'M':
            return digits(text, at, 2);
        case 'S':
            if (!digits(text, at, 2))
                return false;
            if (at < text.size() && text[at] == '.') {
                ++at;
                return digits(text, at, 6);
            }
            return true;
        default:
            return false;
        }
    };
    for (const char* p = pattern; *p; ++p) {
        if (*p == '%') {
            const char code = *++p;
            const char* fields = code == 'F' ? "Y-m-d" : code == 'T' ? "H:M:S" : nullptr;
            if (!fields) {
                if (!field(code))
                    return false;
                continue;
            }
            for (const char* f = fields; *f; ++f) {
                if (*f == '-' || *f == ':') {
                    if (at >= text.size() || text[at++] != *f)
                        return false;
                } else if (!field(*f)) {
                    return false;
                }
            }
        } else if (*p == ' ') {
            while (at < text.size() && text[at] == ' ')
                ++at;
        } else if (at >= text.size() || text[at++] != *p) {
            return false;
        }
    }
    return true;  // trailing text is left to the parser, as before
}

// The date library reads seconds into a variable it leaves unset when the
// read fails (and then sets the stream's failbit, which the caller checks);
// once gcc inlines the reader here it warns of that variable (clang has no
// such warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::shared_ptr<DateTime> parse(const char* pattern, const std::string& text) {
    if (!fieldsHaveDigits(pattern, text)) {
        return nullptr;
    }
    std::istringstream in(text);
    DateTime::TimePoint time;
    in >> date::parse(pattern, time);
    if (in.fail()) {
        return nullptr;
    }
    return std::make_shared<DateTime>(time);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

DateTime DateTime::now() {
    return DateTime(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

std::string DateTime::toString() const {
    const Fields f = fieldsOf(time_);
    char rest[32];
    std::snprintf(rest, sizeof rest, " %02ld:%02ld:%02ld", f.hours, f.minutes, f.seconds);
    char day[16];
    std::snprintf(day, sizeof day, "%02u-%02u-", f.day, f.month);
    return day + yearText(f.year) + rest;
}

std::string DateTime::toIsoString() const {
    const Fields f = fieldsOf(time_);
    char rest[32];
    std::snprintf(rest, sizeof rest, "-%02u-%02uT%02ld:%02ld:%02ldZ", f.month, f.day, f.hours,
                  f.minutes, f.seconds);
    return yearText(f.year) + rest;
}

std::shared_ptr<DateTime> DateTime::fromString(const std::string& text) {
    return parse("%d-%m-%Y %H:%M:%S", text);
}

std::shared_ptr<DateTime> DateTime::fromIsoString(const std::string& text) {
    return parse("%FT%TZ", text);
}

std::shared_ptr<DateTime> DateTime::fromExifString(const std::string& text) {
    return parse("%Y:%m:%d %H:%M:%S", text);
}

DateTime::YearMonthDay DateTime::yearMonthDay() const {
    const date::year_month_day ymd{date::floor<date::days>(time_)};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
            static_cast<unsigned>(ymd.day())};
}

bool DateTime::isEpochDay() const {
    return yearMonthDay() == YearMonthDay{1970, 1, 1};
}

long localUtcOffsetSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

std::string utcOffsetText() { return utcOffsetText(static_cast<double>(localUtcOffsetSeconds()) / 3600); }

std::string utcOffsetText(double hours) {
    const long whole = std::isfinite(hours) && std::abs(hours) < 24 ? static_cast<long>(hours) : 0;
    return std::string("UTC ") + (whole >= 0 ? "+" : "") + std::to_string(whole) + "h";
}

std::string shortUtcOffsetText() {
    const long offset = localUtcOffsetSeconds();
    const long hours = offset / 3600;
    return std::string(offset >= 0 ? "+" : "-") + std::to_string(hours < 0 ? -hours : hours) + "h";
}
