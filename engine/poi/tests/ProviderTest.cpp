/*
 * Checks which points a provider lists around an observer at 47 N 9.5 E, and how the amenity
 * switches are loaded, toggled and saved. In the tests based on Provider, the fixture first points
 * the app paths at a scratch folder; the test then writes tile files there, constructs a provider
 * over the fixture's grids and compares the sorted ids that load returns. The amenity switches are
 * shared by the whole process, so a test that turns one on has to leave it off again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "PoiTestSupport.h"
#include "core/AppPaths.h"
#include "data/LegacyTileManager.h"
#include "data/MercatorTile.h"
#include "data/RectDataSet.h"
#include "data/TileInfo.h"
#include "poi/MetadataConfig.h"
#include "poi/POI.h"
#include "poi/POIProviderApp.h"
#include "tilekit/ContentTree.h"
#include "tilekit/MetEncoder.h"

namespace {

// One test point; calc is written both as the elevation and as the calculated elevation of the
// encoded point.
struct Point {
    uint32_t id;
    double lat, lon;
    int16_t calc;
    int16_t importance;
    uint8_t type;
};

/// Met or amenity tiles of zoom 8 holding the points, in the kind's container.
void writeTiles(TileInfo::Type kind, const std::vector<Point>& points, bool regions = false) {
    std::map<MercatorTile, tilekit::MetTile, std::greater<MercatorTile>> tiles;
    for (const Point& p : points) {
        const MercatorTile at = MercatorTile::fromLatLng(p.lat, p.lon, 8);
        // The first point in a tile creates its entry; later ones write the same header again and
        // append themselves.
        tilekit::MetTile& tile = tiles[at];
        tile.z = 8;
        tile.x = static_cast<int16_t>(at.x());
        tile.y = static_cast<int16_t>(at.y());
        tile.flags.regions = regions;
        if (regions)
            tile.regionCodes = {"LI-10"};
        tilekit::MetPoint m;
        m.id = p.id;
        m.latitude = p.lat;
        m.longitude = p.lon;
        m.elevation = p.calc;
        m.calcElevation = p.calc;
        m.importance = p.importance;
        m.type = p.type;
        m.name = "P" + std::to_string(p.id);
        if (regions)
            m.regions = {0};
        tile.points.push_back(m);
    }
    tilekit::TileBlobs blobs;
    for (const auto& [at, tile] : tiles)
        blobs[at] = tilekit::encodeMet(tile);
    tilekit::writeContainer(kind, blobs, TileInfo::containerPath(kind));
}

/// A point `km` kilometres east of the observer at 47 N 9.5 E.
Point east(uint32_t id, double km, int16_t calc, int16_t importance, uint8_t type = 1) {
    // A degree of longitude at 47 N is 111.32 * cos(47°), about 75.92 km, so 150 km becomes 1.976
    // degrees. Zoom 8 columns are 1.406 degrees wide, so distant points land in other tiles than
    // the observer's.
    return {id,   47.0,       9.5 + km / (111.3194908 * std::cos(47.0 * M_PI / 180.0)),
            calc, importance, type};
}

class Provider : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = poitest::scratch("provider");
        std::filesystem::create_directories(root + "/ovtiles");
        // Has to precede writeTiles, which asks for the container path under this root.
        AppPaths::set(root, root + "/docs", root + "/cache");
        grids_.setLocation(observer_);
    }
    void TearDown() override {
        // Toggling flips the state, so the check is needed: an unconditional call would turn type
        // 99 on for the tests that follow.
        if (MetadataConfig::isAmenityShown(99))
            MetadataConfig::toggleAmenity(99);
    }
    std::vector<uint32_t> load(POIProvider& provider) {
        provider.loadPois(latLngToMeters(observer_), 311474.5625f);
        std::vector<uint32_t> ids;
        for (const auto& poi : provider.pois)
            ids.push_back(poi->id());
        // Sorted so that the expectations do not depend on the provider's order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    LatLng observer_{47.0, 9.5};
    RectDataSet grids_;
};

}  // namespace

TEST_F(Provider, DistanceAndFarRequirements) {
    writeTiles(TileInfo::Met,
               {east(1, 150, 400, 100), east(2, 150, 400, 200), east(3, 150, 480, -1),
                east(4, 100, 10, -1), east(5, 0, 500, 3), east(6, 311.9, 3000, 500)},
               true);
    POIProviderAppMercatorTiles provider(&grids_, nullptr);
    poitest::LogCapture log;
    // At 150 km an importance of 100 is too low and 200 is enough, while point 3 gets in with
    // importance -1 through its elevation of 480. Point 4 shows that neither is demanded at 100
    // km. Point 6, at 311.9 km, lies outside the load radius of about 311.5 km.
    EXPECT_EQ(load(provider), (std::vector<uint32_t>{2, 3, 4, 5}));
    EXPECT_TRUE(log.contains("poiprovider: found "));
    const auto at = std::find_if(provider.pois.begin(), provider.pois.end(),
                                 [](const auto& p) { return p->id() == 5; });
    // Stops here if point 5 is absent, since the lines below dereference the iterator.
    ASSERT_NE(at, provider.pois.end());
    EXPECT_LT((*at)->distance(), 3);
    EXPECT_EQ((*at)->importance(), 0);
    EXPECT_EQ((*at)->regions(), "LI10");
}

TEST_F(Provider, TilesWithoutRegionsGiveAQuestionMark) {
    writeTiles(TileInfo::Met, {east(1, 10, 400, 100)});
    POIProviderAppMercatorTiles provider(&grids_, nullptr);
    load(provider);
    ASSERT_EQ(provider.pois.size(), 1u);
    EXPECT_EQ(provider.pois[0]->regions(), "?");
    EXPECT_EQ(provider.pois[0]->name(), "P1");
}

TEST_F(Provider, AmenitiesOnlyWhileShownAndAMissingContainerStaysMissing) {
    writeTiles(TileInfo::Met, {east(1, 10, 400, 100)});
    POIProviderAppMercatorTiles provider(&grids_, nullptr);
    MetadataConfig::toggleAmenity(99);
    EXPECT_EQ(load(provider), std::vector<uint32_t>{1});  // no amenity container yet
    writeTiles(TileInfo::Amenity, {east(20, 24, 0, 1, 99), east(21, 26, 0, 1, 99)});
    // The provider that found no container keeps that answer after the file appears; only a new
    // instance reads it.
    EXPECT_EQ(load(provider), std::vector<uint32_t>{1});
    POIProviderAppMercatorTiles fresh(&grids_, nullptr);
    // Both amenities fall in the observer's tile, so distance alone separates them: 24 km is
    // listed, 26 km is not.
    EXPECT_EQ(load(fresh), (std::vector<uint32_t>{1, 20}));
    MetadataConfig::toggleAmenity(99);
    EXPECT_EQ(load(fresh), std::vector<uint32_t>{1});
}

TEST_F(Provider, CharsetAndRegionCodes) {
    writeTiles(TileInfo::Met, {east(1, 10, 400, 100), east(2, 160, 400, 100)}, true);
    POIProviderAppMercatorTiles provider(&grids_, nullptr);
    std::string glyphs;
    provider.collectCharset(observer_, [&](std::string_view text) { glyphs += text; });
    EXPECT_NE(glyphs.find("P1"), std::string::npos);
    // The points lie in two different tiles; the code is cut to its country part and repeated, not
    // merged.
    EXPECT_EQ(provider.regionCodes(), "LI;LI;");
    // Latitude 86 is beyond the Web Mercator limit of about 85.05, and the codes of the previous
    // call must not survive.
    provider.collectCharset(LatLng(86.0, 9.5), [&](std::string_view) {});
    EXPECT_EQ(provider.regionCodes(), "");
}

TEST(MetadataConfig, FileSwitchesAndToggles) {
    const std::string dir = poitest::scratch("metadataconfig");
    const std::string path = dir + "/metadataconfig.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before load
    // reads it.
    std::ofstream(path) << R"({"showamenityfarm": true, "other": 5})";
    MetadataConfig::load(path);
    EXPECT_TRUE(MetadataConfig::isAmenityShown(100));
    EXPECT_FALSE(MetadataConfig::isAmenityShown(99));
    EXPECT_TRUE(MetadataConfig::anyAmenityShown());
    EXPECT_FALSE(MetadataConfig::isAmenityShown(98));
    EXPECT_FALSE(MetadataConfig::isAmenityShown(101));
    std::vector<std::pair<int32_t, bool>> calls;
    // Static because the listener captures nothing, and it stays registered after this test.
    static std::vector<std::pair<int32_t, bool>>* sink = nullptr;
    sink = &calls;
    MetadataConfig::addListener([](int32_t type, bool shown) {
        if (sink)
            sink->emplace_back(type, shown);
    });
    MetadataConfig::toggleAmenity(99);
    MetadataConfig::toggleAmenity(99);
    MetadataConfig::toggleAmenity(5);
    // Type 5 has no switch, so toggling it reports nothing.
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, bool>>{{99, true}, {99, false}}));
    MetadataConfig::toggleAmenity(99);
    EXPECT_EQ(MetadataConfig::toString(), "metadataconfig\namenity grill:    show\n");
    EXPECT_TRUE(MetadataConfig::save());
    std::ifstream in(path);
    const nlohmann::json saved = nlohmann::json::parse(in);
    // Only the known switches are written back; the "other" key is dropped.
    EXPECT_EQ(saved, nlohmann::json({{"showamenitygrill", true}, {"showamenityfarm", true}}));

    std::ofstream(path) << "{ not json";
    poitest::LogCapture log;
    MetadataConfig::load(path);
    EXPECT_TRUE(log.contains("metadataconfig: load settings from '" + path + "' failed."));
    // Both switches were on before, so a failed load clears them instead of keeping the old state.
    EXPECT_FALSE(MetadataConfig::anyAmenityShown());
    MetadataConfig::load(dir + "/missing.json");
    EXPECT_FALSE(MetadataConfig::anyAmenityShown());
    // The listener outlives calls, a local vector; null makes later toggles skip it.
    sink = nullptr;
}

TEST_F(Provider, LegacyFilesThatCannotBeReadAreDeleted) {
    const AreaTile cell = latLngToTile(LatLng(47.0, 9.5));
    const std::string directory = LegacyTileInfo::directory(TileInfo::Met);
    std::filesystem::create_directories(directory);
    // The name is derived from the observer's own cell, so the load is bound to come across this
    // file.
    const std::string path = directory + LegacyTileInfo(TileInfo::Met, cell).name();
    std::ofstream(path) << "not a metadata file";
    POIProviderAppLegacyTiles provider(&grids_, std::make_shared<LegacyTileManagerApp>());
    poitest::LogCapture log;
    EXPECT_TRUE(load(provider).empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(log.contains("poiprovider: reading " + path + "' failed. delete file. "));
}
