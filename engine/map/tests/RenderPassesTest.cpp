// The passes a tile is drawn in, on the recording back end: opaque layers
// from the top down, then translucent ones from the bottom up, each draw with
// its depth and blend state, the layer's depth in its transform and the tile
// transform that places the tile in the texture.
#include "gfx/RecordingBackend.h"
#include "map/render/DynamicBuffer.h"
#include "map/render/LayerPrograms.h"
#include "map/render/TileRenderData.h"
#include "map/style/Style.h"
#include "map/tests/SyntheticTile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace map {
namespace {

constexpr gfx::ViewId kView = 23;

/// A square and a line across the tile below it.
std::string squareAndLineTile() {
    return syntheticTile({{3, rectangle(1024, 1024, 4096, 4096)}, {2, {9, 0, zz(6144), 10, zz(8192), 0}}});
}

std::string fill(const std::string& id, const std::string& paint) {
    return R"({"id": ")" + id + R"(", "type": "fill", "source": "s", "source-layer": "shapes",
               "filter": ["==", ["geometry-type"], "Polygon"], "paint": )" + paint + "}";
}
std::string line(const std::string& id, const std::string& paint) {
    return R"({"id": ")" + id + R"(", "type": "line", "source": "s", "source-layer": "shapes",
               "filter": ["==", ["geometry-type"], "LineString"], "paint": )" + paint + "}";
}
std::string background(const std::string& paint) {
    return R"({"id": "bg", "type": "background", "paint": )" + paint + "}";
}

// The draw states as the opaque and translucent passes need them.
constexpr uint64_t kFillOpaque = 0x010000600000001full;
constexpr uint64_t kFillTranslucent = 0x010000600626202full;
constexpr uint64_t kFillOutline = 0x010200600626202full;
constexpr uint64_t kLine = 0x010000400626202full;
constexpr uint64_t kBackgroundOpaque = 0x010000400000001full;
constexpr uint64_t kBackgroundTranslucent = 0x010000400626202full;

struct ExpectedDraw {
    const char* program;  // vertex shader name
    uint64_t state;       // culling compared as present or absent
    uint32_t fromTop;     // the layer's index from the top
};

class RenderPasses : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
    }
    void TearDown() override {
        programs.release();
        gfx::shutdown();
    }

    /// Draws the tile with the style's layers (in drawing order) and returns
    /// the draws recorded for the view.
    std::vector<gfx::recording::RecordedDraw> draw(const std::vector<std::string>& layers,
                                                   float offsetX = 0, float offsetY = 0, float scale = 1) {
        std::string json = R"({"version": 8, "sources": {"s": {"type": "vector"}}, "layers": [)";
        for (std::size_t i = 0; i < layers.size(); ++i)
            json += (i ? "," : "") + layers[i];
        style::Style style(2.0f);
        style.loadJSON(json + "]}");
        auto impls = style.impl().getLayerImpls();
        auto prepareLayers = createRenderLayers(*impls);
        auto drawLayers = createRenderLayers(*impls);
        VectorTileData tile(std::make_shared<const std::string>(squareAndLineTile()));
        const CanonicalTileID id{14, 0, 0};
        auto data = buildTileRenderData(*prepareLayers, tile, {14, 0, id});
        gfx::touch(kView);
        drawTile(programs, kView, *drawLayers, *data, 512, 512, offsetX, offsetY, scale,
                 14 + std::log2(scale));
        gfx::frame();
        const auto* frame = gfx::recording::lastFrame();
        const auto* view = frame ? frame->findView(kView) : nullptr;
        return view ? view->draws : std::vector<gfx::recording::RecordedDraw>{};
    }

    void expectDraws(const std::vector<std::string>& layers, const std::vector<ExpectedDraw>& expected) {
        const auto draws = draw(layers);
        ASSERT_EQ(draws.size(), expected.size());
        for (std::size_t i = 0; i < draws.size(); ++i) {
            const auto& d = draws[i];
            const auto& e = expected[i];
            EXPECT_EQ(d.program.substr(0, d.program.find('/')), e.program) << "draw " << i;
            EXPECT_EQ(d.state & ~gfx::STATE_CULL_MASK, e.state & ~gfx::STATE_CULL_MASK) << "draw " << i;
            EXPECT_EQ((d.state & gfx::STATE_CULL_MASK) != 0, (e.state & gfx::STATE_CULL_MASK) != 0)
                << "draw " << i;
            EXPECT_FLOAT_EQ(d.model[14], layerDepth(e.fromTop, layers.size())) << "draw " << i;
        }
    }

    LayerPrograms programs;
};

