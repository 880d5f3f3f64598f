// The photo panorama on the recording back end: the overlay fade and hold,
// the label budget, the high-resolution capture size and name, and the frame
// composition over the photo with the capture of a snapshot.

#include "render/panorama/SnapshotPanoramaRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/CommandQueue.h"
#include "core/ScreenViews.h"
#include "data/RectDataSet.h"
#include "gfx/RecordingBackend.h"
#include "gfx/gfx.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "testsupport/LogCapture.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/renderer/TextRenderer.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

/// Records what the renderer asks of the screen's widgets.
class RecordingView : public SnapshotScreenView {
public:
    // The overrides record the call and draw nothing, so the counts and lists below hold just what
    // the renderer asked for. The tests compare them before and after a frame.
    void invalidateGlyphs() override { ++glyphDrops; }
    void setSilhouetteButtonColour(int colour) override { silhouetteColour = colour; }
    bool binocularsVisible() const override { return binoculars; }
    void updateLabels(const AziSector&, float, float) override { ++labelPasses; }
    void drawWidgets(double, const std::shared_ptr<BackgroundTexture>& background) override {
        ++widgetDraws;
        // A raw pointer is enough, because the tests compare it with null and do not follow it. It
        // does not keep the background alive.
        lastBackground = background.get();
    }
    void setViewpointMarkerMode(int mode) override { markerModes.push_back(mode); }
    void drawOnly(bool labels, bool marker, const std::shared_ptr<BackgroundTexture>&) override {
        onlyDraws.push_back({labels, marker});
    }

    int glyphDrops = 0;
    // Starts at -1, a value the tests do not expect, so that an expected colour of 0 proves a call
    // was made.
    int silhouetteColour = -1;
    bool binoculars = false;
    int labelPasses = 0;
    int widgetDraws = 0;
    BackgroundTexture* lastBackground = nullptr;
    // The modes are kept in order, so a test can tell a switch to 1 and back to 0 from a lone
    // reset to 0.
    std::vector<int> markerModes;
    // One (labels, marker) pair for each drawOnly call. The size therefore tells how many
    // snapshots were drawn, and the pair what each was asked to hold.
    std::vector<std::pair<bool, bool>> onlyDraws;
};

/// Counts the lens passes.
class LensCountingRenderer : public SnapshotPanoramaRenderer {
public:
    using SnapshotPanoramaRenderer::SnapshotPanoramaRenderer;
    int lensPasses = 0;

protected:
    // Takes the place of the real lens drawing and does not call the base, so the count shows how
    // often the renderer decided on a lens, without its draw calls.
    void drawBinoculars(const AziSector&, PostProcessingTerrain&, BackgroundTexture*) override {
        ++lensPasses;
    }
};

class Receiver : public CaptureCallback {
public:
    void onCaptured(std::shared_ptr<CaptureData> data) override { received.push_back(data); }
    std::vector<std::shared_ptr<CaptureData>> received;
};

