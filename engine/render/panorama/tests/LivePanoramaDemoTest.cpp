// The live panorama with the camera's demo flag on and off, on the recording
// back end: where the view's fields of view and angles come from, the eye
// control, the tilted field of view, and the picture behind the composite.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "astro/AstroManager.h"
#include "core/CommandQueue.h"
#include "core/ScreenViews.h"
#include "data/RectDataSet.h"
#include "gfx/RecordingBackend.h"
#include "gfx/gfx.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/texture/TextureMapping.h"
#include "ui/views/LiveView.h"
#include "ui/widgets/UiJoystick.h"

namespace {

class LiveDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        installFrameBufferFactory();
        resetScreen();
        graphics_ = std::make_unique<GraphicsContext>(std::make_shared<RectDataSet>(), commands_);
        graphics_->init("");
        renderer_ = std::make_unique<LivePanoramaRenderer>(*graphics_, nullptr, nullptr, nullptr,
                                                           nullptr);
        renderer_->setCameraPictureSource([this] { return picture_; });
        renderer_->init();
        renderer_->setActiveState(1);
    }
    void TearDown() override {
        renderer_.reset();
        graphics_.reset();
        resetScreen();
        gfx::shutdown();
    }
    const gfx::recording::RecordedFrame* frame(int width = 640, int height = 480,
                                               double seconds = 1.0 / 60.0) {
        checkScreenSize(width, height);
        renderer_->update(seconds, false);
        renderer_->endUpdate();
        renderer_->render();
        stepCapture(gfx::frame());
        return gfx::recording::lastFrame();
    }
    static const gfx::recording::RecordedDraw* composite(const gfx::recording::RecordedFrame* f) {
        if (!f)
            return nullptr;
        const auto* view = f->findView(11);
        return view && !view->draws.empty() ? &view->draws.front() : nullptr;
    }
    /// A finger a quarter of the control's height above its centre (points
    /// are vertical first): the full value.
    static PointF quarterAbove(const UiElevationOffset& control) {
        const PointF centre = control.frame.centre();
        return {centre.first - control.frame.size().height / 4, centre.second};
    }
    /// A photo whose direction and field of view differ from the camera's.
    void showDemoPhoto() {
        renderer_->imageLayer().showImage(ImageOrientation::NoRotation, {4000, 3000});
        renderer_->imageLayer().setImageAngles({0.05f, 2.0f}, 0.0f);
        renderer_->imageLayer().setPhotoFieldOfView(0.8f, 0.0f);
    }

    CommandQueue commands_;
    std::unique_ptr<GraphicsContext> graphics_;
    std::unique_ptr<LivePanoramaRenderer> renderer_;
    LivePanoramaRenderer::CameraPicture picture_;
};

}  // namespace

TEST_F(LiveDemoTest, DemoModeTakesFieldsOfViewAndAnglesFromTheImage) {
    frame();
    showDemoPhoto();
    renderer_->setAzimuthCorrection(0.1f, 0.0f);

    // The camera's own view while the flag is off.
    frame();
    const PanoramaCamera& camera = renderer_->camera();
    EXPECT_FALSE(renderer_->demoMode());
    EXPECT_FLOAT_EQ(renderer_->horizontalFieldOfView(), camera.horizontalFieldOfView());
    EXPECT_FLOAT_EQ(renderer_->verticalFieldOfView(), camera.verticalFieldOfView());
    EXPECT_EQ(renderer_->viewAngles(),
              std::make_pair(camera.correctedAltitude(), camera.correctedAzimuth()));
    EXPECT_EQ(renderer_->imageAzimuthOffset(), 0.0f);
    EXPECT_EQ(renderer_->imageAngles(), std::make_pair(0.0f, 0.0f));
    EXPECT_NEAR(renderer_->camera().verticalScale(), 1.2f, 1e-6f) << "no picture: raised terrain";
    EXPECT_NE(camera.azimuth(), 2.0f);

    // The image's once it is on, from the next frame.
    picture_.demoMode = true;
    frame();
    EXPECT_TRUE(renderer_->demoMode());
    const float aspect = camera.aspectRatio();
    ASSERT_GT(aspect, 0.0f);
    EXPECT_FLOAT_EQ(renderer_->horizontalFieldOfView(),
                    PanoramaCamera::zoomedFieldOfView(0.8f, aspect));
    EXPECT_FLOAT_EQ(renderer_->verticalFieldOfView(),
                    PanoramaCamera::verticalFieldOfViewForAspect(0.8f, aspect));
    EXPECT_EQ(renderer_->viewAngles(), std::make_pair(0.05f, 2.0f));
    EXPECT_EQ(renderer_->imageAngles(), std::make_pair(0.05f, 2.0f));
    EXPECT_FLOAT_EQ(camera.azimuth(), 2.0f) << "the camera is aligned to the image";
    EXPECT_FLOAT_EQ(camera.altitude(), 0.05f);
    EXPECT_NEAR(renderer_->imageAzimuthOffset(), camera.correctedAzimuth() - 2.0f, 1e-6f);
    EXPECT_NEAR(renderer_->imageAzimuthOffset(), 0.1f, 1e-5f);
    EXPECT_EQ(camera.verticalScale(), 1.0f) << "over the photo the terrain must match it";
}

