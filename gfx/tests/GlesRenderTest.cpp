// Real rendering through OpenGL ES on an EGL surfaceless context, checked with pixel
// probes read back through blit + readTexture. Skips when no EGL display can be made.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <filesystem>

#include "GfxTestSupport.h"
#include "base/BuildTree.h"
#include "gfx/GlesBackend.h"
#include "gfx/gfx.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"

namespace gfx {
namespace {

using test::PosColorVertex;

// Renders small scenes into 64 by 64 offscreen targets and checks single pixels against colours
// worked out by hand. A test binds a frame buffer to a view, records draws and calls frame() to
// replay them; readBack() then blits the colour texture into a readable one and runs further
// frames until the bytes arrive. Those extra frames leave the target alone because a view with no
// draw and no touch is not cleared. View settings and uniforms live in the layer and carry over
// between frames, while the fixture starts and stops the layer around each test.
constexpr uint16_t kSize = 64;
// Above the view ids the tests draw into (19 at most) and below kMaxViews, so with ascending
// replay the copy would follow draws recorded in the same frame.
constexpr ViewId kReadView = 250;
// Writes colour, alpha and depth but holds no depth test, so used alone it lets a later quad
// overwrite a nearer one. Tests that need depth to decide add a STATE_DEPTH_TEST bit.
constexpr uint64_t kWriteAll = STATE_WRITE_RGB | STATE_WRITE_A | STATE_WRITE_Z;

// Four bytes in texture memory order. For a BGRA8 texture the field r therefore holds the blue
// byte.
struct Rgba {
    uint8_t r, g, b, a;
};

class GlesRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Init init;
        init.resolution.width = kSize;
        init.resolution.height = kSize;
        if (!gfx::init(init)) {
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
        }
        m_colour = test::loadProgram("vs_color", "fs_color");
        ASSERT_TRUE(isValid(m_colour));
    }
    // GoogleTest calls this even when an assertion in SetUp failed. Tests that restart the layer
    // themselves leave one running layer behind for this call to stop.
    void TearDown() override { shutdown(); }

    /// A colour target (RGBA8) with a depth-stencil texture, owned by the frame buffer.
    FrameBufferHandle target(TextureFormat::Enum depth = TextureFormat::D24S8) {
        // The colour texture comes first because getTexture() returns attachment 0 by default, and
        // that is what the tests read back.
        TextureHandle t[] = {
            createTexture2D(kSize, kSize, false, 1, TextureFormat::RGBA8, TEXTURE_RT),
            createTexture2D(kSize, kSize, false, 1, depth, TEXTURE_RT)};
        // Passing true hands over the caller's references, so destroying the frame buffer is
        // enough to release both textures. The handle from getTexture() must not be used after
        // that.
        return createFrameBuffer(2, t, true);
    }

    // Records one quad through transient vertices. Textures, scissor and model matrix set before
    // the call are still pending and apply to this draw; submit() then discards them with its
    // default flags, so they must be set again for the next quad.
    void quad(ViewId view, ProgramHandle program, float x0, float y0, float x1, float y1, float z,
              uint32_t rgba, uint64_t state, uint32_t stencil = STENCIL_NONE) {
        auto verts = test::quad(x0, y0, x1, y1, z, rgba);
        TransientVertexBuffer tvb;
        allocTransientVertexBuffer(&tvb, uint32_t(verts.size()), PosColorVertex::layout());
        // With the frame's budget used up, data is null and size is 0. The empty buffer is still
        // bound and submitted, so that the layer counts the draw as skipped.
        if (tvb.data) {
            std::memcpy(tvb.data, verts.data(), tvb.size);
        }
        setVertexBuffer(0, &tvb);
        setState(state);
        setStencil(stencil);
        submit(view, program);
    }

    /// Reads a colour texture back, running frames until the data arrives; checks that
    /// nothing is written before the frame readTexture named.
    std::vector<uint8_t> readBack(TextureHandle src) {
        TextureInfo info = getTextureInfo(src);
        // The target was not created with read-back flags, so its pixels go through a second
        // texture of the same size and format.
        TextureHandle dst = createTexture2D(info.width, info.height, false, 1, info.format,
                                            TEXTURE_BLIT_DST | TEXTURE_READ_BACK);
        blit(kReadView, dst, 0, 0, src);
        // Room for 4 bytes per pixel, which suits RGBA8 and BGRA8 but not other pixel sizes. The
        // 0xab filler shows whether anything has been written yet.
        std::vector<uint8_t> data(size_t(info.width) * info.height * 4, 0xab);
        uint32_t ready = readTexture(dst, data.data());
        // Allowed before the data arrives: readTexture() lets its texture be destroyed at once,
        // and each call here exercises that promise.
        destroy(dst);
        // This frame performs the blit. If the previous frame was number 1, this one returns 2 and
        // ready must be 3 or more. Should readTexture() fail and return 0, this check fails, the
        // loop is not entered and the filler is returned.
        uint32_t n = frame();
        EXPECT_GT(ready, n) << "read-back must complete in a later frame";
        // The vector must stay alive and keep its storage through this loop, since the layer
        // writes through the raw pointer during the frame numbered ready.
        while (n < ready) {
            EXPECT_EQ(data[0], 0xab) << "data arrived before frame " << ready;
            n = frame();
        }
        EXPECT_EQ(n, ready);
        return data;
    }

