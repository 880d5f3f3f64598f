/*
 * A press-and-drag control that yields a signed offset while held and returns to 0 on release.
 * Touch handlers set the value and start the expansion, while update runs the animation and begins
 * the collapse once the finger is gone. drawSprites takes the body length, opacity and chevron
 * positions from those two quantities, expansion and value.
 */
#include "ui/overlays/UiElevationOffset.h"

#include <algorithm>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr float kDeadZone = 0.1f;
constexpr float kHalfPi = 1.5707964f;

}  // namespace

UiElevationOffset::UiElevationOffset(PointF position, Anchor anchor, SizeF size, std::string name,
                                     float buttonSize)
    : UiButton(position, anchor, size, std::move(name), false, 0.0f), buttonSize_(buttonSize) {}

float UiElevationOffset::valueAt(float centre, float finger, float height) noexcept {
    if (!(height > 0))
        return 0;
    // Full deflection is reached a quarter of the height from the centre, and above the centre is
    // positive. Subtracting the dead zone makes the value grow from 0 without a step: height 400
    // and a finger 50 pixels up give 0.5, returned as 0.4. Touch therefore reaches at most ±0.9,
    // while setValue allows ±1.
    const float v = std::clamp(4 * (centre - finger) / height, -1.0f, 1.0f);
    if (v > kDeadZone)
        return v - kDeadZone;
    if (v < -kDeadZone)
        return v + kDeadZone;
    return 0;
}

void UiElevationOffset::setFromFinger(PointF point) {
    const float v = valueAt(frame.centre().first, point.first, frame.size().height);
    if (v != value_) {
        value_ = v;
        markDirty();
    }
}

void UiElevationOffset::setValue(float value) {
    const float v = std::clamp(value, -1.0f, 1.0f);
    if (v != value_) {
        value_ = v;
        markDirty();
    }
}

void UiElevationOffset::expand() {
    // Tests the target, so a touch during the collapse reopens the body from its present size, and
    // one during the expansion does not restart it.
    if (size_.to() < 1.0f)
        size_.start(expansion(), 1.0f, kExpandSeconds, 0.0f);
}

void UiElevationOffset::onTouchDown(PointF point) {
    UiButton::onTouchDown(point);
    expand();
    setFromFinger(point);
}

void UiElevationOffset::onTouchMove(PointF point) {
    setFromFinger(point);
}

void UiElevationOffset::onClick(PointF point, double holdSeconds) {
    UiButton::onClick(point, holdSeconds);
    value_ = 0;
    markDirty();
}

void UiElevationOffset::onTouchUpOutside(PointF point, double holdSeconds) {
    UiButton::onTouchUpOutside(point, holdSeconds);
    value_ = 0;
    markDirty();
}

void UiElevationOffset::reset() {
    value_ = 0;
    markDirty();
}

void UiElevationOffset::update(double seconds) {
    // Starts at 0.99 because a start at 1 would meet this condition again on every update of the
    // delay and restart the collapse for ever. A quick tap still expands fully first, as nothing
    // collapses before expansion reaches 1.
    if (!pressed && expansion() == 1.0f)
        size_.start(0.99f, 0.0f, kCollapseSeconds, kCollapseDelay);
    if (size_.step(static_cast<float>(seconds)))
        markDirty();
    UiButton::update(seconds);
}

float UiElevationOffset::bodyLength() const noexcept {
    const float b = buttonSize_, h = frame.size().height;
    // With b 60 and h 300 the length goes from 90 when collapsed to 300 when expanded, passing 195
    // halfway.
    return 1.5f * b + (h - 1.5f * b) * expansion();
}

void UiElevationOffset::drawSprites(Texture2dRenderer& renderer, void*) {
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float a = expansion(), b = buttonSize_, h = frame.size().height;
    const float d = widgets::density(), z = zIndex;
    const float length = bodyLength();

    const Sprite& circle = atlas.find("circle80");
    renderer.setColor(withAlpha(palette.controlBackground, 0.95f * alpha * (0.5f + 0.5f * a)));
    shapes::drawPillV(renderer, backgroundViewId, circle, c, false, length, 1.0f, z + 0.01f);
    const Sprite& shadow = atlas.find("circle80shadow");
    renderer.setColor(withAlpha(palette.shadow, a * alpha));
    shapes::drawPillShadowV(renderer, backgroundViewId, shadow, c, false,
                            length + (shadow.width - 0.5f * circle.width) * 0.5f, 1.0f, z + 0.03f);

    // Both chevrons follow the value and spread apart as the body grows.
    const float spread = ((h - 1.5f * b) / 2 - 14 * d) * 0.66f;
    // Subtracted from both chevron positions below, so a positive value shifts the pair upwards
    // together: 0.4 at density 1 is about 6 pixels.
    const float k = 15.18f * d * value_;
    const Sprite& angle = atlas.find("angle");
    renderer.setColor(currentColor());
    float m[16];
    // This overload takes the horizontal coordinate first, the reverse of PointF's order.
    spriteTransform(m, c.second, c.first - 14 * d - k - spread * a, z, -kHalfPi);
    renderer.drawSpriteSdf(foregroundViewId, angle, m, {0, 0});
    spriteTransform(m, c.second, c.first + 14 * d - k + spread * a, z, kHalfPi);
    renderer.drawSpriteSdf(foregroundViewId, angle, m, {0, 0});
}
