// The map tile loader: requests, the worker, the render-data cache, one draw
// per render step with the ready flag one step later, the zoom cap, cancel
// and destruction. Tiles come from an in-memory store; graphics run on the
// no-op renderer.
#include "map/loader/MapTileLoader.h"

#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "data/SqliteTilesReader.h"
#include "gfx/gfx.h"
#include "map/tests/TestTileTarget.h"
#include "testsupport/LogCapture.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>
#include <protozero/pbf_writer.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace map {
namespace {

/// Tiles by hash; a tile whose bytes are "corrupt" fails to read.
class MemoryStore final : public LocalTilesOvtTileReader {
public:
    std::map<int64_t, std::string> tiles;
    std::vector<MercatorTile> reads;
    std::mutex mutex;

    bool exists(const MercatorTile& tile) override {
        std::lock_guard lock(mutex);
        return tiles.count(tile.hash()) != 0;
    }
    int64_t count() override { return static_cast<int64_t>(tiles.size()); }
    void logTiles() override {}
    std::shared_ptr<const std::string> read(const MercatorTile& tile, ZstandardD&) override {
        std::lock_guard lock(mutex);
        reads.push_back(tile);
        const auto it = tiles.find(tile.hash());
        if (it == tiles.end())
            return nullptr;
        if (it->second == "corrupt")
            throw std::runtime_error("zstd error: Unknown frame descriptor");
        return std::make_shared<const std::string>(it->second);
    }
};

/// One layer "water" with one square polygon.
std::string waterTile() {
    std::string feature;
    {
        protozero::pbf_writer f(feature);
        f.add_enum(3, 3);
        const uint32_t geometry[] = {9, 0, 0, 26, 8192, 0, 0, 8192, 8191, 0, 15};
        f.add_packed_uint32(4, std::begin(geometry), std::end(geometry));
    }
    std::string layer;
    {
        protozero::pbf_writer l(layer);
        l.add_uint32(15, 2);
        l.add_string(1, "water");
        l.add_message(2, feature);
        l.add_uint32(5, 4096);
    }
    std::string tile;
    protozero::pbf_writer t(tile);
    t.add_message(3, layer);
    return tile;
}

const char* kStyle = R"({"version": 8, "sources": {"s": {"type": "vector"}}, "layers": [
  {"id": "bg", "type": "background", "paint": {"background-color": "#f0f0f0"}},
  {"id": "water", "type": "fill", "source": "s", "source-layer": "water",
   "paint": {"fill-color": "#0000ff"}}]})";

class MapTileLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        DebugSettings::mapTileSource.set(MapTileSource::OrvantaOvt);
        store = std::make_shared<MemoryStore>();
        store->tiles[MercatorTile(14, 10, 20).hash()] = waterTile();
    }
    void TearDown() override {
        DebugSettings::mapTileSource.set(MapTileSource::None);
        gfx::shutdown();
    }
    std::unique_ptr<MapTileLoaderOfflineApp> makeLoader() {
        auto loader = std::make_unique<MapTileLoaderOfflineApp>([this] {
            ++opened;
            return std::static_pointer_cast<LocalTilesOvtTileReader>(store);
        });
        loader->loadStyleJSON(kStyle);
        return loader;
    }
    std::shared_ptr<TestTileTarget> texture(int z, int x, int y) {
        auto t = std::make_shared<TestTileTarget>(512, 512, false);
        t->tile = MercatorTile(z, x, y);
        return t;
    }
    static bool waitFor(const std::function<bool()>& done) { return waitUntil(done); }

    std::shared_ptr<MemoryStore> store;
    std::atomic<int> opened{0};
};

