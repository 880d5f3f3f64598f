// The grid readers at the data's edge and the near-field lowering: a void
// sample makes every interpolation that needs it absent (NaN), never a
// plain at 0 m or a cliff down to -4096 m; the ground below the eye's sight
// line sinks near the viewpoint, terrain reaching the sight line does not.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/PointF.h"
#include "core/SmallMath.h"
#include "data/ElevationVoid.h"
#include "data/RectDemData.h"
#include "data/ElevationSampling.h"

namespace {

/// A zoom-11 grid rising 1 m per cell eastward from 1000 m, with the columns
/// from `voidFrom` eastward void.
std::unique_ptr<RectDemData> rampWithVoid(int voidFrom) {
    auto made = std::make_unique<RectDemData>(11, RectDemData::cellSizeOf(11));
    RectDemData& grid = *made;
    for (int r = -RectDemData::kHalf; r < RectDemData::kHalf; ++r)
        for (int c = -RectDemData::kHalf; c < RectDemData::kHalf; ++c)
            grid.samples[static_cast<std::size_t>(r + 1024) * 2048 + (c + 1024)] =
                c >= voidFrom ? kVoidGridSample
                              : static_cast<int16_t>(1000 + c + RectDemData::kOffset);
    grid.setLoaded(true);
    return made;
}

/// elevationBicubic written out the plain way: the 16 posts around the cell
/// (clamped at the border) through bicubicInterpolate, the bilinear value
/// where one of them is void.
float plainBicubic(const RectDemData& grid, float x, float y) {
    const float u = x / grid.cellSize;
    const float v = y / grid.cellSize;
    const float fi = std::floor(u);
    const float fj = std::floor(v);
    const int i = static_cast<int>(std::clamp(fi, -2048.0f, 2048.0f));
    const int j = static_cast<int>(std::clamp(fj, -2048.0f, 2048.0f));
    std::array<int16_t, 16> patch{};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            const int row = std::clamp(i - 1 + b, -1024, 1023);
            const int column = std::clamp(j - 1 + a, -1024, 1023);
            if (isVoidGridSample(
                    grid.samples[static_cast<std::size_t>(row + 1024) * 2048 + (column + 1024)]))
                return elevationBilinear(grid, x, y);
            patch[static_cast<std::size_t>(a * 4 + b)] =
                static_cast<int16_t>(grid.elevationAt(row, column));
        }
    return bicubicInterpolate(patch, PointF(u - fi, v - fj));
}

}  // namespace

TEST(ElevationSampling, VoidSamplesAreAbsentNotLow) {
    const auto made = rampWithVoid(10);
    const RectDemData& grid = *made;
    const float cell = grid.cellSize;
    // Cells well inside the data: the ramp.
    EXPECT_FLOAT_EQ(elevationBilinear(grid, 0, 3.5f * cell), 1003.5f);
    EXPECT_NEAR(elevationBicubic(grid, 0, 3.5f * cell), 1003.5f, 1e-3f);
    // Between the last data column (9) and the first void one: absent.
    EXPECT_TRUE(std::isnan(elevationBilinear(grid, 0, 9.5f * cell)));
    EXPECT_TRUE(std::isnan(elevationBicubic(grid, 0, 9.5f * cell)));
    EXPECT_TRUE(std::isnan(elevationBilinear(grid, 0, 40.0f * cell)));
    // One cell before the edge the cubic's patch reaches the void: the
    // bilinear value there, not a dive towards -4096 m.
    EXPECT_FLOAT_EQ(elevationBicubic(grid, 0, 8.5f * cell), 1008.5f);
    // An absent sample hides nothing, lowered or not.
    EXPECT_TRUE(std::isnan(
        elevationWithFalloff(grid, 0, 20.0f * cell, 100.0f, 1000.0f, 20.0f, 5000.0f)));
}

struct FalloffCase {
    float ground;      // ramp elevation at the sampled point
    float sightLine;   // eye elevation plus curvature drop there
    float distance;    // from the observer
    float lowered;     // expected lowering, metres
};

class FalloffTest : public ::testing::TestWithParam<FalloffCase> {};

