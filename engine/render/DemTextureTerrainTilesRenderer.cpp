/*
 * Draws the visible terrain tiles by displacing one shared mesh with the elevation textures in the
 * vertex shader. For each frame, draw sets the view transforms and walks the tiles; drawTile picks
 * the map texture, the mesh variant and the program, and bindTile hands the tile's data to the
 * shaders. Where supported, vertex results are first written into an atlas texture and reused
 * while their inputs stay the same; otherwise a tile is drawn directly. In the cylindrical
 * projection, tiles beside the eye are drawn again with unwrapped angles, plus strips for the
 * ground triangle under the eye. Bindings belong to the next submit, so the order of binding,
 * state and submit matters.
 */
#include "render/DemTextureTerrainTilesRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "data/RectDataSet.h"
#include "ui/texture/BgfxUtils.h"
#include "render/DemTextureManager.h"
#include "render/FrameBuffer.h"
#include "render/LocalCoordsTile.h"
#include "render/MBlockMesh.h"
#include "render/MapTexture.h"
#include "render/PanoramaCamera.h"
#include "s_renderShaders.h"

namespace {

// Splits near from far. Tiles starting closer may use the inner program, and tiles starting beyond
// it count for the sample spacing.
constexpr float kNearSampleDistanceEnd = 3727.7695f;
// A square turned by any angle still contains an upright square of 0.7071 times its side. The
// shadow grid turns with the sun, so its usable reach shrinks by this factor.
constexpr double kSqrtHalf = 0.7071067811865476;
constexpr float kNormalSpacing = 2.0f;
// Plain colour writes of points, with neither blending nor a depth test: a texel takes the value
// computed for its vertex.
constexpr uint64_t kAtlasState = gfx::STATE_WRITE_RGB | gfx::STATE_WRITE_A | gfx::STATE_PT_POINTS;

gfx::UniformHandle vec4(const char* name) { return gfx::createUniform(name, gfx::UniformType::Vec4); }
gfx::UniformHandle mat4(const char* name) { return gfx::createUniform(name, gfx::UniformType::Mat4); }

// Matrices here store columns one after another, so elements 12 to 14 hold the translation.
Matrix4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

/// (east, south) of a (south, east) point.
std::array<float, 2> xz(PointF p) { return {p.second, p.first}; }

/// Whether the eye stands over the tile or within an eighth of its size of
/// it: where the mesh's triangles may spread over most of the view.
bool besideEye(const LocalCoordsTile& tile, const Vec3f& eye) {
    // A tile of size 800 reaches 100 further on each side.
    const float reach = tile.size() / 8.0f;
    float lowX = 1e30f, highX = -1e30f, lowZ = 1e30f, highZ = -1e30f;
    for (const PointF& c : tile.corners()) {
        lowX = std::min(lowX, c.second);
        highX = std::max(highX, c.second);
        lowZ = std::min(lowZ, c.first);
        highZ = std::max(highZ, c.first);
    }
    return eye.x > lowX - reach && eye.x < highX + reach && eye.z > lowZ - reach &&
           eye.z < highZ + reach;
}

PointF midpoint(PointF a, PointF b) {
    return {(a.first + b.first) * 0.5f, (a.second + b.second) * 0.5f};
}

// Maps a position in shadow cells from the grid's centre to texture coordinates. With the sun at
// pi the angle is 0 and the point (1024, 0) gives u = 1024/2048 + 0.5 = 1, the right edge; (0,
// 1024) gives v = 0, as the second axis is flipped.
Matrix4 shadowTextureProjection(double sunAzimuth) {
    // T(0.5, 0.5) · S(1/2048, -1/2048, 1) · Rz(pi - a)
    const double angle = std::numbers::pi - sunAzimuth;
    const auto c = static_cast<float>(std::cos(angle));
    const auto s = static_cast<float>(std::sin(angle));
    const float k = 1.0f / 2048.0f;
    Matrix4 m = identity();
    m[0] = c * k;
    m[1] = -s * k;
    m[4] = -s * k;
    m[5] = -c * k;
    m[12] = 0.5f;
    m[13] = 0.5f;
    return m;
}

// Finds the part of a map tile that covers a terrain tile, flipping v because the mesh counts
// upwards from the south edge while the map counts down from the north.
Matrix4 mapTextureProjection(const MercatorTile& terrain, const MercatorTile& map) {
    Matrix4 m = identity();
    const int dz = terrain.z() - map.z();
    // On the same level the whole map tile is used and only v is flipped.
    if (dz <= 0) {
        m[5] = -1.0f;
        m[13] = 1.0f;
        return m;
    }
    // Terrain tile 12/5/6 on map tile 10/1/1 gives s = 4, ox = 5/4 - 1 = 0.25 and oy = 6/4 - 1 =
    // 0.5. So u runs from 0.25 to 0.5, and v from 0.75 at the south edge to 0.5 at the north edge.
    const float s = static_cast<float>(1 << dz);
    const float ox = static_cast<float>(terrain.x()) / s - static_cast<float>(map.x());
    const float oy = static_cast<float>(terrain.y()) / s - static_cast<float>(map.y());
    m[0] = 1.0f / s;
    m[5] = -1.0f / s;
    m[12] = ox;
    m[13] = oy + 1.0f / s;
    return m;
}

}  // namespace

