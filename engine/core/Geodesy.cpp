/*
 * Converts between degrees and metres on the WGS84 ellipsoid in two ways. Distances, destinations
 * and boxes use the length of one degree at a single latitude, a flat approximation suited to
 * short ranges. enuOffset() instead goes through earth-centred coordinates, so it includes the
 * curvature. Angles come in as degrees and are turned into radians just before the trigonometry.
 */
#include "core/Geodesy.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;

/// cos φ, cos 2φ, ..., cos 5φ by the Chebyshev recurrence from cos φ.
struct MultipleCosines {
    double c1, c2, c3, c4, c5;
    explicit MultipleCosines(double latitude) noexcept {
        c1 = std::cos(latitude * kDegToRad);
        // Each line needs the two cosines before it, so the order matters; only c1 calls cos(). At
        // 60 degrees: c1 = 0.5, c2 = -0.5, c3 = -1.
        c2 = 2 * c1 * c1 - 1;
        c3 = 2 * c1 * c2 - c1;
        c4 = 2 * c1 * c3 - c2;
        c5 = 2 * c1 * c4 - c3;
    }
};

struct Ecef {
    double x, y, z;
};

Ecef toEcef(const LatLng& p) noexcept {
    const double phi = p.latitude * kDegToRad;
    const double lambda = p.longitude * kDegToRad;
    const double sinPhi = std::sin(phi);
    // Radius of curvature across the meridian; at the equator it equals the semi-major axis. The
    // point is placed on the ellipsoid itself, at height 0.
    const double n =
        kWgs84SemiMajorAxis / std::sqrt(1 - kWgs84EccentricitySquared * sinPhi * sinPhi);
    return {n * std::cos(phi) * std::cos(lambda), n * std::cos(phi) * std::sin(lambda),
            n * (1 - kWgs84EccentricitySquared) * sinPhi};
}

}  // namespace

double metersPerDegreeLatitude(double latitude) noexcept {
    const MultipleCosines c(latitude);
    return (111.13209 - 0.56605 * c.c2 + 0.0012 * c.c4) * 1000.0;
}

double metersPerDegreeLongitude(double latitude) noexcept {
    const MultipleCosines c(latitude);
    // The series is in kilometres, hence the factor 1000. At the equator it gives 111320.7 m, and
    // it shrinks towards 0 at the poles, where dividing by it yields huge angles.
    return (111.41513 * c.c1 - 0.09455 * c.c3 + 0.00012 * c.c5) * 1000.0;
}

double longitudeScale(double latitude) noexcept {
    return metersPerDegreeLongitude(latitude) / kEquatorialDegreeLength;
}

double distanceMeters(const LatLng& a, const LatLng& b) noexcept {
    // Both scales come from the latitude of a, so swapping the points can change the result
    // slightly.
    const double dx = (a.longitude - b.longitude) * metersPerDegreeLongitude(a.latitude);
    const double dy = (a.latitude - b.latitude) * metersPerDegreeLatitude(a.latitude);
    return std::sqrt(dx * dx + dy * dy);
}

LatLng destinationPoint(const LatLng& p, double distance, double bearing) noexcept {
    const double b = bearing * kDegToRad;
    // Bearing 0 adds only to the latitude and 90 practically only to the longitude, so it runs
    // clockwise from north.
    return {p.latitude + std::cos(b) * distance / metersPerDegreeLatitude(p.latitude),
            p.longitude + std::sin(b) * distance / metersPerDegreeLongitude(p.latitude)};
}

LatLngBounds boundsAround(const LatLng& p, bool wrap, double distance) noexcept {
    const double dLng = distance / metersPerDegreeLongitude(p.latitude);
    const double dLat = distance / metersPerDegreeLatitude(p.latitude);
    LatLngBounds box(p.longitude - dLng, p.latitude - dLat, p.longitude + dLng, p.latitude + dLat);
    // A box across the antimeridian ends up with west greater than east: centre 179.9 with dLng
    // 0.5 gives west 179.4 and east 180.4, which becomes -179.6.
    if (wrap) {
        if (box.west < -180.0) {
            box.west += 360.0;
        }
        if (box.east > 180.0) {
            box.east -= 360.0;
        }
    }
    return box;
}

EnuOffset enuOffset(const LatLng& a, const LatLng& b) noexcept {
    const Ecef ea = toEcef(a);
    const Ecef eb = toEcef(b);
    const double dX = ea.x - eb.x;
    const double dY = ea.y - eb.y;
    const double dZ = ea.z - eb.z;
    const double phi = b.latitude * kDegToRad;
    const double lambda = b.longitude * kDegToRad;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);
    // Rotates the difference into east, north and up as seen from b, the origin. With b at 0, 0
    // the result is simply dY, dZ, dX.
    return {-sinLambda * dX + cosLambda * dY,
            -sinPhi * cosLambda * dX - sinPhi * sinLambda * dY + cosPhi * dZ,
            cosPhi * cosLambda * dX + cosPhi * sinLambda * dY + sinPhi * dZ};
}
