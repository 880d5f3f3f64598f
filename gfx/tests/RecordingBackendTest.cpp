/*
 * Drives the gfx front end on a backend that records each frame instead of drawing it, then
 * compares the record with what was submitted. A typical test queues view settings and submits,
 * calls frame() to have them run, and only then reads recording::lastFrame(), recording::frames()
 * or getStats(). Views, uniforms and options carry state from one frame to the next, so the order
 * of calls inside a test is part of what it checks. The tests at the end cover vertex layouts,
 * uniform parsing and matrix math, and need no init.
 */
#include "gfx/RecordingBackend.h"

#include <gtest/gtest.h>

#include <cstring>

#include "GfxTestSupport.h"
#include "gfx/Frontend.h"
#include "gfx/Matrix.h"
#include "gfx/gfx.h"
#include "testsupport/LogCapture.h"

namespace gfx {
namespace {

using test::PosColorVertex;

// Gives each test a freshly initialised gfx with one quad vertex buffer and one program. Tests
// that need other options call shutdown(), set them and call start() again, which also replaces
// both handles.
class RecordingTest : public ::testing::Test {
protected:
    // A failed ASSERT in start() returns only from start(), but gtest then skips the test body
    // because SetUp has recorded a fatal failure. A start() called from a test body does not stop
    // that body.
    void SetUp() override { start(); }
    void TearDown() override {
        shutdown();
        // Puts the default options back, so that a test which turned off a capability or lowered a
        // limit does not change the next one.
        recording::setOptions({});
    }

    void start(uint32_t transientVb = 6u << 20) {
        Init init;
        init.type = RendererType::Noop;
        init.resolution.width = 32;
        // Other tests rely on these values: the statistics test expects a width of 32, and the
        // view rectangle test uses one larger than this.
        init.resolution.height = 16;
        init.limits.transientVbSize = transientVb;
        ASSERT_TRUE(gfx::init(init));
        auto verts = test::quad(-1, -1, 1, 1, 0, 0xff0000ff);
        // The vertices are local to this method, so they are handed over through copy() and not as
        // a reference.
        m_vb = createVertexBuffer(copy(verts.data(), uint32_t(verts.size() * sizeof(verts[0]))),
                                  PosColorVertex::layout());
        m_program = test::loadProgram("vs_color", "fs_uniform");
        ASSERT_TRUE(isValid(m_program));
    }

    // Sets everything a draw needs on each call, because state and stencil do not survive a
    // submit.
    void draw(ViewId view, uint64_t state = STATE_DEFAULT) {
        setVertexBuffer(0, m_vb);
        setState(state);
        submit(view, m_program);
    }

