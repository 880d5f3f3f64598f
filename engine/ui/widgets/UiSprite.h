#pragma once

#include <string>

#include "ui/widgets/UiView.h"

/// One atlas sprite drawn as a distance field, optionally spinning.
class UiSprite : public UiView {
public:
    UiSprite(PointF position, Anchor anchor, SizeF size, std::string name);

    /// Restarts the spin at angle 0, then shows.
    void show(float seconds) override;
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    std::string spriteName;
    /// Radians, kept in [0, 2π) while spinning at 1.5 rad/s.
    float angle = 0;
    bool rotating = false;
    float scale = 1.0f;
};

/// A column-major transform placing a sprite frame at its own size, scaled
/// and rotated about its centre at (x, y, z) (x horizontal).
void spriteTransform(float* matrix, float x, float y, float z, float radians = 0.0f,
                     float scale = 1.0f);
