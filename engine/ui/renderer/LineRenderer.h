#pragma once

#include <array>
#include <memory>
#include <vector>

#include "ui/data/Color.h"
#include "ui/renderer/BgfxRenderer.h"

class BackgroundTexture;

/// Thick soft-edged segments in clip space: full alpha on the centre line,
/// half at both edges; optionally coloured against the camera or photo
/// background and hidden behind terrain.
class LineRenderer : public BgfxRenderer {
public:
    using Point3 = std::array<float, 3>;

    explicit LineRenderer(GraphicsContext* context);
    ~LineRenderer() override;

    /// The background under the lines and the frame buffer whose depth hides
    /// them; either may be empty.
    void setBackground(std::shared_ptr<BackgroundTexture> background,
                       gfx::FrameBufferHandle depthFrameBuffer);
    /// Points taken in pairs; an unpaired last point is ignored.
    void draw(gfx::ViewId view, const std::vector<Point3>& points, const Color& color,
              const Color& inverse, float width);
    /// Mode 1 hides the line where terrain is nearer (one eye-space vector per
    /// segment); without a depth frame buffer it draws like `draw`.
    void drawDepthTested(gfx::ViewId view, int mode, const std::vector<Point3>& points,
                         const std::vector<Point3>& eyeVectors, const Color& color,
                         const Color& inverse, float width);
    float backgroundLevel() const noexcept { return fragmentParams_[2]; }

    static constexpr int kMaxSegments = 2048;

private:
    void drawSegments(gfx::ViewId view, const std::vector<Point3>& points,
                      const std::vector<Point3>* eyeVectors, int mode, const Color& color,
                      const Color& inverse, float width);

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
