#include "ui/overlays/UiGpsButton.h"

#include <cmath>
#include <numbers>

#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace

UiGpsButton::UiGpsButton(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiButton(position, anchor, size, std::move(name), true, 0.0f) {}

void UiGpsButton::setPositioning(int positioning) {
    if (positioning == positioning_)
        return;
    if (positioning == Searching)
        highlight_.start(0.0f, 1.0f, 0.5f, 0.5f);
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
    if (highlight_.step(static_cast<float>(seconds)))
        markDirty();
    if (positioning_ != Idle || iconAngle_ < targetAngle_) {
        iconAngle_ += kTurnRate * static_cast<float>(seconds);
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

void UiGpsButton::drawSprites(Texture2dRenderer& renderer, void* pass) {
    UiButton::drawSprites(renderer, pass);
    const Sprite& icon = renderer.sprites()->find("gps");
    const float c = std::cos(iconAngle_), s = std::sin(iconAngle_);
    const PointF centre = frame.centre();
    const float transform[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0,
                                 centre.second, centre.first, zIndex, 1};
    renderer.setColor(currentColor());
    renderer.drawSpriteSdf(foregroundViewId, icon, transform, {0, 0});
}
