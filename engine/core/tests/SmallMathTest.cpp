/*
 * Pins the numeric helpers of the core to known values: the table sine, the curvature drop,
 * bicubic interpolation on a 4 by 4 patch and the cosine ease. Results that must come out exact
 * are compared for equality, the others within a tolerance. The tests share no state.
 */
#include "core/SmallMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SmallMathTest, SineLookupByQuadrant) {
    EXPECT_EQ(sinTableLookup(0), 0.0f);
    EXPECT_EQ(sinTableLookup(4096), 1.0f);
    EXPECT_EQ(sinTableLookup(8192), 0.0f);
    // Equality treats -0.0f and 0.0f as the same, so only the sign bit shows that half a turn,
    // 8192 of 16384 units, is read as a negated entry.
    EXPECT_TRUE(std::signbit(sinTableLookup(8192)));
    EXPECT_EQ(sinTableLookup(12288), -1.0f);
    EXPECT_EQ(sinTableLookup(-1), -sineTable()[1]);
    EXPECT_EQ(sinTableLookup(0x4000 + 5), sinTableLookup(5));
    // INT32_MIN is a multiple of 16384, so wrapping it lands on entry 0.
    EXPECT_EQ(sinTableLookup(INT32_MIN), sinTableLookup(0));
    // Entries are the single-precision sines of float(k) * 0.00038349521.
    EXPECT_EQ(sineTable()[1000], std::sin(1000.0f * 0.00038349521f));
    for (int u = -20000; u < 40000; u += 7) {
        EXPECT_NEAR(sinTableLookup(u), std::sin(u * M_PI / 8192), 2e-6) << u;
    }
}

TEST(SmallMathTest, CurvatureDropTable) {
    struct Case {
        int32_t distance;
        int drop;
    };
    // One table entry covers 256 units of distance, rounded down: 256255 / 256 gives 1000, the
    // same 4289 as 256000. Entry 1304 begins at 333824 and also answers for longer distances,
    // while a negative distance gives 0.
    const Case cases[] = {{0, 0},         {255, 0},          {25600, 43},
                          {256000, 4289}, {256255, 4289},    {333824, 7293},
                          {400000, 7293}, {INT32_MAX, 7293}, {-5, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(curvatureDrop(c.distance), c.drop) << c.distance;
    }
    EXPECT_EQ(curvatureDropTable()[100], 43);
    EXPECT_EQ(curvatureDropTable()[1000], 4289);
    EXPECT_EQ(curvatureDropTable()[1304], 7293);
}

TEST(SmallMathTest, BicubicInterpolation) {
    std::array<int16_t, 16> constant;
    constant.fill(1234);
    for (float fx : {0.0f, 0.25f, 0.5f, 0.99f}) {
        for (float fy : {0.0f, 0.3f, 0.7f}) {
            EXPECT_NEAR(bicubicInterpolate(constant, PointF(fx, fy)), 1234.0f, 1e-3f);
        }
    }
    std::array<int16_t, 16> patch;
    for (int i = 0; i < 16; ++i)
        patch[i] = static_cast<int16_t>(i * i - 40);
    EXPECT_EQ(bicubicInterpolate(patch, PointF(0, 0)), patch[5]);
    // A plane is reproduced exactly: value = 10 * row + 3 * column.
    std::array<int16_t, 16> plane;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            plane[r * 4 + c] = static_cast<int16_t>(10 * r + 3 * c);
    // Offsets count from row 1, column 1, so this point is row 1.25 and column 1.5: 12.5 + 4.5 =
    // 17.
    EXPECT_NEAR(bicubicInterpolate(plane, PointF(0.5f, 0.25f)), 10 * 1.25f + 3 * 1.5f, 1e-4f);
}

TEST(SmallMathTest, EaseInOutCos) {
    EXPECT_EQ(easeInOutCos(0.0f), 0.0f);
    EXPECT_NEAR(easeInOutCos(0.5f), 0.5f, 1e-7f);
    EXPECT_EQ(easeInOutCos(1.0f), 1.0f);
    EXPECT_NEAR(easeInOutCos(0.25f), 0.5 - 0.5 * std::cos(M_PI / 4), 1e-7);
}

}  // namespace