// Holds the renderer with a recording view on a back end that draws nothing. Tests either run
// whole frames with frame(), or move just the animations with tick() when exact times matter.
class SnapshotRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        // A fatal failure here leaves SetUp and keeps the test body from running, so no test body
        // meets a null renderer_.
        ASSERT_TRUE(gfx::init(init));
        installFrameBufferFactory();
        resetScreen();
        graphics_ = std::make_unique<GraphicsContext>(std::make_shared<RectDataSet>(), commands_);
        graphics_->init("");
        renderer_ = std::make_unique<LensCountingRenderer>(*graphics_, nullptr, nullptr, nullptr);
        auto view = std::make_unique<RecordingView>();
        // The raw pointer is taken before the view is moved into the renderer, as the unique_ptr
        // is empty afterwards. It may be used while renderer_ lives, so not after the reset in
        // TearDown.
        view_ = view.get();
        renderer_->setView(std::move(view));
        renderer_->init();
    }
    void TearDown() override {
        // The renderer was built on a reference to the graphics context, so it goes first. The
        // back end is shut down last, after the objects that were made on top of it.
        renderer_.reset();
        graphics_.reset();
        resetScreen();
        gfx::shutdown();
    }
    /// One engine frame: size check, update, render, submit, capture step.
    const gfx::recording::RecordedFrame* frame(int width = 640, int height = 480) {
        // The size is checked first so that the update and the drawing work with this frame's
        // size. The default width of 640 also matters to the snapshot test, which expects a scale
        // of 1600 / 640 = 2.5.
        checkScreenSize(width, height);
        renderer_->update(1.0 / 60.0, false);
        renderer_->endUpdate();
        renderer_->render();
        // gfx::frame() submits what render() queued, and the number it returns drives the capture.
        // Stepping the capture before the submit would leave this frame's draws out of account.
        stepCapture(gfx::frame());
        return gfx::recording::lastFrame();
    }
    static const gfx::recording::RecordedDraw* composite(const gfx::recording::RecordedFrame* f) {
        if (!f)
            return nullptr;
        // View 11 is where the tests look for the composite. No recorded frame, no such view and a
        // view without draws all give null, so a test can expect null for "nothing was drawn";
        // otherwise the first draw is returned.
        const auto* view = f->findView(11);
        return view && !view->draws.empty() ? &view->draws.front() : nullptr;
    }

    CommandQueue commands_;
    std::unique_ptr<GraphicsContext> graphics_;
    std::unique_ptr<LensCountingRenderer> renderer_;
    RecordingView* view_ = nullptr;
};

// Moves the animations and the hold timer without an update of the camera or a draw, so a test can
// pass any number of seconds in one step.
void tick(SnapshotPanoramaRenderer& r, double seconds) { r.updateAnimations(seconds); }

}  // namespace

TEST(SnapshotFileName, PathSeparatorsParentStepsAndControlCharactersAreRemoved) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Piz Palü OV_00001", "Piz Palü OV_00001"},
        {"../../etc/passwd OV_1", "etcpasswd OV_1"},
        {"a/b\\c", "abc"},
        {"..\\..\\x", "x"},
        {"line\nbreak\r\x01\x7f tab\t", "linebreak tab"},
        {"....", ""},
        {"a...b", "a.b"},
        {"./.", ""},
        {"Mt. St. Helens", "Mt. St. Helens"},
        {"", ""},
    };
    // The cases also fix the order of the steps. "./." has no parent step until its slash is gone,
    // which leaves "..", so separators must go before pairs of dots. In "a...b" one pair goes and
    // one dot stays. The "ü" must survive, so bytes above 127 may not count as control characters,
    // even where char is signed.
    for (const auto& c : cases) {
        const std::string cleaned = safeFileNamePart(c.in);
        EXPECT_EQ(cleaned, c.out) << c.in;
        // Holds for every case whatever its expected text says, so a wrong entry in the table
        // cannot let a parent step or a slash through.
        EXPECT_EQ(cleaned.find(".."), std::string::npos);
        EXPECT_EQ(cleaned.find('/'), std::string::npos);
    }
}

