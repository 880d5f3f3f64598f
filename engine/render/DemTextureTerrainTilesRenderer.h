#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/TerrainRenderer.h"
#include "render/TerrainVertexAtlas.h"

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

    /// Binds the grid and map textures and sets the tile's uniforms for
    /// the mesh's triangulation `meshVariant` turned by `model`.
    /// `spacingPerMetre`: the mesh's vertex spacing over the distance, the
    /// stretch of sight line each vertex keeps the crest of.
    void bindTile(const LocalCoordsTile& tile, const MBlockMesh& mesh, int meshVariant,
                  const DemTextureManager& dem, const MapTexture& map, const PanoramaCamera& camera,
                  const TerrainFrame& frame, const std::array<float, 16>& model,
                  float spacingPerMetre, float wrap = 0.0f) const;
    /// Binds the tile's slot of the vertex atlas (texture and slot uniform).
    void bindSlot(const TerrainVertexAtlas& atlas, const TerrainVertexAtlas::Slot& slot) const;
    /// Binds textures, sets the tile's uniforms, binds the mesh and submits.
    uint32_t submitTile(gfx::ViewId view, const LocalCoordsTile& tile, const MBlockMesh& mesh,
                        int meshVariant, const DemTextureManager& dem, const MapTexture& map,
                        const PanoramaCamera& camera, const TerrainFrame& frame,
                        const std::array<float, 16>& model, uint64_t state,
                        float spacingPerMetre = 0.0f, float wrap = 0.0f) const;

    gfx::ProgramHandle handle() const { return program_; }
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
        params0_, tilecoords_, bakeSlot_, bakedSampler_, eyeTriangle_;
};

/// The tile's corners as set for the shaders (u_localCoordsTop, then
/// u_localCoordsBottom): moved onto a coarser neighbour's edge where a crack
/// would open.
std::array<float, 8> tileCornerUniforms(const LocalCoordsTile& tile);

/// The triangle of a tile's mesh the eye stands over: `uniform` as set for
/// the shaders (u_eyeTriangle: its three vertex numbers and the mesh's row
/// length; all zero when the eye is not over this tile) and where its
/// corners lie, (east, south) in the order of the vertex numbers.
struct EyeTriangle {
    std::array<float, 4> uniform{};
    std::array<std::array<double, 2>, 3> places{};
    bool found() const { return uniform[3] > 0.0f; }
};
/// `corners` as tileCornerUniforms gives them, the eye as (east, south).
EyeTriangle eyeTriangle(const MBlockMesh& mesh, int meshVariant, const std::array<float, 16>& model,
                        const std::array<float, 8>& corners, float east, float south);
std::array<float, 4> eyeTriangleUniform(const MBlockMesh& mesh, int meshVariant,
                                        const std::array<float, 16>& model,
                                        const std::array<float, 8>& corners, float east,
                                        float south);

/// The wraps to draw the ground below one edge of the triangle the eye
/// stands over with, in the cylindrical view, from its two corners'
/// azimuths off the view centre (radians, within half a turn either way).
/// The edge spans less than half a turn as the eye sees it. Where that span
/// holds the view centre the edge is drawn as it is ({0}); elsewhere it is
/// drawn unwrapped to either side of the seam ({+1, -1}), which puts each
/// part of the span where it belongs and the rest beyond the picture's
/// edge, whichever way a corner right at the seam rounds.
std::vector<float> eyeStripWraps(double first, double second);

/// Draws every visible terrain tile with the block mesh, lifted onto the
/// elevation textures by the vertex shaders.
class DemTextureTerrainTilesRenderer : public TerrainRenderer {
public:
    static constexpr uint64_t kRenderState = 0x500000001full;
    /// The view that fills the vertex atlas; it runs before the terrain views.
    static constexpr gfx::ViewId kAtlasView = 9;

    DemTextureTerrainTilesRenderer(int projection, bool useArray, int postProcessingMode,
                                   bool debug);
    ~DemTextureTerrainTilesRenderer() override;

    void setDemTextureManager(std::shared_ptr<DemTextureManager> manager);
    uint32_t draw(const PanoramaCamera& camera, const TerrainFrame& frame) override;
    /// Draws one tile (with the inner ring's program when `inner`): from its
    /// slot of the vertex atlas (filled first when this is the tile's second
    /// frame with the same key), else sampling the grids in the vertex shader.
    /// `wrap` +1 (-1) draws it once more in the cylindrical view with the
    /// angles unwrapped to the right (left) of the seam behind the viewer,
    /// keeping only the triangles spread across that seam; 10 (k + 1) +
    /// wrap + 1 draws of the triangle the eye stands over the ground below
    /// its edge opposite corner k.
    uint32_t drawTile(gfx::ViewId view, bool inner, const PanoramaCamera& camera,
                      const LocalCoordsTile& tile, const TerrainFrame& frame, float wrap = 0.0f);
    /// Draws the ground below the edges of the triangle the eye stands over
    /// (the cylindrical view), when the eye stands over this tile.
    uint32_t drawEyeStrips(gfx::ViewId view, bool inner, const PanoramaCamera& camera,
                           const LocalCoordsTile& tile, const TerrainFrame& frame);

    /// Whether tiles are drawn from the vertex atlas: on where the device
    /// renders into float textures, except in the debug drawing. The two ways
    /// give the same pixels. The atlas is filled in view `kAtlasView`, whose
    /// target is this renderer's: one renderer draws the terrain in a frame.
    bool usesVertexAtlas() const { return atlas_ && atlasEnabled_; }
    void setVertexAtlasEnabled(bool enabled) { atlasEnabled_ = enabled; }
    const TerrainVertexAtlas* vertexAtlas() const { return atlas_.get(); }
    /// Forgets every slot's values: the next frame draws sampling the grids.
    void invalidateVertexAtlas();

    const DemTextureTilesShaderProgram& program() const { return *program_; }
    const DemTextureTilesShaderProgram& innerProgram() const { return *innerProgram_; }
    /// The block mesh every tile is drawn with.
    const MBlockMesh& mesh() const { return *mesh_; }

    /// Shader names for these settings.
    static std::string vertexShaderName(bool debug, int projection, bool array, bool inner,
                                        gfx::TextureFormat::Enum format);
    static std::string fragmentShaderName(bool multipleTargets, bool debug, int postProcessingMode);
    /// The vertex shader that fills a slot of the vertex atlas, and the one
    /// that draws a tile from it.
    static std::string atlasFillShaderName(bool array, bool inner, gfx::TextureFormat::Enum format);
    static std::string atlasDrawShaderName(int projection);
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
    std::unique_ptr<TerrainVertexAtlas> atlas_;
    std::shared_ptr<DemTextureTilesShaderProgram> fillProgram_, innerFillProgram_, atlasProgram_;
    bool atlasEnabled_ = true;
    float spacingPerMetre_ = 0.0f;
};
