// The labelled export file and the export command text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "PhotoFixtures.h"
#include "base/BuildTree.h"
#include "controllers/PhotoExport.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

// Reads the tags back with an independent tool. The result is the first object of exiftool's JSON
// array, or a null value when the command fails or prints no such array; callers then see missing
// tags instead of an exception.
nlohmann::json exiftoolTags(const std::string& path) {
    // -n gives plain numbers, so coordinates and orientation compare as values. The quotes keep a
    // path with blanks together as one argument.
    const std::string command =
        "exiftool -j -n -GPSLatitude -GPSLongitude -GPSImgDirection -DateTimeOriginal "
        "-ModifyDate -GPSAltitude -Orientation -ImageWidth -ImageHeight '" + path + "'";
    // The deleter closes the pipe on return; a unique_ptr does not call it for null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    // fgets returns at most 4095 characters a time, so longer lines arrive in pieces and are
    // joined here.
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    // With exceptions off, bad input gives a discarded value, which is not an array and ends in
    // the null result below.
    auto json = nlohmann::json::parse(out, nullptr, false);
    return json.is_array() && !json.empty() ? json[0] : nlohmann::json();
}

}  // namespace

TEST(PhotoExport, CommandTextSplitsIntoSizeQueryAndAPathWithBlanks) {
    // The path comes last, after the second blank, so its own blanks need no escaping.
    const std::string text =
        exportCommandText(4032, 3024, "lat=46.50000&lng=7.90000", "/photos/My Trip/OV_00001.jpg");
    EXPECT_EQ(text, "w=4032&h=3024 lat=46.50000&lng=7.90000 /photos/My Trip/OV_00001.jpg");
    ExportCommandParts parts;
    ASSERT_TRUE(parseExportCommandText(text, parts));
    EXPECT_EQ(parts.width, 4032);
    EXPECT_EQ(parts.height, 3024);
    EXPECT_EQ(parts.coordinatesQuery, "lat=46.50000&lng=7.90000");
    EXPECT_EQ(parts.imagePath, "/photos/My Trip/OV_00001.jpg");

    // No journey: an empty query, two blanks in a row.
    const std::string bare = exportCommandText(640, 480, "", "/p/a b.jpg");
    EXPECT_EQ(bare, "w=640&h=480  /p/a b.jpg");
    ASSERT_TRUE(parseExportCommandText(bare, parts));
    // parts still holds the first command's query, so this also shows that an empty one overwrites
    // it.
    EXPECT_EQ(parts.coordinatesQuery, "");
    EXPECT_EQ(parts.imagePath, "/p/a b.jpg");

    // In turn: no query and path, no path, a width that is not a number, width and height swapped,
    // and empty text.
    for (const char* bad : {"w=1&h=2", "w=1&h=2 q", "w=x&h=2 q p", "h=2&w=1 q p", ""})
        EXPECT_FALSE(parseExportCommandText(bad, parts)) << bad;
}

TEST(PhotoExport, TheExportKeepsTheSourcePhotosExif) {
    const fs::path source = fs::path(buildtree::sharedDir()) / "data/exif/goexif/has-lens-info.jpg";
    if (!fs::exists(source))
        ORVANTA_SKIP() << "shared data not present";
    if (!fixtures::haveExiftool())
        ORVANTA_SKIP() << "exiftool not installed";
    fixtures::PhotoFolder folder("photoexport");
    const int w = 96, h = 64;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w * h * 4));
    // Blue 200 against red 10: swapped channels would be far outside the tolerance of 8 used
    // below.
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = 200;  // blue
        bgra[i + 1] = 40;
        bgra[i + 2] = 10;
        bgra[i + 3] = 255;
    }
    const std::string out = folder.file("export with blanks.jpg");
    ASSERT_TRUE(writeExportJpeg(out, bgra.data(), w, h, true, false, source.string()));
    // No partly written ".part" file may remain beside the finished export.
    for (const auto& entry : fs::directory_iterator(fs::path(out).parent_path()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();

    const auto before = exiftoolTags(source.string());
    const auto after = exiftoolTags(out);
    for (const char* tag : {"GPSLatitude", "GPSLongitude", "GPSImgDirection", "DateTimeOriginal",
                            "ModifyDate", "GPSAltitude"}) {
        // Must stop the test here: reading a missing key from a const JSON object is undefined.
        ASSERT_TRUE(before.contains(tag)) << tag;
        EXPECT_EQ(after.value(tag, nlohmann::json()), before[tag]) << tag;
    }
    // Orientation 1 means upright. This and the two sizes must describe the exported pixels, not
    // the source photo.
    EXPECT_EQ(after.value("Orientation", 0), 1);
    EXPECT_EQ(after.value("ImageWidth", 0), w);
    EXPECT_EQ(after.value("ImageHeight", 0), h);

    int rw = 0, rh = 0, channels = 0;
    // Asking for 3 channels gives RGB order, so index 0 is red and index 2 blue. JPEG is lossy,
    // hence the tolerances.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load(out.c_str(), &rw, &rh, &channels, 3), stbi_image_free);
    ASSERT_TRUE(pixels);
    EXPECT_NEAR(pixels.get()[0], 10, 8);   // red
    EXPECT_NEAR(pixels.get()[2], 200, 8);  // blue: BGRA was read as such

    // No folder: refused, nothing left behind.
    EXPECT_FALSE(writeExportJpeg(folder.file("missing/x.jpg"), bgra.data(), w, h, true, false,
                                 source.string()));
    // A source without EXIF: the export still comes out.
    const std::string plain = folder.jpeg("plain.jpg");
    EXPECT_TRUE(
        writeExportJpeg(folder.file("plain-export.jpg"), bgra.data(), w, h, true, false, plain));

    // Rows bottom first come out upright: a white bottom row lands at the top.
    std::fill(bgra.begin(), bgra.begin() + w * 4, 255);
    const std::string flipped = folder.file("flipped.jpg");
    // The last flag says that the first row in memory is the bottom one. The 96 × 4 = 384 bytes
    // set to 255 are that row.
    ASSERT_TRUE(writeExportJpeg(flipped, bgra.data(), w, h, true, true, plain));
    std::unique_ptr<stbi_uc, void (*)(void*)> back(stbi_load(flipped.c_str(), &rw, &rh, &channels, 3),
                                                   stbi_image_free);
    ASSERT_TRUE(back);
    // Row 63 starts at 63 × 96 × 3 = 18144 in the decoded pixels. The first pixel of row 0 keeps
    // its green of about 40, well below 80.
    EXPECT_GT(back.get()[(static_cast<std::size_t>(h - 1) * w) * 3], 240);  // bottom row white
    EXPECT_LT(back.get()[1], 80);                                           // top row: the blue
}
