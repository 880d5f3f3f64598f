// The shell's 2-D map through the bridge: real Liechtenstein vector tiles
// drawn with the Positron style and read back (the background colour the
// style names, a picture with content, rows from the north: an enlarged
// child matches its quarter of the parent), hill-shading light, and place
// names found in installed metadata tiles. Skipped without the shared data
// or an EGL display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "BridgeTestSupport.h"
#include "app/Common/bridge/HillShade_Bridge.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/MapTileRenderer_Bridge.h"
#include "app/Common/bridge/PlaceNames_Bridge.h"
#include "base/BuildTree.h"
#include "data/MercatorTile.h"
#include "data/TileInfo.h"
#include "gfx/gfx.h"
#include "testsupport/Skip.h"
#include "tilekit/ContentTree.h"
#include "tilekit/MetEncoder.h"

namespace {

namespace fs = std::filesystem;

/// The shared data folder: the checkout's neighbour, or ORVANTA_SHARED_DATA.
std::string sharedData() {
    const fs::path dir = fs::path(buildtree::sharedDir()) / "data";
    if (fs::is_directory(dir))
        return dir.string();
    const char* env = std::getenv("ORVANTA_SHARED_DATA");
    return env && fs::is_directory(env) ? env : "";
}

class MapTileRendering : public ::testing::Test {
protected:
    void SetUp() override {
        data = sharedData();
        if (data.empty())
            ORVANTA_SKIP() << "no shared data";
        gfx::Init init;
        init.resolution.width = 64;
        init.resolution.height = 64;
        if (!gfx::init(init))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
        root = bridgetest::scratch("mapview");
        fs::create_directories(root + "/ovtiles");
        tilekit::writeContainer(TileInfo::Ovt,
                                tilekit::loadOvtTiles(data + "/vector-tiles/liechtenstein-omt/tiles"),
                                root + "/ovtiles/ovt.tiles");
    }
    void TearDown() override {
        renderer.reset();
        if (gfx::isInitialized())
            gfx::shutdown();
    }
    /// Draws the tiles and runs frames until their pixels are back.
    std::map<std::tuple<int, int, int>, MapTileImage> draw(
        const std::vector<std::tuple<int, int, int>>& tiles) {
        std::map<std::tuple<int, int, int>, MapTileImage> images;
        for (const auto& [z, x, y] : tiles)
            EXPECT_TRUE(renderer->request(z, x, y)) << z << "/" << x << "/" << y;
        for (int frame = 0; frame < 20 && renderer->pending() > 0; ++frame) {
            renderer->submit();
            gfx::frame();
            for (MapTileImage& image : renderer->takeFinished())
                images[{image.z, image.x, image.y}] = std::move(image);
        }
        return images;
    }

