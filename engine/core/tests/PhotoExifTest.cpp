/*
 * Checks what readExifDateTime, readExifLocation and readExifCameraInfo make of photos whose
 * metadata is known. The first tests write tiny JPEGs with Exiv2 into a temporary folder and cover
 * the choice of date field, UTC offsets, coordinates, damaged files and parallel reads. The later
 * ones run exiftool on whole photos and compare its JSON with the engine's answers; they skip when
 * a tool they need is absent. Dates are compared as text in UTC, and a missing position shows as
 * LatLng::invalidValue.
 */
#include "base/BuildTree.h"
#include "core/PhotoExif.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// A folder of fixture photos for one test, removed afterwards.
class ExifFixtures {
public:
    // The process id keeps parallel test processes apart. Two fixtures alive in one process would
    // share the folder, and the first destroyed would delete it for both, so a test creates just
    // one.
    ExifFixtures()
        : dir_(fs::temp_directory_path() / ("orvanta_exif_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    ~ExifFixtures() { fs::remove_all(dir_); }

    // Writes data to a file in the folder and returns its path, replacing an earlier file of that
    // name. The temporary stream closes at the end of the statement, so the content is written out
    // before a reader opens it.
    std::string bytes(const std::string& name, const std::vector<unsigned char>& data) const {
        const auto path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path;
    }

    /// A JPEG with just the given EXIF fields (key -> value text, written
    /// with the field's standard type).
    std::string photo(const std::string& name,
                      const std::map<std::string, std::string>& fields) const {
        const auto path = bytes(name, {0xFF, 0xD8, 0xFF, 0xD9});
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        for (const auto& [key, value] : fields) {
            image->exifData()[key] = value;
        }
        image->writeMetadata();
        return path;
    }

private:
    fs::path dir_;
};

std::string dateText(const std::shared_ptr<DateTime>& date) {
    return date ? date->toString() : "(none)";
}

const std::string kLatitude = "Exif.GPSInfo.GPSLatitude";
const std::string kLatitudeRef = "Exif.GPSInfo.GPSLatitudeRef";
const std::string kLongitude = "Exif.GPSInfo.GPSLongitude";
const std::string kLongitudeRef = "Exif.GPSInfo.GPSLongitudeRef";
// Each date below has an offset field of its own: kOriginalOffset for kOriginal, kDigitizedOffset
// for kDigitized, kOffset for kDateTime.
const std::string kDateTime = "Exif.Image.DateTime";
const std::string kOriginal = "Exif.Photo.DateTimeOriginal";
const std::string kOriginalOffset = "Exif.Photo.OffsetTimeOriginal";
const std::string kDigitized = "Exif.Photo.DateTimeDigitized";
const std::string kDigitizedOffset = "Exif.Photo.OffsetTimeDigitized";
const std::string kOffset = "Exif.Photo.OffsetTime";

}  // namespace

TEST(PhotoExifTest, DateFieldChoice) {
    ExifFixtures fixtures;
    // The dates are tried in the order original, digitised, last change, and the first that parses
    // is used with its own offset alone. The offset is subtracted to reach UTC: 08:09:10 at +02:00
    // gives 06:09:10, and 20:09:10 at -05:30 gives 01:39:10 on the next day. The 1969 row makes
    // sure a time before the epoch is not taken for a missing one.
    struct Case {
        const char* name;
        std::map<std::string, std::string> fields;
        std::string expected;
    } cases[] = {
        {"both fields: the time taken wins",
         {{kDateTime, "2020:01:02 03:04:05"}, {kOriginal, "2019:06:07 08:09:10"}},
         "07-06-2019 08:09:10"},
        {"taken two hours east of UTC",
         {{kDateTime, "2020:01:02 03:04:05"}, {kOriginal, "2019:06:07 08:09:10"},
          {kOriginalOffset, "+02:00"}},
         "07-06-2019 06:09:10"},
        {"taken west of UTC, across midnight",
         {{kOriginal, "2019:06:07 20:09:10"}, {kOriginalOffset, "-05:30"}},
         "08-06-2019 01:39:10"},
        {"an offset of another field does not move it",
         {{kOriginal, "2019:06:07 08:09:10"}, {kOffset, "+02:00"}},
         "07-06-2019 08:09:10"},
        {"a malformed offset leaves it in UTC",
         {{kOriginal, "2019:06:07 08:09:10"}, {kOriginalOffset, "2 hours"}},
         "07-06-2019 08:09:10"},
        {"empty time taken: digitised",
         {{kDateTime, "2020:01:02 03:04:05"}, {kOriginal, ""},
          {kDigitized, "2019:06:07 08:09:11"}, {kDigitizedOffset, "+01:00"}},
         "07-06-2019 07:09:11"},
        {"malformed time taken, no digitised: the last change",
         {{kDateTime, "2020:01:02 03:04:05"}, {kOriginal, "yesterday"}, {kOffset, "-01:00"}},
         "02-01-2020 04:04:05"},
        {"only the original", {{kOriginal, "2019:06:07 08:09:10"}}, "07-06-2019 08:09:10"},
        {"dashes in the date", {{kDateTime, "2020-01-02 03:04:05"}}, "(none)"},
        {"dashes in both",
         {{kDateTime, "2020-01-02 03:04:05"}, {kOriginal, "2019-06-07 08:09:10"}},
         "(none)"},
        {"no date fields", {{"Exif.Image.Make", "Orvanta"}}, "(none)"},
        {"before 1970", {{kDateTime, "1969:12:31 23:59:59"}}, "31-12-1969 23:59:59"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const auto path = fixtures.photo("date" + std::to_string(i++) + ".jpg", c.fields);
        EXPECT_EQ(dateText(readExifDateTime(path)), c.expected) << c.name;
    }
}

TEST(PhotoExifTest, PositionFields) {
    ExifFixtures fixtures;
    // A default LatLng is what a photo without a usable position must give, in both coordinates.
    const LatLng invalid;
    // The three rationals are degrees, minutes and seconds: 46/1 33/1 54/1 is 46 + 33/60 + 54/3600
    // = 46.565. S and W make the result negative, and without a letter it stays positive.
    // Fractions may sit in the minutes, as in 22278/1000 / 60 = 0.3713. One bad coordinate voids
    // both.
    struct Case {
        const char* name;
        std::map<std::string, std::string> fields;
        LatLng expected;
    } cases[] = {
        {"north east",
         {{kLatitude, "46/1 33/1 54/1"},
          {kLatitudeRef, "N"},
          {kLongitude, "7/1 58/1 3/1"},
          {kLongitudeRef, "E"}},
         {46.565, 7.9675}},
        {"south west",
         {{kLatitude, "33/1 51/1 3600/100"},
          {kLatitudeRef, "S"},
          {kLongitude, "70/1 30/1 0/1"},
          {kLongitudeRef, "W"}},
         {-33.86, -70.5}},
        {"decimal minutes",
         {{kLatitude, "0/1 22278/1000 0/1"},
          {kLatitudeRef, "S"},
          {kLongitude, "36/1 3385/1000 0/1"},
          {kLongitudeRef, "E"}},
         {-0.3713, 36.056416666666667}},
        {"no reference letters",
         {{kLatitude, "10/1 30/1 0/1"}, {kLongitude, "20/1 15/1 0/1"}},
         {10.5, 20.25}},
        {"latitude without longitude",
         {{kLatitude, "46/1 33/1 54/1"}, {kLatitudeRef, "N"}},
         invalid},
        {"longitude without latitude",
         {{kLongitude, "7/1 58/1 3/1"}, {kLongitudeRef, "E"}},
         invalid},
        {"zero denominator",
         {{kLatitude, "46/0 33/1 54/1"}, {kLongitude, "7/1 58/1 3/1"}},
         invalid},
        {"two components", {{kLatitude, "46/1 33/1"}, {kLongitude, "7/1 58/1 3/1"}}, invalid},
        {"no GPS at all", {{kDateTime, "2020:01:02 03:04:05"}}, invalid},
    };
    int i = 0;
    for (const auto& c : cases) {
        const auto path = fixtures.photo("gps" + std::to_string(i++) + ".jpg", c.fields);
        const LatLng got = readExifLocation(path);
        EXPECT_NEAR(got.latitude, c.expected.latitude, 1e-12) << c.name;
        EXPECT_NEAR(got.longitude, c.expected.longitude, 1e-12) << c.name;
    }
}

TEST(PhotoExifTest, UnreadableFilesGiveEmptyResults) {
    ExifFixtures fixtures;
    // The first two paths name no file. In the last row the segment length 0x40 0x00 is 16384,
    // while the file has 22 bytes.
    const std::vector<std::string> paths = {
        "/nonexistent/photo.jpg",
        "",
        fs::temp_directory_path().string(),  // a folder
        fixtures.bytes("text.jpg", {'h', 'e', 'l', 'l', 'o'}),
        fixtures.bytes("empty.jpg", {}),
        fixtures.bytes("bare.jpg", {0xFF, 0xD8, 0xFF, 0xD9}),  // a JPEG without EXIF
        fixtures.bytes("soi.jpg", {0xFF, 0xD8}),
        // An APP1 segment announcing more bytes than the file has.
        fixtures.bytes("short_app1.jpg",
                       {0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 'E', 'x', 'i', 'f',  0,
                        0,    'I',  'I',  0x2A, 0x00, 0x08, 0,   0,   0,   0xFF, 0xFF}),
    };
    for (const auto& path : paths) {
        EXPECT_EQ(readExifDateTime(path), nullptr) << path;
        EXPECT_EQ(readExifLocation(path).latitude, LatLng::invalidValue) << path;
    }
}

TEST(PhotoExifTest, TruncatedAndGarbledPhotosNeverCrash) {
    ExifFixtures fixtures;
    const auto good = fixtures.photo("good.jpg", {{kDateTime, "2020:01:02 03:04:05"},
                                                  {kLatitude, "46/1 33/1 54/1"},
                                                  {kLatitudeRef, "N"},
                                                  {kLongitude, "7/1 58/1 3/1"},
                                                  {kLongitudeRef, "E"}});
    std::ifstream in(good, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    // A bare JPEG has 4 bytes, so this shows that the EXIF block was written; it also keeps the
    // unsigned bytes.size() - 6 below from wrapping.
    ASSERT_GT(bytes.size(), 100u);

    // Every truncation gives either nothing or the true values.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto path = fixtures.bytes(
            "cut.jpg", std::vector<unsigned char>(bytes.begin(), bytes.begin() + long(length)));
        const auto date = readExifDateTime(path);
        if (date) {
            EXPECT_EQ(date->toString(), "02-01-2020 03:04:05") << "cut at " << length;
        }
        const LatLng position = readExifLocation(path);
        if (position.latitude != LatLng::invalidValue) {
            EXPECT_NEAR(position.latitude, 46.565, 1e-9) << "cut at " << length;
        }
    }

    // Garbled bytes anywhere in the EXIF block: any result, but no crash.
    std::uint32_t seed = 2024;
    for (int round = 0; round < 300; ++round) {
        auto garbled = bytes;
        for (int k = 0; k < 4; ++k) {
            // Unsigned 32-bit arithmetic wraps by definition, so the fixed start value gives the
            // same sequence in each run and a crash can be repeated.
            seed = seed * 1664525u + 1013904223u;
            // Positions run from 4 to size - 3: with 200 bytes, 4 + 0..193. The first four bytes
            // and the last two, the JPEG's start and end, stay intact, and the shift drops the low
            // bits, whose cycle is short in such a generator.
            const std::size_t at = 4 + (seed >> 8) % (bytes.size() - 6);
            garbled[at] = static_cast<unsigned char>(seed >> 3);
        }
        const auto path = fixtures.bytes("garbled.jpg", garbled);
        (void)readExifDateTime(path);
        (void)readExifLocation(path);
    }
}

TEST(PhotoExifTest, ReadsFromSeveralThreadsAtOnce) {
    ExifFixtures fixtures;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        // File i holds day i + 1 and latitude 10 + i, so a result that leaks from one thread to
        // another shows as a mismatch. The hand-written leading zero limits this to nine files.
        paths.push_back(
            fixtures.photo("thread" + std::to_string(i) + ".jpg",
                           {{kDateTime, "2020:01:0" + std::to_string(i + 1) + " 03:04:05"},
                            {kLatitude, std::to_string(10 + i) + "/1 0/1 0/1"},
                            {kLongitude, "20/1 0/1 0/1"}}));
    }
    // One counter per thread, and the vector keeps its size while they run, so no lock is needed;
    // the single check comes after the joins.
    std::vector<int> mismatches(paths.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < paths.size(); ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and lives until the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                const auto date = readExifDateTime(paths[t]);
                const LatLng position = readExifLocation(paths[t]);
                const std::string day = "0" + std::to_string(t + 1) + "-01-2020 03:04:05";
                if (!date || date->toString() != day || position.latitude != 10.0 + double(t)) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(paths.size(), 0));
}

