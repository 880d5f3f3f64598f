/*
 * Fills strips and convex polygons from two index buffers built once in the constructor. drawStrip
 * and drawPolygon differ only in which buffer they hand to draw, which copies the points into a
 * transient vertex buffer and submits them. The indices do not depend on the points, so only the
 * number of them used varies from shape to shape.
 */
#include "ui/renderer/PrimitiveRenderer.h"

#include <algorithm>
#include <cstring>

#include "ui/texture/BgfxUtils.h"

PrimitiveRenderer::PrimitiveRenderer(GraphicsContext* context) : BgfxRenderer(context) {
    program_ = loadProgram(uiShaders(), "primitive_vtx", "primitive_frg");
    // Each pass adds triangle k to both lists. The strip runs 0, 1, 2, then 1, 3, 2, then 2, 3, 4:
    // swapping the last two on odd k keeps the winding the same. The fan runs 0, 1, 2, then 0, 2,
    // 3, always from point 0.
    for (int k = 0; k < kMaxIndices / 3; ++k) {
        const auto a = static_cast<std::uint16_t>(k);
        if (k % 2 == 0)
            stripIndices_.insert(stripIndices_.end(), {a, std::uint16_t(a + 1), std::uint16_t(a + 2)});
        else
            stripIndices_.insert(stripIndices_.end(), {a, std::uint16_t(a + 2), std::uint16_t(a + 1)});
        fanIndices_.insert(fanIndices_.end(), {0, std::uint16_t(a + 1), std::uint16_t(a + 2)});
    }
    strip_ = indexBuffer(stripIndices_);
    fan_ = indexBuffer(fanIndices_);
    layout_.begin().add(gfx::Attrib::Position, 2, gfx::AttribType::Float).end();
    color_ = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    zIndex_ = gfx::createUniform("u_zindex", gfx::UniformType::Vec4);
}

PrimitiveRenderer::~PrimitiveRenderer() {
    destroyIfValid(program_);
    destroyIfValid(strip_);
    destroyIfValid(fan_);
    destroyIfValid(color_);
    destroyIfValid(zIndex_);
}

// Four points give 3 x 4 - 6 = 6 indices, two triangles. The cap at 1000 keeps the product small;
// draw then cuts it to kMaxIndices, which 98 points already reach.
int PrimitiveRenderer::indexCount(std::size_t points) {
    // 3 x points - 6 goes negative for one point or none: nothing to draw.
    return points < 3 ? 0 : 3 * static_cast<int>(std::min<std::size_t>(points, 1000)) - 6;
}

void PrimitiveRenderer::drawStrip(gfx::ViewId view, const std::vector<Point2>& points,
                                  const Color& color, float z) {
    draw(view, points, color, strip_, indexCount(points.size()), z);
}

void PrimitiveRenderer::drawPolygon(gfx::ViewId view, const std::vector<Point2>& points,
                                    const Color& color, float z) {
    draw(view, points, color, fan_, indexCount(points.size()), z);
}

// The indices used must refer only to points that are passed in; the counts that drawStrip and
// drawPolygon compute meet this for their own buffers.
void PrimitiveRenderer::draw(gfx::ViewId view, const std::vector<Point2>& points,
                             const Color& color, gfx::IndexBufferHandle indices, int indexCount,
                             float z) {
    if (points.size() < 3 || indexCount <= 0)
        return;
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(points.size(), 65535));
    if (gfx::getAvailTransientVertexBuffer(count, layout_) < count)
        return;
    gfx::TransientVertexBuffer tvb;
    gfx::allocTransientVertexBuffer(&tvb, count, layout_);
    std::memcpy(tvb.data, points.data(), count * sizeof(Point2));
    const float zIndex[4] = {z, 0, 0, 0};
    const float c[4] = {color.r, color.g, color.b, color.a};
    gfx::setUniform(zIndex_, zIndex);
    gfx::setUniform(color_, c);
    gfx::setVertexBuffer(0, &tvb, 0, count);
    gfx::setIndexBuffer(indices, 0, static_cast<std::uint32_t>(std::min(indexCount, kMaxIndices)));
    gfx::setState(kState);
    gfx::submit(view, program_, 0);
}
