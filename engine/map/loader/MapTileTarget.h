#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/MercatorTile.h"
#include "gfx/gfx.h"

namespace map {

/// What a map tile is drawn into: the tile it should show (the owner may
/// give it another tile at any time), its size in pixels, and the flag the
/// loader raises once the drawing of that tile is done. The renderer's map
/// textures are such targets.
class MapTileTarget {
public:
    MapTileTarget(std::int32_t width, std::int32_t height) : width(width), height(height) {}
    virtual ~MapTileTarget() = default;
    MapTileTarget(const MapTileTarget&) = delete;
    MapTileTarget& operator=(const MapTileTarget&) = delete;

    /// Points view `view` at the target, cleared.
    virtual void setupView(gfx::ViewId view) const = 0;

    MercatorTile tile;
    const std::int32_t width, height;
    std::atomic<bool> ready{false};
};

/// What the map textures need of the vector map renderer: it draws a map tile
/// into a target (marking it ready when done) in its render step on the
/// engine thread. Until a vector map renderer is attached no tile is drawn,
/// and the terrain shows its fallback texture.
class MapTileLoader {
public:
    virtual ~MapTileLoader() = default;
    /// Whether the loader can draw the tile at all: a tile its source or
    /// store lacks is never drawn, and its target never turns ready.
    virtual bool canDraw(const MercatorTile& tile) {
        (void)tile;
        return true;
    }
    /// Queues drawing the target's tile into it.
    virtual void request(std::shared_ptr<MapTileTarget> target) = 0;
    /// Drops every pending request.
    virtual void clear() = 0;
    /// Draws waiting tiles; true when something was drawn.
    virtual bool renderStep(int maxTiles, double seconds) = 0;
    virtual std::size_t renderQueueSize() const = 0;
    /// True while requested tiles are still being prepared or drawn.
    virtual bool busy() const { return renderQueueSize() > 0; }
    /// Blocks until a tile waits to be drawn or nothing is being prepared,
    /// at most `timeout`; a loader that prepares on the engine thread
    /// returns at once.
    virtual void waitForDrawable(std::chrono::milliseconds timeout) { (void)timeout; }
    virtual std::string statusText() const = 0;
    virtual void setSharedContext(std::shared_ptr<void> context) = 0;
};

}  // namespace map
