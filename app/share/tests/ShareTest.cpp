#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ShareTestSupport.h"
#include "base/BuildTree.h"
#include "base/ImageDecoding.h"
#include "share/HandOverLink.h"
#include "share/PhotoHandOver.h"
#include "share/SharedPhoto.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"

namespace fs = std::filesystem;
using namespace sharetest;

namespace {

std::string shareProgram() {
    return buildtree::binaryDir() + "/" ORVANTA_SHARE_PROGRAM_IN_BUILD;
}

class ShareFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("share-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

SharedPhotoInfo infoOf(const fs::path& path) {
    const std::string bytes = readFile(path);
    return readSharedPhotoInfo(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

const std::vector<std::string> kSwiss{
    "-GPSLatitude=46.558", "-GPSLatitudeRef=N", "-GPSLongitude=8.0165", "-GPSLongitudeRef=E",
    "-GPSImgDirection=127.5", "-DateTimeOriginal=2023:07:14 09:41:07"};

}  // namespace

// Python's repr of the float, which the link's numbers follow, is the oracle.
TEST(HandOverNumber, WritesWhatPythonsReprWrites) {
    const std::vector<double> values{
        static_cast<float>(46.558), static_cast<float>(8.0165), -static_cast<double>(static_cast<float>(33.8568)),
        static_cast<float>(151.2153), static_cast<float>(0.00005), 127.5, 60.0, 0.0, -0.0, 1e16,
        1e15, 123456789.0, 0.0001, 0.00011, 1e-5, -1e-7, 1.5e300, 5e-324, 179.99999999999997,
        static_cast<float>(46.537222), 100.0, -180.0, 0.1, 2.5e-05};
    std::string script = "import sys\nfor line in sys.stdin: print(repr(float.fromhex(line.strip())))\n";
    const fs::path in = fs::temp_directory_path() / ("repr-in-" + std::to_string(::getpid()));
    const fs::path out = fs::temp_directory_path() / ("repr-out-" + std::to_string(::getpid()));
    {
        std::ofstream file(in);
        for (double v : values) {
            char hex[64];
            std::snprintf(hex, sizeof hex, "%a", v);
            file << hex << "\n";
        }
    }
    if (run({"sh", "-c", "python3 -c \"$0\" < \"$1\" > \"$2\"", script, in.string(), out.string()}) != 0)
        ORVANTA_SKIP() << "python3 is not there";
    std::istringstream expected(readFile(out));
    for (double v : values) {
        std::string line;
        std::getline(expected, line);
        EXPECT_EQ(handOverNumber(v), line) << "value " << v;
    }
    fs::remove(in);
    fs::remove(out);
}

TEST(HandOverDate, KeepsTheWallClockDigitsOfValidDatesOnly) {
    struct Row {
        const char* exif;
        const char* link;  // "" = no date key
    };
    const Row rows[] = {
        {"2023:07:14 09:41:07", "2023-07-14T09:41:07Z"},
        {"2024:02:29 23:59:59", "2024-02-29T23:59:59Z"},
        {"2023:02:29 12:00:00", ""},
        {"2023:13:01 12:00:00", ""},
        {"2023:07:14 24:00:00", ""},
        {"2023:07:14 09:60:00", ""},
        {"2023-07-14 09:41:07", ""},
        {"2023:07:14 09:41", ""},
        {"0000:00:00 00:00:00", ""},
        {"    :  :     :  :  ", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(handOverDate(row.exif).value_or(""), row.link) << row.exif;
}

TEST_F(ShareFolder, PhotosMadeWithExiftoolGiveTheLinksByteForByte) {
    if (!have("exiftool") || !have("convert"))
        ORVANTA_SKIP() << "exiftool or ImageMagick is not installed";
    struct Row {
        const char* name;
        std::vector<std::string> tags;
        const char* link;
    };
    const std::string date = "-DateTimeOriginal=2023:07:14 09:41:07";
    const std::vector<Row> rows{
        {"swiss", kSwiss,
         "orvanta://?image=true&lat=46.55799865722656&lng=8.016500473022461&azi=127.5&fov=60.0&"
         "date=2023-07-14T09:41:07Z"},
        {"nogps", {date}, "orvanta://?image=true&date=2023-07-14T09:41:07Z"},
        {"sydney",
         {"-GPSLatitude=33.8568", "-GPSLatitudeRef=S", "-GPSLongitude=151.2153",
          "-GPSLongitudeRef=E"},
         "orvanta://?image=true&lat=-33.8568000793457&lng=151.21530151367188&azi=0.0&fov=60.0"},
        {"equator",
         {"-GPSLatitude=0", "-GPSLatitudeRef=N", "-GPSLongitude=8.0165", "-GPSLongitudeRef=W",
          date},
         "orvanta://?image=true&lat=0.0&lng=-8.016500473022461&azi=0.0&fov=60.0&"
         "date=2023-07-14T09:41:07Z"},
        {"nullisland",
         {"-GPSLatitude=0", "-GPSLatitudeRef=N", "-GPSLongitude=0", "-GPSLongitudeRef=E", date},
         "orvanta://?image=true&date=2023-07-14T09:41:07Z"},
        {"lowerrefs",
         {"-GPSLatitude=33.8568", "-GPSLatitudeRef#=s", "-GPSLongitude=151.2153",
          "-GPSLongitudeRef#=w"},
         "orvanta://?image=true&lat=-33.8568000793457&lng=-151.21530151367188&azi=0.0&fov=60.0"},
        {"noref", {"-GPSLatitude=46.558", "-GPSLongitude=8.0165", "-GPSLongitudeRef=E", date},
         "orvanta://?image=true&date=2023-07-14T09:41:07Z"},
        {"tiny",
         {"-GPSLatitude=0.00005", "-GPSLatitudeRef=N", "-GPSLongitude=0", "-GPSLongitudeRef=E"},
         "orvanta://?image=true&lat=4.999999873689376e-05&lng=0.0&azi=0.0&fov=60.0"},
        {"baddate", {"-DateTimeOriginal=2023:02:30 10:00:00"}, "orvanta://?image=true"},
        // When it was taken, in UTC by its own offset; then when it was
        // digitised; then its last change.
        {"east", {date, "-OffsetTimeOriginal=+02:00", "-OffsetTime=-09:00"},
         "orvanta://?image=true&date=2023-07-14T07:41:07Z"},
        {"westmidnight", {"-DateTimeOriginal=2023:12:31 20:41:07", "-OffsetTimeOriginal=-05:30"},
         "orvanta://?image=true&date=2024-01-01T02:11:07Z"},
        {"badoffset", {date, "-OffsetTimeOriginal=2 hours"},
         "orvanta://?image=true&date=2023-07-14T09:41:07Z"},
        {"takenbeforechanged", {"-ModifyDate=2024:01:02 03:04:05", date},
         "orvanta://?image=true&date=2023-07-14T09:41:07Z"},
        {"digitised",
         {"-ModifyDate=2024:01:02 03:04:05", "-CreateDate=2023:07:14 09:41:08",
          "-OffsetTimeDigitized=+01:00"},
         "orvanta://?image=true&date=2023-07-14T08:41:08Z"},
        {"changedonly", {"-ModifyDate=2024:01:02 03:04:05", "-OffsetTime=-01:00"},
         "orvanta://?image=true&date=2024-01-02T04:04:05Z"},
        {"nothing", {}, "orvanta://?image=true"},
    };
    for (const Row& row : rows) {
        const fs::path photo = dir_ / (std::string(row.name) + ".jpg");
        ASSERT_TRUE(makePhoto(photo, row.tags)) << row.name;
        const SharedPhotoInfo info = infoOf(photo);
        EXPECT_TRUE(info.readable) << row.name;
        EXPECT_EQ(handOverLink(info), row.link) << row.name;
    }
}

TEST_F(ShareFolder, RealPhotosOfTheSampleCollectionReadAsExiftoolReadsThem) {
    const fs::path photo = fs::path(buildtree::sharedDir()) / "data/exif/goexif/has-lens-info.jpg";
    if (!fs::exists(photo))
        ORVANTA_SKIP() << "no shared photos";
    // exiftool: 59.3325472222222 N, 18.0649416666667 E, 104.7371429 T, 2014:09:01 15:03:47.
    const SharedPhotoInfo info = infoOf(photo);
    EXPECT_EQ(info.latitude, static_cast<double>(static_cast<float>(59.3325472222222)));
    EXPECT_EQ(info.longitude, static_cast<double>(static_cast<float>(18.0649416666667)));
    EXPECT_EQ(info.azimuth, static_cast<double>(static_cast<float>(104.7371429)));
    EXPECT_EQ(info.date, "2014-09-01T15:03:47Z");
}

// Every photo of the sample collection is dated as exiftool reads it: the
// first valid of the time taken, digitised and last changed, moved to UTC
// by the offset that belongs to it (worked out by Python, not by this
// program's reader).
TEST_F(ShareFolder, RealPhotosAreDatedByWhenTheyWereTakenInUtc) {
    const fs::path collection = fs::path(buildtree::sharedDir()) / "data/exif";
    if (!fs::exists(collection))
        ORVANTA_SKIP() << "no shared photos";
    if (!have("exiftool") || !have("python3"))
        ORVANTA_SKIP() << "exiftool or python3 is not installed";
    const std::string script = R"(
import datetime, json, re, subprocess, sys
records = json.loads(subprocess.run(
    ['exiftool', '-j', '-r', '-ext', 'jpg', '-EXIF:DateTimeOriginal', '-EXIF:OffsetTimeOriginal',
     '-EXIF:CreateDate', '-EXIF:OffsetTimeDigitized', '-EXIF:ModifyDate', '-EXIF:OffsetTime',
     sys.argv[1]], capture_output=True, text=True).stdout)
for record in records:
    date = ''
    for field, offset in (('DateTimeOriginal', 'OffsetTimeOriginal'),
                          ('CreateDate', 'OffsetTimeDigitized'), ('ModifyDate', 'OffsetTime')):
        try:
            taken = datetime.datetime.strptime(str(record.get(field, '')), '%Y:%m:%d %H:%M:%S')
        except ValueError:
            continue
        shift = re.fullmatch(r'([+-])(\d\d):(\d\d)', str(record.get(offset, '')))
        if shift:
            minutes = int(shift[2]) * 60 + int(shift[3])
            taken -= datetime.timedelta(minutes=minutes if shift[1] == '+' else -minutes)
        date = taken.strftime('%Y-%m-%dT%H:%M:%SZ')
        break
    print(record['SourceFile'] + '\t' + date)
)";
    const fs::path out = dir_ / "reference.txt";
    ASSERT_EQ(run({"python3", "-c", script, collection.string()}, out.string()), 0);
    std::istringstream lines(readFile(out));
    std::string line;
    int photos = 0, offsets = 0, changedOnly = 0;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const fs::path photo = line.substr(0, tab);
        const std::string expected = line.substr(tab + 1);
        EXPECT_EQ(infoOf(photo).date, expected) << photo;
        ++photos;
        if (photo.filename() == "DSCN0012.jpg") {
            EXPECT_EQ(expected, "2008-10-22T16:29:49Z") << "taken on 22 October, changed on 1 November";
        }
        offsets += photo.filename() == "HMD_Nokia_8.3_5G.jpg" && expected == "2022-08-14T11:12:31Z";
        changedOnly += photo.filename() == "67-0_length_string.jpg" && expected == "2016-09-12T10:05:31Z";
    }
    EXPECT_GE(photos, 15);
    // The collection's photo with an offset from UTC and the one dated only
    // by its last change were both compared.
    EXPECT_EQ(offsets, 1);
    EXPECT_EQ(changedOnly, 1);
}

TEST(SharedPhoto, BytesThatAreNoImageAreNotReadable) {
    const std::string junk = "this is no photo at all";
    EXPECT_FALSE(readSharedPhotoInfo(std::span(
                     reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()))
                     .readable);
    EXPECT_FALSE(readSharedPhotoInfo({}).readable);
}

/// The program end to end: the photo's bytes in the shared folder and the
/// link as the one argument of the started program, in any time zone.
class ShareProgram : public ShareFolder {
protected:
    void SetUp() override {
        ShareFolder::SetUp();
        fake_ = dir_ / "fake-orvanta";
        args_ = dir_ / "args";
        std::ofstream script(fake_);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << args_.string()
               << ".tmp && mv " << args_.string() << ".tmp " << args_.string() << "\n";
        script.close();
        fs::permissions(fake_, fs::perms::owner_all);
    }
    int share(const fs::path& photo, const std::string& zone, const fs::path& dataHome) {
        return run({"env", "XDG_DATA_HOME=" + dataHome.string(), "TZ=" + zone,
                    "ORVANTA_PROGRAM=" + fake_.string(), shareProgram(), photo.string()});
    }
    /// The started program's arguments (waits for the detached start).
    std::string startedWith() {
        waitUntil([this] { return fs::exists(args_); });
        return readFile(args_);
    }
    fs::path fake_, args_;
};

TEST_F(ShareProgram, CopiesTheBytesAndStartsTheApplicationWithTheLink) {
    if (!have("exiftool") || !have("convert"))
        ORVANTA_SKIP() << "exiftool or ImageMagick is not installed";
    const fs::path photo = dir_ / "photo.jpg";
    ASSERT_TRUE(makePhoto(photo, kSwiss));
    for (const std::string zone : {"UTC", "Pacific/Auckland", "America/Los_Angeles"}) {
        fs::remove(args_);
        ASSERT_EQ(share(photo, zone, dir_ / "data"), 0) << zone;
        EXPECT_EQ(startedWith(),
                  "orvanta://?image=true&lat=46.55799865722656&lng=8.016500473022461&azi=127.5&"
                  "fov=60.0&date=2023-07-14T09:41:07Z\n")
            << zone;
        EXPECT_EQ(readFile(dir_ / "data/orvanta/shared/ovshareimage.data"), readFile(photo));
    }
    // A second share replaces the first photo.
    const fs::path second = dir_ / "second.jpg";
    ASSERT_TRUE(makePhoto(second, {}, "40x20"));
    fs::remove(args_);
    ASSERT_EQ(share(second, "UTC", dir_ / "data"), 0);
    EXPECT_EQ(startedWith(), "orvanta://?image=true\n");
    EXPECT_EQ(readFile(dir_ / "data/orvanta/shared/ovshareimage.data"), readFile(second));
}

// A HEIC as heif-enc writes it (its EXIF item where exiv2 alone does not
// find it) hands over its date, position and direction as exiftool reads
// them from the HEIC itself.
TEST_F(ShareProgram, AHeicFromHeifEncHandsOverWhatExiftoolReadsInIt) {
    for (const char* tool : {"exiftool", "convert", "heif-enc"})
        if (!have(tool))
            ORVANTA_SKIP() << tool << " is not installed";
    const fs::path jpeg = dir_ / "source.jpg", heic = dir_ / "photo.heic";
    ASSERT_TRUE(makePhoto(
        jpeg,
        {"-GPSLatitude=45.0312", "-GPSLatitudeRef=S", "-GPSLongitude=168.6626",
         "-GPSLongitudeRef=E", "-GPSImgDirection=123.5", "-DateTimeOriginal=2019:08:03 06:12:30"},
        "64x48"));
    ASSERT_EQ(run({"heif-enc", "-q", "50", jpeg.string(), "-o", heic.string()}), 0);
    const fs::path read = dir_ / "exiftool.txt";
    ASSERT_EQ(run({"exiftool", "-n", "-p",
                   "$GPSLatitude $GPSLongitude $GPSImgDirection $DateTimeOriginal", heic.string()},
                  read.string()),
              0);
    std::istringstream fields(readFile(read));
    double latitude = 0, longitude = 0, direction = 0;
    std::string day, time;
    fields >> latitude >> longitude >> direction >> day >> time;
    // The HEIC carries what was written into the JPEG.
    ASSERT_NEAR(latitude, -45.0312, 1e-6);
    ASSERT_NEAR(longitude, 168.6626, 1e-6);
    ASSERT_EQ(direction, 123.5);
    ASSERT_EQ(day + " " + time, "2019:08:03 06:12:30");

    const std::string expected =
        "orvanta://?image=true&lat=" + handOverNumber(static_cast<float>(latitude)) +
        "&lng=" + handOverNumber(static_cast<float>(longitude)) +
        "&azi=" + handOverNumber(static_cast<float>(direction)) +
        "&fov=60.0&date=2019-08-03T06:12:30Z\n";
    ASSERT_EQ(share(heic, "UTC", dir_ / "data"), 0);
    EXPECT_EQ(startedWith(), expected);
    EXPECT_EQ(readFile(dir_ / "data/orvanta/shared/ovshareimage.data"), readFile(heic));
    // Its size is the picture's, for the pixel limit.
    const SharedPhotoInfo info = infoOf(heic);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
}

TEST_F(ShareProgram, APhotoThatCannotBeCopiedDoesNotStartTheApplication) {
    if (!have("convert"))
        ORVANTA_SKIP() << "ImageMagick is not installed";
    const fs::path photo = dir_ / "photo.jpg";
    ASSERT_TRUE(makePhoto(photo, {}));
    // The shared folder cannot be made: a file stands where it would go.
    fs::create_directories(dir_ / "blocked/orvanta");
    std::ofstream(dir_ / "blocked/orvanta/shared") << "in the way";
    // A program the share starts outlives it: as the share's subreaper this
    // test becomes its parent, so a start cannot go unseen, however late
    // the started program would run.
    const ChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.active());
    EXPECT_EQ(share(photo, "UTC", dir_ / "blocked"), 1);
    // Neither does a file that holds no image, nor one that is not there.
    std::ofstream(dir_ / "text.jpg") << "no image";
    EXPECT_EQ(share(dir_ / "text.jpg", "UTC", dir_ / "data"), 1);
    EXPECT_EQ(share(dir_ / "missing.jpg", "UTC", dir_ / "data"), 1);
    EXPECT_EQ(subreaper.orphans(), 0);
    EXPECT_FALSE(fs::exists(args_));
    EXPECT_FALSE(fs::exists(dir_ / "data/orvanta/shared/ovshareimage.data"));
    // The watch sees a start: a good share's program becomes this test's.
    ASSERT_EQ(share(photo, "UTC", dir_ / "data"), 0);
    EXPECT_EQ(subreaper.orphans(), 1);
}

// The copy in the shared folder is the owner's alone, whatever the source's
// mode, and stays so when a later share replaces it.
TEST_F(ShareProgram, TheCopyIsReadableByItsOwnerOnly) {
    if (!have("convert"))
        ORVANTA_SKIP() << "ImageMagick is not installed";
    const fs::path photo = dir_ / "photo.jpg";
    ASSERT_TRUE(makePhoto(photo, {}));
    const fs::path copy = dir_ / "data/orvanta/shared/ovshareimage.data";
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                                 fs::perms::owner_read}) {
        fs::permissions(photo, mode);
        fs::remove(args_);
        ASSERT_EQ(share(photo, "UTC", dir_ / "data"), 0);
        EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        // The detached start writes into the test folder: let it finish
        // before the next share or the clean-up.
        EXPECT_FALSE(startedWith().empty());
    }
}

