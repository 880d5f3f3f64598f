// What the renderers submit, read back from the recording back end: passes,
// programs, uniforms, index counts and the caps on run, point and segment counts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"
#include "core/ScreenViews.h"
#include "gfx/RecordingBackend.h"
#include "ui/renderer/CameraStreamRenderer.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/PointRenderer.h"
#include "ui/renderer/PrimitiveRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/BackgroundTexture.h"
#include "ui/texture/BgFileReader.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/ExternalTexture.h"
#include "ui/texture/GraphicsFormats.h"
#include "ui/texture/SpritesTexture.h"

namespace {

class RecordedDraws : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording options outlive a test, so they are reset before init; one test below
        // turns texture arrays off, and that would otherwise carry over.
        gfx::recording::setOptions({});
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        screenDisplay().setDimensions(320, 240);
        setScreenDensity(1.0f);
    }
    void TearDown() override { gfx::shutdown(); }

    // Ends the current frame and returns a copy of what it recorded for the view. Each call
    // therefore sees only the draws made since the previous one, and the copy stays usable after
    // later frames. A view without draws gives an empty list.
    std::vector<gfx::recording::RecordedDraw> drawsOf(gfx::ViewId view) {
        gfx::frame();
        const auto* frame = gfx::recording::lastFrame();
        const auto* v = frame ? frame->findView(view) : nullptr;
        return v ? v->draws : std::vector<gfx::recording::RecordedDraw>{};
    }

    static std::shared_ptr<LabelTexture> atlas() {
        // Gives all 95 printable ASCII characters the same cell and advance, because these tests
        // look at counts and uniforms, not at shapes.
        LabelGlyphTable table;
        for (std::uint32_t cp = 0x20; cp < 0x7f; ++cp)
            table.add(cp, LabelGlyph{0, 0, 10, 10, 0, 10, 10, 0, 10, 0});
        auto labels = std::make_shared<LabelTexture>();
        labels->upload(std::vector<std::uint8_t>(64 * 64), 64, 64, table, 20);
        return labels;
    }
};

TEST_F(RecordedDraws, TextHaloPassComesFirstAndBoldChangesOnlyThresholds) {
    auto labels = atlas();
    TextRenderer text(nullptr, labels);
    GlyphRun run;
    labels->glyphsForText("abc", run);
    // The halo colour has alpha 0, so the halo pass is left out and a single draw remains.
    text.drawText(17, {10, 10}, run, 0, {0, 0, 0, 1}, {1, 1, 1, 0}, false, 20, 0);
    auto draws = drawsOf(17);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].program, "text_vtx/text_frg");
    EXPECT_EQ(draws[0].state, 0x010000500656502full);
    // Six indices per glyph quad: three glyphs give 18.
    EXPECT_EQ(draws[0].numIndices, 18u);
    EXPECT_EQ(draws[0].uniforms["u_buffer_gamma"][0], 0.74f);
    EXPECT_EQ(draws[0].textures.at(3), labels->texture().idx);

    text.drawText(17, {10, 10}, run, 0, {0, 0, 0, 1}, {1, 1, 1, 0.5f}, true, 20, 0);
    // The earlier draw belongs to a finished frame, so the two draws here are the halo and the
    // text of the second call alone.
    draws = drawsOf(17);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].uniforms["u_color"][3], 0.5f);
    // The halo's threshold lies far below the text's, so it reaches further out from the glyph. It
    // is submitted first so that the text lands on top of it.
    EXPECT_EQ(draws[0].uniforms["u_buffer_gamma"][0], 0.21f);
    EXPECT_EQ(draws[0].uniforms["u_buffer_gamma"][1], 0.30f);
    // Bold geometry is the same as normal; the threshold drops from 0.74 to 0.66, which makes the
    // strokes thicker.
    EXPECT_EQ(draws[1].uniforms["u_buffer_gamma"][0], 0.66f);
    EXPECT_EQ(draws[1].uniforms["u_buffer_gamma"][1], 0.175f);
}