// ---------------------------------------------------------------------------
// Real photos against exiftool.

namespace {

bool haveExiftool() {
    return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

// Runs exiftool once over the paths and returns its JSON array, one object per file. -n gives
// plain numbers, so coordinates come as signed decimal degrees. Each path is put between single
// quotes and must contain none itself.
nlohmann::json exiftoolRead(const std::vector<std::string>& paths) {
    std::string command =
        "exiftool -j -n -EXIF:DateTimeOriginal -EXIF:OffsetTimeOriginal -EXIF:CreateDate "
        "-EXIF:OffsetTimeDigitized -EXIF:ModifyDate -EXIF:OffsetTime -Composite:GPSLatitude "
        "-Composite:GPSLongitude -EXIF:GPSImgDirection";
    for (const auto& p : paths) {
        command += " '" + p + "'";
    }
    command += " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    // With exceptions switched off, bad or empty output gives a discarded value, for which
    // is_array() is false; callers must test that before using the result.
    return nlohmann::json::parse(output, nullptr, false);
}

// "YYYY:MM:DD HH:MM:SS" -> "DD-MM-YYYY HH:MM:SS", the engine's date text.
std::string engineDateText(const std::string& exif) {
    // Checks the length and the two date colons; an empty result tells utcDateText there is no
    // date.
    if (exif.size() != 19 || exif[4] != ':' || exif[7] != ':') {
        return {};
    }
    // substr(10) takes the space along: 2019:06:07 08:09:10 becomes 07-06-2019 08:09:10.
    return exif.substr(8, 2) + "-" + exif.substr(5, 2) + "-" + exif.substr(0, 4) + exif.substr(10);
}

/// The engine's date text of an EXIF date and its "+HH:MM" offset, in UTC;
/// empty when the date is not one.
std::string utcDateText(const std::string& exif, const std::string& offset) {
    const auto date = DateTime::fromExifString(exif);
    if (!date || engineDateText(exif).empty()) {
        return {};
    }
    // An offset that is not six characters long, the empty default included, leaves the date as it
    // stands, taken as UTC.
    if (offset.size() != 6) {
        return date->toString();
    }
    const int minutes = std::stoi(offset.substr(1, 2)) * 60 + std::stoi(offset.substr(4, 2));
    // The sign is inverted on the way to UTC: +02:00 takes 120 minutes off, -05:30 adds 330.
    return DateTime(date->time() - std::chrono::minutes(offset[0] == '-' ? -minutes : minutes)).toString();
}

}  // namespace

TEST(PhotoExifTest, RealPhotosMatchExiftool) {
    const fs::path dir = fs::path(buildtree::sharedDir()) / "data" / "exif";
    if (!fs::is_directory(dir)) {
        ORVANTA_SKIP() << "shared photo data not available";
    }
    if (!haveExiftool()) {
        ORVANTA_SKIP() << "exiftool not installed";
    }
    std::vector<std::string> photos;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (entry.is_regular_file() && (ext == ".jpg" || ext == ".heic" || ext == ".heif")) {
            photos.push_back(entry.path().string());
        }
    }
    ASSERT_GE(photos.size(), 10u);
    const nlohmann::json reference = exiftoolRead(photos);
    ASSERT_TRUE(reference.is_array()) << "exiftool output not readable";
    // The loop below walks exiftool's records, not photos, so a file it left out would otherwise
    // go unchecked.
    ASSERT_EQ(reference.size(), photos.size());