// Takes angles, not metres: x is linear in azimuth and y in altitude. With a horizontal field of
// 1.0 and a view azimuth of 0.5, a point at azimuth 1.0 lands on 2.0 - 1.0 = 1, the right edge of
// the picture. Depth is the distance divided by the far plane; the near plane is not needed.
Matrix4 cylindricalViewMatrix(float azimuth, float altitude, float horizontalFov, float verticalFov,
                              float, float farPlane, float verticalScale) {
    Matrix4 m = identity();
    m[0] = 2.0f / horizontalFov;
    m[5] = 2.0f * verticalScale / verticalFov;
    m[10] = 1.0f / farPlane;
    m[12] = -2.0f * azimuth / horizontalFov;
    m[13] = 2.0f * altitude / verticalFov;
    return m;
}

// For projection 1 the returned matrix already leads to clip space, so terrainProjectionMatrix
// must answer with the identity for the same projection. The two belong together.
Matrix4 terrainViewMatrix(int projection, const PanoramaCamera& camera, float altitude,
                          float azimuth, float horizontalFov, float verticalFov) {
    if (projection == 1)
        return cylindricalViewMatrix(azimuth, altitude, horizontalFov, verticalFov, kTerrainNear,
                                     kTerrainFar, camera.verticalScale());
    return camera.viewMatrix(camera.eyePosition(), azimuth, altitude);
}

Matrix4 terrainProjectionMatrix(int projection, const PanoramaCamera& camera, float verticalFov) {
    if (projection == 1)
        return identity();
    return camera.projectionMatrix(verticalFov, kTerrainNear, kTerrainFar);
}

DemTextureTilesShaderProgram::DemTextureTilesShaderProgram(const gfx::EmbeddedShader* table,
                                                           const std::string& vertexName,
                                                           const std::string& fragmentName,
                                                           bool useArray)
    : vertexName_(vertexName), fragmentName_(fragmentName), useArray_(useArray) {
    program_ = loadProgram(table, vertexName.c_str(), fragmentName.c_str());
    demSamplers_.push_back(gfx::createUniform("s_demtexture0", gfx::UniformType::Sampler));
    shadowSamplers_.push_back(gfx::createUniform("s_shadowtexture0", gfx::UniformType::Sampler));
    // Without an array a tile blends between two neighbouring grids, which takes a second sampler
    // per kind.
    if (!useArray) {
        demSamplers_.push_back(gfx::createUniform("s_demtexture1", gfx::UniformType::Sampler));
        shadowSamplers_.push_back(gfx::createUniform("s_shadowtexture1", gfx::UniformType::Sampler));
    }
    mapSampler_ = gfx::createUniform("s_maptexture", gfx::UniformType::Sampler);
    localCoordsTop_ = vec4("u_localCoordsTop");
    localCoordsBottom_ = vec4("u_localCoordsBottom");
    modelPositionProj_ = mat4("u_modelPositionProj");
    shadowTextureProj_ = mat4("u_shadowTextureProj");
    mapTextureProj_ = mat4("u_mapTextureProj");
    cameraPosition_ = vec4("u_cameraPosition");
    textureLookupMatrix_ = mat4("u_textureLookupMatrix");
    demTileParams_ = vec4("u_demTileParams");
    shadowTileParams_ = vec4("u_shadowTileParams");
    params0_ = vec4("u_params0");
    tilecoords_ = vec4("u_tilecoords");
    bakeSlot_ = vec4("u_bakeSlot");
    bakedSampler_ = gfx::createUniform("s_bakedtexture", gfx::UniformType::Sampler);
    eyeTriangle_ = vec4("u_eyeTriangle");
}

