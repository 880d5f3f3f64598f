/*
 * Converts between the backend's JSON values and the C++ types. The decoders of typed objects
 * check "__type" through textMember first, then the members, and give none at the first mismatch;
 * the encode functions write the same shapes back. Both date parsers read fixed positions with
 * digits and leave the calendar check to make, while iso and text share format. No state is kept
 * between calls.
 */
#include "cloud/BackendJson.h"

#include <cmath>
#include <cstdio>

namespace backendjson {
namespace {

using namespace std::chrono;

// Reads exactly `count` decimal digits from `at`; a sign or a space fails. `out` is written only
// on success, so a caller must not use it after false. The counts used here are at most 4, so the
// int cannot overflow.
bool digits(const std::string& text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

/// Date and time fields to a point in time; none when a field is out of range.
std::optional<Date> make(int y, int mo, int d, int h, int mi, int s, int ms) {
    const year_month_day day{year(y), month(static_cast<unsigned>(mo)), std::chrono::day(static_cast<unsigned>(d))};
    // ok() knows month lengths and leap years, so 2023-02-29 gives none. The fields come from
    // digits and cannot be negative, which is why only upper bounds are tested; a leap second
    // written as 60 is refused too.
    if (!day.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    return Date{sys_days(day) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms)};
}

// `pattern` needs seven conversions with millis and six without, in the order and types of the
// arguments below.
std::string format(const Date& date, const char* pattern, bool withMillis) {
    // floor rounds down before 1970 as well, where a cast would round towards zero, so the time of
    // day stays non-negative: -1 ms gives day -1 and 23:59:59.999.
    const auto day = floor<days>(date.time);
    const year_month_day ymd(day);
    const hh_mm_ss<milliseconds> time(date.time - day);
    char buffer[48];
    if (withMillis) {
        std::snprintf(buffer, sizeof buffer, pattern, static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    } else {
        std::snprintf(buffer, sizeof buffer, pattern, static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()));
    }
    return buffer;
}

}  // namespace

std::string Date::iso() const {
    return format(*this, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", true);
}

std::string Date::text() const {
    return format(*this, "%04d-%02u-%02u %02d:%02d:%02d +0000", false);
}

std::optional<Date> parseIso(const std::string& text) {
    int y, mo, d, h, mi, s, ms = 0;
    // The size test comes first so that the single-character tests stay inside the text; 20 is the
    // shortest form, 19 characters and the Z.
    if (text.size() < 20 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) ||
        text[7] != '-' || !digits(text, 8, 2, d) || text[10] != 'T' || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s)) {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (text[at] == '.') {
        ++at;
        int scale = 100;
        const std::size_t start = at;
        // The weights run 100, 10, 1, then 0, so digits past the third are read but add nothing:
        // .5 gives 500 ms and .1239 gives 123, cut and not rounded.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ms += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start || at - start > 9) {
            return std::nullopt;
        }
    }
    // The Z must be the last character; comparing sizes first keeps text[at] in range when the
    // digits ran to the end.
    if (at + 1 != text.size() || text[at] != 'Z') {
        return std::nullopt;
    }
    return make(y, mo, d, h, mi, s, ms);
}

std::optional<Date> parseDateText(const std::string& text) {
    int y, mo, d, h, mi, s;
    // 19 characters of date and time plus the 6 of the zone make 25; an offset other than +0000 is
    // refused.
    if (text.size() != 25 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) ||
        text[7] != '-' || !digits(text, 8, 2, d) || text[10] != ' ' || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s) ||
        text.compare(19, 6, " +0000") != 0) {
        return std::nullopt;
    }
    return make(y, mo, d, h, mi, s, 0);
}

std::optional<std::string> textMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<Date> asDate(const Json& value) {
    if (value.is_string()) {
        return parseIso(value.get<std::string>());
    }
    if (textMember(value, "__type") != "Date") {
        return std::nullopt;
    }
    const auto iso = textMember(value, "iso");
    return iso ? parseIso(*iso) : std::nullopt;
}

std::optional<GeoPoint> asGeoPoint(const Json& value) {
    // A value that is no object fails here, because textMember gives none for it; the find calls
    // below can rely on an object.
    if (textMember(value, "__type") != "GeoPoint") {
        return std::nullopt;
    }
    const auto lat = value.find("latitude");
    const auto lng = value.find("longitude");
    if (lat == value.end() || lng == value.end() || !lat->is_number() || !lng->is_number()) {
        return std::nullopt;
    }
    GeoPoint point{lat->get<double>(), lng->get<double>()};
    if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude) ||
        std::abs(point.latitude) > 90 || std::abs(point.longitude) > 180) {
        return std::nullopt;
    }
    return point;
}

std::optional<Pointer> asPointer(const Json& value) {
    if (textMember(value, "__type") != "Pointer") {
        return std::nullopt;
    }
    auto className = textMember(value, "className");
    auto objectId = textMember(value, "objectId");
    if (!className || !objectId) {
        return std::nullopt;
    }
    return Pointer{*className, *objectId};
}

bool isObject(const Json& value, const std::string& className) {
    return textMember(value, "__type") == "Object" && textMember(value, "className") == className;
}

std::optional<int64_t> asInt64(const Json& value) {
    if (value.is_number_integer()) {
        // An integer above INT64_MAX is held as unsigned and would change its value in the
        // conversion, so 9223372036854775808 gives none.
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        // A double such as 3.0 gives 3, while 3.5 gives none.
        const double number = value.get<double>();
        // Whole numbers only, inside the range a double holds exactly.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) <= 9007199254740992.0) {
            return static_cast<int64_t>(number);
        }
    }
    return std::nullopt;
}

Json encode(const Date& date) {
    return Json{{"__type", "Date"}, {"iso", date.iso()}};
}

Json encode(const GeoPoint& point) {
    return Json{{"__type", "GeoPoint"}, {"latitude", point.latitude}, {"longitude", point.longitude}};
}

Json encode(const Pointer& pointer) {
    return Json{{"__type", "Pointer"}, {"className", pointer.className}, {"objectId", pointer.objectId}};
}

}  // namespace backendjson
