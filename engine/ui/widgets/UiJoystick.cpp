/*
 * Turns touch positions into a two-axis deflection and draws four arrow discs that light up with
 * it. Touch down and move go through track(), while a click or a release outside goes through
 * release(), which sets both axes back to zero. Each handler calls the UiButton version first.
 * Points are (vertical, horizontal), whereas deflection holds the horizontal axis first, so the
 * two orders must not be mixed up.
 */
#include "ui/widgets/UiJoystick.h"

#include <algorithm>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

// Subtracts the dead zone instead of just cutting it out, so the output grows from zero without a
// jump: 0.05 gives 0, 0.15 gives 0.05 and a full 1.0 gives 0.9.
float deadZone(float v) {
    constexpr float kDead = 0.1f;
    return v > kDead ? v - kDead : v < -kDead ? v + kDead : 0.0f;
}

}  // namespace

UiJoystick::UiJoystick(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiButton(position, anchor, size, std::move(name), false, 0.0f) {
    iconOnly = true;
    dirty = true;
}

void UiJoystick::track(PointF p) {
    const PointF c = frame.centre();
    // Half the frame's width counts as full deflection. With the centre at 300 and a width of 200,
    // a finger at 250 gives 50 * 2 / 200 = 0.5, then 0.4 after the dead zone; the clamp holds
    // fingers outside the frame at the ends.
    const float x = deadZone(std::clamp((c.second - p.second) * 2 / frame.size().width, -1.0f, 1.0f));
    const float y = deadZone(std::clamp((c.first - p.first) * 2 / frame.size().height, -1.0f, 1.0f));
    if (x != deflection[0] || y != deflection[1]) {
        deflection = {x, y};
        dirty = true;
    }
}

void UiJoystick::release() {
    deflection = {0, 0};
    dirty = true;
}

void UiJoystick::onTouchDown(PointF point) {
    UiButton::onTouchDown(point);
    track(point);
}

void UiJoystick::onTouchMove(PointF point) {
    UiButton::onTouchMove(point);
    track(point);
}

void UiJoystick::onClick(PointF point, double hold) {
    UiButton::onClick(point, hold);
    // Centred only after the base handler, so code run by that handler still reads the last
    // deflection.
    release();
}

void UiJoystick::onTouchUpOutside(PointF point, double hold) {
    UiButton::onTouchUpOutside(point, hold);
    release();
}

void UiJoystick::drawSprites(Texture2dRenderer& renderer, void*) {
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float o = 32 * widgets::density(), z = zIndex, e = highlightValue();
    // Up, down, left, right; the "angle" frame points right at rotation 0.
    constexpr float kPi = std::numbers::pi_v<float>;
    const PointF centres[4] = {{c.first - o, c.second}, {c.first + o, c.second},
                               {c.first, c.second - o}, {c.first, c.second + o}};
    const float rotations[4] = {-kPi / 2, kPi / 2, kPi, 0};
    // Same order as the centres. The values are already reduced by the dead zone, so an arrow
    // lights once the raw offset passes 0.2.
    const bool lit[4] = {deflection[1] > 0.1f, deflection[1] < -0.1f, deflection[0] > 0.1f,
                         deflection[0] < -0.1f};

    const Sprite& circle = atlas.find("circle80");
    renderer.setColor(withAlpha(palette.controlBackground, 0.95f * alpha * (0.5f + 0.5f * e)));
    float m[16];
    for (const PointF& p : centres) {
        spriteTransform(m, p.second, p.first, z + 0.01f);
        renderer.drawSprite(backgroundViewId, circle, m, {0, 0});
    }
    const Sprite& shadow = atlas.find("circle80shadow");
    renderer.setColor(withAlpha(palette.shadow, e * alpha));
    for (const PointF& p : centres)
        shapes::drawCircleShadow(renderer, backgroundViewId, shadow, p,
                                 {1.5f * shadow.width, 1.5f * shadow.height}, 1.0f, z + 0.03f);
    const Sprite& arrow = atlas.find("angle");
    const Color normal = withAlpha(*color, alpha), highlighted = withAlpha(*accentColor, alpha);
    for (int i = 0; i < 4; ++i) {
        renderer.setColor(lit[i] ? highlighted : normal);
        spriteTransform(m, centres[i].second, centres[i].first, z, rotations[i]);
        renderer.drawSpriteSdf(foregroundViewId, arrow, m, {0, 0});
    }
}