DemTextureTilesShaderProgram::~DemTextureTilesShaderProgram() {
    // Once the graphics layer is shut down, its handles must not be passed back to it.
    if (!gfx::isInitialized())
        return;
    // The program may be invalid when a shader name was missing from the table; the uniforms exist
    // regardless.
    if (gfx::isValid(program_))
        gfx::destroy(program_);
    for (auto h : demSamplers_)
        gfx::destroy(h);
    for (auto h : shadowSamplers_)
        gfx::destroy(h);
    for (auto h : {mapSampler_, localCoordsTop_, localCoordsBottom_, modelPositionProj_,
                   shadowTextureProj_, mapTextureProj_, cameraPosition_, textureLookupMatrix_,
                   demTileParams_, shadowTileParams_, params0_, tilecoords_, bakeSlot_,
                   bakedSampler_, eyeTriangle_})
        gfx::destroy(h);
}

// Gives the tile's corners as four (east, south) pairs in the order NW, NE, SW, SE. The first four
// floats form the top uniform and the last four the bottom one.
std::array<float, 8> tileCornerUniforms(const LocalCoordsTile& tile) {
    // Corners that would open a crack against a coarser neighbour move onto
    // the neighbour's edge: the midpoint of the parent's edge.
    const auto& c = tile.corners();        // NW, NE, SW, SE as (south, east)
    const auto& pc = tile.parentCorners(); // the parent's
    const auto& f = tile.edgeFlags;       // [4..7]: coarser N, E, S, W
    const bool xOdd = tile.tile().x() % 2 != 0, yOdd = tile.tile().y() % 2 != 0;
    PointF nw = c[0], ne = c[1], sw = c[2], se = c[3];
    // A tile with odd x and even y has its NW corner in the middle of the parent's north edge. If
    // the northern neighbour is coarser, its edge runs straight there, so the corner moves to the
    // midpoint of parent corners NW and NE. The two cases for a corner need opposite parities and
    // cannot both apply.
    if (f[4] && xOdd && !yOdd)
        nw = midpoint(pc[0], pc[1]);
    else if (f[7] && !xOdd && yOdd)
        nw = midpoint(pc[0], pc[2]);
    if (f[4] && !xOdd && !yOdd)
        ne = midpoint(pc[0], pc[1]);
    else if (f[5] && xOdd && yOdd)
        ne = midpoint(pc[1], pc[3]);
    if (f[6] && xOdd && yOdd)
        sw = midpoint(pc[2], pc[3]);
    else if (f[7] && !xOdd && !yOdd)
        sw = midpoint(pc[0], pc[2]);
    if (f[6] && !xOdd && yOdd)
        se = midpoint(pc[2], pc[3]);
    else if (f[5] && xOdd && !yOdd)
        se = midpoint(pc[1], pc[3]);
    const auto a = xz(nw), b = xz(ne), d = xz(sw), e = xz(se);
    return {a[0], a[1], b[0], b[1], d[0], d[1], e[0], e[1]};
}

uint32_t DemTextureTilesShaderProgram::submitTile(gfx::ViewId view, const LocalCoordsTile& tile,
                                                  const MBlockMesh& mesh, int meshVariant,
                                                  const DemTextureManager& dem,
                                                  const MapTexture& map,
                                                  const PanoramaCamera& camera,
                                                  const TerrainFrame& frame,
                                                  const std::array<float, 16>& model,
                                                  uint64_t state, float spacingPerMetre,
                                                  float wrap) const {
    // Binding, mesh, state and submit form one draw call. DISCARD_ALL then drops the bindings, so
    // nothing leaks into the next tile and each call has to bind everything anew.
    bindTile(tile, mesh, meshVariant, dem, map, camera, frame, model, spacingPerMetre, wrap);
    const uint32_t count = mesh.submitVariant(meshVariant);
    gfx::setState(state);
    gfx::submit(view, program_, 0, gfx::DISCARD_ALL);
    return count;
}

void DemTextureTilesShaderProgram::bindSlot(const TerrainVertexAtlas& atlas,
                                            const TerrainVertexAtlas::Slot& slot) const {
    // Slot position in texels, followed by the size of one texel in clip space: that space is 2
    // wide, so an atlas 1024 texels wide has steps of 2/1024.
    const float params[4] = {static_cast<float>(slot.x), static_cast<float>(slot.y),
                             2.0f / static_cast<float>(atlas.width()),
                             2.0f / static_cast<float>(atlas.height())};
    gfx::setUniform(bakeSlot_, params);
    // Stages 0 to 4 belong to bindTile, so both can be bound for the same draw.
    gfx::setTexture(5, bakedSampler_, atlas.texture());
}