    static Rgba probe(const std::vector<uint8_t>& data, int x, int y) {
        // Row 0 is the bottom of the rendered image (GL origin).
        size_t i = (size_t(y) * kSize + x) * 4;
        // Four bytes per pixel in rows of kSize: probe (32, 30) starts at byte (30 * 64 + 32) * 4
        // = 7808. It works only for data read from a kSize-wide texture, and x and y are not range
        // checked.
        return {data[i], data[i + 1], data[i + 2], data[i + 3]};
    }

    // Belongs to the layer started in SetUp. A test that calls shutdown() and init() again has to
    // load it anew before drawing.
    ProgramHandle m_colour;
};

// The default tolerance of 2 absorbs rounding when blended or normalised values are stored in 8
// bits.
void expectColour(Rgba got, Rgba want, const std::string& what, int tolerance = 2) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
    EXPECT_NEAR(got.a, want.a, tolerance) << what;
}

void writePng(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height) {
    std::filesystem::path dir = std::filesystem::path(buildtree::binaryDir()) / "gfx";
    std::filesystem::create_directories(dir);
    // This switch is global to the image writer and stays on for later writes in the process.
    stbi_flip_vertically_on_write(1);  // rows come bottom first
    stbi_write_png((dir / name).string().c_str(), width, height, 4, rgba.data(), width * 4);
}

TEST_F(GlesRenderTest, ReportsGlCapabilities) {
    const Caps* caps = getCaps();
    EXPECT_EQ(getRendererType(), RendererType::OpenGLES);
    EXPECT_TRUE(caps->homogeneousDepth);
    EXPECT_TRUE(caps->supported & CAPS_TEXTURE_BLIT);
    EXPECT_TRUE(caps->supported & CAPS_TEXTURE_2D_ARRAY);
    // The test with two colour attachments depends on this minimum.
    EXPECT_GE(caps->limits.maxFBAttachments, 2u);
    EXPECT_GE(caps->limits.maxTextureSize, 2048u);
    EXPECT_STRNE(getGpuName(), "");
    // Asks about a four-layer R16 array with the same flag word that a later test uses to create
    // its R16 texture.
    EXPECT_TRUE(isTextureValid(0, false, 4, TextureFormat::R16, 0x100000000aull));
}

TEST_F(GlesRenderTest, TriangleIntoTwoColourAttachmentsWithDepth) {
    ProgramHandle mrt = test::loadProgram("vs_color", "fs_mrt");
    ASSERT_TRUE(isValid(mrt));
    // Array order is attachment order: the two colour textures answer to getTexture(fb, 0) and
    // getTexture(fb, 1), and the depth texture comes last.
    TextureHandle t[] = {createTexture2D(kSize, kSize, false, 1, TextureFormat::RGBA8, TEXTURE_RT),
                         createTexture2D(kSize, kSize, false, 1, TextureFormat::RGBA8, TEXTURE_RT),
                         createTexture2D(kSize, kSize, false, 1, TextureFormat::D24, TEXTURE_RT)};
    FrameBufferHandle fb = createFrameBuffer(3, t, true);
    ASSERT_TRUE(isValid(fb));
    setViewFrameBuffer(0, fb);
    setViewRect(0, 0, 0, kSize, kSize);
    setViewClear(0, CLEAR_COLOR | CLEAR_DEPTH, 0x202020ff, 1.0f);
    UniformHandle second = createUniform("u_second", UniformType::Vec4);
    const float blue[4] = {0, 0, 1, 1};
    setUniform(second, blue);

    uint32_t red = test::abgr(0xff0000ff);
    // The triangle lies at z 0 and the later quad at z 0.5. In window depth that is 0.5 against
    // 0.75, with the clear at 1.0, so the quad passes the less test only where the triangle did
    // not draw. Pixel (32, 30) is near the centre and inside the triangle; pixel (2, 62) is in the
    // top left corner, outside it.
    PosColorVertex tri[] = {
        {-0.8f, -0.8f, 0.0f, red}, {0.8f, -0.8f, 0.0f, red}, {0.0f, 0.8f, 0.0f, red}};
    VertexBufferHandle vb = createVertexBuffer(copy(tri, sizeof(tri)), PosColorVertex::layout());
    uint16_t indices[] = {0, 1, 2};
    IndexBufferHandle ib = createIndexBuffer(copy(indices, sizeof(indices)));
    setVertexBuffer(0, vb);
    setIndexBuffer(ib);
    setState(kWriteAll | STATE_DEPTH_TEST_LESS);
    submit(0, mrt);
    // A farther green quad drawn later fails the depth test where the triangle is.
    // Its second output is yellow: each draw keeps the uniform value it was submitted with.
    const float yellow[4] = {1, 1, 0, 1};
    setUniform(second, yellow);
    quad(0, mrt, -1, -1, 1, 1, 0.5f, 0x00ff00ff, kWriteAll | STATE_DEPTH_TEST_LESS);
    frame();

    auto c0 = readBack(getTexture(fb, 0));
    auto c1 = readBack(getTexture(fb, 1));
    expectColour(probe(c0, 32, 30), {255, 0, 0, 255}, "triangle in attachment 0");
    expectColour(probe(c1, 32, 30), {0, 0, 255, 255}, "triangle in attachment 1");
    expectColour(probe(c0, 2, 62), {0, 255, 0, 255}, "quad outside the triangle");
    expectColour(probe(c1, 2, 62), {255, 255, 0, 255}, "quad's second output");
    // Places both images side by side. An output row is 128 pixels or 512 bytes, so row 1 of the
    // first image goes to byte 512 and row 1 of the second to byte 768, both copied from byte 256
    // of their source.
    std::vector<uint8_t> both(c0.size() * 2);
    for (int y = 0; y < kSize; ++y) {
        std::memcpy(&both[size_t(y) * kSize * 8], &c0[size_t(y) * kSize * 4], kSize * 4);
        std::memcpy(&both[size_t(y) * kSize * 8 + kSize * 4], &c1[size_t(y) * kSize * 4],
                    kSize * 4);
    }
    writePng("gfx_two_attachments.png", both, kSize * 2, kSize);
}

