// Map textures drawn on the OpenGL ES back end and read back: fill coverage
// of real Liechtenstein tiles against GDAL's rasterisation of the same
// features (its own MVT reader), line widths, background colour and
// opacity, translucent fills and the overzoom offset and scale. Skipped
// without an EGL display, the shared data or gdal_rasterize.
#include "base/BuildTree.h"
#include "map/render/LayerPrograms.h"
#include "map/render/TileRenderData.h"
#include "map/style/Style.h"
#include "map/tests/SyntheticTile.h"
#include "map/tests/TestTileTarget.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace map {
namespace {

namespace fs = std::filesystem;
constexpr int kSize = 512;
constexpr gfx::ViewId kView = 23;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Rgba {
    int r, g, b, a;
};

class MapTexturePixels : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.resolution.width = 64;
        init.resolution.height = 64;
        if (!gfx::init(init))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
    }
    void TearDown() override {
        programs.release();
        if (gfx::isInitialized())
            gfx::shutdown();
    }

    /// Draws the tile with the style's layers and reads the texture back,
    /// rows from the north edge.
    void draw(const std::string& styleJson, const std::string& tileBytes, CanonicalTileID id,
              float offsetX = 0, float offsetY = 0, float scale = 1) {
        style::Style style(2.0f);
        style.loadJSON(styleJson);
        auto impls = style.impl().getLayerImpls();
        auto prepareLayers = createRenderLayers(*impls);
        auto drawLayers = createRenderLayers(*impls);
        VectorTileData tile(std::make_shared<const std::string>(tileBytes));
        OverscaledTileAddress address{id.z, 0, id};
        auto data = buildTileRenderData(*prepareLayers, tile, address);
        TestTileTarget texture(kSize, kSize, true);
        texture.setupView(kView);
        gfx::touch(kView);
        const float zoom = float(id.z) + std::log2(scale);
        drawTile(programs, kView, *drawLayers, *data, kSize, kSize, offsetX, offsetY, scale, zoom);
        gfx::TextureHandle dst = gfx::createTexture2D(kSize, kSize, false, 1, gfx::TextureFormat::RGBA8,
                                                      gfx::TEXTURE_BLIT_DST | gfx::TEXTURE_READ_BACK);
        gfx::blit(250, dst, 0, 0, texture.colorTexture());
        pixels.assign(std::size_t(kSize) * kSize * 4, 0);
        const uint32_t ready = gfx::readTexture(dst, pixels.data());
        uint32_t n = gfx::frame();
        while (n < ready)
            n = gfx::frame();
        gfx::destroy(dst);
    }
    Rgba at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * kSize + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    LayerPrograms programs;
    std::vector<uint8_t> pixels;
};

std::string styleWith(const std::string& layers) {
    return R"({"version": 8, "sources": {"s": {"type": "vector"}}, "layers": [)" + layers + "]}";
}

TEST_F(MapTexturePixels, BackgroundTranslucentFillAndLineWidth) {
    const std::string tile = syntheticTile(
        {{3, rectangle(1024, 1024, 4096, 4096)},
         {2, {9, zz(0), zz(6144), 10, zz(8192), zz(0)}}});
    draw(styleWith(R"(
        {"id": "bg", "type": "background",
         "paint": {"background-color": "#00ff00", "background-opacity": 0.5}},
        {"id": "fill", "type": "fill", "source": "s", "source-layer": "shapes",
         "paint": {"fill-color": "#ff0000", "fill-opacity": 0.5, "fill-antialias": false}},
        {"id": "line", "type": "line", "source": "s", "source-layer": "shapes",
         "filter": ["==", ["geometry-type"], "LineString"],
         "paint": {"line-color": "#0000ff", "line-width": 8}})"),
         tile, {14, 0, 0});
    // Premultiplied green at half opacity over the black clear.
    const Rgba background = at(400, 100);
    EXPECT_NEAR(background.g, 128, 2);
    EXPECT_NEAR(background.r, 0, 2);
    // Half red over the half green.
    const Rgba fill = at(128, 128);
    EXPECT_NEAR(fill.r, 128, 3);
    EXPECT_NEAR(fill.g, 64, 3);
    // The line runs across at y = 6144 units = 384 px, 8 px wide.
    int covered = 0;
    for (int y = 360; y < 410; ++y)
        covered += at(256, y).b >= 128 ? 1 : 0;
    EXPECT_NEAR(covered, 8, 1);
}

