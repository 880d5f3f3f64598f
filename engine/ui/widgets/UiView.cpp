/*
 * Keeps the state widgets share: placement, opacity, press and dirty flag. layout() turns anchor
 * and offset into the centre-based frame that the hit and touch tests use. show() and hide() start
 * a fade through fadeTo(), and update() feeds the fade's value back through the same virtual call,
 * so an override sees the steps too. A press set by touchDown() lasts until touchUp(), while
 * update() counts its duration. The drawing hooks are empty here.
 */
#include "ui/widgets/UiView.h"

#include <cmath>

#include "ui/data/ThemePalette.h"
#include "ui/widgets/WidgetMetrics.h"

// The frame is centred on the raw position until layout() applies the anchor. Colours are kept as
// pointers into the palette, so its entries must outlive the view.
UiView::UiView(PointF position, Anchor anchor, SizeF size, std::string name)
    : position(position),
      anchor(anchor),
      frame(position, size),
      name(std::move(name)),
      color(&themePalette().foreground),
      accentColor(&themePalette().accent) {}

UiView::~UiView() = default;

void UiView::setState(State newState) {
    if (newState == state)
        return;
    state = newState;
    stateListeners.fire(newState);
    dirty = true;
}

// A fade already heading for 1 is left alone, so repeated calls do not restart it; even show(0)
// then lets it finish at its own pace.
void UiView::show(float seconds) {
    if (fade.isActive() && fade.to() == 1.0f)
        return;
    fadeTo(true, 1.0f, seconds);
}

void UiView::hide(float seconds) {
    if (fade.isActive() && fade.to() == 0.0f)
        return;
    fadeTo(true, 0.0f, seconds);
}

bool UiView::isVisible() const { return alpha > 0.0f; }

void UiView::setZIndex(float z) { zIndex = z; }

void UiView::setViewIds(std::uint16_t foreground, std::uint16_t background) {
    foregroundViewId = foreground;
    backgroundViewId = background;
}

void UiView::invalidateGlyphs() {}

// Without force, an immediate change leaves a running fade active. update() relies on this to
// write each step without ending the fade.
void UiView::fadeTo(bool force, float target, float seconds) {
    if (alpha == target && !force)
        return;
    dirty = true;
    if (seconds <= 0.0f) {
        // A forced change "at once" also ends a running fade, which would
        // otherwise carry the alpha back on the next frame.
        if (force)
            fade.stop();
        alpha = target;
        return;
    }
    // A fade that is already moving keeps running from the current alpha.
    fade.start(alpha, target, seconds, 0.0f);
}

bool UiView::isDirty() const { return dirty; }

bool UiView::isChanging() const { return fade.isActive(); }

void UiView::clearDirty() { dirty = false; }

void UiView::layout() {
    const PointF origin = anchoredOrigin();
    const SizeF size = frame.size();
    // RectF takes the centre: origin (100, 20) with width 40 and height 10 gives (105, 40).
    frame = RectF({origin.first + size.height / 2, origin.second + size.width / 2}, size);
    dirty = true;
}

bool UiView::touchDown(PointF point) {
    if (!frame.contains(point))
        return false;
    holdSeconds = 0;
    pressed = true;
    onTouchDown(point);
    return true;
}

bool UiView::touchMove(PointF point) {
    if (pressed)
        onTouchMove(point);
    return pressed;
}

// A pressed view consumes the release even outside its frame, and an unpressed one refuses it, so
// a release can be offered to several views.
bool UiView::touchUp(PointF point) {
    if (!pressed)
        return false;
    // Cleared first: a hook may start the next touch or drop the view.
    pressed = false;
    if (frame.contains(point))
        onClick(point, holdSeconds);
    else
        onTouchUpOutside(point, holdSeconds);
    return true;
}

bool UiView::touchLeave(PointF point) { return touchUp(point); }

bool UiView::hover(PointF point) {
    if (!frame.contains(point))
        return false;
    onHover(point);
    return true;
}

