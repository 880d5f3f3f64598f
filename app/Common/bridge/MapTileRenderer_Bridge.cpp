/*
 * Draws vector map tiles into offscreen textures and hands back their pixels some frames later.
 * request() puts a tile in queue_, submit() records its drawing, copy and read-back and moves it
 * to flight_, and takeFinished() gives it out once its read-back frame is reached. Tile data comes
 * from the installed store first and the world base map second, and labels() reads names by the
 * same route. The base map's path and a generation counter are shared by all renderers; each
 * reopens the archive when the counter differs from the value it last saw.
 */
#include "app/Common/bridge/MapTileRenderer_Bridge.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/DurableFile.h"
#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "data/OVTilesArchiveFile.h"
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
    // Two separate sets built from the same style layers: prepare() builds tile data with the
    // first, submit() draws with the second.
    std::shared_ptr<map::RenderLayers> prepareLayers, drawLayers;
    map::LayerPrograms programs;
};

/// A tile's render data with the part of it that fills the texture.
struct MapTileRenderer_Bridge::Prepared {
    std::shared_ptr<map::TileLayerRenderData> data;
    // The defaults mean the whole stored tile fills the texture; prepare() changes offset and
    // scale only for a tile deeper than its source.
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
        // The texture can only be destroyed while the graphics layer runs, and the handle is still
        // invalid if the job ends before its copy was created.
        if (gfx::isInitialized() && gfx::isValid(copy))
            gfx::destroy(copy);
    }
};

MapTileRenderer_Bridge::MapTileRenderer_Bridge(const std::string& appDir)
    : appDir_(appDir), decompressor_(std::make_unique<ZstandardD>()) {}

MapTileRenderer_Bridge::~MapTileRenderer_Bridge() {
    // Jobs go first, so that their copy textures are destroyed before the style's programs are
    // released.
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
    // The new style is parsed in a local, so a file that cannot be read or parsed leaves the style
    // in use untouched.
    auto style = std::make_unique<map::style::Style>(2.0f);
    try {
        style->loadJSON(text.str());
    } catch (const std::exception& error) {
        spdlog::error("mapview: map style {}: {}", path, error.what());
        return false;
    }
    auto impls = style->impl().getLayerImpls();
    // The old programs are released by hand before their owner is replaced, as in the destructor.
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

// The tile whose data serves z/x/y: itself down to maxZoom, its ancestor below that. With maxZoom
// 14, tile x 34567 of zoom 16 is served by x 34567 / 4 = 8641 of zoom 14.
MercatorTile storedTile(int z, int x, int y, int maxZoom) {
    const MercatorTile tile(z, x, y);
    return z > maxZoom ? tile.parentAtZoom(maxZoom) : tile;
}

/// The base map's deepest zoom: the archive of zooms 0-5.
constexpr int kBaseMapMaxZoom = 5;

// State shared by every renderer of the process. The mutex guards the path; the counter is atomic,
// so a renderer can look for a change without taking the lock.
struct BaseMapPlace {
    std::mutex mutex;
    std::string path;
    std::atomic<int> generation{0};
};
BaseMapPlace& baseMapPlace() {
    static BaseMapPlace place;
    return place;
}

}  // namespace

void MapTileRenderer_Bridge::setBaseMapPath(const std::string& path) {
    {
        const std::lock_guard lock(baseMapPlace().mutex);
        baseMapPlace().path = path;
    }
    // The counter goes up after the path is written, so a renderer that sees the new number also
    // finds the new path.
    baseMapChanged();
}

void MapTileRenderer_Bridge::baseMapChanged() { ++baseMapPlace().generation; }

bool MapTileRenderer_Bridge::storeBaseMap(std::vector<std::uint8_t> bytes, std::string& why) {
    std::string path;
    {
        const std::lock_guard lock(baseMapPlace().mutex);
        path = baseMapPlace().path;
    }
    if (path.empty()) {
        why = "no place for the base map is set";
        return false;
    }
    // Copied before the bytes are moved into the check below, since the same content is written to
    // disk afterwards.
    const std::string text(bytes.begin(), bytes.end());
    if (!OVTilesArchiveFile::fromBytes(std::move(bytes))) {
        why = "the base map is no sound tile archive";
        return false;
    }
    std::error_code error;
    // The error is not looked at here: without the directory the write below fails and gives the
    // reason.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (!writeFileDurably(path, text, &why))
        return false;
    baseMapChanged();
    return true;
}

