/*
 * Converts coordinates between degrees and their text, URI, query and JSON forms, and wraps or
 * clamps them into range. The writers of a point check isValid first and give a placeholder, an
 * empty text or a null JSON when it fails. Reading is strict: fromJson needs both coordinates and
 * parseLatLng needs a number on both sides of the first comma, otherwise a default value comes
 * back.
 */
#include "core/LatLng.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

/// "{v}°{letter}" or degrees, minutes, seconds (each truncated).
std::string coordinateText(double value, const char* letter, CoordinateFormat format) {
    // The sign is dropped because the letter carries the hemisphere.
    const double v = std::fabs(value);
    if (format != 0) {
        return fmt::format("{0:.5f}°{1}", v, letter);
    }
    // Truncating at each step keeps minutes and seconds below 60, where rounding could show 60.
    // For 12.515625 the minutes are 30.9375, so 30, and the seconds 56.25, so 56.
    const double d = std::floor(v);
    const double minutes = (v - d) * 60.0;
    const double m = std::floor(minutes);
    const double s = std::floor((minutes - m) * 60.0);
    return fmt::format("{0}°{1:02}'{2:02}''{3}", static_cast<long long>(d),
                       static_cast<long long>(m), static_cast<long long>(s), letter);
}

/// Whole text as a double; false when it is not exactly one number.
bool parseDouble(std::string_view text, double& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) {
        --end;
    }
    // std::from_chars takes a minus sign but no plus, so the plus is skipped here.
    if (begin < end && *begin == '+') {
        ++begin;
    }
    const auto result = std::from_chars(begin, end, out);
    // Reaching the end matters: "12.5x" parses as 12.5 but stops early and is refused.
    return result.ec == std::errc() && result.ptr == end && begin != end;
}

// Accepts a JSON number or a string holding one; a missing key or another type gives false.
bool readCoordinate(const nlohmann::json& object, const char* key, double& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return false;
    }
    if (it->is_number()) {
        out = it->get<double>();
        return true;
    }
    if (it->is_string()) {
        return parseDouble(it->get_ref<const std::string&>(), out);
    }
    return false;
}

}  // namespace

// The result lies above -180 and up to 180. fmod keeps the sign, so one shift by 360 is enough:
// 190 becomes -170, and -180 becomes 180, giving the antimeridian a single value.
double wrapLongitude(double longitude) noexcept {
    double l = std::fmod(longitude, 360.0);
    if (l > 180.0) {
        l -= 360.0;
    }
    if (l <= -180.0) {
        l += 360.0;
    }
    return l;
}

LatLng::LatLng(bool normalise, double lat, double lng) noexcept : latitude(lat), longitude(lng) {
    if (normalise) {
        latitude = std::clamp(lat, -85.0, 85.0);
        longitude = wrapLongitude(lng);
    }
}

std::string LatLng::latitudeText(CoordinateFormat format) const {
    if (!isValid()) {
        return "-";
    }
    return coordinateText(latitude, latitude < 0 ? "S" : "N", format);
}

std::string LatLng::longitudeText(CoordinateFormat format) const {
    if (!isValid()) {
        return "-";
    }
    return coordinateText(longitude, longitude < 0 ? "W" : "E", format);
}

std::string LatLng::toString(CoordinateFormat format) const {
    if (!isValid()) {
        return "-";
    }
    return fmt::format("{0}, {1}", latitudeText(format), longitudeText(format));
}

std::string LatLng::geoUri() const {
    if (!isValid()) {
        return "geo:";
    }
    return fmt::format("geo:{0:.5f},{1:.5f}", latitude, longitude);
}

std::string LatLng::toQuery() const {
    if (!isValid()) {
        return {};
    }
    return fmt::format("lat={0:.5f}&lng={1:.5f}", latitude, longitude);
}

std::shared_ptr<nlohmann::json> LatLng::toJson(bool combined) const {
    auto json = std::make_shared<nlohmann::json>();
    if (!isValid()) {
        return json;  // null
    }
    // The combined form is for output only as far as fromJson goes, which looks up "lat" and
    // "lng". Both forms keep five decimals.
    if (combined) {
        (*json)["latlng"] = fmt::format("{0:.5f};{1:.5f}", latitude, longitude);
    } else {
        (*json)["lat"] = std::round(latitude * 100000.0) / 100000.0;
        (*json)["lng"] = std::round(longitude * 100000.0) / 100000.0;
    }
    return json;
}

