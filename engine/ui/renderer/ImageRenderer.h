#pragma once

#include "ui/renderer/BgfxRenderer.h"
#include "ui/renderer/StaticQuad.h"

class Texture;

/// A whole texture (a photo, a map image) through a 4x4 transform in the
/// view's pixel coordinates; the quad is scaled to the texture's size.
class ImageRenderer : public BgfxRenderer {
public:
    explicit ImageRenderer(GraphicsContext* context);
    ~ImageRenderer() override;

    void draw(gfx::ViewId view, const Texture& texture, const float* transform,
              bool flipVertically, float alpha);

private:
    StaticQuad quad_;
    gfx::ProgramHandle program_;
    gfx::UniformHandle color_, textureProj_, texColor_;
};
