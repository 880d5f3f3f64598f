/*
 * Turns a button's icon according to a positioning state. setPositioning stores the state and, on
 * a change to idle, picks the angle to stop at; update advances the angle by elapsed time until
 * isTurning is false, and drawSprites reads the same state for disc, colour and icon. The icon
 * only comes to rest if update keeps being called after the change to idle.
 */
#include "ui/overlays/UiGpsButton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiSprite.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace

UiGpsButton::UiGpsButton(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiButton(position, anchor, size, std::move(name), false, 0.0f) {
    highlight_.setEndPoints(0.0f, 1.0f);
}

void UiGpsButton::setPositioning(int positioning) {
    if (positioning == positioning_)
        return;
    if (positioning == Searching)
        highlight_.start(0.0f, 1.0f, 0.5f, 0.5f);
    // An icon at 2.0 rad is past π/2, so it gets the target π and needs about 0.76 s more at 1.5
    // rad/s. An icon still at 0 turns on to π/2. A target left from an earlier stop doesn't
    // matter, because each change to idle sets a new one.
    if (positioning == Idle) {
        // Rest where the symmetric icon looks as it does at 0.
        targetAngle_ = iconAngle_ > 1.5f * kPi ? 2 * kPi
                       : iconAngle_ > kPi      ? 1.5f * kPi
                       : iconAngle_ > kPi / 2  ? kPi
                                               : kPi / 2;
    }
    positioning_ = positioning;
    markDirty();
}

void UiGpsButton::update(double seconds) {
    highlight_.step(static_cast<float>(seconds));
    if (isTurning()) {
        iconAngle_ += kTurnRate * static_cast<float>(seconds);
        // This check must come before the wrap below. With the target 2π, a step from 6.27 to 6.30
        // would otherwise wrap to about 0.02, below the target, and the icon would go round once
        // more.
        if (positioning_ == Idle && iconAngle_ >= targetAngle_) {
            iconAngle_ = 0;
            targetAngle_ = 0;
        }
        if (iconAngle_ >= 2 * kPi)
            iconAngle_ = std::fmod(iconAngle_, 2 * kPi);
        markDirty();
    }
    UiButton::update(seconds);
}

Color UiGpsButton::iconColor() const {
    if (positioning_ == Searching || highlight_.isActive())
        return withAlpha(*accentColor, alpha);
    return currentColor();
}

void UiGpsButton::drawSprites(Texture2dRenderer& renderer, void*) {
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const Color disc =
        positioning_ == Searching
            ? withAlpha(palette.accentBackground, alpha)
            : blendColor(withAlpha(palette.controlBackground, 0.95f), palette.accentBackground);
    shapes::drawRoundButtonBack(renderer, backgroundViewId, c,
                                std::min(frame.size().width, frame.size().height), disc,
                                withAlpha(palette.shadow, alpha), zIndex);
    float m[16];
    renderer.setColor(iconColor());
    const bool turning = isTurning();
    spriteTransform(m, c.second, c.first, zIndex, turning ? iconAngle_ : 0.0f);
    renderer.drawSpriteSdf(foregroundViewId, atlas.find(turning ? iconName : std::string("gps")), m,
                           {0, 0});
}
