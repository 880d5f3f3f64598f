#pragma once

#include <memory>

#include "core/PointF.h"
#include "ui/data/Color.h"
#include "ui/renderer/BgfxRenderer.h"
#include "ui/text/LabelGlyph.h"

class LabelTexture;

/// Draws glyph runs of the label atlas as distance-field quads, with an
/// optional halo pass under the text. Points are (vertical, horizontal) in the
/// view's pixel coordinates.
class TextRenderer : private BgfxRenderer {
public:
    TextRenderer(GraphicsContext* context, std::shared_ptr<LabelTexture> labels);
    ~TextRenderer() override;

    /// One line; alignment 1 centres the run on the point.
    void drawText(gfx::ViewId view, PointF point, const GlyphRun& run, int alignment,
                  const Color& text, const Color& halo, bool bold, float fontSize, float z);
    /// Lines no wider than maxWidth, each 1.33 x font size x density below the last.
    void drawTextWrapped(gfx::ViewId view, PointF point, const GlyphRun& run, int alignment,
                         const Color& text, const Color& halo, bool bold, float fontSize,
                         float maxWidth, float z);
    /// One line rising at 45 degrees to the right (peak labels).
    void drawTextDiagonal(gfx::ViewId view, PointF point, const GlyphRun& run, const Color& text,
                          const Color& halo, bool bold, float fontSize, float z);

    const std::shared_ptr<LabelTexture>& labelTexture() const noexcept { return labels_; }
    /// Draws from another atlas (the high-resolution one of a snapshot export).
    void setLabelTexture(std::shared_ptr<LabelTexture> labels) { labels_ = std::move(labels); }
    using BgfxRenderer::graphicsContext;

    static constexpr int kMaxGlyphs = 256;

private:
    struct Vertex {
        float x, y, z, u, v;
    };
    void drawLine(gfx::ViewId view, PointF point, GlyphRun::const_iterator first,
                  GlyphRun::const_iterator last, int alignment, const Color& text,
                  const Color& halo, bool bold, float fontSize, float z);
    void submit(gfx::ViewId view, const std::vector<Vertex>& vertices, const Color& text,
                const Color& halo, bool bold);

    std::shared_ptr<LabelTexture> labels_;
    gfx::ProgramHandle program_;
    std::vector<std::uint16_t> indices_;
    gfx::IndexBufferHandle indexBuffer_;
    gfx::VertexLayout layout_;
    gfx::UniformHandle color_, bufferGamma_, texColor_;
};