TEST_F(SnapshotRendererTest, OverlayStartsInvisibleAndHoldsLongestRequest) {
    EXPECT_EQ(renderer_->overlayStrength(), 0.0f);
    renderer_->showFor(2.0f);
    EXPECT_EQ(renderer_->overlayAnimation().to(), 1.0f);
    EXPECT_FLOAT_EQ(renderer_->overlayAnimation().duration(), 0.2f);
    // The step of no length lets the fade begin. The 0.5 s after it outlast the 0.2 s fade and
    // leave 2.0 - 0.5 = 1.5 s of the hold.
    tick(*renderer_, 0.0);
    tick(*renderer_, 0.5);
    // A shorter request keeps the remaining 1.5 s.
    renderer_->showFor(1.0f);
    // Delay and elapsed time are both unchanged: 1.0 s is less than the 1.5 s left, so the running
    // timer is not touched. The 3.0 s asked for next are more, so that call sets a new delay and
    // starts from zero.
    EXPECT_TRUE(renderer_->holdTimer().isArmed());
    EXPECT_DOUBLE_EQ(renderer_->holdTimer().delay(), 2.0);
    EXPECT_DOUBLE_EQ(renderer_->holdTimer().elapsed(), 0.5);
    // A longer one restarts the hold.
    renderer_->showFor(3.0f);
    EXPECT_DOUBLE_EQ(renderer_->holdTimer().delay(), 3.0);
    EXPECT_DOUBLE_EQ(renderer_->holdTimer().elapsed(), 0.0);
    EXPECT_EQ(renderer_->overlayStrength(), 1.0f);

    // The hold runs out: the overlay fades out over 0.6 s.
    tick(*renderer_, 3.01);
    // The single step of 3.01 s passes the 3.0 s delay, and the timer itself starts the fade-out.
    // It begins at 1.0 because the overlay was at full strength.
    EXPECT_FALSE(renderer_->holdTimer().isArmed());
    EXPECT_EQ(renderer_->overlayAnimation().to(), 0.0f);
    EXPECT_FLOAT_EQ(renderer_->overlayAnimation().duration(), 0.6f);
    EXPECT_EQ(renderer_->overlayAnimation().from(), 1.0f);
    // 40 steps of 1/60 s make about 0.67 s, a little more than the 0.6 s of the fade, which leaves
    // room for a first step that just starts it.
    for (int i = 0; i < 40; ++i)
        tick(*renderer_, 1.0 / 60.0);
    EXPECT_EQ(renderer_->overlayStrength(), 0.0f);
}

TEST_F(SnapshotRendererTest, FadeOutCancelsTheHoldAndKeepsItsDuration) {
    renderer_->showFor(2.0f);
    tick(*renderer_, 0.0);
    tick(*renderer_, 0.1);
    // 0.1 s into a fade of 0.2 s the overlay is part of the way up. This value is kept to show
    // that the fade-out does not jump to 1.0 before it falls.
    const float shown = renderer_->overlayStrength();
    EXPECT_GT(shown, 0.0f);
    renderer_->fadeOut(0.3f);
    EXPECT_FALSE(renderer_->holdTimer().isArmed());
    // The fade starts from what is on screen.
    EXPECT_EQ(renderer_->overlayAnimation().from(), shown);
    EXPECT_EQ(renderer_->overlayAnimation().to(), 0.0f);
    EXPECT_FLOAT_EQ(renderer_->overlayAnimation().duration(), 0.3f);
    // Six seconds in all, far beyond the cancelled hold of 2 s. A hold still armed would run out
    // here and start its own fade of 0.6 s, which the duration check below would show.
    for (int i = 0; i < 3; ++i)
        tick(*renderer_, 2.0);
    EXPECT_EQ(renderer_->overlayAnimation().duration(), 0.3f) << "the hold must not fade again";
    EXPECT_EQ(renderer_->overlayStrength(), 0.0f);
}

TEST_F(SnapshotRendererTest, InstantFadeInIsFullOnTheSecondTick) {
    renderer_->fadeIn(0.0f);
    // Even a duration of zero does not set the strength at once: the animation waits in its
    // starting state for ticks. Tests that need the full overlay in a frame therefore run two
    // frames after fadeIn(0.0f).
    EXPECT_EQ(renderer_->overlayAnimation().state(), TimedAnimation<float>::Starting);
    tick(*renderer_, 1.0 / 60.0);
    tick(*renderer_, 1.0 / 60.0);
    EXPECT_EQ(renderer_->overlayStrength(), 1.0f);
    EXPECT_EQ(renderer_->overlayAnimation().state(), TimedAnimation<float>::Finished);
    // Already at full strength: showFor does not restart the fade.
    renderer_->showFor(0.5f);
    EXPECT_EQ(renderer_->overlayAnimation().state(), TimedAnimation<float>::Finished);
}

