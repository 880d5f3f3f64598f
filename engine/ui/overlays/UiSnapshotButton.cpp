/*
 * Draws a round button whose icon angle comes from one timed animation. startAnimation launches
 * it, update steps it and requests redraws, and iconAngle folds its signed value into the angle
 * that drawSprites uses.
 */
#include "ui/overlays/UiSnapshotButton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiSprite.h"

UiSnapshotButton::UiSnapshotButton(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiButton(position, anchor, size, std::move(name), false, 0.0f) {}

void UiSnapshotButton::startAnimation() {
    // From the start of the swing even when one is running.
    turn_.stop();
    // Both ends of the range show the same 135°, so a new swing after a finished one starts
    // without a jump.
    turn_.start(-kSwing, kSwing, kSwingSeconds, 0.0f);
    markDirty();
}

float UiSnapshotButton::iconAngle() const noexcept {
    constexpr float kTurn = 2 * std::numbers::pi_v<float>;
    // The absolute value makes the icon swing back: −2.356 gives 135°, 0 gives 0° and +2.356 gives
    // 135° again.
    const float a = std::fmod(std::fabs(turn_.value()), kTurn);
    return a < 0 ? a + kTurn : a;
}

void UiSnapshotButton::update(double seconds) {
    if (turn_.step(static_cast<float>(seconds)))
        markDirty();
    UiButton::update(seconds);
}

void UiSnapshotButton::drawSprites(Texture2dRenderer& renderer, void*) {
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    shapes::drawRoundButtonBack(renderer, backgroundViewId, c,
                                std::min(frame.size().width, frame.size().height),
                                withAlpha(palette.controlBackground, 0.95f * alpha),
                                withAlpha(palette.shadow, alpha), zIndex);
    float m[16];
    renderer.setColor(withAlpha(currentColor(), alpha));
    spriteTransform(m, c.second, c.first, zIndex, iconAngle());
    renderer.drawSpriteSdf(foregroundViewId, renderer.sprites()->find(iconName), m, {0, 0});
}
