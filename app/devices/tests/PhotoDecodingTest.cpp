/*
 * Checks that stored photos turn into upright RGBA pixels and JPEG thumbnails, and that unusable
 * input ends in an error message. Generated pictures go through ImageUtils and writeJpeg to disk,
 * and then their path or their bytes go to the photos functions. Results are judged by sizes and
 * single pixels in memory or by command line tools that read the written file; a test that needs
 * such a tool skips when it is absent. Each test that writes files uses a folder name of its own,
 * so the tests do not rely on their order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "DeviceTestSupport.h"
#include "base/BuildTree.h"
#include "devices/PhotoDecoding.h"
#include "devices/SnapshotFiles.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;
using namespace devices_test;

namespace {

void writeJpeg(const fs::path& path, const RgbaImage& image) {
    const auto bytes = ImageUtils::encodeJpeg(image, 90);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a decoder opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An iterator does not convert to a byte, so the braces pick the vector's range constructor
    // and not a list of two elements. A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(PhotoThumbnails, FitFiveHundredTwelvePixelsEnlargingSmallPhotos) {
    struct Row {
        int width, height;
        photos::Size thumbnail;
    };
    // The longer side becomes 512 and the other follows in proportion, rounded to the nearest
    // pixel: 4000 x 1600 scales by 0.128, and 204.8 becomes 205.
    const Row rows[] = {{600, 300, {512, 256}}, {100, 100, {512, 512}}, {300, 600, {256, 512}},
                        {4032, 3024, {512, 384}}, {4000, 1600, {512, 205}}, {1, 1, {512, 512}}};
    for (const Row& row : rows)
        EXPECT_EQ(photos::thumbnailSize(row.width, row.height), row.thumbnail)
            << row.width << "x" << row.height;
}

// The files as ImageMagick's identify reads them, turned by the photo's
// orientation as exiftool sets it.
TEST(PhotoThumbnails, AreJpegsOfTheUprightPhoto) {
    if (!haveTool("identify") || !haveTool("exiftool"))
        ORVANTA_SKIP() << "identify or exiftool is not installed";
    const fs::path dir = freshFolder("thumbnails");
    struct Row {
        int width, height, orientation;
        const char* size;
    };
    // The expected sizes are those after turning. Orientations 6 and 8 swap the sides, so 3000 x
    // 2000 counts as 2000 x 3000 and gives 341 x 512; orientation 3 is a half turn and keeps them.
    const Row rows[] = {{600, 300, 1, "512 256"}, {100, 100, 1, "512 512"}, {600, 300, 6, "256 512"},
                        {3000, 2000, 8, "341 512"}, {2000, 3000, 3, "341 512"}};
    for (const Row& row : rows) {
        const fs::path photo = dir / ("p" + std::to_string(row.width) + "_" + std::to_string(row.orientation) + ".jpg");
        writeJpeg(photo, picture(row.width, row.height));
        // The # makes exiftool take the number itself instead of a description. Rows with
        // orientation 1 keep the file just as writeJpeg left it.
        if (row.orientation != 1)
            run({"exiftool", "-q", "-overwrite_original", "-Orientation#=" + std::to_string(row.orientation),
                 photo.string()});
        const fs::path thumb = dir / ("t_" + photo.filename().string());
        std::string error;
        ASSERT_TRUE(photos::writeThumbnail(photo.string(), thumb.string(), &error)) << error;
        EXPECT_EQ(run({"identify", "-format", "%m %w %h", thumb.string()}), std::string("JPEG ") + row.size)
            << photo;
    }
}

TEST(PhotoThumbnails, TurnTheCornersWhereTheOrientationSays) {
    // A picture whose left half is red, right half blue; orientation 6
    // (turn a quarter clockwise) puts red at the top.
    RgbaImage image;
    image.width = 64;
    image.height = 32;
    image.pixels.resize(64 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // Four bytes per pixel, rows without padding. The green byte p[1] is not set because
            // resize already filled the buffer with zeros.
            std::uint8_t* p = &image.pixels[(y * 64 + x) * 4];
            p[0] = x < 32 ? 255 : 0;
            p[2] = x < 32 ? 0 : 255;
            p[3] = 255;
        }
    const RgbaImage turned = photos::orientUpright(image, 6);
    ASSERT_EQ(turned.width, 32);
    ASSERT_EQ(turned.height, 64);
    // The turned picture is 32 wide, so a row starts at y * 32. Row 2 lies in the red upper half
    // (0 to 31) and row 60 in the blue lower half; column 16 and the distance from the border at
    // row 32 keep the samples clear of the edges.
    EXPECT_EQ(turned.pixels[(2 * 32 + 16) * 4 + 0], 255);   // top: red
    EXPECT_EQ(turned.pixels[(60 * 32 + 16) * 4 + 2], 255);  // bottom: blue
}

TEST(PhotoDecoding, ScalesInTheDctToNoLessThanAsked) {
    const fs::path dir = freshFolder("dct");
    writeJpeg(dir / "big.jpg", picture(1600, 1200));
    const auto bytes = bytesOf(dir / "big.jpg");
    // The decoder can shrink in eighths while it decodes. It has to pick the smallest step that
    // still covers the request: 2/8 of 1600 is 400, which is enough for 400 but not for 401, so
    // that request gets 600.
    const RgbaImage quarter = photos::decodeJpeg(bytes, 400, 300);
    EXPECT_EQ(quarter.width, 400);  // 2/8 of the stored size
    EXPECT_EQ(quarter.height, 300);
    const RgbaImage third = photos::decodeJpeg(bytes, 401, 300);
    EXPECT_EQ(third.width, 600);    // 3/8
    // A request of 0 x 0 asks for no shrinking.
    const RgbaImage whole = photos::decodeJpeg(bytes, 0, 0);
    EXPECT_EQ(whole.width, 1600);
}

TEST(PhotoDecoding, DamagedFilesComeBackAsErrorsNotAsEndsOfTheProgram) {
    const fs::path dir = freshFolder("damaged");
    writeJpeg(dir / "good.jpg", picture(64, 48));
    auto bytes = bytesOf(dir / "good.jpg");
    std::string error;
    // Cut after the header: libjpeg warns and pads; the size still comes back.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    (void)photos::decodeJpeg(cut, 0, 0, &error);
    // A header that lies about its frame.
    std::vector<std::uint8_t> broken(bytes.begin(), bytes.begin() + 20);
    // Twenty bytes end before any pixel data, so the result has to be an empty image together with
    // a message.
    EXPECT_TRUE(photos::decodeJpeg(broken, 0, 0, &error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(photos::decodeJpeg(std::vector<std::uint8_t>{1, 2, 3, 4}, 0, 0, &error).empty());
    std::ofstream(dir / "text.jpg") << "not a photo";
    EXPECT_TRUE(photos::loadUpright((dir / "text.jpg").string(), &error).empty());
    EXPECT_FALSE(photos::writeThumbnail((dir / "text.jpg").string(), (dir / "t.jpg").string(), &error));
    // A refused photo must not leave an output file behind.
    EXPECT_FALSE(fs::exists(dir / "t.jpg"));
}

// A photo picked for import goes through the one checked decoder: a PNG
// ImageMagick wrote decodes as stored.
TEST(PhotoDecoding, TheImportReadsPngsAsStored) {
    if (!haveTool("convert"))
        ORVANTA_SKIP() << "ImageMagick's convert is not installed";
    const fs::path dir = freshFolder("import_png");
    // PNG24 makes ImageMagick store plain RGB without an alpha channel, so the 255 expected in
    // pixels[3] has to be filled in by the decoder.
    run({"convert", "-size", "6x4", "xc:#ff0000", "PNG24:" + (dir / "red.png").string()});
    std::string error;
    const RgbaImage red = photos::loadUpright((dir / "red.png").string(), &error);
    ASSERT_EQ(red.width, 6) << error;
    EXPECT_EQ(red.height, 4);
    EXPECT_EQ(red.pixels[0], 255);
    EXPECT_EQ(red.pixels[1], 0);
    EXPECT_EQ(red.pixels[3], 255);
}

// Forged files (a Huffman table of 16 x 255 codes after fill bytes or in a
// real photo, a PNG header asking for 1 GiB, a file beyond the byte limit)
// come back from the import's decoder as errors.
TEST(PhotoDecoding, TheImportRefusesForgedFiles) {
    const fs::path dir = freshFolder("import");
    const fs::path regressions =
        fs::path(buildtree::sourceDir()) / "app/devices/fuzz/regressions/photo_thumbnail";
    for (const char* name : {"dht_16x255_after_fill_bytes.bin", "mutated_jpeg_dht_16x255.bin",
                             "png_header_asking_1gib.bin", "jpeg_frame_asking_4g_pixels.bin"}) {
        std::string error;
        EXPECT_TRUE(photos::loadUpright((regressions / name).string(), &error).empty()) << name;
        EXPECT_NE(error.find("cannot be decoded"), std::string::npos) << name << ": " << error;
    }
    const fs::path big = dir / "big.jpg";
    writeJpeg(big, picture(8, 8));
    // The limit is 128 x 1048576 = 134217728 bytes, and the file gets one byte more. Its start is
    // still a valid 8 x 8 JPEG, so only the length can be the reason for the refusal.
    fs::resize_file(big, (std::uintmax_t{128} << 20) + 1);  // sparse: nothing is written
    std::string error;
    EXPECT_TRUE(photos::loadUpright(big.string(), &error).empty());
    EXPECT_NE(error.find("is larger than 128 MB"), std::string::npos) << error;
    EXPECT_FALSE(photos::writeThumbnail(big.string(), (dir / "t.jpg").string(), &error));
}
