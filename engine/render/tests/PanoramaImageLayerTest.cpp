// The background image layer: showing an image, fitting it to the display,
// zoom and centre offset with their limits, image angles and field of view
// with their animations, a photo's stored view, the elevation-offset control
// and the image projections.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "render/PanoramaImageLayer.h"
#include "render/Renderer.h"
#include "testsupport/LogCapture.h"

namespace {

// Drives a PanoramaImageLayer through its public calls and checks the state it leaves in itself,
// in the renderer's camera and in the engine settings. The fixture holds one renderer and the
// layer bound to it; the layer writes zoom window, centre offset, angles and elevation into that
// renderer's camera, where the tests read them. Display size is global state, so it is saved
// before and put back after a test. Timed changes only move when updateAnimations() is called,
// whereas a duration of 0 applies them at once. Showing an image resets zoom and offset, so tests
// set their camera window after it.
class TestRenderer : public Renderer {
public:
    TestRenderer() : Renderer(true) {}
    int render() override { return 0; }
};

/// A renderer and its image layer on a display of the given size.
class PanoramaImageLayerTest : public testing::Test {
protected:
    // Keeps a copy of the process-wide display, because useDisplay() changes it in place and later
    // tests would otherwise inherit the size.
    void SetUp() override { saved_ = screenDisplay(); }
    void TearDown() override { screenDisplay() = saved_; }

    // Gives the global display a new size and runs one renderer frame. The fields are written
    // before update() so that this frame already sees the new size; the ratio is width over
    // height, 2 for 2000 x 1000.
    void useDisplay(int width, int height) {
        Display& d = screenDisplay();
        d.setDimensions(width, height);
        d.width = width;
        d.height = height;
        d.ratio = static_cast<float>(width) / static_cast<float>(height);
        renderer.update(0.016, false);
    }

