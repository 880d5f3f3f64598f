// The photo sidecar against files made by Python (make_sidecar_fixtures.py):
// the writer's bytes, the reader's edge cases, and the safe file write.
#include <gtest/gtest.h>


#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/BuildTree.h"
#include "controllers/CompactJson.h"
#include "controllers/SnapshotMetadata.h"
#include "core/ViewPoint.h"
#include "testsupport/FileSizeLimit.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures =
    fs::path(buildtree::sourceDir()) / "engine/controllers/tests/fixtures/sidecar";

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened gives an empty string, so a missing fixture shows up as a text
// mismatch and not as an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the bare fixture name without folder or extension. The result is null when there is no
// such file, and JSON exceptions pass through to the caller. Tests that dereference the result at
// once therefore rely on the fixture being in place.
std::shared_ptr<SnapshotMetadata> readFixture(const std::string& name) {
    return readSidecarFile((kFixtures / (name + ".json")).string());
}

// Counts from the Unix epoch in UTC. For example 1714543628900000 is 2024-05-01T06:07:08.9Z.
std::shared_ptr<DateTime> dateAt(std::int64_t microseconds) {
    return std::make_shared<DateTime>(DateTime::TimePoint(std::chrono::microseconds(microseconds)));
}

// A scratch folder that lives as long as the object. The process id keeps test processes running
// side by side apart, and the counter does the same for several folders within one process.
class TempFolder {
public:
    TempFolder() {
        path_ = fs::temp_directory_path() /
                ("orvanta-sidecar-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // The overload with an error code does not report a failed removal by throwing, which
        // matters because an exception leaving a destructor ends the process.
        std::error_code error;
        fs::remove_all(path_, error);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

}  // namespace

// Each fixture line holds the bit pattern of a float in hex and the text expected for it. The
// float is widened to double before printing, as Python has no single precision: 3dcccccd is 0.1f,
// which as a double prints as 0.10000000149011612 and not as 0.1.
TEST(CompactJson, FloatsMatchPythonForEverySinglePrecisionSample) {
    std::ifstream in(kFixtures / "floats.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::string hex, expected;
    int lines = 0;
    while (in >> hex >> expected) {
        const auto bits = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
        float value = 0.0f;
        // Copies the bits instead of converting the integer's value; a pointer cast would break
        // the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        ASSERT_EQ(shortestDoubleText(static_cast<double>(value)), expected) << hex;
        ++lines;
    }
    // The loop ends at the first failed read, so an empty or cut-off fixture would pass without a
    // single mismatch. The line count catches that.
    EXPECT_GT(lines, 3000);
}

TEST(SnapshotMetadata, WriterBytesEqualPythonJsonDumps) {
    {
        auto vp = std::make_shared<ViewPoint>(LatLng(47.13507, 9.52093), "Säntis \\ Gipfel/Nord 😀", 1);
        vp->setElevation(2471.5f);
        // Unlike 2471.5 and 2480.25, this value has no exact binary form: 12.3f widens to
        // 12.300000190734863. It makes the comparison sensitive to how floats are turned into
        // text.
        vp->setElevationOffset(12.3f);
        vp->setHorizAccuracy(4.5f);
        vp->setSource(1);
        vp->setGpsAltitude(2480.25f);
        vp->setVertAccuracy(3.0f);
        SnapshotMetadata::Visibility visibility(50000, 1200);
        // The ids go in unsorted on purpose to pin their order in the output; changing how the
        // writer orders them changes the bytes.
        for (int id : {3, 1, 2})
            visibility.addHiddenPoi(id);
        // 900 ms past the second: the date is truncated, never rounded up.
        const SnapshotMetadata metadata(
            vp, SnapshotMetadata::Camera(12.3f, -1.75f, 45.0f, 1.0f, 0.1f), visibility,
            SnapshotMetadata::Corrections(13.7f, -2.2f, 61.3f, -4.5f, 1e-5f,
                                          LatLng(-33.91234, 18.42)),
            dateAt(1714543628900000));
        EXPECT_EQ(metadata.toJsonText(), readFile(kFixtures / "written_full.json"));
    }
    {
        auto vp = std::make_shared<ViewPoint>("", 1, 46.5, 7.9);  // named after its coordinates
        const SnapshotMetadata metadata(vp, SnapshotMetadata::Camera(),
                                        SnapshotMetadata::Visibility(), nullptr);
        EXPECT_EQ(metadata.toJsonText(), readFile(kFixtures / "written_unnamed.json"));
    }
    {
        // The literal is split because a hex escape takes in every hex digit that follows:
        // unsplit, the "de" of "del" would become part of \x7f. Latitude 86 makes the position
        // invalid, although it is a possible latitude on the globe.
        auto vp = std::make_shared<ViewPoint>(LatLng(86.0, 8.0), "tab\tand\x7f" "del", 1);
        vp->setElevation(1e16f);
        vp->setSource(4);
        SnapshotMetadata::Visibility visibility(1000, -5);
        visibility.addHiddenPoi(2147483647);
        // As a double 1e-4f is 9.999999747378752e-05, just under the 0.0001 below which Python's
        // repr changes to exponent form.
        const SnapshotMetadata metadata(
            vp, SnapshotMetadata::Camera(359.99f, 1e-4f, 110.0f, 0.2f, -15.0f), visibility,
            nullptr);
        EXPECT_EQ(metadata.toJsonText(), readFile(kFixtures / "written_invalid_position.json"));
    }
}

TEST(SnapshotMetadata, InvalidUtf8InANameIsReplacedNotThrown) {
    // The bytes ff and fe can never occur in UTF-8. Each one is replaced by its own U+FFFD, so two
    // bad bytes give two replacement characters and the text around them stays.
    auto vp = std::make_shared<ViewPoint>(LatLng(46.5, 7.9), "Piz \xff\xfe Bernina", 1);
    const SnapshotMetadata metadata(vp, SnapshotMetadata::Camera(), SnapshotMetadata::Visibility(),
                                    nullptr);
    std::string text;
    ASSERT_NO_THROW(text = metadata.toJsonText());
    EXPECT_NE(text.find(R"("name":"Piz \ufffd\ufffd Bernina")"), std::string::npos) << text;
    // The escapes read back as the three UTF-8 bytes ef bf bd each. The original bytes are lost
    // for good, but the sidecar stays readable.
    EXPECT_EQ(SnapshotMetadata::fromJsonText(text)->viewPoint()->name(),
              "Piz \xef\xbf\xbd\xef\xbf\xbd Bernina");
}

TEST(SnapshotMetadata, ReaderEdgeCasesFromPythonFiles) {
    const auto minimal = readFixture("read_minimal");
    ASSERT_TRUE(minimal);
    // From here on the defaults for absent values are pinned: field of view 45, zoom 1, the other
    // camera values 0, range 312474. Sidecars that leave these out depend on them.
    EXPECT_FLOAT_EQ(minimal->camera().azimuth(), 0.0f);
    EXPECT_FLOAT_EQ(minimal->camera().altitude(), 0.0f);
    EXPECT_FLOAT_EQ(minimal->camera().fieldOfView(), 45.0f);
    EXPECT_FLOAT_EQ(minimal->camera().zoom(), 1.0f);
    EXPECT_FLOAT_EQ(minimal->camera().horizonRotation(), 0.0f);
    EXPECT_TRUE(minimal->camera().isNeutral());
    EXPECT_EQ(minimal->visibility().range(), 312474);
    EXPECT_EQ(minimal->visibility().minimalElevation(), 0);
    EXPECT_TRUE(minimal->visibility().hiddenPois().empty());
    EXPECT_FALSE(minimal->dateTime());
    EXPECT_FALSE(minimal->corrections().isValid());
    EXPECT_EQ(minimal->viewPoint()->name(), "Place");

    EXPECT_EQ(readFixture("read_range_fraction")->visibility().range(), 5000);
    // An explicit null gives the same default as an absent range.
    EXPECT_EQ(readFixture("read_range_null")->visibility().range(), 312474);
    EXPECT_TRUE(readFixture("read_hidden_null")->visibility().hiddenPois().empty());
    EXPECT_EQ(readFixture("read_hidden_single")->visibility().hiddenPois(),
              std::vector<std::int32_t>{7});
    // The reader neither drops the repeated 1 nor rejects or sorts the negative id.
    EXPECT_EQ(readFixture("read_hidden_mixed")->visibility().hiddenPois(),
              (std::vector<std::int32_t>{1, 1, -2}));
    EXPECT_FLOAT_EQ(readFixture("read_camera_null")->camera().azimuth(), 0.0f);
    EXPECT_FLOAT_EQ(readFixture("read_camera_true")->camera().azimuth(), 1.0f);
    EXPECT_FLOAT_EQ(readFixture("read_camera_not_object")->camera().fieldOfView(), 45.0f);
    EXPECT_FALSE(readFixture("read_datetime_debug_form")->dateTime());
    EXPECT_EQ(readFixture("read_datetime_iso")->dateTime()->toIsoString(), "2024-01-31T22:30:00Z");

    const auto lat91 = readFixture("read_corrections_lat91");
    EXPECT_FALSE(lat91->corrections().isValid());
    // Corrections that are not valid vanish from the output altogether; the key is not written
    // with an empty or null value.
    EXPECT_EQ(lat91->toJsonText().find("corrections"), std::string::npos);
    EXPECT_FALSE(readFixture("read_corrections_no_coords")->corrections().isValid());

    const auto corrected = readFixture("read_corrections_valid");
    ASSERT_TRUE(corrected->corrections().isValid());
    const auto moved = corrected->correctedViewPoint();
    // This compares pointers: valid corrections yield a separate viewpoint, so the stored one
    // cannot change through it. Without valid corrections the stored object itself is handed out,
    // as the last check of this group shows.
    EXPECT_NE(moved, corrected->viewPoint());
    EXPECT_FLOAT_EQ(moved->elevationOffset(), 2.0f);  // 0.5 raised to the minimum
    EXPECT_DOUBLE_EQ(moved->latitude(), 46.6);
    EXPECT_DOUBLE_EQ(corrected->viewPoint()->latitude(), 46.5);  // stored one unchanged
    EXPECT_EQ(minimal->correctedViewPoint(), minimal->viewPoint());

    EXPECT_FALSE(readFixture("read_vp_lat86")->viewPoint()->isValid());
    EXPECT_TRUE(readFixture("read_vp_strings")->viewPoint()->isValid());
    EXPECT_FALSE(readFixture("read_vp_bad_type")->viewPoint()->isValid());
}

TEST(SnapshotMetadata, AViewpointWithoutAUsablePositionReadsTheSameAfterASave) {
    // Once written, such a "vp" has no "wgs" and reads as the empty
    // invalid viewpoint; the first read must give that one already.
    for (const char* vp : {R"({"wgs":{"lat":46.5,"lne":7.9},"elev":1000,"name":"Place"})",
                           R"({"wgs":{"lat":86,"lng":8},"elev":1000,"name":"High"})",
                           R"({"wgs":{"lat":"north","lng":8},"off":30,"name":"Text"})"}) {
        // The three cases are a misspelt "lng" key, a latitude out of range and a latitude that is
        // text. In each, the name and the elevation go together with the position.
        const std::string text = std::string(R"({"camera":{},"vp":)") + vp + "}";
        const auto first = SnapshotMetadata::fromJsonText(text);
        EXPECT_FALSE(first->viewPoint()->isValid()) << vp;
        EXPECT_EQ(first->viewPoint()->name(), "") << vp;
        EXPECT_EQ(first->viewPoint()->elevation(), 0.0f) << vp;
        const std::string written = first->toJsonText();
        // Writing, reading and writing again must reach a fixed point, so that repeated saves do
        // not alter a sidecar.
        EXPECT_EQ(SnapshotMetadata::fromJsonText(written)->toJsonText(), written) << vp;
    }
}

TEST(SnapshotMetadata, NumbersBeyondTheFloatRangeReadAsAbsent) {
    // A float cannot hold them and the writer could only put down null.
    const auto read = SnapshotMetadata::fromJsonText(
        R"({"camera":{"alt":-1e300,"fovx":4e38,"zoom":3.4e38},"vp":{},)"
        R"("corrections":{"azi":1e39,"coords":{"lat":46.5,"lng":7.9}}})");
    EXPECT_EQ(read->camera().altitude(), 0.0f);
    EXPECT_EQ(read->camera().fieldOfView(), 45.0f);
    EXPECT_EQ(read->camera().zoom(), 3.4e38f) << "the largest floats stay";
    // One unusable number resets only itself to 0. The block stays valid because its coordinates
    // are good.
    ASSERT_TRUE(read->corrections().isValid());
    EXPECT_EQ(read->corrections().azimuth(), 0.0f);
    const auto vp = SnapshotMetadata::fromJsonText(
        R"({"camera":{},"vp":{"wgs":{"lat":46.5,"lng":7.9},"acc":3e73,"gpsalt":-1e39,)"
        R"("vacc":1e300,"name":"Kept"}})")->viewPoint();
    EXPECT_EQ(vp->name(), "Kept");
    // For the accuracies, absent is -1 and not 0.
    EXPECT_EQ(vp->horizAccuracy(), -1.0f);
    EXPECT_EQ(vp->vertAccuracy(), -1.0f);
    const std::string written = read->toJsonText();
    EXPECT_EQ(written.find("null"), std::string::npos) << written;
    EXPECT_EQ(SnapshotMetadata::fromJsonText(written)->toJsonText(), written);
}

TEST(SnapshotMetadata, ReaderErrorsCarryTheJsonLibraryTexts) {
    // The messages are only parts of what the library reports, since it puts its own exception id
    // in front. In the case of the empty object "vp" is the key named, so it has to be looked up
    // before "camera".
    const struct {
        const char* fixture;
        const char* message;
    } cases[] = {
        {"read_hidden_text", "type must be number, but is string"},
        {"read_camera_text", "type must be number, but is string"},
        {"read_datetime_null", "type must be string, but is null"},
        {"read_no_vp", "key 'vp' not found"},
        {"read_no_camera", "key 'camera' not found"},
        {"read_empty_object", "key 'vp' not found"},
        {"read_top_array", "cannot use at() with array"},
    };
    for (const auto& c : cases) {
        try {
            readFixture(c.fixture);
            // A fixture that is missing also ends here, because the reader then returns null and
            // throws nothing.
            ADD_FAILURE() << c.fixture << " read without an error";
        } catch (const nlohmann::json::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.fixture << ": " << e.what();
        }
    }
    EXPECT_THROW(SnapshotMetadata::fromJsonText("{\"vp\":"), nlohmann::json::parse_error);
    // A file that does not exist is no error for the reader: the result is null, unlike broken
    // content, which throws.
    EXPECT_FALSE(readSidecarFile("/nonexistent/x.jpg.json"));
}

TEST(SnapshotMetadata, RoundTripKeepsEveryField) {
    auto vp = std::make_shared<ViewPoint>(LatLng(46.123456789, 7.987654321), "Gipfel", 1);
    vp->setElevation(1234.56f);
    SnapshotMetadata::Visibility visibility(40000, 500);
    visibility.addHiddenPoi(42);
    const SnapshotMetadata original(
        vp, SnapshotMetadata::Camera(1.1f, 2.2f, 33.3f, 0.5f, -3.3f), visibility,
        SnapshotMetadata::Corrections(4.4f, 5.5f, 66.6f, 7.7f, 8.8f, LatLng(46.2, 8.0)),
        dateAt(1714543628999999));
    const auto back = SnapshotMetadata::fromJsonText(original.toJsonText());
    // The texts are compared and not the objects, since the writer rounds coordinates to five
    // decimals: 46.123456789 comes back as 46.12346. Rounding that a second time changes nothing,
    // so the texts agree.
    EXPECT_EQ(back->toJsonText(), original.toJsonText());
    EXPECT_EQ(back->camera().fieldOfView(), 33.3f);  // exact, not near
    EXPECT_EQ(back->corrections().elevationOffset(), 8.8f);
    EXPECT_DOUBLE_EQ(back->viewPoint()->latitude(), 46.12346);
    // The 999999 microseconds are cut off, so the second stays 08 and does not become 09.
    EXPECT_EQ(back->dateTime()->toIsoString(), "2024-05-01T06:07:08Z");
    EXPECT_EQ(back->visibility().hiddenPois(), std::vector<std::int32_t>{42});

    auto unnamed = std::make_shared<ViewPoint>("", 1, 46.5, 7.9);
    const SnapshotMetadata plain(unnamed, {}, {}, nullptr);
    const auto plainBack = SnapshotMetadata::fromJsonText(plain.toJsonText());
    // The name made up from the coordinates must not return as if it had been given by the user;
    // the viewpoint stays unnamed after a save.
    EXPECT_EQ(plainBack->viewPoint()->name(), "");
    EXPECT_FALSE(plainBack->viewPoint()->hasName());
}

TEST(SnapshotMetadata, DebugTextLinesArePadded) {
    const auto metadata = readFixture("read_corrections_valid");
    const std::string text = metadata->debugText();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. Labels are padded to 13 columns, so the values line up.
    EXPECT_EQ(text.rfind("snapshot:\nvp:          ", 0), 0u) << text;
    EXPECT_NE(text.find("\ncamera:      azi: 0, alt: 0, fovx: 45, zoom: 1, horzrot: 0\n"),
              std::string::npos)
        << text;
    // The range is shown in whole kilometres, here 312 for the default of 312474.
    EXPECT_NE(text.find("\nvisibility:  range: 312km, minelev: 0m, hiddenindex: \n"),
              std::string::npos)
        << text;
    // The offset appears as stored, 0.5, although the corrected viewpoint of this same fixture
    // uses the minimum of 2.
    EXPECT_NE(text.find("\ncorrections: azi: 5, alt: 0, fovx: 45, horzrot: 0, elevoff:  0.5, "
                        "coords:  "),
              std::string::npos)
        << text;
    // Without valid corrections the label line remains, with nothing after it.
    EXPECT_NE(readFixture("read_minimal")->debugText().find("\ncorrections: \n"),
              std::string::npos);
}

TEST(SnapshotMetadata, FailedWriteKeepsTheOldSidecarAndReports) {
    TempFolder folder;
    const std::string path = folder.file("OV_00001.jpg.json");
    auto vp = std::make_shared<ViewPoint>(LatLng(46.5, 7.9), "Old", 1);
    ASSERT_TRUE(writeSidecarFile(SnapshotMetadata(vp, {}, {}, nullptr), path));
    const std::string before = readFile(path);

    // A full disk: the file-size limit makes every write past 16 bytes fail.
    auto vpNew = std::make_shared<ViewPoint>(LatLng(46.5, 7.9), "New", 1);
    const SnapshotMetadata changed(vpNew, {}, {}, nullptr);
    // Starts as true so that the check below can pass only if the call really reported the
    // failure.
    bool written = true;
    {
        const FileSizeLimit full(16);
        // If the limit were not in force, the write would succeed and the test would say nothing
        // about a full disk.
        ASSERT_TRUE(full.active());
        written = writeSidecarFile(changed, path);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path), before);
    // The failed write must not leave its partial file beside the sidecar.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();

    // A folder that is gone.
    EXPECT_FALSE(writeSidecarFile(changed, folder.file("missing/OV_00001.jpg.json")));
    // The earlier failures leave nothing behind that blocks a later save: the same path can be
    // written again, and this time the old sidecar is replaced.
    EXPECT_TRUE(writeSidecarFile(changed, path));
    EXPECT_EQ(readSidecarFile(path)->viewPoint()->name(), "New");
}
