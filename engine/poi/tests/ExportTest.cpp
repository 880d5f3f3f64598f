/*
 * Exports marks and visible points as GPX, KML and GeoJSON and checks that parsers outside the
 * engine read back the same names and places. A case fills a mark store or a POI manager, writes a
 * file with the export functions or the writers, and passes it to checkWithReaders, which saves
 * the expected points as JSON next to it and runs a Python script over both. The fixture points
 * the process-wide AppPaths at a scratch folder, so storage may only be initialised after SetUp
 * has run. Further cases look at the text itself: order, colours, escaping, skipped entries and
 * the result code for a failed or partial export.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "PoiTestSupport.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "poi/CloudManagerApp.h"
#include "poi/GeometryWriter.h"
#include "poi/POIManager.h"
#include "poi/PoiExport.h"
#include "poi/VisiblePeaksDBAdapter.h"

namespace {

// A name and a place, used as input for an export and as the point checkWithReaders expects back
// from it.
struct Named {
    std::string name;
    LatLng position;
};

// Tests rely on the order: entry 1 becomes a home mark with markup in its colour, and entry 4
// becomes the highest visible point. The control-character literal is split in two because \x1f
// directly followed by "end" would take the "e" as another hex digit.
const std::vector<Named> kNames = {
    {"A & B", LatLng(47.123456789, 9.87654321)},
    {"<b>Peak</b>", LatLng(-33.000000123, 151.2)},
    {"\"Quote\" 'single'", LatLng(27.98806, 86.92528)},
    {std::string("ctl\x01\x1f"
                 "end"),
     LatLng(46.0000001, -120.9999999)},
    {"Säntis 山 ☃", LatLng(47.249444, 9.343333)},
};

/// Names and places from outside (the backend, a shell, a bad import): the
/// name as stored, the name every reader must see, and whether the place
/// can be written at all.
struct Hostile {
    // Raw bytes handed to the store, not necessarily valid UTF-8.
    std::string name;
    // U+FFFD stands for what can't be written: one for a sequence cut short (e2 82), but one for
    // each byte that can never be part of a valid sequence, so c0 af gives two and f4 90 80 80
    // gives four. U+FFFE and U+FFFF are well-formed UTF-8 but not allowed in XML, and give one
    // each.
    std::string clean;
    // Plain degrees, so that a row can hold NaN, infinity or a value out of range.
    double lat, lon;
    // True up to and including the limits, 90 and 180 degrees of either sign; false beyond them
    // and for values that are not finite.
    bool kept;
};

// NaN compares false with every bound, so a range check that only asks "too small or too large"
// would let it pass.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The row index becomes part of the mark id ("h" + index), and the log checks name rows 10 (nan
// lat) and 15 (lon 540). A new row therefore belongs at the end, or those ids and the rows picked
// for the share documents have to be adjusted.
const std::vector<Hostile> kHostile = {
    {"stray \xff byte", "stray \uFFFD byte", 47.1, 9.5, true},
    {"cut \xe2\x82", "cut \uFFFD", 47.2, 9.5, true},
    {"overlong \xc0\xaf", "overlong \uFFFD\uFFFD", 47.3, 9.5, true},
    {"surrogate \xed\xa0\x80", "surrogate \uFFFD\uFFFD\uFFFD", 47.4, 9.5, true},
    {"beyond \xf4\x90\x80\x80", "beyond \uFFFD\uFFFD\uFFFD\uFFFD", 47.5, 9.5, true},
    {"nonchar \xef\xbf\xbe \xef\xbf\xbf", "nonchar \uFFFD \uFFFD", 47.6, 9.5, true},
    {"antimeridian east", "antimeridian east", 10.0, 180.0, true},
    {"antimeridian west", "antimeridian west", -10.0, -180.0, true},
    {"north pole", "north pole", 90.0, 0.0, true},
    {"south pole", "south pole", -90.0, 45.0, true},
    {"nan lat", "", kNaN, 9.5, false},
    {"inf lon", "", 47.0, kInf, false},
    {"-inf lat", "", -kInf, 9.5, false},
    {"lat 91", "", 91.0, 9.5, false},
    {"lat -90.5", "", -90.5, 9.5, false},
    {"lon 540", "", 47.0, 540.0, false},
    {"lon -180.5", "", 47.0, -180.5, false},
};

// The expected points in table order, under their cleaned names: the first ten of the seventeen
// rows.
std::vector<Named> keptHostile() {
    std::vector<Named> kept;
    for (const Hostile& h : kHostile)
        if (h.kept)
            kept.push_back({h.clean, LatLng(h.lat, h.lon)});
    return kept;
}

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Runs the outside readers over the file; empty when they all agree.
void checkWithReaders(const std::string& format, const std::string& path,
                      const std::vector<Named>& expected) {
    // Made an array explicitly, because a default json value is null and an empty expectation
    // would then be dumped as "null" instead of "[]".
    nlohmann::json list = nlohmann::json::array();
    for (const Named& n : expected)
        list.push_back(
            {{"name", n.name}, {"lat", n.position.latitude}, {"lon", n.position.longitude}});
    const std::string expectedPath = path + ".expected.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the script opens it.
    std::ofstream(expectedPath) << list.dump();
    // The paths stand in single quotes for the shell and so must not contain one themselves. Both
    // output streams go to the .problems file, which is why 2>&1 comes after the redirection.
    const std::string command = "/usr/bin/python3 " + buildtree::sourceDir() +
                                "/engine/poi/tests/check_export.py " + format + " '" + path +
                                "' '" + expectedPath + "' > '" + path + ".problems' 2>&1";
    // Zero means that the script ran and found nothing to report; a missing interpreter or script
    // fails the test in the same way.
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << format << ":\n" << read(path + ".problems") << "\n" << read(path);
}

// Gives each test its own documents and cache folders below one scratch directory.
class ExportTest : public ::testing::Test {
protected:
    // Has to run before a test creates storage, since the database path is derived from the
    // folders set here.
    void SetUp() override {
        dir_ = poitest::scratch("export");
        std::filesystem::create_directories(dir_ + "/docs/userdata");
        AppPaths::set(dir_, dir_ + "/docs", dir_ + "/cache");
        setMarkerIconBaseAddress("https://icons.example.org/");
    }
    // The base address outlives the fixture, so it is emptied again for the tests that run later
    // in the same process.
    void TearDown() override { setMarkerIconBaseAddress(""); }
    std::string dir_;
};

}  // namespace

TEST_F(ExportTest, MarksReadBackByOutsideReaders) {
    CloudManagerApp cloud;
    cloud.initLocalStorage();
    auto& marks = cloud.markManager();
    int i = 0;
    for (const Named& n : kNames) {
        // Even entries become stars and odd ones homes. The colour with markup goes to entry 1, a
        // home, and ends up inside the icon link of the KML file.
        marks.createOrUpdate("m" + std::to_string(i), i, true, n.position, i % 2 ? "home" : "star",
                             i == 1 ? "gr&en<" : "green", n.name, "", 0, "", "");
        ++i;
    }
    // An inactive mark. It is not in kNames, so its appearance in an export would fail the readers
    // and the feature count.
    marks.createOrUpdate("gone", 99, false, LatLng(1, 1), "star", "blue", "Gone", "", 0, "", "");
    // Only the first element spells out the pair type; the list type is deduced from it and the
    // others can be plain braces.
    for (const auto& [format, code] :
         {std::pair<std::string, uint32_t>{"gpx", 1}, {"kml", 2}, {"geojson", 3}}) {
        const std::string path = dir_ + "/marks." + format;
        ASSERT_EQ(exportMarksToFile(code, path, marks, ""), ExportResult::Complete);
        checkWithReaders(format, path, kNames);
    }
    // Looks at the raw text, because a parser would already have undone the escaping: "gr&en<" has
    // to be written as "gr&amp;en&lt;".
    const std::string kml = read(dir_ + "/marks.kml");
    EXPECT_NE(kml.find("<href>https://icons.example.org/icons/v1/marker_home_gr&amp;en&lt;.png"
                       "</href>"),
              std::string::npos);
    const auto json = nlohmann::json::parse(read(dir_ + "/marks.geojson"));
    ASSERT_EQ(json["features"].size(), kNames.size());
    // Stars are listed before homes; the first mark (a star, green) leads.
    const auto& first = json["features"][0]["properties"];
    EXPECT_EQ(first["group"], "Star");
    EXPECT_EQ(first["marker-symbol"], "star");
    EXPECT_EQ(first["marker-color"], "#7cd401");
    // Entries 0, 2 and 4 are stars, 1 and 3 homes, so the last of the five features is a home.
    EXPECT_EQ(json["features"][4]["properties"]["group"], "Home");
}

TEST_F(ExportTest, VisiblePoisReadBackByOutsideReaders) {
    // Flat ground at height zero, so no ridge can hide a point.
    const auto terrain = poitest::terrain([](float, float) { return 0.0f; });
    std::vector<std::shared_ptr<POI>> pois;
    uint32_t id = 1;
    // The ids run from 1 to 5 and set both place and height: id 5 stands at x = 5000 with an
    // elevation of 1005, above all the others.
    for (const Named& n : kNames) {
        // Positions are only carried through; the visibility runs on the plane.
        pois.push_back(std::make_shared<POI>(id, latLngToMeters(n.position),
                                             PointF(1000.0f * id, 500.0f), n.name, "", 1000 + id,
                                             1000 + id, (1ull << 32) | 5u, 0));
        ++id;
    }
    auto provider = std::make_shared<poitest::FixedProvider>(pois);
    POIManager manager(terrain.get(), nullptr);
    poitest::settleAtOrigin(manager, provider);
    VisiblePeaksDBAdapter database;
    // Load returns true only for a settled manager, which is why settleAtOrigin runs first.
    EXPECT_TRUE(database.load(manager, 2.0f, PointF(0, 0)));
    for (const auto& [format, code] :
         {std::pair<std::string, uint32_t>{"gpx", 1}, {"kml", 2}, {"geojson", 3}}) {
        const std::string path = dir_ + "/visible." + format;
        ASSERT_EQ(exportVisiblePoisToFile(code, path, database, "", 0, 2500), ExportResult::Complete);
        checkWithReaders(format, path, kNames);
    }
    const auto json = nlohmann::json::parse(read(dir_ + "/visible.geojson"));
    const auto& first = json["features"][0]["properties"];
    EXPECT_EQ(first["name"], kNames[4].name);  // highest first
    // 1000 + id for the last point, whose id is 5.
    EXPECT_EQ(first["elevation_m"], 1005);
    EXPECT_EQ(first["marker-color"], "#00c1f6");
    EXPECT_EQ(first["marker-symbol"], "circle");
}

/// The one-point documents of the sheets' share buttons.
TEST_F(ExportTest, SharedPointsReadBackByOutsideReaders) {
    // Every markup character, a control byte and a right-to-left name.
    const Named names[] = {
        {std::string("A & <b>Peak</b> \"q\" 'single' ctl\x01"
                     "end"),
         LatLng(47.123456789, -120.9999999)},
        {"הר חרמון \u200f(ג'בל א-שייח')", LatLng(33.416111, 35.857222)},
    };
    int i = 0;
    for (const Named& n : names) {
        // A base name for each entry keeps its documents and the helper files of the readers apart
        // from those of the next one.
        const std::string base = dir_ + "/share" + std::to_string(i++);
        std::ofstream(base + ".gpx") << writeGpxPoint(n.position, n.name);
        std::ofstream(base + ".kml") << writeKmlPoint(n.position, n.name);
        checkWithReaders("gpx", base + ".gpx", {n});
        checkWithReaders("kml", base + ".kml", {n});
    }
}

TEST_F(ExportTest, FailuresAreReported) {
    CloudManagerApp cloud;
    cloud.initLocalStorage();
    // The folder does not exist, so the file can't be created.
    EXPECT_EQ(exportMarksToFile(1, dir_ + "/missing/dir/marks.gpx", cloud.markManager(), ""),
              ExportResult::Failed);
    const std::string path = dir_ + "/marks.fmt4";
    // Code 4 has no writer. The file has already been opened by then, so an empty one stays behind
    // although the export failed.
    EXPECT_EQ(exportMarksToFile(4, path, cloud.markManager(), ""), ExportResult::Failed);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // The same path now works with code 3: the code decides the format, not the file extension. A
    // store without marks still gives a complete, valid collection.
    ASSERT_EQ(exportMarksToFile(3, path, cloud.markManager(), ""), ExportResult::Complete);
    EXPECT_EQ(read(path), "{ \"type\": \"FeatureCollection\",\n   \"features\": [\n  ]\n}\n");
}

// GeoJSON wants outer rings counter-clockwise and holes clockwise. The signed areas here are -1
// for the outer ring and +0.18 for the hole, so both have the wrong sign and must be turned round.
TEST_F(ExportTest, PolygonsFollowTheRightHandRule) {
    map::Feature feature;
    // Outer ring clockwise and hole counter-clockwise: both written reversed.
    feature.geometry = map::Polygon{{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}},
                                    {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.2}}};
    feature.properties = {{"name", "tile"}};
    const std::string path = dir_ + "/polygon.geojson";
    {
        // The inner block closes the stream, so the readers see the whole file.
        std::ofstream out(path);
        GeometryWriter::create(out, GeometryWriter::GeoJson)->writeFeatureCollection({feature});
    }
    // The expected list describes points only, and this file has none.
    checkWithReaders("geojson", path, {});
}

/// One bad name or place never breaks the export of the others: every reader
/// reads every writable mark under its cleaned name, the others are skipped
/// with their reason and the export says it is partial.
TEST_F(ExportTest, HostileNamesAndCoordinatesThroughEveryWriterAndReader) {
    CloudManagerApp cloud;
    cloud.initLocalStorage();
    auto& marks = cloud.markManager();
    int i = 0;
    for (const Hostile& h : kHostile) {
        marks.createOrUpdate("h" + std::to_string(i++), -1, true, LatLng(h.lat, h.lon), "star",
                             "green", h.name, "", 0, "", "");
    }
    const std::vector<Named> kept = keptHostile();
    for (const auto& [format, code] :
         {std::pair<std::string, uint32_t>{"gpx", 1}, {"kml", 2}, {"geojson", 3}}) {
        const std::string path = dir_ + "/hostile." + format;
        // A new capture for each format, so a message logged for GPX can't satisfy the check for
        // KML.
        poitest::LogCapture log;
        // Seven of the seventeen rows have no writable place; the file is written all the same
        // with the other ten.
        EXPECT_EQ(exportMarksToFile(code, path, marks, ""), ExportResult::Partial) << format;
        EXPECT_TRUE(log.contains("export: skipped 'h10': position nan,9.5 out of range")) << format;
        EXPECT_TRUE(log.contains("export: skipped 'h15': position 47,540 out of range")) << format;
        checkWithReaders(format, path, kept);
    }
    // The one-point documents of the share buttons (a bad name, the
    // antimeridian, places no format can hold: a valid document without a
    // point); each reader run takes a while, so a few rows stand for all.
    for (const Hostile& h : {kHostile[0], kHostile[5], kHostile[6], kHostile[10], kHostile[15]}) {
        // The first three characters tell the chosen rows apart: str, non, ant, nan, lon. Row 7
        // would collide with row 6, as both begin with "ant".
        const std::string base = dir_ + "/share-" + h.name.substr(0, 3);
        std::ofstream(base + ".gpx") << writeGpxPoint(LatLng(h.lat, h.lon), h.name);
        std::ofstream(base + ".kml") << writeKmlPoint(LatLng(h.lat, h.lon), h.name);
        // An empty expectation demands a document that still parses but holds no point.
        const std::vector<Named> expected =
            h.kept ? std::vector<Named>{{h.clean, LatLng(h.lat, h.lon)}} : std::vector<Named>{};
        checkWithReaders("gpx", base + ".gpx", expected);
        checkWithReaders("kml", base + ".kml", expected);
    }
}