TEST_F(SnapshotRendererTest, LabelBudgetUsesTheLongerSideAndNeverDividesByZero) {
    const struct {
        int width, height;
    } displays[] = {{1170, 2532}, {2532, 1170}, {640, 480}, {1, 1}, {3, 2}};
    renderer_->setFieldOfView(0.6f, 0.0f);
    // The field of view in units of 8192 to a half turn: 0.6 * 8192 / pi is about 1564.6. The
    // budget is this span divided by the number of label rows and cut to a whole number.
    const float span = 0.6f * 8192.0f / kPi;
    for (const auto& d : displays) {
        screenDisplay().setDimensions(d.width, d.height);
        // The longer side counts, so 1170 x 2532 and 2532 x 1170 must give the same budget. The
        // rows must be at least 1, since they are the divisor.
        const int rows = peakLabelLanes(static_cast<float>(std::max(d.width, d.height)), 1.0f);
        ASSERT_GE(rows, 1);
        EXPECT_EQ(renderer_->labelBudget(123.0f), static_cast<int>(span / static_cast<float>(rows)))
            << d.width << "x" << d.height;
    }
    // A display smaller than one label row gets one column: the whole span.
    screenDisplay().setDimensions(1, 1);
    // With one row the result is 1564. The argument is 0 here and 123 above, and the expected
    // value uses neither.
    EXPECT_EQ(renderer_->labelBudget(0.0f), static_cast<int>(span));
}

TEST_F(SnapshotRendererTest, HiresSnapshotSize) {
    // Each choice cuts the photo to its shape, in the photo's own pixels:
    // the whole width of a taller photo, the whole height of a wider one,
    // whatever the window's shape. A standing photo or a portrait display
    // turns the shapes.
    struct Size {
        int width, height;
    };
    const struct {
        int displayWidth, displayHeight;
        Vec2f photo;
        int32_t orientation;
        Size fourThree, sixteenNine;
    } cases[] = {
        // A standing photo keeps standing shapes in a landscape window (3:4,
        // 9:16): one stored standing, one that its orientation turns, and a
        // phone's 1836 x 2448.
        {1920, 1080, {3200, 4000}, ImageOrientation::NoRotation, {3000, 4000}, {2250, 4000}},
        {1920, 1080, {4000, 3200}, ImageOrientation::RotateClockwise, {3000, 4000}, {2250, 4000}},
        {1024, 640, {1836, 2448}, ImageOrientation::NoRotation, {1836, 2448}, {1377, 2448}},
        // 4:3, in a 16:9, a 4:3 and a 16:10 window.
        {1920, 1080, {4000, 3000}, ImageOrientation::NoRotation, {4000, 3000}, {4000, 2250}},
        {640, 480, {4000, 3000}, ImageOrientation::NoRotation, {4000, 3000}, {4000, 2250}},
        {1024, 640, {4000, 3000}, ImageOrientation::NoRotation, {4000, 3000}, {4000, 2250}},
        // Between 4:3 and 16:9 (3:2).
        {1920, 1080, {6000, 4000}, ImageOrientation::NoRotation, {5333, 4000}, {6000, 3375}},
        // 16:9.
        {1024, 640, {1920, 1080}, ImageOrientation::NoRotation, {1440, 1080}, {1920, 1080}},
        // Wider than 16:9 (a phone's 2.33:1).
        {1024, 640, {4608, 1976}, ImageOrientation::NoRotation, {2635, 1976}, {3513, 1976}},
        {640, 480, {4608, 1976}, ImageOrientation::NoRotation, {2635, 1976}, {3513, 1976}},
        // Portrait display: 3:4 and 9:16.
        {1080, 1920, {3200, 2400}, ImageOrientation::NoRotation, {1800, 2400}, {1350, 2400}},
        {1080, 1920, {2400, 3200}, ImageOrientation::NoRotation, {2400, 3200}, {1800, 3200}},
    };
    // Sizes are rounded to the nearest pixel. For 6000 x 4000 at 4:3 the height is kept and 4000 *
    // 4 / 3 = 5333.3 gives 5333; at 16:9 the width is kept and 6000 * 9 / 16 = 3375. For a height
    // of 1976 at 4:3, 2634.7 gives 2635, where cutting off would give 2634.
    for (const auto& c : cases) {
        screenDisplay().setDimensions(c.displayWidth, c.displayHeight);
        renderer_->showImage(c.orientation, c.photo);
        // Where the window was moved on the photo does not change the size.
        renderer_->camera().setCenterOffset({0.1f, 0.05f});
        // Format 0 selects 4:3 and format 1 selects 16:9, or 3:4 and 9:16 when the shapes are
        // turned.
        for (const int format : {0, 1}) {
            SnapshotExportConfig config;
            config.format = format;
            const auto [w, h] = renderer_->hiresSnapshotSize(config);
            const Size want = format == 0 ? c.fourThree : c.sixteenNine;
            const std::string what = std::to_string(c.displayWidth) + "x" +
                                     std::to_string(c.displayHeight) + " photo " +
                                     std::to_string(static_cast<int>(c.photo.x)) + "x" +
                                     std::to_string(static_cast<int>(c.photo.y)) +
                                     (format == 0 ? " 4:3" : " 16:9");
            EXPECT_EQ(w, want.width) << what;
            EXPECT_EQ(h, want.height) << what;
        }
    }
}

