/*
 * Checks the metadata and thumbnails written with photos, mostly by letting exiftool and identify
 * read the files back. The table-driven part saves a labelled snapshot through
 * ImageUtils::saveImage and compares its tags with each row. The LabelledExport fixture builds
 * source JPEGs, changes their tags with exiftool, passes them through labelledJpegData or
 * importedJpegData and reads the result. The remaining tests look at exifDegrees, at thumbnail
 * pixels and at a failed write without any outside tool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "DeviceTestSupport.h"
#include "devices/SnapshotFiles.h"
#include "testsupport/Skip.h"

namespace {

using devices_test::exif;
using devices_test::haveTool;
using devices_test::picture;

// One row of the snapshot table: the label to write, then what must be read back. The azimuth goes
// in as radians of any turn, while the expected direction is in degrees from 0 up to 360.
struct LabelCase {
    const char* title;
    const char* name;  // nullptr: no name
    double latitude, longitude;
    float elevation;
    float azimuthRadians;
    // expected
    double direction;
    // Whether the altitude tags are written at all. The rows expect them for elevations above zero
    // only: 1.0 has them, 0.0 and -430.0 do not.
    bool altitude;
};

class SnapshotExif : public testing::TestWithParam<LabelCase> {};

TEST_P(SnapshotExif, ExiftoolAndIdentifyReadTheLabel) {
    if (!haveTool("exiftool") || !haveTool("identify"))
        ORVANTA_SKIP() << "exiftool or identify missing (scripts/packages/devices.txt)";
    const LabelCase& c = GetParam();
    const auto folder = devices_test::freshFolder(std::string("exif_") + c.title);
    const std::string photo = (folder / "OV_00001.jpg").string();
    const std::string thumb = (folder / "snapshotthumb.png").string();
    SnapshotLabel label;
    label.latitude = c.latitude;
    label.longitude = c.longitude;
    label.elevation = c.elevation;
    label.azimuthRadians = c.azimuthRadians;
    // A null name must not be assigned to a string, so the label keeps its default, and the file
    // must then have no ImageDescription at all.
    if (c.name)
        label.name = c.name;
    ASSERT_TRUE(ImageUtils::saveImage(picture(320, 240), snapshotMetadata(label), photo, thumb));

    const auto tags = exif(photo);
    EXPECT_EQ(tags.value("ExifIFD:UserComment", ""), "Labeled by Orvanta") << tags.dump();
    EXPECT_EQ(tags.value("IFD0:Software", ""), "Orvanta");
    EXPECT_EQ(tags.value("IFD0:Orientation", 0), 1);
    if (!c.name)
        EXPECT_FALSE(tags.contains("IFD0:ImageDescription")) << tags.dump();
    else
        EXPECT_EQ(tags.value("IFD0:ImageDescription", std::string("<absent>")), c.name);
    // EXIF keeps the size of an angle and its hemisphere apart, so the sign is checked through the
    // Ref tags. The fallback 999 lies outside any real position and makes a missing tag fail.
    EXPECT_NEAR(tags.value("GPS:GPSLatitude", 999.0), std::fabs(c.latitude), 1e-6);
    EXPECT_NEAR(tags.value("GPS:GPSLongitude", 999.0), std::fabs(c.longitude), 1e-6);
    EXPECT_EQ(tags.value("GPS:GPSLatitudeRef", ""), c.latitude < 0 ? "S" : "N");
    EXPECT_EQ(tags.value("GPS:GPSLongitudeRef", ""), c.longitude < 0 ? "W" : "E");
    EXPECT_EQ(tags.value("GPS:GPSVersionID", ""), "2 2 0 0");
    EXPECT_EQ(tags.value("GPS:GPSImgDirectionRef", ""), "T");
    // The table has two decimals, so the tolerance covers its rounding: 2.0 radians are 114.5916
    // degrees and stand there as 114.59. A negative azimuth gets a full turn added: -0.5 radians
    // are -28.65 degrees, read back as 331.35.
    EXPECT_NEAR(tags.value("GPS:GPSImgDirection", -1.0), c.direction, 0.006);
    EXPECT_EQ(tags.contains("GPS:GPSAltitude"), c.altitude) << tags.dump();
    if (c.altitude) {
        // The snapshot's altitude is cut down to whole metres, so 572.9 is read back as 572.
        // Reference 0 means above sea level.
        EXPECT_EQ(tags.value("GPS:GPSAltitude", -1.0), std::floor(c.elevation));
        EXPECT_EQ(tags.value("GPS:GPSAltitudeRef", -1), 0);
    }
    // The positions are rationals (degrees, minutes, seconds), not one decimal.
    const auto raw = devices_test::run({"exiftool", "-s3", "-b", "-GPSLatitude#", photo});
    EXPECT_FALSE(raw.empty());
    // UserComment starts with a code for its character set, which exiftool leaves out of the
    // normal value. The verbose dump shows the stored bytes, so the code can be found there.
    const auto rawComment = devices_test::run({"exiftool", "-v3", photo});
    EXPECT_NE(rawComment.find("ASCII"), std::string::npos) << "UserComment without its charset";

    // The format is printed once for each file, so the bar splits the answer into the photo's part
    // and the thumbnail's part. The third number is the JPEG quality.
    const auto identified = devices_test::run({"identify", "-format", "%w %h %Q %m|", photo, thumb});
    EXPECT_EQ(identified.substr(0, identified.find('|')), "320 240 95 JPEG");
    const std::string thumbInfo = identified.substr(identified.find('|') + 1);
    EXPECT_EQ(thumbInfo.substr(0, 6), "64 64 ");
    EXPECT_NE(thumbInfo.find("PNG"), std::string::npos);
}

// A little below pi as a float, so 2 * kPi is about 359.99998 degrees. The full_turn row expects
// 0.0 for it: a direction that rounds up to 360 has to be written as 0.
constexpr float kPi = 3.1415925f;

// The title becomes part of the test's name as well as of its folder, so it has to be unique and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotExif,
    testing::Values(
        LabelCase{"named_north_east", "Vaduz Castle", 47.1392, 9.5245, 572.9f, 2.0f, 114.59, true},
        LabelCase{"no_name", nullptr, 47.1392, 9.5245, 572.0f, 0.0f, 0.0, true},
        LabelCase{"empty_name", "", 47.1392, 9.5245, 1.0f, 0.1f, 5.73, true},
        LabelCase{"south_west_sea_level", "Cabo", -34.3568, -18.4740, 0.0f, 1.0f, 57.30, false},
        LabelCase{"below_zero", "Dead Sea", 31.5, 35.5, -430.0f, 3.0f, 171.89, false},
        LabelCase{"negative_azimuth", "West", 46.5, 7.25, 1200.5f, -0.5f, 331.35, true},
        LabelCase{"full_turn", "North", 46.5, 7.25, 800.0f, 2 * kPi, 0.0, true},
        LabelCase{"over_a_turn", "Names with ümlauts", 46.5, 7.25, 800.0f, 2 * kPi + 1.0f, 57.30,
                  true}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.title); });

TEST(SnapshotFiles, DegreesBecomeThreeRationals) {
    // 0.1392 degrees are 8.352 minutes, and the remaining 0.352 minutes are 21.12 seconds, stored
    // in ten-thousandths as 211200/10000. The sign is dropped, as the second line shows; the
    // hemisphere has to be stored separately.
    EXPECT_EQ(exifDegrees(47.1392), "47/1 8/1 211200/10000");
    EXPECT_EQ(exifDegrees(-9.5245), "9/1 31/1 282000/10000");
    EXPECT_EQ(exifDegrees(0.0), "0/1 0/1 0/10000");
}

TEST(SnapshotFiles, ThumbnailFillsTheSquareAndCutsTheOverhangEvenly) {
    // 400 x 300: scale 64/300, width 85.3, 10.7 pixels cut on each side;
    // a green band in the first 40 source columns (< 50) is cut away, one at
    // columns 360..399 (> 350) too, while the centre column keeps its colour.
    RgbaImage image = picture(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (x < 40 || x >= 360) {
                // The index is widened before multiplying so that the offset is worked out in
                // std::size_t.
                std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * 400 + x) * 4;
                p[0] = 0, p[1] = 255, p[2] = 0;
            }
    const RgbaImage thumb = ImageUtils::thumbnail(image);
    ASSERT_EQ(thumb.width, 64);
    ASSERT_EQ(thumb.height, 64);
    // Only the two outermost columns are read, at the top, the middle and the bottom. With an
    // uneven cut, one of them would show its green band.
    for (int y : {0, 32, 63})
        for (int x : {0, 63}) {
            const std::uint8_t* p = thumb.pixels.data() + (static_cast<std::size_t>(y) * 64 + x) * 4;
            EXPECT_LT(p[1], 200) << "the overhang at " << x << "," << y << " must be cut";
        }
    // The middle column shows the middle of the gradient.
    const std::uint8_t* centre = thumb.pixels.data() + (32 * 64 + 32) * 4;
    EXPECT_NEAR(centre[0], 128, 6);
    // Rows span the whole height: blue grows from top to bottom.
    EXPECT_LT(thumb.pixels[(0 * 64 + 32) * 4 + 2], 10);
    EXPECT_GT(thumb.pixels[(63 * 64 + 32) * 4 + 2], 245);
}

TEST(SnapshotFiles, FailedWriteReportsFalseButStillWritesTheThumbnail) {
    const auto folder = devices_test::freshFolder("failed_write");
    const std::string thumb = (folder / "thumb.png").string();
    std::string error;
    // The folder "missing" is not created, so the photo cannot be written. The two outputs are
    // independent: the call answers false with a message, yet the thumbnail must exist.
    EXPECT_FALSE(ImageUtils::saveImage(picture(64, 48), {}, (folder / "missing" / "x.jpg").string(),
                                       thumb, &error));
    EXPECT_NE(error.find("could not be written"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(thumb));
}

// Gives each test a folder for its JPEGs and skips without exiftool. folder_ is set only after
// that check, so write relies on SetUp having run to its end.
class LabelledExport : public testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("exiftool"))
            ORVANTA_SKIP() << "exiftool missing";
        folder_ = devices_test::freshFolder("labelled_export");
    }
    // Answers the path so that calls can be nested: the bytes of an export are written and read
    // back by exif in one expression. The temporary stream is closed before the path is returned.
    std::string write(const std::vector<std::uint8_t>& bytes, const std::string& name) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path folder_;
};

TEST_F(LabelledExport, KeepsTheSourceMetadataWithOrientationOneAndTheRenderedSize) {
    // A portrait photo stored sideways: orientation 6, 3024 x 4032 declared.
    const std::string source = write(ImageUtils::encodeJpeg(picture(120, 90)), "source.jpg");
    devices_test::run({"exiftool", "-overwrite_original", "-Orientation#=6", "-ExifIFD:ExifImageWidth=3024",
                       "-ExifIFD:ExifImageHeight=4032", "-GPSLatitude=46.5", "-GPSLatitudeRef=N",
                       "-GPSLongitude=7.25", "-GPSLongitudeRef=E", "-Make=Testmaker",
                       "-DateTimeOriginal=2024:06:21 10:00:00", source});
    // The pixels handed over are already upright, 90 x 120. Keeping orientation 6 would make a
    // viewer turn them again, and the declared 3024 x 4032 would no longer match, so these tags
    // are replaced while place, date and camera stay.
    const std::string exported = write(labelledJpegData(picture(90, 120), source), "export.jpg");
    const auto tags = exif(exported);
    EXPECT_EQ(tags.value("IFD0:Orientation", 0), 1) << tags.dump();
    EXPECT_EQ(tags.value("ExifIFD:ExifImageWidth", 0), 90);
    EXPECT_EQ(tags.value("ExifIFD:ExifImageHeight", 0), 120);
    EXPECT_EQ(tags.value("ExifIFD:UserComment", ""), "Labeled by Orvanta");
    EXPECT_NEAR(tags.value("GPS:GPSLatitude", 0.0), 46.5, 1e-6);
    EXPECT_NEAR(tags.value("GPS:GPSLongitude", 0.0), 7.25, 1e-6);
    EXPECT_EQ(tags.value("IFD0:Make", ""), "Testmaker");
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal", ""), "2024:06:21 10:00:00");
    EXPECT_EQ(devices_test::run({"identify", "-format", "%w %h", exported}), "90 120");
}

TEST_F(LabelledExport, ASourceWithoutExifBlockGetsNoComment) {
    const std::string source = write(ImageUtils::encodeJpeg(picture(60, 40)), "plain.jpg");
    // Make is stored in IFD0, so this source has metadata but no ExifIFD, the block in which the
    // comment would stand.
    devices_test::run({"exiftool", "-overwrite_original", "-Make=Only", source});
    const std::string exported = write(labelledJpegData(picture(60, 40), source), "export.jpg");
    const auto tags = exif(exported);
    EXPECT_EQ(tags.value("IFD0:Make", ""), "Only");
    EXPECT_FALSE(tags.contains("ExifIFD:UserComment")) << tags.dump();
}

TEST_F(LabelledExport, WhatTheSourceLacksComesFromThePhotosFacts) {
    // An imported photo's file has no metadata; its sidecar knows where,
    // when and which way it was taken.
    PhotoFacts facts{-33.5, -70.25, 2450.6f, exifUtcText(1120300708), 3.0};
    const std::string bare = write(ImageUtils::encodeJpeg(picture(60, 40)), "bare.jpg");
    auto tags = exif(write(labelledJpegData(picture(60, 40), bare, facts), "bare-export.jpg"));
    // The Composite tags join the number and its Ref letter into a signed value, so this also
    // proves that S and W were written.
    EXPECT_NEAR(tags.value("Composite:GPSLatitude", 0.0), -33.5, 1e-6) << tags.dump();
    EXPECT_NEAR(tags.value("Composite:GPSLongitude", 0.0), -70.25, 1e-6);
    // Here the altitude is rounded, 2450.6 to 2451, unlike the snapshot label, which is cut down.
    EXPECT_EQ(tags.value("GPS:GPSAltitude", 0.0), 2451);
    EXPECT_EQ(tags.value("GPS:GPSImgDirection", 0.0), 3.0);
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal", ""), "2005:07:02 10:38:28");
    // The time comes from the facts, which are in UTC, so the export can state the offset along
    // with the date.
    EXPECT_EQ(tags.value("ExifIFD:OffsetTimeOriginal", ""), "+00:00");

    // What the source has stays as it was; a direction not known is not made up.
    const std::string own = write(ImageUtils::encodeJpeg(picture(60, 40)), "own.jpg");
    devices_test::run({"exiftool", "-overwrite_original", "-GPSLatitude=46.5", "-GPSLatitudeRef=N",
                       "-GPSLongitude=7.25", "-GPSLongitudeRef=E",
                       "-DateTimeOriginal=2024:06:21 10:00:00", own});
    // The facts still hold another place and date, so the checks below show that the source's own
    // values win over them.
    facts.directionDegrees.reset();
    tags = exif(write(labelledJpegData(picture(60, 40), own, facts), "own-export.jpg"));
    EXPECT_NEAR(tags.value("GPS:GPSLatitude", 0.0), 46.5, 1e-6) << tags.dump();
    EXPECT_NEAR(tags.value("GPS:GPSLongitude", 0.0), 7.25, 1e-6);
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal", ""), "2024:06:21 10:00:00");
    // The camera said nothing of its time zone: no offset is made up.
    EXPECT_FALSE(tags.contains("ExifIFD:OffsetTimeOriginal")) << tags.dump();
    EXPECT_FALSE(tags.contains("GPS:GPSImgDirection"));
}

TEST_F(LabelledExport, AnImportedPhotoKeepsItsFilesMetadataTrueOfItsUprightPixels) {
    // A photo stored sideways (orientation 6 in EXIF and XMP) with its
    // camera, its dates without a time zone and an embedded thumbnail.
    const std::string thumb = write(ImageUtils::encodeJpeg(picture(16, 12)), "thumb.jpg");
    const std::string source = write(ImageUtils::encodeJpeg(picture(120, 90)), "camera.jpg");
    devices_test::run({"exiftool", "-overwrite_original", "-Orientation#=6", "-XMP-tiff:Orientation#=6",
                       "-Make=Testmaker", "-Model=Model 7", "-CreateDate=2023:02:03 04:05:06",
                       "-DateTimeOriginal=2023:02:03 04:05:06", "-ThumbnailImage<=" + thumb, source});
    // Makes sure the thumbnail really got into the source; without this, its absence after the
    // import would prove nothing.
    ASSERT_TRUE(exif(source).contains("IFD1:ThumbnailImage")) << exif(source).dump();
    const std::vector<std::uint8_t> upright = ImageUtils::encodeJpeg(picture(90, 120));
    // The new pixels and their size are passed in, and the source file serves only for its
    // metadata.
    const std::string imported = write(importedJpegData(upright, 90, 120, source), "OV_00001.jpg");
    const auto tags = exif(imported);
    EXPECT_EQ(tags.value("IFD0:Make", ""), "Testmaker") << tags.dump();
    EXPECT_EQ(tags.value("IFD0:Model", ""), "Model 7");
    EXPECT_EQ(tags.value("ExifIFD:CreateDate", ""), "2023:02:03 04:05:06");
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal", ""), "2023:02:03 04:05:06");
    EXPECT_FALSE(tags.contains("ExifIFD:OffsetTimeOriginal"));
    EXPECT_EQ(tags.value("IFD0:Orientation", 0), 1);
    // Orientation is stored twice, in EXIF and in XMP, and both have to say 1, or a reader of the
    // other block would turn the upright pixels again.
    EXPECT_EQ(tags.value("XMP-tiff:Orientation", 0), 1);
    EXPECT_EQ(tags.value("ExifIFD:ExifImageWidth", 0), 90);
    EXPECT_EQ(tags.value("ExifIFD:ExifImageHeight", 0), 120);
    // The embedded thumbnail belongs to the sideways picture, so it is dropped. The label comment
    // is not added on import either.
    EXPECT_FALSE(tags.contains("IFD1:ThumbnailImage"));
    EXPECT_FALSE(tags.contains("ExifIFD:UserComment"));
    EXPECT_EQ(devices_test::run({"identify", "-format", "%w %h", imported}), "90 120");

    // And the labelled copy saved from it keeps them too.
    const PhotoFacts facts{47.1, 9.5, 0.0f, exifUtcText(1675397106), std::nullopt};
    const auto saved = exif(write(labelledJpegData(picture(90, 120), imported, facts), "saved.jpg"));
    EXPECT_EQ(saved.value("IFD0:Make", ""), "Testmaker") << saved.dump();
    EXPECT_EQ(saved.value("IFD0:Model", ""), "Model 7");
    EXPECT_EQ(saved.value("ExifIFD:CreateDate", ""), "2023:02:03 04:05:06");
    EXPECT_FALSE(saved.contains("ExifIFD:OffsetTimeOriginal"));
    EXPECT_NEAR(saved.value("Composite:GPSLatitude", 0.0), 47.1, 1e-6);
}

TEST_F(LabelledExport, AMissingSourceGivesThePlainJpeg) {
    // A source that cannot be found is not an error: the call still returns a JPEG, beginning with
    // the marker FF D8, just without the tags.
    const auto bytes = labelledJpegData(picture(60, 40), (folder_ / "gone.jpg").string());
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    const auto tags = exif(write(bytes, "plain-export.jpg"));
    EXPECT_FALSE(tags.contains("IFD0:Orientation")) << tags.dump();
    EXPECT_FALSE(tags.contains("ExifIFD:UserComment"));
}

}  // namespace