    // Counters for the checks at the end: without them the test could pass with both sides finding
    // nothing.
    int dates = 0, positions = 0, known = 0;
    for (const auto& record : reference) {
        const std::string path = record.at("SourceFile");
        const std::string name = fs::path(path).filename().string();

        // The time taken as exiftool reads it, moved to UTC by its offset.
        std::string expectedDate;
        // Pairs in the engine's order of preference. CreateDate and ModifyDate are exiftool's
        // names for DateTimeDigitized and DateTime. A pair whose date does not parse is passed
        // over for the next.
        for (const auto& [field, offsetField] :
             {std::pair{"DateTimeOriginal", "OffsetTimeOriginal"},
              std::pair{"CreateDate", "OffsetTimeDigitized"}, std::pair{"ModifyDate", "OffsetTime"}}) {
            expectedDate = utcDateText(record.value(field, ""), record.value(offsetField, ""));
            if (!expectedDate.empty()) {
                break;
            }
        }
        const auto date = readExifDateTime(path);
        EXPECT_EQ(date ? date->toString() : "", expectedDate) << name;
        dates += !expectedDate.empty();
        if (name == "DSCN0012.jpg") {
            // Taken on 22 October 2008; changed on 1 November.
            EXPECT_EQ(dateText(date), "22-10-2008 16:29:49");
            ++known;
        }

        const LatLng position = readExifLocation(path);
        if (name == "geodegrees_as_string.jpg") {
            // Its coordinates are free text ("52,00000,50,00000,34,01180"),
            // not the three rationals EXIF prescribes; exiftool takes the
            // first three numbers, which may well be a misreading of decimal
            // commas. No position is the honest answer.
            EXPECT_EQ(position.latitude, LatLng::invalidValue) << name;
            continue;
        }
        if (record.contains("GPSLatitude") && record.contains("GPSLongitude")) {
            EXPECT_NEAR(position.latitude, record["GPSLatitude"].get<double>(), 1e-9) << name;
            EXPECT_NEAR(position.longitude, record["GPSLongitude"].get<double>(), 1e-9) << name;
            ++positions;
        } else {
            EXPECT_EQ(position.latitude, LatLng::invalidValue) << name;
        }
    }
    // The collection has dates and positions in nearly every photo.
    EXPECT_GE(dates, 15);
    EXPECT_GE(positions, 15);
    // Exactly one file may carry that name; at 0 the fixed date above was not tested.
    EXPECT_EQ(known, 1) << "the sample taken on a day other than its last change";
}