TEST_F(SnapshotRendererTest, UpdateFollowsThePhoto) {
    // A frame without a photo first, so that the values checked later come from the photo and not
    // from the first update.
    frame();
    renderer_->showImage(ImageOrientation::NoRotation, {4000, 3000});
    renderer_->imageLayer().setImageAngles({0.05f, 2.0f}, 0.0f);
    renderer_->imageLayer().setPhotoFieldOfView(0.8f, 0.0f);
    frame();
    // The angles are given as (altitude, azimuth), so 2.0 is the azimuth and 0.05 the altitude.
    // viewAngles() returns them in the same order.
    EXPECT_FLOAT_EQ(renderer_->camera().azimuth(), 2.0f);
    EXPECT_FLOAT_EQ(renderer_->camera().altitude(), 0.05f);
    EXPECT_EQ(renderer_->camera().verticalScale(), 1.0f);
    const float aspect = renderer_->camera().aspectRatio();
    ASSERT_GT(aspect, 0.0f);
    // The photo's 0.8 is not used as it stands: both fields of view are derived from it with the
    // camera's aspect ratio, which must be above zero for that.
    EXPECT_FLOAT_EQ(renderer_->horizontalFieldOfView(),
                    PanoramaCamera::zoomedFieldOfView(0.8f, aspect));
    EXPECT_FLOAT_EQ(renderer_->verticalFieldOfView(),
                    PanoramaCamera::verticalFieldOfViewForAspect(0.8f, aspect));
    EXPECT_EQ(renderer_->viewAngles(), std::make_pair(0.05f, 2.0f));
    renderer_->setAzimuthCorrection(0.1f, 0.0f);
    EXPECT_NEAR(renderer_->imageAzimuthOffset(), 0.1f, 1e-6f);
    // The photo moved the camera: a new picture.
    EXPECT_TRUE(renderer_->redrawRequested());

    const SnapshotCorrections c = renderer_->corrections(LatLng(46.5, 9.9));
    EXPECT_TRUE(c.isValid());
    // Corrections are given in degrees, while the renderer works in radians: 2.0 becomes about
    // 114.6, 0.05 about 2.86 and 0.8 about 45.8. The azimuth correction of 0.1 set above is not
    // part of this azimuth.
    EXPECT_FLOAT_EQ(c.azimuth(), 2.0f * 57.29578f);
    EXPECT_FLOAT_EQ(c.altitude(), 0.05f * 57.29578f);
    EXPECT_FLOAT_EQ(c.fieldOfView(), 0.8f * 57.29578f);
    EXPECT_EQ(c.elevationOffset(), renderer_->camera().elevationOffset());
    EXPECT_EQ(c.position().latitude, 46.5);
}

TEST_F(SnapshotRendererTest, AStillPhotoAsksForNoFrames) {
    // Once the photo stands still nothing asks for another picture: the
    // window sleeps with a photo open, as over the live view.
    frame();
    renderer_->showImage(ImageOrientation::NoRotation, {4000, 3000});
    renderer_->imageLayer().setImageAngles({0.05f, 2.0f}, 0.0f);
    renderer_->imageLayer().setPhotoFieldOfView(0.8f, 0.0f);
    // Ten frames give the requests caused by showing and turning the photo time to be used up. One
    // left over would make the checks below fail.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FALSE(renderer_->redrawRequested());
    EXPECT_EQ(renderer_->framesToRender(), 0);
    // A turn of the photo is drawn again.
    renderer_->imageLayer().setImageAngles({0.05f, 2.1f}, 0.0f);
    frame();
    // Either a pending request or frames still to render will do, since both mean that another
    // picture follows.
    EXPECT_TRUE(renderer_->redrawRequested() || renderer_->framesToRender() > 0);
    EXPECT_FLOAT_EQ(renderer_->camera().azimuth(), 2.1f);
}

