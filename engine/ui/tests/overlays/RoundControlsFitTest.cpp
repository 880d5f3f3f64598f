// The live screen's round controls in a desktop window: with the layout
// values the desktop gives at a density of 1 (button 40, padding 10: cells
// of 60 pixels) and a disc sprite larger than the cell, as in its atlas (84
// pixels with its rim), every disc is drawn whole inside the window, at the
// minimum window size and at the usual ones. Read back from the recording
// back end.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "core/DeviceInfo.h"
#include "gfx/RecordingBackend.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/overlays/UiGps.h"
#include "ui/overlays/UiGpsButton.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"

namespace {

constexpr float kDisc = 84;  // the "circle80" frame at a density of 1

struct WindowSize {
    int width, height;
};

class RoundControlsFit : public uitest::RecordingWidgetTest {
protected:
    const char* spriteFrames() const override {
        return R"({"frames": {
            "circle80": {"frame": {"x": 0, "y": 0, "w": 84, "h": 84}},
            "circle80shadow": {"frame": {"x": 84, "y": 0, "w": 60, "h": 60}},
            "circle40": {"frame": {"x": 144, "y": 0, "w": 44, "h": 44}},
            "circle40shadow": {"frame": {"x": 188, "y": 0, "w": 30, "h": 30}},
            "circle16": {"frame": {"x": 218, "y": 0, "w": 20, "h": 20}},
            "menu": {"frame": {"x": 0, "y": 84, "w": 32, "h": 32}},
            "camera": {"frame": {"x": 32, "y": 84, "w": 32, "h": 32}},
            "snapshot": {"frame": {"x": 64, "y": 84, "w": 32, "h": 32}},
            "gps": {"frame": {"x": 96, "y": 84, "w": 32, "h": 32}},
            "settings": {"frame": {"x": 128, "y": 84, "w": 32, "h": 32}},
            "compass": {"frame": {"x": 160, "y": 84, "w": 32, "h": 32}}}})";
    }
    void SetUp() override {
        uitest::RecordingWidgetTest::SetUp();
        BaseView::setLayoutValues(40.0f, 10.0f);
        // The desktop's camera controls: the camera toggle and the shutter.
        DeviceInfo& device = DeviceInfo::instance();
        device.hasCamera = device.hasGyroSensor = device.hasCompassSensor = true;
        device.supportsVertexTexture = true;
    }
    void TearDown() override {
        BaseView::setLayoutValues(80.0f, 20.0f);
        uitest::RecordingWidgetTest::TearDown();
    }

    /// The boxes (left, top, right, bottom) of the disc sprites drawn in
    /// the frame just ended.
    std::vector<std::array<float, 4>> discBoxes() const {
        gfx::frame();
        const auto* frame = gfx::recording::lastFrame();
        std::vector<std::array<float, 4>> boxes;
        if (!frame)
            return boxes;
        const float w = static_cast<float>(std::max(sprites->width(), 1));
        const float h = static_cast<float>(std::max(sprites->height(), 1));
        for (const auto& view : frame->views)
            for (const auto& draw : view.draws) {
                const auto proj = draw.uniforms.find("u_textureProj");
                if (proj == draw.uniforms.end() || proj->second.size() < 16)
                    continue;
                // The whole disc frame, not a piece of a pill or a shadow.
                if (std::fabs(proj->second[0] * w - kDisc) > 0.01f ||
                    std::fabs(proj->second[5] * h - kDisc) > 0.01f ||
                    std::fabs(proj->second[12] * w - kDisc / 2) > 0.01f)
                    continue;
                const float x = uitest::recorded::x(draw), y = uitest::recorded::y(draw);
                const float rw = uitest::recorded::width(draw) / 2, rh = uitest::recorded::height(draw) / 2;
                boxes.push_back({x - rw, y - rh, x + rw, y + rh});
            }
        return boxes;
    }
};

TEST_F(RoundControlsFit, EveryDiscStandsWholeInsideTheWindow) {
    for (const WindowSize size : {WindowSize{480, 360}, WindowSize{1024, 576}, WindowSize{1280, 720}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        uitest::ScreenMetrics metrics(size.width, size.height);
        LiveView view(graphics.get());
        view.init();
        view.layoutViews();
        ASSERT_TRUE(view.cameraToggle && view.shutterButton && view.gps && view.settingsMenu &&
                    view.settingsMenu->toggleButton);
        Texture2dRenderer& sprites = graphics->spriteRenderer;
        for (UiView* round : {static_cast<UiView*>(view.menuButton.get()),
                              static_cast<UiView*>(view.cameraToggle.get()),
                              static_cast<UiView*>(view.shutterButton.get()),
                              static_cast<UiView*>(view.gps->button().get()),
                              static_cast<UiView*>(view.settingsMenu->toggleButton.get())})
            round->drawSprites(sprites, nullptr);
        view.compass->drawPrimitives(graphics->primitives, nullptr);

        const auto boxes = discBoxes();
        ASSERT_EQ(boxes.size(), 6u) << "a disc for each of the six controls";
        for (const auto& [left, top, right, bottom] : boxes) {
            EXPECT_GE(left, -0.01f);
            EXPECT_GE(top, -0.01f);
            EXPECT_LE(right, size.width + 0.01f);
            EXPECT_LE(bottom, size.height + 0.01f);
            EXPECT_GT(right - left, 0.6f * kDisc) << "the disc is scaled into its cell, not lost";
        }
    }
}

TEST_F(RoundControlsFit, ADiscInARoomyCellKeepsItsOwnSize) {
    uitest::ScreenMetrics metrics(400, 300);
    auto button = std::make_shared<UiButton>(PointF{0, 0}, UiView::Centre, SizeF{120, 120}, "menu",
                                              false, 0.0f);
    button->layout();
    button->drawSprites(graphics->spriteRenderer, nullptr);
    const auto boxes = discBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FLOAT_EQ(boxes[0][2] - boxes[0][0], kDisc);
    EXPECT_FLOAT_EQ(boxes[0][0], 200 - kDisc / 2);
}

}  // namespace