TEST_F(GlesRenderTest, ViewsReplayByIdNotBySubmission) {
    FrameBufferHandle fb = target();
    for (ViewId v : {2, 5}) {
        setViewFrameBuffer(v, fb);
        setViewRect(v, 0, 0, kSize, kSize);
    }
    // Only view 2 clears. A clear on view 5 would wipe the green quad and hide a wrong replay
    // order; as it is, kWriteAll has no depth test and the quad replayed last decides the pixel.
    setViewClear(2, CLEAR_COLOR | CLEAR_DEPTH, 0xffffffff);
    quad(5, m_colour, -1, -1, 1, 1, 0, 0xff0000ff, kWriteAll);  // submitted first, runs last
    quad(2, m_colour, -1, -1, 1, 1, 0, 0x00ff00ff, kWriteAll);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 32, 32), {255, 0, 0, 255}, "view 5 on top");
}

// Each touch counts for one frame only. readBack() runs more frames between the steps, and these
// must not clear view 3 either, or the second probe would find red instead of blue.
TEST_F(GlesRenderTest, OnlyTouchedViewsAreCleared) {
    FrameBufferHandle fb = target();
    setViewFrameBuffer(3, fb);
    setViewClear(3, CLEAR_COLOR, 0x0000ffff);
    touch(3);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 10, 10), {0, 0, 255, 255}, "touched: cleared");
    setViewClear(3, CLEAR_COLOR, 0xff0000ff);  // not touched: must stay blue
    frame();
    expectColour(probe(readBack(getTexture(fb)), 10, 10), {0, 0, 255, 255}, "untouched");
    touch(3);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 10, 10), {255, 0, 0, 255}, "touched again");
}

TEST_F(GlesRenderTest, DepthStatesDecideWhichQuadWins) {
    struct Case {
        const char* name;
        uint64_t state;
        Rgba expected;
    };
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    // Red is drawn first at depth 0.5 and the second quad, green, at 0.75 uses the state under
    // test. Less and lequal reject 0.75 against 0.5 and leave red; greater accepts it; without a
    // test green simply overwrites.
    for (const auto& c :
         std::vector<Case>{{"less", kWriteAll | STATE_DEPTH_TEST_LESS, red},
                           {"greater", kWriteAll | STATE_DEPTH_TEST_GREATER, green},
                           {"write z without test", kWriteAll, green},
                           {"no depth at all", STATE_WRITE_RGB | STATE_WRITE_A, green},
                           {"lequal (terrain word)", 0x500000002full & ~STATE_CULL_MASK, red}}) {
        // A new target for each case keeps colour and depth of the previous case out of the
        // result.
        FrameBufferHandle fb = target();
        setViewFrameBuffer(1, fb);
        setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff, 1.0f);
        quad(1, m_colour, -1, -1, 1, 1, 0.0f, 0xff0000ff, kWriteAll | STATE_DEPTH_TEST_LESS);
        quad(1, m_colour, -1, -1, 1, 1, 0.5f, 0x00ff00ff, c.state);
        frame();
        expectColour(probe(readBack(getTexture(fb)), 32, 32), c.expected, c.name);
        destroy(fb);
    }
}

TEST_F(GlesRenderTest, BlendStatesMixAsTheWordSays) {
    struct Case {
        const char* name;
        uint64_t blend;
        Rgba expected;
    };
    // The source is (255, 0, 0, 128) over a destination of (0, 0, 255, 255). With alpha blending
    // red is 255 * 128 / 255 = 128, blue is 255 * 127 / 255 = 127 and alpha is 64 + 127 = 191.
    // Adding clamps alpha 128 + 255 to 255. The premultiplied word takes red unscaled at 255 and
    // keeps 127 of the blue, with alpha 128 + 127 = 255.
    for (const auto& c :
         std::vector<Case>{{"none", 0, {255, 0, 0, 128}},
                           {"alpha", STATE_BLEND_ALPHA, {128, 0, 127, 191}},
                           {"add", STATE_BLEND_ADD, {255, 0, 255, 255}},
                           {"premultiplied (map word)",
                            stateBlendFuncSeparate(STATE_BLEND_ONE, STATE_BLEND_INV_SRC_ALPHA,
                                                   STATE_BLEND_ONE, STATE_BLEND_INV_SRC_ALPHA),
                            {255, 0, 127, 255}}}) {
        FrameBufferHandle fb = target();
        setViewFrameBuffer(1, fb);
        setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x0000ffff);
        quad(1, m_colour, -1, -1, 1, 1, 0, 0xff000080, STATE_WRITE_RGB | STATE_WRITE_A | c.blend);
        frame();
        expectColour(probe(readBack(getTexture(fb)), 32, 32), c.expected, c.name);
        destroy(fb);
    }
}