TEST_F(RecordedDraws, RunsPointsAndSegmentsAreCapped) {
    auto labels = atlas();
    TextRenderer text(nullptr, labels);
    GlyphRun run;
    labels->glyphsForText(std::string(300, 'x'), run);
    text.drawText(17, {0, 0}, run, 0, {0, 0, 0, 1}, {1, 1, 1, 0}, false, 20, 0);
    // 1536 indices at six per quad are 256 glyphs, so the last 44 of the 300 are dropped.
    EXPECT_EQ(drawsOf(17).at(0).numIndices, 1536u);

    auto sprites = std::make_shared<SpritesTexture>();
    PointRenderer points(nullptr, sprites);
    points.drawPoints(16, std::vector<PointRenderer::Point3>(1100, {0, 0, 0}), 0, {1, 0, 0, 1}, 8);
    // 6144 indices are 1024 points, so 76 of the 1100 are dropped.
    EXPECT_EQ(drawsOf(16).at(0).numIndices, 6144u);

    LineRenderer lines(nullptr);
    lines.draw(16, std::vector<LineRenderer::Point3>(5000, {0, 0, 0}), {1, 0, 0, 1}, {1, 0, 0, 1}, 2);
    lines.draw(16, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {1, 0, 0, 1}, {1, 0, 0, 1}, 2);
    auto draws = drawsOf(16);
    ASSERT_EQ(draws.size(), 2u);
    // Points are taken in pairs, one segment each. 12288 indices are 2048 segments, or 4096 of the
    // 5000 points.
    EXPECT_EQ(draws[0].numIndices, 12288u);
    // The third point has no partner and is ignored; the points do not form a connected strip.
    EXPECT_EQ(draws[1].numIndices, 6u) << "three points: one segment";
}

TEST_F(RecordedDraws, WrappedTextAlwaysMakesProgress) {
    LabelGlyphTable table;
    table.add(' ', LabelGlyph{0, 0, 10, 10, 0, 10, 10, 0, 10, 0});
    // The text is drawn at the atlas size of 20, so the advance of 100 stays unscaled and one W
    // alone is twice the line width of 50.
    table.add('W', LabelGlyph{0, 0, 10, 10, 0, 10, 10, 0, 100, 0});
    auto labels = std::make_shared<LabelTexture>();
    labels->upload(std::vector<std::uint8_t>(64 * 64), 64, 64, table, 20);
    TextRenderer text(nullptr, labels);
    GlyphRun run;
    labels->glyphsForText("WW W", run);
    text.drawTextWrapped(17, {0, 0}, run, 1, {0, 0, 0, 1}, {1, 1, 1, 0}, false, 20, 50, 0);
    // "W", "W", the space (no earlier space to break at) and "W".
    EXPECT_EQ(drawsOf(17).size(), 4u) << "one line per glyph wider than the line";
}

TEST_F(RecordedDraws, LinesPickTheirProgramAndPrimitivesTheirIndices) {
    LineRenderer lines(nullptr);
    auto mapping = std::make_shared<TextureMapping>();
    mapping->opacity = 0.8f;
    lines.setBackground(std::make_shared<BackgroundTexture>(mapping), {});
    // The level follows the mapping's opacity, and a set background makes the next draw use the
    // background-aware program.
    EXPECT_FLOAT_EQ(lines.backgroundLevel(), 0.8f);
    lines.draw(16, {{0, 0, 0}, {1, 0, 0}}, {1, 0, 0, 1}, {0, 1, 0, 1}, 2);
    lines.setBackground(nullptr, {});
    EXPECT_FLOAT_EQ(lines.backgroundLevel(), 0.0f);
    // Same line as before with the background removed, so the switch back to the plain program
    // comes from the background alone.
    lines.draw(16, {{0, 0, 0}, {1, 0, 0}}, {1, 0, 0, 1}, {0, 1, 0, 1}, 2);
    lines.drawDepthTested(16, 0, {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 100}}, {1, 0, 0, 1},
                          {0, 1, 0, 1}, 2);
    auto draws = drawsOf(16);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].program, "line_c_vtx/line_cbgr_frg");
    EXPECT_EQ(draws[1].program, "line_vtx/line_frg");
    EXPECT_EQ(draws[2].state, 0x010000500656500full);

    PrimitiveRenderer primitives(nullptr);
    primitives.drawPolygon(16, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 0, 0, 1}, 0.5f);
    // A fan over 120 corners would need 118 triangles, or 354 indices; the draw stops at 288,
    // which is 96 triangles.
    primitives.drawPolygon(16, std::vector<PrimitiveRenderer::Point2>(120, {0, 0}), {1, 0, 0, 1}, 0);
    // One corner makes no triangle, so nothing is submitted and the view holds two draws.
    primitives.drawPolygon(16, {{0, 0}}, {1, 0, 0, 1}, 0);
    draws = drawsOf(16);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].numIndices, 6u);
    EXPECT_EQ(draws[0].uniforms["u_zindex"][0], 0.5f);
    EXPECT_EQ(draws[1].numIndices, 288u);
}