    VertexBufferHandle m_vb;
    ProgramHandle m_program;
};

// Keeps the order of frame.views, which is the order the views ran in, so one comparison checks
// both which views ran and when.
std::vector<ViewId> viewIds(const recording::RecordedFrame& frame) {
    std::vector<ViewId> ids;
    for (const auto& v : frame.views)
        ids.push_back(v.id);
    return ids;
}

TEST_F(RecordingTest, ViewsRunInAscendingIdWhateverTheSubmissionOrder) {
    draw(5);
    draw(2);
    draw(5);
    draw(200);
    uint32_t n = frame();
    const auto* f = recording::lastFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->number, n);
    EXPECT_EQ(viewIds(*f), (std::vector<ViewId>{2, 5, 200}));
    // The two submits to view 5 were separated by one to view 2, yet they end up in a single
    // record of view 5.
    EXPECT_EQ(f->findView(5)->draws.size(), 2u);
}

TEST_F(RecordingTest, ViewOrderMovesAViewAheadAndResetRestoresIdOrder) {
    const ViewId first[] = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Fills order slots 0 to 9. View 12 lies past the remapped range and keeps its own place, so
    // it runs last.
    setViewOrder(0, 10, first);
    for (ViewId v : {0, 3, 9, 12})
        draw(v);
    frame();
    EXPECT_EQ(viewIds(*recording::lastFrame()), (std::vector<ViewId>{9, 0, 3, 12}));
    EXPECT_EQ(recording::lastFrame()->findView(9)->draws.size(), 1u);

    // A view named twice runs once, at its first place; the views it displaced
    // run after every named one.
    const ViewId twice[] = {4, 4};
    // Works on the order already in force, not on id order. Slots 0 to 9 held 9, 0, 1, 2, 3, 4 and
    // so on; slots 2 and 3 now both hold 4, which pushes out 1 and 2. View 3 is still in slot 4,
    // so the drawn views run as 9, 4, 3 and then the displaced 2. Starting from id order would
    // have given 4, 9, 2, 3.
    setViewOrder(2, 2, twice);
    for (ViewId v : {2, 3, 4, 9})
        draw(v);
    frame();
    EXPECT_EQ(viewIds(*recording::lastFrame()), (std::vector<ViewId>{9, 4, 3, 2}));

    setViewOrder();
    for (ViewId v : {9, 0})
        draw(v);
    frame();
    EXPECT_EQ(viewIds(*recording::lastFrame()), (std::vector<ViewId>{0, 9}));
}

TEST_F(RecordingTest, OnlyDrawnOrTouchedViewsRunAndClear) {
    // View 1 gets a clear as well but is neither touched nor drawn to, so it must be absent from
    // the record.
    for (ViewId v : {1, 2, 3})
        setViewClear(v, CLEAR_COLOR | CLEAR_DEPTH, 0x336699ff);
    touch(2);
    draw(3);
    frame();
    const auto* f = recording::lastFrame();
    EXPECT_EQ(viewIds(*f), (std::vector<ViewId>{2, 3}));
    EXPECT_TRUE(f->findView(2)->cleared);
    EXPECT_EQ(f->findView(2)->clearRgba, 0x336699ffu);
    EXPECT_TRUE(f->findView(3)->cleared);
    // Next frame nothing is used: nothing runs, nothing is cleared.
    frame();
    EXPECT_TRUE(recording::lastFrame()->views.empty());
}

TEST_F(RecordingTest, StatisticsDescribeTheLastFrame) {
    draw(1);
    draw(1);
    draw(4);
    touch(6);
    TransientVertexBuffer tvb;
    allocTransientVertexBuffer(&tvb, 3, PosColorVertex::layout());
    frame();
    const Stats* stats = getStats();
    EXPECT_EQ(stats->numDraw, 3u);
    // Views 1, 4 and 6 count; the touched view 6 adds a view but no draw.
    EXPECT_EQ(stats->numViews, 3u);
    // Transient space counts once allocated, even though no draw uses it: three vertices of 16
    // bytes.
    EXPECT_EQ(stats->transientVbUsed, 3u * 16);
    EXPECT_EQ(stats->numPrograms, 1u);
    EXPECT_EQ(stats->numVertexBuffers, 1u);
    EXPECT_EQ(stats->width, 32);
    EXPECT_GE(stats->cpuTimeEnd, stats->cpuTimeBegin);
    EXPECT_GT(stats->cpuTimerFreq, 0);
    EXPECT_GT(stats->gpuTimerFreq, 0);
}

TEST_F(RecordingTest, FrameNumbersRise) {
    uint32_t a = frame();
    uint32_t b = frame();
    EXPECT_GT(a, 0u);
    EXPECT_EQ(b, a + 1);
}

TEST_F(RecordingTest, SequentialAndDepthModesOrderDrawsWithinAView) {
    struct Case {
        ViewMode::Enum mode;
        std::vector<uint32_t> expected;
    };
    for (const auto& c : std::vector<Case>{{ViewMode::Sequential, {3, 1, 2}},
                                           {ViewMode::Default, {3, 1, 2}},
                                           {ViewMode::DepthAscending, {1, 2, 3}},
                                           {ViewMode::DepthDescending, {3, 2, 1}}}) {
        setViewMode(7, c.mode);
        UniformHandle u = createUniform("u_color", UniformType::Vec4);
        for (uint32_t depth : {3u, 1u, 2u}) {
            // The depth doubles as a tag in the first component of u_color, so the recorded draws
            // can be told apart when they are read back in run order.
            float v[4] = {float(depth), 0, 0, 0};
            setUniform(u, v);
            setVertexBuffer(0, m_vb);
            submit(7, m_program, depth);
        }
        frame();
        std::vector<uint32_t> order;
        for (const auto& d : recording::lastFrame()->findView(7)->draws) {
            order.push_back(uint32_t(d.uniforms.at("u_color")[0]));
        }
        EXPECT_EQ(order, c.expected) << "mode " << c.mode;
    }
}

TEST_F(RecordingTest, UniformsKeepTheirValueUntilChanged) {
    UniformHandle u = createUniform("u_color", UniformType::Vec4);
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    draw(1);  // before any value: zeros
    setUniform(u, red);
    draw(1);
    draw(1);
    frame();
    draw(1);  // next frame, not set again
    setUniform(u, blue);
    draw(1);
    frame();
    const auto& frames = recording::frames();
    // Guards the size() - 2 index below, which picks the frame before the last one.
    ASSERT_GE(frames.size(), 2u);
    const auto& first = frames[frames.size() - 2].findView(1)->draws;
    const auto& second = frames.back().findView(1)->draws;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].uniforms.at("u_color"), std::vector<float>(4, 0.0f));
    EXPECT_EQ(first[1].uniforms.at("u_color"), std::vector<float>(red, red + 4));
    EXPECT_EQ(first[2].uniforms.at("u_color"), std::vector<float>(red, red + 4));
    // The value set in the first frame is still in force here, although the second frame had not
    // set it yet.
    EXPECT_EQ(second[0].uniforms.at("u_color"), std::vector<float>(red, red + 4));
    EXPECT_EQ(second[1].uniforms.at("u_color"), std::vector<float>(blue, blue + 4));
}