TEST_F(GlesRenderTest, CullingFollowsWinding) {
    struct Case {
        const char* name;
        bool clockwise;
        uint64_t cull;
        bool drawn;
    };
    for (const auto& c : std::vector<Case>{{"ccw, cull cw", false, STATE_CULL_CW, true},
                                           {"ccw, cull ccw", false, STATE_CULL_CCW, false},
                                           {"cw, cull cw", true, STATE_CULL_CW, false},
                                           {"cw, cull ccw", true, STATE_CULL_CCW, true},
                                           {"cw, no cull", true, 0, true}}) {
        FrameBufferHandle fb = target();
        setViewFrameBuffer(1, fb);
        setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
        // quad() is counter-clockwise; mirroring x makes it clockwise.
        float s = c.clockwise ? -1.0f : 1.0f;
        // With s = -1 the left and right edges swap, so the quad covers the same area with the
        // opposite winding. White over a black clear lets the red channel alone tell whether it
        // was drawn.
        quad(1, m_colour, -s, -1, s, 1, 0, 0xffffffff, STATE_WRITE_RGB | STATE_WRITE_A | c.cull);
        frame();
        Rgba px = probe(readBack(getTexture(fb)), 32, 32);
        EXPECT_EQ(px.r, c.drawn ? 255 : 0) << c.name;
        destroy(fb);
    }
}

TEST_F(GlesRenderTest, StencilWordsMaskTheDraw) {
    // Both views share this target, and the stencil that view 18 writes has to survive until view
    // 19 runs. View 19 therefore sets no clear, and the ascending ids fix the order.
    FrameBufferHandle fb = target(TextureFormat::D24S8);
    setViewFrameBuffer(18, fb);
    setViewFrameBuffer(19, fb);
    setViewClear(18, CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, 0x000000ff, 1.0f, 0);
    // All three outcomes replace the stored value, so the reference 1 is written whatever the
    // stencil and depth tests decide.
    const uint32_t write = STENCIL_TEST_ALWAYS | stencilFuncRef(1) | stencilFuncRmask(0xff) |
                           STENCIL_OP_FAIL_S_REPLACE | STENCIL_OP_FAIL_Z_REPLACE |
                           STENCIL_OP_PASS_Z_REPLACE;
    // State 0 writes neither colour nor depth. The quad spans x -1 to 0, columns 0 to 31, so only
    // the stencil changes there.
    quad(18, m_colour, -1, -1, 0, 1, 0, 0x000000ff, 0, write);  // left half, no colour
    // Covers the whole target, yet only columns with stencil 1 may turn yellow: column 10 does and
    // column 54 keeps the black clear.
    quad(19, m_colour, -1, -1, 1, 1, 0, 0xffff00ff, STATE_WRITE_RGB | STATE_WRITE_A, 0x1113ff01);
    frame();
    auto px = readBack(getTexture(fb));
    expectColour(probe(px, 10, 32), {255, 255, 0, 255}, "inside the stencil");
    expectColour(probe(px, 54, 32), {0, 0, 0, 255}, "outside the stencil");
}

TEST_F(GlesRenderTest, R16WithoutNorm16SupportReadsTheSame) {
    shutdown();
    // The option has to be in place before init(), which is why the layer from SetUp is shut down
    // first.
    detail::setGlesOptions({.useNorm16 = false});
    Init init;
    init.resolution.width = kSize;
    init.resolution.height = kSize;
    bool ok = gfx::init(init);
    // Restored before the assertion below, which leaves the test on failure and would otherwise
    // let the setting leak into later tests.
    detail::setGlesOptions({});
    ASSERT_TRUE(ok);
    m_colour = test::loadProgram("vs_color", "fs_color");
    ProgramHandle fetch = test::loadProgram("vs_fetch", "fs_color");
    // 0x8000 of 65535 is about 0.5, which appears as 128 in the red channel of the result.
    const uint16_t heights[4] = {0x8000, 0x8000, 0x8000, 0x8000};
    TextureHandle r16 = createTexture2D(2, 2, false, 1, TextureFormat::R16, 0x100000000aull,
                                        copy(heights, sizeof(heights)));
    // Two layers of one RGBA pixel each, 8 bytes. Both are white, so green and blue come out as
    // 255 whichever layer is fetched.
    const uint8_t white[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    TextureHandle layers = createTexture2D(1, 1, false, 2, TextureFormat::RGBA8, SAMPLER_POINT,
                                           copy(white, sizeof(white)));
    ASSERT_TRUE(isValid(r16) && isValid(layers));
    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    setTexture(0, createUniform("s_height", UniformType::Sampler), r16);
    setTexture(1, createUniform("s_layers", UniformType::Sampler), layers);
    quad(1, fetch, -1, -1, 1, 1, 0, 0, STATE_WRITE_RGB | STATE_WRITE_A);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 32, 32), {128, 255, 255, 255}, "r16 as float");

    // Rendered into and read back, the 16-bit value survives the float storage.
    TextureHandle target16 =
        createTexture2D(kSize, kSize, false, 1, TextureFormat::R16, TEXTURE_RT | TEXTURE_READ_BACK);
    // The frame buffer takes over the texture, but target16 stays usable for readTexture() below
    // while the frame buffer exists.
    FrameBufferHandle fb16 = createFrameBuffer(1, &target16, true);
    ASSERT_TRUE(isValid(fb16));
    setViewFrameBuffer(2, fb16);
    // Red is the top byte, 0x80. Widening 8 bits to 16 multiplies by 65535 / 255 = 257, and 128 *
    // 257 = 32896 = 0x8080.
    setViewClear(2, CLEAR_COLOR, 0x80000000);
    touch(2);
    frame();
    // R16 takes two bytes per pixel. The readBack() helper sizes for four, so this test reads its
    // texture directly.
    std::vector<uint16_t> values(size_t(kSize) * kSize, 0);
    uint32_t ready = readTexture(target16, values.data());
    // Runs at least one frame and stops once the number reaches ready. The vector is filled during
    // that last frame and must not be resized before it.
    while (frame() < ready) {
    }
    EXPECT_EQ(values[0], 0x8080);  // 0x80 / 255 as 16 bits
}