namespace {

/// A JPEG whose frame header declares `width` x `height` pixels (three
/// components), with no image data after it: a forged photo.
std::string jpegDeclaring(unsigned width, unsigned height) {
    const unsigned char bytes[] = {
        0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08, static_cast<unsigned char>(height >> 8),
        static_cast<unsigned char>(height), static_cast<unsigned char>(width >> 8),
        static_cast<unsigned char>(width), 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11,
        0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00,
        0x00, 0xff, 0xd9};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

// The hand-over refuses what the application's decoder would refuse.
static_assert(PhotoHandOver::kMaxPhotoBytes == kMaxPhotoBytes);
static_assert(PhotoHandOver::kMaxPhotoPixels == kMaxPhotoPixels);

// A file larger than the application takes, or a picture of more pixels, is
// refused before anything is copied or started; one at the pixel limit goes.
TEST_F(ShareProgram, PhotosBeyondTheApplicationsLimitsAreRefused) {
    if (!have("convert"))
        ORVANTA_SKIP() << "ImageMagick is not installed";
    const fs::path big = dir_ / "big.jpg";
    ASSERT_TRUE(makePhoto(big, {}));
    fs::resize_file(big, PhotoHandOver::kMaxPhotoBytes + 1);  // sparse: nothing is written
    const fs::path output = dir_ / "output.txt";
    auto shareQuoted = [&](const fs::path& photo) {
        return run({"env", "XDG_DATA_HOME=" + (dir_ / "data").string(),
                    "ORVANTA_PROGRAM=" + fake_.string(), shareProgram(), photo.string()},
                   output.string());
    };
    EXPECT_EQ(shareQuoted(big), 1);
    EXPECT_EQ(readFile(output), "Error: " + big.string() + " is larger than 128 MB\n");

    const fs::path wide = dir_ / "wide.jpg";
    std::ofstream(wide, std::ios::binary) << jpegDeclaring(20000, 10001);  // 200,020,000 pixels
    EXPECT_EQ(shareQuoted(wide), 1);
    EXPECT_EQ(readFile(output), "Error: " + wide.string() + " is too large (20000x10001 pixels)\n");
    // Refused before the start: nothing can have been started later either.
    EXPECT_FALSE(fs::exists(args_));
    EXPECT_FALSE(fs::exists(dir_ / "data/orvanta/shared/ovshareimage.data"));

    std::ofstream(wide, std::ios::binary) << jpegDeclaring(20000, 10000);  // the limit itself
    EXPECT_EQ(shareQuoted(wide), 0);
    EXPECT_EQ(startedWith(), "orvanta://?image=true\n");
    EXPECT_EQ(readFile(dir_ / "data/orvanta/shared/ovshareimage.data"), readFile(wide));
}