TEST_F(RecordingTest, UniformValueIsTakenAtSubmitNotAtReplay) {
    // Submitted to view 9 first with green, view 3 later with red: view 3 runs first
    // but each draw must keep its own value.
    UniformHandle u = createUniform("u_color", UniformType::Vec4);
    const float green[4] = {0, 1, 0, 1};
    const float red[4] = {1, 0, 0, 1};
    setUniform(u, green);
    draw(9);
    setUniform(u, red);
    draw(3);
    frame();
    const auto* f = recording::lastFrame();
    // Had the value been read at replay, both draws would show red, the last one set, and this
    // component would be 0.
    EXPECT_EQ(f->findView(9)->draws[0].uniforms.at("u_color")[1], 1.0f);
    EXPECT_EQ(f->findView(3)->draws[0].uniforms.at("u_color")[0], 1.0f);
}

TEST_F(RecordingTest, StateAndStencilWordsArriveUnchanged) {
    const uint64_t state = 0x010000500656502full;
    setVertexBuffer(0, m_vb);
    setState(state);
    setStencil(0x1113ff01);
    submit(19, m_program);
    draw(19);  // state and stencil were discarded by the first submit
    frame();
    const auto& draws = recording::lastFrame()->findView(19)->draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].state, state);
    EXPECT_EQ(draws[0].frontStencil, 0x1113ff01u);
    EXPECT_EQ(draws[1].frontStencil, STENCIL_NONE);
    // The recorded program name is the vertex and fragment shader names joined by a slash.
    EXPECT_EQ(draws[0].program, "vs_color/fs_uniform");
}

TEST_F(RecordingTest, MissingShaderGivesAnInvalidProgramThatDrawsNothingAndLogsOnce) {
    // Must exist before the program is loaded, so that the count at the end covers the load as
    // well as the three submits.
    LogCapture log;
    ProgramHandle missing = test::loadProgram("vs_color", "fs_does_not_exist");
    EXPECT_FALSE(isValid(missing));
    setViewClear(4, CLEAR_COLOR, 0x000000ff);
    for (int i = 0; i < 3; ++i) {
        setVertexBuffer(0, m_vb);
        // Submitting an invalid program still marks view 4 as used, which is why it is recorded
        // and cleared with an empty draw list.
        submit(4, missing);
        frame();
        const auto* view = recording::lastFrame()->findView(4);
        ASSERT_NE(view, nullptr);  // the view is still used, and cleared
        EXPECT_TRUE(view->cleared);
        EXPECT_TRUE(view->draws.empty());
    }
    EXPECT_EQ(log.count("fs_does_not_exist"), 1);
}