// A script's direction and field of view last beyond the frame they were
// set in: in demo mode the camera follows the photo every frame, so they
// go to the photo; otherwise to the camera.
TEST_F(LiveDemoTest, ScriptedDirectionAndFieldOfViewHoldOverFrames) {
    for (const bool demo : {false, true}) {
        picture_.demoMode = demo;
        frame();
        const PointF direction(-0.035f, 1.658f);
        renderer_->setViewDirection(direction, 0.0f);
        renderer_->setViewFieldOfView(1.047f, 0.0f);
        frame();
        frame();
        const PanoramaCamera& camera = renderer_->camera();
        EXPECT_NEAR(camera.azimuth(), 1.658f, 1e-5f) << "demo " << demo;
        EXPECT_NEAR(camera.altitude(), -0.035f, 1e-5f) << "demo " << demo;
        EXPECT_EQ(renderer_->viewDirection(), direction) << "demo " << demo;
        EXPECT_NEAR(renderer_->horizontalFieldOfView(),
                    demo ? PanoramaCamera::zoomedFieldOfView(1.047f, camera.aspectRatio())
                         : camera.horizontalFieldOfView(),
                    1e-5f)
            << "demo " << demo;
        EXPECT_NEAR(camera.fieldOfView(), 1.047f, 1e-5f) << "demo " << demo;

        // A running turn reports where it will end, and gets there.
        renderer_->setViewDirection(PointF(0.1f, 2.0f), 1.0f);
        frame();
        EXPECT_NEAR(renderer_->targetViewDirection().first, 0.1f, 1e-5f) << "demo " << demo;
        EXPECT_NEAR(renderer_->targetViewDirection().second, 2.0f, 1e-5f) << "demo " << demo;
        EXPECT_LT(renderer_->viewDirection().second, 1.9f) << "demo " << demo;
        for (int i = 0; i < 70; ++i)
            frame();
        EXPECT_NEAR(camera.azimuth(), 2.0f, 1e-5f) << "demo " << demo;
        EXPECT_NEAR(camera.altitude(), 0.1f, 1e-5f) << "demo " << demo;
    }
}

TEST_F(LiveDemoTest, ElevationControlDoesNothingInDemoMode) {
    frame();
    const float before = renderer_->camera().elevationOffset();
    picture_.demoMode = true;
    renderer_->applyElevationOffsetControl(1.0f, 1.0 / 60.0);
    EXPECT_EQ(renderer_->camera().elevationOffset(), before);

    picture_.demoMode = false;
    renderer_->applyElevationOffsetControl(1.0f, 1.0 / 60.0);
    EXPECT_GT(renderer_->camera().elevationOffset(), before + 0.05f);
}

