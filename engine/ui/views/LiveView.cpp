/*
 * Builds the live screen's widget tree on top of the base's common controls and keeps it in step
 * with layout and state changes. Construction runs base first, then the live widgets, then the
 * info views, and that order decides drawing and touch order. Widgets that need the camera are
 * created on every device but attached only where the hardware allows, so their pointers are set
 * after `init` either way. Several others start at alpha 0 and stay in the tree, ready to be
 * shown. Positions are given as vertical offset first, horizontal second.
 */
#include "ui/views/LiveView.h"

#include <algorithm>

#include "core/DeviceInfo.h"
#include "core/ScreenViews.h"
#include "ui/data/ThemePalette.h"
#include "ui/overlays/UiGps.h"
#include "ui/overlays/UiShowMe.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/widgets/WidgetMetrics.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiImageView.h"

namespace {

// Shared by the buttons, thumbnail, horizon and GPS control; the sun and moon overlay, show-me
// pointer and viewpoint sheet set their own depth.
constexpr float kButtonDepth = 0.5f;
/// The size of the control icons in the sprite atlas, points.
constexpr float kIconPoints = 32.0f;

}  // namespace

LiveView::LiveView(WidgetGraphics* graphics) : BaseView(graphics) {}

LiveView::~LiveView() = default;

// All three are required: a device with a camera but no gyroscope or compass gets none of the
// camera controls. `init` asks once, so the answer is fixed for the life of the tree.
bool LiveView::cameraControlsAvailable() {
    const DeviceInfo& device = DeviceInfo::instance();
    return device.hasCamera && device.hasGyroSensor && device.hasCompassSensor;
}

void LiveView::init() {
    BaseView::init();
    createControls();

    const float b = buttonSize(), p = buttonPadding();
    // Neighbouring cells advance by `step`, not `s`, so they share one padding: with b = 80 and p
    // = 20 a cell is 120 wide and the next starts at 100, overlapping by 20.
    const float s = b + 2 * p, step = b + p;
    const float k = currentDisplay().density;
    const bool camera = cameraControlsAvailable();
    const auto button = [&](PointF offset, UiView::Anchor anchor, const char* name,
                            std::uint32_t shape, bool visible) {
        auto widget = std::make_shared<UiButton>(offset, anchor, SizeF{s, s}, name, false, 0.0f);
        widget->setZIndex(kButtonDepth);
        widget->shape = shape;
        if (!visible)
            setAlphaNow(*widget, 0);
        return widget;
    };

    sunMoonOverlay = std::make_shared<UiAstroWidget>(graphicsContext);
    sunMoonOverlay->setZIndex(0.9f);
    setAlphaNow(*sunMoonOverlay, 0);
    addView(sunMoonOverlay);

    menuButton = button({0, 0}, UiView::TopLeft, "menu", 0, true);
    addView(menuButton);

    cameraToggle =
        std::make_shared<UiToggleButton>(PointF{step, 0}, UiView::TopLeft, SizeF{s, s}, "camera",
                                         false);
    cameraToggle->setZIndex(kButtonDepth);
    // Stores the address of the palette entry rather than a colour value, so the entry must
    // outlive the button.
    cameraToggle->selectedColor = &themePalette().accent;
    if (camera)
        addView(cameraToggle);

    shutterButton = std::make_shared<UiSnapshotButton>(PointF{0, 0}, UiView::CentreRight,
                                                       SizeF{s, s}, "snapshot");
    shutterButton->setZIndex(kButtonDepth);
    setAlphaNow(*shutterButton, 0);
    if (camera)
        addView(shutterButton);

    // The column under the compass starts where its icons (32 points) clear
    // the compass's line of text, which stands on the compass frame's bottom.
    const float belowCompass =
        std::max(0.0f, compass->frame.size().height - (s - kIconPoints * k) / 2 - s);
    // Reads the compass frame, so `createControls` must have run. With s = 120, density 2 and a
    // compass 160 high, `belowCompass` is 160 - 28 - 120 = 12: the cell starts at 132 and its
    // centred 64-pixel icon at 160, right at the compass's bottom edge.
    resetButton = button({s + belowCompass, 0}, UiView::TopRight, "reset", 1, false);
    addView(resetButton);
    // Takes the same place as the reset button, so showing both at once would draw one over the
    // other.
    calibrationButton =
        button({s + belowCompass, 0}, UiView::TopRight, "compasscalibration", 1, false);
    addView(calibrationButton);
    viewAngleButton =
        button({2 * step + belowCompass, 0}, UiView::TopRight, "viewangle", 1, false);
    if (camera)
        addView(viewAngleButton);

    thumbnail = std::make_shared<UiImageView>(PointF{0, s}, UiView::TopRight, SizeF{s, s},
                                              "thumbnail");
    thumbnail->setZIndex(kButtonDepth);
    setAlphaNow(*thumbnail, 0);
    addView(thumbnail);

    horizon = std::make_shared<UiHorizonWidget>(PointF{0, p}, UiView::CentreRight,
                                                SizeF{6 * k, 128 * k}, graphicsContext);
    horizon->setZIndex(kButtonDepth);
    addView(horizon);

    // Reserves one text line under the GPS icon, at 1.2 times the font size: 12 points at density
    // 2 add 28.8 pixels, the larger font setting 33.6.
    const float accuracyLine = (widgets::fontSizeSetting() == 2 ? 14.0f : 12.0f) * k * 1.2f;
    gps = std::make_shared<UiGps>(PointF{0, 0}, UiView::BottomRight, SizeF{s, s + accuracyLine},
                                  "gps");
    gps->setZIndex(kButtonDepth);
    addView(gps);

    showMe = std::make_shared<UiShowMe>(PointF{0, 0}, UiView::Centre, SizeF{50 * k, 66 * k},
                                        "showme");
    showMe->setViewIds(21, 21);
    showMe->setZIndex(0.4f);
    setAlphaNow(*showMe, 0);
    addView(showMe);

    viewpointSheet = std::make_shared<UiViewpointInfoSheet>(
        PointF{0, 0}, UiView::BottomCentre, SizeF{b, s}, "viewpointinfo", true);
    viewpointSheet->setViewIds(21, 21);
    viewpointSheet->setZIndex(0.4f);
    setAlphaNow(*viewpointSheet, 0);
    addView(viewpointSheet);
    viewpointInfoSheet = viewpointSheet;

    createInfoViews();
}

// The toggle's place depends on the elevation-offset control's height, so it is chosen again on
// each layout, after the base has done its own. Before `init` has built the toggle there is
// nothing to move.
void LiveView::layout() {
    BaseView::layout();
    if (!cameraToggle)
        return;
    const float b = buttonSize(), p = buttonPadding();
    cameraToggle->position = currentLayout().zoomButtonsStacked(elevationOffsetHeight())
                                 ? PointF{b + p, 0}
                                 : PointF{0, b + p};
}

void LiveView::setState(int state) {
    BaseView::setState(state);
    if (state == 1)
        return;
    if (showMe)
        showMe->hide(0.4f);
    if (thumbnail)
        thumbnail->hide(0.4f);
}

// The parent entry and its first sub-item share the name "date", so the name alone does not tell
// them apart.
void LiveView::collectMenuItems(std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>>& items) {
    using Item = UiSettingsMenu::MenuItem;
    auto date = std::make_shared<Item>("date", "date", true);
    date->addSubItem(std::make_shared<Item>("date", "date", false));
    date->addSubItem(std::make_shared<Item>("time", "time", false));
    items.push_back(date);
    appendRangeAndMarksItems(items);
}