TEST_F(GlesRenderTest, VertexShaderReadsR16AndArrayTextures) {
    ProgramHandle fetch = test::loadProgram("vs_fetch", "fs_color");
    ASSERT_TRUE(isValid(fetch));
    uint16_t height = 0x8000;  // normalised: 0.5
    TextureHandle r16 =
        createTexture2D(1, 1, false, 1, TextureFormat::R16, 0x100000054aull, copy(&height, 2));
    // One pixel per layer, packed layer after layer in 16 bytes. The green and blue values differ
    // in every layer, so a wrong choice shows: layer 0 would give 10 and 20 where layer 2 gives
    // 200 and 60.
    const uint8_t layers[4][4] = {
        {0, 10, 20, 255}, {0, 30, 40, 255}, {0, 200, 60, 255}, {0, 70, 80, 255}};
    TextureHandle array = createTexture2D(1, 1, false, 4, TextureFormat::RGBA8, SAMPLER_POINT,
                                          copy(layers, sizeof(layers)));
    ASSERT_TRUE(isValid(r16) && isValid(array));
    UniformHandle sHeight = createUniform("s_height", UniformType::Sampler);
    UniformHandle sLayers = createUniform("s_layers", UniformType::Sampler);
    UniformHandle params = createUniform("u_params", UniformType::Vec4);
    // The first component selects layer 2.
    const float layer[4] = {2, 0, 0, 0};
    setUniform(params, layer);

    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    // Textures stay pending until the submit inside quad(), so they have to be set before it. The
    // quad's own colour is 0 because the visible colour comes from the fetched texels.
    setTexture(0, sHeight, r16);
    setTexture(1, sLayers, array);
    quad(1, fetch, -1, -1, 1, 1, 0, 0, STATE_WRITE_RGB | STATE_WRITE_A);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 32, 32), {128, 200, 60, 255},
                 "r16 height and layer 2");
}

TEST_F(GlesRenderTest, UniformSetOnceStillAppliesInLaterFrames) {
    ProgramHandle uniform = test::loadProgram("vs_color", "fs_uniform");
    UniformHandle colour = createUniform("u_color", UniformType::Vec4);
    const float magenta[4] = {1, 0, 1, 1};
    setUniform(colour, magenta);
    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    quad(1, uniform, -1, -1, 1, 1, 0, 0, STATE_WRITE_RGB | STATE_WRITE_A);
    frame();
    // An idle frame in between checks that the value outlives a frame that does not use it. The
    // view is cleared to black before the second draw, so magenta at the end must come from that
    // draw, made without another setUniform().
    frame();
    quad(1, uniform, -1, -1, 1, 1, 0, 0, STATE_WRITE_RGB | STATE_WRITE_A);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 32, 32), {255, 0, 255, 255}, "kept value");
}

TEST_F(GlesRenderTest, TransientBudgetShortfallSkipsOnlyThatDraw) {
    shutdown();
    Init init;
    init.resolution.width = kSize;
    init.resolution.height = kSize;
    // Six vertices of 16 bytes give a budget of 96 bytes per frame, exactly one quad. The limit is
    // read at init(), hence the restart.
    init.limits.transientVbSize = 6 * sizeof(PosColorVertex);
    ASSERT_TRUE(gfx::init(init));
    m_colour = test::loadProgram("vs_color", "fs_color");
    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    quad(1, m_colour, -1, -1, 0, 1, 0, 0xff0000ff, STATE_WRITE_RGB | STATE_WRITE_A);
    quad(1, m_colour, 0, -1, 1, 1, 0, 0x00ff00ff, STATE_WRITE_RGB | STATE_WRITE_A);  // no room
    frame();
    // Must be read before readBack(), whose own frames replace the statistics of this one.
    EXPECT_EQ(getStats()->numSkipped, 1u);
    auto px = readBack(getTexture(fb));
    expectColour(probe(px, 10, 32), {255, 0, 0, 255}, "supplied draw");
    expectColour(probe(px, 54, 32), {0, 0, 0, 255}, "skipped draw");
}