// Reopens the archive only when the shared counter has moved. The member starts at -1 and the
// counter at 0, so the first call always tries to open. An archive that fails to open is not tried
// again until the counter moves.
void MapTileRenderer_Bridge::readBaseMap() {
    const int generation = baseMapPlace().generation.load();
    if (generation == baseMapGeneration_)
        return;
    // Noted before the path is read: if the path changes in between, the counter moves on and the
    // next call reads again.
    baseMapGeneration_ = generation;
    std::string path;
    {
        const std::lock_guard lock(baseMapPlace().mutex);
        path = baseMapPlace().path;
    }
    auto baseMap = path.empty() ? nullptr : OVTilesArchiveFile::open(path);
    // No archive before and none now is no change. An archive that has gone does count as one, and
    // baseMap_ becomes null.
    if (!baseMap && !baseMap_)
        return;
    baseMap_ = std::move(baseMap);
    baseMapChanged_ = true;
}

bool MapTileRenderer_Bridge::takeBaseMapChange() {
    readBaseMap();
    return std::exchange(baseMapChanged_, false);
}

bool MapTileRenderer_Bridge::hasTile(int z, int x, int y) {
    // The zoom is checked first, which keeps the shifts below in the range of an int. Zoom 3, for
    // example, allows x and y from 0 to 7.
    if (z < 0 || z > 24 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return false;
    // The store is opened on first need. While there is none, reader_ stays null and each later
    // call tries again, so a store installed afterwards is found.
    if (!reader_) {
        if (appDir_.empty())
            reader_ = createSqliteTilesOvtTileReader();
        else if (std::ifstream(appDir_ + "/ovtiles/ovt.tiles"))
            reader_ = std::make_shared<SqliteTilesOvtTileReader>(appDir_ + "/ovtiles/ovt.tiles");
    }
    if (reader_ && reader_->exists(storedTile(z, x, y, kStoreMaxZoom)))
        return true;
    readBaseMap();
    return baseMap_ && baseMap_->exists(storedTile(z, x, y, kBaseMapMaxZoom));
}

// Does not open the store itself: reader_ is set by hasTile(), which labels() and request() call
// beforehand. `stored` is set anew for the base map, so it names the tile the returned bytes
// belong to.
std::shared_ptr<const std::string> MapTileRenderer_Bridge::sourceOf(int z, int x, int y,
                                                                     MercatorTile& stored) {
    stored = storedTile(z, x, y, kStoreMaxZoom);
    if (reader_)
        if (auto bytes = reader_->read(stored, *decompressor_))
            return bytes;
    readBaseMap();
    if (!baseMap_)
        return nullptr;
    stored = storedTile(z, x, y, kBaseMapMaxZoom);
    return baseMap_->read(stored, *decompressor_);
}

std::vector<MapTileLabel> MapTileRenderer_Bridge::labels(int z, int x, int y) {
    std::vector<MapTileLabel> labels;
    if (!hasTile(z, x, y))
        return labels;
    MercatorTile stored;
    auto bytes = sourceOf(z, x, y, stored);
    if (!bytes)
        return labels;
    try {
        const map::VectorTileData tile(std::move(bytes));
        const auto layer = tile.getLayer("place");
        if (!layer)
            return labels;
        // The part of the stored tile this tile covers.
        const double scale = std::ldexp(1.0, z - stored.z());
        const double offsetX = x - stored.x() * scale, offsetY = y - stored.y() * scale;
        for (std::size_t i = 0; i < layer->featureCount(); ++i) {
            const auto feature = layer->getFeature(i);
            const auto kind = feature->propertyValue("class");
            const auto name = feature->propertyValue("name");
            // Null when the property is missing or is no text; both cases skip the feature below.
            const auto* kindText = kind ? std::get_if<std::string>(&*kind) : nullptr;
            const auto* nameText = name ? std::get_if<std::string>(&*name) : nullptr;
            if (!kindText || *kindText != "country" || !nameText || nameText->empty())
                continue;
            const auto& geometry = feature->geometries();
            if (geometry.empty() || geometry[0].empty())
                continue;
            // With scale 4 and offset 3, a point at 0.8 of the stored tile lands at 0.8 * 4 - 3 =
            // 0.2 of this one.
            const double px = geometry[0][0].x / double(map::tileExtent) * scale - offsetX;
            const double py = geometry[0][0].y / double(map::tileExtent) * scale - offsetY;
            // The upper bound is excluded, so a name exactly on a shared edge belongs to one
            // neighbour and is not shown twice.
            if (px < 0 || px >= 1 || py < 0 || py >= 1)
                continue;
            // A country without a whole-number rank gets 1000 and so goes after those of lower
            // rank.
            int rank = 1000;
            if (const auto r = feature->propertyValue("rank")) {
                if (const auto* u = std::get_if<uint64_t>(&*r))
                    rank = int(*u);
                else if (const auto* s = std::get_if<int64_t>(&*r))
                    rank = int(*s);
            }
            labels.push_back({*nameText, px, py, rank});
        }
    } catch (const std::exception& error) {
        // Names collected before the error are still returned.
        spdlog::warn("mapview: the names of tile {}/{}/{} cannot be read: {}", z, x, y, error.what());
    }
    return labels;
}

bool MapTileRenderer_Bridge::request(int z, int x, int y) {
    if (!style_ || !hasTile(z, x, y))
        return false;
    // Equal requests are not merged: a tile asked for twice is drawn twice.
    queue_.push_back({z, x, y});
    return true;
}

std::shared_ptr<MapTileRenderer_Bridge::Prepared> MapTileRenderer_Bridge::prepare(int z, int x,
                                                                                  int y) {
    MercatorTile stored;
    auto bytes = sourceOf(z, x, y, stored);
    if (!bytes)
        return nullptr;
    auto result = std::make_shared<Prepared>();
    try {
        map::VectorTileData tile(std::move(bytes));
        map::OverscaledTileAddress address;
        // The data is built for the zoom of the stored tile; the zoom asked for travels separately
        // in result->zoom and is used when drawing.
        address.overscaledZ = static_cast<std::uint8_t>(stored.z());
        address.canonical = {static_cast<std::uint8_t>(stored.z()),
                             static_cast<std::uint32_t>(stored.x()),
                             static_cast<std::uint32_t>(stored.y())};
        result->data = map::buildTileRenderData(*style_->prepareLayers, tile, address);
    } catch (const std::exception& error) {
        spdlog::warn("mapview: tile {}/{}/{} cannot be drawn: {}", z, x, y, error.what());
        return nullptr;
    }
    // Here the offset is a fraction of the stored tile, unlike in labels(). For x 34567 of zoom 16
    // the scale is 4 and the offset 34567 / 4 - 8641 = 0.75, the last quarter. Dividing by a power
    // of two keeps the float exact for x below 2^24.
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
    // One depth texture serves all targets, which have the same size. It is made here because the
    // graphics layer must be running.
    if (!depth_)
        depth_ = std::make_shared<MapDepthTexture>(kSize, kSize);
    int view = 0;
    bool copies = false;
    // The cap holds whatever the caller asks: one view more than kMaxTilesPerFrame would have the
    // number of kCopyView.
    while (!queue_.empty() && view < std::min(maxTiles, kMaxTilesPerFrame)) {
        const Key key = queue_.front();
        queue_.pop_front();
        const auto prepared = prepare(key.z, key.x, key.y);
        // A tile that cannot be prepared leaves the queue without using up a view, so the next one
        // can take its place in this frame.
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
        // The pixels are read from a separate texture made as a copy target with read-back, not
        // from the render target itself.
        job->copy = gfx::createTexture2D(kSize, kSize, false, 1, gfx::TextureFormat::RGBA8,
                                         gfx::TEXTURE_BLIT_DST | gfx::TEXTURE_READ_BACK);
        gfx::blit(kCopyView, job->copy, 0, 0, job->target->colorTexture());
        // The read-back gets a raw pointer into this buffer, so it has its full size of 512 * 512
        // * 4 = 1048576 bytes beforehand and must not be resized while in flight. Moving the job's
        // unique_ptr into flight_ leaves the buffer where it is.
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
    // Without a graphics layer the frame counts as 0, so no job passes the test below.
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
        // Erasing the job destroys its copy texture; the pixels have already been moved into the
        // image.
        it = flight_.erase(it);
    }
    return done;
}
