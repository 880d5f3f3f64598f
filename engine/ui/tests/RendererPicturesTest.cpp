// Every 2-D renderer drawn headless under Mesa, probed pixel by pixel and
// written as PNG to build/ui/pictures.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RenderPictureSupport.h"
#include "base/BuildTree.h"
#include "os/linux/GlyphDrawer.h"
#include "ui/renderer/CameraStreamRenderer.h"
#include "ui/renderer/ImageRenderer.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/PointRenderer.h"
#include "ui/renderer/PrimitiveRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/BackgroundTexture.h"
#include "ui/texture/BgFileReader.h"
#include "ui/texture/ExternalTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/texture/Texture.h"

namespace {

using uitest::Rgba;

std::shared_ptr<SpritesTexture> loadAtlas(bool hints) {
    auto atlas = std::make_shared<SpritesTexture>();
    // The base path needs its trailing slash, because the reader puts it directly in front of the
    // file name.
    BgFileReader reader(buildtree::binaryDir() + "/resources/textures/");
    const std::string base = SpritesTexture::baseName(1.0f, hints);
    atlas->load(reader, base + ".json", base + ".png", hints);
    return atlas;
}

/// A translation to pixel (x, y) as a column-major matrix.
std::array<float, 16> at(float x, float y, float scale = 1.0f) {
    // Elements 12 and 13 hold the translation, and 0 and 5 the scale. Callers pass data() of the
    // temporary, which lives only until the end of the draw statement.
    return {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
}

/// A GL texture made outside the layer, as a camera would hand it over.
GLuint nativeTexture(GLint internalFormat, GLenum format, int w, int h, const void* data) {
    // Calls GL directly, so the graphics layer must be initialised and its context current before
    // this runs.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The bytes are tightly packed, while GL's default alignment of 4 expects padded rows for one-
    // and two-byte texels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, data);
    // The default minifying filter needs mipmaps. With only level 0 uploaded the texture would be
    // incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

class RendererPictures : public uitest::Picture<> {};

TEST_F(RendererPictures, TextWithHaloNormalBoldAndDiagonal) {
    auto labels = std::make_shared<LabelTexture>();
    GlyphSet set(true);
    // The glyphs are rasterised at 24 and drawn at 20 and 16 below, so the text shader works on a
    // scaled distance field.
    GlyphDrawer().drawLabelTexture(*labels, set, [] {}, "", 24.0f);
    TextRenderer text(nullptr, labels);
    GlyphRun run;
    labels->glyphsForText("Eiger 3967", run);
    const Color ink{0.1f, 0.1f, 0.6f, 1};
    const Color halo{1, 0.6f, 0.2f, 1};
    const Color noHalo{1, 1, 1, 0};
    // Positions are given as y, then x: this run starts at column 8 near row 15, and the bold one
    // below it near row 45.
    text.drawText(kView, {15, 8}, run, 0, ink, noHalo, false, 20, 0);
    text.drawText(kView, {45, 8}, run, 0, ink, noHalo, true, 20, 0);
    text.drawText(kView, {75, 80}, run, 1, ink, halo, false, 20, 0);
    GlyphRun peak;
    labels->glyphsForText("Peak", peak);
    text.drawTextDiagonal(kView, {115, 100}, peak, ink, noHalo, false, 16, 0);
    finish("text.png");

    // The two boxes have the same size and hold the same string, one row band each, so their ink
    // counts compare directly.
    const int normal = inkCount(0, 0, 110, 28);
    const int bold = inkCount(0, 30, 110, 58);
    EXPECT_GT(normal, 100);
    EXPECT_GT(bold, normal) << "bold lowers the distance threshold";
    // Centred on x 80: ink on both sides of the point, halo (orange) around it.
    EXPECT_GT(inkCount(20, 62, 80, 90), 50);
    EXPECT_GT(inkCount(80, 62, 140, 90), 50);
    int haloPixels = 0;
    for (int y = 62; y < 90; ++y)
        for (int x = 10; x < 150; ++x) {
            const Rgba p = probe(x, y);
            // The halo colour is about (255, 153, 51). The window accepts that and rejects both
            // the white background, by its blue, and the dark blue ink, by its red.
            haloPixels += p.r > 230 && p.g > 130 && p.g < 180 && p.b < 90 ? 1 : 0;
        }
    EXPECT_GT(haloPixels, 50);
    // The diagonal run climbs to the upper right of its start.
    EXPECT_GT(inkCount(100, 60, 160, 105), 30);
    // The diagonal run starts at column 100 near row 115, so ink in this lower left box would mean
    // it runs the wrong way.
    EXPECT_EQ(inkCount(0, 100, 100, 120), 0);
    // Nothing above the first line: the quads are not flipped upwards.
    EXPECT_EQ(inkCount(0, 0, 160, 4), 0);
}

TEST_F(RendererPictures, PointShapesPickTheirFrameBySize) {
    auto sprites = loadAtlas(false);
    // Stops early if the atlas did not load, since unknown names would quietly fall back to a
    // default sprite and make the probes misleading.
    ASSERT_GT(sprites->spriteCount(), 30);
    PointRenderer points(nullptr, sprites);
    const Color red{0.9f, 0.1f, 0.1f, 1};
    // Points are in clip coordinates: -0.75 falls on column (1 - 0.75) x 80 = 20 and 0.4 on row (1
    // - 0.4) x 60 = 36, which is where the probes look.
    const float xs[4] = {-0.75f, -0.25f, 0.25f, 0.75f};
    for (int shape = 0; shape < 4; ++shape)
        points.drawPoints(kView, {{xs[shape], 0.4f, 0}}, shape, red, 16);
    points.drawPoints(kView, {{-0.75f, -0.4f, 0}, {-0.25f, -0.4f, 0}, {0.25f, -0.4f, 0}}, 0, red,
                      7.4f);
    finish("points.png");
    // Smooth circle filled, ring hollow, square and triangle filled.
    uitest::expectNear(probe(20, 36), {230, 25, 25, 255}, 30, "smooth circle centre");
    uitest::expectNear(probe(60, 36), {255, 255, 255, 255}, 30, "ring hole");
    EXPECT_GT(inkCount(50, 26, 70, 46, 200), 20) << "ring";
    uitest::expectNear(probe(100, 36), {230, 25, 25, 255}, 30, "square centre");
    uitest::expectNear(probe(140, 35), {230, 25, 25, 255}, 30, "triangle centre");
    // 7.4 rounds to 7: the "6" frames, smaller than the 16 ones.
    EXPECT_GT(inkCount(10, 78, 30, 98, 200), 10);
    // Both boxes cover 20 x 20 pixels, so less ink means that a smaller frame was chosen.
    EXPECT_LT(inkCount(10, 78, 30, 98, 200), inkCount(10, 26, 30, 46, 200));
    EXPECT_EQ(PointRenderer::frameName(1, 11.5f), "circle12");
    // Rounding comes first and then the choice of frame: 7.4 becomes 7, and with no frame of that
    // size the smaller one is taken.
    EXPECT_EQ(PointRenderer::frameName(0, 7.4f), "circlesmooth6");
    EXPECT_EQ(PointRenderer::frameName(2, 16.0f), "square16");
    EXPECT_EQ(PointRenderer::frameName(3, 9.6f), "triangle10");
    // A shape outside the four known ones gets no prefix, so only the size is left as the name.
    EXPECT_EQ(PointRenderer::frameName(7, 8.0f), "8");
}

TEST_F(RendererPictures, SoftLinesHaveHalfAlphaAtTheEdge) {
    LineRenderer lines(nullptr);
    const Color red{1, 0, 0, 1};
    // A horizontal line 20 px wide through the middle, a zero-length segment
    // and an unpaired point.
    lines.draw(kView, {{-0.8f, 0, 0}, {0.8f, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, -0.9f, 0}},
               red, red, 20);
    finish("lines.png");
    uitest::expectNear(probe(80, 60), {255, 0, 0, 255}, 3, "centre: full alpha");
    // 9.5 px from the centre line the normal is 0.95 long: alpha ~0.5.
    const Rgba edge = probe(80, 50);
    // Red is 255 in both the line and the background, so green alone shows the coverage: half of
    // it leaves 127.5.
    EXPECT_NEAR(edge.g, 255 * 0.5, 12) << "edge: half alpha over white";
    EXPECT_EQ(probe(80, 45).g, 255) << "outside the line";
    // The zero-length segment sits at (0.5, 0.5), which is pixel (120, 30), in the middle of this
    // box. It has no direction to widen along.
    EXPECT_EQ(inkCount(100, 20, 140, 40, 250), 0) << "the zero-length segment draws nothing";
}

TEST_F(RendererPictures, EdgeParametersPlaceAndSoftenTheLineEdge) {
    LineRenderer lines(nullptr);
    const Color red{1, 0, 0, 1};
    // Two lines 20 px wide: above, the overlays' soft edge (buffer 0.7, gamma
    // 0.45) through rows 29|30; below, a crisp edge (0.75, 0.05) through rows
    // 89|90, drawn through the depth-tested path (mode 0: no depth test).
    lines.draw(kView, {{-0.9f, 0.5f, 0}, {0.9f, 0.5f, 0}}, red, red, 20, LineRenderer::kOverlayEdge);
    // Mode 0 skips the depth comparison, so this call isolates the edge parameters on the second
    // path.
    lines.drawDepthTested(kView, 0, {{-0.9f, -0.5f, 0}, {0.9f, -0.5f, 0}}, {{0, 0, 1000}}, red, red,
                          20, LineEdge{0.75f, 0.05f});
    finish("lines_edges.png");
    // The coverage is smoothstep(b - g, b + g, 1 - 0.5 r) at r = the distance
    // from the centre line over half the width; over white the green channel
    // is 255 x (1 - coverage).
    const struct {
        int row;
        int green;
        const char* what;
    } probes[] = {
        {30, 25, "soft, centre: not quite full"},    // r 0.05 -> 0.90
        {35, 117, "soft, half way: about half"},     // r 0.55 -> 0.54
        {39, 198, "soft, edge: faint"},              // r 0.95 -> 0.22
        {20, 198, "soft, edge above: the same"},     // r 0.95 above
        {91, 0, "crisp, inside: full"},              // r 0.15 -> 1
        {93, 0, "crisp, 3.5 px out: full"},          // r 0.35 -> 1
        {94, 40, "crisp, 4.5 px out: the edge"},     // r 0.45 -> 0.84
        {95, 215, "crisp, 5.5 px out: almost gone"}, // r 0.55 -> 0.16
        {97, 255, "crisp, 7.5 px out: nothing"},     // r 0.75 -> 0
    };
    // For row 30 the pixel centre is 0.5 px from the line, so r = 0.05 and the smoothstep from
    // 0.25 to 1.15 is taken at 0.975. That gives a coverage of 0.90 and a green of 25. For row 94,
    // r = 0.45 and the step from 0.70 to 0.80 is taken at 0.775, giving 0.84 and a green of 40.
    for (const auto& p : probes) {
        const Rgba pixel = probe(80, p.row);
        EXPECT_NEAR(pixel.g, p.green, 8) << p.what << " (row " << p.row << ")";
        // Line and background are both full in red, so any other value would mean that the blend
        // darkened the edge.
        EXPECT_EQ(pixel.r, 255) << p.what;
    }
}

TEST_F(RendererPictures, DepthTestedLinesHideBehindTerrain) {
    // "Terrain" on the left half of an off-screen target at clip depth 0.
    gfx::TextureHandle t[] = {
        gfx::createTexture2D(kWidth, kHeight, false, 1, gfx::TextureFormat::RGBA8, gfx::TEXTURE_RT),
        gfx::createTexture2D(kWidth, kHeight, false, 1, gfx::TextureFormat::D24, gfx::TEXTURE_RT)};
    gfx::FrameBufferHandle terrain = gfx::createFrameBuffer(2, t, true);
    // The terrain gets its own view and target, because the lines on kView read its depth and so
    // cannot also be drawing into it.
    gfx::setViewFrameBuffer(5, terrain);
    gfx::setViewRect(5, 0, 0, kWidth, kHeight);
    // Depth is cleared to 1, the far end, so the right half without terrain hides nothing.
    gfx::setViewClear(5, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0x000000ff, 1.0f);
    PrimitiveRenderer primitives(nullptr);
    primitives.drawPolygon(5, {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}}, {0.5f, 0.5f, 0.5f, 1}, 0.0f);

    LineRenderer lines(nullptr);
    // The second argument hands over the frame buffer whose depth the lines are compared with; the
    // background image is not needed for that.
    lines.setBackground(nullptr, terrain);
    const Color red{1, 0, 0, 1};
    // Line depth |eye| / 380000 = 0.5: behind the terrain (0), before the clear (1).
    lines.drawDepthTested(kView, 1, {{-0.9f, 0, 0}, {0.9f, 0, 0}}, {{0, 0, 190000}}, red, red, 10);
    // Other modes draw everywhere.
    lines.drawDepthTested(kView, 0, {{-0.9f, 0.5f, 0}, {0.9f, 0.5f, 0}}, {{0, 0, 190000}}, red, red,
                          10);
    finish("lines_depth_tested.png");
    // Tolerance 0, since a hidden line must leave the white clear entirely untouched.
    uitest::expectNear(probe(40, 60), {255, 255, 255, 255}, 0, "hidden behind terrain");
    uitest::expectNear(probe(120, 60), {255, 0, 0, 255}, 8, "drawn where nothing is nearer");
    uitest::expectNear(probe(40, 30), {255, 0, 0, 255}, 8, "mode 0 ignores the terrain");
    // Released only after finish, as the submitted lines still read its depth while the frames
    // run.
    gfx::destroy(terrain);
}

TEST_F(RendererPictures, StripsFansAndDegeneratePrimitives) {
    PrimitiveRenderer primitives(nullptr);
    const Color green{0.1f, 0.7f, 0.2f, 1};
    const Color blue{0.1f, 0.2f, 0.8f, 1};
    // Counter-clockwise on screen, so clockwise culling keeps them.
    primitives.drawPolygon(kView, {{-0.9f, -0.8f}, {-0.1f, -0.8f}, {-0.1f, 0.8f}, {-0.9f, 0.8f}},
                           green, 0);
    // Strip order zigzags: bottom left, bottom right, top left, top right. Listing the corners
    // around the edge, as for the polygon, would give a folded shape.
    primitives.drawStrip(kView, {{0.1f, -0.8f}, {0.9f, -0.8f}, {0.1f, 0.8f}, {0.9f, 0.8f}}, blue, 0);
    // One, zero and two corners form no triangle, so these three calls must leave the picture
    // alone.
    primitives.drawPolygon(kView, {{0, 0}}, blue, 0);
    primitives.drawStrip(kView, {}, blue, 0);
    primitives.drawPolygon(kView, {{0, 0}, {1, 1}}, blue, 0);
    finish("primitives.png");
    EXPECT_EQ(PrimitiveRenderer::indexCount(0), 0);
    EXPECT_EQ(PrimitiveRenderer::indexCount(1), 0);
    EXPECT_EQ(PrimitiveRenderer::indexCount(4), 6);
    // The plain formula is (200 - 2) x 3 = 594; the cap on a single draw is not applied here.
    EXPECT_EQ(PrimitiveRenderer::indexCount(200), 594);
    uitest::expectNear(probe(40, 60), {25, 178, 51, 255}, 3, "fan");
    uitest::expectNear(probe(40, 20), {25, 178, 51, 255}, 3, "fan, second triangle");
    uitest::expectNear(probe(120, 60), {25, 51, 204, 255}, 3, "strip");
    // Successive triangles of a strip turn in opposite directions, so this probe in the upper
    // right would stay white if the second one were culled.
    uitest::expectNear(probe(140, 20), {25, 51, 204, 255}, 3, "strip, second triangle");
    // Clip position (0, 0) is this very pixel, so it also shows that the degenerate calls drew
    // nothing.
    uitest::expectNear(probe(80, 60), {255, 255, 255, 255}, 0, "gap");
}

TEST_F(RendererPictures, SpritesPlainSdfPartAndBackgroundAdaptive) {
    auto sprites = loadAtlas(false);
    Texture2dRenderer renderer(nullptr, sprites);
    renderer.setColor({0.2f, 0.2f, 0.8f, 1});
    renderer.drawSprite(kView, sprites->find("circle40"), at(25, 30).data(), {0, 0});
    renderer.drawSpriteSdf(kView, sprites->find("star"), at(75, 30).data(), {0, 0});
    const Sprite& rect = sprites->find("roundedrect");
    // The top-left quarter of the rounded rectangle, stretched over the full frame.
    renderer.drawSpritePartSdf(kView, rect, at(125, 30, 0.5f).data(),
                               {-rect.width / 4, -rect.height / 4}, {0.5f, 0.5f}, {0, 0});
    // Over a black photo the inverse colour (yellow) is used.
    const std::uint8_t black[4] = {0, 0, 0, 255};
    auto photo = std::make_shared<ExternalTexture>(0, 1, "image");
    // One opaque black texel stands for the whole photo, so the background is equally dark
    // wherever a sprite is placed.
    photo->assign(1, 1, nativeTexture(GL_RGBA8, GL_RGBA, 1, 1, black), 0, 0, 0);
    auto mapping = std::make_shared<TextureMapping>();
    mapping->opacity = 1.0f;
    renderer.setBackground(std::make_shared<BackgroundImageTexture>(mapping, photo));
    // The first colour is for bright surroundings and the second for dark ones; at opacity 1 over
    // black the second wins completely.
    renderer.setColors({0.2f, 0.2f, 0.8f, 1}, {0.9f, 0.8f, 0.1f, 1});
    renderer.drawSprite(kView, sprites->find("circle40"), at(25, 90).data(), {0, 0});
    // setColor resets the inverse colour: the same background keeps blue.
    renderer.setColor({0.2f, 0.2f, 0.8f, 1});
    // Same background as the sprite before it, so staying blue can only come from the colours, not
    // from a missing photo.
    renderer.drawSprite(kView, sprites->find("circle40"), at(75, 90).data(), {0, 0});
    renderer.setBackground(nullptr);
    // Sets a differing inverse colour again, so the blue result below proves that it is ignored
    // once the background is gone.
    renderer.setColors({0.2f, 0.2f, 0.8f, 1}, {0.9f, 0.8f, 0.1f, 1});
    renderer.drawSprite(kView, sprites->find("square"), at(125, 90, 2).data(), {0, 0});
    finish("sprites.png");

    const Rgba blue{51, 51, 204, 255};
    uitest::expectNear(probe(25, 30), blue, 4, "plain circle centre");
    uitest::expectNear(probe(25, 4), {255, 255, 255, 255}, 4, "outside the circle");
    uitest::expectNear(probe(75, 30), blue, 4, "sdf star centre");
    uitest::expectNear(probe(124, 29), blue, 4, "part: inside the corner");
    // The wide tolerance allows for the soft edge of the distance field near the cut corner.
    uitest::expectNear(probe(107, 12), {255, 255, 255, 255}, 40, "part: the rounded corner is cut");
    uitest::expectNear(probe(25, 90), {230, 204, 25, 255}, 4, "adaptive: inverse over black");
    uitest::expectNear(probe(75, 90), blue, 4, "setColor resets the inverse colour");
    uitest::expectNear(probe(125, 90), blue, 4, "no background: plain program");
}

TEST_F(RendererPictures, HintSpritesAndImagesFlippedAndNot) {
    auto hints = loadAtlas(true);
    Texture2dHintsRenderer hintRenderer(nullptr, hints);
    hintRenderer.draw(kView, hints->find("hint_tap"), at(30, 30, 0.5f).data(), 1.0f);
    hintRenderer.draw(kView, hints->find("hint_tap"), at(30, 90, 0.5f).data(), 0.5f);

    // Red, green over blue, yellow (rows top first).
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{
        255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255});
    // Point sampling keeps the four texels from blending into each other, so each probe off the
    // image's centre reads one pure colour.
    Texture image({2, 2}, gfx::TextureFormat::RGBA8, gfx::SAMPLER_POINT, bytes);
    ImageRenderer images(nullptr);
    images.draw(kView, image, at(90, 30, 20).data(), false, 1.0f);
    images.draw(kView, image, at(90, 90, 20).data(), true, 1.0f);
    images.draw(kView, image, at(135, 60, 20).data(), false, 0.5f);
    finish("hints_images.png");

    uitest::expectNear(probe(30, 30), {255, 255, 255, 255}, 4, "hint centre dot");
    uitest::expectNear(probe(30, 20), {244, 15, 117, 255}, 6, "hint ring");
    // Half of the ring colour over white: (244 + 255) / 2 is about 249, (15 + 255) / 2 = 135 and
    // (117 + 255) / 2 = 186.
    uitest::expectNear(probe(30, 80), {249, 135, 186, 255}, 8, "hint at half alpha");
    uitest::expectNear(probe(14, 14), {255, 255, 255, 255}, 0, "transparent texels discarded");
    uitest::expectNear(probe(85, 25), {255, 0, 0, 255}, 2, "top-left red");
    uitest::expectNear(probe(95, 25), {0, 255, 0, 255}, 2, "top-right green");
    uitest::expectNear(probe(85, 35), {0, 0, 255, 255}, 2, "bottom-left blue");
    // Flipping swaps the rows only. Blue moves from bottom left to top left, and green stays on
    // the right but goes to the bottom.
    uitest::expectNear(probe(85, 85), {0, 0, 255, 255}, 2, "flipped: blue on top");
    uitest::expectNear(probe(95, 95), {0, 255, 0, 255}, 2, "flipped: green below");
    uitest::expectNear(probe(130, 55), {255, 128, 128, 255}, 3, "alpha 0.5 over white");
}

TEST_F(RendererPictures, CameraStreamBgraAndYuv) {
    // The camera renderer draws to its own view, which the fixture does not set up, so it is
    // pointed at the same target here.
    setupView(CameraStreamRenderer::kView, 0x000000ff);
    CameraStreamRenderer camera(nullptr);
    auto companion = std::make_shared<int>(1);
    const std::uint8_t orange[4] = {240, 120, 30, 255};
    auto bgra = std::make_shared<ExternalTexture>(0, 16, "camera");
    // A single-plane frame passes zeros for the second plane's size and name.
    bgra->assign(1, 1, nativeTexture(GL_RGBA8, GL_RGBA, 1, 1, orange), 0, 0, 0);
    camera.draw(bgra, nullptr);  // no companion: nothing
    // The companion's value is not what matters: the renderer wants a non-null one, and the call
    // above without it leaves no trace.
    camera.draw(bgra, companion);
    finish("camera_bgra.png");
    uitest::expectNear(probe(80, 60), {240, 120, 30, 255}, 2, "bgra frame");

    // One luma byte and one pair of chroma bytes make a uniform frame, so any probe position gives
    // the same colour.
    const std::uint8_t luma[1] = {128};
    const std::uint8_t chroma[2] = {77, 178};
    auto yuv = std::make_shared<ExternalTexture>(1, 16, "camera");
    // Both planes go in with one assign, each with its own size, so a frame can never mix luma and
    // chroma from different moments.
    yuv->assign(1, 1, nativeTexture(GL_R8, GL_RED, 1, 1, luma), 1, 1,
                nativeTexture(GL_RG8, GL_RG, 1, 1, chroma));
    camera.draw(yuv, companion);
    finish("camera_yuv.png");
    // BT.709 video range: R = 1.164 Y + 1.793 Cr', G = 1.164 Y - 0.213 Cb' - 0.533 Cr',
    // B = 1.164 Y + 2.112 Cb' (primes: chroma - 0.5).
    const double y = 128 / 255.0, cb = 77 / 255.0 - 0.5, cr = 178 / 255.0 - 0.5;
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    // With these inputs the formulas give about (240, 133, 42). The fourth value is a filler, as
    // expectNear compares only red, green and blue.
    uitest::expectNear(probe(80, 60),
                       {byte(1.164 * y + 1.793 * cr), byte(1.164 * y - 0.213 * cb - 0.533 * cr),
                        byte(1.164 * y + 2.112 * cb), 0},
                       3, "yuv frame through the conversion matrix");
}

}  // namespace