// An opaque fill above a translucent one hides it: the translucent pass,
// drawn after the opaque one, must not blend the lower layer over the upper.
TEST_F(MapTexturePixels, TranslucentLayerStaysBelowAnOpaqueOne) {
    const std::string tile = syntheticTile({{3, rectangle(1024, 1024, 4096, 4096)}});
    draw(styleWith(R"(
        {"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
        {"id": "under", "type": "fill", "source": "s", "source-layer": "shapes",
         "paint": {"fill-color": "#00ff00", "fill-opacity": 0.5, "fill-antialias": false}},
        {"id": "over", "type": "fill", "source": "s", "source-layer": "shapes",
         "paint": {"fill-color": "#ff0000", "fill-antialias": false}})"),
         tile, {14, 0, 0});
    const Rgba covered = at(128, 128);
    EXPECT_EQ(covered.r, 255);
    EXPECT_EQ(covered.g, 0);
    const Rgba outside = at(400, 400);
    EXPECT_EQ(outside.r, 255);
    EXPECT_EQ(outside.g, 255);
    EXPECT_EQ(outside.b, 255);
}

// Lines keep their width in texture pixels when a tile is drawn overzoomed.
TEST_F(MapTexturePixels, LineWidthHoldsWhenOverzoomed) {
    const std::string tile = syntheticTile({{2, {9, zz(0), zz(5120), 10, zz(8192), zz(0)}}});
    const std::string style = styleWith(R"(
        {"id": "line", "type": "line", "source": "s", "source-layer": "shapes",
         "paint": {"line-color": "#0000ff", "line-width": 6}})");
    const struct {
        float offsetY, scale;
        int row;  // where y = 5120 lands in the texture
    } cases[] = {{0, 1, 320}, {0.5f, 2, 128}, {0.5f, 4, 256}};
    for (const auto& c : cases) {
        draw(style, tile, {14, 0, 0}, 0, c.offsetY, c.scale);
        int covered = 0, first = -1;
        for (int y = c.row - 40; y < c.row + 40; ++y)
            if (at(256, y).b >= 128) {
                ++covered;
                first = first < 0 ? y : first;
            }
        EXPECT_NEAR(covered, 6, 1) << "scale " << c.scale;
        EXPECT_NEAR(first + covered / 2.0, c.row, 1.5) << "scale " << c.scale;
    }
}

// Caps and joins of a 40 px line, probed where the shapes differ: beyond
// the end of a line, and round the outer corner of a right-angle turn and
// of a sharp V (a real round join, drawn by the round-flagged pairs).
TEST_F(MapTexturePixels, LineCapsAndJoins) {
    // East from (64, 256) px to (256, 256) px.
    const std::vector<uint32_t> straight{9, zz(1024), zz(4096), 10, zz(3072), zz(0)};
    // (64, 64) east to (256, 64), then south to (256, 256): outer corner NE.
    const std::vector<uint32_t> corner{9, zz(1024), zz(1024), 18, zz(3072), zz(0), zz(0), zz(3072)};
    // (64, 64) to (256, 128) and back to (64, 192): the tip points east.
    const std::vector<uint32_t> vee{9, zz(1024), zz(1024), 18, zz(3072), zz(1024), zz(-3072), zz(1024)};
    const struct {
        const char* layout;
        const std::vector<uint32_t>& geometry;
        int x, y;
        bool covered;
    } cases[] = {
        {R"("line-cap": "butt")", straight, 246, 256, true},
        {R"("line-cap": "butt")", straight, 266, 256, false},
        {R"("line-cap": "square")", straight, 266, 256, true},
        {R"("line-cap": "square")", straight, 272, 272, true},
        {R"("line-cap": "round")", straight, 266, 256, true},
        {R"("line-cap": "round")", straight, 270, 262, true},
        {R"("line-cap": "round")", straight, 272, 272, false},
        {R"("line-cap": "round")", straight, 54, 256, true},
        {R"("line-cap": "round")", straight, 48, 240, false},
        {R"("line-join": "miter")", corner, 272, 48, true},
        {R"("line-join": "bevel")", corner, 262, 58, true},
        {R"("line-join": "bevel")", corner, 268, 52, false},
        {R"("line-join": "round")", corner, 268, 52, true},
        {R"("line-join": "round")", corner, 272, 48, false},
        {R"("line-join": "round")", vee, 273, 128, true},
        {R"("line-join": "round")", vee, 279, 128, false},
    };
    for (const auto& c : cases) {
        const std::string tile = syntheticTile({{2, c.geometry}});
        draw(styleWith(std::string(R"({"id": "line", "type": "line", "source": "s", "source-layer": "shapes",
             "layout": {)") + c.layout + R"(}, "paint": {"line-color": "#0000ff", "line-width": 40}})"),
             tile, {14, 0, 0});
        EXPECT_EQ(at(c.x, c.y).b >= 128, c.covered) << c.layout << " at " << c.x << ", " << c.y;
    }
}

TEST_F(MapTexturePixels, OverzoomOffsetAndScale) {
    // A square over the part of the tile that the zoom-16 texture
    // (16, 4 * 10 + 3, 4 * 20 + 1) shows of its zoom-14 ancestor: x from 0.75,
    // y from 0.25 of the tile, a quarter wide; its left half is filled.
    const std::string tile = syntheticTile({{3, rectangle(6144, 2048, 6144 + 1024, 4096)}});
    draw(styleWith(R"(
        {"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
        {"id": "fill", "type": "fill", "source": "s", "source-layer": "shapes",
         "paint": {"fill-color": "#ff0000", "fill-antialias": false}})"),
         tile, {14, 10, 20}, 0.75f, 0.25f, 4.0f);
    EXPECT_EQ(at(100, 256).g, 0);    // inside the left half
    EXPECT_EQ(at(400, 256).g, 255);  // the right half stays white
}

/// Coverage of one positron fill layer (its real filter, a pure colour)
/// against gdal_rasterize of the tile's features with the same filter.
TEST_F(MapTexturePixels, FillCoverageMatchesGdalRasterize) {
    const fs::path data = fs::path(buildtree::sharedDir()) / "data";
    const fs::path tiles = data / "vector-tiles/liechtenstein-omt/tiles";
    const fs::path stylePath = data / "style/positron/style.json";
    if (!fs::exists(tiles) || !fs::exists(stylePath))
        ORVANTA_SKIP() << "shared data not present";
    if (std::system("gdal_rasterize --version >/dev/null 2>&1") != 0)
        ORVANTA_SKIP() << "gdal_rasterize not installed";
    const auto positron = nlohmann::json::parse(readFile(stylePath));
    auto positronLayer = [&](const std::string& id) {
        for (const auto& layer : positron["layers"])
            if (layer["id"] == id)
                return layer;
        return nlohmann::json();
    };
    const struct {
        const char* layer;
        const char* sourceLayer;
        const char* where;  // the layer's filter for GDAL
    } layers[] = {
        {"water", "water", "OGR_GEOMETRY IN ('POLYGON','MULTIPOLYGON')"},
        {"landcover_wood", "landcover",
         "class = 'wood' AND OGR_GEOMETRY IN ('POLYGON','MULTIPOLYGON')"},
    };
    const CanonicalTileID ids[] = {{14, 8624, 5752}, {14, 8625, 5756}};
    const fs::path scratch = fs::temp_directory_path() / ("orvanta-map-pixels-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    for (const auto& id : ids) {
        const fs::path file = tiles / std::to_string(id.z) / std::to_string(id.x) /
                              (std::to_string(id.y) + ".pbf");
        const double e = 20037508.342789244, size = 2 * e / double(1 << id.z);
        for (const auto& l : layers) {
            nlohmann::json layer = positronLayer(l.layer);
            ASSERT_FALSE(layer.is_null()) << l.layer;
            layer["source"] = "s";
            layer["paint"] = {{"fill-color", "#ff0000"}, {"fill-antialias", false}};
            layer.erase("minzoom");
            layer.erase("maxzoom");
            const std::string style = styleWith(
                R"({"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},)" +
                layer.dump());
            draw(style, readFile(file), id);

            const fs::path raster = scratch / "mask.raw";
            std::ostringstream command;
            command.precision(17);
            command << "gdal_rasterize -q -l " << l.sourceLayer << " -where \"" << l.where
                    << "\" -burn 255 -te " << -e + id.x * size << ' ' << e - (id.y + 1) * size
                    << ' ' << -e + (id.x + 1) * size << ' ' << e - id.y * size
                    << " -ts 512 512 -ot Byte -of ENVI " << file << ' ' << raster;
            ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();
            const std::string mask = readFile(raster);
            ASSERT_EQ(mask.size(), std::size_t(kSize) * kSize);
            int agree = 0, ours = 0, theirs = 0;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    const Rgba p = at(x, y);
                    const bool filled = p.r > 200 && p.g < 128;
                    const bool reference = mask[std::size_t(y) * kSize + x] != 0;
                    agree += filled == reference;
                    ours += filled;
                    theirs += reference;
                }
            }
            const double share = double(agree) / (kSize * kSize);
            // Both sides must see the layer, or agreement says nothing.
            EXPECT_GT(ours, 0) << l.layer << " " << file;
            EXPECT_GT(theirs, 0) << l.layer << " " << file;
            std::printf("%s %u/%u/%u: %.4f of pixels agree (drawn %d, gdal %d)\n", l.layer, id.z,
                        id.x, id.y, share, ours, theirs);
            EXPECT_GE(share, 0.98) << l.layer << " " << file << " ours " << ours << " gdal " << theirs;
            fs::remove(raster);
        }
    }
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace map
