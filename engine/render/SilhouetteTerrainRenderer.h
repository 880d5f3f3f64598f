#pragma once

#include <memory>
#include <vector>

#include "render/SilhouetteLinesModel.h"
#include "render/TerrainRenderer.h"

class SilhouetteLoader;

/// Draws one silhouette polyline (pairs of points) as an anti-aliased strip.
class SilhouetteShaderProgram {
public:
    static constexpr uint32_t kMaxIndices = 12288;

    SilhouetteShaderProgram();
    virtual ~SilhouetteShaderProgram();
    SilhouetteShaderProgram(const SilhouetteShaderProgram&) = delete;
    SilhouetteShaderProgram& operator=(const SilhouetteShaderProgram&) = delete;

    /// Number of points drawn; 0 when the frame's vertex memory is used up.
    uint32_t draw(gfx::ViewId view, const std::array<float, 4>& colour, Vec2f displaySize,
                  uint64_t state, const SilhouetteLinesModel::Line& line, float lineWidth) const;
    /// Indices used for a line of n points.
    static uint32_t indexCount(uint32_t points);

private:
    gfx::ProgramHandle program_;
    gfx::UniformHandle sizeWidth_, colour_;
    gfx::VertexLayout layout_;
    std::vector<uint16_t> indices_;
    gfx::IndexBufferHandle indexBuffer_;
};

/// The terrain where vertex textures are missing: the silhouette lines of the
/// visible sectors drawn into the G-buffer (red = line, blue = terrain).
class SilhouetteTerrainRenderer : public TerrainRenderer {
public:
    SilhouetteTerrainRenderer();
    void setSilhouetteLoader(std::shared_ptr<SilhouetteLoader> loader);
    uint32_t draw(const PanoramaCamera& camera, const TerrainFrame& frame) override;

    /// First and last sector (not yet taken modulo 32) of the visible range.
    static std::pair<int, int> visibleSectors(float azimuth, float fieldOfView, float displayWidth,
                                              float displayScale);
    /// Width factor of the ridge lines for a field of view in radians.
    static float widthFactor(float fieldOfView);

private:
    std::shared_ptr<SilhouetteLoader> loader_;
    std::shared_ptr<SilhouetteShaderProgram> program_;
};
