#include "ui/overlays/UiGps.h"

#include <cmath>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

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
    shapes::drawRoundButtonBack(renderer, backgroundViewId, c, disc,
                                withAlpha(palette.shadow, alpha), zIndex);
    float m[16];
    renderer.setColor(iconColor());
    const bool turning = isTurning();
    spriteTransform(m, c.second, c.first, zIndex, turning ? iconAngle_ : 0.0f);
    renderer.drawSpriteSdf(foregroundViewId, atlas.find(turning ? iconName : std::string("gps")), m,
                           {0, 0});
}

// ---- the group ------------------------------------------------------------------------------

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
    for (const auto& child : children) {
        const SizeF s = child->frame.size();
        child->frame = RectF({g.bottom() - child->position.first - s.height / 2,
                              g.right() - child->position.second - s.width / 2},
                             s);
    }
}
