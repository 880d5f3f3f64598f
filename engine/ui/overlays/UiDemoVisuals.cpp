/*
 * Shows one demo figure at a movable pointer, with a caption beside it. setText picks the figure
 * and recentres the pointer, moveTo and setAngle steer it, and update advances the glide and moves
 * the caption along. drawSprites then derives every position from the same pointer and angle, so
 * figure and caption stay matched. Offsets and points are (vertical, horizontal) pixels.
 */
#include "ui/overlays/UiDemoVisuals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/labels/SpriteTransform.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

/// Caption size in points before layout widens it.
constexpr SizeF kCaptionPoints{200.0f, 20.0f};
/// The caption's distance from the pointer: vertical and horizontal half axes.
constexpr float kCaptionVertical = 38.0f;
constexpr float kCaptionHorizontal = 26.0f;
/// Logo scale relative to its sprite.
constexpr float kLogoScale = 1.25f;

/// A sprite turned by `angle` (radians, clockwise on the screen) and scaled
/// by (sx, sy), centred at `at`.
void drawTurned(Texture2dRenderer& r, gfx::ViewId view, const Sprite& sprite, PointF at,
                float angle, float sx, float sy, float z, bool sdf) {
    const float c = std::cos(angle), s = std::sin(angle);
    float transform[16];
    // The scale is applied along the sprite's own axes before the turn, so unequal sx and sy
    // stretch the artwork without skewing it.
    spriteTransform(transform, at, c * sx, s * sx, -s * sy, c * sy, z);
    if (sdf)
        r.drawSpriteSdf(view, sprite, transform, {0, 0});
    else
        r.drawSprite(view, sprite, transform, {0, 0});
}

}  // namespace

UiDemoVisuals::UiDemoVisuals(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiDialog(position, anchor, size, std::move(name), false, false) {
    const float d = widgets::density();
    caption_ = std::make_shared<UiLabel>(PointF{0, 0}, Centre,
                                         SizeF{kCaptionPoints.width * d, kCaptionPoints.height * d},
                                         "text", 3, 1);
    caption_->color = &themePalette().attention;
    caption_->backgroundColor = &themePalette().labelOutline;
    caption_->backgroundMode = 1;
    caption_->fitToText = true;
    caption_->setMultiline(false);
    addChild(caption_);
}

UiDemoVisuals::~UiDemoVisuals() = default;

PointF UiDemoVisuals::pointer() const noexcept {
    const PointF c = frame.centre();
    return {c.first + offset_.first, c.second + offset_.second};
}

void UiDemoVisuals::placeCaption() {
    const float d = widgets::density();
    const PointF p = pointer();
    // At angle 0 the caption is 38 points below the pointer, at π/2 it is 26 points to the left.
    // The signs are the reverse of those for the arrow in drawSprites, which keeps the two on
    // opposite sides.
    const PointF centre{p.first + kCaptionVertical * d * std::cos(angle_),
                        p.second - kCaptionHorizontal * d * std::sin(angle_)};
    if (caption_->frame.centre() != centre) {
        caption_->setCentre(centre);
        caption_->markDirty();
    }
}

void UiDemoVisuals::layout() {
    UiDialog::layout();
    const float d = widgets::density();
    // Density 2 on a 1080-pixel screen gives min(1000, 1080 - 268) = 812. On a very narrow screen
    // the difference can be negative, hence the clamp to 0 below.
    const float width = std::min(500.0f * d, widgets::screenWidth() - 134.0f * d);
    caption_->setSize({std::max(width, 0.0f), caption_->frame.size().height});
    caption_->layout();
    placeCaption();
}

void UiDemoVisuals::update(double seconds) {
    if (movement_.step(static_cast<float>(seconds))) {
        offset_ = movement_.value();
        markDirty();
    }
    // Runs on every update, not just during a glide, because setText, setAngle and an immediate
    // moveTo change the pointer or angle without moving the caption themselves.
    placeCaption();
    UiDialog::update(seconds);
}

void UiDemoVisuals::setText(int kind, const std::string& text) {
    kind_ = kind;
    // The length is in bytes, so characters that take several bytes in UTF-8 reach the limit
    // sooner. 25 bytes still get style 3, 26 get style 0.
    caption_->setFontStyle(text.size() < kLongCaptionBytes ? 3 : 0);
    caption_->setText(text);
    caption_->invalidateGlyphs();
    // Back to the centre, and a glide still under way no longer applies.
    movement_.stop();
    offset_ = {0.0f, 0.0f};
    markDirty();
}

void UiDemoVisuals::moveTo(PointF target, float seconds) {
    if (target == offset_)
        return;
    if (seconds <= 0.0f) {
        movement_.stop();
        offset_ = target;
        markDirty();
        return;
    }
    // Starts from the present offset, so a new target given during a glide bends the path without
    // a jump.
    movement_.start(offset_, target, seconds, 0.0f);
}

void UiDemoVisuals::setAngle(float radians) {
    if (radians == angle_)
        return;
    angle_ = radians;
    markDirty();
}

void UiDemoVisuals::drawSprites(Texture2dRenderer& renderer, void* pass) {
    UiDialog::drawSprites(renderer, pass);
    const SpritesTexture& atlas = *renderer.sprites();
    const PointF p = pointer();
    const float w = frame.size().width;
    const float h = frame.size().height;
    const float z = zIndex;
    const auto& palette = themePalette();
    switch (kind_) {
    case Arrow: {
        renderer.setColor(withAlpha(kArrowColor, alpha));
        // The arrow's centre lies h - w from the pointer: a size of 80 by 136 gives 56, straight
        // above at angle 0 and to the right at π/2. If h equals w it sits on the pointer itself.
        const PointF at{p.first - (h - w) * std::cos(angle_), p.second + (h - w) * std::sin(angle_)};
        drawTurned(renderer, foregroundViewId, atlas.find("arrow_large"), at,
                   angle_ - std::numbers::pi_v<float> / 2, 1.0f, 1.0f, z, true);
        break;
    }
    case Tap: {
        renderer.setColor(withAlpha(kArrowColor, kTapAlpha * alpha));
        // The sprite is the top-left quarter of a ring centred on its
        // bottom-right corner: four turned copies around p close the ring.
        const Sprite& ring = atlas.find("circle80shadow");
        shapes::drawCircleShadow(renderer, foregroundViewId, ring, p,
                                 {1.5f * ring.width, 1.5f * ring.height}, 1.0f, z);
        break;
    }
    case Cover:
    case Intro:
    case Ending: {
        const Sprite& square = atlas.find("square");
        renderer.setColor(withAlpha(palette.labelOutline, alpha));
        // The square is centred on the pointer, not on the screen, so it is made twice the screen
        // size to reach every edge from any pointer position on the screen. A 10-pixel sprite on a
        // 1000-pixel width gets scale 200. max avoids dividing by a zero sprite size.
        drawTurned(renderer, foregroundViewId, square, p, 0.0f,
                   2.0f * widgets::screenWidth() / std::max(square.width, 1.0f),
                   2.0f * widgets::screenHeight() / std::max(square.height, 1.0f), z - 0.05f,
                   false);
        if (kind_ != Cover) {
            renderer.setColor(withAlpha(palette.foreground, alpha));
            drawTurned(renderer, foregroundViewId, atlas.find("orvanta_small"), p, 0.0f,
                       kLogoScale, kLogoScale, z - 0.06f, true);
        }
        break;
    }
    // The remaining kinds add no sprite here; setText accepts any int, so unknown values end up
    // here too.
    default:
        break;
    }
}
