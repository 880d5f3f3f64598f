#include "ui/views/BaseView.h"

#include <algorithm>

#include "core/ScreenViews.h"
#include "ui/labels/UiPOIAmenities.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"

namespace {

struct LayoutValues {
    float buttonSize = 80.0f;
    float buttonPadding = 20.0f;
};

LayoutValues& layoutValues() {
    static LayoutValues values;
    return values;
}

constexpr std::uint16_t kLabelForeground = 15;
constexpr std::uint16_t kLabelBackground = 14;
constexpr float kLabelDepth = 0.6f;

}  // namespace

float BaseViewLayout::popupWidth() const noexcept {
    return std::min(500.0f * density, width - 2.0f * cell());
}

float BaseViewLayout::sliderWidth() const noexcept {
    if (portrait)
        return popupWidth();
    return std::min(500.0f * density, width - 2.0f * (3.0f * buttonPadding + 2.0f * buttonSize));
}

double BaseViewLayout::dateTimeOffset() const noexcept {
    return -(2.4 * static_cast<double>(buttonPadding) + static_cast<double>(sliderWidth()) / 2.0);
}

float BaseViewLayout::hintWidth() const noexcept {
    return std::min(500.0f * density, width - 154.0f * density);
}

float BaseViewLayout::hintOffset() const noexcept {
    return (portrait ? 4.0f : 2.0f) * buttonSize + 2.5f * buttonPadding;
}

float BaseViewLayout::dateTimeRoom() const noexcept {
    const float p = buttonPadding, b = buttonSize;
    const float x = portrait ? std::min(500.0f * density, width - 2.0f * (3.0f * p + b))
                             : std::min(500.0f * density, width - 2.0f * (5.0f * p + 2.0f * b));
    return width - x - 2.0f * (3.0f * p + 2.0f * b);
}

BaseView::BaseView(WidgetGraphics* graphics) : UiViewController(graphics) {}

BaseView::~BaseView() = default;

void BaseView::setLayoutValues(float buttonSize, float buttonPadding) {
    layoutValues() = {buttonSize, buttonPadding};
}

BaseViewLayout BaseView::currentLayout() const {
    const Display& display = currentDisplay();
    const Display& screen = screenDisplay();
    BaseViewLayout layout;
    layout.width = static_cast<float>(display.width);
    layout.height = static_cast<float>(display.height);
    layout.density = display.density;
    layout.buttonSize = layoutValues().buttonSize;
    layout.buttonPadding = layoutValues().buttonPadding;
    layout.portrait = screen.width < screen.height;
    return layout;
}

void BaseView::init() { setPoiManager(std::make_shared<UiPOIManager>()); }

void BaseView::setPoiManager(std::shared_ptr<UiPOIManager> manager) {
    UiViewController::init();
    poiManager_ = std::move(manager);
    peakLabels_ = std::make_shared<UiPeakLabels>(poiManager_, "PeakLabels");
    poiAmenities_ = std::make_shared<UiPOIAmenities>(poiManager_, "PoiAmenities");
    for (const std::shared_ptr<UiPOIs>& layer :
         {std::static_pointer_cast<UiPOIs>(peakLabels_), std::static_pointer_cast<UiPOIs>(poiAmenities_)}) {
        layer->setViewIds(kLabelForeground, kLabelBackground);
        layer->setZIndex(kLabelDepth);
        addView(layer);
    }
}

void BaseView::layout() {}

void BaseView::update(double seconds) {
    UiViewController::update(seconds);
    if (poiManager_)
        poiManager_->animate(seconds);
}

void BaseView::setState(int state) {
    UiViewController::setState(state);
    // Leaving the ordinary state (except for the sliders-only state 1) drops
    // the selection, and with it the highlighted label.
    if (state != 1 && poiManager_)
        poiManager_->clearSelection();
}

bool BaseView::isAnimating() const {
    if (UiViewController::isAnimating())
        return true;
    if (!poiManager_)
        return false;
    for (const UiVisiblePOIs* set :
         {static_cast<const UiVisiblePOIs*>(&poiManager_->peakLabels()),
          static_cast<const UiVisiblePOIs*>(&poiManager_->poiLabels())}) {
        if (set->isDirty())
            return true;
        for (const auto& [poi, entry] : set->activeMap())
            if (entry->fading())
                return true;
    }
    return poiManager_->peakLabels().bandAnimation().isActive();
}

std::shared_ptr<POI> BaseView::labelAt(PointF point, float tolerance, float width,
                                       float height) const {
    if (peakLabels_)
        if (auto poi = peakLabels_->labelAt(point, tolerance, width, height))
            return poi;
    return poiAmenities_ ? poiAmenities_->labelAt(point, tolerance, width, height) : nullptr;
}
