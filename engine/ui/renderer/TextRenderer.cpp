/*
 * Lays out glyph runs as atlas quads and draws them, any halo first and the text over it. drawText
 * and drawTextWrapped go through drawLine, which places upright glyphs, while drawTextDiagonal
 * computes rotated ones; both paths hand their vertices to submit, which uploads them once for one
 * or two passes. Texel coordinates are divided by the size of the atlas in labels_, so a run's
 * glyphs must come from the atlas set at the time of the draw.
 */
#include "ui/renderer/TextRenderer.h"

#include <algorithm>
#include <cstring>

#include "core/ScreenViews.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/text/LabelTexture.h"

namespace {
constexpr int kQuadPattern[6] = {0, 1, 2, 2, 3, 0};
constexpr std::uint8_t kAtlasStage = 3;
}  // namespace

TextRenderer::TextRenderer(GraphicsContext* context, std::shared_ptr<LabelTexture> labels)
    : BgfxRenderer(context), labels_(std::move(labels)) {
    program_ = loadProgram(uiShaders(), "text_vtx", "text_frg");
    indices_ = quadIndices(kMaxGlyphs, kQuadPattern);
    indexBuffer_ = indexBuffer(indices_);
    layout_.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .end();
    color_ = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    bufferGamma_ = gfx::createUniform("u_buffer_gamma", gfx::UniformType::Vec4);
    texColor_ = gfx::createUniform("s_texColor", gfx::UniformType::Sampler);
}

TextRenderer::~TextRenderer() {
    destroyIfValid(program_);
    destroyIfValid(indexBuffer_);
    destroyIfValid(color_);
    destroyIfValid(bufferGamma_);
    destroyIfValid(texColor_);
}

void TextRenderer::drawText(gfx::ViewId view, PointF point, const GlyphRun& run, int alignment,
                            const Color& text, const Color& halo, bool bold, float fontSize,
                            float z) {
    drawLine(view, point, run.begin(), run.end(), alignment, text, halo, bold, fontSize, z);
}

void TextRenderer::drawLine(gfx::ViewId view, PointF point, GlyphRun::const_iterator first,
                            GlyphRun::const_iterator last, int alignment, const Color& text,
                            const Color& halo, bool bold, float fontSize, float z) {
    if (first == last)
        return;
    const LabelTexture& atlas = *labels_;
    // Scales glyph metrics from the atlas font size to the wanted one. At half the atlas size s is
    // 0.5, and a glyph from left 4 to right 20 spans x + 2 to x + 10.
    const float s = fontSize / atlas.atlasFontSize();
    float x = point.second;
    // A run 80 wide centred on horizontal 100 starts at 60; with other alignments it starts at the
    // point.
    if (alignment == 1)
        x -= atlas.runWidth(first, last, fontSize).width * 0.5f;
    // The baseline lies half a scaled line height below the point. Vertical values grow downwards,
    // which is why a glyph's top is subtracted from b.
    const float b = point.first + 0.5f * atlas.lineHeight() * s;
    const float w = static_cast<float>(atlas.width());
    const float h = static_cast<float>(atlas.height());
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<std::size_t>(last - first) * 4);
    for (auto it = first; it != last; ++it) {
        const LabelGlyph& g = **it;
        vertices.push_back({x + g.left * s, b - g.top * s, z, g.x0 / w, g.y0 / h});
        vertices.push_back({x + g.left * s, b - g.bottom * s, z, g.x0 / w, g.y1 / h});
        vertices.push_back({x + g.right * s, b - g.bottom * s, z, g.x1 / w, g.y1 / h});
        vertices.push_back({x + g.right * s, b - g.top * s, z, g.x1 / w, g.y0 / h});
        x += g.advance * s;
    }
    submit(view, vertices, text, halo, bold);
}

void TextRenderer::drawTextWrapped(gfx::ViewId view, PointF point, const GlyphRun& run,
                                   int alignment, const Color& text, const Color& halo, bool bold,
                                   float fontSize, float maxWidth, float z) {
    std::size_t first = 0;
    const float step = fontSize * 1.33f * currentDisplay().density;
    while (first < run.size()) {
        bool skip = false;
        // The end is one past the line's last glyph. When skip comes back true, the glyph at end
        // appears on neither line, as the next one starts at end + 1. If end then equals first,
        // drawLine draws nothing and the step leaves a blank line.
        std::size_t end = labels_->nextLineEnd(run, first, skip, fontSize, maxWidth);
        // The line-end search always moves on; this guard keeps a caller's
        // loop finite even if it did not.
        if (end <= first && !skip)
            end = first + 1;
        drawLine(view, point, run.begin() + static_cast<std::ptrdiff_t>(first),
                 run.begin() + static_cast<std::ptrdiff_t>(end), alignment, text, halo, bold,
                 fontSize, z);
        point.first += step;
        first = skip ? end + 1 : end;
    }
}