// Stands outside the fixture because it needs its own small budget from the first init, and so it
// calls shutdown() itself.
TEST(RecordingTransient, ExhaustedBudgetSkipsTheDrawAndRefillsNextFrame) {
    Init init;
    init.type = RendererType::Noop;
    init.limits.transientVbSize = 16 * 10;  // ten vertices of 16 bytes
    ASSERT_TRUE(gfx::init(init));
    ProgramHandle program = test::loadProgram("vs_color", "fs_color");
    VertexLayout layout = PosColorVertex::layout();
    ASSERT_EQ(layout.getStride(), 16);

    EXPECT_EQ(getAvailTransientVertexBuffer(6, layout), 6u);
    TransientVertexBuffer a, b;
    allocTransientVertexBuffer(&a, 6, layout);
    ASSERT_EQ(a.size, 6u * 16);
    // The query gives what is left, up to the number asked for: 160 - 96 = 64 bytes, or 4
    // vertices.
    EXPECT_EQ(getAvailTransientVertexBuffer(6, layout), 4u);
    // Allocation is all or nothing: 4 vertices would still fit, but a request for 6 yields an
    // empty buffer and not a shorter one.
    allocTransientVertexBuffer(&b, 6, layout);  // cannot supply
    EXPECT_EQ(b.size, 0u);
    EXPECT_EQ(b.data, nullptr);

    setVertexBuffer(0, &a);
    submit(1, program);
    // Drawing from the empty buffer is dropped and counted in numSkipped; the draw before it is
    // unaffected.
    setVertexBuffer(0, &b);
    submit(1, program);
    frame();
    const auto* f = recording::lastFrame();
    EXPECT_EQ(f->findView(1)->draws.size(), 1u);
    EXPECT_EQ(f->numSkipped, 1u);
    EXPECT_EQ(getStats()->numSkipped, 1u);
    EXPECT_EQ(f->findView(1)->draws[0].vertexKind, detail::BufferKind::Transient);

    // The budget is per frame.
    EXPECT_EQ(getAvailTransientVertexBuffer(10, layout), 10u);
    EXPECT_TRUE(checkAvailTransientBuffers(10, layout, 1000));
    // One vertex too many: 11 * 16 = 176 bytes against a budget of 160.
    EXPECT_FALSE(checkAvailTransientBuffers(11, layout, 0));
    shutdown();
}

TEST_F(RecordingTest, ReadTextureDeliversAtTheFrameItReturns) {
    TextureHandle colour =
        createTexture2D(4, 2, false, 1, TextureFormat::BGRA8, TEXTURE_RT | SAMPLER_U_CLAMP);
    // The last argument hands the colour texture to the frame buffer, so it is destroyed along
    // with it.
    FrameBufferHandle fb = createFrameBuffer(1, &colour, true);
    setViewFrameBuffer(11, fb);
    setViewClear(11, CLEAR_COLOR, 0x11223344);
    touch(11);
    TextureHandle copyTex =
        createTexture2D(4, 2, false, 1, TextureFormat::BGRA8, TEXTURE_BLIT_DST | TEXTURE_READ_BACK);
    // View 99 runs after view 11 in id order, so the blit copies the texture once it has been
    // cleared.
    blit(99, copyTex, 0, 0, getTexture(fb));
    std::vector<uint8_t> pixels(4 * 2 * 4, 0);
    // Returns the number of the frame at which pixels is filled. The vector has to stay alive and
    // keep its storage until then.
    uint32_t ready = readTexture(copyTex, pixels.data());
    destroy(copyTex);  // allowed at once; the copy is taken when the frame runs
    uint32_t n = frame();
    EXPECT_GT(ready, n);
    EXPECT_EQ(pixels[0], 0);
    // The buffer starts as zeros and the expected first byte is 0x33, so a zero here shows that
    // nothing has been delivered yet.
    while (n < ready) {
        EXPECT_EQ(pixels[0], 0) << "filled before frame " << ready;
        n = frame();
    }
    EXPECT_EQ(n, ready);
    // BGRA bytes of 0x11223344.
    EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4)),
              (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));
    // The last byte is the alpha of the eighth pixel, which shows that the whole 4 by 2 image
    // arrived and not just its start.
    EXPECT_EQ(pixels.back(), 0x44);
}

TEST_F(RecordingTest, WithoutBlitCapsTheBlitIsRefused) {
    // The options have to be in place before init, so the instance made by SetUp is shut down
    // first.
    shutdown();
    recording::Options o;
    o.textureBlit = false;
    recording::setOptions(o);
    start();
    EXPECT_FALSE(getCaps()->supported & CAPS_TEXTURE_BLIT);
    TextureHandle a = createTexture2D(2, 2, false, 1, TextureFormat::RGBA8);
    TextureHandle b = createTexture2D(2, 2, false, 1, TextureFormat::RGBA8, TEXTURE_READ_BACK);
    blit(99, b, 0, 0, a);
    frame();
    // A refused blit does not mark its view as used, so view 99 has no record at all.
    EXPECT_EQ(recording::lastFrame()->findView(99), nullptr);
}

