/*
 * Turns pairs of points into thick line quads and submits them as a single draw per call. Both
 * public draw methods end in drawSegments, which writes four vertices a segment into a transient
 * buffer, picks one of four programs and sets the uniforms. The pick depends on what binding the
 * background returns and on whether eye vectors, mode 1 and a depth frame buffer come together.
 * What setBackground stores stays in force for later draws.
 */
#include "ui/renderer/LineRenderer.h"

#include <algorithm>
#include <cmath>

#include "core/ScreenViews.h"
#include "ui/texture/BackgroundTexture.h"
#include "ui/texture/BgfxUtils.h"

namespace {
// Vertices 0 and 1 sit at the segment's start and 2 and 3 at its end, the even ones on the
// positive side of the normal. The two triangles share the diagonal from 0 to 3, so this pattern
// must match the vertex order written in drawSegments.
constexpr int kQuadPattern[6] = {1, 0, 3, 2, 3, 0};
}

LineRenderer::LineRenderer(GraphicsContext* context) : BgfxRenderer(context) {
    plain_ = loadProgram(uiShaders(), "line_vtx", "line_frg");
    adaptive_ = loadProgram(uiShaders(), "line_c_vtx", "line_cbgr_frg");
    depthTested_ = loadProgram(uiShaders(), "line_dt_vtx", "line_dt_frg");
    depthTestedAdaptive_ = loadProgram(uiShaders(), "line_dt_c_vtx", "line_dt_cbgr_frg");
    indices_ = quadIndices(kMaxSegments, kQuadPattern);
    indexBuffer_ = indexBuffer(indices_);
    layout_.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Normal, 2, gfx::AttribType::Float)
        .end();
    // The five floats of layout_ plus an eye vector; the write loop in drawSegments must emit
    // these eight floats in this order.
    depthLayout_.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Normal, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::Indices, 3, gfx::AttribType::Float)
        .end();
    displaySize_ = gfx::createUniform("u_display_size", gfx::UniformType::Vec4);
    lineWidth_ = gfx::createUniform("u_linewidth", gfx::UniformType::Vec4);
    color_ = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    invColor_ = gfx::createUniform("u_invcolor", gfx::UniformType::Vec4);
    fragmentParamsUniform_ = gfx::createUniform("u_fragmentParams", gfx::UniformType::Vec4);
    cameraTextureMapping_ = gfx::createUniform("u_cameraTextureMapping", gfx::UniformType::Mat4);
    fbTextureDepth_ = gfx::createUniform("s_fbTextureDepth", gfx::UniformType::Sampler);
    bgrTexture_ = gfx::createUniform("s_bgrTexture", gfx::UniformType::Sampler);
}

LineRenderer::~LineRenderer() {
    for (auto* p : {&plain_, &adaptive_, &depthTested_, &depthTestedAdaptive_})
        destroyIfValid(*p);
    destroyIfValid(indexBuffer_);
    for (auto* u : {&displaySize_, &lineWidth_, &color_, &invColor_, &fragmentParamsUniform_,
                    &cameraTextureMapping_, &fbTextureDepth_, &bgrTexture_})
        destroyIfValid(*u);
}

// The background is shared, but the frame buffer handle is only stored and the destructor leaves
// it alone, so its owner must keep it alive while depth-tested lines are drawn. Without a
// background the level is 0.
void LineRenderer::setBackground(std::shared_ptr<BackgroundTexture> background,
                                 gfx::FrameBufferHandle depthFrameBuffer) {
    background_ = std::move(background);
    depthFrameBuffer_ = depthFrameBuffer;
    fragmentParams_ = {0, 0, background_ ? background_->level() : 0.0f, 0};
}

void LineRenderer::draw(gfx::ViewId view, const std::vector<Point3>& points, const Color& color,
                        const Color& inverse, float width, LineEdge edge) {
    drawSegments(view, points, nullptr, 0, color, inverse, width, edge);
}

void LineRenderer::drawDepthTested(gfx::ViewId view, int mode, const std::vector<Point3>& points,
                                   const std::vector<Point3>& eyeVectors, const Color& color,
                                   const Color& inverse, float width, LineEdge edge) {
    drawSegments(view, points, &eyeVectors, mode, color, inverse, width, edge);
}

