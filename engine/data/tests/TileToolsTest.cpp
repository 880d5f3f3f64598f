// The tile builder and the inspector run as programs on the real public data:
// the content tree they write is what the engine's readers and the content
// server's clients expect, and the inspector prints what the readers decode.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/ZstandardD.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesReader.h"
#include "data/TileIds.h"
#include "testsupport/Skip.h"

namespace {

namespace fs = std::filesystem;

std::string toolPath(const std::string& folder, const std::string& name) {
    return (fs::path(buildtree::binaryDir()) / "tools" / folder / name).string();
}

/// Runs a command with its output in a file; gives the exit status.
int runTo(const std::string& command, const std::string& outputFile) {
    return std::system((command + " > '" + outputFile + "' 2>&1").c_str());
}

std::string readText(const std::string& path) {
    const auto bytes = datatest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class TileToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared_ = datatest::sharedData();
        build_ = toolPath("tilebuild", "orvanta-tilebuild");
        inspect_ = toolPath("tileinspect", "orvanta-tileinspect");
        if (shared_.empty() || !fs::exists(build_) || !fs::exists(inspect_)) {
            ORVANTA_SKIP() << "shared data or the tile tools absent";
        }
        dir_ = datatest::scratchDir("tile-tools");
    }

    /// The inspector's output for a file, failing the test on an error exit.
    std::string inspect(const std::string& arguments) {
        const std::string out = dir_ + "/inspect.txt";
        EXPECT_EQ(runTo(inspect_ + " " + arguments, out), 0) << readText(out);
        return readText(out);
    }

    std::string shared_;
    std::string build_;
    std::string inspect_;
    std::string dir_;
};

TEST_F(TileToolsTest, BuildsTheContentTreeAndStoresThatTheInspectorReads) {
    const std::string content = dir_ + "/content";
    const std::string stores = dir_ + "/stores";
    const std::string command =
        build_ + " --out '" + content + "' --stores '" + stores + "'" + " --dem '" + shared_ +
        "/dem/N47E009.hgt' --dem-bbox 9.55,47.03,9.60,47.07" + " --region LI-10 --peaks '" +
        shared_ + "/peaks/liechtenstein_peaks_osm_2013-08-03.csv'" + " --vector-tiles '" + shared_ +
        "/vector-tiles/liechtenstein-omt/tiles' --ovt-max-zoom 10" + " --osm '" + shared_ +
        "/osm/liechtenstein-2013-08-03.osm.pbf'";
    const std::string log = dir_ + "/build.txt";
    ASSERT_EQ(runTo(command, log), 0) << readText(log);
    const std::string built = readText(log);
    const std::string counted = "tilebuild: Dem: ";
    const auto at = built.find(counted);
    ASSERT_NE(at, std::string::npos) << built;
    const int demTiles = std::stoi(built.substr(at + counted.size()));
    EXPECT_GE(demTiles, 4);  // at least one per zoom 8..11

    // The content server's answer and the archives under the server paths.
    const auto status = nlohmann::json::parse(readText(content + "/status.json"));
    EXPECT_EQ(status["cdn"], nlohmann::json::parse(R"({"status":"ready"})"));
    // One region, the zoom-8 areas of the data around Vaduz, whole.
    ASSERT_TRUE(status.contains("areas") && status["areas"].size() == 1u) << status.dump();
    const auto region = status["areas"][0].get<std::vector<double>>();
    ASSERT_EQ(region.size(), 4u);
    for (const auto& [latitude, longitude] : {std::pair{47.03, 9.55}, std::pair{47.07, 9.60}}) {
        EXPECT_LT(region[0], longitude);
        EXPECT_GT(region[2], longitude);
        EXPECT_LT(region[1], latitude);
        EXPECT_GT(region[3], latitude);
    }
    const LatLngBounds area = MercatorTile::fromLatLng(LatLng(47.05, 9.58), 8).bounds();
    EXPECT_NEAR(region[0], area.west, 1e-6) << "an area's edge";
    EXPECT_LE(region[2] - region[0], 3 * (area.east - area.west) + 1e-6) << "no more than the data's";
    for (const char* archive :
         {"/app/earth/xdem/v11/6_33_22.ovtiles", "/app/earth/meta/v11/6_33_22.ovtiles",
          "/app/earth/amenity/v11/6_33_22.ovtiles",
          "/app/earth/ovt/v1/0_00_00.ovtiles", "/app/earth/ovt/v1/6_33_22.ovtiles"}) {
        EXPECT_TRUE(fs::exists(content + archive)) << archive;
    }

    // The stores as an application directory holds them.
    AppPaths::set(stores, stores + "/documents", stores + "/caches");
    SqliteTilesXDemTileReader dem(TileInfo::containerPath(TileInfo::Dem));
    EXPECT_EQ(dem.count(), demTiles);
    const LatLng peak(47.0527317, 9.5812795);  // Vorder Grauspitz
    const MercatorTile tile = MercatorTile::fromLatLng(peak, 11);
    ASSERT_TRUE(dem.exists(tile));
    SqliteOfflineDataAreas areas(TileInfo::offlineAreasPath());
    EXPECT_TRUE(areas.exists(OfflineDataArea(peak, "")));

    // An elevation tile: header text and the grid's checksum as the reader
    // decodes it.
    ZstandardD zstd;
    std::vector<int16_t> grid(514 * 514);
    ASSERT_TRUE(dem.read(tile, zstd, grid.data(), grid.size()));
    uint64_t fnv = 1469598103934665603ULL;
    int lowest = 32767;
    int highest = -32768;
    for (int16_t v : grid) {
        for (int b = 0; b < 2; ++b) {
            fnv ^= static_cast<uint8_t>(static_cast<uint16_t>(v) >> (8 * b));
            fnv *= 1099511628211ULL;
        }
        lowest = std::min<int>(lowest, v);
        highest = std::max<int>(highest, v);
    }
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(fnv));
    const std::string demText =
        inspect("'" + TileInfo::containerPath(TileInfo::Dem) + "' --tile " + tile.toString("/"));
    EXPECT_NE(demText.find("xdem v:11.0, size:514, worldtile: " + std::to_string(tile.x()) + "/" +
                           std::to_string(tile.y()) + "/11, filesize:"),
              std::string::npos)
        << demText;
    EXPECT_NE(demText.find("\n -res 0: 1x1 tiles, zerror:0,"), std::string::npos) << demText;
    EXPECT_NE(demText.find("level 0: 1x1 blocks of 514x514, min " + std::to_string(lowest) +
                           " max " + std::to_string(highest) + ", fnv1a " + checksum),
              std::string::npos)
        << demText;
    // The same tile cut out of its archive gives the same text after the
    // archive's header.
    const std::string cut = inspect("'" + content + "/app/earth/xdem/v11/6_33_22.ovtiles' --tile " +
                                    tile.toString("/"));
    ASSERT_GE(cut.size(), demText.size());
    EXPECT_EQ(cut.substr(cut.size() - demText.size()), demText);

    // The archive's header and directory list the tile.
    const std::string archiveText = inspect("'" + content + "/app/earth/xdem/v11/6_33_22.ovtiles'");
    EXPECT_EQ(archiveText.rfind("ovtiles 6_33_22.ovtiles\n", 0), 0u) << archiveText;
    EXPECT_NE(archiveText.find("compression 4/"), std::string::npos) << archiveText;
    const uint64_t local = archiveLocalTileId(
        tileIdFromZxy(11, static_cast<uint32_t>(tile.x()), static_cast<uint32_t>(tile.y())));
    EXPECT_NE(archiveText.find("    id " + std::to_string(local) + " local 5/" +
                               std::to_string(tile.x() % 32) + "/" + std::to_string(tile.y() % 32) +
                               " tile " + tile.toString("/")),
              std::string::npos)
        << archiveText;

    // A metadata tile: entries with names and regions.
    const std::string metText = inspect("'" + TileInfo::containerPath(TileInfo::Met) + "' --tile " +
                                        MercatorTile::fromLatLng(peak, 8).toString("/"));
    EXPECT_NE(metText.find("met v:11."), std::string::npos) << metText;
    EXPECT_NE(metText.find(" ele 2599 "), std::string::npos) << metText;
    EXPECT_NE(metText.find("Vorder Grauspitz [LI10]"), std::string::npos) << metText;

    // The amenity tile of the same area: the extract's picnic place with a
    // fireplace above Vaduz, a grill place on the ground the elevation
    // file gives there.
    const std::string amenityText =
        inspect("'" + TileInfo::containerPath(TileInfo::Amenity) + "' --tile " +
                MercatorTile::fromLatLng(peak, 8).toString("/"));
    EXPECT_NE(amenityText.find("met v:11."), std::string::npos) << amenityText;
    EXPECT_NE(amenityText.find(" 47.20390,9.57248 ele "), std::string::npos) << amenityText;
    EXPECT_NE(amenityText.find(" type 99 extra 0 Paulahütte Picknick"), std::string::npos)
        << amenityText;
    EXPECT_EQ(amenityText.find(" type 1 "), std::string::npos) << "no peak among the amenities";

    // An Ovt tile: header and payload.
    const std::string ovtText =
        inspect("'" + TileInfo::containerPath(TileInfo::Ovt) + "' --tile 10/538/359");
    EXPECT_NE(ovtText.find("tile 10/538/359 payload "), std::string::npos) << ovtText;
}