// Sets what the vertex and fragment shaders need for one tile, for the direct, the fill and the
// atlas programs alike. It submits nothing itself, and the caller has to submit before binding
// another tile.
void DemTextureTilesShaderProgram::bindTile(const LocalCoordsTile& tile, const MBlockMesh& mesh,
                                            int meshVariant,
                                            const DemTextureManager& dem, const MapTexture& map,
                                            const PanoramaCamera& camera,
                                            const TerrainFrame& frame,
                                            const std::array<float, 16>& model,
                                            float spacingPerMetre, float wrap) const {
    if (useArray_) {
        gfx::setTexture(0, demSamplers_[0], dem.demTexture(0));
        if (dem.hasShadows())
            gfx::setTexture(1, shadowSamplers_[0], dem.shadowTexture(0));
    } else {
        // Picks the finest pair of grids whose second one still covers the tile. A grid reaches
        // 1023 cells from its centre: if grids 0 to 3 reach 10, 20, 40 and 80 km, a tile ending at
        // 15 km takes grids 0 and 1, one at 30 km takes 1 and 2, and one at 50 km takes 2 and 3.
        // This layout therefore needs four elevation grids; a missing one makes at() throw.
        std::size_t i = 0;
        if (tile.maxDistance() > dem.demCellSize(2) * 1023.0f)
            i = 2;
        else if (tile.maxDistance() > dem.demCellSize(1) * 1023.0f)
            i = 1;
        gfx::setTexture(0, demSamplers_[0], dem.demTexture(i));
        gfx::setTexture(1, demSamplers_[1], dem.demTexture(i + 1));
        const float ci = dem.demCellSize(i), cn = dem.demCellSize(i + 1);
        // Reach of both grids, then their cell sizes, in the order the shader's vector expects.
        const float demParams[4] = {ci * 1023.0f, cn * 1023.0f, ci, cn};
        gfx::setUniform(demTileParams_, demParams);
        if (dem.hasShadows()) {
            auto reach = [&](std::size_t k) {
                return static_cast<float>(dem.shadowCellSize(k) * 1023.0f * kSqrtHalf);
            };
            // The same choice for the shadows with the shortened reach, between pairs 0 and 1 or 1
            // and 2, which needs three shadow grids.
            const std::size_t j = tile.maxDistance() > reach(1) ? 1 : 0;
            gfx::setTexture(2, shadowSamplers_[0], dem.shadowTexture(j));
            gfx::setTexture(3, shadowSamplers_[1], dem.shadowTexture(j + 1));
            const float shadowParams[4] = {reach(j), reach(j + 1), dem.shadowCellSize(j),
                                           dem.shadowCellSize(j + 1)};
            gfx::setUniform(shadowTileParams_, shadowParams);
        }
    }
    gfx::setTexture(4, mapSampler_, map.colorTexture());

    const std::array<float, 8> corners = tileCornerUniforms(tile);
    gfx::setUniform(localCoordsTop_, corners.data());
    gfx::setUniform(localCoordsBottom_, corners.data() + 4);
    gfx::setUniform(modelPositionProj_, model.data());
    if (dem.hasShadows()) {
        // Uses the azimuth stored with the uploaded shadows. The current sun may have moved on,
        // and the lookup would then be turned against the texture's contents.
        const Matrix4 shadow = shadowTextureProjection(dem.shadowAngles()[0]);
        gfx::setUniform(shadowTextureProj_, shadow.data());
    }
    const Matrix4 mapProj = mapTextureProjection(tile.tile(), map.tile);
    gfx::setUniform(mapTextureProj_, mapProj.data());
    const Vec3f eye = camera.eyePosition();
    const float position[4] = {eye.x, eye.y, eye.z, frame.azimuth};
    gfx::setUniform(cameraPosition_, position);
    // The last value tells the shader whether the map texture has contents to show.
    const float params0[4] = {spacingPerMetre, kNormalSpacing, wrap, map.ready ? 1.0f : 0.0f};
    gfx::setUniform(params0_, params0);
    const std::array<float, 4> under =
        eyeTriangleUniform(mesh, meshVariant, model, corners, eye.x, eye.z);
    gfx::setUniform(eyeTriangle_, under.data());
}