// Both frame buffers own the depth texture. Destroying fb1 takes c1 with it but leaves depth,
// which goes only with fb2. A format of Unknown is how a destroyed texture shows itself, and each
// check comes after a frame() that follows the destroy.
TEST_F(RecordingTest, SharedDepthTextureLivesUntilItsLastFrameBuffer) {
    TextureHandle depth = createTexture2D(8, 8, false, 1, TextureFormat::D24, TEXTURE_RT);
    TextureHandle c1 = createTexture2D(8, 8, false, 1, TextureFormat::RGBA8, TEXTURE_RT);
    TextureHandle c2 = createTexture2D(8, 8, false, 1, TextureFormat::RGBA8, TEXTURE_RT);
    TextureHandle first[] = {c1, depth};
    TextureHandle second[] = {c2, depth};
    FrameBufferHandle fb1 = createFrameBuffer(2, first, true);
    FrameBufferHandle fb2 = createFrameBuffer(2, second, true);
    ASSERT_TRUE(isValid(fb1) && isValid(fb2));
    EXPECT_EQ(getTexture(fb2, 1), depth);
    destroy(fb1);
    frame();
    EXPECT_EQ(getTextureInfo(c1).format, TextureFormat::Unknown);  // owned, gone with fb1
    EXPECT_EQ(getTextureInfo(depth).format, TextureFormat::D24);
    destroy(fb2);
    frame();
    EXPECT_EQ(getTextureInfo(depth).format, TextureFormat::Unknown);
    EXPECT_EQ(getTextureInfo(c2).format, TextureFormat::Unknown);
}

TEST_F(RecordingTest, FrameBufferWithTooManyAttachmentsIsRefused) {
    shutdown();
    recording::Options o;
    o.maxFBAttachments = 1;
    recording::setOptions(o);
    start();
    TextureHandle t[] = {createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, TEXTURE_RT),
                         createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, TEXTURE_RT)};
    // Two attachments against a limit of one give an invalid handle.
    EXPECT_FALSE(isValid(createFrameBuffer(2, t, false)));
    EXPECT_EQ(getCaps()->limits.maxFBAttachments, 1u);
}

TEST_F(RecordingTest, ViewTransformAndRectAreRecorded) {
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // The null projection is recorded as identity. Elements 12 to 14 of the view matrix hold the
    // translation 5, 6, 7.
    setViewTransform(23, view, nullptr);
    setViewRect(23, 0, 0, 512, 512);
    setViewMode(23, ViewMode::Sequential);
    touch(23);
    frame();
    const auto* v = recording::lastFrame()->findView(23);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->view[12], 5.0f);
    EXPECT_EQ(v->proj, detail::kIdentity);
    // The rectangle is recorded as given, not clamped to the 32 by 16 resolution.
    EXPECT_EQ(v->rect.width, 512);
    EXPECT_EQ(v->mode, ViewMode::Sequential);
}

TEST_F(RecordingTest, CapsFollowTheGlConventions) {
    const Caps* caps = getCaps();
    EXPECT_TRUE(caps->homogeneousDepth);
    // Init asked for Noop, but the caps report OpenGLES, so callers that branch on the renderer
    // type take their GL path.
    EXPECT_EQ(caps->rendererType, RendererType::OpenGLES);
    EXPECT_TRUE(isTextureValid(0, false, 4, TextureFormat::R16, 0x100000000aull));
    EXPECT_FALSE(isTextureValid(0, true, 1, TextureFormat::RGBA8, 0));
    EXPECT_STREQ(getName(TextureFormat::R16), "R16");
    EXPECT_STREQ(getName(TextureFormat::BGRA8), "BGRA8");
}

TEST_F(RecordingTest, TextureUpdateOutsideTheTextureIsRefused) {
    TextureHandle t = createTexture2D(4, 4, false, 2, TextureFormat::R8);
    std::vector<uint8_t> bytes(16, 7);
    LogCapture log;
    // The texture has two layers, 0 and 1, so 2 is the first index out of range. In the next call
    // 2 + 4 = 6 exceeds the width of 4, and the last one supplies 8 of the 16 bytes needed.
    updateTexture2D(t, 2, 0, 0, 0, 4, 4, copy(bytes.data(), 16));  // layer out of range
    updateTexture2D(t, 0, 0, 2, 2, 4, 4, copy(bytes.data(), 16));  // runs past the edge
    updateTexture2D(t, 0, 0, 0, 0, 4, 4, copy(bytes.data(), 8));   // too few bytes
    EXPECT_EQ(log.count("does not fit"), 3);
    // makeRef points at the vector's own storage, so bytes must outlive the update. The result is
    // compared without a frame() in between, and its 16 bytes are one 4 by 4 layer.
    updateTexture2D(t, 0, 0, 0, 0, 4, 4, makeRef(bytes.data(), 16));
    EXPECT_EQ(recording::textureBytes(t), bytes);
}

