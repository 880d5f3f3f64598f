/*
 * Checks how terrain tiles turn into map textures that are requested, shared, reused and found
 * again, and how LruCache picks the entry to give up. Terrain tiles go into update(), which puts
 * targets for their map tiles on the fake loader's queue; the loader's renderStep() marks these
 * ready and empties the queue, after which find() can return them. Tests leave renderStep() out
 * where a texture must stay undrawn. The map source is global state, so the fixture sets it before
 * each test and resets it afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "gfx/gfx.h"
#include "core/LruCache.h"
#include "render/MapTexture.h"

namespace {

/// A loader that keeps the requests and marks them drawn when asked; its
/// store lacks the tiles of `absentRow`.
class FakeLoader : public map::MapTileLoader {
public:
    std::vector<std::shared_ptr<map::MapTileTarget>> queue;
    // The default lies outside the tile rows, so no tile counts as absent until a test sets a row.
    int absentRow = -1;
    bool canDraw(const MercatorTile& tile) override { return tile.y() != absentRow; }
    void request(std::shared_ptr<map::MapTileTarget> texture) override { queue.push_back(texture); }
    void clear() override { queue.clear(); }
    bool renderStep(int, double) override {
        for (auto& t : queue)
            t->ready = true;
        // Taken before clear(), since the emptied queue could no longer tell whether anything was
        // drawn.
        const bool drew = !queue.empty();
        queue.clear();
        return drew;
    }
    std::size_t renderQueueSize() const override { return queue.size(); }
    std::string statusText() const override { return "fake"; }
    void setSharedContext(std::shared_ptr<void>) override {}
};

// The Noop renderer lets texture code run without a graphics device. If gfx::init() fails, the
// fatal assertion skips the test body, but TearDown() still runs.
class MapTextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        DebugSettings::mapTileSource.set(MapTileSource::OrvantaOvt);
    }
    void TearDown() override {
        DebugSettings::mapTileSource.set(MapTileSource::None);
        gfx::shutdown();
    }
};

}  // namespace

TEST(LruCacheTest, PutGetAndEviction) {
    LruCache<int, int> cache(2);
    cache.put(1, 10);
    cache.put(2, 20);
    EXPECT_EQ(cache.get(1), 10);  // 1 is now the most recent
    cache.put(3, 30);             // evicts 2
    EXPECT_TRUE(cache.contains(1));
    EXPECT_FALSE(cache.contains(2));
    EXPECT_TRUE(cache.contains(3));
    cache.put(1, 11);  // replacing keeps the size
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.get(1), 11);
    EXPECT_THROW(cache.get(7), std::range_error);
}

// Map tiles lie one zoom level above these terrain tiles: columns 1000 and 1001 both halve to 500
// and row 700 to 350, so one request serves both.
TEST_F(MapTextureManagerTest, NeighbouringTerrainTilesShareOneMapTile) {
    auto loader = std::make_shared<FakeLoader>();
    MapTextureManager manager(loader);
    EXPECT_EQ(manager.update({MercatorTile(11, 1000, 700), MercatorTile(11, 1001, 700)}), 1);
    ASSERT_EQ(loader->queue.size(), 1u);
    EXPECT_EQ(loader->queue[0]->tile, MercatorTile(10, 500, 350));
}

// One level up from 18 would be 17, but this source stops at 16. The static image keeps the zoom
// level and sets column and row to zero instead.
TEST_F(MapTextureManagerTest, MapTileZoomIsCappedBySource) {
    MapTextureManager manager(nullptr);
    EXPECT_EQ(manager.mapTileFor(MercatorTile(18, 1000, 1000)).z(), 16);
    DebugSettings::mapTileSource.set(MapTileSource::StaticImage);
    EXPECT_EQ(manager.mapTileFor(MercatorTile(12, 5, 7)), MercatorTile(12, 0, 0));
}

TEST_F(MapTextureManagerTest, TheHundredThirteenthTileReusesTheOldestTexture) {
    auto loader = std::make_shared<FakeLoader>();
    MapTextureManager manager(loader);
    // The count is static and may include textures from elsewhere, so only the difference from
    // here on is compared.
    const int before = MapTexture::liveCount();
    for (int i = 0; i < 113; ++i) {
        // Terrain column 2i lies under map column i, so the rounds ask for columns 0 to 112, one
        // more than there are textures, and column 0 is the oldest.
        manager.update({MercatorTile(12, 2 * i, 0)});
        loader->renderStep(8, 0.0);
    }
    EXPECT_EQ(MapTexture::liveCount() - before, 112);
    EXPECT_EQ(manager.cachedCount(), 112u);
    EXPECT_FALSE(manager.find(MercatorTile(11, 0, 0), 7));  // evicted
    EXPECT_TRUE(manager.find(MercatorTile(11, 112, 0), 7));
}

TEST_F(MapTextureManagerTest, ATextureStillWaitingAtTheLoaderIsNotHandedToANewTile) {
    auto loader = std::make_shared<FakeLoader>();
    MapTextureManager manager(loader);
    // The oldest texture's request is still being prepared (not in the
    // render queue yet); the other 111 are drawn.
    manager.update({MercatorTile(12, 0, 0)});
    // The copied pointers keep the target alive when the queue is cleared. Clearing without
    // renderStep() leaves it not ready, as if the loader had taken it up but not finished.
    const auto waiting = loader->queue;
    loader->queue.clear();
    ASSERT_EQ(waiting.size(), 1u);
    for (int i = 1; i < 112; ++i) {
        manager.update({MercatorTile(12, 2 * i, 0)});
        loader->renderStep(8, 0.0);
    }
    ASSERT_EQ(manager.cachedCount(), 112u);
    // All 112 textures are in use, so column 200 needs one of them. Column 0 is the oldest but not
    // ready, so column 1 gives way.
    manager.update({MercatorTile(12, 2 * 200, 0)});
    ASSERT_EQ(loader->queue.size(), 1u);
    EXPECT_NE(loader->queue[0], waiting[0]);
    EXPECT_EQ(waiting[0]->tile, MercatorTile(11, 0, 0));
    EXPECT_EQ(loader->queue[0]->tile, MercatorTile(11, 200, 0));
    // The oldest drawn texture went instead; the waiting one gets its tile.
    EXPECT_FALSE(manager.find(MercatorTile(11, 1, 0), 11));
    waiting[0]->ready = true;
    EXPECT_TRUE(manager.find(MercatorTile(11, 0, 0), 11));
    EXPECT_EQ(manager.cachedCount(), 112u);
}

TEST(LruCacheTest, TakesTheOldestEntryAsked) {
    LruCache<int, int> cache(3);
    cache.put(1, 10);
    cache.put(2, 21);
    cache.put(3, 30);
    // Key 1 is older, but its 10 is even, so the search moves on to 21 and removes it. A search
    // without a match removes nothing: the last call still gets 10.
    EXPECT_EQ(cache.takeOldest([](int v) { return v % 2 == 1; }), std::optional<int>(21));
    EXPECT_FALSE(cache.contains(2));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.takeOldest([](int v) { return v > 100; }), std::nullopt);
    EXPECT_EQ(cache.takeOldest([](int) { return true; }), std::optional<int>(10));
}

TEST_F(MapTextureManagerTest, FindFallsBackToAReadyAncestor) {
    auto loader = std::make_shared<FakeLoader>();
    MapTextureManager manager(loader);
    manager.update({MercatorTile(11, 4, 4)});  // map tile 10/2/2
    loader->renderStep(8, 0.0);
    manager.update({MercatorTile(12, 8, 8)});  // map tile 11/4/4, not drawn yet
    // The second argument is the lowest zoom level find() may fall back to: 7 admits the ready
    // 10/2/2, while 11 admits nothing but the undrawn tile itself.
    auto found = manager.find(MercatorTile(11, 4, 4), 7);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->tile, MercatorTile(10, 2, 2));
    EXPECT_FALSE(manager.find(MercatorTile(11, 4, 4), 11));
}

TEST_F(MapTextureManagerTest, NoSourceRequestsNothing) {
    DebugSettings::mapTileSource.set(MapTileSource::None);
    auto loader = std::make_shared<FakeLoader>();
    MapTextureManager manager(loader);
    EXPECT_EQ(manager.update({MercatorTile(11, 4, 4)}), 0);
    EXPECT_TRUE(loader->queue.empty());
    EXPECT_FALSE(manager.renderStep(8, 0.0));
}

TEST_F(MapTextureManagerTest, TilesLeftOutByAFullQueueWaitAndKeepTheMapLoading) {
    auto loader = std::make_shared<FakeLoader>();
    MapTextureManager manager(loader);
    // 40 terrain tiles under 40 distinct map tiles: the queue takes 32.
    std::vector<MercatorTile> terrain;
    for (int i = 0; i < 40; ++i)
        terrain.emplace_back(12, 2 * i, 0);
    // The result counts the map tiles the view needs, not the requests made: 40, although 32 are
    // queued.
    EXPECT_EQ(manager.update(terrain), 40);
    EXPECT_EQ(loader->queue.size(), MapTextureManager::kMaxQueued);
    EXPECT_TRUE(manager.requestsWaiting());
    loader->renderStep(8, 0.0);
    // The queue drained: the map is still not complete.
    EXPECT_TRUE(manager.loading());
    // The 8 tiles left out are requested when update() runs again with the same view; draining the
    // queue alone does not bring them in.
    manager.update(terrain);
    EXPECT_EQ(loader->queue.size(), 8u);
    EXPECT_FALSE(manager.requestsWaiting());
    loader->renderStep(8, 0.0);
    EXPECT_FALSE(manager.loading());
    for (const auto& tile : terrain)
        EXPECT_TRUE(manager.find(manager.mapTileFor(tile), 11)) << tile.x();
}

TEST_F(MapTextureManagerTest, TilesTheStoreLacksNeitherWaitNorHoldTheirTextures) {
    auto loader = std::make_shared<FakeLoader>();
    loader->absentRow = 0;
    MapTextureManager manager(loader);
    // A view over more tiles the store lacks than there are textures, and
    // beyond them tiles it has: those are drawn, and the map completes.
    std::vector<MercatorTile> terrain;
    // These become map columns 0 to 129 of row 0, more than the 112 textures. If absent tiles held
    // textures, the 20 tiles of row 1 could go without.
    for (int i = 0; i < 130; ++i)
        terrain.emplace_back(12, 2 * i, 0);
    for (int i = 0; i < 20; ++i)
        terrain.emplace_back(12, 2 * i, 2);
    manager.update(terrain);
    // The bound makes a map that keeps loading fail the checks below instead of hanging the test.
    for (int round = 0; round < 3 && manager.loading(); ++round) {
        loader->renderStep(8, 0.0);
        manager.update(terrain);
    }
    EXPECT_TRUE(loader->queue.empty());
    EXPECT_FALSE(manager.requestsWaiting());
    EXPECT_FALSE(manager.loading());
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(manager.find(MercatorTile(11, i, 1), 11)) << i;
    EXPECT_FALSE(manager.find(MercatorTile(11, 0, 0), 11));
    EXPECT_LE(manager.cachedCount(), 112u);
}
