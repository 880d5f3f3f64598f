#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "PoiTestSupport.h"
#include "core/AppPaths.h"
#include "poi/CloudManagerApp.h"
#include "poi/GeometryWriter.h"
#include "poi/POIManager.h"
#include "poi/PoiExport.h"
#include "poi/VisiblePeaksDBAdapter.h"

namespace {

struct Named {
    std::string name;
    LatLng position;
};

const std::vector<Named> kNames = {
    {"A & B", LatLng(47.123456789, 9.87654321)},
    {"<b>Peak</b>", LatLng(-33.000000123, 151.2)},
    {"\"Quote\" 'single'", LatLng(27.98806, 86.92528)},
    {std::string("ctl\x01\x1f"
                 "end"),
     LatLng(46.0000001, -120.9999999)},
    {"Säntis 山 ☃", LatLng(47.249444, 9.343333)},
};

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Runs the outside readers over the file; empty when they all agree.
void checkWithReaders(const std::string& format, const std::string& path,
                      const std::vector<Named>& expected) {
    nlohmann::json list = nlohmann::json::array();
    for (const Named& n : expected)
        list.push_back(
            {{"name", n.name}, {"lat", n.position.latitude}, {"lon", n.position.longitude}});
    const std::string expectedPath = path + ".expected.json";
    std::ofstream(expectedPath) << list.dump();
    const std::string command =
        "/usr/bin/python3 " ORVANTA_SOURCE_DIR "/engine/poi/tests/check_export.py " + format +
        " '" + path + "' '" + expectedPath + "' > '" + path + ".problems' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << format << ":\n" << read(path + ".problems") << "\n" << read(path);
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = poitest::scratch("export");
        std::filesystem::create_directories(dir_ + "/docs/userdata");
        AppPaths::set(dir_, dir_ + "/docs", dir_ + "/cache");
        setMarkerIconBaseAddress("https://icons.example.org/");
    }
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
        marks.createOrUpdate("m" + std::to_string(i), i, true, n.position, i % 2 ? "home" : "star",
                             i == 1 ? "gr&en<" : "green", n.name, "", 0, "", "");
        ++i;
    }
    marks.createOrUpdate("gone", 99, false, LatLng(1, 1), "star", "blue", "Gone", "", 0, "", "");
    for (const auto& [format, code] :
         {std::pair<std::string, uint32_t>{"gpx", 1}, {"kml", 2}, {"geojson", 3}}) {
        const std::string path = dir_ + "/marks." + format;
        ASSERT_TRUE(exportMarksToFile(code, path, marks, ""));
        checkWithReaders(format, path, kNames);
    }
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
    EXPECT_EQ(json["features"][4]["properties"]["group"], "Home");
}

TEST_F(ExportTest, VisiblePoisReadBackByOutsideReaders) {
    const auto terrain = poitest::terrain([](float, float) { return 0.0f; });
    std::vector<std::shared_ptr<POI>> pois;
    uint32_t id = 1;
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
    EXPECT_TRUE(database.load(manager, 2.0f));
    for (const auto& [format, code] :
         {std::pair<std::string, uint32_t>{"gpx", 1}, {"kml", 2}, {"geojson", 3}}) {
        const std::string path = dir_ + "/visible." + format;
        ASSERT_TRUE(exportVisiblePoisToFile(code, path, database, "", 0, 2500));
        checkWithReaders(format, path, kNames);
    }
    const auto json = nlohmann::json::parse(read(dir_ + "/visible.geojson"));
    const auto& first = json["features"][0]["properties"];
    EXPECT_EQ(first["name"], kNames[4].name);  // highest first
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
    EXPECT_FALSE(exportMarksToFile(1, dir_ + "/missing/dir/marks.gpx", cloud.markManager(), ""));
    const std::string path = dir_ + "/marks.fmt4";
    EXPECT_FALSE(exportMarksToFile(4, path, cloud.markManager(), ""));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    ASSERT_TRUE(exportMarksToFile(3, path, cloud.markManager(), ""));
    EXPECT_EQ(read(path), "{ \"type\": \"FeatureCollection\",\n   \"features\": [\n  ]\n}\n");
}

TEST_F(ExportTest, PolygonsFollowTheRightHandRule) {
    map::Feature feature;
    // Outer ring clockwise and hole counter-clockwise: both written reversed.
    feature.geometry = map::Polygon{{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}},
                                    {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.2}}};
    feature.properties = {{"name", "tile"}};
    const std::string path = dir_ + "/polygon.geojson";
    {
        std::ofstream out(path);
        GeometryWriter::create(out, GeometryWriter::GeoJson)->writeFeatureCollection({feature});
    }
    checkWithReaders("geojson", path, {});
}
