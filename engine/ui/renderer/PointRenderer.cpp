/*
 * Draws batches of points as textured quads cut from the sprite atlas. drawPoint wraps its point
 * in a one-element list for drawPoints, which writes four vertices a point, looks the frame up by
 * the name from frameName and submits one draw. One shape, colour and size hold for the whole
 * batch, so points that differ need separate calls.
 */
#include "ui/renderer/PointRenderer.h"

#include <algorithm>
#include <cmath>

#include "core/ScreenViews.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/SpritesTexture.h"

namespace {
constexpr int kQuadPattern[6] = {0, 1, 2, 2, 3, 0};
// The corners go round the square, so kQuadPattern splits it into two triangles along the diagonal
// from 0 to 2.
constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
}  // namespace

PointRenderer::PointRenderer(GraphicsContext* context, std::shared_ptr<SpritesTexture> sprites)
    : BgfxRenderer(context), sprites_(std::move(sprites)) {
    program_ = loadProgram(uiShaders(), "point_vtx", "point_frg");
    indices_ = quadIndices(kMaxPoints, kQuadPattern);
    indexBuffer_ = indexBuffer(indices_);
    layout_.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Normal, 2, gfx::AttribType::Float)
        .end();
    textureCenterSize_ = gfx::createUniform("u_texture_center_size", gfx::UniformType::Vec4);
    displaySize_ = gfx::createUniform("u_display_size", gfx::UniformType::Vec4);
    pointSize_ = gfx::createUniform("u_pointsize", gfx::UniformType::Vec4);
    color_ = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    bufferGamma_ = gfx::createUniform("u_buffer_gamma", gfx::UniformType::Vec4);
    texColor_ = gfx::createUniform("s_texColor", gfx::UniformType::Sampler);
}

PointRenderer::~PointRenderer() {
    destroyIfValid(program_);
    destroyIfValid(indexBuffer_);
    for (auto* u : {&textureCenterSize_, &displaySize_, &pointSize_, &color_, &bufferGamma_,
                    &texColor_})
        destroyIfValid(*u);
}

std::string PointRenderer::frameName(int shape, float size) {
    // The size is rounded, then taken down to the nearest of 16, 12, 10 and 8; anything smaller
    // uses 6. Shape 1 at 13.4 rounds to 13 and gives "circle12", and at 7.6 it rounds to 8 and
    // gives "circle8".
    const long n = std::lround(size);
    const char* suffix = n >= 16 ? "16" : n >= 12 ? "12" : n >= 10 ? "10" : n >= 8 ? "8" : "6";
    static const char* const kShapes[] = {"circlesmooth", "circle", "square", "triangle"};
    const std::string name = shape >= 0 && shape <= 3 ? kShapes[shape] : "";
    return name + suffix;
}

void PointRenderer::drawPoint(gfx::ViewId view, const Point3& point, int shape,
                              const Color& color, float size) {
    drawPoints(view, {point}, shape, color, size);
}

void PointRenderer::drawPoints(gfx::ViewId view, const std::vector<Point3>& points, int shape,
                               const Color& color, float size) {
    if (points.empty())
        return;
    const std::size_t n = std::min<std::size_t>(points.size(), kMaxPoints);
    const auto count = static_cast<std::uint32_t>(n * 4);
    if (gfx::getAvailTransientVertexBuffer(count, layout_) < count)
        return;
    gfx::TransientVertexBuffer tvb;
    gfx::allocTransientVertexBuffer(&tvb, count, layout_);
    auto* v = reinterpret_cast<float*>(tvb.data);
    for (std::size_t i = 0; i < n; ++i) {
        // All four vertices carry the point itself; the corner travels in the normal slot, and the
        // vertex program has to spread the quad from it.
        for (const auto& corner : kCorners) {
            *v++ = points[i][0];
            *v++ = points[i][1];
            *v++ = points[i][2];
            *v++ = corner[0];
            *v++ = corner[1];
        }
    }
    const Sprite& frame = sprites_->find(frameName(shape, size));
    // At least 1, so an atlas that reports no size cannot cause a division by zero below.
    const float aw = static_cast<float>(std::max(sprites_->width(), 1));
    const float ah = static_cast<float>(std::max(sprites_->height(), 1));
    const Display& display = currentDisplay();
    const float displaySize[4] = {float(display.width), float(display.height), 0, 0};
    // Texels become fractions of the atlas: a 16 x 16 frame centred at (40, 24) in a 256 x 128
    // atlas gives (0.15625, 0.1875, 0.0625, 0.125).
    const float centerSize[4] = {frame.centreX / aw, frame.centreY / ah, frame.width / aw,
                                 frame.height / ah};
    // The frame's width is sent, not the requested size, so a point asked for at 13 gets the width
    // of the "12" frame.
    const float pointSize[4] = {frame.width, 0, 0, 0};
    const float c[4] = {color.r, color.g, color.b, color.a};
    const float bufferGamma[4] = {0.7f, 0.45f, 0, 0};
    gfx::setUniform(displaySize_, displaySize);
    gfx::setUniform(textureCenterSize_, centerSize);
    gfx::setUniform(pointSize_, pointSize);
    gfx::setUniform(color_, c);
    gfx::setUniform(bufferGamma_, bufferGamma);
    gfx::setTexture(3, texColor_, sprites_->texture());
    gfx::setVertexBuffer(0, &tvb, 0, count);
    gfx::setIndexBuffer(indexBuffer_, 0, static_cast<std::uint32_t>(n * 6));
    gfx::setState(kState);
    gfx::submit(view, program_, 0);
}
