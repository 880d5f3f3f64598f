/*
 * Runs PhotoImport against a fake engine and real files in a folder of its own for each test. A
 * picture comes from readPickedPhoto or is made in memory, goes through importImage or
 * importPhotoFile, and ends as a numbered JPEG plus one recorded request for its sidecar. Refusals
 * and failures come back as text and, on the import path, as alerts that the fixture collects. The
 * number of the last photo lives in the user defaults, so imports within one test depend on their
 * order. Tests that need exiftool, ImageMagick, a file-size limit or a shared photo skip
 * themselves where it is absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "base/BuildTree.h"
#include "devices/PhotoDecoding.h"
#include "devices/SnapshotFiles.h"
#include "devices/tests/DeviceTestSupport.h"
#include "screens/PhotoImport.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/UserDefaults.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;
using namespace devices_test;

namespace {

// Writes no sidecar file. Both metadata calls just append their arguments, so a test can check
// what was asked for and also, by an empty list, that the import stopped before asking.
class RecordingImportEngine final : public PhotoImportEngine {
public:
    // checkImportable() takes its limit from here through device_maxtexturesize(), while refusal()
    // is handed the limit as an argument.
    int maxTextureSize = 4096;
    struct Sidecar {
        std::string photo, sidecar;
        shell::ViewPoint viewpoint;
        // All three are radians. The importer converts the degrees it is given, so an azimuth of
        // 127.5 arrives here as about 2.2253.
        float fov = 0, azimut = 0, altitude = 0;
    };
    std::vector<Sidecar> sidecars;

    int device_maxtexturesize() override { return maxTextureSize; }
    void createImportedImageMetadata(const std::string& photo, const std::string& sidecar,
                                     const shell::ViewPoint& viewpoint, float fov, float azimut,
                                     float altitude) override {
        sidecars.push_back({photo, sidecar, viewpoint, fov, azimut, altitude});
    }
    bool createImportedPhotoMetadata(const std::string& source, const std::string& sidecar,
                                     const shell::ViewPoint& viewpoint, float fov) override {
        // This call carries no direction, so the two zeros merely fill azimut and altitude and say
        // nothing about the photo.
        fromFiles.push_back({source, sidecar, viewpoint, fov, 0, 0});
        return true;
    }
    std::vector<Sidecar> fromFiles;  ///< `photo` is the source file here
};

class PhotoImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the folder, so the numbered photos of one test cannot
        // take numbers away from another.
        folder_ = freshFolder(std::string("import_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        engine_ = std::make_shared<RecordingImportEngine>();
        import_ = std::make_unique<PhotoImport>(engine_, folder_.string(), defaults_, strings_,
                                                [this](ShellAlert alert) { alerts_.push_back(alert); });
    }
    fs::path folder_;
    // Holds the "photoid" counter. GoogleTest builds a new fixture for each test, so a test that
    // presets nothing starts with OV_00001.
    UserDefaults defaults_;
    LocalizedStrings strings_;
    std::shared_ptr<RecordingImportEngine> engine_;
    std::unique_ptr<PhotoImport> import_;
    std::vector<ShellAlert> alerts_;
};

}  // namespace

// Two rules are checked in both orientations: the long side may be at most 2.5 times the short
// side, and neither side may exceed the texture limit. 4000x1600 is exactly 2.5 and passes, while
// 2501x1000 is 2.501 and is refused.
TEST_F(PhotoImportTest, RefusesPanoramasAndPicturesLargerThanATexture) {
    struct Row {
        int width, height, maxTexture;
        const char* refusal;  // "" = accepted
    };
    // A width of 0 is refused by the ratio rule, so an empty side needs no message of its own. A
    // limit of 0 switches off the size rule alone: 8000x6000 has a ratio of 1.33 and passes.
    const Row rows[] = {
        {4000, 1500, 4096, "Panoramic images cannot be imported."},
        {4000, 1600, 4096, ""},  // exactly 2.5
        {1600, 4000, 4096, ""},
        {1500, 4000, 4096, "Panoramic images cannot be imported."},
        {2501, 1000, 4096, "Panoramic images cannot be imported."},
        {4097, 3000, 4096, "Image dimensions are too big to import. Max: 4096x4096"},
        {3000, 4097, 4096, "Image dimensions are too big to import. Max: 4096x4096"},
        {4096, 3000, 4096, ""},
        {8000, 6000, 0, ""},  // no graphics yet: the size test is skipped
        {0, 100, 4096, "Panoramic images cannot be imported."},
    };
    // refusal() gives no value for an accepted picture, and value_or("") turns that into the empty
    // text of the table.
    for (const Row& row : rows)
        EXPECT_EQ(import_->refusal(row.width, row.height, row.maxTexture).value_or(""), row.refusal)
            << row.width << "x" << row.height;
    // The check shows its refusal as an alert and answers false.
    engine_->maxTextureSize = 4096;
    // 4097 to 2000 is a ratio of about 2.05, so the ratio rule lets it through and the size rule
    // alone must refuse it.
    EXPECT_FALSE(import_->checkImportable(picture(4097, 2000)));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].title, "Error");
    EXPECT_EQ(alerts_[0].message, "Image dimensions are too big to import. Max: 4096x4096");
    EXPECT_TRUE(import_->checkImportable(picture(400, 300)));
    // Still the one alert from before: an accepted picture shows nothing.
    EXPECT_EQ(alerts_.size(), 1u);
}

// The refusal of a picture too big is in the person's language to its end.
TEST_F(PhotoImportTest, TheTooBigRefusalIsGermanToItsEnd) {
    const LocalizedStrings german =
        LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", "de");
    ASSERT_EQ(german.language(), "de");
    // refusal() returns its text without showing it, so this importer can do with an empty alert
    // callback.
    PhotoImport import(engine_, folder_.string(), defaults_, german, {});
    EXPECT_EQ(import.refusal(4097, 3000, 4096).value_or(""),
              "Das Bild ist zu gross, um es zu importieren. Höchstens 4096 × 4096 Pixel.");
}

TEST_F(PhotoImportTest, WritesNumberedJpegsWithoutTheSourcesMetadataAndAsksForTheSidecar) {
    // A source photo with EXIF and GPS, read as the picker reads it.
    if (!haveTool("exiftool") || !haveTool("convert"))
        ORVANTA_SKIP() << "exiftool or ImageMagick is not installed";
    const fs::path source = folder_ / "source.jpeg";
    run({"convert", "-size", "120x80", "gradient:red-blue", source.string()});
    // EXIF stores the degrees without a sign and the hemisphere in a separate Ref tag, so both
    // tags are written for each coordinate.
    run({"exiftool", "-q", "-overwrite_original", "-GPSLatitude=47.14", "-GPSLatitudeRef=N",
         "-GPSLongitude=9.52", "-GPSLongitudeRef=E", "-Make=Camera", "-DateTimeOriginal=2023:07:14 09:41:07",
         source.string()});
    const PickedPhoto picked = readPickedPhoto(source.string());
    ASSERT_FALSE(picked.image.empty()) << picked.error;
    ASSERT_TRUE(picked.position);
    // EXIF keeps coordinates as fractions of degrees, minutes and seconds, so 47.14 need not come
    // back bit for bit.
    EXPECT_NEAR(picked.position->first, 47.14, 1e-5);
    EXPECT_NEAR(picked.position->second, 9.52, 1e-5);

    const fs::path photos = folder_;
    // OV_00003.jpg is there already (put there by other means): skipped.
    defaults_.setInteger("photoid", 1);
    // The counter stands at 1, so the first import takes 2. The second tries 3, finds this file,
    // and moves on to 4, which is then the stored value.
    std::ofstream(photos / "OV_00003.jpg") << "kept";
    const auto first = import_->importImage(picked.image, shell::AziAlt{127.5, 10.0},
                                            picked.position->first, picked.position->second);
    const auto second = import_->importImage(picked.image, shell::AziAlt{}, -33.8568, 151.2153);
    ASSERT_TRUE(first.ok()) << first.error;
    ASSERT_TRUE(second.ok()) << second.error;
    EXPECT_EQ(fs::path(first.photoPath).filename(), "OV_00002.jpg");
    EXPECT_EQ(fs::path(second.photoPath).filename(), "OV_00004.jpg");
    EXPECT_EQ(defaults_.integer("photoid"), 4);
    // The first letter of "kept" is still there, so the import did not write over the foreign
    // file.
    EXPECT_EQ(std::ifstream(photos / "OV_00003.jpg").get(), 'k');

    // No EXIF, GPS, maker or date of the source: the pixels alone.
    const auto tags = exif(first.photoPath);
    // Each key starts with its group. The groups let through describe the file itself or are
    // worked out by exiftool; a key from any other group, such as IFD0:Make, fails the test and is
    // printed.
    for (const auto& [key, value] : tags.items())
        EXPECT_TRUE(key.rfind("System:", 0) == 0 || key.rfind("File:", 0) == 0 ||
                    key.rfind("JFIF:", 0) == 0 || key.rfind("Composite:", 0) == 0 ||
                    key.rfind("ExifTool:", 0) == 0 || key == "SourceFile")
            << key;
    // The fields are format, width, height and the JPEG quality that ImageMagick estimates from
    // the file, so this also pins the encoder's quality at 95.
    EXPECT_EQ(run({"identify", "-format", "%m %w %h %Q", first.photoPath}), "JPEG 120 80 95");

    ASSERT_EQ(engine_->sidecars.size(), 2u);
    const auto& sidecar = engine_->sidecars[0];
    EXPECT_EQ(sidecar.photo, first.photoPath);
    EXPECT_EQ(sidecar.sidecar, first.photoPath + ".json");
    // These comparisons are exact. The expected side calculates in double and narrows to float at
    // the end; doing the sum in float throughout could differ in the last bit.
    EXPECT_EQ(sidecar.fov, static_cast<float>(M_PI / 3.0));
    EXPECT_EQ(sidecar.azimut, static_cast<float>(127.5 * M_PI / 180.0));
    EXPECT_EQ(sidecar.altitude, static_cast<float>(10.0 * M_PI / 180.0));
    EXPECT_EQ(sidecar.viewpoint.latitude, picked.position->first);
    EXPECT_EQ(sidecar.viewpoint.name, "");
    EXPECT_EQ(sidecar.viewpoint.source, 0u);
    EXPECT_EQ(sidecar.viewpoint.elevation, 0.0f);
    // The caller supplies a latitude and a longitude and nothing else about the place, so the rest
    // are fixed values: -1 for these three, but 0 for the elevation and the source.
    EXPECT_EQ(sidecar.viewpoint.horizaccuracy, -1.0f);
    EXPECT_EQ(sidecar.viewpoint.gpsaltitude, -1.0f);
    EXPECT_EQ(sidecar.viewpoint.vertaccuracy, -1.0f);
    EXPECT_EQ(engine_->sidecars[1].azimut, 0.0f);
    EXPECT_EQ(engine_->sidecars[1].viewpoint.longitude, 151.2153);
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(PhotoImportTest, APhotoFileKeepsItsCameraAndDatesUpright) {
    // A picked file's metadata stays with its pixels, so that the labelled
    // copy saved later still names the camera and when it was taken.
    if (!haveTool("exiftool") || !haveTool("convert"))
        ORVANTA_SKIP() << "exiftool or ImageMagick is not installed";
    const fs::path source = folder_ / "sideways.jpeg";
    run({"convert", "-size", "80x120", "gradient:red-blue", source.string()});
    // The # makes exiftool take 6 as the raw tag value. In EXIF, 6 asks the viewer to turn the
    // picture a quarter clockwise, so the stored 80x120 is meant to be seen as 120x80.
    run({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", "-Make=Camera", "-Model=M1",
         "-CreateDate=2023:07:14 09:41:07", "-DateTimeOriginal=2023:07:14 09:41:07", source.string()});
    const PickedPhoto picked = readPickedPhoto(source.string());
    ASSERT_FALSE(picked.image.empty()) << picked.error;
    const auto result = import_->importPhotoFile(picked.image, source.string(), 47.17, 9.46);
    ASSERT_TRUE(result.ok()) << result.error;
    const auto tags = exif(result.photoPath);
    EXPECT_EQ(tags.value("IFD0:Make", ""), "Camera") << tags.dump();
    EXPECT_EQ(tags.value("IFD0:Model", ""), "M1");
    EXPECT_EQ(tags.value("ExifIFD:CreateDate", ""), "2023:07:14 09:41:07");
    // The tags are carried over but the orientation is reset to 1. With upright pixels and a 6
    // left in the file, a viewer would turn the picture a second time.
    EXPECT_EQ(tags.value("IFD0:Orientation", 0), 1);
    EXPECT_EQ(run({"identify", "-format", "%w %h", result.photoPath}), "120 80");
}

TEST_F(PhotoImportTest, APhotoFileHasItsSidecarReadFromTheFileItself) {
    // A picked or dropped file: the engine reads the original's direction,
    // lens and date (the copy holds the pixels alone).
    const RgbaImage image = picture(60, 40);
    // The pixels come from the first argument. The path is passed to the engine as it stands and
    // is not replaced by that of the copy.
    const auto result = import_->importPhotoFile(image, "/elsewhere/DSC_0001.jpg", 47.17, 9.46);
    ASSERT_TRUE(result.ok()) << result.error;
    // A file import uses createImportedPhotoMetadata in place of createImportedImageMetadata, so
    // exactly one of the two lists grows.
    EXPECT_TRUE(engine_->sidecars.empty());
    ASSERT_EQ(engine_->fromFiles.size(), 1u);
    const auto& call = engine_->fromFiles[0];
    EXPECT_EQ(call.photo, "/elsewhere/DSC_0001.jpg");
    // The sidecar is named after the numbered copy, not after the source, with .json added behind
    // the full name: OV_00001.jpg gets OV_00001.jpg.json.
    EXPECT_EQ(call.sidecar, result.photoPath + ".json");
    EXPECT_EQ(call.viewpoint.latitude, 47.17);
    EXPECT_EQ(call.viewpoint.longitude, 9.46);
    EXPECT_EQ(call.fov, static_cast<float>(M_PI / 3.0));
    EXPECT_TRUE(fs::exists(result.photoPath));
}

TEST_F(PhotoImportTest, TheNoLocationHintNamesTheMapsButton) {
    import_->showNoLocationHint();
    ASSERT_EQ(alerts_.size(), 1u);
    // The map's confirm button on this desktop reads "Use this place".
    EXPECT_NE(alerts_[0].message.find("\"Use this place\""), std::string::npos) << alerts_[0].message;
    EXPECT_EQ(alerts_[0].message.find("'>'"), std::string::npos) << alerts_[0].message;
}

TEST_F(PhotoImportTest, AnEncodeOrWriteFailureStopsBeforeTheSidecarAndSaysSo) {
    // The encoder gives nothing.
    import_->encode = [](const RgbaImage&, int) { return std::vector<std::uint8_t>{}; };
    // An empty byte vector is how the encode hook reports failure; the importer has to turn it
    // into an error result and an alert.
    const auto unencoded = import_->importImage(picture(64, 48), shell::AziAlt{}, 47.0, 9.5);
    EXPECT_FALSE(unencoded.ok());
    EXPECT_EQ(unencoded.error, "The photo could not be encoded as JPEG.");
    // The file cannot be written: a folder stands where the photo goes.
    import_->encode = [this](const RgbaImage& image, int quality) {
        // The importer has already reserved its number with an ordinary file when it calls the
        // encoder. The hook swaps that file for a folder, and the entry inside it keeps a plain
        // remove from clearing the way.
        const fs::path reserved = folder_ / "OV_00002.jpg";
        // The hook stays installed for the last import. By then OV_00002.jpg is a folder, so this
        // test fails, nothing is swapped, and OV_00003.jpg can be written.
        if (fs::is_regular_file(reserved)) {
            fs::remove(reserved);
            fs::create_directories(reserved / "blocker");
        }
        return ImageUtils::encodeJpeg(image, quality);
    };
    const auto unwritten = import_->importImage(picture(64, 48), shell::AziAlt{}, 47.0, 9.5);
    EXPECT_FALSE(unwritten.ok());
    EXPECT_NE(unwritten.error.find("could not be written"), std::string::npos);

    EXPECT_TRUE(engine_->sidecars.empty());
    // One alert for each of the two failed imports, in the order they happened.
    ASSERT_EQ(alerts_.size(), 2u);
    EXPECT_EQ(alerts_[0].message, "The photo could not be encoded as JPEG.");
    // No photo file was left for the browser; the numbers stay taken.
    EXPECT_FALSE(fs::exists(folder_ / "OV_00001.jpg"));
    // Each failed import used up a number: 1 for the failed encoding and 2 for the failed writing.
    // The next photo is therefore 3, although no photo was saved before it.
    EXPECT_EQ(defaults_.integer("photoid"), 2);
    const auto next = import_->importImage(picture(64, 48), shell::AziAlt{}, 47.0, 9.5);
    EXPECT_EQ(fs::path(next.photoPath).filename(), "OV_00003.jpg");
}

TEST_F(PhotoImportTest, APictureWithoutGpsHasNoPosition) {
    if (!haveTool("convert"))
        ORVANTA_SKIP() << "ImageMagick is not installed";
    const fs::path source = folder_ / "plain.png";
    run({"convert", "-size", "30x20", "xc:red", source.string()});
    const PickedPhoto picked = readPickedPhoto(source.string());
    EXPECT_EQ(picked.image.width, 30);
    EXPECT_FALSE(picked.position);
    // A missing file comes back as an empty image, not as an exception, so callers have to test
    // image.empty() before using the pixels.
    EXPECT_TRUE(readPickedPhoto((folder_ / "missing.jpg").string()).image.empty());
}

// Every reason a person is told of a failed import is in their language: a
// file that is missing, one that is no picture, and a photo that cannot be
// written on a full disk; no word of the system's English.
TEST_F(PhotoImportTest, TheReasonsOfAFailedImportAreInThePersonsLanguage) {
    const FileSizeLimit probe(1024);
    // A limit on file size plays the part of the full disk; where the system does not allow one,
    // the case cannot be produced.
    if (!probe.active())
        ORVANTA_SKIP() << "no file-size limit can be set here";
    const fs::path noPicture = folder_ / "notes.jpg";
    std::ofstream(noPicture) << "no picture here";
    struct Case {
        const char* language;
        // The first two texts are compared whole. fullDisk is just the end of its message and is
        // looked up with find(), so the words before it are left open.
        std::string missing, notAPicture, fullDisk;
    } cases[] = {
        {"en", "The photo cannot be read: the file or its folder does not exist",
         "The photo cannot be read: it is no JPEG or PNG picture that can be read",
         ": the disk is full."},
        {"de", "Das Foto kann nicht gelesen werden: die Datei oder ihr Ordner existiert nicht",
         "Das Foto kann nicht gelesen werden: es ist kein lesbares JPEG- oder PNG-Bild",
         " geschrieben werden: der Datenträger ist voll."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const LocalizedStrings strings =
            LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", c.language);
        const fs::path photos = folder_ / c.language;
        fs::create_directories(photos);
        std::vector<ShellAlert> alerts;
        PhotoImport import(engine_, photos.string(), defaults_, strings,
                           [&alerts](ShellAlert alert) { alerts.push_back(alert); });

        // A failed read carries two descriptions: problem, which unreadableMessage() puts into the
        // person's language, and error, which holds the technical text for the log.
        const PickedPhoto missing = readPickedPhoto((folder_ / "missing.jpg").string());
        EXPECT_EQ(import.unreadableMessage(missing.problem), c.missing);
        // The log keeps the system's own words.
        EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;
        EXPECT_EQ(import.unreadableMessage(readPickedPhoto(noPicture.string()).problem), c.notAPicture);

        PhotoImport::Result full;
        {
            const FileSizeLimit limit(1024);
            // The JPEG of this picture needs more than the 1024 bytes allowed, so writing breaks
            // off and the importer has to explain it as a full disk.
            full = import.importImage(picture(256, 192), shell::AziAlt{}, 47.0, 9.5);
        }
        EXPECT_FALSE(full.ok());
        ASSERT_EQ(alerts.size(), 1u);
        // The result and the alert must carry the same sentence, so that a caller using either
        // tells the person the same thing.
        EXPECT_EQ(alerts[0].message, full.error);
        EXPECT_NE(full.error.find(c.fullDisk), std::string::npos) << full.error;
        for (const char* english : {"No such file", "File too large", "No space", "cannot open"}) {
            EXPECT_EQ(full.error.find(english), std::string::npos) << full.error;
            EXPECT_EQ(import.unreadableMessage(missing.problem).find(english), std::string::npos);
        }
    }
}

// A photo cut short (the first 20,000 bytes of a 640x480 one) is refused
// with the reason in the person's language, never imported as the part
// that arrived with grey below it; the whole photo still imports.
TEST_F(PhotoImportTest, APhotoCutShortIsRefusedAsDamaged) {
    const fs::path real =
        fs::path(buildtree::sharedDir()) / "data/exif/ianare-exif-samples/jpg/gps/DSCN0010.jpg";
    if (!fs::exists(real))
        ORVANTA_SKIP() << "no shared photos";
    std::ifstream in(real, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Without more than 20,000 bytes, substr would return the whole photo and nothing would be
    // cut.
    ASSERT_GT(whole.size(), 20000u);
    const fs::path cut = folder_ / "cut.jpg";
    std::ofstream(cut, std::ios::binary) << whole.substr(0, 20000);

    const PickedPhoto full = readPickedPhoto(real.string());
    // The uncut photo must decode at its full size first; the refusal below then comes from the
    // missing bytes and not from the photo itself.
    ASSERT_EQ(full.image.width, 640);
    ASSERT_EQ(full.image.height, 480);
    const PickedPhoto picked = readPickedPhoto(cut.string());
    EXPECT_TRUE(picked.image.empty());
    // Damaged is kept apart from a file that is no picture at all: this one begins as a proper
    // JPEG and merely ends too early, and the person reads a different reason.
    EXPECT_EQ(picked.problem.kind, ImageFileProblem::Kind::Damaged);
    EXPECT_NE(picked.error.find("incomplete"), std::string::npos) << picked.error;
    const struct {
        const char* language;
        const char* told;
    } cases[] = {
        {"en", "The photo cannot be read: the picture in it is damaged or incomplete"},
        {"de",
         "Das Foto kann nicht gelesen werden: das Bild darin ist beschädigt oder unvollständig"},
    };
    for (const auto& c : cases) {
        const LocalizedStrings strings =
            LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", c.language);
        PhotoImport import(engine_, folder_.string(), defaults_, strings, {});
        EXPECT_EQ(import.unreadableMessage(picked.problem), c.told) << c.language;
    }
}
