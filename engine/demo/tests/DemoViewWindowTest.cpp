// The live screen's zoom and centre offset as the set words move them: at
// once, or glided frame by frame with the cosine ease.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "demo/DemoViewWindow.h"
#include "demo/tests/DemoTestSupport.h"
#include "render/PanoramaCamera.h"

namespace {

// Maps progress 0..1 to 0..1 with a slow start and end: 0.25 gives about 0.146, 0.5 gives 0.5 and
// 0.75 gives about 0.854.
float eased(float progress) {
    return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * progress);
}

TEST(DemoViewWindow, ZoomGlidesOverItsDurationAndRedrawsOnChange) {
    PanoramaCamera camera(true);
    DemoViewWindow window;
    window.setZoom(camera, 0.5f, 2.0f);
    EXPECT_EQ(DemoViewWindow::zoomOf(camera), 1.0f) << "nothing moves before the first frame";
    // Each row is one frame of 0.5 s, a quarter of the 2 s glide. The second row thus expects 1 -
    // 0.5 * 0.146 = 0.927.
    struct Step {
        float zoom;
        bool redraw;
    } const steps[] = {
        {1.0f, false},  // the first frame starts the clock
        {1.0f - 0.5f * eased(0.25f), true},
        {0.75f, true},
        {1.0f - 0.5f * eased(0.75f), true},
        {0.5f, true},
        {0.5f, false},  // the finishing frame writes the same end value
    };
    for (const auto& step : steps) {
        int redraws = 0;
        window.step(camera, 0.5f, [&] { ++redraws; });
        EXPECT_NEAR(camera.zoomScale().x, step.zoom, 1e-6);
        EXPECT_NEAR(camera.zoomScale().y, step.zoom, 1e-6);
        EXPECT_EQ(redraws > 0, step.redraw) << step.zoom;
    }
    EXPECT_EQ(window.zoomAnimation().state(), TimedAnimation<float>::Finished);
}

TEST(DemoViewWindow, ZoomIsClampedAndTheCurrentValueChangesNothing) {
    PanoramaCamera camera(true);
    DemoViewWindow window;
    struct Case {
        float zoom;
        float expected;
    } const cases[] = {{5.0f, 1.0f}, {0.1f, 0.2f}, {0.6f, 0.6f}, {-3.0f, 0.2f}};
    // The zoom is held between 0.2 and 1, and with a duration of 0 it applies at once, without a
    // step.
    for (const auto& c : cases) {
        window.setZoom(camera, c.zoom, 0.0f);
        EXPECT_FLOAT_EQ(DemoViewWindow::zoomOf(camera), c.expected) << c.zoom;
    }
    // A glide runs; asking for the zoom the camera already has leaves it running.
    window.setZoom(camera, 1.0f, 1.0f);
    window.step(camera, 0.0f, {});
    window.step(camera, 0.5f, {});
    // Halfway from 0.2 to 1 the camera is at 0.6. Asking for that value must not replace the
    // glide, so its target 1 and its duration of 1 s are unchanged.
    window.setZoom(camera, DemoViewWindow::zoomOf(camera), 3.0f);
    EXPECT_FLOAT_EQ(window.zoomAnimation().to(), 1.0f);
    EXPECT_FLOAT_EQ(window.zoomAnimation().duration(), 1.0f);
}

TEST(DemoViewWindow, RestartingAGlideKeepsItsShare) {
    PanoramaCamera camera(true);
    DemoViewWindow window;
    window.setZoom(camera, 0.2f, 2.0f);
    window.step(camera, 0.0f, {});
    window.step(camera, 1.0f, {});
    // The 1 s already run of the old 2 s counts as 1 / 4 of the new 4 s, while elapsed() starts
    // again from 0.
    window.setZoom(camera, 0.4f, 4.0f);
    EXPECT_FLOAT_EQ(window.zoomAnimation().progress(), 0.25f) << "elapsed 1 s of the new 4 s";
    EXPECT_EQ(window.zoomAnimation().state(), TimedAnimation<float>::Running);
    EXPECT_FLOAT_EQ(window.zoomAnimation().elapsed(), 0.0f);
}

TEST(DemoViewWindow, CentreOffsetStaysInsideTheZoomedWindow) {
    PanoramaCamera camera(true);
    DemoViewWindow window;
    // The offset may reach (1 - zoom) / 2 either way: 0.25 at zoom 0.5 and nothing at zoom 1. So
    // 0.4 is cut to 0.25 and -0.1 passes unchanged.
    window.setZoom(camera, 0.5f, 0.0f);
    window.setCenterOffset(camera, Vec2f(0.4f, 0.0f), 0.0f);
    EXPECT_EQ(camera.centerOffset(), Vec2f(0.25f, 0.0f));
    window.setCenterOffset(camera, Vec2f(-0.1f, -0.3f), 0.0f);
    EXPECT_EQ(camera.centerOffset(), Vec2f(-0.1f, -0.25f));
    // Zooming out takes the room away again.
    window.setZoom(camera, 1.0f, 0.0f);
    EXPECT_EQ(camera.centerOffset(), Vec2f(0.0f, 0.0f));
}

TEST(DemoViewWindow, CentreOffsetGlidesAndAnImmediateSetStopsTheGlide) {
    PanoramaCamera camera(true);
    DemoViewWindow window;
    // Zoom 0.2 gives room up to 0.4, so the target of -0.4 below is just allowed and the halfway
    // values are not bent by clamping.
    window.setZoom(camera, 0.2f, 0.0f);
    window.setCenterOffset(camera, Vec2f(0.2f, -0.4f), 1.0f);
    window.step(camera, 0.0f, {});
    window.step(camera, 0.5f, {});
    EXPECT_NEAR(camera.centerOffset().x, 0.1f, 1e-6);
    EXPECT_NEAR(camera.centerOffset().y, -0.2f, 1e-6);
    window.setCenterOffset(camera, Vec2f(0.05f, 0.05f), 0.0f);
    EXPECT_EQ(window.centerOffsetAnimation().state(), TimedAnimation<Vec2f>::Idle);
    // A glide still running would pull the offset on towards (0.2, -0.4) in this frame.
    window.step(camera, 0.5f, {});
    EXPECT_EQ(camera.centerOffset(), Vec2f(0.05f, 0.05f));
}

TEST(DemoViewWindow, ControllerStepsTheBackEndEveryFrameEvenWithoutAProgram) {
    DemoFixture f;
    f.demo.update(0.25);
    // No program is loaded in this test, and both frames must still arrive: 0.25 + 0.5 = 0.75.
    f.demo.update(0.5);
    EXPECT_DOUBLE_EQ(f.engine->framesStepped, 0.75);
}

}  // namespace
