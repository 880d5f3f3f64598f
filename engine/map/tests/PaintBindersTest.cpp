// Paint binders: which values reach the shaders as uniforms and which as
// bytes per vertex, what those bytes hold, and the shader variant they name.
#include "TestFeature.h"
#include "map/render/LayerPrograms.h"
#include "map/render/RenderLayers.h"
#include "map/style/Style.h"
#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace map {
namespace {

using test::TestFeature;

// Holds the style together with the render layers built from its layer impls. Members are
// destroyed in reverse order, so this reference to the layers goes before the style does.
struct Evaluated {
    std::unique_ptr<style::Style> style;
    std::shared_ptr<RenderLayers> layers;
};

/// One layer of the given type and paint, evaluated at `zoom`.
Evaluated evaluate(const std::string& type, const std::string& paint, float zoom) {
    Evaluated e;
    e.style = std::make_unique<style::Style>(2.0f);
    // The paint text is spliced in unescaped and must be a complete JSON object, such as {}.
    e.style->loadJSON(R"({"version":8,"sources":{"s":{"type":"vector"}},"layers":[{"id":"x","type":")" +
                      type + R"(","source":"s","source-layer":"l","paint":)" + paint + "}]}");
    e.layers = createRenderLayers(*e.style->impl().getLayerImpls());
    e.layers->front()->evaluate(zoom);
    return e;
}

