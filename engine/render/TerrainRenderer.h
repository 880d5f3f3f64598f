#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/gfx.h"
#include "core/VectorTypes.h"

class LocalCoordsTile;
class MapTextureManager;
class PanoramaCamera;
class RectDataSet;

/// What one terrain pass needs besides the camera.
struct TerrainFrame {
    bool useArcHeight = false;
    const std::vector<std::shared_ptr<LocalCoordsTile>>* tiles = nullptr;
    const RectDataSet* grids = nullptr;
    MapTextureManager* mapTextures = nullptr;
    Vec2f displaySize;
    /// Corrected altitude and azimuth, radians.
    float altitude = 0.0f;
    float azimuth = 0.0f;
    float horizontalFieldOfView = 0.0f;
    float verticalFieldOfView = 0.0f;
    float imageAzimuthOffset = 0.0f;
    float tilt = 1.0f;
    int projection = 0;
};

/// Draws the terrain of one frame into the terrain views 0..8; returns the
/// number of indices submitted.
class TerrainRenderer {
public:
    virtual ~TerrainRenderer() = default;
    virtual uint32_t draw(const PanoramaCamera& camera, const TerrainFrame& frame) = 0;
};

/// Near and far plane of the terrain pass, metres.
inline constexpr float kTerrainNear = 2.0f;
inline constexpr float kTerrainFar = 380000.0f;

/// View matrix of the terrain pass for the projection (0 perspective,
/// 1 cylindrical).
Matrix4 terrainViewMatrix(int projection, const PanoramaCamera& camera, float altitude,
                          float azimuth, float horizontalFov, float verticalFov);
/// Projection matrix of the terrain pass (identity for cylindrical).
Matrix4 terrainProjectionMatrix(int projection, const PanoramaCamera& camera, float verticalFov);
/// The cylindrical view: a vertex given as (azimuth, height over distance,
/// distance) to clip space; heights scale by the camera's vertical scale as
/// in the perspective view.
Matrix4 cylindricalViewMatrix(float azimuth, float altitude, float horizontalFov,
                              float verticalFov, float nearPlane, float farPlane,
                              float verticalScale = 1.0f);
