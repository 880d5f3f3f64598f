/*
 * Compares the engine's flat and local-frame geodesy with GeographicLib's command-line tools, and
 * checks the edge behaviour of bounds and destinations without them. The comparing tests format
 * points as text, pass them to the tool and read the numbers back by column. They are skipped when
 * the tool is not installed.
 */
#include "core/Geodesy.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <cmath>

#include "GeographicLibTool.h"

namespace {

const LatLng kUetliberg(47.3508, 8.4908);

TEST(GeodesyTest, EnuOffsetMatchesCartConvertLocalCartesian) {
    REQUIRE_GEOGRAPHICLIB("CartConvert");
    // The offset is that of a as seen from b: b becomes the origin of the tool's local frame and a
    // the point converted into it.
    struct Case {
        LatLng a, b;
    };
    const Case cases[] = {
        {{47.36, 8.50}, kUetliberg},     {{46.537222, 8.126111}, kUetliberg},  // about 100 km
        {{47.3508, 12.8}, kUetliberg},                                         // 320 km due east
        {{-33.9, 18.5}, {-34.2, 18.1}},   // southern hemisphere
        {{10.0, -179.9}, {10.2, 179.8}},  // across the antimeridian
        {{84.5, 30.0}, {84.0, -10.0}},    // close to the limit
        {{0.0, 0.0}, {0.0, 0.0}},
    };
    for (const auto& c : cases) {
        const auto rows = GeographicLibTool::run(
            fmt::format("CartConvert -l {:.12f} {:.12f} 0", c.b.latitude, c.b.longitude),
            {fmt::format("{:.12f} {:.12f} 0", c.a.latitude, c.a.longitude)});
        // A failed run returns no rows, so the size has to be asserted before a row is indexed.
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 3u);
        const EnuOffset enu = enuOffset(c.a, c.b);
        EXPECT_NEAR(enu.east, rows[0][0], 1e-3) << c.a.toDefaultString();
        EXPECT_NEAR(enu.north, rows[0][1], 1e-3) << c.a.toDefaultString();
        EXPECT_NEAR(enu.up, rows[0][2], 1e-3) << c.a.toDefaultString();
    }
}

TEST(GeodesyTest, DegreeLengthsAgreeWithTheEllipsoid) {
    REQUIRE_GEOGRAPHICLIB("GeodSolve");
    for (double latitude : {0.0, 15.0, 30.0, 47.3508, 60.0, -45.0, 80.0, 84.5}) {
        // A degree of latitude: the meridian arc over one degree around it.
        auto rows = GeographicLibTool::run(
            "GeodSolve -i", {fmt::format("{} 0 {} 0", latitude - 0.5, latitude + 0.5)});
        ASSERT_EQ(rows.size(), 1u);
        // GeodSolve -i prints the two azimuths and then the distance, hence column 2.
        EXPECT_NEAR(metersPerDegreeLatitude(latitude) / rows[0][2], 1.0, 1e-4) << latitude;
        // A degree of longitude: the radius of the parallel from its ECEF position.
        rows = GeographicLibTool::run("CartConvert", {fmt::format("{} 0 0", latitude)});
        ASSERT_EQ(rows.size(), 1u);
        // X and Y span the equatorial plane, so their hypotenuse is the radius of the parallel,
        // and one degree of it is radius * pi / 180.
        const double parallelDegree = std::hypot(rows[0][0], rows[0][1]) * M_PI / 180.0;
        EXPECT_NEAR(metersPerDegreeLongitude(latitude) / parallelDegree, 1.0, 1e-4) << latitude;
        EXPECT_NEAR(longitudeScale(latitude), metersPerDegreeLongitude(latitude) / 111320.7, 1e-15);
    }
    // A degree on the equator is about 111319.5 m, so the scale is about 1.1e-5 below 1 there; a
    // tolerance of 1e-5 would fail.
    EXPECT_NEAR(longitudeScale(0.0), 1.0, 2e-5);
}

TEST(GeodesyTest, ShortDistancesAndDestinationsAgreeWithGeodesics) {
    REQUIRE_GEOGRAPHICLIB("GeodSolve");
    struct Case {
        LatLng from;
        double distance, bearing;
    };
    const Case cases[] = {{kUetliberg, 5000, 0},   {kUetliberg, 5000, 45},  {kUetliberg, 5000, 90},
                          {kUetliberg, 8000, 200}, {{-40, 175}, 3000, 300}, {{70, 20}, 10000, 135}};
    for (const auto& c : cases) {
        const LatLng to = destinationPoint(c.from, c.distance, c.bearing);
        const auto rows = GeographicLibTool::run(
            "GeodSolve",
            {fmt::format("{} {} {} {}", c.from.latitude, c.from.longitude, c.bearing, c.distance)});
        ASSERT_EQ(rows.size(), 1u);
        // The direct problem prints latitude, longitude and azimuth of the end point. For a
        // distance of 5000 m the check below allows 25 m.
        const LatLng reference(rows[0][0], rows[0][1]);
        // The flat approximation stays within 0.5 % of the distance.
        EXPECT_LT(distanceMeters(to, reference), c.distance * 5e-3) << c.bearing;
        const auto inverse = GeographicLibTool::run(
            "GeodSolve -i", {fmt::format("{} {} {} {}", c.from.latitude, c.from.longitude,
                                         reference.latitude, reference.longitude)});
        ASSERT_EQ(inverse.size(), 1u);
        // Both sides measure to the tool's own end point, so an error in destinationPoint cannot
        // hide one in distanceMeters.
        EXPECT_NEAR(distanceMeters(c.from, reference) / inverse[0][2], 1.0, 2e-3) << c.bearing;
    }
}

TEST(GeodesyTest, BoundsAroundWrapsOnlyWhenAsked) {
    const LatLng p(10.0, 179.99);
    const LatLngBounds plain = boundsAround(p, false, 10000);
    // At latitude 10, 10 km are about 0.09 degrees of longitude, so the east edge lies near 180.08
    // and wraps to about -179.92. The wrapped box then has its east below its west.
    EXPECT_GT(plain.east, 180.0);
    const LatLngBounds wrapped = boundsAround(p, true, 10000);
    EXPECT_NEAR(wrapped.east, plain.east - 360.0, 1e-12);
    EXPECT_EQ(wrapped.west, plain.west);
    EXPECT_NEAR(plain.north - p.latitude, 10000 / metersPerDegreeLatitude(10.0), 1e-12);
    EXPECT_NEAR(p.latitude - plain.south, 10000 / metersPerDegreeLatitude(10.0), 1e-12);
    const LatLngBounds west = boundsAround(LatLng(0, -179.99), true, 10000);
    // The mirrored case: the west edge passes -180 and comes back near 179.92.
    EXPECT_GT(west.west, 179.0);
}

TEST(GeodesyTest, DestinationIsNotNormalised) {
    const LatLng p = destinationPoint(LatLng(84.99, 0), 10000, 0);
    // 10 km north adds about 0.09 degrees, giving about 85.08; the result is not clamped to 85.
    EXPECT_GT(p.latitude, 85.0);
    EXPECT_NEAR(distanceMeters(destinationPoint(kUetliberg, 1000, 90), kUetliberg), 1000, 1e-6);
}

}  // namespace
