#include "ui/views/LiveView.h"

#include "core/DeviceInfo.h"
#include "core/ScreenViews.h"
#include "ui/data/ThemePalette.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiImageView.h"

namespace {

constexpr float kButtonDepth = 0.5f;

}  // namespace

LiveView::LiveView(WidgetGraphics* graphics) : BaseView(graphics) {}

LiveView::~LiveView() = default;

bool LiveView::cameraControlsAvailable() {
    const DeviceInfo& device = DeviceInfo::instance();
    return device.hasCamera && device.hasGyroSensor && device.hasCompassSensor;
}

void LiveView::init() {
    BaseView::init();
    createControls();

    const float b = buttonSize(), p = buttonPadding();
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
    cameraToggle->selectedColor = &themePalette().accent;
    if (camera)
        addView(cameraToggle);

    resetButton = button({s, 0}, UiView::TopRight, "reset", 1, false);
    addView(resetButton);
    calibrationButton = button({s, 0}, UiView::TopRight, "compasscalibration", 1, false);
    addView(calibrationButton);
    viewAngleButton = button({2 * step, 0}, UiView::TopRight, "viewangle", 1, false);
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

    createInfoViews();
}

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
    if (thumbnail)
        thumbnail->hide(0.4f);
}
