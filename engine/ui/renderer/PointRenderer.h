#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/data/Color.h"
#include "ui/renderer/BgfxRenderer.h"

class SpritesTexture;

/// Round, square or triangular point sprites from the sprite atlas, in clip
/// space, sized in pixels. Shapes: 0 smooth circle, 1 circle, 2 square, 3 triangle.
class PointRenderer : public BgfxRenderer {
public:
    using Point3 = std::array<float, 3>;

    PointRenderer(GraphicsContext* context, std::shared_ptr<SpritesTexture> sprites);
    ~PointRenderer() override;

    void drawPoint(gfx::ViewId view, const Point3& point, int shape, const Color& color,
                   float size);
    void drawPoints(gfx::ViewId view, const std::vector<Point3>& points, int shape,
                    const Color& color, float size);

    /// The atlas frame for a shape and size ("circle12", "square6", ...).
    static std::string frameName(int shape, float size);

    static constexpr int kMaxPoints = 1024;

private:
    std::shared_ptr<SpritesTexture> sprites_;
    gfx::ProgramHandle program_;
    std::vector<std::uint16_t> indices_;
    gfx::IndexBufferHandle indexBuffer_;
    gfx::VertexLayout layout_;
    gfx::UniformHandle textureCenterSize_, displaySize_, pointSize_, color_, bufferGamma_,
        texColor_;
};
