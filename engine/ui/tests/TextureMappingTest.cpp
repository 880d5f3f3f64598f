// Background texture mapping: where each screen corner samples the picture in
// each of the eight orientations, the scale and offset, and the names.

#include <gtest/gtest.h>

#include <array>

#include "ui/texture/TextureMapping.h"

namespace {

// Clip space corners in order around the screen's edge; the corner tables below rely on this
// order, index by index.
constexpr std::array<Vec2f, 4> kScreenCorners = {
    Vec2f(-1, -1), Vec2f(1, -1), Vec2f(1, 1), Vec2f(-1, 1)};

// With unit scale and no offset only the orientation acts, so each screen corner must land exactly
// on a picture corner.
TEST(TextureMappingTest, EachOrientationMovesTheCornersOntoThePicture) {
    struct Case {
        int orientation;
        std::array<Vec2f, 4> corners;  // picture coordinates of the screen corners
        // True when moving along the screen's x axis moves along the picture's y axis.
        bool swaps;
    };
    // Without rotation a screen coordinate s samples 0.5 + 0.5 * s. Counterclockwise, picture x is
    // 0.5 - 0.5 * screen y and picture y is 0.5 + 0.5 * screen x, so (1, -1) samples (1, 1), the
    // second entry of that row.
    const Case cases[] = {
        {ImageOrientation::NoRotation, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, false},
        {ImageOrientation::RotateCounterclockwise, {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}, true},
        {ImageOrientation::RotateClockwise, {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}}, true},
        {ImageOrientation::Rotate180, {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}}, false},
        {ImageOrientation::FlipHorizontally, {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}}, false},
        {ImageOrientation::FlipVertically, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}, false},
        {ImageOrientation::RotateClockwiseAndFlipVertically, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
         true},
        {ImageOrientation::RotateClockwiseAndFlipHorizontally, {{{1, 1}, {1, 0}, {0, 0}, {0, 1}}},
         true},
        {8, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, false},  // unknown: as no rotation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const TextureMapping m = TextureMapping::photo(c.orientation, {1, 1}, {0, 0}, 1.0f);
        for (std::size_t i = 0; i < 4; ++i) {
            const Vec2f p = m.map(kScreenCorners[i]);
            EXPECT_FLOAT_EQ(p.x, c.corners[i].x) << "corner " << i;
            EXPECT_FLOAT_EQ(p.y, c.corners[i].y) << "corner " << i;
        }
        EXPECT_EQ(orientationSwapsSides(c.orientation), c.swaps);
        // The centre always samples the picture's centre; depth passes through.
        EXPECT_EQ(m.map({0, 0}), Vec2f(0.5f, 0.5f));
        // Entries 10 and 15 are the z and w places on the diagonal of a 4 by 4 matrix, the same in
        // row and column order.
        EXPECT_EQ(m.matrix[10], 1.0f);
        EXPECT_EQ(m.matrix[15], 1.0f);
    }
}

// Edge midpoints show the axis swap one axis at a time: screen x alone moves picture y, and screen
// y alone moves picture x, backwards. The results 0, 0.5 and 1 are exact in floating point, so
// plain equality works.
TEST(TextureMappingTest, CounterclockwiseSamplesTheEdgeMidpoints) {
    const TextureMapping m = TextureMapping::stream(1, {1, 1}, 0.4f);
    EXPECT_EQ(m.map({1, 0}), Vec2f(0.5f, 1.0f));
    EXPECT_EQ(m.map({0, 1}), Vec2f(0.0f, 0.5f));
    EXPECT_EQ(m.opacity, 0.4f);
    EXPECT_EQ(m.orientation, 1);
}

// The sampled window is centred at 0.5 plus the offset, here (0.6, 0.45), and reaches half the
// scale to each side, here 0.25 and 0.4. So x runs from 0.35 to 0.85 and y from 0.05 to 0.85.
TEST(TextureMappingTest, ScaleAndOffsetCropAndShiftThePicture) {
    const TextureMapping m = TextureMapping::photo(ImageOrientation::NoRotation, {0.5f, 0.8f},
                                                   {0.1f, -0.05f}, 1.0f);
    EXPECT_FLOAT_EQ(m.map({-1, -1}).x, 0.6f - 0.25f);
    EXPECT_FLOAT_EQ(m.map({-1, -1}).y, 0.45f - 0.4f);
    EXPECT_FLOAT_EQ(m.map({1, 1}).x, 0.6f + 0.25f);
    EXPECT_FLOAT_EQ(m.map({1, 1}).y, 0.45f + 0.4f);
    // A rotated stream swaps which scale runs along the screen's x axis.
    const TextureMapping r = TextureMapping::stream(ImageOrientation::RotateClockwise, {0.5f, 0.8f}, 1.0f);
    // The scale stays with the picture's axes: a step along screen x moves picture y by half of
    // 0.8, down to 0.1, and a step along screen y moves picture x by half of 0.5, up to 0.75.
    EXPECT_FLOAT_EQ(r.map({1, 0}).y, 0.5f - 0.4f);
    EXPECT_FLOAT_EQ(r.map({0, 1}).x, 0.5f + 0.25f);
}

TEST(TextureMappingTest, OrientationNames) {
    EXPECT_STREQ(imageOrientationName(0), "NoRotation");
    EXPECT_STREQ(imageOrientationName(2), "RotateClockwise");
    EXPECT_STREQ(imageOrientationName(7), "RotateClockwiseAndFlipHorizontally");
    // Numbers outside 0 to 7 have no name and give a null pointer, which a caller has to check
    // before printing; the mapping itself takes 8 as no rotation.
    EXPECT_EQ(imageOrientationName(8), nullptr);
    EXPECT_EQ(imageOrientationName(-1), nullptr);
}

}  // namespace
