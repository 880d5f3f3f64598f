/*
 * Draws a fraction as a filled pill on a track, and adds a few integer grid point helpers that the
 * bar does not use. setProgress() records the target and moves the fill, update() steps it, and
 * drawSprites() reads the fill's current value, not the target.
 */
#include "ui/widgets/UiProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"

namespace {
constexpr float kRiseSeconds = 0.01f;
}

UiProgressBar::UiProgressBar(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiView(position, anchor, size, std::move(name)) {}

void UiProgressBar::show(float seconds) {
    // Checked before the base show(), which may change the answer; a bar already in view keeps its
    // fill.
    if (!isVisible()) {
        target = 0;
        fill.stop();
        fill.setEndPoints(0, 0);
    }
    UiView::show(seconds);
}

void UiProgressBar::setProgress(float value) {
    if (value == target)
        return;
    target = value;
    const float current = linearValue(fill);
    if (value < current) {
        fill.stop();
        fill.setEndPoints(value, value);
    } else {
        fill.start(current, value, kRiseSeconds, 0.0f);
    }
    dirty = true;
}

bool UiProgressBar::isAnimating() const {
    const bool moving = fill.isActive();
    // setProgress() leaves the target and the fill's end value equal, so after it the first case
    // applies.
    return target == fill.to() ? moving : !moving;
}

void UiProgressBar::update(double seconds) {
    if (fill.step(float(seconds)))
        dirty = true;
    UiView::update(seconds);
}

void UiProgressBar::drawSprites(Texture2dRenderer& renderer, void*) {
    const Sprite& circle = renderer.sprites()->find("circle16");
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float w = frame.size().width, f = linearValue(fill);
    renderer.setColor(withAlpha(palette.controlBackground, 0.98f * alpha));
    shapes::drawPillH(renderer, foregroundViewId, circle, c, false, w, 1.0f, zIndex);
    // Never shorter than the round sprite, so an empty bar still shows a dot. With w = 200 and f =
    // 0.25 the length is 50 and the centre moves left by 75, which lines up the left ends.
    const float length = std::max(w * f, circle.width);
    renderer.setColor(withAlpha(palette.accent, alpha));
    shapes::drawPillH(renderer, foregroundViewId, circle, {c.first, c.second - (w - length) / 2},
                      false, length, 1.0f, zIndex - 0.02f);
}

std::int32_t manhattanLength(const GridPoint& p) { return std::abs(p.first) + std::abs(p.second); }

float gridPointLength(const GridPoint& p) {
    const float a = float(p.first), b = float(p.second);
    // Squaring in float avoids the int32 overflow that starts above 46340.
    return std::sqrt(a * a + b * b);
}

std::string formatGridIndex(const GridPoint& p) { return fmt::format("{}/{}", p.second, p.first); }
