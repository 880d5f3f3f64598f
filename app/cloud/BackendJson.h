#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

/// The backend's typed JSON values: dates, geo points, pointers and objects
/// travel as JSON objects with a "__type" member. These decode them strictly
/// (a value of the wrong shape gives none, never a guess) and encode them.
namespace backendjson {

using Json = nlohmann::json;
using Millis = std::chrono::sys_time<std::chrono::milliseconds>;

/// A backend date: milliseconds since 1970 in UTC.
struct Date {
    Millis time;

    /// "2023-07-14T09:41:07.000Z", the backend's own form.
    std::string iso() const;
    /// "2023-07-14 09:41:07 +0000", the form handed to the engine and sent
    /// back as the start of the next fetch (seconds, fraction dropped).
    std::string text() const;
    friend bool operator==(const Date&, const Date&) = default;
};

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

struct Pointer {
    std::string className;
    std::string objectId;
};

/// Reads "YYYY-MM-DDTHH:MM:SS[.fff]Z" with every field in its range.
std::optional<Date> parseIso(const std::string& text);
/// Reads the engine's date text; the empty text is none.
std::optional<Date> parseDateText(const std::string& text);

/// {"__type":"Date","iso":...}; also the bare ISO text in which the backend
/// writes an object's createdAt and updatedAt.
std::optional<Date> asDate(const Json& value);
/// {"__type":"GeoPoint",...} with a latitude in [-90, 90] and a longitude in
/// [-180, 180].
std::optional<GeoPoint> asGeoPoint(const Json& value);
std::optional<Pointer> asPointer(const Json& value);
/// {"__type":"Object","className":...} (the className must be `className`).
bool isObject(const Json& value, const std::string& className);
/// A whole number that fits 64 bits (JSON numbers may come as doubles).
std::optional<int64_t> asInt64(const Json& value);
/// A member that is a text; none when missing or of another type.
std::optional<std::string> textMember(const Json& object, const char* key);

Json encode(const Date& date);
Json encode(const GeoPoint& point);
Json encode(const Pointer& pointer);

}  // namespace backendjson