// Each case names the expected variant key, then either uniform values or packed bytes for the
// colour and the parameters. Parameters are ordered blur, opacity, gap, width. Uniforms keep plain
// units, while bytes are scaled to 255 and rounded: width 12 gives 12 / 64 * 255 = 47.8, so 48;
// blur 2 gives 2 / 16 * 255 = 31.9, so 32. The opacity interpolated at zoom 14.5 is half of 0.5,
// and 0.25 * 255 = 63.75 becomes 64.
TEST(PaintBindersTest, UniformOrPerVertexAndTheBytesOfAFeature) {
    TestFeature feature(3, {});
    feature.properties = {{"c", std::string("#ff0000")}, {"o", 0.5}, {"w", 12.0}, {"bad", std::string("nope")}};
    const CanonicalTileID tile{14, 8600, 5760};
    struct Case {
        const char* type;
        const char* paint;
        const char* key;
        std::array<float, 4> colorUniform;   // checked when the colour is a uniform
        std::array<float, 4> paramsUniform;  // checked when the parameters are a uniform
        PackedBytes colorBytes;              // checked when per vertex
        PackedBytes paramsBytes;             // checked when per vertex
    } cases[] = {
        {"fill", R"~({"fill-color":"rgba(0,0,255,0.5)","fill-opacity":0.25})~", "",
         {0, 0, 0.5f, 0.5f}, {0, 0.25f, 0, 0}, {}, {}},
        {"fill", "{}", "", {0, 0, 0, 1}, {0, 1, 0, 0}, {}, {}},
        {"fill", R"({"fill-color":["to-color",["get","c"]]})", "0", {}, {0, 1, 0, 0}, {255, 0, 0, 255}, {}},
        // A feature whose colour fails, with no default, is opaque black.
        {"fill", R"({"fill-color":["to-color",["get","bad"]]})", "0", {}, {0, 1, 0, 0}, {0, 0, 0, 255}, {}},
        {"fill", R"({"fill-opacity":["get","o"]})", "2", {0, 0, 0, 1}, {}, {}, {0, 128, 0, 0}},
        // Zoom and feature: evaluated once at the middle of the bucket's zoom range (14.5).
        {"fill", R"({"fill-opacity":["interpolate",["linear"],["zoom"],14,0,15,["get","o"]]})", "2",
         {0, 0, 0, 1}, {}, {}, {0, 64, 0, 0}},
        // A zoom-only expression is a constant of the layer.
        {"fill", R"({"fill-opacity":["interpolate",["linear"],["zoom"],14,0,15,1]})", "", {0, 0, 0, 1},
         {0, 0, 0, 0}, {}, {}},
        {"line", R"({"line-width":12,"line-color":"white"})", "", {1, 1, 1, 1}, {0, 1, 0, 12}, {}, {}},
        // Per feature: width / 64 (12 px is not cut to 8), blur / 16, gap / 64.
        {"line", R"({"line-width":["get","w"],"line-blur":2,"line-gap-width":4})", "2", {0, 0, 0, 1},
         {}, {}, {32, 255, 16, 48}},
        {"line", R"({"line-color":["to-color",["get","c"]],"line-opacity":["get","o"]})", "02", {}, {},
         {255, 0, 0, 255}, {0, 128, 0, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.paint);
        const auto e = evaluate(c.type, c.paint, 14);
        const LayerBinders binders = createBinders(*e.layers->front()->evaluatedProperties(), 14);
        // The binders are indexed below, so a wrong count must end the test here. Index 0 is the
        // colour, index 1 the parameters.
        ASSERT_EQ(binders.size(), 2u);
        EXPECT_EQ(variantKey(binders), c.key);
        const auto& color = *binders[0];
        const auto& params = *binders[1];
        EXPECT_EQ(color.attribute(), gfx::Attrib::Color0);
        EXPECT_EQ(params.attribute(), gfx::Attrib::Color2);
        // The key lists the attributes fed per vertex: 0 for Color0 and 2 for Color2. "02" means
        // both, and an empty key means both are uniforms, so the key decides which expectation
        // applies.
        const bool colorPerVertex = std::string(c.key).find('0') != std::string::npos;
        const bool paramsPerVertex = std::string(c.key).find('2') != std::string::npos;
        // Only per-vertex binders write bytes.
        std::vector<PackedBytes> colorBytes(3), paramsBytes(3);
        // Writing starts at vertex 1 of 3 and runs to the end of the buffer. Slot 0 stands for a
        // vertex of an earlier feature and must keep its zero bytes.
        color.writeVertexAttributes(colorBytes, 1, feature, tile);
        params.writeVertexAttributes(paramsBytes, 1, feature, tile);
        EXPECT_EQ(colorBytes[0], (PackedBytes{}));
        EXPECT_EQ(paramsBytes[0], (PackedBytes{}));
        if (colorPerVertex) {
            EXPECT_EQ(colorBytes[1], c.colorBytes);
            EXPECT_EQ(colorBytes[2], c.colorBytes);
        } else {
            // A uniform binder must leave the buffer alone even though it is called in the same
            // way.
            EXPECT_EQ(colorBytes[1], (PackedBytes{}));
            // Colour uniforms are premultiplied by alpha: rgba(0,0,255,0.5) is expected as 0, 0,
            // 0.5, 0.5.
            EXPECT_EQ(color.uniformValue(), c.colorUniform);
        }
        if (paramsPerVertex) {
            EXPECT_EQ(paramsBytes[2], c.paramsBytes);
        } else {
            EXPECT_EQ(paramsBytes[2], (PackedBytes{}));
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(params.uniformValue()[i], c.paramsUniform[i], 1e-6) << i;
        }
    }
}

TEST(PaintBindersTest, AnEmptyVertexRangeWritesNothing) {
    TestFeature feature(3, {});
    feature.properties = {{"o", 0.5}};
    const auto e = evaluate("fill", R"({"fill-opacity":["get","o"]})", 14);
    const LayerBinders binders = createBinders(*e.layers->front()->evaluatedProperties(), 14);
    std::vector<PackedBytes> bytes(2);
    // The start index equals the buffer size, as for a feature that added no vertices, so there is
    // no slot to fill.
    binders[1]->writeVertexAttributes(bytes, 2, feature, {14, 0, 0});
    EXPECT_EQ(bytes, (std::vector<PackedBytes>(2)));
}

TEST(PaintBindersTest, UniformValuesAreFixedAtTheBucketZoom) {
    // The uniform keeps the value of the evaluation it was built from.
    const auto e = evaluate("line", R"({"line-width":["interpolate",["linear"],["zoom"],10,2,16,8]})", 13);
    const LayerBinders binders = createBinders(*e.layers->front()->evaluatedProperties(), 13);
    // Evaluates the same layer again after the binders exist. Zoom 13 lies halfway between the
    // stops, giving 2 + 0.5 * 6 = 5, while zoom 16 gives 8; a binder that read the layer's current
    // value would report 8.
    e.layers->front()->evaluate(16);
    EXPECT_NEAR(binders[1]->uniformValue()[3], 5.0f, 1e-5);
    EXPECT_EQ(binders[1]->uniformText(), "vec4(0.000000, 1.000000, 0.000000, 5.000000)");
}

TEST(PaintBindersTest, VariantProgramsAreCreatedOncePerKey) {
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    ASSERT_TRUE(gfx::init(init));
    {
        LayerPrograms programs;
        ASSERT_TRUE(programs.ensure());
        // Capturing starts after ensure(), so the creation lines counted below come from the
        // program requests that follow.
        const LogCapture log;
        programs.fillProgram("0");
        // The repeated key must reuse the first program; a second creation would raise its count
        // to 2.
        programs.fillProgram("0");
        programs.fillProgram("02");
        // The outline has the same key as the fill above but needs a program of its own, so a key
        // is unique only within one kind of program.
        programs.outlineProgram("02");
        programs.lineProgram("");
        auto count = [&](const std::string& name) {
            const auto lines = log.lines();
            return std::count_if(lines.begin(), lines.end(), [&](std::string line) {
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
                // Compares the whole line once trailing line breaks are stripped. A substring
                // search for map_fill_c0 would also count map_fill_c02.
                return line == "[D] Create shader " + name;
            });
        };
        EXPECT_EQ(count("map_fill_c0"), 1);
        EXPECT_EQ(count("map_fill_c02"), 1);
        EXPECT_EQ(count("map_fill_outline_c02"), 1);
        EXPECT_EQ(count("map_line"), 1);
        EXPECT_FALSE(log.contains("invalid"));
        EXPECT_EQ(programs.colorUniformFor(gfx::Attrib::Color0).idx, programs.color0.idx);
        EXPECT_EQ(programs.colorUniformFor(gfx::Attrib::Color2).idx, programs.color2.idx);
        // Color1 has no colour uniform, and the lookup answers with an invalid handle.
        EXPECT_FALSE(gfx::isValid(programs.colorUniformFor(gfx::Attrib::Color1)));
        // The programs hold gfx handles, so they are released, and their scope closed, before
        // gfx::shutdown().
        programs.release();
    }
    gfx::shutdown();
}

}  // namespace
}  // namespace map
