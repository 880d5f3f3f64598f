#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/PointF.h"

/// How positions are written for the user: 0 degrees, minutes and seconds;
/// every other value decimal degrees.
using CoordinateFormat = int;

/// A geographic position in degrees (latitude first). The most negative
/// finite double in both members marks "no position".
struct LatLng {
    static constexpr double invalidValue = std::numeric_limits<double>::lowest();

    double latitude = invalidValue;
    double longitude = invalidValue;

    constexpr LatLng() noexcept = default;
    constexpr LatLng(double lat, double lng) noexcept : latitude(lat), longitude(lng) {}
    /// With normalise set: latitude clamped to [-85, 85], longitude wrapped
    /// into (-180, 180].
    LatLng(bool normalise, double lat, double lng) noexcept;

    /// Inside -85..85 and -180..180, bounds included: the range that every
    /// text and link operation accepts.
    constexpr bool isValid() const noexcept {
        return latitude >= -85.0 && latitude <= 85.0 && longitude >= -180.0 && longitude <= 180.0;
    }

    /// "47.35080°N" or "47°21'02''N"; "-" for an invalid position.
    std::string latitudeText(CoordinateFormat format) const;
    std::string longitudeText(CoordinateFormat format) const;
    /// "<latitude text>, <longitude text>"; "-" when invalid.
    std::string toString(CoordinateFormat format) const;
    std::string toDefaultString() const { return toString(1); }
    /// "geo:lat,lng" with five decimals; "geo:" when invalid.
    std::string geoUri() const;
    /// "lat=..&lng=.." with five decimals; empty when invalid.
    std::string toQuery() const;

    /// {"latlng":"lat;lng"} when combined, else {"lat":..,"lng":..} rounded to
    /// five decimals; JSON null when invalid.
    std::shared_ptr<nlohmann::json> toJson(bool combined) const;
    /// Reads "lat" and "lng" (numbers or texts holding numbers); anything else
    /// gives the invalid position.
    static LatLng fromJson(const nlohmann::json& value);

    /// Equirectangular distance in kilometres, single precision: good for the
    /// "is it the same place" tests it serves, not for geodesy.
    static float distanceKm(const LatLng& a, const LatLng& b) noexcept;

    friend constexpr bool operator==(const LatLng&, const LatLng&) noexcept = default;
};

/// A geographic box: west, south, east, north in degrees. The empty box has all
/// four members at the most negative finite double.
struct LatLngBounds {
    double west = LatLng::invalidValue;
    double south = LatLng::invalidValue;
    double east = LatLng::invalidValue;
    double north = LatLng::invalidValue;

    constexpr LatLngBounds() noexcept = default;
    constexpr LatLngBounds(double w, double s, double e, double n) noexcept
        : west(w), south(s), east(e), north(n) {}

    /// West and east wrapped into (-180, 180], south and north clamped to ±85.
    LatLngBounds normalized() const noexcept;
    /// "south°..north° west°..east°" with five decimals.
    std::string toString() const;

    friend constexpr bool operator==(const LatLngBounds&, const LatLngBounds&) noexcept = default;
};

/// Wraps a longitude into (-180, 180].
double wrapLongitude(double longitude) noexcept;

/// Finds the first "a,b" number pair in the text and returns (b, a) in single
/// precision (second number first). No pair, or a number that does not read,
/// gives (0, 0).
PointF parseLatLng(std::string_view text);