    std::string data, root;
    std::unique_ptr<MapTileRenderer_Bridge> renderer;
};

TEST_F(MapTileRendering, DrawsInstalledTilesWithTheStyle) {
    renderer = std::make_unique<MapTileRenderer_Bridge>(root);
    ASSERT_TRUE(renderer->loadStyle(data + "/style/positron/style.json"));
    const MercatorTile vaduz = MercatorTile::fromLatLng(47.1410, 9.5215, 13);
    // Outside the store: nothing to draw; deeper than the store: its ancestor.
    EXPECT_FALSE(renderer->hasTile(13, 0, 0));
    EXPECT_FALSE(renderer->hasTile(3, 99, 0));
    EXPECT_TRUE(renderer->hasTile(16, vaduz.x() * 8, vaduz.y() * 8));

    // The store's deepest zoom is 14: the zoom-15 child is drawn from its
    // parent's data, enlarged.
    const std::tuple<int, int, int> parent{14, vaduz.x() * 2, vaduz.y() * 2};
    const std::tuple<int, int, int> child{15, vaduz.x() * 4, vaduz.y() * 4};
    auto images = draw({parent, child});
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(renderer->pending(), 0u);
    const MapTileImage& p = images[parent];
    ASSERT_EQ(p.size, 512);
    ASSERT_EQ(p.rgba.size(), 512u * 512 * 4);
    // The style's background, rgb(242,243,240), is the most frequent colour;
    // roads, water and buildings make many others.
    std::map<std::uint32_t, int> counts;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
        ++counts[(p.rgba[i] << 16) | (p.rgba[i + 1] << 8) | p.rgba[i + 2]];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_NEAR(int(most->first >> 16), 242, 3);
    EXPECT_NEAR(int((most->first >> 8) & 0xff), 243, 3);
    EXPECT_NEAR(int(most->first & 0xff), 240, 3);
    EXPECT_GT(counts.size(), 20u);

    // The child is the parent's north-west quarter, enlarged: halve it and
    // compare with that quarter where either shows more than the background
    // (line widths differ between the zooms). Rows taken from the wrong end
    // would compare it with the south-west quarter, upside down.
    const MapTileImage& c = images[child];
    auto at = [](const MapTileImage& image, int x, int y) { return &image.rgba[(y * 512 + x) * 4]; };
    auto isBackground = [](const std::uint8_t* px) {
        return std::abs(px[0] - 242) + std::abs(px[1] - 243) + std::abs(px[2] - 240) < 12;
    };
    auto agreement = [&](bool flippedRows) {
        int same = 0, content = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const std::uint8_t* a = at(p, x, flippedRows ? 511 - y : y);
                const std::uint8_t* b = at(c, 2 * x, 2 * y);
                if (isBackground(a) && isBackground(b))
                    continue;
                ++content;
                same += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 30;
            }
        return content ? double(same) / content : 0.0;
    };
    const double right = agreement(false), flipped = agreement(true);
    EXPECT_GT(right, 0.5) << flipped;
    EXPECT_GT(right, flipped + 0.2);
}

TEST_F(MapTileRendering, NoStyleOrNoStoreDrawsNothing) {
    renderer = std::make_unique<MapTileRenderer_Bridge>(root + "/missing");
    EXPECT_FALSE(renderer->loadStyle(root + "/missing/style.json"));
    EXPECT_FALSE(renderer->request(13, 4312, 2882));
    EXPECT_EQ(renderer->pending(), 0u);
}

TEST(HillShade, LightFromTheNorthWest) {
    const double flat = HillShade_Bridge::illumination(0, 0);
    EXPECT_NEAR(flat, std::cos(M_PI / 4), 1e-12);
    // Rising to the east faces west, towards the light; rising to the west faces away.
    EXPECT_GT(HillShade_Bridge::illumination(0.5, 0), flat);
    EXPECT_LT(HillShade_Bridge::illumination(-0.5, 0), flat);
    // Rising to the south faces north: lit; rising to the north: in shade.
    EXPECT_GT(HillShade_Bridge::illumination(0, 0.5), flat);
    EXPECT_LT(HillShade_Bridge::illumination(0, -0.5), flat);
    EXPECT_EQ(HillShade_Bridge::illumination(0, -1000), 0.0);
}

TEST(HillShade, NoElevationLeavesThePixels) {
    const std::string root = bridgetest::scratch("hillshade");
    HillShade_Bridge shade(root);
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 200);
    EXPECT_FALSE(shade.shade(12, 2150, 1440, 16, pixels));
    EXPECT_FALSE(shade.shade(5, 16, 11, 16, pixels));  // too far out
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(16 * 16 * 4, 200));
}

