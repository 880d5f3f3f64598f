/*
 * Decides which map tiles the visible terrain needs and gives them render textures from a cache of
 * fixed capacity. update turns terrain tiles into distinct map tiles and passes missing ones to
 * requestTile, which creates a texture or takes an old one over and hands it to the loader if the
 * tile can be drawn. renderStep lets the loader work, and find returns textures marked ready.
 */
#include "render/MapTexture.h"

#include <algorithm>
#include <set>

#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "ui/texture/BgfxUtils.h"
#include "render/FrameBuffer.h"
#include "render/LocalCoordsTile.h"

namespace {

std::atomic<int> g_nextId{0};
std::atomic<int> g_live{0};

// Does nothing once the graphics layer is shut down, so texture objects may outlive it.
void destroyIfValid(gfx::TextureHandle handle) {
    if (gfx::isValid(handle) && gfx::isInitialized())
        gfx::destroy(handle);
}

/// Ordered as the tiles are requested: highest zoom first, then row, then column.
struct TileOrder {
    bool operator()(const MercatorTile& a, const MercatorTile& b) const { return a > b; }
};

}  // namespace

MapDepthTexture::MapDepthTexture(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      handle_(gfx::createTexture2D(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                   false, 1, BgfxUtils::depthTextureFormat(FrameBuffer::kDepthFlags),
                                   FrameBuffer::kDepthFlags)) {}

MapDepthTexture::~MapDepthTexture() { destroyIfValid(handle_); }

MapTexture::MapTexture(int32_t w, int32_t h, std::shared_ptr<MapDepthTexture> depth)
    : MapTileTarget(w, h), id(g_nextId.fetch_add(1)), depth_(std::move(depth)) {
    ++g_live;
    color_ = gfx::createTexture2D(static_cast<uint16_t>(w), static_cast<uint16_t>(h), false, 1,
                                  BgfxUtils::colorTextureFormat(kFlags), kFlags);
    std::vector<gfx::TextureHandle> handles{color_};
    if (depth_)
        handles.push_back(depth_->handle());
    // The frame buffer keeps its textures alive: the shared depth texture
    // lasts until the last map texture using it is gone.
    frameBuffer_ = gfx::createFrameBuffer(static_cast<uint8_t>(handles.size()), handles.data(), false);
}

// The frame buffer goes before the colour texture it refers to. The depth texture is merely
// released, since other map textures may still use it.
MapTexture::~MapTexture() {
    --g_live;
    if (gfx::isInitialized()) {
        if (gfx::isValid(frameBuffer_))
            gfx::destroy(frameBuffer_);
        destroyIfValid(color_);
    }
    renderData.reset();
}

int MapTexture::liveCount() { return g_live.load(); }

std::uint32_t MapTexture::tileInfoClearColour(const MercatorTile& tile) {
    const Color c = LocalCoordsTile::debugColorOf(tile, true);
    // Moves a channel halfway to 1: 0.2 becomes 0.6. Green and blue at 0 stay 0 while red is
    // lifted regardless, so (0, 0.4, 0) becomes (0.5, 0.7, 0).
    const auto paler = [](float v) { return std::min(1.0f - 0.5f * (1.0f - v), 1.0f); };
    const auto positive = [&](float v) { return v > 0.0f ? paler(v) : 0.0f; };
    return Color{std::max(paler(c.r), 0.0f), positive(c.g), positive(c.b), c.a}.toRgba8();
}

void MapTexture::setupView(gfx::ViewId view) const {
    const uint32_t rgba =
        DebugSettings::showMapTileInfo.get() ? tileInfoClearColour(tile) : 0x000000ffu;
    // Depth is cleared too, because the shared depth texture may hold what another tile drew.
    gfx::setViewClear(view, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, rgba, 1.0f, 0);
    gfx::setViewRect(view, 0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    gfx::setViewMode(view, gfx::ViewMode::Sequential);
    gfx::setViewFrameBuffer(view, frameBuffer_);
}

MapTextureManager::MapTextureManager(std::shared_ptr<map::MapTileLoader> loader)
    : loader_(std::move(loader)) {}

// A map tile is at least one zoom coarser than its terrain tile, so four siblings share a texture.
// Terrain zoom 19 gives 18, or 16 under the lower cap; zoom 12 gives 11. The static image uses one
// tile per zoom.
MercatorTile MapTextureManager::mapTileFor(const MercatorTile& t) const {
    const auto source = DebugSettings::mapTileSource.get();
    if (source == MapTileSource::StaticImage)
        return MercatorTile(t.z(), 0, 0);
    const MercatorTile p = t.parent();
    const int value = static_cast<int>(source);
    const int cap = (value >= 1 && value <= 4) ? 16 : 18;
    return cap < p.z() ? p.parentAtZoom(cap) : p;
}

int MapTextureManager::update(const std::vector<MercatorTile>& terrainTiles) {
    if (DebugSettings::mapTileSource.get() == MapTileSource::None)
        return 0;
    std::set<MercatorTile, TileOrder> needed;
    for (const auto& tile : terrainTiles)
        needed.insert(mapTileFor(tile));
    requestsWaiting_ = false;
    for (const auto& tile : needed) {
        if (cache_.contains(tile.hash()))
            continue;
        // Read again for each missing tile, as a request may lengthen the queue. Without a loader
        // it is 0, and requestTile then marks the tile undrawable.
        const std::size_t queued = loader_ ? loader_->renderQueueSize() : 0;
        if (queued < kMaxQueued)
            requestTile(tile);
        else
            requestsWaiting_ = true;
    }
    return static_cast<int>(needed.size());
}

void MapTextureManager::requestTile(const MercatorTile& tile) {
    std::shared_ptr<MapTexture> texture;
    if (cache_.full()) {
        // The oldest texture of a tile that is never drawn, else the oldest
        // one already drawn: one whose request still waits at the loader
        // would be drawn for its old tile meanwhile. Neither: the tile waits
        // for the next update.
        auto free = cache_.takeOldest([](const std::shared_ptr<MapTexture>& t) { return t->undrawable; });
        if (!free)
            free = cache_.takeOldest([](const std::shared_ptr<MapTexture>& t) { return t->ready.load(); });
        if (!free) {
            requestsWaiting_ = true;
            return;
        }
        texture = std::move(*free);
    } else {
        if (!depth_)
            depth_ = std::make_shared<MapDepthTexture>(width_, height_);
        texture = std::make_shared<MapTexture>(width_, height_, depth_);
    }
    // A texture taken over may still show its old tile, so ready is cleared before it is filed
    // under the new key; find could otherwise return the wrong picture.
    texture->ready = false;
    texture->tile = tile;
    // A tile the loader cannot draw keeps its texture (it is not asked for
    // again while the texture stays), but nothing waits for it.
    texture->undrawable = !loader_ || !loader_->canDraw(tile);
    cache_.put(tile.hash(), texture);
    if (!texture->undrawable)
        loader_->request(texture);
}

// Walks up from the given tile itself, without applying mapTileFor: zoom 14 with a minimum of 12
// tries 14, 13 and 12. A later update may take the returned texture over for another tile, even
// while the caller holds it.
std::shared_ptr<MapTexture> MapTextureManager::find(const MercatorTile& tile, int minimumZoom) {
    for (MercatorTile m = tile; m.z() >= minimumZoom; m = m.parent()) {
        if (cache_.contains(m.hash())) {
            auto& texture = cache_.get(m.hash());
            if (texture->ready)
                return texture;
        }
        // Zoom 0 is the top of the pyramid, so a minimum of 0 or less ends the walk here.
        if (m.z() == 0)
            break;
    }
    return {};
}

bool MapTextureManager::renderStep(int maxTiles, double seconds) {
    if (DebugSettings::mapTileSource.get() == MapTileSource::None || !loader_)
        return false;
    return loader_->renderStep(maxTiles, seconds);
}

void MapTextureManager::clear() {
    cache_.clear();
    requestsWaiting_ = false;
}

// Unlike clear, this also empties the loader and gives up the depth texture, which requestTile
// makes again when next needed. Map textures still held elsewhere keep the old one alive.
void MapTextureManager::release() {
    cache_.clear();
    requestsWaiting_ = false;
    if (loader_)
        loader_->clear();
    depth_.reset();
}

std::string MapTextureManager::statusText() const {
    return loader_ ? loader_->statusText() : std::string();
}

void MapTextureManager::setMapTileLoaderContext(std::shared_ptr<TextRenderer> textRenderer) {
    // The cast keeps shared ownership, so the text renderer lives at least as long as a holder of
    // the context pointer.
    if (loader_)
        loader_->setSharedContext(std::static_pointer_cast<void>(textRenderer));
}
