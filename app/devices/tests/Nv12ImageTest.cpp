/*
 * Checks the conversions between YUYV, RGBA and NV12 on images small enough to work out by hand.
 * NV12 keeps one luma byte per pixel and one Cb/Cr pair per block of 2 x 2 pixels, so the tests
 * look at how chroma is merged, how odd sizes and row padding are handled, and whether colours
 * survive the way there and back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/Nv12Image.h"

namespace {

TEST(Nv12Image, YuyvKeepsLumaAndAveragesChromaOfRowPairs) {
    // 4 x 2 pixels: row 0 Y 10 20 30 40, Cb/Cr 100/200 then 110/210;
    // row 1 Y 50 60 70 80, Cb/Cr 102/202 then 113/213.
    const std::uint8_t yuyv[] = {10, 100, 20, 200, 30, 110, 40, 210,
                                 50, 102, 60, 202, 70, 113, 80, 213};
    // YUYV stores two pixels in four bytes as Y Cb Y Cr, so a row of 4 pixels fills the stride of
    // 8 exactly.
    const Nv12Image image = nv12FromYuyv(yuyv, 4, 2, 8);
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.luma, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
    // Rounded averages: (100+102)/2, (200+202)/2, (110+113+1)/2, (210+213+1)/2.
    EXPECT_EQ(image.chroma, (std::vector<std::uint8_t>{101, 201, 112, 212}));
}

TEST(Nv12Image, YuyvRowStrideIsHonouredAndOddSizesShrink) {
    // 3 x 3 pixels in rows of 8 bytes (padding 2): 2 x 2 remain.
    std::vector<std::uint8_t> yuyv(8 * 3, 0xEE);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 3; ++x)
            yuyv[row * 8 + 2 * x] = static_cast<std::uint8_t>(row * 10 + x);
    const Nv12Image image = nv12FromYuyv(yuyv.data(), 3, 3, 8);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    // Pixel x of a row holds row * 10 + x, so a wrong stride or a kept third column would show at
    // once.
    EXPECT_EQ(image.luma, (std::vector<std::uint8_t>{0, 1, 10, 11}));
    // A width of 1 shrinks to 0, which leaves an empty image.
    EXPECT_TRUE(nv12FromYuyv(yuyv.data(), 1, 3, 8).empty());
    EXPECT_TRUE(nv12FromYuyv(yuyv.data(), 4, 2, 4).empty()) << "a stride shorter than a row";
}

struct Colour {
    const char* name;
    std::uint8_t r, g, b;
    std::uint8_t y, cb, cr;  // BT.709 video range
};

class Nv12Colours : public testing::TestWithParam<Colour> {};

TEST_P(Nv12Colours, Bt709VideoRangeBothWays) {
    const Colour& c = GetParam();
    // Four equal pixels form one chroma block, so averaging cannot change the colour and only the
    // conversion is measured.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 4; ++i)
        rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    const Nv12Image image = nv12FromRgba(rgba.data(), 2, 2);
    ASSERT_FALSE(image.empty());
    // One step is allowed for rounding here, and two on the way back, where the errors of both
    // conversions add up.
    EXPECT_NEAR(image.luma[0], c.y, 1) << c.name;
    EXPECT_NEAR(image.chroma[0], c.cb, 1) << c.name;
    EXPECT_NEAR(image.chroma[1], c.cr, 1) << c.name;
    const auto back = rgbaFromNv12(image);
    ASSERT_EQ(back.size(), 16u);
    EXPECT_NEAR(back[0], c.r, 2) << c.name;
    EXPECT_NEAR(back[1], c.g, 2) << c.name;
    EXPECT_NEAR(back[2], c.b, 2) << c.name;
    // NV12 has no alpha, so the way back has to fill in an opaque value.
    EXPECT_EQ(back[3], 255);
}

// Reference values of ITU-R BT.709 in 8-bit video range.
INSTANTIATE_TEST_SUITE_P(Table, Nv12Colours,
                         testing::Values(Colour{"black", 0, 0, 0, 16, 128, 128},
                                         Colour{"white", 255, 255, 255, 235, 128, 128},
                                         Colour{"red", 255, 0, 0, 63, 102, 240},
                                         Colour{"green", 0, 255, 0, 173, 42, 26},
                                         Colour{"blue", 0, 0, 255, 32, 240, 118}));

}  // namespace