TEST_F(MapTileLoaderTest, DrawsOnePreparedTileAndFlagsItReadyOneStepLater) {
    auto loader = makeLoader();
    auto t = texture(16, 4 * 10 + 3, 4 * 20 + 1);
    loader->request(t);
    ASSERT_TRUE(waitFor([&] { return loader->renderQueueSize() == 1; }));
    ASSERT_FALSE(store->reads.empty());
    EXPECT_EQ(store->reads.front(), MercatorTile(14, 10, 20));  // capped at zoom 14
    EXPECT_EQ(loader->cachedCount(), 1u);
    EXPECT_TRUE(loader->renderNext());
    EXPECT_FALSE(t->ready);
    EXPECT_FALSE(loader->renderNext());  // queue empty, yet last step's texture is flagged
    EXPECT_TRUE(t->ready);
    EXPECT_EQ(loader->statusText(), "prepare: 1, 0\nrender:  1, 0");
}

TEST_F(MapTileLoaderTest, ReassignedTexturesAreNotFlaggedReadyAndLeftoverTasksAreDrawn) {
    auto loader = makeLoader();
    auto t = texture(14, 10, 20);
    loader->request(t);
    ASSERT_TRUE(waitFor([&] { return loader->renderQueueSize() == 1; }));
    EXPECT_TRUE(loader->renderNext());
    t->tile = MercatorTile(14, 11, 20);  // the manager reuses the texture
    loader->renderNext();
    EXPECT_FALSE(t->ready);

    auto u = texture(14, 10, 20);
    loader->request(u);  // cached: straight to the render queue
    DebugSettings::mapTileSource.set(MapTileSource::StamenTerrain);
    // A task of the vector source left over after the source changed is
    // still drawn, into its own texture, and flagged ready a step later.
    EXPECT_TRUE(loader->renderNext());
    EXPECT_EQ(loader->renderQueueSize(), 0u);
    EXPECT_FALSE(u->ready);
    loader->renderNext();
    EXPECT_TRUE(u->ready);
}

TEST_F(MapTileLoaderTest, ATextureGivenAnotherTileWhileWaitingIsNotDrawnWithTheOldMap) {
    auto loader = makeLoader();
    auto t = texture(14, 10, 20);
    loader->request(t);
    ASSERT_TRUE(waitFor([&] { return loader->renderQueueSize() == 1; }));
    // The manager hands the waiting texture to another tile (whose own tile
    // is not in the store, so nothing may ever mark it ready).
    t->tile = MercatorTile(14, 11, 20);
    EXPECT_FALSE(loader->renderNext());
    loader->renderNext();
    EXPECT_FALSE(t->ready);
    EXPECT_EQ(loader->renderQueueSize(), 0u);
    EXPECT_FALSE(loader->busy());
}

TEST_F(MapTileLoaderTest, CachedTilesSkipTheWorker) {
    auto loader = makeLoader();
    loader->request(texture(14, 10, 20));
    ASSERT_TRUE(waitFor([&] { return loader->renderQueueSize() == 1; }));
    loader->request(texture(15, 20, 40));  // same zoom-14 tile
    EXPECT_EQ(loader->prepareCount(), 1);
    EXPECT_EQ(loader->renderCount(), 2);
    EXPECT_EQ(loader->renderQueueSize(), 2u);
    EXPECT_EQ(store->reads.size(), 1u);
}

TEST_F(MapTileLoaderTest, WaitingForADrawableTileReturnsOnceItIsPrepared) {
    auto loader = makeLoader();
    loader->waitForDrawable(std::chrono::seconds(10));  // idle: nothing to wait for
    EXPECT_EQ(loader->renderQueueSize(), 0u);
    loader->request(texture(14, 10, 20));
    loader->waitForDrawable(std::chrono::seconds(10));
    EXPECT_EQ(loader->renderQueueSize(), 1u);
    EXPECT_TRUE(loader->renderNext());
}

TEST_F(MapTileLoaderTest, NothingIsQueuedWithoutSourceOrTile) {
    auto loader = makeLoader();
    DebugSettings::mapTileSource.set(MapTileSource::None);
    loader->request(texture(14, 10, 20));
    EXPECT_EQ(opened, 0);  // the store is not even opened
    DebugSettings::mapTileSource.set(MapTileSource::StamenTerrain);
    loader->request(texture(14, 10, 20));
    DebugSettings::mapTileSource.set(MapTileSource::OrvantaOvt);
    loader->request(texture(14, 11, 20));  // not in the store
    EXPECT_EQ(loader->prepareCount(), 0);
    EXPECT_EQ(loader->renderQueueSize(), 0u);
}