// Searches the tile's triangulation for the triangle whose ground outline holds the eye, repeating
// the vertex placement on the CPU. The outcome is empty when the eye is outside the tile or no
// triangle matches. It carries the three vertex numbers with the row length for the shader, and
// the corner places for drawEyeStrips.
EyeTriangle eyeTriangle(const MBlockMesh& mesh, int meshVariant, const std::array<float, 16>& model,
                        const std::array<float, 8>& corners, float east, float south) {
    // Where the vertex shader places a mesh vertex: the model matrix turns
    // it into the tile's unit square, the corners span that bilinearly.
    const int row = mesh.cells() + 1;
    const auto place = [&](uint16_t v) -> std::array<double, 2> {
        // Vertices are numbered row by row: with 65 per row, vertex 70 is column 5 of row 1.
        const double x = v % row, y = v / row;
        const double tx = model[0] * x + model[4] * y + model[8] + model[12];
        const double ty = model[1] * x + model[5] * y + model[9] + model[13];
        std::array<double, 2> p{};
        for (int k = 0; k < 2; ++k) {
            // Elements k and k + 2 of the corner list are the west and east ends of the top edge,
            // and 4 + k and 6 + k those of the bottom edge. A ty of 1 is the top.
            const double bottom = corners[4 + k] + (corners[6 + k] - corners[4 + k]) * tx;
            const double top = corners[k] + (corners[2 + k] - corners[k]) * tx;
            p[static_cast<std::size_t>(k)] = bottom + (top - bottom) * ty;
        }
        return p;
    };
    // A bilinear mix stays within the box around its corners, so an eye outside that box needs no
    // search through the triangles.
    double lowX = corners[0], highX = corners[0], lowY = corners[1], highY = corners[1];
    for (int k = 2; k < 8; k += 2) {
        lowX = std::min<double>(lowX, corners[k]);
        highX = std::max<double>(highX, corners[k]);
        lowY = std::min<double>(lowY, corners[k + 1]);
        highY = std::max<double>(highY, corners[k + 1]);
    }
    if (east < lowX || east > highX || south < lowY || south > highY)
        return {};
    // Twice the signed area of a, b and the eye; the sign tells on which side of the edge the eye
    // lies. For a = (0, 0), b = (1, 0) and an eye at (0.5, 1) it is 1.
    const auto side = [&](const std::array<double, 2>& a, const std::array<double, 2>& b) {
        return (b[0] - a[0]) * (south - a[1]) - (b[1] - a[1]) * (east - a[0]);
    };
    const std::vector<uint16_t>& indices = mesh.indexData(meshVariant).indices;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const auto a = place(indices[i]), b = place(indices[i + 1]), c = place(indices[i + 2]);
        const double ab = side(a, b), bc = side(b, c), ca = side(c, a);
        // Three equal signs mean inside, whichever way the triangle is wound. Zero counts for both
        // signs, so an eye exactly on a shared edge gets the first triangle found instead of none.
        if ((ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0))
            return {{static_cast<float>(indices[i]), static_cast<float>(indices[i + 1]),
                     static_cast<float>(indices[i + 2]), static_cast<float>(row)},
                    {a, b, c}};
    }
    return {};
}

std::array<float, 4> eyeTriangleUniform(const MBlockMesh& mesh, int meshVariant,
                                        const std::array<float, 16>& model,
                                        const std::array<float, 8>& corners, float east,
                                        float south) {
    return eyeTriangle(mesh, meshVariant, model, corners, east, south).uniform;
}

std::vector<float> eyeStripWraps(double first, double second) {
    const bool holdsCentre = first * second <= 0.0 && std::abs(first - second) <= std::numbers::pi;
    if (holdsCentre)
        return {0.0f};
    return {1.0f, -1.0f};
}

DemTextureTerrainTilesRenderer::DemTextureTerrainTilesRenderer(int projection, bool useArray,
                                                               int postProcessingMode, bool debug)
    : mesh_(std::make_shared<MBlockMesh>(6, debug)),
      fallbackMap_(std::make_shared<MapTexture>(1, 1, nullptr)) {
    // The texture manager asks the same question when it creates its textures. Both must be given
    // the same useArray, or the shader would decode samples of another format.
    const auto format = BgfxUtils::demTextureFormat(useArray);
    // With several colour attachments the fragment shader variant with the "g" prefix is taken.
    const bool multiple = FrameBuffer::maxFrameBufferAttachments() > 1;
    const std::string fragment = fragmentShaderName(multiple, debug, postProcessingMode);
    program_ = std::make_shared<DemTextureTilesShaderProgram>(
        s_renderShaders, vertexShaderName(debug, projection, useArray, false, format), fragment,
        useArray);
    innerProgram_ = std::make_shared<DemTextureTilesShaderProgram>(
        s_renderShaders, vertexShaderName(debug, projection, useArray, true, format), fragment,
        useArray);
    // The debug drawing marks triangle edges through a vertex attribute the
    // atlas programs do not carry.
    if (debug || !TerrainVertexAtlas::supported())
        return;
    auto fill = [&](bool inner) {
        return std::make_shared<DemTextureTilesShaderProgram>(
            s_renderShaders, atlasFillShaderName(useArray, inner, format), "dem_bake_frg", useArray);
    };
    fillProgram_ = fill(false);
    innerFillProgram_ = fill(true);
    atlasProgram_ = std::make_shared<DemTextureTilesShaderProgram>(
        s_renderShaders, atlasDrawShaderName(projection), fragment, useArray);
    // The atlas is created only when its three programs loaded. Otherwise atlas_ stays empty and
    // tiles take the direct path.
    if (fillProgram_->valid() && innerFillProgram_->valid() && atlasProgram_->valid())
        atlas_ = std::make_unique<TerrainVertexAtlas>(mesh_->cells());
}