TEST(VertexLayoutTest, StridesAndOffsets) {
    struct Case {
        const char* name;
        VertexLayout layout;
        uint16_t stride;
        Attrib::Enum attrib;
        uint16_t offset;
    };
    VertexLayout fill, line, twice;
    fill.begin()
        .add(Attrib::Position, 2, AttribType::Int16)
        .add(Attrib::Color0, 4, AttribType::Uint8, true)
        .add(Attrib::Color2, 4, AttribType::Uint8, true)
        .end();
    line.begin()
        .add(Attrib::Position, 2, AttribType::Int16)
        .add(Attrib::Indices, 4, AttribType::Uint8)
        .add(Attrib::Color0, 4, AttribType::Uint8, true)
        .add(Attrib::Color2, 4, AttribType::Uint8, true)
        .end();
    // A repeated attribute takes space both times, so the stride is 4 + 4 + 4 = 12, while the
    // offset reported for Color0 is that of the second one, 8.
    twice.begin()
        .add(Attrib::Position, 2, AttribType::Int16)
        .add(Attrib::Color0, 4, AttribType::Uint8, true)
        .add(Attrib::Color0, 4, AttribType::Uint8, true)
        .end();
    for (const auto& c : std::vector<Case>{{"fill", fill, 12, Attrib::Color2, 8},
                                           {"line", line, 16, Attrib::Indices, 4},
                                           {"repeated attribute", twice, 12, Attrib::Color0, 8}}) {
        EXPECT_EQ(c.layout.getStride(), c.stride) << c.name;
        EXPECT_EQ(c.layout.getOffset(c.attrib), c.offset) << c.name;
        EXPECT_TRUE(c.layout.has(c.attrib)) << c.name;
        EXPECT_FALSE(c.layout.has(Attrib::TexCoord7)) << c.name;
    }
    EXPECT_NE(fill.hash(), line.hash());
}

TEST(UniformParsing, FindsDeclaredUserUniforms) {
    // The comments inside the string are test input: uniforms named in either comment style must
    // not be found. The result keeps source order, includes samplers, and drops precision
    // qualifiers and the array suffix.
    const std::string source = R"(
        uniform mat4 u_modelViewProj;   // predefined, left out
        uniform highp vec4 u_color;
        uniform sampler2DArray s_layers;
        // uniform vec4 u_commented;
        /* uniform vec4 u_block_commented; */
        uniform vec4 u_params[3];
    )";
    EXPECT_EQ(detail::parseUniformNames(source),
              (std::vector<std::string>{"u_color", "s_layers", "u_params"}));
}

}  // namespace
}  // namespace gfx

namespace gfx {
namespace {

TEST(MatrixTest, InverseUndoesTheProduct) {
    const detail::Matrix m = {2, 0, 0, 0, 0, 3, 0, 0, 1, 0, 4, 0, 5, 6, 7, 1};
    const detail::Matrix t = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    detail::Matrix product = detail::mul(detail::inverse(m), m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(product[i], detail::kIdentity[i], 1e-6f) << i;
    }
    // Column-major: a translation applied after m moves m's translation column.
    detail::Matrix moved = detail::mul(t, m);
    // The translation column 5, 6, 7 plus 1, 2, 3 gives 6, 8, 10. With the arguments swapped, m
    // would also transform t's translation and the result would be 10, 12, 19.
    EXPECT_FLOAT_EQ(moved[12], 6.0f);
    EXPECT_FLOAT_EQ(moved[13], 8.0f);
    EXPECT_FLOAT_EQ(moved[14], 10.0f);
    // An all-zero matrix has no inverse, and identity is returned in its place.
    EXPECT_EQ(detail::inverse(detail::Matrix{}), detail::kIdentity);  // singular
}

}  // namespace
}  // namespace gfx
