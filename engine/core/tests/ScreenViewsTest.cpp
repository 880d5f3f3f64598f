/*
 * Drives the screen's view set-up and the overlay capture on the recording back end and checks
 * what was recorded; a last test reads real pixels through OpenGL ES. A frame runs in a fixed
 * order: checkScreenSize sets up the views and moves a requested capture on to capturing,
 * gfx::frame submits, and stepCapture takes the frame number, asks for the read-back and later
 * delivers to the Receiver. Screen, capture and gfx state sit behind free functions, so the
 * fixture starts and tears them down around its tests.
 */
#include "core/ScreenViews.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestTargets.h"
#include "base/Sanitizers.h"
#include "gfx/RecordingBackend.h"
#include "gfx/gfx.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"

namespace {

class Receiver : public CaptureCallback {
public:
    // Holding a share of the data lets a test look at the pixels after the capture has ended and
    // released its target.
    void onCaptured(std::shared_ptr<CaptureData> data) override { received.push_back(data); }
    std::vector<std::shared_ptr<CaptureData>> received;
};

/// Runs the screen part of frames on the recording back end.
class ScreenViewsTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override {
        // The screen lets go of its frame buffer while gfx is still running. The default options
        // go back last, so that a test's restricted back end does not carry over into the next
        // one.
        resetScreen();
        gfx::shutdown();
        gfx::recording::setOptions({});
    }
    void start(const gfx::recording::Options& options) {
        // SetUp has already started gfx with default options, so a test that wants others gets a
        // full restart, with the options in place before gfx::init.
        if (gfx::isInitialized()) {
            resetScreen();
            gfx::shutdown();
        }
        gfx::recording::setOptions(options);
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        fakes::installTargets();
        // Forgets the size and target, so the next checkScreenSize counts as a change and makes
        // its target through the installed fakes.
        resetScreen();
    }
    /// One frame as the engine runs it: size check, draw something into view
    /// 11 so it runs, submit, capture step.
    std::uint32_t frame(std::int32_t width, std::int32_t height) {
        checkScreenSize(width, height);
        gfx::touch(11);
        const std::uint32_t number = gfx::frame();
        // The capture waits for a frame number, so it must be given the one gfx::frame has just
        // returned.
        stepCapture(number);
        return number;
    }
};

}  // namespace

TEST_F(ScreenViewsTest, FirstSizeCreatesTheTerrainTargetAndSetsEveryView) {
    // The counter runs on across tests, so the checks compare against its value here rather than
    // against zero.
    const int before = fakes::Target::created();
    EXPECT_TRUE(checkScreenSize(1170, 2532));
    EXPECT_EQ(fakes::Target::created(), before + 1);
    ASSERT_NE(screenFrameBuffer(), nullptr);
    EXPECT_EQ(screenFrameBuffer()->width(), 1170);
    EXPECT_FALSE(checkScreenSize(1170, 2532));
    EXPECT_EQ(fakes::Target::created(), before + 1);

    // Touching a view makes it run even with nothing drawn, which puts its settings into the
    // recorded frame. View 9 is left out so that its absence below shows that the screen code does
    // not touch it either.
    for (gfx::ViewId id = 0; id <= 23; ++id) {
        if (id != 9)
            gfx::touch(id);
    }
    gfx::frame();
    const auto* recorded = gfx::recording::lastFrame();
    ASSERT_NE(recorded, nullptr);
    // Samples of the views that share the terrain target; from view 10 on they draw to the back
    // buffer.
    for (gfx::ViewId id : {0, 5, 8}) {
        const auto* view = recorded->findView(id);
        ASSERT_NE(view, nullptr) << id;
        EXPECT_EQ(view->frameBuffer, screenFrameBuffer()->handle()) << id;
        EXPECT_EQ(view->rect.width, 1170) << id;
        EXPECT_EQ(view->rect.height, 2532) << id;
    }
    EXPECT_EQ(recorded->findView(9), nullptr) << "view 9 is not the engine's";
    struct Expect {
        gfx::ViewId id;
        std::uint16_t clear;
        std::uint32_t rgba;
    };
    // The colour is compared just for rows with CLEAR_COLOR; the 0 in the other rows is a filler.
    const Expect expected[] = {
        {0, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0xffffffff},
        {3, gfx::CLEAR_NONE, 0},
        {10, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0x00000000},
        {11, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, viewClearColour()},
        {12, gfx::CLEAR_NONE, 0},
        {14, gfx::CLEAR_DEPTH, 0},
        {18, gfx::CLEAR_DEPTH | gfx::CLEAR_STENCIL, 0},
        {20, gfx::CLEAR_DEPTH, 0},
        {21, gfx::CLEAR_DEPTH, 0},
        {23, gfx::CLEAR_NONE, 0},
    };
    for (const auto& e : expected) {
        const auto* view = recorded->findView(e.id);
        ASSERT_NE(view, nullptr) << e.id;
        EXPECT_EQ(view->clearFlags, e.clear) << e.id;
        if (e.clear & gfx::CLEAR_COLOR) {
            EXPECT_EQ(view->clearRgba, e.rgba) << e.id;
        }
        EXPECT_EQ(view->rect.width, 1170) << e.id;
        if (e.id >= 10) {
            EXPECT_FALSE(gfx::isValid(view->frameBuffer)) << e.id;  // back buffer
        }
    }
    EXPECT_EQ(recorded->findView(21)->mode, gfx::ViewMode::Sequential);
    EXPECT_EQ(recorded->findView(22)->mode, gfx::ViewMode::Sequential);
    EXPECT_NE(recorded->findView(20)->mode, gfx::ViewMode::Sequential);
}