TEST_F(GlesRenderTest, TransientIndexedDrawsHonourVertexAndIndexOffsets) {
    // Laid out as a draw-list renderer does: one block of vertices and indices per list,
    // each command drawing an index range relative to its own first vertex.
    TransientVertexBuffer pad;
    TransientIndexBuffer padIndices;
    // Three vertices and five indices are taken first so that the real block begins further into
    // the shared buffers. A renderer that forgot the block's own start would draw from the
    // padding.
    allocTransientVertexBuffer(&pad, 3, PosColorVertex::layout());  // offsets are not 0
    allocTransientIndexBuffer(&padIndices, 5);
    auto left = test::quad(-1, -1, 0, 1, 0, 0xff0000ff);
    auto right = test::quad(0, -1, 1, 1, 0, 0x00ff00ff);
    // quad() repeats two corners to form its triangles; entries 0, 1, 2 and 5 are the four
    // distinct ones.
    const PosColorVertex corners[8] = {left[0],  left[1],  left[2],  left[5],
                                       right[0], right[1], right[2], right[5]};
    // Both halves count from 0 because indices are relative to the first vertex of their command.
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
    TransientVertexBuffer tvb;
    TransientIndexBuffer tib;
    ASSERT_TRUE(allocTransientBuffers(&tvb, PosColorVertex::layout(), 8, &tib, 12));
    std::memcpy(tvb.data, corners, sizeof(corners));
    std::memcpy(tib.data, indices, sizeof(indices));
    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewMode(1, ViewMode::Sequential);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    Encoder* encoder = begin();
    ASSERT_NE(encoder, nullptr);
    for (uint32_t command = 0; command < 2; ++command) {
        encoder->setState(STATE_WRITE_RGB | STATE_WRITE_A);
        // Command 1 binds vertices 4 to 7 and, on the next line, indices 6 to 11, so its index 3
        // means vertex 7 of the block. If the vertex offset were lost, the left quad would be
        // drawn twice and the right half would stay black.
        encoder->setVertexBuffer(0, &tvb, command * 4, 4);
        encoder->setIndexBuffer(&tib, command * 6, 6);
        encoder->submit(1, m_colour);
    }
    end(encoder);
    frame();
    auto px = readBack(getTexture(fb));
    expectColour(probe(px, 10, 32), {255, 0, 0, 255}, "first command");
    expectColour(probe(px, 54, 32), {0, 255, 0, 255}, "second command");
}

TEST_F(GlesRenderTest, DynamicBuffersUpdatedByReferenceDrawTheirSegments) {
    // As the map layers use them: created with a capacity, filled through
    // references to bytes the caller keeps only until the call returns, drawn
    // segment by segment with vertex and index offsets, and grown past their
    // first size.
    DynamicVertexBufferHandle dvb = createDynamicVertexBuffer(4, PosColorVertex::layout());
    DynamicIndexBufferHandle dib = createDynamicIndexBuffer(6);
    ASSERT_TRUE(isValid(dvb) && isValid(dib));
    auto corners = [](float x0, float x1, uint32_t rgba) {
        auto q = test::quad(x0, -1, x1, 1, 0, rgba);
        return std::vector<PosColorVertex>{q[0], q[1], q[2], q[5]};
    };
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    {
        auto left = corners(-1, 0, 0xff0000ff);
        // No release function is given and the vector dies at the end of this scope, so update()
        // has to take the bytes before it returns.
        update(dvb, 0, makeRef(left.data(), uint32_t(left.size() * sizeof(PosColorVertex))));
        std::vector<uint16_t> copyOfIndices(indices, indices + 6);
        update(dib, 0, makeRef(copyOfIndices.data(), 12));
    }  // the referenced bytes are gone before the frame runs
    auto right = corners(0, 1, 0x00ff00ff);
    // Starts at vertex 4, just past the end, so the buffer must grow to eight vertices and still
    // keep the first four. The red left half checks that the old contents survived.
    update(dvb, 4, makeRef(right.data(), uint32_t(right.size() * sizeof(PosColorVertex))));
    update(dib, 6, makeRef(indices, sizeof(indices)));  // both buffers grow

    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    for (uint32_t segment = 0; segment < 2; ++segment) {
        // Segment 1 reads vertices 4 to 7 with indices 6 to 11, which lie entirely in the grown
        // part of both buffers.
        setVertexBuffer(0, dvb, segment * 4, 4);
        setIndexBuffer(dib, segment * 6, 6);
        setState(STATE_WRITE_RGB | STATE_WRITE_A);
        submit(1, m_colour);
    }
    frame();
    auto px = readBack(getTexture(fb));
    expectColour(probe(px, 10, 32), {255, 0, 0, 255}, "first segment");
    expectColour(probe(px, 54, 32), {0, 255, 0, 255}, "second segment, after growing");
    destroy(dvb);
    destroy(dib);
}

TEST_F(GlesRenderTest, PrimitiveTypeComesFromTheStateWord) {
    // The map's fill outline word draws line pairs; the same vertices as
    // triangles would cover the whole target.
    struct Case {
        const char* name;
        uint64_t primitive;
        bool offLineCovered;
    };
    for (const auto& c : std::vector<Case>{{"lines", STATE_PT_LINES, false},
                                           {"line strip", STATE_PT_LINESTRIP, false},
                                           {"triangles", 0, true}}) {
        FrameBufferHandle fb = target();
        setViewFrameBuffer(1, fb);
        setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
        // A horizontal line through the centre of row 32; as triangles, a
        // triangle that covers the whole target.
        const float y = (32.5f / kSize) * 2 - 1;
        uint32_t white = test::abgr(0xffffffff);
        PosColorVertex v[] = {{-1, y, 0, white},  {1, y, 0, white},  {-1, 3, 0, white},
                              {-1, -3, 0, white}, {3, -3, 0, white}, {-1, 3, 0, white}};
        const bool triangles = c.primitive == 0;
        TransientVertexBuffer tvb;
        allocTransientVertexBuffer(&tvb, triangles ? 3 : 2, PosColorVertex::layout());
        ASSERT_NE(tvb.data, nullptr);
        // The first two vertices are the line and the last three the triangle. The allocated size
        // sets how much is copied: 32 bytes for the line, 48 for the triangle.
        std::memcpy(tvb.data, triangles ? v + 3 : v, tvb.size);
        setVertexBuffer(0, &tvb);
        setState(STATE_WRITE_RGB | STATE_WRITE_A | c.primitive);
        submit(1, m_colour);
        frame();
        auto px = readBack(getTexture(fb));
        EXPECT_EQ(probe(px, 20, 32).r, 255) << c.name << ": on the line";
        // Row 40 is eight rows above the line, at about y 0.27, where only the triangle reaches.
        EXPECT_EQ(probe(px, 20, 40).r, c.offLineCovered ? 255 : 0) << c.name << ": off the line";
        destroy(fb);
    }
}

