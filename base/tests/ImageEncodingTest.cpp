// The program's own pictures encoded in memory, read back by the decoder
// the program reads photos with.

#include "base/ImageEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/ImageDecoding.h"

namespace {

DecodedImage decoded(const std::string& bytes) {
    std::string error;
    DecodedImage image = decodeImage(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), {}, &error);
    EXPECT_TRUE(error.empty()) << error;
    return image;
}

/// A 5x3 picture of `channels` whose rows lie `rowBytes` apart; the bytes
/// after a row's pixels are padding the encoder must skip.
std::vector<std::uint8_t> picture(int channels, int rowBytes) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rowBytes) * 3, 0xEE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5 * channels; ++x)
            pixels[static_cast<std::size_t>(y) * rowBytes + x] = static_cast<std::uint8_t>(40 * y + 7 * x);
    return pixels;
}

TEST(ImageEncoding, PngKeepsEveryPixelWithTheRowsTopFirst) {
    const struct {
        int channels, rowBytes;
    } cases[] = {{4, 20}, {4, 24}, {3, 15}, {1, 5}, {1, 8}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> pixels = picture(c.channels, c.rowBytes);
        const DecodedImage image = decoded(encodePng(pixels.data(), 5, 3, c.channels, c.rowBytes));
        ASSERT_EQ(image.width, 5) << c.channels << " channels";
        ASSERT_EQ(image.height, 3) << c.channels << " channels";
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const std::uint8_t* in = &pixels[static_cast<std::size_t>(y) * c.rowBytes + x * c.channels];
                const std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * 5 + x) * 4];
                const int grey = c.channels == 1;
                EXPECT_EQ(out[0], in[0]) << c.channels << " channels at " << x << "," << y;
                EXPECT_EQ(out[1], in[grey ? 0 : 1]) << c.channels << " channels at " << x << "," << y;
                EXPECT_EQ(out[2], in[grey ? 0 : 2]) << c.channels << " channels at " << x << "," << y;
                EXPECT_EQ(out[3], c.channels == 4 ? in[3] : 255) << c.channels << " channels at " << x << "," << y;
            }
    }
}

TEST(ImageEncoding, JpegIsAPictureOfTheSameSizeAndColours) {
    // One colour, so that the lossy encoding keeps it nearly exactly.
    const std::vector<std::uint8_t> rgb = [] {
        std::vector<std::uint8_t> out;
        for (int i = 0; i < 16 * 8; ++i)
            out.insert(out.end(), {200, 120, 40});
        return out;
    }();
    const DecodedImage image = decoded(encodeJpeg(rgb.data(), 16, 8, 3, 90));
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 8);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        EXPECT_NEAR(image.rgba[i], 200, 3);
        EXPECT_NEAR(image.rgba[i + 1], 120, 3);
        EXPECT_NEAR(image.rgba[i + 2], 40, 3);
    }
}

TEST(ImageEncoding, NothingToEncodeGivesNoBytes) {
    const std::vector<std::uint8_t> pixels(64, 1);
    const struct {
        const char* what;
        const std::uint8_t* pixels;
        int width, height, channels, rowBytes;
    } cases[] = {
        {"no pixels", nullptr, 2, 2, 4, 8},
        {"no width", pixels.data(), 0, 2, 4, 8},
        {"no height", pixels.data(), 2, 0, 4, 8},
        {"five channels", pixels.data(), 2, 2, 5, 10},
        {"rows shorter than their pixels", pixels.data(), 4, 2, 4, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodePng(c.pixels, c.width, c.height, c.channels, c.rowBytes), "") << c.what;
        if (c.rowBytes >= c.width * c.channels) {
            EXPECT_EQ(encodeJpeg(c.pixels, c.width, c.height, c.channels, 90), "") << c.what;
        }
    }
}

}  // namespace