TEST_F(TileToolsTest, BuilderRefusesAPeakIdGivenTwice) {
    // Two lists naming one OSM node for two different peaks: the stores key
    // on the id, so the builder stops and says which.
    const std::string first = dir_ + "/first.csv", second = dir_ + "/second.csv";
    const std::string a = "name,lat,lon,ele,osm_id\nVorder Grauspitz,47.0527317,9.5812795,2599,n58562\n";
    const std::string b = "name,lat,lon,ele,osm_id\nFalknis,47.0411,9.5486,2562,n58562\n";
    datatest::writeFile(first, reinterpret_cast<const uint8_t*>(a.data()), a.size());
    datatest::writeFile(second, reinterpret_cast<const uint8_t*>(b.data()), b.size());
    const std::string out = dir_ + "/duplicate.txt";
    EXPECT_EQ(WEXITSTATUS(runTo(build_ + " --out '" + dir_ + "/dup' --peaks '" + first +
                                    "' --peaks '" + second + "'",
                                out)),
              1);
    EXPECT_NE(readText(out).find(
                  "tilebuild: duplicate peak id 58562: \"Vorder Grauspitz\" and \"Falknis\""),
              std::string::npos)
        << readText(out);
}

TEST_F(TileToolsTest, InspectorRefusesBrokenFilesWithAnError) {
    const std::string garbled = dir_ + "/broken.xdem";
    const std::vector<uint8_t> bytes = {0, 9, 2, 2, 0, 0};
    datatest::writeFile(garbled, bytes.data(), bytes.size());
    const std::string out = dir_ + "/out.txt";
    EXPECT_EQ(WEXITSTATUS(runTo(inspect_ + " '" + garbled + "'", out)), 1);
    EXPECT_NE(readText(out).find("tileinspect: Invalid format of 'Invalid header of xdem v:9.514"),
              std::string::npos)
        << readText(out);
}

}  // namespace
