/*
 * Draws map tiles into textures in two stages. A request becomes a task; unless the tile's layout
 * data is cached, a worker thread reads, decodes and lays out the tile and stores the result. The
 * task then waits in the render queue until renderNext() draws it, one per call, and a later call
 * flags the texture ready. The stages share the cache, keyed by the hash of the tile actually
 * read, but each keeps its own style layers. Where mutexes nest, the worker's or the render mutex
 * is taken before the prepare mutex, never after it.
 */
#include "map/loader/MapTileLoader.h"

#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "data/SqliteTilesReader.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/text/LabelTexture.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace map {
namespace {

// Read afresh on each call, so a changed setting applies to the next request. Source 0 turns
// requests off, and canDraw() accepts only source 1.
int currentSource() { return static_cast<int>(DebugSettings::mapTileSource.get()); }

// A tile deeper than the cap is replaced by its ancestor at the cap: with a cap of 14, a zoom 16
// tile becomes the zoom 14 tile that contains it.
MercatorTile capped(const MercatorTile& tile, int cap) {
    return tile.z() > cap ? tile.parentAtZoom(cap) : tile;
}

std::string tileText(const MercatorTile& tile) {
    return std::to_string(tile.z()) + "," + std::to_string(tile.x()) + "," +
           std::to_string(tile.y());
}

}  // namespace

// Deepest zoom at which tiles of a source are read. Deeper textures show an enlarged part of the
// tile at this zoom.
int mapSourceZoomCap(int source) {
    switch (source) {
        case 1: return 14;
        case 2:
        case 3:
        case 4: return 16;
        default: return 18;
    }
}

// ---- task ----

MapTextureTask::MapTextureTask(MapTileLoaderOfflineApp& loader,
                               std::shared_ptr<MapTileTarget> texture)
    : loader_(loader), texture_(std::move(texture)) {
    // Not ready from the moment a task exists, so the old picture is not taken for the new tile.
    texture_->ready.store(false, std::memory_order_release);
    // A copy, because the texture can be given another tile while the task waits; stale() compares
    // the two.
    requested_ = texture_->tile;
    tile_ = capped(texture_->tile, mapSourceZoomCap(currentSource()));
}

bool MapTextureTask::stale() const { return !(texture_->tile == requested_); }

bool MapTextureTask::needsPrepare() const { return !loader_.hasRenderData(tile_.hash()); }

void MapTextureTask::prepare() {
    const int64_t key = tile_.hash();
    // Tested again on the worker, since several textures can wait for one tile: four zoom 15
    // textures under the same zoom 14 tile are queued before the first has filled the cache.
    if (loader_.hasRenderData(key))
        return;
    try {
        auto data = loader_.readTile(tile_);
        // Sends a missing tile down the same path as one that fails to decode: logged, with
        // nothing put in the cache.
        if (!data)
            throw std::runtime_error("no tile data");
        OverscaledTileAddress address;
        address.overscaledZ = static_cast<uint8_t>(tile_.z());
        address.canonical = {static_cast<uint8_t>(tile_.z()), static_cast<uint32_t>(tile_.x()),
                             static_cast<uint32_t>(tile_.y())};
        auto layers = loader_.prepareRenderLayers();
        auto clone = data->clone();
        loader_.putRenderData(key, buildTileRenderData(*layers, *clone, address));
    } catch (const std::exception& error) {
        // The stored tile stays: a tile that fails here fails the same way again.
        spdlog::debug("map texture render: reading {}' failed. {}", tileText(tile_), error.what());
    }
}

void MapTextureTask::render(gfx::ViewId view) {
    const MercatorTile shown = texture_->tile;
    // The shared pointer keeps the data alive during the draw even if the cache lets go of it.
    const auto data = loader_.findRenderData(tile_.hash());
    if (!data) {
        spdlog::warn("map texture render: cannot find renderdata in cache: {}", tileText(tile_));
        return;
    }
    float scale = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
    // Finds the part of the read tile that the texture shows. For x = 17 at zoom 16 read from x =
    // 4 at zoom 14, the scale is 4 and the offset 17 / 4 - 4 = 0.25, a quarter of the tile from
    // its edge.
    if (shown.z() > tile_.z()) {
        scale = std::ldexp(1.0f, shown.z() - tile_.z());
        offsetX = float(shown.x()) / scale - float(tile_.x());
        offsetY = float(shown.y()) / scale - float(tile_.y());
    }
    auto layers = loader_.drawRenderLayers();
    // The zoom passed on is that of the texture's tile, not the capped one of the data.
    drawTile(loader_.programs(), view, *layers, *data, float(texture_->width),
             float(texture_->height), offsetX, offsetY, scale, float(shown.z()));
}

// ---- loader ----