void DemTextureTerrainTilesRenderer::invalidateVertexAtlas() {
    if (atlas_)
        atlas_->invalidate();
}

DemTextureTerrainTilesRenderer::~DemTextureTerrainTilesRenderer() = default;

void DemTextureTerrainTilesRenderer::setDemTextureManager(std::shared_ptr<DemTextureManager> m) {
    dem_ = std::move(m);
    invalidateVertexAtlas();  // another manager counts its uploads afresh
}

// Builds the name of a shader in the embedded table, so the pieces must match the table's
// spelling. Perspective, array, outer and R16 give "dem_t_p_a_r_c_r16_vtx"; cylindrical, single
// textures, inner and RG8 give "dem_t_c_ri_c_rg8_vtx".
std::string DemTextureTerrainTilesRenderer::vertexShaderName(bool debug, int projection,
                                                             bool array, bool inner,
                                                             gfx::TextureFormat::Enum format) {
    std::string name = std::string("dem_t") + (debug ? "d" : "") + "_" +
                       (projection == 1 ? "c" : "p") + "_" + (array ? "a_" : "") +
                       (inner ? "ri" : "r") + "_c_";
    if (format == gfx::TextureFormat::R16)
        name += "r16";
    else if (format == gfx::TextureFormat::RG8)
        name += "rg8";
    else
        name += "argb4";
    return name + "_vtx";
}

std::string DemTextureTerrainTilesRenderer::atlasFillShaderName(bool array, bool inner,
                                                                gfx::TextureFormat::Enum format) {
    // The name of the drawing shader with "tb" for "t", no projection and no debug.
    std::string name = vertexShaderName(false, 0, array, inner, format);
    // Cuts the eight characters of "dem_t_p_", so "dem_t_p_a_r_c_r16_vtx" becomes
    // "dem_tb_a_r_c_r16_vtx". A change to the start of the drawing names has to be followed here.
    return "dem_tb_" + name.substr(std::string("dem_t_p_").size());
}

std::string DemTextureTerrainTilesRenderer::atlasDrawShaderName(int projection) {
    return std::string("dem_tk_") + (projection == 1 ? "c" : "p") + "_vtx";
}

std::string DemTextureTerrainTilesRenderer::fragmentShaderName(bool multipleTargets, bool debug,
                                                               int postProcessingMode) {
    // Wire frame needs the debug programs as well as the mode, because the edges come from their
    // extra vertex attribute.
    const bool wire = debug && postProcessingMode == PostProcessing::WireFrame;
    return std::string(multipleTargets ? "g" : "") + "dem_" + (wire ? "w" : "c") + "_frg";
}

// Finds the largest mesh spacing per metre of distance among the far tiles. A tile of 6400 m with
// 64 cells and a middle distance of 10,000 m gives 100 / 10,000 = 0.01. With no far tile the
// result is 0.
float DemTextureTerrainTilesRenderer::spacingPerMetre(
    const std::vector<std::shared_ptr<LocalCoordsTile>>& tiles, int cells) {
    float widest = 0.0f;
    for (const auto& tile : tiles) {
        const float middle = (tile->minDistance() + tile->maxDistance()) / 2.0f;
        if (tile->minDistance() > kNearSampleDistanceEnd)
            widest = std::max(widest, tile->size() / static_cast<float>(cells) / middle);
    }
    return widest;
}

gfx::ViewId DemTextureTerrainTilesRenderer::viewForZoom(int zoom) {
    // Zoom 18 goes to view 0 and zoom 11 to view 7; coarser zooms, and finer ones than 18, share
    // view 8.
    const int view = 18 - zoom;
    return static_cast<gfx::ViewId>(view >= 0 && view <= 7 ? view : 8);
}