void LineRenderer::drawSegments(gfx::ViewId view, const std::vector<Point3>& points,
                                const std::vector<Point3>* eyeVectors, int mode,
                                const Color& color, const Color& inverse, float width,
                                LineEdge edge) {
    if (points.size() < 2)
        return;
    // Five points give two segments. Segments past kMaxSegments are dropped, because the index
    // buffer is built for that many quads.
    const std::size_t segments = std::min<std::size_t>(points.size() / 2, kMaxSegments);
    const gfx::VertexLayout& layout = eyeVectors ? depthLayout_ : layout_;
    const auto count = static_cast<std::uint32_t>(segments * 4);
    if (gfx::getAvailTransientVertexBuffer(count, layout) < count)
        return;
    gfx::TransientVertexBuffer tvb;
    gfx::allocTransientVertexBuffer(&tvb, count, layout);
    auto* v = reinterpret_cast<float*>(tvb.data);
    for (std::size_t s = 0; s < segments; ++s) {
        const Point3& p0 = points[2 * s];
        const Point3& p1 = points[2 * s + 1];
        const float dx = p1[0] - p0[0], dy = p1[1] - p0[1], dz = p1[2] - p0[2];
        // From (0, 0, 0) to (0.3, 0.4, 0) the length is 0.5 and the normal (0.8, -0.6), at right
        // angles to the segment.
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A segment whose ends coincide has no direction: it gets a zero
        // normal (an empty quad) instead of NaN vertices.
        const float nx = length > 0 ? dy / length : 0.0f;
        const float ny = length > 0 ? -dx / length : 0.0f;
        Point3 eye{0, 0, 0};
        // If there are fewer eye vectors than segments, the rest get a zero vector instead of a
        // read past the end.
        if (eyeVectors && s < eyeVectors->size())
            eye = (*eyeVectors)[s];
        // Both vertices at an end share its position and differ only in the sign of the normal, so
        // the quad has no width until the vertex program moves them apart.
        const Point3* ends[4] = {&p0, &p0, &p1, &p1};
        const float signs[4] = {1, -1, 1, -1};
        for (int i = 0; i < 4; ++i) {
            *v++ = (*ends[i])[0];
            *v++ = (*ends[i])[1];
            *v++ = (*ends[i])[2];
            *v++ = nx * signs[i];
            *v++ = ny * signs[i];
            if (eyeVectors) {
                *v++ = eye[0];
                *v++ = eye[1];
                *v++ = eye[2];
            }
        }
    }
    bool adaptive = false;
    // The result of bind selects between the plain and adaptive programs, so it must run before
    // the program is chosen. The background uses stage 0 and the depth texture stage 1.
    if (background_) {
        adaptive = background_->bind(0, bgrTexture_);
        if (const auto& mapping = background_->mapping())
            gfx::setUniform(cameraTextureMapping_, mapping->matrix.data());
    }
    const Display& display = currentDisplay();
    const float displaySize[4] = {float(display.width), float(display.height), 0, 0};
    // The edge rides in the width's spare components (gamma 0: plain fade).
    const float lineWidth[4] = {width, edge.buffer, edge.isSet() ? edge.gamma : 0.0f, 0};
    const float c[4] = {color.r, color.g, color.b, color.a};
    const float inv[4] = {inverse.r, inverse.g, inverse.b, inverse.a};
    gfx::setUniform(displaySize_, displaySize);
    gfx::setUniform(lineWidth_, lineWidth);
    gfx::setUniform(color_, c);
    gfx::setUniform(invColor_, inv);
    gfx::setUniform(fragmentParamsUniform_, fragmentParams_.data());
    gfx::ProgramHandle program = adaptive ? adaptive_ : plain_;
    std::uint64_t state = kState;
    // Eye vectors alone change the render state; the depth-tested programs also need mode 1 and a
    // valid frame buffer.
    if (eyeVectors) {
        state = kStateNoDepthTest;
        if (mode == 1 && gfx::isValid(depthFrameBuffer_)) {
            // The depth texture is the frame buffer's last attachment.
            gfx::TextureHandle depth;
            // With colour at attachment 0 and depth at 1, index 2 returns an invalid handle, the
            // loop stops and depth keeps attachment 1.
            for (std::uint8_t i = 0; i < gfx::kMaxFrameBufferAttachments; ++i) {
                gfx::TextureHandle t = gfx::getTexture(depthFrameBuffer_, i);
                if (!gfx::isValid(t))
                    break;
                depth = t;
            }
            gfx::setTexture(1, fbTextureDepth_, depth);
            program = adaptive ? depthTestedAdaptive_ : depthTested_;
        }
    }
    gfx::setVertexBuffer(0, &tvb, 0, count);
    gfx::setIndexBuffer(indexBuffer_, 0, static_cast<std::uint32_t>(segments * 6));
    gfx::setState(state);
    gfx::submit(view, program, 0);
}
