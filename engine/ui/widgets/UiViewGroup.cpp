/*
 * Presents a set of child views as one view. A state change stays with the group, while depth,
 * view ids, fades, layout, updates and the drawing passes other than points are handed to the
 * children. A press goes to the first visible child that accepts it, and capturedChild then
 * receives the moves and the release; otherwise the group acts on its own frame. The group is
 * dirty or changing as soon as one child is.
 */
#include "ui/widgets/UiViewGroup.h"

UiViewGroup::UiViewGroup(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiView(position, anchor, size, std::move(name)) {}

UiViewGroup::~UiViewGroup() = default;

void UiViewGroup::setState(State newState) { UiView::setState(newState); }

bool UiViewGroup::isVisible() const { return UiView::isVisible(); }

void UiViewGroup::setZIndex(float z) {
    forEachChild([z](UiView& child) { child.setZIndex(z); });
    UiView::setZIndex(z);
}

void UiViewGroup::setViewIds(std::uint16_t foreground, std::uint16_t background) {
    forEachChild([=](UiView& child) { child.setViewIds(foreground, background); });
    UiView::setViewIds(foreground, background);
}

void UiViewGroup::invalidateGlyphs() {
    forEachChild([](UiView& child) { child.invalidateGlyphs(); });
}

// The group's own fade also arrives here: UiView::update() calls this override with each step,
// which writes the group's alpha into the children.
void UiViewGroup::fadeTo(bool force, float target, float seconds) {
    forEachChild([=](UiView& child) { child.fadeTo(force, target, seconds); });
    UiView::fadeTo(force, target, seconds);
}

bool UiViewGroup::isDirty() const {
    for (const auto& child : children)
        if (child->isDirty())
            return true;
    return UiView::isDirty();
}

bool UiViewGroup::isChanging() const {
    for (const auto& child : children)
        if (child->isChanging())
            return true;
    return UiView::isChanging();
}

void UiViewGroup::clearDirty() {
    forEachChild([](UiView& child) { child.clearDirty(); });
    UiView::clearDirty();
}

void UiViewGroup::layout() {
    // A plain child places itself from the display's edges, not from the group's frame.
    forEachChild([](UiView& child) { child.layout(); });
    UiView::layout();
}

bool UiViewGroup::touchDown(PointF point) {
    // A copy, because a child's touch hook may add or remove children.
    const auto snapshot = children;
    // Children are tried in list order, so where two overlap the earlier one is asked first.
    for (const auto& child : snapshot) {
        if (child->isVisible() && child->hitTest(point) && child->touchDown(point)) {
            capturedChild = child;
            return true;
        }
    }
    // Drops the capture of an earlier press, or moves would still go to that child.
    capturedChild.reset();
    return UiView::touchDown(point);
}

bool UiViewGroup::touchMove(PointF point) {
    if (auto child = capturedChild)
        return child->touchMove(point);
    return UiView::touchMove(point);
}

bool UiViewGroup::touchUp(PointF point) {
    // The capture outlasts the release until the next touchDown(); a plain child refuses a second
    // release because its pressed flag is already cleared.
    if (auto child = capturedChild)
        return child->touchUp(point);
    return UiView::touchUp(point);
}

bool UiViewGroup::touchLeave(PointF point) { return touchUp(point); }

bool UiViewGroup::hover(PointF point) { return UiView::hover(point); }

bool UiViewGroup::queryFlag() const { return false; }

bool UiViewGroup::hitTest(PointF point) const {
    // A visible child counts even outside the group's own frame.
    for (const auto& child : children)
        if (child->isVisible() && child->hitTest(point))
            return true;
    return UiView::hitTest(point);
}

std::shared_ptr<UiView> UiViewGroup::findChild(const std::string& childName) const {
    // Direct children only; nested groups are not searched.
    for (const auto& child : children)
        if (child->name == childName)
            return child;
    return nullptr;
}

void UiViewGroup::update(double seconds) {
    // Children step first, so in a frame where the group fades, its value is written last and
    // overrides theirs.
    forEachChild([seconds](UiView& child) { child.update(seconds); });
    UiView::update(seconds);
}

void UiViewGroup::reset() {
    forEachChild([](UiView& child) { child.reset(); });
}

void UiViewGroup::prepareText(LabelTexture& labels, void* pass) {
    forEachVisibleChild([&](UiView& child) { child.prepareText(labels, pass); });
}

void UiViewGroup::drawSprites(Texture2dRenderer& renderer, void* pass) {
    forEachVisibleChild([&](UiView& child) { child.drawSprites(renderer, pass); });
}

void UiViewGroup::drawHintSprites(Texture2dHintsRenderer& renderer, void* pass) {
    forEachVisibleChild([&](UiView& child) { child.drawHintSprites(renderer, pass); });
}

void UiViewGroup::drawText(TextRenderer& renderer, void* pass) {
    forEachVisibleChild([&](UiView& child) { child.drawText(renderer, pass); });
}

void UiViewGroup::drawLines(LineRenderer& renderer, void* pass) {
    forEachVisibleChild([&](UiView& child) { child.drawLines(renderer, pass); });
}

// Points are not forwarded, so this pass ends at the group.
void UiViewGroup::drawPoints(PointRenderer&, void*) {}

void UiViewGroup::drawImages(ImageRenderer& renderer, void* pass) {
    forEachVisibleChild([&](UiView& child) { child.drawImages(renderer, pass); });
}

void UiViewGroup::drawPrimitives(PrimitiveRenderer& renderer, void* pass) {
    forEachVisibleChild([&](UiView& child) { child.drawPrimitives(renderer, pass); });
}
