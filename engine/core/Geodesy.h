#pragma once

#include "core/LatLng.h"

/// Ellipsoid geodesy of the engine: degree lengths from the usual series, a
/// flat-earth destination and box, and exact east-north-up offsets on WGS84.

inline constexpr double kWgs84SemiMajorAxis = 6378137.0;
inline constexpr double kWgs84EccentricitySquared = 0.0066943799901975545;
/// Length of one degree of longitude at the equator, the unit of
/// longitudeScale.
inline constexpr double kEquatorialDegreeLength = 111320.7;

/// Metres per degree of latitude at the latitude (degrees).
double metersPerDegreeLatitude(double latitude) noexcept;
/// Metres per degree of longitude at the latitude (degrees).
double metersPerDegreeLongitude(double latitude) noexcept;

/// Metres per degree of longitude relative to the equator (close to cos φ).
double longitudeScale(double latitude) noexcept;

/// Flat distance in metres with both degree lengths taken at a's latitude.
double distanceMeters(const LatLng& a, const LatLng& b) noexcept;

/// The point at the distance (metres) and bearing (degrees clockwise from
/// north) on the local flat approximation; not normalised.
LatLng destinationPoint(const LatLng& p, double distance, double bearing) noexcept;

/// The box of ±distance metres around p; with wrap set, edges beyond the
/// antimeridian come back into -180..180.
LatLngBounds boundsAround(const LatLng& p, bool wrap, double distance) noexcept;

/// East, north and up in metres.
struct EnuOffset {
    double east = 0.0;
    double north = 0.0;
    double up = 0.0;
};

/// Offset of a from b (both at height 0 on WGS84) in b's east-north-up frame.
EnuOffset enuOffset(const LatLng& a, const LatLng& b) noexcept;
