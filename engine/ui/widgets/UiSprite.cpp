/*
 * Draws one atlas sprite by name, centred on the view's frame. While spinning, update() advances
 * the angle and marks the view dirty; the sprite pass then builds a matrix from frame centre,
 * depth, angle and scale.
 */
#include "ui/widgets/UiSprite.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"

void spriteTransform(float* m, float x, float y, float z, float radians, float scale) {
    const float c = std::cos(radians) * scale, s = std::sin(radians) * scale;
    const float t[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::copy(std::begin(t), std::end(t), m);
}

// Reads the base's member, since the parameter has already been moved from.
UiSprite::UiSprite(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiView(position, anchor, size, std::move(name)), spriteName(this->name) {}

void UiSprite::show(float seconds) {
    angle = 0;
    UiView::show(seconds);
}

void UiSprite::update(double seconds) {
    if (rotating) {
        constexpr float kTurn = 2 * std::numbers::pi_v<float>;
        // The second fmod brings a negative remainder into range; 6.2 after 0.1 s gives 6.35,
        // which wraps to about 0.067.
        angle = std::fmod(std::fmod(angle + 1.5f * float(seconds), kTurn) + kTurn, kTurn);
        dirty = true;
    }
    UiView::update(seconds);
}

void UiSprite::drawSprites(Texture2dRenderer& renderer, void*) {
    if (spriteName.empty())
        return;
    const PointF c = frame.centre();
    float m[16];
    // The centre is (vertical, horizontal), so its halves swap to x, y.
    spriteTransform(m, c.second, c.first, zIndex, rotating ? angle : 0.0f, scale);
    renderer.setColor(withAlpha(*color, alpha));
    renderer.drawSpriteSdf(foregroundViewId, renderer.sprites()->find(spriteName), m, {0, 0});
}
