/*
 * Animates a swinging gesture hint through one or two swing cycles, an optional rotation and then
 * its own hiding. show() resets the run, update() advances phase_ and decides what follows a
 * finished cycle, and drawSprites() turns the phase into an offset or an angle through swing().
 * Points hold the vertical coordinate in first and the horizontal one in second, which matters
 * wherever an offset is added.
 */
#include "ui/dialogs/UiImageAdjustmentHint.h"

#include <cmath>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCycle = 3 * kPi;

}  // namespace

UiImageAdjustmentHint::UiImageAdjustmentHint(PointF position, Anchor anchor, SizeF size,
                                             std::string name)
    : UiViewGroup(position, anchor, size, std::move(name)),
      textLabel_(std::make_shared<UiLabel>(position, anchor, size, "text", 0, 1)) {
    addChild(textLabel_);
}

// Starts the run over at phase 0, where swing() is 0 and the icon is centred. The choice made by
// setWithRotation() is left alone and so holds across calls. An empty text takes the label to
// alpha 0 at once.
void UiImageAdjustmentHint::show(const std::string& text, bool singleDirection, bool still,
                                 float fadeInSeconds) {
    rotating_ = false;
    phase_ = 0;
    cycleCount_ = 0;
    singleDirection_ = singleDirection;
    still_ = still;
    hasText_ = !text.empty();
    UiViewGroup::show(fadeInSeconds);
    textLabel_->setText(text);
    if (!text.empty())
        textLabel_->show(0.25f);
    else
        textLabel_->fadeTo(true, 0.0f, 0.0f);
}

void UiImageAdjustmentHint::fadeTo(bool force, float target, float seconds) {
    if (hasText_)
        textLabel_->fadeTo(force, target, seconds);
    UiView::fadeTo(force, target, seconds);
}

void UiImageAdjustmentHint::setWithRotation(bool withRotation) {
    if (withRotation == withRotation_)
        return;
    withRotation_ = withRotation;
    markDirty();
}

void UiImageAdjustmentHint::layout() {
    UiViewGroup::layout();
    const PointF centre = frame.centre();
    textLabel_->frame = RectF({centre.first + 80 * widgets::textScale(), centre.second},
                              frame.size());
}

bool UiImageAdjustmentHint::hitTest(PointF) const { return false; }

void UiImageAdjustmentHint::update(double seconds) {
    // The swing runs only once the hint is fully shown.
    if (isVisible() && alpha == 1.0f && !still_) {
        // At 1.75π a second, a cycle of 3π takes 3 / 1.75, about 1.71 seconds. A still hint skips
        // this, so it stays centred and does not hide itself.
        phase_ += static_cast<float>(seconds * 1.75 * kPi);
        if (rotating_) {
            if (phase_ >= kCycle)
                hide(0.4f);
        } else if (phase_ >= kCycle) {
            // The restart at 0 also lets a following rotation begin at angle 0; that rotation then
            // lasts one more full cycle.
            phase_ = 0;
            ++cycleCount_;
            if (cycleCount_ == (singleDirection_ ? 1 : 2)) {
                if (withRotation_)
                    rotating_ = true;
                else
                    hide(0.4f);
            }
        }
        markDirty();
    }
    UiViewGroup::update(seconds);
}

// Three cosine pieces that meet without a jump: both neighbours give 1 at π and -1 at 2π, and the
// last piece returns to 0 at 3π, where the next cycle begins.
float UiImageAdjustmentHint::swing(double phase) {
    double b = std::fmod(phase, kCycle);
    if (b < 0)
        b += kCycle;
    if (b < kPi)
        return static_cast<float>(0.5 + 0.5 * std::cos(b + kPi));
    if (b < 2 * kPi)
        return static_cast<float>(std::cos(b + kPi));
    return static_cast<float>(0.5 * std::cos(b + kPi) - 0.5);
}

void UiImageAdjustmentHint::drawSprites(Texture2dRenderer& renderer, void* pass) {
    UiViewGroup::drawSprites(renderer, pass);
    const float c = swing(phase_);
    PointF offset{0, 0};
    if (!rotating_) {
        const float g = c * 30 * widgets::textScale();
        // Even cycles swing horizontally and odd ones vertically at half the reach: 30 against 15
        // at a text scale of 1.
        offset = cycleCount_ % 2 == 0 ? PointF{0, g} : PointF{g * 0.5f, 0};
    }
    const PointF centre = frame.centre();
    const PointF at{centre.first + offset.first, centre.second + offset.second};
    const SpritesTexture& atlas = *renderer.sprites();
    renderer.setColor(withAlpha(*themePalette().members()[10], alpha * 0.95f));
    shapes::drawSpriteScaled(renderer, backgroundViewId, atlas.find("circle80"), at, 1.5f,
                     zIndex + 0.01f);
    renderer.setColor(currentColor());
    const Sprite& icon = atlas.find("cameraadjustment");
    const float angle = rotating_ ? c * 0.66f : 0.0f;
    const PointF iconAt = rotating_ ? centre : at;
    const float cs = std::cos(angle), sn = std::sin(angle);
    // The translation fills the last row as x, y, z, hence second before first.
    const float transform[16] = {cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0,
                                 iconAt.second, iconAt.first, zIndex, 1};
    renderer.drawSpriteSdf(foregroundViewId, icon, transform, {0, 0});
}
