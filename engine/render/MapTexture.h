#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/EngineComponents.h"
#include "data/MercatorTile.h"
#include "gfx/gfx.h"
#include "core/LruCache.h"
#include "map/loader/MapTileTarget.h"

/// The depth texture every map texture of a manager shares.
class MapDepthTexture {
public:
    MapDepthTexture(int32_t width, int32_t height);
    virtual ~MapDepthTexture();
    MapDepthTexture(const MapDepthTexture&) = delete;
    MapDepthTexture& operator=(const MapDepthTexture&) = delete;
    gfx::TextureHandle handle() const { return handle_; }

private:
    int32_t width_, height_;
    gfx::TextureHandle handle_;
};

/// One map tile drawn into its own render target.
class MapTexture : public map::MapTileTarget {
public:
    static constexpr uint64_t kFlags = 0x100000100aull;

    MapTexture(int32_t width, int32_t height, std::shared_ptr<MapDepthTexture> depth);
    ~MapTexture() override;

    /// Points view `view` at this texture, cleared (black, or the tile's
    /// debug colour with the developer tile info on).
    void setupView(gfx::ViewId view) const override;
    /// The clear colour of the tile info mode (0xRRGGBBAA): the tile's debug
    /// colour, paler by half.
    static std::uint32_t tileInfoClearColour(const MercatorTile& tile);

    const int32_t id;
    std::shared_ptr<void> renderData;
    /// The loader cannot draw the tile (its store lacks it): the texture
    /// stays empty, and is the first to be given another tile.
    bool undrawable = false;

    gfx::TextureHandle colorTexture() const { return color_; }
    gfx::FrameBufferHandle frameBuffer() const { return frameBuffer_; }
    /// Live map textures in the process.
    static int liveCount();

private:
    gfx::TextureHandle color_;
    gfx::FrameBufferHandle frameBuffer_;
    std::shared_ptr<MapDepthTexture> depth_;
};

/// Keeps the draped map textures in step with the visible terrain tiles: at
/// most 112 textures in a least-recently-used cache, fewer than 32 requests
/// waiting at the loader, and the best ready texture for a tile.
class MapTextureManager : public MapTextureManagerInterface {
public:
    static constexpr std::size_t kCapacity = 112;
    static constexpr std::size_t kMaxQueued = 32;

    /// The loader may be empty: then nothing is drawn and `find` finds nothing.
    explicit MapTextureManager(std::shared_ptr<map::MapTileLoader> loader);

    /// Requests the map tiles of the visible terrain tiles (those the
    /// loader's full queue leaves out wait for the next call); the number of
    /// distinct map tiles they need (0 without a map source).
    int update(const std::vector<MercatorTile>& terrainTiles);
    MercatorTile mapTileFor(const MercatorTile& terrainTile) const;
    /// The ready texture of the tile or its nearest ready ancestor down to
    /// `minimumZoom`.
    std::shared_ptr<MapTexture> find(const MercatorTile& tile, int minimumZoom);
    bool renderStep(int maxTiles, double seconds);
    void clear();
    void release();
    std::string statusText() const;
    std::size_t cachedCount() const { return cache_.size(); }
    /// True while the loader still prepares or draws requested tiles, or
    /// tiles wait to be requested.
    bool loading() const { return requestsWaiting_ || (loader_ && loader_->busy()); }
    /// The last `update` left needed tiles unrequested because the loader's
    /// queue was full: they are asked for by the next `update`.
    bool requestsWaiting() const { return requestsWaiting_; }
    /// The loader that draws the tiles (the style is loaded into it); may be empty.
    const std::shared_ptr<map::MapTileLoader>& loader() const noexcept { return loader_; }

    // MapTextureManagerInterface
    bool step(int maxTiles, double seconds) override { return renderStep(maxTiles, seconds); }
    void dropAllTextures() override { release(); }
    void setMapTileLoaderContext(std::shared_ptr<TextRenderer> textRenderer) override;

private:
    void requestTile(const MercatorTile& tile);

    std::shared_ptr<map::MapTileLoader> loader_;
    LruCache<int64_t, std::shared_ptr<MapTexture>> cache_{kCapacity};
    std::shared_ptr<MapDepthTexture> depth_;
    int32_t width_ = 512, height_ = 512;
    bool requestsWaiting_ = false;
};