TEST_F(ScreenViewsTest, TwoDimensionalViewsMapPixelsToClipSpace) {
    checkScreenSize(800, 600);
    gfx::touch(15);
    // View 11 is touched too, as its projection is looked up in the same recorded frame at the
    // end.
    gfx::touch(11);
    gfx::frame();
    const auto* view = gfx::recording::lastFrame()->findView(15);
    ASSERT_NE(view, nullptr);
    const auto& p = view->proj;
    // Applies the scale and translation of a column-major matrix. For 800 x 600, p[0] is 2/800 and
    // p[12] is -1, so x = 800 gives 2 - 1 = 1; p[5] is -2/600 and p[13] is 1, so y = 600 gives -2
    // + 1 = -1.
    auto clip = [&](float x, float y) { return std::pair{p[0] * x + p[12], p[5] * y + p[13]}; };
    // Top-left pixel corner is (-1, 1), bottom-right (1, -1): y grows downwards.
    EXPECT_FLOAT_EQ(clip(0, 0).first, -1.0f);
    EXPECT_FLOAT_EQ(clip(0, 0).second, 1.0f);
    EXPECT_FLOAT_EQ(clip(800, 600).first, 1.0f);
    EXPECT_FLOAT_EQ(clip(800, 600).second, -1.0f);
    // Depth 0..1 onto -1..1 with the homogeneous depth of the layer.
    EXPECT_FLOAT_EQ(p[10] * 0.0f + p[14], -1.0f);
    EXPECT_FLOAT_EQ(p[10] * 1.0f + p[14], 1.0f);
    const auto* composite = gfx::recording::lastFrame()->findView(11);
    EXPECT_FLOAT_EQ(composite->proj[0], 1.0f) << "view 11 keeps the identity";
}

TEST_F(ScreenViewsTest, ClearBlackAndWhite) {
    checkScreenSize(64, 64);
    // The colour is changed after the views were set up, and there is no further size check: the
    // new colour must reach view 11 on its own. The value is RGBA, so 0x000000ff is opaque black.
    setClearBlack(true);
    EXPECT_EQ(viewClearColour(), 0x000000ffu);
    gfx::touch(11);
    gfx::frame();
    EXPECT_EQ(gfx::recording::lastFrame()->findView(11)->clearRgba, 0x000000ffu);
    setClearBlack(false);
    EXPECT_EQ(viewClearColour(), 0xffffffffu);
}

TEST_F(ScreenViewsTest, AfterResetTheSameSizeCountsAsAChange) {
    EXPECT_TRUE(checkScreenSize(640, 480));
    EXPECT_FALSE(checkScreenSize(640, 480));
    // Without this the second call with 640 x 480 would report no change and leave the screen
    // without a frame buffer.
    resetScreen();
    EXPECT_EQ(screenFrameBuffer(), nullptr);
    EXPECT_TRUE(checkScreenSize(640, 480));
}

