// Photos turned upright by their EXIF orientation: small JPEGs whose stored
// pixels lie as a camera held sideways or mirrored writes them, tagged by
// exiftool, must come back with the upright picture's corners in place.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "testsupport/Skip.h"
#include "ui/texture/UprightPhoto.h"

namespace fs = std::filesystem;

namespace {

// The upright picture: four quadrants of clearly different colours, wider
// than high, so that a turn, a mirror and swapped sides all show.
constexpr int kUprightWidth = 32;
constexpr int kUprightHeight = 16;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kTopLeft{220, 30, 30}, kTopRight{30, 200, 40}, kBottomLeft{30, 40, 220},
    kBottomRight{240, 240, 240};

Rgb uprightAt(int x, int y) {
    const bool right = x >= kUprightWidth / 2, bottom = y >= kUprightHeight / 2;
    return bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
}

/// What the stored picture's first row and first column show of the upright
/// one, as the EXIF orientation tag defines its eight values.
enum class Side { Top, Bottom, Left, Right };
struct OrientationCase {
    int orientation;
    Side rowZero;
    Side columnZero;
};

/// The stored pixels (RGB) for an orientation, built from the tag's meaning:
/// stored row y runs along the side `rowZero` is, moved inwards by y; stored
/// column x starts at the side `columnZero` names.
std::vector<unsigned char> storedPixels(const OrientationCase& c, int& width, int& height) {
    const bool rowsAreColumns = c.rowZero == Side::Left || c.rowZero == Side::Right;
    width = rowsAreColumns ? kUprightHeight : kUprightWidth;
    height = rowsAreColumns ? kUprightWidth : kUprightHeight;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int ux = 0, uy = 0;
            switch (c.rowZero) {
                case Side::Top: uy = y; break;
                case Side::Bottom: uy = kUprightHeight - 1 - y; break;
                case Side::Left: ux = y; break;
                case Side::Right: ux = kUprightWidth - 1 - y; break;
            }
            switch (c.columnZero) {
                case Side::Top: uy = x; break;
                case Side::Bottom: uy = kUprightHeight - 1 - x; break;
                case Side::Left: ux = x; break;
                case Side::Right: ux = kUprightWidth - 1 - x; break;
            }
            const Rgb colour = uprightAt(ux, uy);
            unsigned char* p = &pixels[static_cast<std::size_t>((y * width + x) * 3)];
            p[0] = static_cast<unsigned char>(colour.r);
            p[1] = static_cast<unsigned char>(colour.g);
            p[2] = static_cast<unsigned char>(colour.b);
        }
    }
    return pixels;
}

class TempFolder {
public:
    TempFolder() : path_(fs::temp_directory_path() / ("orvanta-upright-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

void expectColour(const UprightPhoto& photo, int x, int y, const Rgb& want, const char* where) {
    const std::size_t at = static_cast<std::size_t>((y * photo.width + x) * 4);
    EXPECT_NEAR(photo.rgba[at], want.r, 40) << where;
    EXPECT_NEAR(photo.rgba[at + 1], want.g, 40) << where;
    EXPECT_NEAR(photo.rgba[at + 2], want.b, 40) << where;
}

class UprightPhotoTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(UprightPhotoTest, TheOrientationTagTurnsThePhotoUpright) {
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0)
        ORVANTA_SKIP() << "exiftool is not installed";
    const OrientationCase c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("o" + std::to_string(c.orientation) + ".jpg");
    int width = 0, height = 0;
    const auto pixels = storedPixels(c, width, height);
    ASSERT_TRUE(stbi_write_jpg(path.c_str(), width, height, 3, pixels.data(), 95));
    const std::string tag = "exiftool -q -q -n -overwrite_original -Orientation=" +
                            std::to_string(c.orientation) + " '" + path + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(tag.c_str()), 0);

    const UprightPhoto photo = loadUprightPhoto(path);
    ASSERT_FALSE(photo.empty());
    EXPECT_EQ(photo.width, kUprightWidth);
    EXPECT_EQ(photo.height, kUprightHeight);
    const int left = kUprightWidth / 4, right = kUprightWidth * 3 / 4;
    const int top = kUprightHeight / 4, bottom = kUprightHeight * 3 / 4;
    expectColour(photo, left, top, kTopLeft, "top left");
    expectColour(photo, right, top, kTopRight, "top right");
    expectColour(photo, left, bottom, kBottomLeft, "bottom left");
    expectColour(photo, right, bottom, kBottomRight, "bottom right");
}

INSTANTIATE_TEST_SUITE_P(
    EveryTag, UprightPhotoTest,
    ::testing::Values(OrientationCase{1, Side::Top, Side::Left},
                      OrientationCase{2, Side::Top, Side::Right},
                      OrientationCase{3, Side::Bottom, Side::Right},
                      OrientationCase{4, Side::Bottom, Side::Left},
                      OrientationCase{5, Side::Left, Side::Top},
                      OrientationCase{6, Side::Right, Side::Top},
                      OrientationCase{7, Side::Right, Side::Bottom},
                      OrientationCase{8, Side::Left, Side::Bottom}),
    [](const auto& info) { return "Orientation" + std::to_string(info.param.orientation); });

TEST(UprightPhoto, OnlyJpegPhotosOfASaneSizeAreDecoded) {
    TempFolder folder;
    std::vector<unsigned char> grey(8 * 8 * 3, 128);
    const std::string jpeg = folder.file("grey.jpg");
    ASSERT_TRUE(stbi_write_jpg(jpeg.c_str(), 8, 8, 3, grey.data(), 90));
    EXPECT_EQ(loadUprightPhoto(jpeg).width, 8);
    // The same picture as a PNG under a photo's name: not a photo.
    const std::string png = folder.file("png-named.jpg");
    ASSERT_TRUE(stbi_write_png(png.c_str(), 8, 8, 3, grey.data(), 8 * 3));
    EXPECT_TRUE(loadUprightPhoto(png).empty());
    // A header that asks for more pixels than allowed is refused before decoding.
    EXPECT_TRUE(loadUprightPhoto(jpeg, 63).empty());
    EXPECT_FALSE(loadUprightPhoto(jpeg, 64).empty());
    EXPECT_TRUE(loadUprightPhoto(folder.file("missing.jpg")).empty());
}

TEST(UprightPhoto, ABufferSmallerThanItsSizeIsRefused) {
    const std::vector<std::uint8_t> pixels(2 * 3 * 4 - 1, 0);
    EXPECT_TRUE(orientUpright(pixels.data(), pixels.size(), 2, 3, 6).empty());
    EXPECT_TRUE(orientUpright(pixels.data(), pixels.size(), 0, 3, 1).empty());
}

}  // namespace
