#pragma once

#include <array>
#include <memory>
#include <vector>

#include "ui/data/Color.h"
#include "ui/renderer/BgfxRenderer.h"

class BackgroundTexture;

/// How the edges of a line are drawn. The cross-section is read like a
/// distance field whose value falls from 1 on the centre line to 0.5 at the
/// edges of the line's width; the coverage is smoothstep(buffer - gamma,
/// buffer + gamma, value), so `buffer` places the edge and `gamma` sets how
/// soft it is. A gamma of 0 or less keeps the plain fade: full alpha on the
/// centre line, half at both edges.
struct LineEdge {
    float buffer = 0.0f;
    float gamma = 0.0f;

    bool isSet() const noexcept { return gamma > 0.0f; }
};

/// Thick soft-edged segments in clip space: full alpha on the centre line,
/// half at both edges, or the edge that a `LineEdge` asks for; optionally
/// coloured against the camera or photo background and hidden behind
/// terrain.
class LineRenderer : public BgfxRenderer {
public:
    using Point3 = std::array<float, 3>;

    /// The soft edge of the panorama overlays' lines.
    static constexpr LineEdge kOverlayEdge{0.7f, 0.45f};

    explicit LineRenderer(GraphicsContext* context);
    ~LineRenderer() override;

    /// The background under the lines and the frame buffer whose depth hides
    /// them; either may be empty.
    void setBackground(std::shared_ptr<BackgroundTexture> background,
                       gfx::FrameBufferHandle depthFrameBuffer);
    /// Points taken in pairs; an unpaired last point is ignored.
    void draw(gfx::ViewId view, const std::vector<Point3>& points, const Color& color,
              const Color& inverse, float width, LineEdge edge = {});
    /// Mode 1 hides the line where terrain is nearer (one eye-space vector per
    /// segment); without a depth frame buffer it draws like `draw`.
    void drawDepthTested(gfx::ViewId view, int mode, const std::vector<Point3>& points,
                         const std::vector<Point3>& eyeVectors, const Color& color,
                         const Color& inverse, float width, LineEdge edge = {});
    float backgroundLevel() const noexcept { return fragmentParams_[2]; }

    static constexpr int kMaxSegments = 2048;

private:
    void drawSegments(gfx::ViewId view, const std::vector<Point3>& points,
                      const std::vector<Point3>* eyeVectors, int mode, const Color& color,
                      const Color& inverse, float width, LineEdge edge);

    std::shared_ptr<BackgroundTexture> background_;
    gfx::FrameBufferHandle depthFrameBuffer_;
    std::array<float, 4> fragmentParams_{0, 0, 0, 0};
    gfx::ProgramHandle plain_, adaptive_, depthTested_, depthTestedAdaptive_;
    std::vector<std::uint16_t> indices_;
    gfx::IndexBufferHandle indexBuffer_;
    gfx::VertexLayout layout_, depthLayout_;
    gfx::UniformHandle displaySize_, lineWidth_, color_, invColor_, fragmentParamsUniform_,
        cameraTextureMapping_, fbTextureDepth_, bgrTexture_;
};
