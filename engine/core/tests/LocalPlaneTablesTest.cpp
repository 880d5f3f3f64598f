/*
 * Compares the table-based conversion between a local plane and projected world metres with the
 * exact formulas it approximates. Tables are built once for an origin latitude and then looked up
 * by interpolation at 256 m spacing: one holds the drop by distance east or west, the other the
 * longitude scale by distance south or north. In local points the first member is the south offset
 * and the second the east offset. The tests cover accuracy inside the reach, clamping beyond it,
 * lookups without allocation, and table entries against an external tool.
 */
#include "core/LocalPlaneTables.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <cmath>

#include "AllocationCounter.h"
#include "GeographicLibTool.h"
#include "core/Geodesy.h"

namespace {

class LocalPlaneTablesTest : public ::testing::TestWithParam<double> {};

TEST_P(LocalPlaneTablesTest, TablesAgreeWithExactConversionsInsideTheirReach) {
    const double phi0 = GetParam();
    const auto tables = LocalPlaneTables::build(phi0);
    EXPECT_EQ(tables.originLatitude, phi0);
    const WorldMeters zero = tableLocalToProjected(tables, PointF(0, 0));
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.x, 0.0);
    // Interpolation needs an entry on both sides. 1249 * 256 - 1 = 319743 m falls between entries
    // 1248 and 1249 and is the last whole metre that has both.
    const float reach = 1249 * 256 - 1;
    // South offsets may go slightly past that reach, as -320000 does, because they index the scale
    // table, which extends 1750 steps north of the origin.
    for (float s : {-320000.0f, -150000.0f, -1000.0f, 0.0f, 777.0f, 100000.0f, reach}) {
        for (float e : {-reach, -200000.0f, -256.0f, 0.0f, 128.5f, 50000.0f, reach}) {
            const PointF local(s, e);
            const WorldMeters table = tableLocalToProjected(tables, local);
            const WorldMeters exact = localToProjectedExact(local, static_cast<float>(phi0));
            EXPECT_NEAR(table.y, exact.y, 1.0) << s << "," << e;
            // One metre on the ground: east world metres are stretched by
            // 1 / scale (over 5 near 80°), and the scale is taken at the
            // dropped latitude, whose table entries are whole metres.
            const double groundMetre = 1.0 / longitudeScale(phi0 - exact.y * kDegreesPerMeter);
            EXPECT_NEAR(table.x, exact.x, groundMetre) << s << "," << e;
            // The inverse is fed the exact world offset and not the table result, so an error of
            // the forward lookup cannot hide or add to one of its own.
            const PointF back = tableProjectedToLocal(tables, exact);
            const PointF backExact = projectedToLocalExact(exact, static_cast<float>(phi0));
            // Table and exact inverse agree inside the reach (at its edge the
            // drop may step past it).
            if (std::fabs(e) > 300000.0f || std::fabs(s) > 300000.0f) {
                continue;
            }
            EXPECT_NEAR(back.first, backExact.first, 1.0) << s << "," << e;
            EXPECT_NEAR(back.second, backExact.second, 1.0) << s << "," << e;
        }
    }
}

TEST_P(LocalPlaneTablesTest, LookupsBeyondTheReachStayInsideTheTables) {
    const auto tables = LocalPlaneTables::build(GetParam());
    // 1249 * 256 is the first distance without an upper neighbour. The huge and infinite values
    // matter because converting a float too large for an integer is undefined behaviour in C++, so
    // an index has to be limited before it is converted.
    const float far[] = {320000.0f, -320001.0f, 1249.0f * 256, 1e9f, -1e9f, INFINITY, -INFINITY};
    for (float v : far) {
        const WorldMeters a = tableLocalToProjected(tables, PointF(v, 0));
        const WorldMeters b = tableLocalToProjected(tables, PointF(0, v));
        EXPECT_FALSE(std::isnan(a.x) || std::isnan(a.y)) << v;
        EXPECT_FALSE(std::isnan(b.y)) << v;
        const PointF c = tableProjectedToLocal(tables, WorldMeters(v, v));
        EXPECT_FALSE(std::isnan(c.first)) << v;
    }
    EXPECT_EQ(tables.scaleAt(1e9f), tables.scale.back());
    // The scale differs to the north and south, so it stops at its own end on either side.
    EXPECT_EQ(tables.scaleAt(-1e9f), tables.scale.front());
    EXPECT_EQ(tables.dropAt(1e9f), static_cast<float>(tables.drop.back()));
    // The drop depends on the distance and not on its sign, so both directions end at the same
    // last entry.
    EXPECT_EQ(tables.dropAt(-1e9f), static_cast<float>(tables.drop.back()));
    EXPECT_FALSE(std::isnan(tables.scaleAt(NAN)));
    EXPECT_FALSE(std::isnan(tables.dropAt(NAN)));
    // Just inside the reach both interpolation pairs exist.
    EXPECT_NEAR(tables.dropAt(1249.0f * 256 - 1), static_cast<float>(tables.drop.back()), 1.0f);
}

