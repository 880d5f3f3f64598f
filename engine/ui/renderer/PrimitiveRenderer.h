#pragma once

#include <array>
#include <vector>

#include "ui/data/Color.h"
#include "ui/renderer/BgfxRenderer.h"

/// Filled triangle strips and convex polygons (fans) in one colour, in clip
/// space.
class PrimitiveRenderer : private BgfxRenderer {
public:
    using Point2 = std::array<float, 2>;

    explicit PrimitiveRenderer(GraphicsContext* context);
    ~PrimitiveRenderer() override;

    void drawStrip(gfx::ViewId view, const std::vector<Point2>& points, const Color& color,
                   float z);
    void drawPolygon(gfx::ViewId view, const std::vector<Point2>& points, const Color& color,
                     float z);
    /// Draws the first indexCount indices (at most 288); fewer than three
    /// points draw nothing.
    void draw(gfx::ViewId view, const std::vector<Point2>& points, const Color& color,
              gfx::IndexBufferHandle indices, int indexCount, float z);

    using BgfxRenderer::graphicsContext;
    static constexpr int kMaxIndices = 288;
    /// Indices of the strip and the fan over `points` points (0 below three).
    static int indexCount(std::size_t points);

private:
    gfx::ProgramHandle program_;
    std::vector<std::uint16_t> stripIndices_, fanIndices_;
    gfx::IndexBufferHandle strip_, fan_;
    gfx::VertexLayout layout_;
    gfx::UniformHandle color_, zIndex_;
};
