#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/TerrainRenderer.h"

class DemTextureManager;
class MBlockMesh;
class MapTexture;

/// A terrain tile program with its samplers and uniforms.
class DemTextureTilesShaderProgram {
public:
    DemTextureTilesShaderProgram(const gfx::EmbeddedShader* table, const std::string& vertexName,
                                 const std::string& fragmentName, bool useArray);
    virtual ~DemTextureTilesShaderProgram();
    DemTextureTilesShaderProgram(const DemTextureTilesShaderProgram&) = delete;
    DemTextureTilesShaderProgram& operator=(const DemTextureTilesShaderProgram&) = delete;

    /// Binds textures, sets the tile's uniforms, binds the mesh and submits.
    /// `spacingPerMetre`: the mesh's vertex spacing over the distance, the
    /// stretch of sight line each vertex keeps the crest of.
    uint32_t submitTile(gfx::ViewId view, const LocalCoordsTile& tile, const MBlockMesh& mesh,
                        int meshVariant, const DemTextureManager& dem, const MapTexture& map,
                        const PanoramaCamera& camera, const TerrainFrame& frame,
                        const std::array<float, 16>& model, uint64_t state,
                        float spacingPerMetre = 0.0f) const;

    bool valid() const { return gfx::isValid(program_); }
    const std::string& vertexName() const { return vertexName_; }
    const std::string& fragmentName() const { return fragmentName_; }

private:
    std::string vertexName_, fragmentName_;
    bool useArray_;
    gfx::ProgramHandle program_;
    std::vector<gfx::UniformHandle> demSamplers_, shadowSamplers_;
    gfx::UniformHandle mapSampler_;
    gfx::UniformHandle localCoordsTop_, localCoordsBottom_, modelPositionProj_, shadowTextureProj_,
        mapTextureProj_, cameraPosition_, textureLookupMatrix_, demTileParams_, shadowTileParams_,
        params0_, tilecoords_;
};

/// Draws every visible terrain tile with the block mesh, lifted onto the
/// elevation textures by the vertex shaders.
class DemTextureTerrainTilesRenderer : public TerrainRenderer {
public:
    static constexpr uint64_t kRenderState = 0x500000001full;

    DemTextureTerrainTilesRenderer(int projection, bool useArray, int postProcessingMode,
                                   bool debug);
    ~DemTextureTerrainTilesRenderer() override;

    void setDemTextureManager(std::shared_ptr<DemTextureManager> manager);
    uint32_t draw(const PanoramaCamera& camera, const TerrainFrame& frame) override;
    uint32_t drawTile(gfx::ViewId view, const DemTextureTilesShaderProgram& program,
                      const PanoramaCamera& camera, const LocalCoordsTile& tile,
                      const TerrainFrame& frame);

    const DemTextureTilesShaderProgram& program() const { return *program_; }
    const DemTextureTilesShaderProgram& innerProgram() const { return *innerProgram_; }
    /// The block mesh every tile is drawn with.
    const MBlockMesh& mesh() const { return *mesh_; }

    /// Shader names for these settings.
    static std::string vertexShaderName(bool debug, int projection, bool array, bool inner,
                                        gfx::TextureFormat::Enum format);
    static std::string fragmentShaderName(bool multipleTargets, bool debug, int postProcessingMode);
    /// The view a tile of this zoom is drawn in: finer tiles first.
    static gfx::ViewId viewForZoom(int zoom);
    /// The widest vertex spacing over the distance among the tiles beyond
    /// the near field: one figure per frame, so that a vertex two tiles
    /// share is lifted alike in both.
    static float spacingPerMetre(const std::vector<std::shared_ptr<LocalCoordsTile>>& tiles,
                                 int cells);

private:
    std::shared_ptr<DemTextureManager> dem_;
    std::shared_ptr<MBlockMesh> mesh_;
    std::shared_ptr<MapTexture> fallbackMap_;
    std::shared_ptr<DemTextureTilesShaderProgram> program_, innerProgram_;
    float spacingPerMetre_ = 0.0f;
};