// Draws the frame's tiles and returns the sum of the counts from the submitted meshes. Without a
// texture manager or a tile list nothing is drawn and the count is 0.
uint32_t DemTextureTerrainTilesRenderer::draw(const PanoramaCamera& camera,
                                              const TerrainFrame& frame) {
    if (!dem_ || !frame.tiles)
        return 0;
    const Matrix4 view = terrainViewMatrix(frame.projection, camera, frame.altitude, frame.azimuth,
                                           frame.horizontalFieldOfView, frame.verticalFieldOfView);
    const Matrix4 proj = terrainProjectionMatrix(frame.projection, camera, frame.verticalFieldOfView);
    // Tiles are spread over views 0 to 8 by zoom, and all nine need the same transform.
    for (gfx::ViewId id = 0; id <= 8; ++id)
        gfx::setViewTransform(id, view.data(), proj.data());
    // Makes view 0 run even if no tile lands in it, so that its clear still happens.
    gfx::touch(0);
    const float height = frame.useArcHeight ? camera.arcHeight() : camera.elevationOffset();
    // Crests kept along the sight lines serve the skyline seen from the
    // ground; looking down from high above, the stretch's steepest angle is
    // its far end and would lift the ground below the eye.
    spacingPerMetre_ = height < 1000.0f ? spacingPerMetre(*frame.tiles, mesh_->cells()) : 0.0f;
    if (usesVertexAtlas()) {
        // Must come before the first acquire of the frame, which happens in drawTile.
        atlas_->beginFrame(frame.tiles->size());
        gfx::setViewFrameBuffer(kAtlasView, atlas_->frameBuffer());
        gfx::setViewRect(kAtlasView, 0, 0, static_cast<uint16_t>(atlas_->width()),
                         static_cast<uint16_t>(atlas_->height()));
        // Slots that are not refilled keep their texels from earlier frames; a clear would erase
        // them.
        gfx::setViewClear(kAtlasView, gfx::CLEAR_NONE);
        // The atlas view has to run before the tile views, which read in the same frame what it
        // writes.
        static constexpr gfx::ViewId kOrder[] = {kAtlasView, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        gfx::setViewOrder(0, std::size(kOrder), kOrder);
    }
    uint32_t total = 0;
    for (const auto& tile : *frame.tiles) {
        // The inner program is for close tiles seen from below 1000 m; from higher up even the
        // nearest tile uses the plain one.
        const bool inner = tile->minDistance() < kNearSampleDistanceEnd && height < 1000.0f;
        total += drawTile(viewForZoom(tile->tile().z()), inner, camera, *tile, frame);
        // Right beside the eye a triangle across the seam behind the viewer
        // may reach far into the view: the ground there, once more with its
        // angles unwrapped either way.
        if (frame.projection == 1 && besideEye(*tile, camera.eyePosition())) {
            for (float wrap : {1.0f, -1.0f})
                total += drawTile(viewForZoom(tile->tile().z()), inner, camera, *tile, frame, wrap);
            total += drawEyeStrips(viewForZoom(tile->tile().z()), inner, camera, *tile, frame);
        }
    }
    return total;
}

// Draws the ground between the edges of the triangle under the eye and the point straight below.
// That triangle surrounds the viewer, so its corners alone do not describe its picture in a
// cylindrical projection. Returns 0 when the eye is over no triangle of this tile.
uint32_t DemTextureTerrainTilesRenderer::drawEyeStrips(gfx::ViewId view, bool inner,
                                                       const PanoramaCamera& camera,
                                                       const LocalCoordsTile& tile,
                                                       const TerrainFrame& frame) {
    // The same choice as in drawTile: the triangle found here must be one of the mesh that is
    // really drawn.
    const auto [variant, rotation] = MBlockMesh::variantFor(
        {tile.edgeFlags[0], tile.edgeFlags[1], tile.edgeFlags[2], tile.edgeFlags[3]});
    const Vec3f eye = camera.eyePosition();
    const EyeTriangle under = eyeTriangle(*mesh_, variant, mesh_->modelMatrix(rotation),
                                          tileCornerUniforms(tile), eye.x, eye.z);
    if (!under.found())
        return 0;
    // Each corner's azimuth off the view centre, as the vertex shader finds it.
    std::array<double, 3> off{};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& p = under.places[k];
        // South grows with z, so eye.z - p[1] points north and the angle runs clockwise from
        // there. The remainder brings the difference into -pi to pi: a corner at 10 degrees in a
        // view towards 350 is 20 off, not -340.
        off[k] = std::remainder(std::atan2(p[0] - eye.x, eye.z - p[1]) - frame.azimuth,
                                2.0 * std::numbers::pi);
    }
    // The triangle's picture: the ground below each edge (the one opposite
    // corner k), down to the nadir.
    uint32_t total = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        // The edge and its wrap travel in one number: tens for the edge, units for wrap + 1. Edge
        // 0 sends 10, 11 or 12 and edge 2 sends 30, 31 or 32, which stay clear of the plain values
        // -1, 0 and 1.
        for (float wrap : eyeStripWraps(off[(k + 1) % 3], off[(k + 2) % 3]))
            total += drawTile(view, inner, camera, tile, frame,
                              10.0f * static_cast<float>(k + 1) + wrap + 1.0f);
    }
    return total;
}