// The frame's update reads the eye controls while a finger holds them: the
// elevation-offset control raises the eye frame by frame, the joystick walks
// it, and neither moves it once let go.
TEST_F(LiveDemoTest, HeldEyeControlsMoveTheEyeEachFrame) {
    frame();
    LiveView& view = renderer_->view();
    ASSERT_TRUE(view.elevationOffset && view.joystick);
    UiElevationOffset& control = *view.elevationOffset;
    const PanoramaCamera& camera = renderer_->camera();
    const float start = camera.elevationOffset();
    const PointF above = quarterAbove(control);
    ASSERT_TRUE(control.touchDown(above));
    ASSERT_GT(control.value(), 0.5f);
    frame();
    const float once = camera.elevationOffset();
    EXPECT_GT(once, start + 0.05f);
    frame();
    EXPECT_GT(camera.elevationOffset(), once + 0.05f);
    control.touchUp(above);
    const float released = camera.elevationOffset();
    frame();
    EXPECT_EQ(camera.elevationOffset(), released);

    // The joystick: south by its vertical value, east by its horizontal one,
    // 20 m/s at full deflection.
    UiJoystick& stick = *view.joystick;
    const PointF before = camera.position();
    stick.setState(1);
    stick.deflection = {0.5f, -0.25f};
    frame();
    EXPECT_NEAR(camera.position().first, before.first - 0.25f * 20.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(camera.position().second, before.second + 0.5f * 20.0f / 60.0f, 1e-4f);
    stick.setState(0);
    const PointF left = camera.position();
    frame();
    EXPECT_EQ(camera.position(), left);
}

// A press that wakes a window which slept for seconds: that frame's time
// passed before the press, so it moves the eye by one display frame's worth
// (1/60 s) at most; the frames after it, held throughout, count in full.
TEST_F(LiveDemoTest, TheFrameOfAPressCountsOneDisplayFrameAtMost) {
    frame();
    LiveView& view = renderer_->view();
    ASSERT_TRUE(view.elevationOffset && view.joystick);
    UiElevationOffset& control = *view.elevationOffset;
    const PanoramaCamera& camera = renderer_->camera();
    const PointF above = quarterAbove(control);
    ASSERT_TRUE(control.touchDown(above));
    const float value = control.value();
    // value · min(height, 2000) · 3 m/s over the time, and 0.1 m.
    const auto raised = [value](float height, double seconds) {
        return height + value * std::min(height, 2000.0f) * 3.0f * static_cast<float>(seconds) +
               0.1f;
    };
    const float start = camera.elevationOffset();
    frame(640, 480, 2.0);
    const float pressed = camera.elevationOffset();
    EXPECT_NEAR(pressed, raised(start, 1.0 / 60.0), 1e-3f);
    frame(640, 480, 0.5);
    EXPECT_NEAR(camera.elevationOffset(), raised(pressed, 0.5), 1e-2f);
    control.touchUp(above);

    // The joystick likewise: 20 m/s at full deflection.
    UiJoystick& stick = *view.joystick;
    frame(640, 480, 3.0);
    const PointF before = camera.position();
    stick.setState(1);
    stick.deflection = {0.0f, 1.0f};
    frame(640, 480, 3.0);
    EXPECT_NEAR(camera.position().first, before.first + 20.0f / 60.0f, 1e-4f);
    frame(640, 480, 0.5);
    EXPECT_NEAR(camera.position().first, before.first + 20.0f / 60.0f + 10.0f, 1e-3f);
    stick.setState(0);
}

TEST_F(LiveDemoTest, TiltedFieldOfViewByMode) {
    // A portrait display gives the camera an aspect below 1.
    frame(480, 640);
    showDemoPhoto();
    renderer_->setAltitude(0.3f, 0.0f);
    frame(480, 640);
    const PanoramaCamera& camera = renderer_->camera();
    ASSERT_LT(camera.aspectRatio(), 1.0f);
    const float altitude = renderer_->viewAngles().first;
    const float plain = tiltScaleFactor(currentDisplay(), altitude, camera.fieldOfView(),
                                        camera.aspectRatio(), camera.roll());

    // No picture shown: the common widening.
    EXPECT_FLOAT_EQ(renderer_->tiltedFieldOfView(altitude), plain);

    // The camera picture shown on a portrait screen: the vertical field of
    // view scaled by the corrected altitude.
    renderer_->setCameraBlend(1.0f);
    const float scaled = fieldOfViewScale(camera.correctedAltitude(),
                                          renderer_->verticalFieldOfView());
    EXPECT_FLOAT_EQ(renderer_->tiltedFieldOfView(altitude), scaled);
    EXPECT_NE(scaled, plain);
    renderer_->setCameraBlend(0.0005f);
    EXPECT_FLOAT_EQ(renderer_->tiltedFieldOfView(altitude), plain) << "not shown at 0.0005";

    // Demo: from the image altitude, whatever the blend.
    picture_.demoMode = true;
    renderer_->setCameraBlend(1.0f);
    frame(480, 640);
    EXPECT_FLOAT_EQ(renderer_->tiltedFieldOfView(0.0f),
                    tiltScaleFactor(currentDisplay(), 0.05f, camera.fieldOfView(),
                                    camera.aspectRatio(), camera.roll()));
}

TEST_F(LiveDemoTest, DemoCompositeShowsThePhotoWithTheBlend) {
    frame();
    graphics_->loadSnapshotImage(400, 300, 0);
    renderer_->imageLayer().showImage(ImageOrientation::NoRotation, {400, 300});
    renderer_->setCameraBlend(0.75f);

    // Without the flag (and without a camera frame) nothing is behind.
    frame();
    const auto* plain = composite(frame());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->program.find("cbgr"), std::string::npos) << plain->program;

    picture_.demoMode = true;
    frame();
    const auto* draw = composite(frame());
    ASSERT_NE(draw, nullptr);
    EXPECT_NE(draw->program.find("cbgr"), std::string::npos) << draw->program;
    EXPECT_EQ(draw->uniforms.at("u_fragmentParams0")[2], 0.75f) << "photo opacity = blend";
    const Vec2f zoom = renderer_->camera().zoomScale();
    const TextureMapping expected = TextureMapping::photo(
        ImageOrientation::NoRotation, {zoom.y, -zoom.x}, {0.0f, 0.0f}, 0.75f);
    const auto& mapping = draw->uniforms.at("u_cameraTextureMapping");
    ASSERT_EQ(mapping.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(mapping[i], expected.matrix[i]) << i;

    // Blend exactly 0: no background at all.
    renderer_->setCameraBlend(0.0f);
    const auto* none = composite(frame());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->program.find("cbgr"), std::string::npos) << none->program;
}