TEST_F(SnapshotRendererTest, SilhouetteButtonGreysWithTheImageAndLightsWithElevation) {
    renderer_->uploadDemTexture(11);
    // The colour goes from 0 with elevation data to 5 once the image is hidden, so hiding must
    // grey the button although the elevation data is still there.
    EXPECT_EQ(view_->silhouetteColour, 0);
    renderer_->hideImage();
    EXPECT_EQ(view_->silhouetteColour, 5);
    EXPECT_FALSE(renderer_->imageLayer().imageShown());
}

TEST_F(SnapshotRendererTest, CompositeDrawsOverThePhotoWithTheOverlayStrength) {
    // Without the active state the composite view gets no draws, as the end of this test shows,
    // and the checks in between would meet null.
    renderer_->setActiveState(1);
    frame();
    // Without a photo the plain program draws and no background is made.
    const auto* plain = composite(gfx::recording::lastFrame());
    ASSERT_NE(plain, nullptr);
    // The program's name tells which one drew: "cbgr" appears in it when the photo is mixed in.
    EXPECT_EQ(plain->program.find("cbgr"), std::string::npos) << plain->program;
    EXPECT_EQ(view_->lastBackground, nullptr);
    EXPECT_EQ(renderer_->backgroundBlend(), 0.0f) << "labels take their colours without a photo";

    graphics_->loadSnapshotImage(400, 300, 0);
    renderer_->showImage(ImageOrientation::NoRotation, {400, 300});
    renderer_->fadeIn(0.0f);
    // The first of the two frames that an instant fade-in needs. The second one is examined, with
    // the overlay at 1.0.
    frame();
    const auto* f = frame();
    const auto* draw = composite(f);
    ASSERT_NE(draw, nullptr);
    EXPECT_NE(draw->program.find("cbgr"), std::string::npos) << draw->program;
    const auto& params = draw->uniforms.at("u_fragmentParams0");
    EXPECT_EQ(params[2], 1.0f) << "photo opacity";
    EXPECT_EQ(params[3], 1.0f) << "overlay strength as the camera line strength";
    const Vec2f zoom = renderer_->camera().zoomScale();
    // The zoom goes in with its axes swapped and one sign turned, as (y, -x). The full 4 x 4
    // matrix is compared, so a wrong sign or order shows up even if the draw itself is made.
    const TextureMapping expected =
        TextureMapping::photo(ImageOrientation::NoRotation, {zoom.y, -zoom.x}, {0.0f, 0.0f}, 1.0f);
    const auto& mapping = draw->uniforms.at("u_cameraTextureMapping");
    // The size is asserted before the loop, because the loop indexes all 16 values.
    ASSERT_EQ(mapping.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(mapping[static_cast<std::size_t>(i)],
                        expected.matrix[static_cast<std::size_t>(i)])
            << i;
    EXPECT_NE(view_->lastBackground, nullptr);
    // Three frames have run so far, each with at least one label pass.
    EXPECT_GE(view_->labelPasses, 3);
    EXPECT_EQ(renderer_->backgroundBlend(), 1.0f) << "labels and lines over the photo";

    // A hidden photo is still bound, with opacity 0.
    renderer_->hideImage();
    const auto* hidden = composite(frame());
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->uniforms.at("u_fragmentParams0")[2], 0.0f);
    EXPECT_EQ(renderer_->backgroundBlend(), 0.0f);

    // Stopped: nothing is submitted to the composite view, widgets still draw.
    const int widgets = view_->widgetDraws;
    renderer_->setActiveState(0);
    // An inactive renderer still goes through the whole frame. The composite is left out, but the
    // widgets are drawn exactly once more.
    EXPECT_EQ(composite(frame()), nullptr);
    EXPECT_EQ(view_->widgetDraws, widgets + 1);
}

