// The export flow: previewing the choices on the snapshot screen, restoring
// on an outside tap, and handing the settings over with their log lines.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <numbers>
#include <optional>

#include "core/ScreenViews.h"
#include "testsupport/LogCapture.h"
#include "ui/dialogs/ExportController.h"
#include "ui/widgets/UiButton.h"

namespace {

const UiView::Anchor kCentre = UiView::parseAnchor("cc");

struct SnapshotScreen {
    std::shared_ptr<UiView> labels =
        std::make_shared<UiView>(PointF{0, 0}, kCentre, SizeF{100, 100}, "peaklabels");
    std::shared_ptr<UiView> marker =
        std::make_shared<UiView>(PointF{0, 0}, kCentre, SizeF{10, 10}, "viewpoint");
    std::shared_ptr<UiToggleButton> silhouette =
        std::make_shared<UiToggleButton>(PointF{0, 0}, kCentre, SizeF{40, 40}, "silhouette", true);
    int markerMode = 0;
    int silhouetteSwitches = 0;
    // Empty until the flow exports, so a test can tell no export from one with default settings.
    std::optional<ExportConfig> exported;

    SnapshotScreen() {
        silhouette->toggleListeners.add([this](bool) { ++silhouetteSwitches; });
    }
    // The callbacks capture this object, so it has to outlive the controller. The tests declare it
    // first, which destroys it last.
    ExportScreen screen() {
        return {labels, marker, [this](int mode) { markerMode = mode; }, silhouette, nullptr,
                nullptr, [this](const ExportConfig& c) { exported = c; }};
    }
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            labels->update(1.0 / 60);
            marker->update(1.0 / 60);
        }
    }
};

// The state is set before the listeners fire, so that a listener reading the box finds the new
// value.
void toggle(UiButton& box, bool on) {
    box.checked = on;
    box.toggleListeners.fire(on);
}

TEST(ExportController, PreviewsAndRestoresOnAnOutsideTap) {
    screenDisplay().setDimensions(1280, 720);
    SnapshotScreen s;
    ExportController flow(s.screen());
    flow.showDialog(0);
    ASSERT_TRUE(flow.dialog());
    EXPECT_EQ(s.markerMode, 1);
    EXPECT_TRUE(flow.dialog()->labelsBox->checked);
    EXPECT_TRUE(flow.dialog()->format4x3->checked);
    EXPECT_FALSE(flow.dialog()->contoursBox->checked) << "from the silhouette toggle";

    toggle(*flow.dialog()->labelsBox, false);
    // Half of the 0.4 s fade, so the alpha is strictly between the ends; the 0.25 s further on
    // bring it to 0.45 s and past the end.
    s.run(0.2);
    EXPECT_GT(s.labels->alpha, 0);
    EXPECT_LT(s.labels->alpha, 1);
    s.run(0.25);
    EXPECT_EQ(s.labels->alpha, 0) << "labels hide in 0.4 s";

    toggle(*flow.dialog()->contoursBox, true);
    EXPECT_TRUE(s.silhouette->checked);
    EXPECT_EQ(s.silhouetteSwitches, 1);

    toggle(*flow.dialog()->format16x9, true);
    EXPECT_FALSE(flow.dialog()->format4x3->checked) << "the two formats are one choice";

    flow.dialog()->close();  // a tap outside
    s.run(0.3);
    EXPECT_EQ(s.labels->alpha, 1);
    EXPECT_EQ(s.markerMode, 0);
    EXPECT_TRUE(s.silhouette->checked) << "contours stay";
    EXPECT_FALSE(s.exported);
}

TEST(ExportController, HandsOverTheSettingsWithThreeLogLines) {
    screenDisplay().setDimensions(1280, 720);
    SnapshotScreen s;
    ExportController flow(s.screen());
    LogCapture log;
    // The settings are logged below info level, so the level is lowered around the click and put
    // back afterwards.
    spdlog::set_level(spdlog::level::debug);
    flow.showDialog(0);
    flow.dialog()->save->clickListeners.fire(UiView::TouchEvent{});
    spdlog::set_level(spdlog::level::info);
    ASSERT_TRUE(s.exported);
    EXPECT_EQ(s.exported->action, ExportConfig::Save);
    EXPECT_EQ(s.exported->format, ExportConfig::F4_3);
    EXPECT_TRUE(s.exported->labels);
    EXPECT_FALSE(s.exported->contours);
    EXPECT_TRUE(s.exported->viewpoint);
    // The text holds two line breaks and thus three lines; its uneven spacing is part of what is
    // compared.
    EXPECT_EQ(s.exported->toString(),
              "exportconfig: Save\n- format: F4_3\n -labels:     yes -contours:   no -viewpoint:  "
              "yes");
    EXPECT_EQ(log.count("export: exportconfig: Save"), 1);

    // The next dialog starts from the remembered settings; contours from the toggle.
    s.silhouette->checked = true;
    // The argument 1 stands for a portrait picture: the format row shows and its icons are turned
    // by a quarter.
    flow.showDialog(1);
    EXPECT_TRUE(flow.dialog()->contoursBox->checked);
    EXPECT_FALSE(flow.dialog()->formatRowHidden());
    EXPECT_FLOAT_EQ(flow.dialog()->format16x9->iconRotation, std::numbers::pi_v<float> / 2.0f);
    toggle(*flow.dialog()->viewpointBox, false);
    flow.dialog()->share->clickListeners.fire(UiView::TouchEvent{});
    EXPECT_EQ(s.exported->action, ExportConfig::Share);
    EXPECT_FALSE(s.exported->viewpoint);
    EXPECT_TRUE(s.exported->contours);
}

// The desktop's keys: Enter saves with the choices made, Escape closes the
// dialog as a tap beside it does.
TEST(ExportController, EnterSavesAndEscapeCloses) {
    screenDisplay().setDimensions(1280, 720);
    SnapshotScreen s;
    ExportController flow(s.screen());
    flow.showDialog(0);
    flow.dialog()->show(0.0f);
    toggle(*flow.dialog()->format16x9, true);
    ASSERT_TRUE(flow.dialog()->pressDefault());
    for (int frame = 0; frame < 3; ++frame)
        flow.dialog()->update(1.0 / 60);
    ASSERT_TRUE(s.exported) << "the click lands a frame later";
    EXPECT_EQ(s.exported->action, ExportConfig::Save);
    EXPECT_EQ(s.exported->format, ExportConfig::F16_9);

    // Emptied so that the last check can prove that Escape exported nothing.
    s.exported.reset();
    flow.showDialog(0);
    flow.dialog()->show(0.0f);
    EXPECT_EQ(s.markerMode, 1);
    // Closing takes effect within the call: the dialog is hidden and the marker mode restored
    // before another frame runs.
    ASSERT_TRUE(flow.dialog()->pressCancel());
    EXPECT_FALSE(flow.dialog()->isShowing());
    EXPECT_EQ(s.markerMode, 0) << "the preview is undone";
    // The same three frames in which Enter's click landed, so a late export would have arrived by
    // now.
    for (int frame = 0; frame < 3; ++frame)
        flow.dialog()->update(1.0 / 60);
    EXPECT_FALSE(s.exported);
}

}  // namespace