TEST_F(LiveDemoTest, PendingSnapshotOnlyTouchesTheCompositeView) {
    frame();
    ASSERT_NE(composite(frame()), nullptr);
    picture_.capturing = true;
    picture_.snapshotPending = true;
    renderer_->requestRedraw();
    const auto* f = frame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(composite(f), nullptr) << "the shutter keeps the picture on screen";
    picture_.snapshotPending = false;
    renderer_->requestRedraw();
    EXPECT_NE(composite(frame()), nullptr);
}

TEST(LiveAstroObserver, FollowsTheMovingViewpointsDestination) {
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    ASSERT_TRUE(gfx::init(init));
    installFrameBufferFactory();
    resetScreen();
    {
        CommandQueue commands;
        GraphicsContext graphics(std::make_shared<RectDataSet>(), commands);
        graphics.init("");
        AstroManager astro([]() -> TimeZoneProvider* { return nullptr; });
        LivePanoramaRenderer renderer(graphics, nullptr, nullptr, &astro, nullptr);
        renderer.init();
        renderer.setActiveState(1);

        renderer.setElevationOffset(5.0f, 0.0f);
        EXPECT_EQ(astro.observer(), renderer.camera().position());

        // While the position animation runs, the sky is the destination's.
        renderer.setPosition(PointF(1000.0f, -2000.0f), 5.0f);
        ASSERT_TRUE(renderer.positionAnimation().isActive());
        renderer.setElevationOffset(7.0f, 0.0f);
        EXPECT_EQ(astro.observer(), PointF(1000.0f, -2000.0f));
        EXPECT_NE(renderer.camera().position(), PointF(1000.0f, -2000.0f));

        // During a journey the astronomy keeps its observer.
        renderer.setActiveState(2);
        renderer.setPosition(PointF(3.0f, 4.0f), 5.0f);
        renderer.setElevationOffset(9.0f, 0.0f);
        EXPECT_EQ(astro.observer(), PointF(1000.0f, -2000.0f));
    }
    resetScreen();
    gfx::shutdown();
}