TEST_F(ScreenViewsTest, CaptureRendersOverlayViewsIntoItsTargetAndDeliversLater) {
    Receiver receiver;
    // Settles the screen at 320 x 240 first, so the size check further down sees an unchanged size
    // and the state change there comes from the capture alone.
    frame(320, 240);
    Display display(320, 240, 1.0f, 1.0f);
    // The payload comes back with the data as the same pointer, which the requester can use to
    // recognise its request.
    auto payload = std::make_shared<int>(42);
    auto capture = startCapture(&receiver, "liveview", display, payload);
    EXPECT_EQ(captureState(), CaptureState::Requested);

    // Frame 1: views 11..23 render into the capture target, read-back requested.
    checkScreenSize(320, 240);
    EXPECT_EQ(captureState(), CaptureState::Capturing);
    gfx::touch(11);
    std::uint32_t number = gfx::frame();
    const auto* recorded = gfx::recording::lastFrame();
    ASSERT_NE(capture->frameBuffer(), nullptr);
    EXPECT_EQ(recorded->findView(11)->frameBuffer, capture->frameBuffer()->handle());
    stepCapture(number);
    EXPECT_EQ(captureState(), CaptureState::ReadBackRequested);
    ASSERT_NE(capture->awaitedFrame(), 0u);
    // The read-back finishes in a later frame than the one that asked for it, so the pixels cannot
    // be there yet.
    EXPECT_GT(capture->awaitedFrame(), number);

    // Following frames draw to the screen again until the data arrives.
    int frames = 0;
    // The limit of ten frames turns a capture that never delivers into a failed check instead of
    // an endless loop.
    while (receiver.received.empty() && frames < 10) {
        number = frame(320, 240);
        ++frames;
        if (frames == 1) {
            EXPECT_FALSE(gfx::isValid(gfx::recording::lastFrame()->findView(11)->frameBuffer));
        }
    }
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(number, capture->awaitedFrame() + 1) << "delivered one frame after arrival";
    const auto& data = receiver.received.front();
    EXPECT_TRUE(data->complete);
    EXPECT_EQ(data->name, "liveview");
    EXPECT_EQ(data->width, 320);
    EXPECT_EQ(data->pixels->size(), 320u * 240 * 4);
    EXPECT_EQ(data->payload, payload);
    // The overlay view was cleared with the clear colour into the capture target.
    const std::uint32_t rgba = viewClearColour();
    // Pixels are stored as bytes in the order R, G, B, A, while the clear colour has red in its
    // top byte; hence the shift by 24.
    EXPECT_EQ((*data->pixels)[0], rgba >> 24);
    EXPECT_EQ(currentCapture(), nullptr);
    EXPECT_EQ(capture->frameBuffer(), nullptr) << "target released once the pixels arrived";
}

TEST_F(ScreenViewsTest, SizeChangeDuringARequestedCaptureUsesTheCaptureSizeWithoutReset) {
    Receiver receiver;
    frame(320, 240);
    startCapture(&receiver, "hires", Display(640, 480, 1.0f, 2.0f), nullptr);
    EXPECT_TRUE(checkScreenSize(330, 250));  // the capture's 640 x 480 is used
    EXPECT_EQ(screenFrameBuffer()->width(), 640);
    // Still the width from the first frame: neither the 330 just passed in nor the capture's 640
    // has replaced it.
    EXPECT_EQ(screenDisplay().width, 320) << "the screen display is left alone";
}

TEST_F(ScreenViewsTest, CaptureWithoutBlitSupportStillEnds) {
    gfx::recording::Options options;
    options.textureBlit = false;
    // Blit support is an option of the back end, so it takes a restart to switch it off.
    start(options);
    LogCapture log;
    Receiver receiver;
    frame(128, 128);
    startCapture(&receiver, "snapshotview", Display(128, 128, 1.0f, 1.0f), nullptr);
    // A failed capture must still call its receiver, with complete unset; otherwise the requester
    // would wait for good. Five frames are enough for that here.
    for (int i = 0; i < 5 && receiver.received.empty(); ++i)
        frame(128, 128);
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_FALSE(receiver.received.front()->complete);
    EXPECT_EQ(log.count("Capture failed. Blit is not supported."), 1);
    EXPECT_EQ(captureState(), CaptureState::Idle);
    // The overlay views are back on the screen.
    frame(128, 128);
    EXPECT_FALSE(gfx::isValid(gfx::recording::lastFrame()->findView(11)->frameBuffer));
}

TEST_F(ScreenViewsTest, CaptureWhoseTargetCannotBeMadeStillEnds) {
    // Wider than the GPU's largest texture: the capture gets no frame buffer,
    // its frame goes to the back buffer, and the requester still hears of it.
    LogCapture log;
    Receiver receiver;
    frame(128, 128);
    const auto width = static_cast<std::int32_t>(gfx::getCaps()->limits.maxTextureSize) + 1;
    auto capture = startCapture(&receiver, "hires", Display(width, 16, 1.0f, 1.0f), nullptr);
    // Either outcome counts as having no target: no frame buffer object at all, or one whose
    // handle is invalid.
    ASSERT_TRUE(capture->frameBuffer() == nullptr ||
                !gfx::isValid(capture->frameBuffer()->handle()));
    for (int i = 0; i < 5 && receiver.received.empty(); ++i)
        frame(128, 128);
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_FALSE(receiver.received.front()->complete);
    EXPECT_EQ(receiver.received.front()->name, "hires");
    EXPECT_EQ(log.count("capture: no frame buffer for capture hires"), 1);
    EXPECT_EQ(captureState(), CaptureState::Idle);
    EXPECT_EQ(currentCapture(), nullptr);
    frame(128, 128);
    EXPECT_FALSE(gfx::isValid(gfx::recording::lastFrame()->findView(11)->frameBuffer));
    EXPECT_EQ(screenFrameBuffer()->width(), 128) << "the screen's target is back";
}