TEST_F(RecordedDraws, CameraGoesToViewTenAndMissingShadersAreLogged) {
    uitest::LogCapture log;
    // The vertex name exists and the fragment name does not, so only the fragment message may
    // appear and the program handle must be invalid.
    gfx::ProgramHandle missing = loadProgram(uiShaders(), "text_vtx", "no_such_frg");
    EXPECT_FALSE(gfx::isValid(missing));
    EXPECT_EQ(log.count("bgfxutils: invalid fragment shader no_such_frg"), 1);
    EXPECT_EQ(log.count("bgfxutils: invalid vertex shader"), 0);

    CameraStreamRenderer camera(nullptr);
    auto ring = std::make_shared<ExternalTexture>(0, 16, "camera");
    // The companion is non-null here, which leaves the empty ring as the only reason to skip the
    // draw.
    camera.draw(ring, std::make_shared<int>(0));  // nothing assigned: nothing drawn
    EXPECT_TRUE(drawsOf(10).empty());
}

TEST_F(RecordedDraws, ExternalTextureRingReusesSlotsAndLogsEverySixteenth) {
    uitest::LogCapture log;
    ExternalTexture ring(0, 16, "camera");
    // The index moves on before a slot is filled, so the first texture lands in slot 1, not 0.
    ring.assign(4, 4, 101, 0, 0, 0);
    EXPECT_EQ(ring.current(), 1);
    // The same native name again is recognised: the count stays at 1 and the index does not move,
    // as the next new name lands in slot 2.
    ring.assign(4, 4, 101, 0, 0, 0);
    EXPECT_EQ(ring.assignedCount(), 1);
    ring.assign(4, 4, 102, 0, 0, 0);
    EXPECT_EQ(ring.current(), 2);
    // A new size releases the ring and restarts the index, so this texture is in slot 1 again. The
    // running count is not reset.
    ring.assign(8, 8, 103, 0, 0, 0);
    EXPECT_EQ(log.count("externaltexture: 'camera' release"), 1);
    EXPECT_EQ(ring.current(), 1);
    EXPECT_EQ(ring.width(), 8);
    for (std::uintptr_t n = 0; n < 12; ++n)
        ring.assign(8, 8, 200 + n, 0, 0, 0);
    // Three different names so far, 101 to 103, plus these twelve make 15, one short of the
    // warning.
    EXPECT_EQ(ring.assignedCount(), 15);
    EXPECT_EQ(log.count("assigned"), 0);
    ring.assign(8, 8, 300, 0, 0, 0);
    EXPECT_EQ(log.count("externaltexture: 'camera assigned 16 textures.", spdlog::level::warn), 1);
    ring.assign(8, 8, 301, 0, 0, 0);
    EXPECT_EQ(log.count("assigned"), 1);

    // With a ring of one the index wraps back to 0 each time, so the second image replaces the
    // first in the only slot.
    ExternalTexture photo(0, 1, "image");
    photo.assign(2, 2, 1, 0, 0, 0);
    photo.assign(2, 2, 2, 0, 0, 0);
    EXPECT_EQ(photo.current(), 0);
    EXPECT_TRUE(gfx::isValid(photo.ring()[0].handle));
}