TEST_F(GlesRenderTest, ExternalTextureIsSampledAndNotOwned) {
    // A texture made outside the layer, as a camera plane or a decoded photo would be.
    GLuint native = 0;
    glGenTextures(1, &native);
    glBindTexture(GL_TEXTURE_2D, native);
    const uint8_t teal[4] = {0, 128, 128, 255};
    // Just one level is supplied and no filter is set. GL's default minifying filter expects mip
    // levels, so teal appears only if a filter without mips is in force when the layer samples the
    // texture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, teal);
    glBindTexture(GL_TEXTURE_2D, 0);

    TextureHandle wrapper = createTexture2D(1, 1, false, 1, TextureFormat::RGBA8, SAMPLER_POINT);
    EXPECT_EQ(overrideInternal(wrapper, uintptr_t(native)), uintptr_t(native));
    ProgramHandle sampled = test::loadProgram("vs_color", "fs_texture");
    UniformHandle sTex = createUniform("s_tex", UniformType::Sampler);
    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    setTexture(0, sTex, wrapper);
    quad(1, sampled, -1, -1, 1, 1, 0, 0, STATE_WRITE_RGB | STATE_WRITE_A);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 32, 32), {0, 128, 128, 255}, "external");
    destroy(wrapper);
    // Destruction may wait until a frame has run, so the ownership check comes after one more
    // frame.
    frame();
    EXPECT_TRUE(glIsTexture(native)) << "the layer must not delete a texture it does not own";
    // The test created the texture and remains its owner, so it deletes it here.
    glDeleteTextures(1, &native);
}

TEST_F(GlesRenderTest, ViewTransformsAndModelMatrixCombine) {
    // A 2-D pixel projection (y down, as the overlay views use), a view shifted 8 px
    // right, and a model shifted 16 px down: a 16 px quad at the origin lands at
    // x 8..24, y 16..32 counted from the top.
    const float w = kSize, h = kSize;
    // Maps x to 2x / 64 - 1, y to 1 - 2y / 64 and z to 2z - 1. The quad's origin moves to (8, 16)
    // through model and view and lands at clip (-0.75, 0.5), which is column 8 and 16 rows from
    // the top; z 0.5 becomes 0.
    const float ortho[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 2, 0, -1, 1, -1, 1};
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8, 0, 0, 1};
    const float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 16, 0, 1};
    FrameBufferHandle fb = target();
    setViewFrameBuffer(16, fb);
    setViewRect(16, 0, 0, kSize, kSize);
    setViewTransform(16, view, ortho);
    setViewClear(16, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    setTransform(model);
    // The y flip in the projection turns this quad clockwise, so the state carries no culling
    // bits.
    quad(16, m_colour, 0, 0, 16, 16, 0.5f, 0xffffffff, STATE_WRITE_RGB | STATE_WRITE_A);
    frame();
    auto px = readBack(getTexture(fb));
    auto fromTop = [](int y) { return kSize - 1 - y; };
    EXPECT_EQ(probe(px, 16, fromTop(24)).r, 255) << "inside";
    // Each probe exposes one missing step. Without the view shift the quad would span columns 0 to
    // 16 and cover column 4; without the model shift it would span rows 0 to 16 and cover row 8.
    EXPECT_EQ(probe(px, 4, fromTop(24)).r, 0) << "left of the view shift";
    EXPECT_EQ(probe(px, 16, fromTop(8)).r, 0) << "above the model shift";
    EXPECT_EQ(probe(px, 28, fromTop(24)).r, 0) << "right of the quad";
}

TEST_F(GlesRenderTest, ResourcesDestroyedAfterSubmitStillServeThatFrame) {
    const uint8_t orange[4] = {255, 128, 0, 255};
    TextureHandle tex =
        createTexture2D(1, 1, false, 1, TextureFormat::RGBA8, SAMPLER_POINT, copy(orange, 4));
    ProgramHandle sampled = test::loadProgram("vs_color", "fs_texture");
    UniformHandle sTex = createUniform("s_tex", UniformType::Sampler);
    auto verts = test::quad(-1, -1, 1, 1, 0, 0);
    VertexBufferHandle vb = createVertexBuffer(
        copy(verts.data(), uint32_t(verts.size() * sizeof(verts[0]))), PosColorVertex::layout());
    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    setTexture(0, sTex, tex);
    setVertexBuffer(0, vb);
    setState(STATE_WRITE_RGB | STATE_WRITE_A);
    submit(1, sampled);
    // The draw is recorded but not yet replayed, so the layer has to keep these three resources
    // until frame() has used them.
    destroy(tex);
    destroy(vb);
    destroy(sampled);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 32, 32), {255, 128, 0, 255}, "deferred");
    // By now the frames run in readBack() have also released the orange texture and the temporary
    // read-back texture.
    EXPECT_EQ(getStats()->numTextures, 2u);  // the target's colour and depth only
}