LatLng LatLng::fromJson(const nlohmann::json& value) {
    if (!value.is_object()) {
        return {};
    }
    double lat = 0;
    double lng = 0;
    if (!readCoordinate(value, "lat", lat) || !readCoordinate(value, "lng", lng)) {
        return {};
    }
    return {lat, lng};
}

// Flat approximation: the longitude difference is shrunk by the cosine of the mean latitude, then
// Pythagoras is applied in radians and scaled by the Earth's radius of 6371 km. One degree of
// longitude at latitude 60 gives about 0.01745 * 0.5 * 6371 = 55.6 km.
float LatLng::distanceKm(const LatLng& a, const LatLng& b) noexcept {
    const float phiA = static_cast<float>(a.latitude * kDegToRad);
    const float phiB = static_cast<float>(b.latitude * kDegToRad);
    const float lambdaA = static_cast<float>(a.longitude * kDegToRad);
    const float lambdaB = static_cast<float>(b.longitude * kDegToRad);
    const float x = (lambdaB - lambdaA) * std::cos((phiA + phiB) / 2.0f);
    const float y = phiB - phiA;
    return std::sqrt(x * x + y * y) * 6371.0f;
}

// Each edge is wrapped by itself, so a box across the antimeridian ends with west greater than
// east: 170..190 becomes 170..-170.
LatLngBounds LatLngBounds::normalized() const noexcept {
    return {wrapLongitude(west), std::clamp(south, -85.0, 85.0), wrapLongitude(east),
            std::clamp(north, -85.0, 85.0)};
}

std::string LatLngBounds::toString() const {
    return fmt::format("{0:.5f}°..{1:.5f}° {2:.5f}°..{3:.5f}°", south, north, west, east);
}

namespace {

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool readFloat(std::string_view number, float& out) noexcept {
    if (number.empty()) {
        return false;
    }
    const auto result = std::from_chars(number.data(), number.data() + number.size(), out);
    return result.ec == std::errc() && result.ptr == number.data() + number.size();
}

}  // namespace

// The pair is the leftmost match of -?\d*(\.\d+)?,-?\d*(\.\d+)? in the text. Its
// first number cannot contain a comma, so the match always belongs to the
// first comma: the first number is the longest such suffix before it, the
// second the longest such prefix after it. Scanned by hand, in linear time,
// because a backtracking regex recurses per character on long input.
PointF parseLatLng(std::string_view text) {
    // In "at 48.5,11.25 x" the backward scan stops at the space and the forward scan at the one
    // after 11.25, leaving "48.5" and "11.25".
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return {};
    }
    // Backwards from the comma: optional fraction, integer digits, minus.
    std::size_t start = comma;
    while (start > 0 && isDigit(text[start - 1])) {
        --start;
    }
    // A dot counts only when digits were found after it; in "48.,11" the first number stays empty
    // and the result is the default.
    if (start < comma && start > 0 && text[start - 1] == '.') {
        --start;
        while (start > 0 && isDigit(text[start - 1])) {
            --start;
        }
    }
    if (start > 0 && text[start - 1] == '-') {
        --start;
    }
    // Forwards after the comma: minus, integer digits, fraction with digits.
    std::size_t end = comma + 1;
    if (end < text.size() && text[end] == '-') {
        ++end;
    }
    while (end < text.size() && isDigit(text[end])) {
        ++end;
    }
    // A dot without a following digit is left out, so the full stop in "1,2." does not spoil the
    // number.
    if (end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1])) {
        end += 2;
        while (end < text.size() && isDigit(text[end])) {
            ++end;
        }
    }
    float a = 0;
    float b = 0;
    // An empty side, a lone minus or a value outside float's range fails here.
    if (!readFloat(text.substr(start, comma - start), a) ||
        !readFloat(text.substr(comma + 1, end - comma - 1), b)) {
        return {};
    }
    // The second number goes first, so text in latitude, longitude order gives longitude as the
    // first coordinate.
    return {b, a};
}