TEST_P(FalloffTest, LowersOnlyBelowTheSightLine) {
    const FalloffCase& c = GetParam();
    const auto made = rampWithVoid(2000);
    const RectDemData& grid = *made;
    const float column = c.ground - 1000.0f;
    const float east = column * grid.cellSize;
    const float h = elevationBicubic(grid, 0, east);
    ASSERT_NEAR(h, c.ground, 1e-3f);
    EXPECT_NEAR(h - elevationWithFalloff(grid, 0, east, c.distance, 1000.0f, 20.0f, c.sightLine),
                c.lowered, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FalloffTest,
    ::testing::Values(
        // The ground under the observer, two metres below the eye: the full drop.
        FalloffCase{1000, 1002, 0, 20},
        // Half a metre below the sight line: ten times the gap.
        FalloffCase{1000, 1000.5f, 0, 5},
        // A ridge at or above the sight line stays where it is, however near.
        FalloffCase{1000, 1000, 0, 0}, FalloffCase{1010, 1000, 50, 0},
        // Half way out the smoothstep leaves half the drop; at the range none.
        FalloffCase{1000, 1100, 500, 10}, FalloffCase{1000, 1100, 1000, 0},
        FalloffCase{1000, 1100, 3000, 0}));

TEST(ElevationSampling, BicubicRunGivesThePlainBicubicsValues) {
    // Rough terrain (posts scattered over 3 km) with a void band, walked by
    // lines in steps finer and coarser than a cell, into the void, back out,
    // and past the grid's border, where indices clamp.
    auto made = rampWithVoid(2000);
    RectDemData& grid = *made;
    for (int r = -RectDemData::kHalf; r < RectDemData::kHalf; ++r)
        for (int c = -RectDemData::kHalf; c < RectDemData::kHalf; ++c) {
            const uint32_t h = static_cast<uint32_t>(r * 7919 + c * 104729) * 2654435761u;
            const bool hole = r > 40 && r < 44;
            // Now and then a post below sea level or one whose elevation
            // wraps at 16 bits.
            const int16_t odd[] = {1000, 32767, -30000};
            const bool rare = (r * 31 + c) % 97 == 0;
            grid.samples[static_cast<std::size_t>(r + 1024) * 2048 + (c + 1024)] =
                hole   ? kVoidGridSample
                : rare ? odd[(r + 3000) % 3]
                       : static_cast<int16_t>(static_cast<int>(h >> 20) + RectDemData::kOffset);
        }
    const float cell = grid.cellSize;
    struct Line {
        float south, east, stepSouth, stepEast;
        int steps;
    };
    int absent = 0;
    for (const Line& line : {Line{0, 0, 0.37f, 0.11f, 3000}, Line{30 * cell, 5 * cell, 1.3f, 0, 800},
                             Line{0, 0, -9.5f, 31.0f, 2000}, Line{1010 * cell, 1000 * cell, 7, 9, 900}}) {
        BicubicRun run(grid);
        for (int k = 0; k < line.steps; ++k) {
            const float x = line.south + line.stepSouth * static_cast<float>(k);
            const float y = line.east + line.stepEast * static_cast<float>(k);
            const float single = elevationBicubic(grid, x, y);
            const float kept = run(x, y);
            const float plain = plainBicubic(grid, x, y);
            if (std::isnan(single)) {
                EXPECT_TRUE(std::isnan(kept)) << x << " " << y;
                EXPECT_TRUE(std::isnan(plain)) << x << " " << y;
                ++absent;
            } else {
                EXPECT_EQ(std::bit_cast<uint32_t>(kept), std::bit_cast<uint32_t>(single))
                    << x << " " << y;
                EXPECT_EQ(std::bit_cast<uint32_t>(kept), std::bit_cast<uint32_t>(plain))
                    << x << " " << y;
            }
        }
    }
    EXPECT_GT(absent, 0);
}

// The near terrain as the panorama draws it: the grid's bilinear surface
// within 100 m of the eye, the cubic beyond 300 m, blended smoothly between.
// A sharp crest (one post standing 10 m above flat ground) shows the two
// apart: the cubic overshoots beside it, the bilinear does not.
TEST(ElevationSampling, DrawnSurfaceIsBilinearNearTheEyeAndCubicBeyond) {
    const struct {
        float distance, weight;
    } weights[] = {{0, 0}, {100, 0}, {150, 0.15625f}, {200, 0.5f}, {250, 0.84375f},
                   {300, 1}, {3000, 1}};
    for (const auto& w : weights)
        EXPECT_FLOAT_EQ(nearCubicWeight(w.distance), w.weight) << w.distance;

    auto made = rampWithVoid(RectDemData::kHalf);
    RectDemData& grid = *made;
    for (int r = -RectDemData::kHalf; r < RectDemData::kHalf; ++r)
        for (int c = -RectDemData::kHalf; c < RectDemData::kHalf; ++c)
            grid.samples[static_cast<std::size_t>(r + 1024) * 2048 + (c + 1024)] =
                static_cast<int16_t>((r == 3 && c == 3 ? 1010 : 1000) + RectDemData::kOffset);
    const float cell = grid.cellSize;
    DrawnSurfaceRun drawn(grid);
    for (float distance : {20.0f, 100.0f, 200.0f, 300.0f, 2000.0f}) {
        SCOPED_TRACE(distance);
        // Beside the crest, where the cubic dips below the flat ground.
        const float x = 3.0f * cell, y = 4.6f * cell;
        const float flat = elevationBilinear(grid, x, y);
        const float cubic = elevationBicubic(grid, x, y);
        ASSERT_GT(std::abs(cubic - flat), 0.3f);
        const float w = nearCubicWeight(distance);
        EXPECT_FLOAT_EQ(drawn(x, y, distance), flat + (cubic - flat) * w);
    }
}
