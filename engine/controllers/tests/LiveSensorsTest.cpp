/*
 * Checks how capture, demo mode and the compass decide what a pan, pinch or rotation does to the
 * live panorama, and what starting a capture or leaving the screen changes. The tests call the
 * controllers directly, then read the view's angles or the queued text commands. Draining empties
 * that queue, so a drain after the set-up leaves only later commands to check. Settings are
 * reached statically, not through the fixture, so tests that change one set it again at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/tests/ControllerFixture.h"
#include "core/EngineSettings.h"
#include "ui/views/LiveView.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderModels.h"

namespace {

using controllertest::ControllerTest;
using Commands = std::vector<std::string>;

TEST_F(ControllerTest, PanTurnsTheViewOrAlignsWithTheCompass) {
    live_->update(true, 1.0 / 60.0);  // the frame gives the camera its aspect
    auto& view = live_->panorama().camera();
    ASSERT_GT(live_->panorama().horizontalFieldOfView(), 0.0f);
    const float azimuth = view.azimuth();
    live_->moveViewDirectionByPixel(50.0f, 0.0f);
    EXPECT_NE(view.azimuth(), azimuth) << "compass off, no camera: the view turns";
    EXPECT_EQ(view.azimuthCorrection(), 0.0f);
    motion().setCompassAttitude(1);
    // Baseline for both remaining pans, taken after the first one has turned the view. The compass
    // stays at 1 to the end, so the last pan shows demo capture overriding it.
    const float turned = view.azimuth();
    live_->moveViewDirectionByPixel(50.0f, 0.0f);
    EXPECT_EQ(view.azimuth(), turned) << "the compass steers: only the corrections move";
    EXPECT_GT(view.azimuthCorrection(), 0.0f);
    camera().enableDemoMode();
    camera().start();  // demo: capturing at once
    live_->moveViewDirectionByPixel(50.0f, 0.0f);
    EXPECT_NE(view.azimuth(), turned) << "demo capture turns the view even with the compass";
}

TEST_F(ControllerTest, PinchWithoutCameraIsClampedTo110Degrees) {
    live_->panorama().setFieldOfView(100.0f / 57.29578f, 0.0f);
    // A factor above 1 widens the view: 100 degrees times 1.2 would be 120, so the limit of 110
    // degrees (1.9198622 rad) applies.
    live_->pinchZoom(1.2f, 0.0f);
    EXPECT_NEAR(live_->panorama().camera().fieldOfView(), 1.9198622f, 1e-6);
}

TEST_F(ControllerTest, PinchAtTheCameraZoomLimitLeavesTheFieldOfView) {
    camera().onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 1.0f);  // no zoom possible
    drainCommands();
    const float before = live_->panorama().camera().fieldOfView();
    live_->pinchZoom(0.5f, 0.0f);
    EXPECT_EQ(live_->panorama().camera().fieldOfView(), before);
    EXPECT_TRUE(drainCommands().empty());
}

TEST_F(ControllerTest, RotateOnlyInDemoMode) {
    live_->rotateView(0.4f);
    EXPECT_EQ(live_->panorama().camera().roll(), 0.0f);
    camera().enableDemoMode();
    live_->rotateView(0.4f);
    // Half of the 0.4 passed in. The earlier call left nothing behind, and demo mode suffices
    // without starting the capture.
    EXPECT_NEAR(live_->panorama().camera().roll(), 0.2f, 1e-6);
}

TEST_F(ControllerTest, FovCorrectionWhileCapturingQueuesOneCommand) {
    camera().onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
    drainCommands();
    EngineSettings::fovCorrection.set(1.1f);
    EngineSettings::fovCorrection.set(1.2f);
    const auto commands = drainCommands();
    // Both changes came before the drain, yet share one command. Counting by text tolerates other
    // commands in the queue.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "settings fov changed"), 1);
    EngineSettings::fovCorrection.set(1.0f);
}

TEST_F(ControllerTest, CaptureForcesThePerspectiveProjectionAndRestoresIt) {
    EngineSettings::projection.set(Projection::Cylindrical);
    camera().onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
    EXPECT_EQ(EngineSettings::projection.get(), Projection::Perspective);
    EXPECT_EQ(drainCommands().back(), "locationmanager start");
    camera().onCapturingStopped();
    // Stopping brings back the projection chosen before the capture, which is why the test starts
    // from one other than Perspective.
    EXPECT_EQ(EngineSettings::projection.get(), Projection::Cylindrical);
    EngineSettings::projection.set(Projection::Perspective);
}

}  // namespace

namespace {

TEST_F(ControllerTest, DeactivatingTheScreenResetsItsWidgets) {
    auto& slider = *live_->liveView().slider;
    slider.setModel(std::make_shared<UiSliderMCFovCorrection>([] { return 1.0f; }));
    ASSERT_NE(slider.currentModel(), nullptr);
    live_->deactivate();
    EXPECT_EQ(slider.currentModel(), nullptr) << "the slider forgot its value model";
    EXPECT_EQ(live_->renderState(), ScreenController::Active);
}

}  // namespace