// The towns and villages of the installed Liechtenstein map, where they
// stand (as OpenStreetMap has them, within a few hundred metres).
TEST(PlaceNames, FindsTheTownsOfTheInstalledMap) {
    const std::string data = sharedData();
    if (data.empty())
        ORVANTA_SKIP() << "no shared data";
    const std::string root = bridgetest::scratch("mapplaces");
    MainController_Bridge bridge;
    bridge.init_path_names(root + "/support", root + "/documents", root + "/caches");
    for (const auto& dir : bridge.paths_to_init())
        fs::create_directories(dir);
    const std::int64_t area = MercatorTile::fromLatLng(47.14, 9.52, 8).hash();
    EXPECT_TRUE(PlaceNames_Bridge::findInMap({area}, "Vaduz", 10).empty());  // no map yet
    tilekit::writeContainer(TileInfo::Ovt,
                            tilekit::loadOvtTiles(data + "/vector-tiles/liechtenstein-omt/tiles"),
                            TileInfo::containerPath(TileInfo::Ovt));
    const auto vaduz = PlaceNames_Bridge::findInMap({area}, "vadu", 10);
    ASSERT_EQ(vaduz.size(), 1u);
    EXPECT_EQ(vaduz[0].name, "Vaduz");
    EXPECT_NEAR(vaduz[0].latitude, 47.14, 0.01);
    EXPECT_NEAR(vaduz[0].longitude, 9.52, 0.01);
    std::set<std::string> schaan;
    for (const auto& place : PlaceNames_Bridge::findInMap({area}, "Schaan", 10))
        schaan.insert(place.name);
    EXPECT_EQ(schaan, (std::set<std::string>{"Schaan", "Schaanwald"}));
    EXPECT_EQ(PlaceNames_Bridge::findInMap({area}, "Schaan", 1).size(), 1u);
    EXPECT_TRUE(PlaceNames_Bridge::findInMap({area}, "", 10).empty());
    // An area elsewhere has none of them.
    EXPECT_TRUE(PlaceNames_Bridge::findInMap({MercatorTile::fromLatLng(27.9, 86.7, 8).hash()}, "Vaduz", 10)
                    .empty());
}

TEST(PlaceNames, FindsNamesOfTheInstalledMetadataTiles) {
    const std::string root = bridgetest::scratch("places");
    MainController_Bridge bridge;
    bridge.init_path_names(root + "/support", root + "/documents", root + "/caches");
    for (const auto& dir : bridge.paths_to_init())
        fs::create_directories(dir);
    const MercatorTile at = MercatorTile::fromLatLng(47.0964, 9.6264, 8);
    tilekit::MetTile tile;
    tile.z = 8;
    tile.x = static_cast<std::int16_t>(at.x());
    tile.y = static_cast<std::int16_t>(at.y());
    const struct {
        const char* name;
        double lat, lng;
    } peaks[] = {{"Naafkopf", 47.0964, 9.6264}, {"Falknis", 47.0389, 9.5544},
                 {"Nafkopf Süd", 47.0900, 9.6200}};
    std::uint32_t id = 1;
    for (const auto& p : peaks) {
        tilekit::MetPoint m;
        m.id = id++;
        m.latitude = p.lat;
        m.longitude = p.lng;
        m.elevation = m.calcElevation = 2500;
        m.importance = 10;
        m.type = 1;
        m.name = p.name;
        tile.points.push_back(m);
    }
    tilekit::TileBlobs blobs;
    blobs[at] = tilekit::encodeMet(tile);
    tilekit::writeContainer(TileInfo::Met, blobs, TileInfo::containerPath(TileInfo::Met));

    const auto found = PlaceNames_Bridge::find({at.hash()}, "naafk", 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Naafkopf");
    EXPECT_NEAR(found[0].latitude, 47.0964, 1e-3);
    EXPECT_NEAR(found[0].longitude, 9.6264, 1e-3);
    EXPECT_EQ(PlaceNames_Bridge::find({at.hash()}, "Na", 10).size(), 2u);
    EXPECT_EQ(PlaceNames_Bridge::find({at.hash()}, "Na", 1).size(), 1u);
    EXPECT_TRUE(PlaceNames_Bridge::find({at.hash()}, "", 10).empty());
    EXPECT_TRUE(PlaceNames_Bridge::find({at.hash() + 1}, "Na", 10).empty());
}

}  // namespace