TEST_F(RecordedDraws, SpriteAtlasFramesDefaultsAndErrors) {
    uitest::LogCapture log;
    SpritesTexture sprites;
    // An atlas without sprites answers with a zero-sized one, so a lookup before loading does not
    // fail.
    EXPECT_EQ(sprites.find("anything").width, 0);
    // The entry "broken" lacks most of its rectangle and is skipped, while the others still load
    // and the call reports success.
    EXPECT_TRUE(sprites.addFrames(R"({"frames": {"circle80": {"frame": {"x": 10, "y": 20, "w": 30, "h": 40}},
        "arrow": {"frame": {"x": 0, "y": 0, "w": 2, "h": 2}}, "broken": {"frame": {"x": 1}}}, "meta": {}})"));
    EXPECT_EQ(sprites.spriteCount(), 2);
    const Sprite& circle = sprites.find("circle80");
    // The centre is the frame's origin plus half its size: 10 + 30/2 = 25 and 20 + 40/2 = 40.
    EXPECT_EQ(circle.centreX, 25);
    EXPECT_EQ(circle.centreY, 40);
    EXPECT_EQ(circle.height, 40);
    // "arrow" sorts before "circle80", so an unknown name gets the sprite of width 2.
    EXPECT_EQ(sprites.find("missing").width, 2) << "the default is the first by name";
    EXPECT_TRUE(sprites.addFrames(R"({"frames": {"circle80": {"frame": {"x": 1, "y": 1, "w": 1, "h": 1}}}})"));
    EXPECT_EQ(sprites.spriteCount(), 2);
    EXPECT_EQ(sprites.find("circle80").width, 30) << "names loaded again keep their first values";
    SpritesTexture array;
    // Frames in an array carry no names here, so the index written as text becomes the key.
    EXPECT_TRUE(array.addFrames(R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 4, "h": 4}}]})"));
    EXPECT_EQ(array.find("0").width, 4);
    EXPECT_FALSE(array.addFrames("[1, 2"));
    // Well-formed JSON is not enough; without a "frames" member it is refused.
    EXPECT_FALSE(array.addFrames(R"({"frame": {}})"));

    const auto dir = std::filesystem::path(testing::TempDir()) / "atlas";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // reader opens it.
    std::ofstream(dir / "bad.json") << "[]";
    BgFileReader reader(dir.string() + "/");
    SpritesTexture loaded;
    loaded.load(reader, "missing.json", "missing.png", false);
    loaded.load(reader, "bad.json", "missing.png", false);
    EXPECT_EQ(log.count("cannot open 'missing.json'", spdlog::level::err), 1);
    EXPECT_EQ(log.count("cannot parse 'bad.json'", spdlog::level::err), 1);
    // A failed description does not stop the load from trying the image, so both calls report the
    // missing PNG.
    EXPECT_EQ(log.count("bgfxutils: failed loading file 'missing.png'"), 2);
    EXPECT_EQ(SpritesTexture::baseName(2.0f, false), "textureatlas100");
    // Scale 2 maps to 100 and scale 2.5 to the next larger atlas, so sprites are not magnified
    // from a smaller one.
    EXPECT_EQ(SpritesTexture::baseName(2.5f, false), "textureatlas150");
    EXPECT_EQ(SpritesTexture::baseName(1.0f, true), "textureatlashints050");
}

TEST_F(RecordedDraws, FormatsAndViewScales) {
    EXPECT_EQ(BgfxUtils::demTextureFlags(gfx::TextureFormat::R16), 0x100000000aull);
    EXPECT_EQ(BgfxUtils::demTextureFlags(gfx::TextureFormat::RG8), 0x100000054aull);
    EXPECT_EQ(BgfxUtils::demFormatName(false).find('+'), std::string::npos);
    const std::string text = BgfxUtils::formatsDescription(false);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(text.rfind("formats:\nfb: ", 0), 0u) << text;
    EXPECT_NE(text.find(", attch: 8\ndt: "), std::string::npos) << text;
    // cos(1.5 x 1.2) is below 0.1: the divisor's floor.
    EXPECT_FLOAT_EQ(fieldOfViewScale(1.2f, 1.0f), 10.0f);
    // cos(0) is 1, so the divisor has no effect and the second argument passes straight through as
    // the scale.
    EXPECT_FLOAT_EQ(fieldOfViewScale(0.0f, 2.0f), 2.0f);
}