TEST_F(MapTileLoaderTest, CorruptTilesAreLoggedAndDrawnEmpty) {
    LogCapture logs;
    store->tiles[MercatorTile(14, 11, 20).hash()] = "corrupt";
    auto loader = makeLoader();
    auto t = texture(14, 11, 20);
    loader->request(t);
    ASSERT_TRUE(waitFor([&] { return loader->renderQueueSize() == 1; }));
    EXPECT_EQ(logs.count("map texture render: reading 14,11,20"), 1);
    EXPECT_TRUE(loader->renderNext());
    EXPECT_EQ(logs.count("map texture render: cannot find renderdata in cache: 14,11,20"), 1);
    loader->renderNext();
    EXPECT_TRUE(t->ready);  // shown empty
    EXPECT_EQ(store->tiles.count(MercatorTile(14, 11, 20).hash()), 1u);  // nothing deleted
}

TEST_F(MapTileLoaderTest, DestructionDropsWaitingTasksAndLogsOnce) {
    LogCapture logs;
    std::vector<std::shared_ptr<TestTileTarget>> textures;
    {
        auto loader = makeLoader();
        for (int i = 0; i < 20; ++i) {
            textures.push_back(texture(16, 40 + i % 4, 80 + i / 4 % 4));
            loader->request(textures.back());
        }
    }
    EXPECT_EQ(logs.count("maptileloader stopped"), 1);
    for (const auto& t : textures)
        EXPECT_FALSE(t->ready);
}

TEST_F(MapTileLoaderTest, RequestCancelAndDestroyUnderStress) {
    for (int round = 0; round < 6; ++round) {
        auto loader = makeLoader();
        std::vector<std::shared_ptr<TestTileTarget>> textures;
        for (int i = 0; i < 30; ++i) {
            textures.push_back(texture(16, 40 + i % 4, 80 + (i / 4) % 4));
            loader->request(textures.back());
            if (i % 7 == 0)
                loader->cancel();
            if (i % 11 == 0)
                loader->loadStyleJSON(kStyle);  // a new style while the worker lays out
            loader->renderNext();
        }
        if (round % 2)
            loader->clear();
        else
            loader->cancel();
        // Nothing waits any more, and no texture turns ready later.
        // A task the worker had in hand when cancelled may still be drawn.
        ASSERT_TRUE(waitFor([&] {
            loader->renderNext();
            return !loader->busy();
        })) << loader->statusText();
        EXPECT_EQ(loader->renderQueueSize(), 0u);
        std::vector<bool> ready;
        for (const auto& t : textures)
            ready.push_back(t->ready);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(loader->renderNext());
        for (std::size_t i = 0; i < textures.size(); ++i)
            EXPECT_EQ(textures[i]->ready, ready[i]) << i;
    }
}

TEST(RenderDataCache, KeepsTheMostRecent255) {
    RenderDataCache cache;
    auto data = std::make_shared<TileLayerRenderData>();
    for (int64_t key = 0; key < 255; ++key)
        cache.put(key, data);
    cache.get(0);  // now the most recent
    cache.put(255, data);
    EXPECT_TRUE(cache.exists(0));
    EXPECT_FALSE(cache.exists(1));
    cache.put(2, data);  // replacing keeps every other key
    EXPECT_EQ(cache.size(), 255u);
    EXPECT_THROW(cache.get(1), std::range_error);
}

TEST(MapSourceZoomCap, Table) {
    EXPECT_EQ(mapSourceZoomCap(1), 14);
    for (int source : {2, 3, 4})
        EXPECT_EQ(mapSourceZoomCap(source), 16);
    EXPECT_EQ(mapSourceZoomCap(5), 18);
    EXPECT_EQ(mapSourceZoomCap(9), 18);
}

}  // namespace
}  // namespace map
