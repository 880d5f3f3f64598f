#pragma once

#include <cstddef>
#include <memory>
#include <string>

class MapTexture;

namespace map {

/// What the map textures need of the vector map renderer: it draws a map tile
/// into a texture (marking it ready when done) in its render step on the
/// engine thread. Until a vector map renderer is attached no tile is drawn,
/// and the terrain shows its fallback texture.
class MapTileLoader {
public:
    virtual ~MapTileLoader() = default;
    /// Queues drawing the texture's tile into it.
    virtual void request(std::shared_ptr<MapTexture> texture) = 0;
    /// Drops every pending request.
    virtual void clear() = 0;
    /// Draws waiting tiles; true when something was drawn.
    virtual bool renderStep(int maxTiles, double seconds) = 0;
    virtual std::size_t renderQueueSize() const = 0;
    /// True while requested tiles are still being prepared or drawn.
    virtual bool busy() const { return renderQueueSize() > 0; }
    virtual std::string statusText() const = 0;
    virtual void setSharedContext(std::shared_ptr<void> context) = 0;
};

}  // namespace map