TEST_F(RecordedDraws, WithoutArraysTheDemFormatIsSingleLayer) {
    // The fixture has already initialised with arrays enabled, so the layer is restarted for the
    // new options to count. TearDown then shuts down this second instance.
    gfx::shutdown();
    gfx::recording::Options options;
    options.textureArrays = false;
    gfx::recording::setOptions(options);
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    ASSERT_TRUE(gfx::init(init));
    uitest::LogCapture log;
    EXPECT_FALSE(BgfxUtils::texture2DArraySupported());
    EXPECT_EQ(BgfxUtils::demTextureFormat(true), BgfxUtils::demTextureFormat(false));
    EXPECT_EQ(BgfxUtils::demFormatName(true).find('+'), std::string::npos);
    EXPECT_EQ(log.count(""), 0);
}

TEST(BgFileReader, PrefixesTheBasePath) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "res";
    std::filesystem::create_directories(dir / "textures");
    std::ofstream(dir / "textures" / "a.png") << "abc";
    BgFileReader reader(dir.string());
    EXPECT_TRUE(reader.open("/textures/a.png"));
    // Zero-filled and larger than the file, so the three bytes read are still terminated for the
    // string comparison.
    char buffer[8] = {};
    EXPECT_EQ(reader.read(buffer, 8), 3);
    EXPECT_STREQ(buffer, "abc");
    // The base path is joined to the name as it is, with no separator added, so this looks for
    // "texturesa.png" and fails. Either the base must end in a slash or the name must begin with
    // one.
    BgFileReader wrong(dir.string() + "/textures");
    EXPECT_FALSE(wrong.open("a.png"));
}

}  // namespace

namespace {

TEST(GraphicsFormats, RecordsTheDepthFormatAndReportsTheFormats) {
    gfx::recording::setOptions({});
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    ASSERT_TRUE(gfx::init(init));
    GraphicsFormats formats;
    // Recorded while the layer is running and before the report is made, which then names D24 as
    // the depth format.
    EXPECT_TRUE(formats.recordDepthFormat());
    EXPECT_TRUE(BgfxUtils::depthTextureSupported());
    const std::string report = formats.formatsReport();
    EXPECT_NE(report.find("fb: BGRA8, D24, attch: 8"), std::string::npos) << report;
    gfx::shutdown();
}

}  // namespace

namespace {

TEST(RecordedDrawsBudget, ExhaustedTransientMemorySkipsTheDraw) {
    gfx::recording::setOptions({});
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    // The limit has to be in place before init. A segment takes 80 bytes, so the first line leaves
    // 176; the second call's 20 segments need 1600 and are dropped as a whole instead of being cut
    // short.
    init.limits.transientVbSize = 256;
    ASSERT_TRUE(gfx::init(init));
    screenDisplay().setDimensions(320, 240);
    LineRenderer lines(nullptr);
    lines.draw(16, {{0, 0, 0}, {1, 0, 0}}, {1, 0, 0, 1}, {1, 0, 0, 1}, 2);  // 80 bytes
    lines.draw(16, std::vector<LineRenderer::Point3>(40, {0, 0, 0}), {1, 0, 0, 1}, {1, 0, 0, 1}, 2);
    gfx::frame();
    const auto* view = gfx::recording::lastFrame()->findView(16);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->draws.size(), 1u) << "the second call finds no room and draws nothing";
    gfx::shutdown();
}

TEST(LabelTextureUpload, ANewAtlasSizeFreesTheImageAndEveryUploadBumpsTheGeneration) {
    uitest::LogCapture log;
    LabelTexture atlas;
    LabelGlyphTable table;
    table.add('a', LabelGlyph{});
    atlas.upload(std::vector<std::uint8_t>(64 * 64, 7), 64, 64, table, 20);
    // Same dimensions as before, so the image is refilled without a release, yet this upload still
    // counts towards the generation of 3.
    atlas.upload(std::vector<std::uint8_t>(64 * 64, 8), 64, 64, table, 20);
    EXPECT_EQ(log.count("labeltexture: free textures"), 0);
    // Going from 64 to 32 changes the image size, which triggers the single release and leaves an
    // image of 32 x 32 bytes.
    atlas.upload(std::vector<std::uint8_t>(32 * 32, 9), 32, 32, table, 24);
    EXPECT_EQ(log.count("labeltexture: free textures"), 1);
    EXPECT_EQ(atlas.generation(), 3u);
    EXPECT_EQ(atlas.image().size(), 32u * 32u);
    EXPECT_EQ(atlas.atlasFontSize(), 24.0f);
}

}  // namespace
