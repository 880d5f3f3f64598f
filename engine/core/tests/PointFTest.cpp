/*
 * Checks PointF's compass angle, length and text, with first counting southwards and second
 * eastwards.
 */
#include "core/PointF.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PointFTest, AzimuthUnitsClockwiseFromNorth) {
    struct Case {
        PointF southEast;
        int units;
    };
    // A turn has 16384 units, so east is 4096. The zero vector also gives 4096. The last entry
    // lies about 0.026 units short of a full turn and must come out as 0, not 16384.
    const Case cases[] = {
        {{-1, 0}, 0},   {{0, 1}, 4096},   {{1, 0}, 8192},    {{0, -1}, 12288}, {{-1, 1}, 2048},
        {{1, 1}, 6144}, {{1, -1}, 10240}, {{-1, -1}, 14336}, {{0, 0}, 4096},   {{-1000, -0.01f}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.southEast.azimuthUnits(), c.units)
            << c.southEast.first << "," << c.southEast.second;
    }
    EXPECT_EQ(PointF(NAN, 1).azimuthUnits(), 0);
}

TEST(PointFTest, AzimuthRadiansAndLength) {
    EXPECT_NEAR(PointF(-1, 0).azimuth(), 0.0f, 1e-6f);
    EXPECT_NEAR(PointF(0, 1).azimuth(), 1.5707964f, 1e-6f);
    EXPECT_NEAR(PointF(0, -1).azimuth(), 3.0 * M_PI / 2, 1e-6);  // not wrapped
    EXPECT_FLOAT_EQ(PointF(3, 4).length(), 5.0f);
}

TEST(PointFTest, TextIsSecondSlashFirst) {
    EXPECT_EQ(PointF(1.5f, -2.25f).toString(), "-2.250000/1.500000");
}

}  // namespace
