#pragma once

// The terrain pass of the render tests: the visible tiles of a camera drawn
// from a grid set into a fresh G-buffer on the running graphics layer, and
// colour attachment 0 read back.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/LatLng.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/DemTextureManager.h"
#include "render/DemTextureTerrainTilesRenderer.h"
#include "render/FrameBuffer.h"
#include "render/LocalCoordsTile.h"
#include "render/LocalCoordsTileCache.h"
#include "render/PanoramaCamera.h"

namespace terrainpass {

/// Starts the graphics layer on EGL with a drawable of this size; false
/// where there is no OpenGL ES 3 context.
inline bool start(int width, int height) {
    gfx::Init init;
    init.resolution.width = static_cast<uint32_t>(width);
    init.resolution.height = static_cast<uint32_t>(height);
    return gfx::init(init);
}

/// Attachment 0 as read back (rows bottom first), its byte order and the
/// number of indices the pass submitted; no pixels when the read failed.
struct Result {
    std::vector<uint8_t> pixels;
    bool bgra = true;
    uint32_t indices = 0;
};

/// The visible tiles of a camera, the grids' textures, a renderer and its
/// G-buffer, kept for several frames. `screenFactor` and `quality` as the
/// panorama renderer passes them to the visible-tile search (its screen
/// factor is 3.8 / 256 of the screen's width in points, clamped to 540..800).
struct Pass {
    Pass(const RectDataSet& grids, const PanoramaCamera& camera, const LatLng& origin,
         int projection_, int width_, int height_, float screenFactor = 8.0f,
         float quality = 2.0f)
        : dem(std::make_shared<DemTextureManager>(grids, true)),
          renderer(projection_, true, 0, false),
          target(width_, height_, 2),
          projection(projection_),
          width(width_),
          height(height_) {
        LocalCoordsTileCache cache;
        cache.setOrigin(origin, 6);
        cache.findVisibleTiles(tiles, camera, false, camera.azimuth(), camera.altitude(),
                               camera.verticalFieldOfView(), 312474.5625f, screenFactor, quality);
        dem->uploadAll();
        renderer.setDemTextureManager(dem);
    }

    /// One frame of the terrain pass, attachment 0 read back.
    Result draw(const PanoramaCamera& camera) {
        for (gfx::ViewId id = 0; id <= 8; ++id) {
            gfx::setViewFrameBuffer(id, target.handle());
            gfx::setViewRect(id, 0, 0, static_cast<uint16_t>(width),
                             static_cast<uint16_t>(height));
        }
        gfx::setViewClear(0, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0xffffffff, 1.0f, 0);
        TerrainFrame frame;
        frame.tiles = &tiles;
        frame.altitude = camera.correctedAltitude();
        frame.azimuth = camera.correctedAzimuth();
        frame.horizontalFieldOfView = camera.horizontalFieldOfView();
        frame.verticalFieldOfView = camera.verticalFieldOfView();
        frame.projection = projection;
        Result result;
        result.indices = renderer.draw(camera, frame);
        result.bgra = gfx::getTextureInfo(target.attachment(0)).format == gfx::TextureFormat::BGRA8;
        result.pixels.resize(static_cast<std::size_t>(width) * height * 4);
        const uint32_t ready = target.readBack(result.pixels.data());
        if (ready == 0) {
            result.pixels.clear();
            return result;
        }
        for (uint32_t f = gfx::frame(); f < ready; f = gfx::frame()) {
        }
        return result;
    }

    std::vector<std::shared_ptr<LocalCoordsTile>> tiles;
    std::shared_ptr<DemTextureManager> dem;
    DemTextureTerrainTilesRenderer renderer;
    GFrameBuffer target;
    int projection, width, height;
};

inline Result render(const RectDataSet& grids, const PanoramaCamera& camera, const LatLng& origin,
                     int projection, int width, int height, float screenFactor = 8.0f,
                     float quality = 2.0f) {
    Pass pass(grids, camera, origin, projection, width, height, screenFactor, quality);
    return pass.draw(camera);
}

}  // namespace terrainpass