bool UiView::queryFlag() const { return false; }

bool UiView::hitTest(PointF point) const { return isVisible() && frame.contains(point); }

std::shared_ptr<UiView> UiView::findChild(const std::string&) const { return nullptr; }

void UiView::onTouchDown(PointF) {}
void UiView::onLongPress() {}
void UiView::onTouchMove(PointF) {}
void UiView::onClick(PointF, double) {}
void UiView::onTouchUpOutside(PointF, double) {}
void UiView::onHover(PointF) {}

void UiView::update(double seconds) {
    if (fade.step(float(seconds)))
        fadeTo(false, fade.value(), 0.0f);
    if (pressed) {
        // Fires on the step that crosses the limit: from 2.99 s a 0.02 s step fires, and the next
        // starts at 3.01 and does not.
        if (holdSeconds <= kLongPressSeconds && holdSeconds + seconds > kLongPressSeconds)
            onLongPress();
        holdSeconds += seconds;
    }
}

void UiView::stepDelayedFadeOut(UiAnimation& outFade, bool& waitingForShow, double seconds) {
    // The fades mark the view changed as the alpha moves; the hold between
    // them changes nothing on screen.
    if (waitingForShow) {
        // The call that finds full alpha only ends the wait; outFade takes its first step on a
        // later call.
        if (alpha == 1.0f)
            waitingForShow = false;
    } else if (outFade.step(float(seconds))) {
        fadeTo(false, linearValue(outFade), 0.0f);
    }
}

void UiView::reset() {}
void UiView::prepareText(LabelTexture&, void*) {}
void UiView::drawSprites(Texture2dRenderer&, void*) {}
void UiView::drawHintSprites(Texture2dHintsRenderer&, void*) {}
void UiView::drawText(TextRenderer&, void*) {}
void UiView::drawLines(LineRenderer&, void*) {}
void UiView::drawPoints(PointRenderer&, void*) {}
void UiView::drawImages(ImageRenderer&, void*) {}
void UiView::drawPrimitives(PrimitiveRenderer&, void*) {}

Color UiView::currentColor() const {
    return withAlpha(state == 1 ? *accentColor : *color, alpha);
}

PointF UiView::anchoredOrigin() const {
    if (anchor > BottomRight)
        return position;
    const Display& d = widgets::display();
    const float width = float(d.width), height = float(d.height);
    const SizeF size = frame.size();
    // BottomRight is 8, so row 2 and column 2. With display height 1000, offset 10, frame height
    // 50 and bottom inset 20, the top edge is 1000 - 10 - 50 - 20 = 920. Centred axes ignore the
    // insets.
    const int row = int(anchor) / 3, column = int(anchor) % 3;
    float v = 0, h = 0;
    switch (row) {
    case 0: v = d.insetTop + position.first; break;
    case 1: v = position.first + (height - size.height) / 2; break;
    default: v = height - position.first - size.height - d.insetBottom; break;
    }
    switch (column) {
    case 0: h = d.insetLeft + position.second; break;
    case 1: h = position.second + (width - size.width) / 2; break;
    default: h = width - position.second - size.width - d.insetRight; break;
    }
    return {v, h};
}

UiView::Anchor UiView::parseAnchor(const std::string& text) {
    static const char* const codes[] = {"tl", "tc", "tr", "cl", "cc", "cr", "bl", "bc", "br"};
    for (std::uint32_t i = 0; i < 9; ++i)
        if (text == codes[i])
            return Anchor(i);
    return Centre;
}

std::array<float, 2> UiView::toClipSpace(PointF pixel) {
    const Display& d = widgets::display();
    // On a 1920 x 1080 display, (960, 270) maps to (0, 0.5); the vertical axis flips because clip
    // space points up.
    return {2.0f * pixel.first / float(d.width) - 1.0f, 1.0f - 2.0f * pixel.second / float(d.height)};
}