TEST_F(GlesRenderTest, RectanglesAndScissorsCountFromTheTop) {
    struct Case {
        const char* name;
        detail::Rect viewRect;  ///< empty: whole target
        detail::Rect scissor;   ///< empty: none
        int insideX, insideYFromTop, outsideX, outsideYFromTop;
    };
    // In the last case the scissor is measured from the target's corner, not from the view
    // rectangle: 48 to 64 lies inside the rectangle's 32 to 64, while an offset from the rectangle
    // would start at 80, off the target. Its outside probe (40, 40) is within the rectangle but
    // not the scissor.
    for (const auto& c : std::vector<Case>{
             {"top strip scissor", {}, {0, 0, 64, 16}, 32, 8, 32, 40},
             {"left half scissor", {}, {0, 0, 32, 64}, 8, 32, 48, 32},
             {"top-left view rect", {0, 0, 32, 32}, {}, 8, 8, 8, 48},
             {"scissor inside a view rect", {32, 32, 32, 32}, {48, 48, 16, 16}, 56, 56, 40, 40}}) {
        FrameBufferHandle fb = target();
        setViewFrameBuffer(1, fb);
        setViewRect(1, c.viewRect.x, c.viewRect.y, c.viewRect.width, c.viewRect.height);
        // View 1 must not clear here: view 0 has already made the whole target black, including
        // the part outside the rectangle where the second probe looks.
        setViewClear(1, CLEAR_NONE);
        setViewFrameBuffer(0, fb);  // runs first and clears the whole target
        setViewClear(0, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
        touch(0);
        if (!c.scissor.isEmpty()) {
            setScissor(c.scissor.x, c.scissor.y, c.scissor.width, c.scissor.height);
        }
        quad(1, m_colour, -1, -1, 1, 1, 0, 0xffffffff, STATE_WRITE_RGB | STATE_WRITE_A);
        frame();
        auto px = readBack(getTexture(fb));
        // Flips the row for probe(), which counts from the bottom: 8 from the top is row 55.
        EXPECT_EQ(probe(px, c.insideX, kSize - 1 - c.insideYFromTop).r, 255) << c.name;
        EXPECT_EQ(probe(px, c.outsideX, kSize - 1 - c.outsideYFromTop).r, 0) << c.name;
        destroy(fb);
    }
}

TEST_F(GlesRenderTest, MissingProgramDrawsNothingButTheViewIsCleared) {
    // Has to exist before the program is loaded, since the missing name is logged during that
    // call.
    LogCapture log;
    ProgramHandle missing = test::loadProgram("vs_missing", "fs_color");
    EXPECT_FALSE(isValid(missing));
    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    // Submitted frame after frame, as a renderer keeps doing with its cached
    // program: the view is still cleared, nothing is drawn, and the missing
    // name is reported only once.
    const uint32_t clears[] = {0x00ff00ff, 0x0000ffff, 0x00ff00ff};
    // Neighbouring clears differ, so every frame must really clear to pass. All have zero red, so
    // a quad drawn by mistake in red would show at once.
    for (uint32_t clear : clears) {
        setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, clear);
        quad(1, missing, -1, -1, 1, 1, 0, 0xff0000ff, STATE_WRITE_RGB | STATE_WRITE_A);
        frame();
        // Unpacks 0xRRGGBBAA: 0x00ff00ff shifted right by 16 leaves 0xff for green, and shifted by
        // 8 its low byte is 0 for blue.
        const Rgba want{0, uint8_t(clear >> 16), uint8_t(clear >> 8), 255};
        expectColour(probe(readBack(getTexture(fb)), 32, 32), want, "clear only");
    }
    EXPECT_EQ(log.count("vs_missing"), 1);
}

TEST_F(GlesRenderTest, ShaderVariantsComeFromIncludes) {
    ProgramHandle variant = test::loadProgram("vs_color", "fs_variant");
    ASSERT_TRUE(isValid(variant));
    FrameBufferHandle fb = target();
    setViewFrameBuffer(1, fb);
    setViewClear(1, CLEAR_COLOR | CLEAR_DEPTH, 0x000000ff);
    // The vertices are red while the expected result is green, so a pass proves the colour comes
    // from the fragment shader and not from the quad.
    quad(1, variant, -1, -1, 1, 1, 0, 0xff0000ff, STATE_WRITE_RGB | STATE_WRITE_A);
    frame();
    expectColour(probe(readBack(getTexture(fb)), 32, 32), {0, 255, 0, 255}, "variant colour");
}

TEST_F(GlesRenderTest, BgraTargetReadsBackAsBgra) {
    TextureHandle t = createTexture2D(kSize, kSize, false, 1, TextureFormat::BGRA8, TEXTURE_RT);
    FrameBufferHandle fb = createFrameBuffer(1, &t, true);
    setViewFrameBuffer(1, fb);
    // Four different bytes make any swapped channel visible: red 0x11, green 0x22, blue 0x33 and
    // alpha 0x44 must lie in memory as 33 22 11 44. A clear needs no blending or rounding, so the
    // checks are exact.
    setViewClear(1, CLEAR_COLOR, 0x11223344);
    touch(1);
    frame();
    Rgba px = probe(readBack(t), 0, 0);
    EXPECT_EQ(px.r, 0x33);  // bytes: b, g, r, a
    EXPECT_EQ(px.g, 0x22);
    EXPECT_EQ(px.b, 0x11);
    EXPECT_EQ(px.a, 0x44);
}

}  // namespace
}  // namespace gfx