    // Must stay declared before the layer: members are built in order of declaration, and the
    // layer takes this renderer in its initializer.
    TestRenderer renderer;
    PanoramaImageLayer layer{renderer};

private:
    Display saved_;
};

TEST_F(PanoramaImageLayerTest, ShowImageNeedsAnAreaAndLogsItsOrientation) {
    LogCapture log;
    // A width of 0 leaves no area, so the call must neither show the image nor write a log line.
    layer.showImage(ImageOrientation::NoRotation, {0.0f, 1080.0f});
    EXPECT_FALSE(layer.imageShown());
    EXPECT_TRUE(log.lines().empty());

    // Offset and zoom are moved off their defaults first, so that the reset done by showImage()
    // can be seen.
    renderer.camera().setCenterOffset({0.1f, 0.1f});
    layer.setZoom(0.5f, 0.0f);
    layer.showImage(ImageOrientation::RotateClockwise, {1920.0f, 1080.0f});
    EXPECT_TRUE(layer.imageShown());
    EXPECT_EQ(layer.zoom(), 1.0f);
    EXPECT_EQ(renderer.camera().centerOffset(), Vec2f(0.0f, 0.0f));
    EXPECT_EQ(layer.imageSize(), Vec2f(1920.0f, 1080.0f));
    EXPECT_TRUE(log.contains("[D] show image: 1920/1080 RotateClockwise"));

    layer.hideImage();
    EXPECT_FALSE(layer.imageShown());
}

TEST_F(PanoramaImageLayerTest, PortraitImagesByOrientationAndSize) {
    struct Case {
        int orientation;
        Vec2f size;
        bool portrait;
    };
    const Case cases[] = {
        {ImageOrientation::NoRotation, {1080, 1920}, true},
        {ImageOrientation::RotateClockwise, {1920, 1080}, true},
        {ImageOrientation::NoRotation, {1920, 1080}, false},
        {ImageOrientation::RotateCounterclockwise, {1080, 1920}, false},
        {ImageOrientation::Rotate180, {1000, 1000}, false},
    };
    // A quarter turn swaps the sides before they are compared: 1920 x 1080 turned clockwise counts
    // as 1080 x 1920 and is portrait. The comparison is strict, so a square image is not portrait.
    for (const Case& c : cases) {
        layer.showImage(c.orientation, c.size);
        EXPECT_EQ(layer.isImagePortrait(), c.portrait) << c.orientation << " " << c.size.x;
    }
}

TEST_F(PanoramaImageLayerTest, FitComparesImageAndDisplayAspects) {
    useDisplay(2000, 1000);
    layer.showImage(ImageOrientation::NoRotation, {1600.0f, 1200.0f});
    // Image aspect 1600 / 1200 = 1.333 against display aspect 2 gives a fit of 0.667 and, the
    // other way round, 1.5.
    PanoramaImageLayer::Fit fit = layer.imageFit();
    EXPECT_FLOAT_EQ(fit.imageAspect, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(fit.fit, (4.0f / 3.0f) / 2.0f);
    EXPECT_FLOAT_EQ(fit.displayOverImage, 2.0f / (4.0f / 3.0f));

    // Turned a quarter and shown on a portrait display.
    useDisplay(1000, 2000);
    // The quarter turn makes the aspect 1200 / 1600 = 0.75. The display's 0.5 is now the smaller
    // one and goes on top, so the fit is again 0.667.
    layer.showImage(ImageOrientation::RotateClockwise, {1600.0f, 1200.0f});
    fit = layer.imageFit();
    EXPECT_FLOAT_EQ(fit.imageAspect, 0.75f);
    EXPECT_FLOAT_EQ(fit.fit, 0.5f / 0.75f);
}

TEST_F(PanoramaImageLayerTest, ZoomWindowNeverNarrowerThanTheFit) {
    useDisplay(2000, 1000);
    layer.setFitScale(0.5f);
    // The window side is c = max(1 / zoom, fit) = 1, and x = fit / c = 0.5. With zoom 4 below, c
    // is 0.5 and x reaches 1.
    layer.applyZoom(1.0f);
    EXPECT_EQ(renderer.camera().zoomScale(), Vec2f(0.5f, 1.0f));
    layer.applyZoom(4.0f);  // 1/4 is raised to the fit 0.5
    EXPECT_EQ(renderer.camera().zoomScale(), Vec2f(1.0f, 1.0f));
    layer.setFitScale(2.0f);
    layer.applyZoom(1.0f);  // x = 2: c = 1/2
    EXPECT_EQ(renderer.camera().zoomScale(), Vec2f(1.0f, 0.5f));
    // Same fit and zoom as before, but on a portrait display the two components change places.
    useDisplay(1000, 2000);
    layer.applyZoom(1.0f);
    EXPECT_EQ(renderer.camera().zoomScale(), Vec2f(0.5f, 1.0f));
}

TEST_F(PanoramaImageLayerTest, ZoomIsClampedAndEqualValuesKeepTheAnimation) {
    // The accepted range is 0.2 to 1; values outside are moved to the nearer end.
    layer.setZoom(0.1f, 0.0f);
    EXPECT_FLOAT_EQ(layer.zoom(), 0.2f);
    layer.setZoom(1.5f, 0.0f);
    EXPECT_FLOAT_EQ(layer.zoom(), 1.0f);

    layer.setZoom(0.5f, 1.0f);
    // The step of 0 comes before the half second in which the zoom goes from 1 to 0.5, so the
    // value read next is the midpoint 0.75.
    layer.updateAnimations(0.0f);
    layer.updateAnimations(0.5f);
    EXPECT_FLOAT_EQ(layer.zoom(), 0.75f);
    layer.setZoom(0.75f, 0.0f);  // the current value: nothing happens
    EXPECT_TRUE(layer.zoomAnimation().isActive());
    // Restarted while running: progress = elapsed / new duration, clock at 0.
    layer.setZoom(0.2f, 2.0f);
    EXPECT_FLOAT_EQ(layer.zoomAnimation().progress(), 0.25f);
    EXPECT_EQ(layer.zoomAnimation().elapsed(), 0.0f);
    layer.updateAnimations(2.5f);
    EXPECT_FLOAT_EQ(layer.zoom(), 0.2f);
}

TEST_F(PanoramaImageLayerTest, CentreOffsetStaysInsideTheWindow) {
    useDisplay(2000, 1000);
    layer.showImage(ImageOrientation::NoRotation, {1920.0f, 1080.0f});
    renderer.camera().setZoomScale({0.5f, 0.5f});
    // The offset may reach (1 - 0.5) / 2 = 0.25 either way before the window leaves the image.
    // Each component is limited on its own: below, -1 becomes -0.25 while -0.1 is kept.
    layer.setCenterOffset({0.4f, 0.0f}, 0.0f);
    EXPECT_EQ(renderer.camera().centerOffset(), Vec2f(0.25f, 0.0f));
    layer.setCenterOffset({-1.0f, -0.1f}, 0.0f);
    EXPECT_EQ(renderer.camera().centerOffset(), Vec2f(-0.25f, -0.1f));

    // A portrait image on a landscape display: x is limited by the zoom too.
    layer.showImage(ImageOrientation::NoRotation, {1080.0f, 1920.0f});
    renderer.camera().setZoomScale({0.5f, 0.5f});
    // The zoom leaves (1 - 0.8) / 2 = 0.1, which is tighter than the 0.25 from the window scale,
    // so 0.4 ends at 0.1.
    layer.setZoom(0.8f, 0.0f);
    layer.setCenterOffset({0.4f, 0.0f}, 0.0f);
    EXPECT_FLOAT_EQ(renderer.camera().centerOffset().x, 0.1f);

    // At once stops a running movement.
    layer.setCenterOffset({0.05f, 0.0f}, 1.0f);
    EXPECT_TRUE(layer.centerOffsetAnimation().isActive());
    layer.setCenterOffset({0.0f, 0.0f}, 0.0f);
    EXPECT_FALSE(layer.centerOffsetAnimation().isActive());
    EXPECT_EQ(renderer.camera().centerOffset(), Vec2f(0.0f, 0.0f));
}

TEST_F(PanoramaImageLayerTest, DraggingMovesTheWindowByScreenAngles) {
    useDisplay(1000, 500);
    layer.showImage(ImageOrientation::NoRotation, {1920.0f, 1080.0f});
    renderer.camera().setZoomScale({0.5f, 0.5f});
    renderer.camera().setFieldOfView(0.3926991f);
    // The arguments cross over: the first one moves the offset's y and the second its x. Both are
    // divided by the display's 1000, also the one for y, although the display is 500 high. The
    // result stays clear of the 0.25 limit: even h = π would give only 0.075.
    layer.moveCenterOffset(10.0f, 20.0f, 0.0f);
    // k = 0.5; angles = h·k·d / 1000 with h the horizontal field of view.
    const float h = renderer.horizontalFieldOfView();
    const Vec2f c = renderer.camera().centerOffset();
    EXPECT_FLOAT_EQ(c.x, h * 0.5f * 20.0f / 1000.0f * 2.4f);
    EXPECT_FLOAT_EQ(c.y, h * 0.5f * 10.0f / 1000.0f * 2.4f);

    // The distances are added to the angles passed in, not to the layer's current ones, so a drag
    // can be computed from its starting angles. The arguments cross over here too, and the factor
    // 2.4 is not applied.
    layer.moveImageAngles(100.0f, -50.0f, 0.0f, {0.1f, 1.0f});
    EXPECT_FLOAT_EQ(layer.imageAngles().first, 0.1f + h * 0.5f * -50.0f / 1000.0f);
    EXPECT_FLOAT_EQ(layer.imageAngles().second, 1.0f + h * 0.5f * 100.0f / 1000.0f);
}

TEST_F(PanoramaImageLayerTest, ImageAnglesAndFieldOfViewAnimate) {
    layer.setImageAngles({0.2f, 1.0f}, 0.0f);
    EXPECT_EQ(layer.imageAngles(), std::make_pair(0.2f, 1.0f));
    // With a duration, the target changes at once while the current angles stay until the
    // animations are stepped.
    layer.setImageAngles({0.0f, 2.0f}, 1.0f);
    EXPECT_EQ(layer.targetImageAngles(), std::make_pair(0.0f, 2.0f));
    EXPECT_EQ(layer.imageAngles(), std::make_pair(0.2f, 1.0f));
    layer.setPhotoFieldOfView(1.0f, 1.0f);
    layer.updateAnimations(0.0f);
    layer.updateAnimations(0.5f);
    EXPECT_FLOAT_EQ(layer.imageAngles().second, 1.5f);
    EXPECT_FLOAT_EQ(layer.photoFieldOfView(), (0.39269909f + 1.0f) / 2.0f);
    // Brings the total to 1.1 s, past the duration of 1 s. The exact comparisons below hold only
    // if the end values are assigned rather than interpolated.
    layer.updateAnimations(0.6f);
    EXPECT_EQ(layer.imageAngles(), std::make_pair(0.0f, 2.0f));
    EXPECT_EQ(layer.targetImageAngles(), layer.imageAngles());
    EXPECT_EQ(layer.photoFieldOfView(), 1.0f);
}

TEST_F(PanoramaImageLayerTest, DisplayFieldOfViewAndCameraAlignment) {
    useDisplay(2000, 1000);
    layer.showImage(ImageOrientation::NoRotation, {1920.0f, 1080.0f});
    layer.setPhotoFieldOfView(1.0f, 0.0f);
    layer.updateDisplayFieldOfView();
    EXPECT_FLOAT_EQ(layer.displayFieldOfView(), 1.0f);

    // A portrait image widens by the display ratio over the image's.
    layer.showImage(ImageOrientation::NoRotation, {1000.0f, 2000.0f});
    layer.updateDisplayFieldOfView();
    EXPECT_FLOAT_EQ(layer.displayFieldOfView(), 2.0f * std::atan(std::tan(0.5f) * 2.0f / 2.0f));

    // Centred window: the camera looks at the image centre with the display's
    // field of view narrowed by the zoom.
    layer.showImage(ImageOrientation::NoRotation, {1920.0f, 1080.0f});
    layer.updateDisplayFieldOfView();
    layer.setImageAngles({0.1f, 2.0f}, 0.0f);
    // The zoom scales the tangent of the half angle, not the angle: 2 · atan(0.5 · tan 0.5) is
    // about 0.533, not 0.5.
    renderer.camera().setZoomScale({0.5f, 0.5f});
    layer.alignCameraToImage(1.0f);
    EXPECT_FLOAT_EQ(renderer.camera().azimuth(), 2.0f);
    EXPECT_FLOAT_EQ(renderer.camera().altitude(), 0.1f);
    EXPECT_FLOAT_EQ(renderer.camera().fieldOfView(), 2.0f * std::atan(0.5f * std::tan(0.5f)));

    // An offset window turns the camera: the second component sideways (it
    // shifts the projection's x), the first up or down.
    renderer.camera().setCenterOffset({0.0f, 0.1f});
    layer.alignCameraToImage(1.0f);
    EXPECT_GT(renderer.camera().azimuth(), 2.0f);
    EXPECT_FLOAT_EQ(renderer.camera().altitude(), 0.1f);
    renderer.camera().setCenterOffset({0.1f, 0.0f});
    layer.alignCameraToImage(1.0f);
    EXPECT_NEAR(renderer.camera().azimuth(), 2.0f, 1e-6f);
    EXPECT_GT(renderer.camera().altitude(), 0.1f);

    // The landscape image is still shown. Dividing the tangent by the display ratio 0.5 doubles
    // it, and the field of view grows from 1.0 to about 1.66.
    useDisplay(1000, 2000);
    layer.updateDisplayFieldOfView();
    EXPECT_FLOAT_EQ(layer.displayFieldOfView(), 2.0f * std::atan(std::tan(0.5f) / 0.5f));
}

TEST_F(PanoramaImageLayerTest, SnapshotCameraPrefersTheCorrections) {
    // Observers stay registered for good: the list outlives the test.
    static std::vector<float> ranges;
    ranges.clear();
    EngineSettings::visibilityRange.observe([](const float& r) { ranges.push_back(r); });
    // These settings are global and are overwritten by the snapshot, so their values are kept here
    // and set back at the end.
    const float savedRange = EngineSettings::visibilityRange;
    const int savedMinimal = EngineSettings::minimalElevation;

    SnapshotCamera snapshot;
    // The four numbers are azimuth, altitude, field of view and roll in degrees. The layer keeps
    // altitude first and azimuth second, in radians, hence the crossed checks below.
    snapshot.camera = {10.0f, 5.0f, 40.0f, 1.0f};
    snapshot.corrections = SnapshotCamera::Angles{20.0f, -3.0f, 50.0f, 2.0f};
    snapshot.range = 123456;
    snapshot.minimalElevation = 800;
    layer.applySnapshotCamera(snapshot, 0.0f);
    EXPECT_FLOAT_EQ(layer.imageAngles().first, -3.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(layer.imageAngles().second, 20.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(layer.photoFieldOfView(), 50.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(renderer.camera().roll(), 2.0f * 0.017453292f);
    EXPECT_EQ(EngineSettings::visibilityRange.get(), 123456.0f);
    EXPECT_EQ(EngineSettings::minimalElevation.get(), 800);
    EXPECT_EQ(ranges, std::vector<float>{123456.0f});

    // Without corrections the camera block counts, animated over the duration.
    snapshot.corrections.reset();
    layer.applySnapshotCamera(snapshot, 1.0f);
    // The angles are animated this time, so the new values show in the target and not yet in
    // imageAngles().
    EXPECT_EQ(layer.targetImageAngles(),
              std::make_pair(5.0f * 0.017453292f, 10.0f * 0.017453292f));
    EXPECT_TRUE(layer.fieldOfViewAnimation().isActive());

    EngineSettings::visibilityRange.set(savedRange);
    EngineSettings::minimalElevation.set(savedMinimal);
}

TEST_F(PanoramaImageLayerTest, ElevationControlRaisesFasterHigherUp) {
    // Even a control value of 0 brings the eye up to the lower limit of 2 m.
    layer.applyElevationOffsetControl(0.0f, 1.0 / 60.0);
    EXPECT_FLOAT_EQ(renderer.camera().elevationOffset(), 2.0f);

    renderer.setElevationOffset(15000.0f, 0.0f);
    layer.applyElevationOffsetControl(1.0f, 1.0 / 60.0);
    // h = min(20002 - 15000, 2000); r = 2000 / 60 · 3 + 0.1.
    EXPECT_NEAR(renderer.camera().elevationOffset(), 15100.1f, 0.01f);
    // Only the rate is scaled by the control value: 2000 / 60 · 3 · 0.5 = 50. The fixed 0.1 m is
    // added in full, in the direction of movement, which makes 50.1.
    layer.applyElevationOffsetControl(-0.5f, 1.0 / 60.0);
    EXPECT_NEAR(renderer.camera().elevationOffset(), 15100.1f - 50.1f, 0.01f);
}

// Held at the control's full value (0.9) frame by frame at 60 Hz, the eye
// never leaves 2..20000 m, rises by 0.9 · 3 · min(height, 2000) per second
// (20002 - height above 10000 m) and 0.1 m a frame, and so takes seconds,
// not one frame, to cross the range: 2000 m after about 2.3 s, 20000 m
// after about 7.5 s; lowered, the same way down.
TEST_F(PanoramaImageLayerTest, AHeldControlCrossesTheRangeAtItsRate) {
    constexpr double kFrame = 1.0 / 60.0;
    for (const float value : {0.9f, -0.9f}) {
        SCOPED_TRACE(value);
        // Starts at the limit opposite to the movement, so that the whole range has to be crossed.
        renderer.setElevationOffset(value > 0 ? 2.0f : 20000.0f, 0.0f);
        std::map<int, double> reached;  // metres from the start -> seconds
        for (int frame = 1; frame <= 20 * 60; ++frame) {
            const float before = renderer.camera().elevationOffset();
            layer.applyElevationOffsetControl(value, kFrame);
            const float after = renderer.camera().elevationOffset();
            ASSERT_GE(after, 2.0f);
            ASSERT_LE(after, 20000.0f);
            // Distance to the nearer end, plus 2 m at the top, so the rate is not zero at 20000 m.
            // At the switch at 10000 m both branches exceed the cap of 2000, so the speed does not
            // jump.
            const float d = before < 10000.0f ? before : 20002.0f - before;
            ASSERT_LE(std::fabs(after - before),
                      0.9f * 3.0f * std::min(d, 2000.0f) * kFrame + 0.1f + 1e-2f)
                << "at " << before << " m";
            const float climbed = value > 0 ? after - 2.0f : 20000.0f - after;
            // Marks count from the start: 1998 is 2000 m going up and 18002 m going down, while
            // 19998 is met only on the far limit itself. The first frame past a mark is the one
            // recorded.
            for (const int mark : {1998, 19998})
                if (climbed >= static_cast<float>(mark) && !reached.count(mark))
                    reached[mark] = frame * kFrame;
        }
        // Must come before the lookups, since operator[] would insert 0 s for a mark that was not
        // reached.
        ASSERT_EQ(reached.size(), 2u) << "the eye did not cross the range in 20 s";
        // Near the end the speed grows with height, 2.7 · h + 6 m/s, so 2 to 2000 m takes ln(5406
        // / 11.4) / 2.7 = 2.3 s. The middle 16002 m at 5406 m/s take 3.0 s and the slowdown
        // another 2.3 s, about 7.5 s in all.
        EXPECT_NEAR(reached[1998], 2.3, 0.2);
        EXPECT_NEAR(reached[19998], 7.5, 0.2);
    }
}

TEST_F(PanoramaImageLayerTest, ImageProjectionsMatchTheCameraAndScaleAboutAPoint) {
    renderer.camera().setAspectRatio(1.5f);
    renderer.camera().setZoomScale({0.5f, 0.5f});
    renderer.camera().setCenterOffset({0.1f, -0.2f});
    const Matrix4 camera = renderer.camera().projectionMatrix(0.7f, 2.0f, 1000.0f);
    // The centre offset is not an argument, so a match with the camera's matrix shows that the
    // layer takes it from the camera.
    const Matrix4 image = layer.imageProjectionMatrix({0.5f, 0.5f}, 0.7f, 1.5f, 2.0f, 1000.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(image[i], camera[i]) << i;
    }
    // A scale of 1 must leave the matrix unchanged whatever point is given.
    const Matrix4 same =
        layer.imageProjectionMatrixScaled({0.5f, 0.5f}, {0.3f, 0.3f}, 0.7f, 1.5f, 2.0f, 1000.0f, 1.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(same[i], image[i]) << i;
    }

    // Enlarged three times about a point, with no zoom or offset: the point
    // stays, others move three times as far from it.
    renderer.camera().setCenterOffset({0.0f, 0.0f});
    const Matrix4 plain = layer.imageProjectionMatrix({1.0f, 1.0f}, 0.7f, 1.5f, 2.0f, 1000.0f);
    const Matrix4 lens =
        layer.imageProjectionMatrixScaled({1.0f, 1.0f}, {0.2f, -0.4f}, 0.7f, 1.5f, 2.0f, 1000.0f, 3.0f);
    // Projects a point by hand: the matrix is stored by columns, with the translation in elements
    // 12 to 15, and dividing by cw gives normalized coordinates.
    const auto ndc = [](const Matrix4& m, float x, float y, float z) {
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        return Vec2f(cx / cw, cy / cw);
    };
    // The point lies 100 in front of the camera, which looks along -z, and so between the planes
    // at 2 and 1000.
    const Vec2f p = ndc(plain, 10.0f, -5.0f, -100.0f);
    const Vec2f q = ndc(lens, 10.0f, -5.0f, -100.0f);
    EXPECT_NEAR(q.x - 0.2f, 3.0f * (p.x - 0.2f), 1e-5f);
    EXPECT_NEAR(q.y + 0.4f, 3.0f * (p.y + 0.4f), 1e-5f);
}

TEST(OrientedPairTest, StreamCodes) {
    // Codes 0 and 3 swap the components, 3 also negating both; 1 negates the first and 2 the
    // second. The unknown code 7 is treated like 0.
    EXPECT_EQ(orientedPair(0, {1.0f, 2.0f}), Vec2f(2.0f, 1.0f));
    EXPECT_EQ(orientedPair(1, {1.0f, 2.0f}), Vec2f(-1.0f, 2.0f));
    EXPECT_EQ(orientedPair(2, {1.0f, 2.0f}), Vec2f(1.0f, -2.0f));
    EXPECT_EQ(orientedPair(3, {1.0f, 2.0f}), Vec2f(-2.0f, -1.0f));
    EXPECT_EQ(orientedPair(7, {1.0f, 2.0f}), Vec2f(2.0f, 1.0f));
}

}  // namespace
