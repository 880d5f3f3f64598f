#include "app/Common/bridge/MapTileRenderer_Bridge.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "data/SqliteTilesReader.h"
#include "gfx/gfx.h"
#include "map/render/LayerPrograms.h"
#include "map/render/Layout.h"
#include "map/render/RenderLayers.h"
#include "map/render/TileRenderData.h"
#include "map/style/Style.h"
#include "map/tile/VectorTile.h"
#include "render/MapTexture.h"

struct MapTileRenderer_Bridge::Styled {
    std::unique_ptr<map::style::Style> style;
    std::shared_ptr<map::RenderLayers> prepareLayers, drawLayers;
    map::LayerPrograms programs;
};

/// A tile's render data with the part of it that fills the texture.
struct MapTileRenderer_Bridge::Prepared {
    std::shared_ptr<map::TileLayerRenderData> data;
    float offsetX = 0, offsetY = 0, scale = 1, zoom = 0;
};

/// A tile drawn and waiting for its pixels.
struct MapTileRenderer_Bridge::Job {
    Key key;
    std::shared_ptr<MapTexture> target;
    gfx::TextureHandle copy = {gfx::kInvalidHandle};
    std::vector<std::uint8_t> pixels;
    std::uint32_t readyFrame = 0;
    ~Job() {
        if (gfx::isInitialized() && gfx::isValid(copy))
            gfx::destroy(copy);
    }
};

MapTileRenderer_Bridge::MapTileRenderer_Bridge(const std::string& appDir)
    : appDir_(appDir), decompressor_(std::make_unique<ZstandardD>()) {}

MapTileRenderer_Bridge::~MapTileRenderer_Bridge() {
    flight_.clear();
    if (style_ && gfx::isInitialized())
        style_->programs.release();
}

bool MapTileRenderer_Bridge::loadStyle(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        spdlog::error("mapview: cannot read the map style {}", path);
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    auto style = std::make_unique<map::style::Style>(2.0f);
    try {
        style->loadJSON(text.str());
    } catch (const std::exception& error) {
        spdlog::error("mapview: map style {}: {}", path, error.what());
        return false;
    }
    auto impls = style->impl().getLayerImpls();
    if (style_ && gfx::isInitialized())
        style_->programs.release();
    style_ = std::make_unique<Styled>();
    style_->prepareLayers = map::createRenderLayers(*impls);
    style_->drawLayers = map::createRenderLayers(*impls);
    style_->style = std::move(style);
    return true;
}

bool MapTileRenderer_Bridge::hasStyle() const { return style_ != nullptr; }

namespace {

MercatorTile storedTile(int z, int x, int y, int maxZoom) {
    const MercatorTile tile(z, x, y);
    return z > maxZoom ? tile.parentAtZoom(maxZoom) : tile;
}

}  // namespace

bool MapTileRenderer_Bridge::hasTile(int z, int x, int y) {
    if (z < 0 || z > 24 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return false;
    if (!reader_) {
        if (appDir_.empty())
            reader_ = createSqliteTilesOvtTileReader();
        else if (std::ifstream(appDir_ + "/ovtiles/ovt.tiles"))
            reader_ = std::make_shared<SqliteTilesOvtTileReader>(appDir_ + "/ovtiles/ovt.tiles");
        if (!reader_)
            return false;
    }
    return reader_->exists(storedTile(z, x, y, kStoreMaxZoom));
}

bool MapTileRenderer_Bridge::request(int z, int x, int y) {
    if (!style_ || !hasTile(z, x, y))
        return false;
    queue_.push_back({z, x, y});
    return true;
}

std::shared_ptr<MapTileRenderer_Bridge::Prepared> MapTileRenderer_Bridge::prepare(int z, int x,
                                                                                  int y) {
    const MercatorTile stored = storedTile(z, x, y, kStoreMaxZoom);
    auto bytes = reader_ ? reader_->read(stored, *decompressor_) : nullptr;
    if (!bytes)
        return nullptr;
    auto result = std::make_shared<Prepared>();
    try {
        map::VectorTileData tile(std::move(bytes));
        map::OverscaledTileAddress address;
        address.overscaledZ = static_cast<std::uint8_t>(stored.z());
        address.canonical = {static_cast<std::uint8_t>(stored.z()),
                             static_cast<std::uint32_t>(stored.x()),
                             static_cast<std::uint32_t>(stored.y())};
        result->data = map::buildTileRenderData(*style_->prepareLayers, tile, address);
    } catch (const std::exception& error) {
        spdlog::warn("mapview: tile {}/{}/{} cannot be drawn: {}", z, x, y, error.what());
        return nullptr;
    }
    if (z > stored.z()) {
        result->scale = std::ldexp(1.0f, z - stored.z());
        result->offsetX = float(x) / result->scale - float(stored.x());
        result->offsetY = float(y) / result->scale - float(stored.y());
    }
    result->zoom = float(z);
    return result;
}

bool MapTileRenderer_Bridge::submit(int maxTiles) {
    if (!gfx::isInitialized() || !style_)
        return false;
    if (!depth_)
        depth_ = std::make_shared<MapDepthTexture>(kSize, kSize);
    int view = 0;
    bool copies = false;
    while (!queue_.empty() && view < std::min(maxTiles, kMaxTilesPerFrame)) {
        const Key key = queue_.front();
        queue_.pop_front();
        const auto prepared = prepare(key.z, key.x, key.y);
        if (!prepared)
            continue;
        auto job = std::make_unique<Job>();
        job->key = key;
        job->target = std::make_shared<MapTexture>(kSize, kSize, depth_);
        job->target->tile = MercatorTile(key.z, key.x, key.y);
        const auto id = static_cast<gfx::ViewId>(kFirstView + view++);
        job->target->setupView(id);
        gfx::touch(id);
        map::drawTile(style_->programs, id, *style_->drawLayers, *prepared->data, float(kSize), float(kSize),
                      prepared->offsetX, prepared->offsetY, prepared->scale, prepared->zoom);
        job->copy = gfx::createTexture2D(kSize, kSize, false, 1, gfx::TextureFormat::RGBA8,
                                         gfx::TEXTURE_BLIT_DST | gfx::TEXTURE_READ_BACK);
        gfx::blit(kCopyView, job->copy, 0, 0, job->target->colorTexture());
        job->pixels.assign(std::size_t(kSize) * kSize * 4, 0);
        job->readyFrame = gfx::readTexture(job->copy, job->pixels.data());
        copies = true;
        flight_.push_back(std::move(job));
    }
    if (copies)
        gfx::touch(kCopyView);
    return true;
}

std::vector<MapTileImage> MapTileRenderer_Bridge::takeFinished() {
    std::vector<MapTileImage> done;
    const std::uint32_t frame = gfx::isInitialized() ? gfx::lastFrameNumber() : 0;
    for (auto it = flight_.begin(); it != flight_.end();) {
        Job& job = **it;
        if (job.readyFrame == 0 || frame < job.readyFrame) {
            ++it;
            continue;
        }
        // The map renderer draws a tile mirrored for the bottom-left origin
        // of textures, so the read-back rows already start at the north edge.
        MapTileImage image{job.key.z, job.key.x, job.key.y, kSize, std::move(job.pixels)};
        done.push_back(std::move(image));
        it = flight_.erase(it);
    }
    return done;
}