TEST_P(LocalPlaneTablesTest, LocalOffsetsToLatLngFollowTheForwardConversion) {
    const LatLng origin(GetParam(), 8.4908);
    const WorldMeters originWorld = latLngToMeters(origin);
    for (const PointF local : {PointF(0, 0), PointF(-50000, 120000), PointF(30000, -8000)}) {
        const WorldMeters d = localToProjectedExact(local, static_cast<float>(origin.latitude));
        const LatLng expected =
            metersToLatLng(WorldMeters(originWorld.y + d.y, originWorld.x + d.x));
        // The result must match the long way round: convert the offset to world metres, add it to
        // the origin and convert back. The tolerance of 1e-9° is about a tenth of a millimetre.
        const LatLng result = localToLatLng(origin, local);
        EXPECT_NEAR(result.latitude, expected.latitude, 1e-9);
        EXPECT_NEAR(result.longitude, expected.longitude, 1e-9);
        // North of the origin for a negative south offset, east for a positive east one.
        if (local.first != 0) {
            EXPECT_EQ(result.latitude > origin.latitude, local.first < 0);
        }
        // localPointToLatLng takes the east offset first, the reverse of localToLatLng, so swapped
        // members must give the same position.
        EXPECT_EQ(localPointToLatLng(origin, PointF(local.second, local.first)), result);
    }
}

TEST_P(LocalPlaneTablesTest, LookupsAllocateNothing) {
    // They run per point in the elevation and POI loops.
    const auto tables = LocalPlaneTables::build(GetParam());
    double sum = 0;
    // Created after the tables, whose building may allocate; only the lookups are counted.
    AllocationCounter counter;
    // The range runs past the reach on both sides, so clamped lookups are counted too, and a step
    // of 997 lands on varying fractions between entries.
    for (float v = -400000.0f; v < 400000.0f; v += 997.0f) {
        const WorldMeters w = tableLocalToProjected(tables, PointF(v, -v / 2));
        const PointF back = tableProjectedToLocal(tables, w);
        // Adding up the results keeps the calls from being optimised away.
        sum += w.x + w.y + back.first + back.second;
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

INSTANTIATE_TEST_SUITE_P(Latitudes, LocalPlaneTablesTest,
                         ::testing::Values(0.0, 47.3508, -33.9, 62.4343, 79.6859));

TEST(LocalPlaneTablesBuildTest, CurvatureTableMatchesCartConvert) {
    REQUIRE_GEOGRAPHICLIB("CartConvert");
    const double phi0 = 47.3508;
    const auto tables = LocalPlaneTables::build(phi0);
    EXPECT_EQ(tables.drop[0], 0);
    // Entry 1750 belongs to the origin. Entry 0 lies 1750 * 256 = 448000 m further north, about
    // 4.02° of latitude.
    EXPECT_EQ(tables.scale[1750], static_cast<float>(longitudeScale(phi0)));
    EXPECT_EQ(tables.scale[0],
              static_cast<float>(longitudeScale(phi0 + 448000 * 360 / 40075016.68557849)));
    for (int j : {10, 300, 800, 1249}) {
        // Entry j belongs to the point 256 * j metres from the origin at bearing 90, for example
        // 76800 m for j = 300.
        const LatLng point = destinationPoint(LatLng(phi0, 0), 256.0 * j, 90);
        const auto rows = GeographicLibTool::run(
            fmt::format("CartConvert -l {} 0 0", phi0),
            {fmt::format("{:.12f} {:.12f} 0", point.latitude, point.longitude)});
        ASSERT_EQ(rows.size(), 1u);
        // The tool's second number is cut toward zero, not rounded, because the table holds whole
        // metres.
        EXPECT_EQ(tables.drop[j], static_cast<int32_t>(std::trunc(rows[0][1]))) << j;
    }
    EXPECT_GT(tables.drop[1249], 0);
}

TEST(LocalPlaneTablesBuildTest, BoundsCornersInOrder) {
    const LatLng origin(47.3508, 8.4908);
    const LatLngBounds box = boundsAround(origin, false, 10000);
    const auto corners = boundsToLocalCorners(latLngToMeters(origin), box, origin.latitude);
    const int signs[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};  // NW, NE, SW, SE
    for (int i = 0; i < 4; ++i) {
        // A box bounded by parallels and meridians is not an exact square in the local plane, so
        // its corners may miss the nominal 10 km by up to 60 m.
        EXPECT_NEAR(corners[i].first, signs[i][0] * 10000.0f, 60.0f) << i;
        EXPECT_NEAR(corners[i].second, signs[i][1] * 10000.0f, 60.0f) << i;
    }
}

}  // namespace