TEST_F(SnapshotRendererTest, HiresSnapshotDrawsOnceWithTheHiresAtlasAndACleanName) {
    renderer_->setActiveState(1);
    // Asks for the lens, so the normal frame below counts one pass. Without this the check that a
    // snapshot has no lens would prove nothing.
    view_->binoculars = true;
    graphics_->loadSnapshotImage(1600, 1200, 0);
    renderer_->showImage(ImageOrientation::NoRotation, {1600, 1200});
    frame();
    EXPECT_EQ(renderer_->lensPasses, 1);
    // Kept to compare after the snapshot, which draws with an atlas of its own and must put this
    // one back.
    const auto normalAtlas = graphics_->textRenderer()->labelTexture();

    Receiver receiver;
    SnapshotExportConfig config;
    config.labels = true;
    config.viewpoint = true;
    renderer_->startHiresSnapshot(&receiver, config, "../../tmp/evil\nrm -rf OV_00001");
    EXPECT_TRUE(renderer_->hiresSnapshotPending());
    // The capture exists as soon as the snapshot is started, before any frame, so its name and
    // size can be checked here.
    auto capture = currentCapture();
    ASSERT_NE(capture, nullptr);
    // The name goes through the same cleaning as in the file name test: slashes, parent steps and
    // the line break vanish, while spaces and the hyphen stay.
    EXPECT_EQ(capture->name(), "tmpevilrm -rf OV_00001");
    EXPECT_EQ(capture->display().width, 1600);
    EXPECT_EQ(capture->display().height, 1200);
    // The scale is the capture's width over the screen's: 1600 / 640 = 2.5.
    EXPECT_FLOAT_EQ(capture->display().scale, 1600.0f / 640.0f);

    // Must be in place before the capture's frame, which writes the line that is counted below.
    LogCapture log;
    const int widgets = view_->widgetDraws;
    frame();  // the capture's frame
    EXPECT_FALSE(renderer_->hiresSnapshotPending());
    EXPECT_EQ(view_->onlyDraws, (std::vector<std::pair<bool, bool>>{{true, true}}));
    // The marker is switched to mode 1 for the snapshot and back to 0 afterwards, so the screen
    // does not keep the snapshot's marker.
    EXPECT_EQ(view_->markerModes, (std::vector<int>{1, 0}));
    EXPECT_EQ(view_->widgetDraws, widgets) << "the snapshot draws only the listed views";
    EXPECT_EQ(renderer_->lensPasses, 1) << "no lens in a snapshot";
    EXPECT_EQ(log.count("Hires snapshot created 1600/1200"), 1);
    ASSERT_NE(graphics_->hiresLabelTexture(), nullptr);
    EXPECT_EQ(graphics_->textRenderer()->labelTexture(), normalAtlas);

    // Back to the screen: widgets and lens again, no second snapshot.
    for (int i = 0; i < 3; ++i)
        frame();
    // Still one entry after three more frames: the request was used up by the capture's frame.
    EXPECT_EQ(view_->onlyDraws.size(), 1u);
    EXPECT_GT(view_->widgetDraws, widgets);
    EXPECT_GT(renderer_->lensPasses, 1);
}

TEST_F(SnapshotRendererTest, HiresSnapshotWithoutLabelsOrMarkerHasTheCompositeOnly) {
    renderer_->setActiveState(1);
    renderer_->showImage(ImageOrientation::NoRotation, {800, 600});
    frame();
    Receiver receiver;
    renderer_->startHiresSnapshot(&receiver, SnapshotExportConfig{}, "OV_2");
    const auto* f = frame();
    EXPECT_NE(composite(f), nullptr);
    // drawOnly is called once even with nothing to add, with both flags false, and the composite
    // is drawn all the same.
    EXPECT_EQ(view_->onlyDraws, (std::vector<std::pair<bool, bool>>{{false, false}}));
    // No switch to mode 1 without a marker in the picture, just the reset to 0.
    EXPECT_EQ(view_->markerModes, (std::vector<int>{0}));
}