namespace {

/// What the engine reads of a photo against what exiftool reads of it: the
/// date (moved to UTC), the position and the heading.
void expectAsExiftool(const std::string& path) {
    const nlohmann::json reference = exiftoolRead({path});
    ASSERT_TRUE(reference.is_array() && reference.size() == 1) << path;
    const nlohmann::json& record = reference[0];
    // The three fields are required so that a photo lacking one fails instead of being compared on
    // less, and because operator[] on a const object needs the key to exist. The date is taken
    // from DateTimeOriginal alone, without the fallback of the test above.
    ASSERT_TRUE(record.contains("DateTimeOriginal") && record.contains("GPSLatitude") &&
                record.contains("GPSImgDirection"))
        << "exiftool reads no date, position or heading in " << path;
    const auto date = readExifDateTime(path);
    EXPECT_EQ(dateText(date), utcDateText(record["DateTimeOriginal"],
                                          record.value("OffsetTimeOriginal", "")))
        << path;
    const LatLng position = readExifLocation(path);
    EXPECT_NEAR(position.latitude, record["GPSLatitude"].get<double>(), 1e-9) << path;
    EXPECT_NEAR(position.longitude, record["GPSLongitude"].get<double>(), 1e-9) << path;
    const ExifCameraInfo camera = readExifCameraInfo(path);
    ASSERT_TRUE(camera.heading.has_value()) << path;
    EXPECT_NEAR(*camera.heading, record["GPSImgDirection"].get<double>(), 1e-6) << path;
}

bool haveCommand(const std::string& name) {
    // command -v looks the name up without running it, so it works for tools with differing
    // version options. The name goes into the shell command unquoted: pass plain program names.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// HEIF and AVIF photos as libheif's heif-enc writes them (the EXIF item in a
// layout of its own): the fuzz harness's seeds, made from real phones' EXIF.
TEST(PhotoExifTest, HeifSeedsMatchExiftool) {
    if (!haveExiftool()) {
        ORVANTA_SKIP() << "exiftool not installed";
    }
    const fs::path seeds = fs::path(buildtree::sourceDir()) / "engine/core/fuzz/seeds/heif_photo";
    for (const char* name : {"iphone11.heic", "iphone4s.heic", "iphone11.avif", "iphone4s.avif"}) {
        // Failures inside the helper are reported at its own lines; the trace adds which seed was
        // being read.
        SCOPED_TRACE(name);
        expectAsExiftool((seeds / name).string());
    }
    // The figures the phone stored, read by hand with exiftool.
    const std::string iphone11 = (seeds / "iphone11.heic").string();
    EXPECT_NEAR(readExifLocation(iphone11).latitude, 39.0513, 1e-4);
    EXPECT_NEAR(readExifLocation(iphone11).longitude, -94.2888, 1e-4);
    // -1 replaces a missing heading and is far from 348.06, so the check then fails.
    EXPECT_NEAR(readExifCameraInfo(iphone11).heading.value_or(-1), 348.06, 1e-2);
}

// A HEIC made here by heif-enc from a small picture whose EXIF exiftool
// wrote: south and east, a date of its own.
TEST(PhotoExifTest, HeicMadeByHeifEncMatchesExiftool) {
    for (const char* tool : {"exiftool", "heif-enc", "convert"}) {
        if (!haveCommand(tool)) {
            ORVANTA_SKIP() << tool << " not installed";
        }
    }
    ExifFixtures fixtures;
    // Creates empty files just to get paths in the folder; the tools below overwrite them.
    const std::string picture = fixtures.bytes("small.jpg", {});
    const std::string heic = fixtures.bytes("small.heic", {});
    // The steps are joined by && so that the first failure gives the exit status. -strip removes
    // what convert might store, leaving exiftool's fields as the only EXIF, and
    // -overwrite_original avoids a backup copy of the picture. The latitude is given unsigned and
    // the S makes it south.
    const std::string make =
        "convert -size 16x16 gradient:skyblue-grey -strip '" + picture +
        "' && exiftool -q -overwrite_original '-DateTimeOriginal=2019:08:03 06:12:30' "
        "-GPSLatitude=45.0312 -GPSLatitudeRef=S -GPSLongitude=168.6626 -GPSLongitudeRef=E "
        "-GPSImgDirection=123.5 '" + picture + "' && heif-enc -q 20 '" + picture + "' -o '" + heic +
        "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    expectAsExiftool(heic);
    EXPECT_EQ(dateText(readExifDateTime(heic)), "03-08-2019 06:12:30");
    // 45.0312 degrees is 45 degrees, 1 minute and 52.32 seconds, which rationals can hold exactly,
    // so the tight tolerance is fair.
    EXPECT_NEAR(readExifLocation(heic).latitude, -45.0312, 1e-9);
    EXPECT_NEAR(readExifLocation(heic).longitude, 168.6626, 1e-9);
}