TEST_F(ScreenViewsTest, PollWaitsForTheAwaitedFrame) {
    frame(64, 64);
    // Built directly instead of through startCapture, so the test alone decides which frame
    // numbers poll sees. There is no receiver, as nothing is delivered here.
    Capture capture(nullptr, "poll", Display(64, 64, 1.0f, 1.0f), nullptr);
    EXPECT_FALSE(capture.poll(1)) << "nothing requested yet";
    capture.requestReadBack();
    const std::uint32_t awaited = capture.awaitedFrame();
    ASSERT_GT(awaited, 0u);
    EXPECT_FALSE(capture.poll(awaited - 1));
    EXPECT_NE(capture.frameBuffer(), nullptr);
    // The arrival releases the frame buffer; one frame earlier it had to be kept, since the
    // read-back still needed it. Polling again later stays true because the test is for reaching
    // the awaited frame, not for hitting it exactly.
    EXPECT_TRUE(capture.poll(awaited));
    EXPECT_EQ(capture.frameBuffer(), nullptr);
    // Frames submitted without a step in between must not hide the arrival.
    EXPECT_TRUE(capture.poll(awaited + 2));
}

TEST_F(ScreenViewsTest, NewCaptureReplacesTheRunningOne) {
    Receiver first, second;
    frame(64, 64);
    auto a = startCapture(&first, "a", Display(64, 64, 1.0f, 1.0f), nullptr);
    // Takes the first capture past its request, so the second one replaces a capture that is
    // already under way. The state then goes back to Requested, and the first receiver is never
    // called.
    frame(64, 64);
    auto b = startCapture(&second, "b", Display(64, 64, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(captureState(), CaptureState::Requested);
    for (int i = 0; i < 6; ++i)
        frame(64, 64);
    EXPECT_TRUE(first.received.empty());
    EXPECT_EQ(second.received.size(), 1u);
}

TEST(ScreenViewsEglTest, CaptureReadsBackTheOverlayClearOnOpenGlEs) {
#if ORVANTA_THREAD_SANITIZER
    ORVANTA_SKIP_MACHINE() << "a ThreadSanitizer build: the software GL driver's own threads are not instrumented";
#endif
    // This test does not use the fixture, which would start the recording back end. It therefore
    // sets up gfx, the targets and the screen itself and takes them down at the end.
    gfx::Init init;
    init.resolution.width = 64;
    init.resolution.height = 48;
    if (!gfx::init(init))
        ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
    fakes::installTargets();
    resetScreen();
    Receiver receiver;
    checkScreenSize(64, 48);
    // Four different bytes show up a swapped channel order, which black or white would hide.
    applyClearColour(0x3366ccff);
    gfx::touch(11);
    stepCapture(gfx::frame());

    auto capture = startCapture(&receiver, "liveview", Display(64, 48, 1.0f, 1.0f), nullptr);
    for (int i = 0; i < 8 && receiver.received.empty(); ++i) {
        checkScreenSize(64, 48);
        gfx::touch(11);
        stepCapture(gfx::frame());
    }
    ASSERT_EQ(receiver.received.size(), 1u);
    const auto& data = receiver.received.front();
    EXPECT_TRUE(data->complete);
    ASSERT_EQ(data->pixels->size(), 64u * 48 * 4);
    // First, middle and last pixel, so that a clear or copy covering part of the picture is
    // noticed. The middle one is row 24, column 32: 64 * 24 + 32 = 1568 of 3072 pixels.
    for (std::size_t pixel :
         {std::size_t{0}, std::size_t{64 * 24 + 32}, std::size_t{64 * 48 - 1}}) {
        const std::uint8_t* p = data->pixels->data() + pixel * 4;
        EXPECT_EQ(p[0], 0x33) << pixel;
        EXPECT_EQ(p[1], 0x66) << pixel;
        EXPECT_EQ(p[2], 0xcc) << pixel;
        EXPECT_EQ(p[3], 0xff) << pixel;
    }
    resetScreen();
    gfx::shutdown();
}