MapTileLoaderOfflineApp::MapTileLoaderOfflineApp(ReaderFactory readers)
    : readers_(readers ? std::move(readers) : ReaderFactory([] {
          return createSqliteTilesOvtTileReader();
      })) {
    // Started in the constructor's body, when the members that run() uses are already initialised.
    worker_ = std::thread([this] { run(); });
}

MapTileLoaderOfflineApp::~MapTileLoaderOfflineApp() {
    // Set before cancel(), which takes the worker's mutex and notifies, so a sleeping worker wakes
    // and finds the flag. A tile in preparation is finished before the join returns.
    stopRequested_.store(true, std::memory_order_release);
    cancel();
    if (worker_.joinable())
        worker_.join();
}

bool MapTileLoaderOfflineApp::loadStyle(const std::string& path) {
    spdlog::debug("mapstyle: load '{}'", path);
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened leaves the current style in place, whereas text that does not
    // parse removes it in loadStyleJSON().
    if (!file) {
        spdlog::error("mapstyle: loading {} failed.", path);
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    loadStyleJSON(text.str());
    return hasStyle();
}

void MapTileLoaderOfflineApp::loadStyleJSON(const std::string& json) {
    // Parsed into a local object without the lock, so the threads that build layers are not held
    // up meanwhile.
    auto style = std::make_unique<style::Style>(2.0f);
    try {
        style->loadJSON(json);
    } catch (const std::exception& error) {
        spdlog::error("mapstyle: {}", error.what());
        std::lock_guard lock(styleMutex_);
        style_.reset();
        layerImpls_.reset();
        return;
    }
    std::lock_guard lock(styleMutex_);
    // Taken before the style is moved from, and under one lock with it, so a reader sees a style
    // and layers that belong together.
    layerImpls_ = style->impl().getLayerImpls();
    style_ = std::move(style);
}

bool MapTileLoaderOfflineApp::hasStyle() const {
    std::lock_guard lock(styleMutex_);
    return style_ != nullptr;
}

std::shared_ptr<RenderLayers> MapTileLoaderOfflineApp::buildLayers() {
    std::lock_guard lock(styleMutex_);
    // Without a style the result is an empty set. Both callers keep what they get, so layers from
    // a newly loaded style are used only after clear().
    if (!layerImpls_)
        return std::make_shared<RenderLayers>();
    return createRenderLayers(*layerImpls_);
}

std::shared_ptr<RenderLayers> MapTileLoaderOfflineApp::prepareRenderLayers() {
    // The worker owns these layers without a lock. clear() runs on another thread and therefore
    // only raises the flag; the exchange takes it down again as the layers are dropped.
    if (dropPrepareLayers_.exchange(false))
        prepareLayers_.reset();
    if (!prepareLayers_)
        prepareLayers_ = buildLayers();
    return prepareLayers_;
}

std::shared_ptr<RenderLayers> MapTileLoaderOfflineApp::drawRenderLayers() {
    // Used without a lock by the thread that draws, so clear(), which resets it, belongs on that
    // thread too.
    if (!drawLayers_)
        drawLayers_ = buildLayers();
    return drawLayers_;
}

bool MapTileLoaderOfflineApp::hasRenderData(int64_t key) {
    std::lock_guard lock(cacheMutex_);
    return cache_.exists(key);
}

void MapTileLoaderOfflineApp::putRenderData(int64_t key,
                                            std::shared_ptr<const TileLayerRenderData> data) {
    std::lock_guard lock(cacheMutex_);
    cache_.put(key, std::move(data));
}

std::shared_ptr<const TileLayerRenderData> MapTileLoaderOfflineApp::findRenderData(int64_t key) {
    std::lock_guard lock(cacheMutex_);
    // Test and fetch happen under one lock, so the entry cannot vanish between them.
    return cache_.exists(key) ? cache_.get(key) : nullptr;
}

std::size_t MapTileLoaderOfflineApp::cachedCount() {
    std::lock_guard lock(cacheMutex_);
    return cache_.size();
}

std::unique_ptr<VectorTileData> MapTileLoaderOfflineApp::readTile(const MercatorTile& tile) {
    // The worker opens its own reader on first use, apart from the one canDraw() uses on the
    // requesting side. If the factory gives none, the next tile tries again.
    if (!workerReader_)
        workerReader_ = readers_();
    if (!workerReader_)
        return nullptr;
    auto bytes = workerReader_->read(tile, decompressor_);
    if (!bytes)
        return nullptr;
    return std::make_unique<VectorTileData>(std::move(bytes));
}

void MapTileLoaderOfflineApp::wake() {
    // Taking the worker's mutex orders the notify after its emptiness test.
    { std::lock_guard lock(workerMutex_); }
    wakeUp_.notify_one();
}

void MapTileLoaderOfflineApp::queuePrepare(std::shared_ptr<MapTextureTask> task) {
    ++prepareCount_;
    {
        std::lock_guard lock(prepareMutex_);
        prepareQueue_.push_back(std::move(task));
    }
    // Called after the prepare mutex is released: the worker holds its own mutex while it takes
    // that one, and the opposite order could deadlock.
    wake();
}

void MapTileLoaderOfflineApp::queueRender(std::shared_ptr<MapTextureTask> task) {
    ++renderCount_;
    {
        std::lock_guard lock(renderMutex_);
        renderQueue_.push_back(std::move(task));
    }
    drawable_.notify_all();
}

void MapTileLoaderOfflineApp::waitForDrawable(std::chrono::milliseconds timeout) {
    std::unique_lock lock(renderMutex_);
    // Ends when a task can be drawn, when no preparation is left that could bring one, or at the
    // timeout. The caller is not told which.
    drawable_.wait_for(lock, timeout, [this] {
        if (!renderQueue_.empty())
            return true;
        std::lock_guard prepare(prepareMutex_);
        return prepareQueue_.empty() && !preparing_;
    });
}

bool MapTileLoaderOfflineApp::canDraw(const MercatorTile& tile) {
    // Only the local Ovt store is drawn from.
    const int source = currentSource();
    if (source != 1)
        return false;
    if (!requestReader_)
        requestReader_ = readers_();
    // Asks for the tile that would be read, so a zoom 16 texture depends on its zoom 14 ancestor
    // being stored.
    return requestReader_ && requestReader_->exists(capped(tile, mapSourceZoomCap(source)));
}

void MapTileLoaderOfflineApp::request(std::shared_ptr<MapTileTarget> texture) {
    if (currentSource() == 0 || !texture)
        return;
    // A tile that cannot be drawn gets no task, so its texture's ready flag is left as it was.
    if (canDraw(texture->tile)) {
        auto task = std::make_shared<MapTextureTask>(*this, std::move(texture));
        if (task->needsPrepare())
            queuePrepare(std::move(task));
        else
            queueRender(std::move(task));
    }
    wake();
}

void MapTileLoaderOfflineApp::run() {
    while (!stopRequested_.load(std::memory_order_acquire)) {
        {
            std::unique_lock lock(workerMutex_);
            wakeUp_.wait(lock, [this] {
                if (stopRequested_.load(std::memory_order_acquire))
                    return true;
                std::lock_guard queue(prepareMutex_);
                return !prepareQueue_.empty();
            });
        }
        std::shared_ptr<MapTextureTask> task;
        {
            std::lock_guard lock(prepareMutex_);
            // cancel() can empty the queue between the wait and this lock.
            if (prepareQueue_.empty())
                continue;
            task = std::move(prepareQueue_.front());
            prepareQueue_.pop_front();
            // Set under the same lock as the removal, so an observer finds the task either in the
            // queue or in preparation.
            preparing_ = true;
        }
        task->prepare();
        // Queued for drawing before preparing_ is cleared; the other way round, busy() could miss
        // the task in between. A failed preparation is queued too, and render() then finds no
        // data.
        queueRender(std::move(task));
        {
            std::lock_guard lock(prepareMutex_);
            preparing_ = false;
        }
        // Taking the render mutex orders the notify after a waiter's test.
        { std::lock_guard lock(renderMutex_); }
        // The notify in queueRender() came while preparing_ was still true, so a waiter for the
        // end of all preparation needs this one.
        drawable_.notify_all();
    }
    spdlog::debug("maptileloader stopped");
}

void MapTileLoaderOfflineApp::cancel() {
    // Collects the tasks of both queues so that they are destroyed after the locks are released. A
    // task already on the worker is not recalled and still reaches the render queue.
    std::deque<std::shared_ptr<MapTextureTask>> dropped;
    {
        std::lock_guard worker(workerMutex_);
        {
            std::lock_guard lock(prepareMutex_);
            dropped.swap(prepareQueue_);
        }
        std::deque<std::shared_ptr<MapTextureTask>> rendered;
        {
            std::lock_guard lock(renderMutex_);
            rendered.swap(renderQueue_);
        }
        dropped.insert(dropped.end(), rendered.begin(), rendered.end());
    }
    wakeUp_.notify_one();
    drawable_.notify_all();
}

void MapTileLoaderOfflineApp::reset() {
    cancel();
    prepareCount_ = 0;
    renderCount_ = 0;
}

void MapTileLoaderOfflineApp::clear() {
    cancel();
    {
        std::lock_guard lock(cacheMutex_);
        cache_.clear();
    }
    drawnTextures_.clear();
    // Makes the worker rebuild its layers at its next tile; the drawing side's layers and programs
    // are released directly below.
    dropPrepareLayers_ = true;
    drawLayers_.reset();
    programs_.release();
}

bool MapTileLoaderOfflineApp::renderNext() {
    // A texture the manager gave another tile since it was drawn shows the
    // old map: it stays not ready until its own tile is drawn.
    for (auto& [texture, tile] : drawnTextures_)
        if (texture->tile.hash() == tile)
            texture->ready.store(true, std::memory_order_release);
    // Textures whose tile changed are forgotten here without being flagged; the task for the new
    // tile enters them again once it has drawn.
    drawnTextures_.clear();
    std::shared_ptr<MapTextureTask> task;
    {
        // A task whose texture was given to another tile while it waited is
        // dropped: the texture's own request for its new tile follows.
        std::lock_guard lock(renderMutex_);
        while (!renderQueue_.empty() && renderQueue_.front()->stale())
            renderQueue_.pop_front();
        if (renderQueue_.empty())
            return false;
        task = std::move(renderQueue_.front());
        renderQueue_.pop_front();
    }
    // Every task gets the view set up for its own texture, also one of the
    // vector source left over after the source changed: the view would
    // otherwise still target the texture drawn last and paint over it.
    task->texture()->setupView(kView);
    gfx::touch(kView);
    if (DebugSettings::showMapTileInfo.get()) {
        // The tile info mode shows each texture's tile instead of its map.
        drawTileInfo(kView, *task);
    } else {
        task->render(kView);
    }
    // Remembers the tile that was drawn, so the next call can tell whether the texture still
    // stands for it.
    drawnTextures_.emplace_back(task->texture(), task->requested().hash());
    return true;
}

void MapTileLoaderOfflineApp::drawTileInfo(gfx::ViewId view, const MapTextureTask& task) {
    // The context arrives as an untyped pointer, so setSharedContext() must be given a
    // TextRenderer or null.
    auto* text = static_cast<TextRenderer*>(textRenderer_.get());
    if (!text || !text->labelTexture())
        return;
    const map::MapTileTarget& texture = *task.texture();
    const gfx::Caps* caps = gfx::getCaps();
    float projection[16];
    orthoProjection(projection, static_cast<float>(texture.width),
                    static_cast<float>(texture.height), 0.0f, 1.0f,
                    caps && caps->homogeneousDepth);
    gfx::setViewTransform(view, nullptr, projection);
    GlyphRun run;
    // Shows the texture's own tile, not the capped one its data comes from.
    text->labelTexture()->glyphsForText(tileText(texture.tile), run);
    const ::Color red{244.0f / 255.0f, 15.0f / 255.0f, 117.0f / 255.0f, 1.0f};
    text->drawText(view, PointF{10.0f, 20.0f}, run, 0, red, ::Color{1.0f, 1.0f, 1.0f, 0.0f}, false,
                   10.0f, 0.0f);
}

// The list is tested before renderNext() empties it. After the last draw the queue is empty and
// renderNext() returns false, but the step still reports a change because a texture may just have
// turned ready.
bool MapTileLoaderOfflineApp::renderStep(int, double) {
    // One view draws one texture per frame. Textures that turn ready change
    // the terrain's drape as much as a draw does.
    const bool flagged = !drawnTextures_.empty();
    return renderNext() || flagged;
}

std::size_t MapTileLoaderOfflineApp::renderQueueSize() const {
    std::lock_guard lock(renderMutex_);
    return renderQueue_.size();
}

bool MapTileLoaderOfflineApp::busy() const {
    // A task is in a queue, on the worker, or drawn and not yet flagged ready.
    {
        // Preparation is tested before the render queue, in the direction tasks travel; in the
        // opposite order a task could pass from one to the other unseen.
        std::lock_guard lock(prepareMutex_);
        if (!prepareQueue_.empty() || preparing_)
            return true;
    }
    return renderQueueSize() > 0 || !drawnTextures_.empty();
}

std::string MapTileLoaderOfflineApp::statusText() const {
    std::size_t prepare, render;
    {
        std::lock_guard lock(prepareMutex_);
        prepare = prepareQueue_.size();
    }
    {
        std::lock_guard lock(renderMutex_);
        render = renderQueue_.size();
    }
    // Each line gives the tasks queued since the last reset and then those waiting now: "prepare:
    // 12, 3" means 12 in total with 3 still in the queue.
    return "prepare: " + std::to_string(prepareCount_.load()) + ", " + std::to_string(prepare) +
           "\nrender:  " + std::to_string(renderCount_.load()) + ", " + std::to_string(render);
}

void MapTileLoaderOfflineApp::setSharedContext(std::shared_ptr<void> context) {
    textRenderer_ = std::move(context);
    // The style is loaded when a context arrives and none is present yet, so a later context does
    // not replace it. An empty path loads nothing.
    if (textRenderer_ && !hasStyle() && stylePath_) {
        const std::string path = stylePath_();
        if (!path.empty())
            loadStyle(path);
    }
}

}  // namespace map
