// The local plane's two directions are inverses across the whole coarsest
// elevation grid, and its degree lengths are those of GeographicLib's WGS84
// ellipsoid (the C++ library, an independent reference).

#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>

#include "core/Geodesy.h"
#include "core/LocalPlaneTables.h"
#include "core/WorldMeters.h"

namespace {

/// Half the side of the zoom-8 grid: 1024 cells of C / 2^8 / 512 m.
constexpr double kGridHalf = 1024.0 * 40075016.68557849 / 256.0 / 512.0;

/// Allowed round-trip error at a distance from the origin: 1 m per 100 km,
/// and never less than the float rounding of the local offsets.
double tolerance(double distance) {
    return std::max(0.05, distance * 1e-5);
}

class LocalPlaneRoundTripTest : public ::testing::TestWithParam<double> {};

TEST_P(LocalPlaneRoundTripTest, ExactPairIsAnInverseOverTheWholeCoarsestGrid) {
    const float phi0 = static_cast<float>(GetParam());
    double worst = 0.0;
    for (int i = -32; i <= 32; ++i) {
        for (int j = -32; j <= 32; ++j) {
            const PointF local(static_cast<float>(kGridHalf * i / 32),
                               static_cast<float>(kGridHalf * j / 32));
            const double r = std::hypot(local.first, local.second);
            const PointF back = projectedToLocalExact(localToProjectedExact(local, phi0), phi0);
            const double error = std::hypot(back.first - local.first, back.second - local.second);
            worst = std::max(worst, error);
            ASSERT_LE(error, tolerance(r)) << local.first << "," << local.second;
            // The other way round: a world offset over the grid and back.
            const WorldMeters world(local.first, local.second);
            const WorldMeters again = localToProjectedExact(projectedToLocalExact(world, phi0), phi0);
            ASSERT_LE(std::hypot(again.y - world.y, again.x - world.x), tolerance(r))
                << world.y << "," << world.x;
        }
    }
    RecordProperty("worst_m", std::to_string(worst));
}

TEST_P(LocalPlaneRoundTripTest, TablePairIsAnInverseInsideItsReach) {
    const auto tables = LocalPlaneTables::build(GetParam());
    for (int i = -32; i <= 32; ++i) {
        for (int j = -32; j <= 32; ++j) {
            const PointF local(static_cast<float>(kGridHalf * i / 32),
                               static_cast<float>(kGridHalf * j / 32));
            const double r = std::hypot(local.first, local.second);
            const WorldMeters world = tableLocalToProjected(tables, local);
            const PointF back = tableProjectedToLocal(tables, world);
            ASSERT_LE(std::hypot(back.first - local.first, back.second - local.second),
                      tolerance(r))
                << local.first << "," << local.second;
            // And the tables follow the exact pair within a metre on the
            // ground (whole-metre drop entries, 256 m spacing).
            const WorldMeters exact = localToProjectedExact(local, static_cast<float>(GetParam()));
            const double scale = longitudeScale(GetParam() - exact.y * kDegreesPerMeter);
            ASSERT_LE(std::hypot(world.y - exact.y, (world.x - exact.x) * scale), 1.0)
                << local.first << "," << local.second;
        }
    }
}

TEST_P(LocalPlaneRoundTripTest, EastDistancesAreWgs84ParallelLengths) {
    // A local east offset becomes degrees of longitude at the latitude the
    // point lies on; measured along that parallel of the ellipsoid it is the
    // offset again. The degree-length series carry a few 1e-5 of error.
    const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
    const double phi0 = GetParam();
    for (const PointF local : {PointF(0.0f, 100000.0f), PointF(-200000.0f, 250000.0f),
                               PointF(300000.0f, -313000.0f), PointF(50000.0f, 1000.0f)}) {
        const WorldMeters d = localToProjectedExact(local, static_cast<float>(phi0));
        const double latitude = static_cast<float>(phi0) - d.y * kDegreesPerMeter;
        double x = 0, y = 0, z = 0;
        earth.Forward(latitude, 0.0, 0.0, x, y, z);
        const double parallelDegree = std::hypot(x, y) * M_PI / 180.0;
        const double east = d.x * kDegreesPerMeter * parallelDegree;
        EXPECT_NEAR(east / local.second, 1.0, 5e-5) << local.first << "," << local.second;
    }
}

INSTANTIATE_TEST_SUITE_P(Latitudes, LocalPlaneRoundTripTest,
                         ::testing::Values(0.0, 27.98, 47.1, -33.9, 62.4343, 79.6859));

TEST(LocalPlaneDegreeLengthTest, SeriesAgreeWithGeographicLib) {
    const GeographicLib::Geodesic& geodesic = GeographicLib::Geodesic::WGS84();
    const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
    double worstLatitude = 0.0;
    double worstLongitude = 0.0;
    for (double phi = -85.0; phi <= 85.0; phi += 2.5) {
        double meridian = 0.0;
        geodesic.Inverse(phi - 0.5, 0.0, phi + 0.5, 0.0, meridian);
        double x = 0, y = 0, z = 0;
        earth.Forward(phi, 0.0, 0.0, x, y, z);
        const double parallel = std::hypot(x, y) * M_PI / 180.0;
        worstLatitude = std::max(worstLatitude, std::abs(metersPerDegreeLatitude(phi) / meridian - 1));
        worstLongitude =
            std::max(worstLongitude, std::abs(metersPerDegreeLongitude(phi) / parallel - 1));
        // The scale relative to the equator cancels most of the series error.
        EXPECT_NEAR(longitudeScale(phi) * (kEarthCircumference / 360.0) / parallel, 1.0, 4e-5)
            << phi;
    }
    EXPECT_LT(worstLatitude, 1e-4);
    EXPECT_LT(worstLongitude, 1e-4);
    RecordProperty("latitude_degree_error", std::to_string(worstLatitude));
    RecordProperty("longitude_degree_error", std::to_string(worstLongitude));
}

}  // namespace
