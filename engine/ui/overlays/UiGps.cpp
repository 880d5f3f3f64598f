/*
 * Puts a round button and an accuracy toast into one group and places both itself. The constructor
 * stores each child's offset, and layout turns those offsets into frames each time the group is
 * laid out.
 */
#include "ui/overlays/UiGps.h"

#include "ui/data/ThemePalette.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/WidgetMetrics.h"

float UiGps::toastHeight() {
    return (widgets::fontSizeSetting() == 2 ? 14.0f : 12.0f) * widgets::density();
}

UiGps::UiGps(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiViewGroup(position, anchor, size, std::move(name)) {
    const float w = size.width, f = toastHeight();
    button_ = std::make_shared<UiGpsButton>(PointF{0, 0}, BottomRight, SizeF{w, w}, "gps");
    accuracy_ = std::make_shared<UiAnimatedLabel>(PointF{size.height - 1.5f * f, 0}, BottomRight,
                                                  SizeF{w, f}, "gpsaccuaracy", 1, 1);
    accuracy_->backgroundColor = &themePalette().controlBackground;
    accuracy_->backgroundMode = 1;
    accuracy_->fitToText = false;
    accuracy_->fadeTo(true, 0.0f, 0.0f);
    addChild(button_);
    addChild(accuracy_);
}

void UiGps::layout() {
    UiViewGroup::layout();
    // The children's positions are offsets from the group's bottom-right corner.
    const RectF& g = frame;
    // The base layout runs first, since this loop replaces the children's frames and keeps only
    // their sizes. An offset separates the bottom-right corners: the toast's height − 1.5 f puts
    // its bottom edge at top + 1.5 f and its top edge at top + 0.5 f.
    for (const auto& child : children) {
        const SizeF s = child->frame.size();
        child->frame = RectF({g.bottom() - child->position.first - s.height / 2,
                              g.right() - child->position.second - s.width / 2},
                             s);
    }
}
