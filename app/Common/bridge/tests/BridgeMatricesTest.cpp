/*
 * Feeds fixed inputs to the bridge's matrix and point conversions and compares the results exactly
 * with the expected floats. The tracking cases take their transforms either as the default value
 * or from a helper that fills them column by column.
 */
#include <gtest/gtest.h>

#include <array>

#include "app/Common/bridge/BridgeMatrices.h"

namespace {

using Matrix = std::array<float, 16>;

BridgeTransform columns(std::array<std::array<float, 4>, 4> c) {
    BridgeTransform t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.columns[i][j] = c[i][j];
    return t;
}

}  // namespace

TEST(BridgeMatrices, MotionSensorRowsWithAZeroColumn) {
    const struct {
        BridgeRotationMatrix in;
        Matrix out;
    } cases[] = {
        {{}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {{0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9},
         {0.1f, 0.2f, 0.3f, 0, 0.4f, 0.5f, 0.6f, 0, 0.7f, 0.8f, 0.9f, 0, 0, 0, 0, 1}},
    };
    // The comparison has no tolerance: the double 0.1 must come out as the float 0.1f.
    for (const auto& c : cases)
        EXPECT_EQ(bridge::motionMatrix(c.in), c.out);
}

TEST(BridgeMatrices, ArTrackingAxesAndNoTranslation) {
    const struct {
        BridgeTransform in;
        Matrix out;
    } cases[] = {
        // The identity pose: the camera's axes become the engine's.
        {BridgeTransform{}, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
        // A translation (column 3) changes nothing.
        {columns({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}}),
         {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
        // Distinct entries show where each one lands.
        {columns({{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 1}}}),
         {-6, -4, 5, 0, 3, 1, -2, 0, -9, -7, 8, 0, 0, 0, 0, 1}},
    };
    // In the last case the input column (4, 5, 6) gives the first four values, -6, -4, 5, 0, and
    // (1, 2, 3) the next, 3, 1, -2, 0. Zeros that come out negated still pass, because -0 equals
    // 0.
    for (const auto& c : cases)
        EXPECT_EQ(bridge::arTrackingMatrix(c.in), c.out);
}

TEST(BridgeMatrices, ScreenPointsPutTheVerticalFirst) {
    const PointF p = bridge::enginePoint(BridgePoint{10, 20});
    EXPECT_EQ(p.first, 20.0f);
    EXPECT_EQ(p.second, 10.0f);
}
