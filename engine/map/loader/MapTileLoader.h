#pragma once

#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "map/render/LayerPrograms.h"
#include "map/render/TileRenderData.h"
#include "map/style/Style.h"
#include "core/LruCache.h"
#include "map/loader/MapTileTarget.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalTilesOvtTileReader;

namespace map {

class MapTileLoaderOfflineApp;

/// The deepest zoom at which tiles of a map source (its setting value) are read.
int mapSourceZoomCap(int source);

/// One map texture to fill: prepared on the worker, drawn on the engine thread.
class MapTextureTask {
public:
    MapTextureTask(MapTileLoaderOfflineApp& loader, std::shared_ptr<MapTileTarget> texture);
    virtual ~MapTextureTask() = default;
    virtual bool needsPrepare() const;
    /// Reads, decodes and lays out the tile into the cache; catches and logs
    /// every failure.
    virtual void prepare();
    virtual void render(gfx::ViewId view);

    const std::shared_ptr<MapTileTarget>& texture() const { return texture_; }
    /// The tile whose data is drawn (the texture's tile capped at the zoom cap).
    const MercatorTile& tile() const { return tile_; }
    /// The texture's tile when it was requested.
    const MercatorTile& requested() const { return requested_; }
    /// True once the manager gave the texture another tile: drawing this
    /// task would show the old map under the new tile's name.
    bool stale() const;

private:
    MapTileLoaderOfflineApp& loader_;
    std::shared_ptr<MapTileTarget> texture_;
    MercatorTile tile_;
    MercatorTile requested_;
};

/// Least-recently-used render data of prepared tiles, by tile hash.
class RenderDataCache {
public:
    static constexpr std::size_t kCapacity = 255;
    bool exists(int64_t key) const { return cache_.contains(key); }
    void put(int64_t key, std::shared_ptr<const TileLayerRenderData> value) {
        cache_.put(key, std::move(value));
    }
    std::shared_ptr<const TileLayerRenderData> get(int64_t key) { return cache_.get(key); }
    std::size_t size() const { return cache_.size(); }
    void clear() { cache_.clear(); }

private:
    LruCache<int64_t, std::shared_ptr<const TileLayerRenderData>> cache_{kCapacity};
};

/// Fills map textures from the local Ovt tile store: requests queue tasks, a
/// worker thread reads, decodes and lays out tiles into a render-data cache,
/// and each render step draws one prepared tile into its texture (view 23),
/// marking it ready one step later.
class MapTileLoaderOfflineApp final : public MapTileLoader {
public:
    static constexpr gfx::ViewId kView = 23;
    using ReaderFactory = std::function<std::shared_ptr<LocalTilesOvtTileReader>()>;

    /// `readers` opens a store reader (one per thread); by default the Ovt
    /// container of the application directory.
    explicit MapTileLoaderOfflineApp(ReaderFactory readers = {});
    ~MapTileLoaderOfflineApp() override;

    /// Loads the style document at `path`; false (logged) when it cannot be read.
    bool loadStyle(const std::string& path);
    /// Installs a parsed style document.
    void loadStyleJSON(const std::string& json);
    bool hasStyle() const;
    /// A style file to load when the graphics context is handed in and no
    /// style is loaded yet.
    void setStylePath(std::function<std::string()> path) { stylePath_ = std::move(path); }

    // MapTileLoader
    bool canDraw(const MercatorTile& tile) override;
    void request(std::shared_ptr<MapTileTarget> texture) override;
    void clear() override;
    bool renderStep(int maxTiles, double seconds) override;
    std::size_t renderQueueSize() const override;
    bool busy() const override;
    void waitForDrawable(std::chrono::milliseconds timeout) override;
    std::string statusText() const override;
    void setSharedContext(std::shared_ptr<void> context) override;

    /// Draws at most one prepared tile; flags the textures of the last call ready.
    bool renderNext();
    /// Drops every waiting task of both queues.
    void cancel();
    void reset();

    bool hasRenderData(int64_t key);
    void putRenderData(int64_t key, std::shared_ptr<const TileLayerRenderData> data);
    std::shared_ptr<const TileLayerRenderData> findRenderData(int64_t key);
    std::shared_ptr<RenderLayers> prepareRenderLayers();
    std::shared_ptr<RenderLayers> drawRenderLayers();
    LayerPrograms& programs() { return programs_; }
    /// The decoded tile, or none when the store lacks it (worker thread).
    std::unique_ptr<VectorTileData> readTile(const MercatorTile& tile);

    int prepareCount() const { return prepareCount_; }
    int renderCount() const { return renderCount_; }
    std::size_t cachedCount();

private:
    void run();
    /// The tile info mode: the tile's "z,x,y" in red at the texture's top left.
    void drawTileInfo(gfx::ViewId view, const MapTextureTask& task);
    void queuePrepare(std::shared_ptr<MapTextureTask> task);
    void queueRender(std::shared_ptr<MapTextureTask> task);
    void wake();
    std::shared_ptr<RenderLayers> buildLayers();

    mutable std::mutex prepareMutex_, renderMutex_, cacheMutex_, styleMutex_;
    std::deque<std::shared_ptr<MapTextureTask>> prepareQueue_, renderQueue_;
    bool preparing_ = false;  // the worker holds a task (guarded by prepareMutex_)
    std::unique_ptr<style::Style> style_;
    Immutable<std::vector<Immutable<style::Layer::Impl>>> layerImpls_;
    std::shared_ptr<RenderLayers> prepareLayers_, drawLayers_;
    std::atomic<bool> dropPrepareLayers_{false};
    LayerPrograms programs_;
    RenderDataCache cache_;
    /// Textures drawn in the last step, with the tile each was drawn for.
    std::vector<std::pair<std::shared_ptr<MapTileTarget>, int64_t>> drawnTextures_;
    std::shared_ptr<void> textRenderer_;
    std::atomic<int> prepareCount_{0}, renderCount_{0};
    ZstandardD decompressor_;
    ReaderFactory readers_;
    std::shared_ptr<LocalTilesOvtTileReader> workerReader_, requestReader_;
    std::function<std::string()> stylePath_;

    std::atomic<bool> stopRequested_{false};
    std::mutex workerMutex_;
    std::condition_variable wakeUp_;
    /// Signalled when a task reaches the render queue or the worker goes idle.
    std::condition_variable drawable_;
    std::thread worker_;
};

}  // namespace map
