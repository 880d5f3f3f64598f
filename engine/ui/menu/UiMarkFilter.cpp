/*
 * Draws a pill-shaped bar of mark-group toggles and turns their checked flags into one bit mask
 * for the filter listeners. `makeFilterItems` supplies the groups and `setItems` gives them
 * buttons and labels, which has to happen before `setCount` or `setFilterMask` can show anything.
 * A toggle's checked listener leads to `onItemToggled`, which rebuilds `mask` from the buttons.
 * `setFilterMask` and `onReset` change the toggles one by one and so cause intermediate reports on
 * the way.
 */
#include "ui/menu/UiMarkFilter.h"

#include <algorithm>

#include "poi/POIMark.h"
#include "ui/data/ThemePalette.h"
#include "ui/menu/MenuToggles.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr float kPanelOpacity = 0.98f;

}  // namespace

UiMarkFilter::FilterItem::FilterItem(std::uint32_t group, std::string name)
    : group(group), name(std::move(name)) {}

UiMarkFilter::UiMarkFilter(PointF position, Anchor anchor, SizeF size, std::string name,
                           float step, float gap)
    : UiViewGroup(position, anchor, size, std::move(name)), step(step), gap(gap) {
    const float s = std::min(size.width, size.height);
    resetButton = std::make_shared<UiButton>(position, anchor, SizeF{s, s}, "reset", true, 0.0f);
    resetButton->alternateColors = true;
    // The listener checks this lifetime token before it touches `this`, so a click after the bar
    // is gone does nothing.
    const auto alive = lifetime();
    resetButton->clickListeners += [this, alive](const TouchEvent&) {
        if (!alive.expired())
            onReset();
    };
    addChild(resetButton);
}

UiMarkFilter::~UiMarkFilter() = default;

std::vector<std::shared_ptr<UiMarkFilter::FilterItem>> UiMarkFilter::makeFilterItems() {
    std::vector<std::shared_ptr<FilterItem>> made;
    for (const POIMarkGroup group : markGroupOrder)
        made.push_back(std::make_shared<FilterItem>(std::uint32_t(group),
                                                    POIMark::groupIconFor(group)));
    return made;
}

void UiMarkFilter::setItems(const std::vector<std::shared_ptr<FilterItem>>& newItems) {
    if (!items.empty() || &newItems == &items)
        return;
    items = newItems;
    std::erase(items, nullptr);
    const float h = frame.size().height;
    const auto alive = lifetime();
    for (const auto& item : items) {
        item->button = std::make_shared<UiToggleButton>(position, BottomLeft, SizeF{h, h},
                                                        item->name, true);
        item->button->setZIndex(zIndex);
        item->button->setViewIds(foregroundViewId, backgroundViewId);
        item->button->toggleListeners += [this, alive](bool checked) {
            if (!alive.expired())
                onItemToggled(checked);
        };
        item->label = std::make_shared<UiLabel>(position, BottomLeft,
                                                SizeF{30 * widgets::density(), h},
                                                "label_" + item->name, 1, 0);
        item->label->setZIndex(zIndex);
        item->label->setViewIds(foregroundViewId, backgroundViewId);
        addChild(item->button);
        addChild(item->label);
    }
    layout();
}

void UiMarkFilter::layout() {
    UiViewGroup::layout();
    const PointF c = frame.centre();
    const float density = widgets::density();
    const float rowWidth = (step + gap) * float(items.size()) + gap;
    // Points are {vertical, horizontal}. The toggles sit left in their slots, each with its count
    // to the right: with step 50, gap 10 and four items the row is 250 wide and the toggle centres
    // lie at -85, -25, 35 and 95 from the middle.
    float x = c.second - rowWidth / 2 + step - gap;
    for (const auto& item : items) {
        item->button->layout();
        item->button->setCentre({c.first, x});
        item->label->layout();
        item->label->setCentre({c.first + 10 * density, x + step - 14 * density});
        x += step + gap;
    }
    resetButton->setCentre({c.first - 0.8f * frame.size().height, c.second});
}

void UiMarkFilter::drawSprites(Texture2dRenderer& renderer, void* pass) {
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const Sprite& circle = atlas.find("circle80");
    const Sprite& shadow = atlas.find("circle80shadow");
    // One gap longer than the row in `layout`: 260 for four items at step 50 and gap 10.
    const float length = (step + gap) * float(items.size()) + 2 * gap;
    const PointF c = frame.centre();
    renderer.setColor(withAlpha(palette.controlBackground, kPanelOpacity * alpha));
    shapes::drawPillH(renderer, backgroundViewId, circle, c, false, length, 1.0f, zIndex + 0.01f);
    renderer.setColor(withAlpha(palette.shadow, alpha));
    shapes::drawPillShadowH(renderer, backgroundViewId, shadow, c, false,
                            length + (shadow.width - circle.width / 2) / 2, 1.0f, zIndex + 0.03f);
    UiViewGroup::drawSprites(renderer, pass);
}

void UiMarkFilter::setCount(std::uint32_t group, int count) {
    for (const auto& item : items)
        if (item->group == group && item->label)
            item->label->setText(count < 0 ? std::string() : std::to_string(count));
}

void UiMarkFilter::setFilterMask(int newMask) {
    // A filter listener may release the bar in mid-loop; this reference keeps it and `items` alive
    // until the end.
    const auto keep = weak_from_this().lock();
    // Each change fires `onItemToggled`: going from 1 to 6 reports 0, 2 and 6.
    for (const auto& item : items)
        if (item->button)
            menutoggles::setChecked(*item->button, (std::uint32_t(newMask) & item->group) != 0);
    // `onItemToggled` may have overwritten `mask` with the toggles' bits alone, so the full value
    // is stored last: 17 keeps its 16 though the toggles give 1. This store is not reported.
    mask = newMask;
}

void UiMarkFilter::onItemToggled(bool) {
    // Rebuilt from all buttons; `setChecked` sets the flag before it fires, so the new state is
    // counted.
    int checkedMask = 0;
    for (const auto& item : items)
        if (item->button && item->button->checked)
            checkedMask |= int(item->group);
    mask = checkedMask;
    filterListeners.fire(mask);
}

void UiMarkFilter::onReset() {
    const auto keep = weak_from_this().lock();
    mask = 0;
    for (const auto& item : items)
        if (item->button)
            menutoggles::setChecked(*item->button, false);
    // Fires even if no toggle was checked. From mask 5 the listeners get 4, then 0 from the last
    // uncheck, then this 0.
    filterListeners.fire(mask);
}