void TextRenderer::drawTextDiagonal(gfx::ViewId view, PointF point, const GlyphRun& run,
                                    const Color& text, const Color& halo, bool bold,
                                    float fontSize, float z) {
    if (run.empty())
        return;
    const LabelTexture& atlas = *labels_;
    // The sine and cosine of 45 degrees. A unit to the right in the text's own frame becomes (k,
    // -k) on screen and a unit down becomes (k, k), so the text climbs to the right.
    constexpr float k = 0.70710677f;
    const float s = fontSize / atlas.atlasFontSize();
    const float d = currentDisplay().density;
    const float w = static_cast<float>(atlas.width());
    const float h = static_cast<float>(atlas.height());
    float c0 = point.first, c1 = point.second;
    std::vector<Vertex> vertices;
    vertices.reserve(run.size() * 4);
    for (const LabelGlyph* glyph : run) {
        const LabelGlyph& g = *glyph;
        const float hw = (g.x1 - g.x0) / 2, hh = (g.y1 - g.y0) / 2;
        // Half the height and half the width of the scaled quad. The width gains half a density
        // unit on each side while the texture coordinates stay the same, so the glyph is stretched
        // slightly.
        const float H = s * hh, I = s * hw + 0.5f * d;
        const float cx = s * (hw + g.left), cy = s * (atlas.lineHeight() - g.bottom - hh);
        const float px = c1 + (cx + cy) * k, py = c0 + (cy - cx) * k;
        // Before rotation the corners run top left, bottom left, bottom right, top right, the same
        // order as in drawLine, so one index pattern fits both.
        vertices.push_back({px + (-H - I) * k, py + (I - H) * k, z, g.x0 / w, g.y0 / h});
        vertices.push_back({px + (H - I) * k, py + (H + I) * k, z, g.x0 / w, g.y1 / h});
        vertices.push_back({px + (H + I) * k, py + (H - I) * k, z, g.x1 / w, g.y1 / h});
        vertices.push_back({px + (I - H) * k, py + (-H - I) * k, z, g.x1 / w, g.y0 / h});
        // Each glyph gets extra spacing of 0.05 x font size x density. A total advance of 10 moves
        // the pen about 7.07 right and 7.07 up.
        const float a = g.advance * s + 0.05f * fontSize * d;
        c1 += a * k;
        c0 -= a * k;
    }
    submit(view, vertices, text, halo, bold);
}

void TextRenderer::submit(gfx::ViewId view, const std::vector<Vertex>& vertices,
                          const Color& text, const Color& halo, bool bold) {
    // Glyphs past kMaxGlyphs are dropped; in wrapped text the limit applies to each line, since
    // each is submitted separately.
    const std::size_t glyphs = std::min<std::size_t>(vertices.size() / 4, kMaxGlyphs);
    const auto count = static_cast<std::uint32_t>(glyphs * 4);
    if (count == 0 || gfx::getAvailTransientVertexBuffer(count, layout_) < count)
        return;
    gfx::TransientVertexBuffer tvb;
    gfx::allocTransientVertexBuffer(&tvb, count, layout_);
    std::memcpy(tvb.data, vertices.data(), count * sizeof(Vertex));
    // In bgfx a submit discards the bound buffers, texture and state by default, so each pass
    // binds them again over the same vertices.
    auto pass = [&](const Color& color, const float (&bufferGamma)[4]) {
        const float c[4] = {color.r, color.g, color.b, color.a};
        gfx::setUniform(color_, c);
        gfx::setUniform(bufferGamma_, bufferGamma);
        gfx::setTexture(kAtlasStage, texColor_, labels_->texture());
        gfx::setVertexBuffer(0, &tvb, 0, count);
        gfx::setIndexBuffer(indexBuffer_, 0, static_cast<std::uint32_t>(glyphs * 6));
        gfx::setState(kState);
        gfx::submit(view, program_, 0);
    };
    // Only a halo equal to white with zero alpha turns the pass off; another colour with zero
    // alpha still costs a draw.
    if (!(halo == Color(1, 1, 1, 0))) {
        const float haloGamma[4] = {bold ? 0.21f : 0.25f, bold ? 0.30f : 0.15f, 0, 0};
        pass(halo, haloGamma);
    }
    const float textGamma[4] = {bold ? 0.66f : 0.74f, bold ? 0.175f : 0.20f, 0, 0};
    pass(text, textGamma);
}