// Draws one tile, through the atlas if possible. A wrap of 0 is the normal copy; other values ask
// the vertex shader for an unwrapped copy or an eye strip.
uint32_t DemTextureTerrainTilesRenderer::drawTile(gfx::ViewId view, bool inner,
                                                  const PanoramaCamera& camera,
                                                  const LocalCoordsTile& tile,
                                                  const TerrainFrame& frame, float wrap) {
    std::shared_ptr<MapTexture> map;
    if (DebugSettings::mapTileSource.get() != MapTileSource::None && frame.mapTextures)
        map = frame.mapTextures->find(frame.mapTextures->mapTileFor(tile.tile()), 7);
    if (!map)
        map = fallbackMap_;
    const std::array<uint8_t, 4> finer{tile.edgeFlags[0], tile.edgeFlags[1], tile.edgeFlags[2],
                                       tile.edgeFlags[3]};
    // Every combination of finer sides gets a triangulation refined exactly
    // there; the three basic ones alone would crack opposite or 3-4 sides.
    const auto [variant, rotation] = MBlockMesh::variantFor(finer);
    const auto& model = mesh_->modelMatrix(rotation);
    const DemTextureTilesShaderProgram& program = inner ? *innerProgram_ : *program_;
    // The atlas key does not hold the wrap, so wrapped copies cannot share slots and are drawn
    // directly.
    if (!usesVertexAtlas() || wrap != 0.0f)
        return program.submitTile(view, tile, *mesh_, variant, *dem_, *map, camera, frame, model,
                                  kRenderState, spacingPerMetre_, wrap);
    // The key gathers what the stored vertices depend on. Corners are included because neighbours
    // of another zoom move them, and the generation because an upload changes the heights. An
    // input added to the fill programs has to be added here too, or old texels would be reused.
    TerrainVertexAtlas::Key key;
    key.x = tile.tile().x();
    key.y = tile.tile().y();
    key.z = tile.tile().z();
    key.corners = tileCornerUniforms(tile);
    key.variant = variant;
    key.rotation = rotation;
    key.inner = inner;
    const Vec3f eye = camera.eyePosition();
    // The eye's place is part of the key but the view direction is not, so turning the camera on
    // the spot leaves the key as it was.
    key.eye = {eye.x, eye.y, eye.z};
    key.spacing = spacingPerMetre_;
    key.generation = dem_->generation();
    const auto slot = atlas_->acquire(key);
    // Without a free slot the tile is drawn directly, so a full atlas costs time but no terrain.
    if (!slot)
        return program.submitTile(view, tile, *mesh_, variant, *dem_, *map, camera, frame, model,
                                  kRenderState, spacingPerMetre_);
    if (slot->fill) {
        // One point per vertex the triangulation uses, into the vertex's texel.
        const DemTextureTilesShaderProgram& fill = inner ? *innerFillProgram_ : *fillProgram_;
        // This draw goes to the atlas view and produces texels, not pixels of the picture. It uses
        // the same tile bindings as a direct draw, so that the stored vertices agree with it.
        fill.bindTile(tile, *mesh_, variant, *dem_, *map, camera, frame, model, spacingPerMetre_);
        fill.bindSlot(*atlas_, *slot);
        mesh_->submitVariantPoints(variant);
        gfx::setState(kAtlasState);
        gfx::submit(kAtlasView, fill.handle(), 0, gfx::DISCARD_ALL);
    }
    // The fill's submit discarded its bindings, so the tile and the slot are bound again for the
    // visible draw.
    atlasProgram_->bindTile(tile, *mesh_, variant, *dem_, *map, camera, frame, model,
                            spacingPerMetre_);
    atlasProgram_->bindSlot(*atlas_, *slot);
    // The count is taken from the visible draw; the points of the fill are left out of the total.
    const uint32_t count = mesh_->submitVariant(variant);
    gfx::setState(kRenderState);
    gfx::submit(view, atlasProgram_->handle(), 0, gfx::DISCARD_ALL);
    return count;
}
