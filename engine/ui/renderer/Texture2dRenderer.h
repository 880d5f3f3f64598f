#pragma once

#include <array>
#include <memory>

#include "core/PointF.h"
#include "ui/data/Color.h"
#include "ui/renderer/BgfxRenderer.h"
#include "ui/renderer/StaticQuad.h"

class BackgroundTexture;
class SpritesTexture;
struct Sprite;

/// Frames of the sprite atlas through a 4x4 transform, as alpha masks or as
/// distance fields, tinted with a colour or, over a camera or photo
/// background, with the inverse colour where the background is dark. The
/// sprite renderer of every widget.
class Texture2dRenderer : public BgfxRenderer {
public:
    Texture2dRenderer(GraphicsContext* context, std::shared_ptr<SpritesTexture> sprites);
    ~Texture2dRenderer() override;

    /// Colour and inverse colour both become this colour.
    void setColor(const Color& color);
    void setColors(const Color& color, const Color& inverse);
    void setBackground(std::shared_ptr<BackgroundTexture> background);

    /// `anchor` is the point in the sprite's local space whose background
    /// decides the colour.
    void drawSprite(gfx::ViewId view, const Sprite& frame, const float* transform, PointF anchor);
    void drawSpriteSdf(gfx::ViewId view, const Sprite& frame, const float* transform,
                       PointF anchor);
    /// Part of a frame: offset in atlas pixels from the frame centre and scale
    /// of the sampled region, both as (x, y) pairs (first horizontal, unlike
    /// screen points); the quad keeps the frame's size.
    void drawSpritePart(gfx::ViewId view, const Sprite& frame, const float* transform,
                        PointF offset, PointF scale, PointF anchor);
    void drawSpritePartSdf(gfx::ViewId view, const Sprite& frame, const float* transform,
                           PointF offset, PointF scale, PointF anchor);

    const std::shared_ptr<SpritesTexture>& sprites() const noexcept { return sprites_; }

private:
    void draw(gfx::ViewId view, const Sprite& frame, const float* transform, PointF offset,
              PointF scale, PointF anchor, bool sdf);

    std::shared_ptr<SpritesTexture> sprites_;
    std::shared_ptr<BackgroundTexture> background_;
    std::array<float, 4> color_{0, 0, 0, 1};
    std::array<float, 4> inverse_{0, 0, 0, 1};
    std::array<float, 4> fragmentParams_{0, 0, 0, 0};
    StaticQuad quad_;
    gfx::ProgramHandle plain_, adaptive_;
    gfx::UniformHandle texColor_, bgrTexture_, colorUniform_, invColor_, bufferGamma_,
        fragmentParamsUniform_, textureProj_;
};

/// Full-colour frames of the hint atlas with an overall alpha; texels of
/// alpha 0 are discarded.
class Texture2dHintsRenderer : public BgfxRenderer {
public:
    Texture2dHintsRenderer(GraphicsContext* context, std::shared_ptr<SpritesTexture> hints);
    ~Texture2dHintsRenderer() override;

    void draw(gfx::ViewId view, const Sprite& frame, const float* transform, float alpha);

private:
    std::shared_ptr<SpritesTexture> hints_;
    StaticQuad quad_;
    gfx::ProgramHandle program_;
    gfx::UniformHandle texColor_, color_, textureProj_;
};