TEST_F(RenderPasses, OpaqueTopDownThenTranslucentBottomUp) {
    expectDraws({background(R"({"background-color": "#ffffff"})"),
                 fill("land", R"({"fill-color": "#00ff00"})"),
                 fill("wash", R"({"fill-color": "#0000ff", "fill-opacity": 0.5})"),
                 line("road", R"({"line-color": "#ff0000", "line-width": 4})")},
                {// Opaque pass, top down: the opaque fill, then the background.
                 {"map_fill_vtx", kFillOpaque, 2},
                 {"map_background_vtx", kBackgroundOpaque, 3},
                 // Translucent pass, bottom up: the opaque fill's outline, the
                 // translucent fill and its outline, the line.
                 {"map_fill_outline_vtx", kFillOutline, 2},
                 {"map_fill_vtx", kFillTranslucent, 1},
                 {"map_fill_outline_vtx", kFillOutline, 1},
                 {"map_line_vtx", kLine, 0}});
}

TEST_F(RenderPasses, PaintDecidesThePass) {
    const struct {
        const char* name;
        std::vector<std::string> layers;
        std::vector<ExpectedDraw> expected;
    } cases[] = {
        {"colour from feature data blends",
         {fill("f", R"({"fill-color": ["case", ["has", "x"], "#ff0000", "#00ff00"], "fill-antialias": false})")},
         {{"map_fill_c0_vtx", kFillTranslucent, 0}}},
        {"colour with alpha blends",
         {fill("f", R"j({"fill-color": "rgba(0, 255, 0, 0.5)", "fill-antialias": false})j")},
         {{"map_fill_vtx", kFillTranslucent, 0}}},
        {"no antialiasing, no outline",
         {fill("f", R"({"fill-color": "#00ff00", "fill-antialias": false})")},
         {{"map_fill_vtx", kFillOpaque, 0}}},
        {"translate changes nothing",
         {fill("f", R"({"fill-color": "#00ff00", "fill-antialias": false, "fill-translate": [8, 8]})")},
         {{"map_fill_vtx", kFillOpaque, 0}}},
        {"pattern draws nothing",
         {fill("f", R"({"fill-pattern": "dots"})")},
         {}},
        {"transparent line is never drawn",
         {line("l", R"({"line-opacity": 0})")},
         {}},
        {"line opacity from an expression counts as visible",
         {line("l", R"({"line-opacity": ["interpolate", ["linear"], ["zoom"], 10, 0, 20, 1]})")},
         {{"map_line_vtx", kLine, 0}}},
        {"background without opacity draws nothing",
         {background(R"({"background-opacity": 0})")},
         {}},
        {"half-opaque background blends",
         {background(R"({"background-opacity": 0.5})")},
         {{"map_background_vtx", kBackgroundTranslucent, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectDraws(c.layers, c.expected);
    }
}

TEST_F(RenderPasses, HiddenLayerBuildsAndDrawsNothing) {
    const auto draws = draw({fill("f", R"({"fill-color": "#00ff00", "fill-antialias": false})"),
                             R"({"id": "hidden", "type": "fill", "source": "s", "source-layer": "shapes",
                                 "layout": {"visibility": "none"}, "paint": {"fill-color": "#ff0000"}})"});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].program, "map_fill_vtx/map_fill_frg");
}

// A tile point (X, Y) lands at clip (2 s (X / 8192 - a) - 1, 1 - 2 s (Y / 8192 - b))
// for scale s and offset (a, b); a renderer whose textures start at the
// bottom row turns y over, so the north edge stays the texture's first row.
/// A tile with one straight line of `points` points, 1 unit apart.
std::string straightLineTile(int points) {
    std::vector<uint32_t> geometry{9, zz(100), zz(4096), uint32_t((points - 1) << 3 | 2)};
    for (int i = 1; i < points; ++i)
        geometry.insert(geometry.end(), {zz(1), zz(0)});
    return syntheticTile({{2, geometry}});
}

// A fill or line layer keeps one set of GPU buffers for all its draws: made
// on its first draw, refilled by the later ones, grown only when a bucket's
// data outgrows them, and released with the layer.
TEST_F(RenderPasses, LayersKeepTheirBuffersAcrossDraws) {
    style::Style style(2.0f);
    style.loadJSON(R"({"version": 8, "sources": {"s": {"type": "vector"}}, "layers": [)" +
                   fill("fill", R"({"fill-color": "#ff0000"})") + "," +
                   line("line", R"({"line-color": "#0000ff"})") + "]}");
    auto impls = style.impl().getLayerImpls();
    auto prepareLayers = createRenderLayers(*impls);
    auto drawLayers = std::make_unique<RenderLayers>(std::move(*createRenderLayers(*impls)));
    const CanonicalTileID id{14, 0, 0};
    gfx::frame();
    const auto baseline = *gfx::getStats();
    const RenderLayer* fillLayer = drawLayers->at(0).get();
    const RenderLayer* lineLayer = drawLayers->at(1).get();
    ASSERT_EQ(lineLayer->impl().id, "line");

    struct Seen {
        gfx::DynamicVertexBufferHandle vertices;
        uint32_t vertexCapacity;
        uint32_t lineVertices;  // as the line's draw asked for them
    };
    auto drawOnce = [&](const std::string& tileBytes) {
        VectorTileData tile(std::make_shared<const std::string>(tileBytes));
        auto data = buildTileRenderData(*prepareLayers, tile, {14, 0, id});
        gfx::touch(kView);
        drawTile(programs, kView, *drawLayers, *data, 512, 512, 0, 0, 1, 14);
        gfx::frame();
        const auto* view = gfx::recording::lastFrame()->findView(kView);
        Seen seen{};
        for (const auto& d : view->draws) {
            EXPECT_EQ(d.vertexKind, gfx::detail::BufferKind::Dynamic) << d.program;
            if (d.program.starts_with("map_line"))
                seen.lineVertices = d.numVertices;
        }
        const DynamicBuffer* buffer = lineLayer->dynamicBuffer();
        EXPECT_NE(buffer, nullptr);
        if (buffer)
            seen = {buffer->vertexBuffer(), buffer->vertexCapacity(), seen.lineVertices};
        return seen;
    };

    const Seen first = drawOnce(squareAndLineTile());
    ASSERT_NE(fillLayer->dynamicBuffer(), nullptr);
    EXPECT_EQ(first.vertexCapacity, DynamicBuffer::kCapacityStep);
    EXPECT_EQ(first.lineVertices, 4u);
    // Fill: vertices, triangles and outline; line: vertices and triangles.
    EXPECT_EQ(gfx::getStats()->numDynamicVertexBuffers, baseline.numDynamicVertexBuffers + 2);
    EXPECT_EQ(gfx::getStats()->numDynamicIndexBuffers, baseline.numDynamicIndexBuffers + 3);

    // Another tile: the same buffers, refilled with its line.
    const Seen second = drawOnce(straightLineTile(10));
    EXPECT_EQ(second.vertices.idx, first.vertices.idx);
    EXPECT_EQ(second.vertexCapacity, DynamicBuffer::kCapacityStep);
    EXPECT_EQ(second.lineVertices, 20u);
    EXPECT_EQ(gfx::getStats()->numDynamicVertexBuffers, baseline.numDynamicVertexBuffers + 2);

    // 3000 points: 6000 vertices of 16 bytes outgrow the first capacity; the
    // buffer grows once and the next draw of that size reuses it.
    const Seen grown = drawOnce(straightLineTile(3000));
    EXPECT_EQ(grown.lineVertices, 6000u);
    EXPECT_EQ(grown.vertexCapacity, 2 * DynamicBuffer::kCapacityStep);
    EXPECT_NE(grown.vertices.idx, second.vertices.idx);
    const Seen again = drawOnce(straightLineTile(3000));
    EXPECT_EQ(again.vertices.idx, grown.vertices.idx);
    EXPECT_EQ(again.vertexCapacity, grown.vertexCapacity);
    EXPECT_EQ(gfx::getStats()->numDynamicVertexBuffers, baseline.numDynamicVertexBuffers + 2);

    drawLayers.reset();
    // Buffers are freed at the end of the frame, after its counts are taken.
    gfx::frame();
    gfx::frame();
    EXPECT_EQ(gfx::getStats()->numDynamicVertexBuffers, baseline.numDynamicVertexBuffers);
    EXPECT_EQ(gfx::getStats()->numDynamicIndexBuffers, baseline.numDynamicIndexBuffers);
}

TEST(TileClipMatrix, PlacesTheTilePartInTheTexture) {
    const struct {
        float offsetX, offsetY, scale;
        float x, y;            // tile units
        float clipX, clipY;    // top-left origin
    } cases[] = {
        {0, 0, 1, 0, 0, -1, 1},
        {0, 0, 1, 8192, 8192, 1, -1},
        {0, 0, 1, 4096, 2048, 0, 0.5f},
        {0.75f, 0.25f, 4, 6144, 2048, -1, 1},
        {0.75f, 0.25f, 4, 8192, 4096, 1, -1},
    };
    for (const auto& c : cases) {
        for (bool bottomLeft : {false, true}) {
            const auto m = tileClipMatrix(c.offsetX, c.offsetY, c.scale, bottomLeft);
            const float x = m[0] * c.x + m[4] * c.y + m[12];
            const float y = m[1] * c.x + m[5] * c.y + m[13];
            EXPECT_NEAR(x, c.clipX, 1e-5) << c.x << "," << c.y << " scale " << c.scale;
            EXPECT_NEAR(y, bottomLeft ? -c.clipY : c.clipY, 1e-5) << c.x << "," << c.y;
            EXPECT_EQ(m[15], 1);
        }
    }
}

TEST(TileClipMatrix, LayerDepthsOrderTheLayersInsideTheClipRange) {
    for (std::size_t n : {1u, 3u, 200u}) {
        float previous = -1;
        for (uint32_t fromTop = 0; fromTop < n; ++fromTop) {
            const float depth = layerDepth(fromTop, n);
            EXPECT_GT(depth, previous) << fromTop << " of " << n;
            EXPECT_LT(depth, 1.0f);
            previous = depth;
        }
    }
}

}  // namespace
}  // namespace map
