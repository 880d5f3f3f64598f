/*
 * Aims an arrow and a degree text at a target direction. setTarget stores the peak, the per-frame
 * update turns the camera pose into a horizontal and a vertical angle, and drawing derives the
 * arrow's place from those two. The label is a member that this class serves itself, so z-index,
 * view ids, layout, glyph invalidation and alpha are all passed on by hand.
 */
#include "ui/overlays/UiShowMe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/SmallMath.h"
#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSprite.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace

UiShowMe::UiShowMe(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiButton(position, anchor, size, std::move(name), false, 0.0f),
      label_(std::make_shared<UiLabel>(position, anchor, size, "showmetext", 0, 1)) {}

UiShowMe::~UiShowMe() = default;

void UiShowMe::setZIndex(float z) {
    UiButton::setZIndex(z);
    label_->setZIndex(z);
}

void UiShowMe::setViewIds(std::uint16_t foreground, std::uint16_t background) {
    UiButton::setViewIds(foreground, background);
    label_->setViewIds(foreground, background);
}

void UiShowMe::invalidateGlyphs() {
    label_->invalidateGlyphs();
}

void UiShowMe::layout() {
    UiButton::layout();
    label_->layout();
}

bool UiShowMe::hitTest(PointF) const {
    return false;
}

void UiShowMe::prepareText(LabelTexture& labels, void* pass) {
    label_->alpha = alpha;
    label_->prepareText(labels, pass);
}

void UiShowMe::setTarget(float azimuth, float distance, float height) {
    targetAzimuth_ = azimuth;
    // The minimum of 1 keeps the second argument of atan2 in update positive, so the line of sight
    // stays between −π/2 and π/2.
    targetDistance_ = std::max(distance, 1.0f);
    targetHeight_ = height;
    markDirty();
}

float UiShowMe::targetHeight(float elevation, float distance) {
    // The upper bound lies below the largest 32-bit integer, 2147483647, so the cast that follows
    // cannot overflow.
    const float d = std::clamp(distance, 0.0f, 2.0e9f);
    return elevation - float(curvatureDrop(static_cast<std::int32_t>(d)));
}

void UiShowMe::update(float viewAzimuth, float viewAltitude, float eyeElevation,
                      float verticalFactor) {
    // fmod keeps the sign of its first argument, hence the two corrections. View 10° and target
    // 350° give −340°, then 20°: the peak is 20° to the left. View 350° and target 10° give 340°,
    // then −20°.
    float offset = std::fmod(viewAzimuth - targetAzimuth_, 2 * kPi);
    if (offset < 0)
        offset += 2 * kPi;
    if (offset > kPi)
        offset -= 2 * kPi;
    // The first term is positive for a peak below the eye: 1000 m lower at 10000 m with factor 1
    // gives about 0.1 rad.
    const float vertical =
        std::atan2((eyeElevation - targetHeight_) * verticalFactor, targetDistance_) - viewAltitude;
    if (offset == azimuthOffset_ && vertical == verticalAngle_)
        return;
    azimuthOffset_ = offset;
    verticalAngle_ = vertical;
    label_->setText(fmt::format("{0:.0f}°", std::fabs(offset) * 180 / kPi));
    markDirty();
}

float UiShowMe::arrowAngle() const noexcept {
    return std::atan2(azimuthOffset_, verticalAngle_);
}

// Must run before drawText, because the label gets its centre here. In a frame 100 wide and 300
// high r is 200, so at an arrow angle of 90° the arrow lies 200 to the right of the centre and the
// text 260.
void UiShowMe::drawSprites(Texture2dRenderer& renderer, void*) {
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float theta = arrowAngle();
    const float r = frame.size().height - frame.size().width;
    renderer.setColors(withAlpha(palette.accent, 0.95f * alpha),
                       withAlpha(palette.buttonFillTranslucent, alpha));
    float m[16];
    spriteTransform(m, c.second + r * std::sin(theta), c.first - r * std::cos(theta),
                    zIndex + 0.01f, theta);
    renderer.drawSprite(foregroundViewId, renderer.sprites()->find("show_me_large"), m, {0, 0});
    // The text sits beyond the tip, 1.3 times as far out.
    label_->setCentre(
        {c.first - 1.3f * r * std::cos(theta), c.second + 1.3f * r * std::sin(theta)});
}

void UiShowMe::drawText(TextRenderer& renderer, void* pass) {
    label_->alpha = alpha;
    label_->drawText(renderer, pass);
}
