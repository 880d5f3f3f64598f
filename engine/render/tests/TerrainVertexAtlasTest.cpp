// The vertex atlas: tiles drawn from their slots must give the very pixels
// of the vertex shaders that sample the grids themselves, in the frame that
// fills the slots, in the frames that reuse them, and after the eye or the
// grids change; and the slot bookkeeping on the recording back end.

#include "render/TerrainVertexAtlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "TerrainPassSupport.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
const LatLng kOrigin(47.0, 9.0);

/// Ridges and valleys of alpine size, lifted by `lift` metres.
void fillRidges(RectDataSet& grids, float lift) {
    for (auto& dem : grids.dems) {
        for (int row = -RectDemData::kHalf; row < RectDemData::kHalf; ++row)
            for (int col = -RectDemData::kHalf; col < RectDemData::kHalf; ++col) {
                const float south = row * dem->cellSize, east = col * dem->cellSize;
                const float e = lift + 1500.0f +
                                800.0f * std::sin(east / 3100.0f) * std::cos(south / 4300.0f) +
                                300.0f * std::sin((east + 0.6f * south) / 900.0f);
                dem->samples[static_cast<std::size_t>(row + RectDemData::kHalf) *
                                 RectDemData::kSide +
                             static_cast<std::size_t>(col + RectDemData::kHalf)] =
                    static_cast<int16_t>(std::lround(e) + RectDemData::kOffset);
            }
        dem->loaded = true;
    }
    for (auto& shadow : grids.shadows)
        for (std::size_t i = 0; i < shadow->shade.size(); ++i)
            shadow->shade[i] = static_cast<uint8_t>(64 + (i * 7 % 128));
}

class TerrainVertexAtlasTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!terrainpass::start(kWidth, kHeight))
            GTEST_SKIP() << "no EGL display / OpenGL ES 3 context here";
        if (!TerrainVertexAtlas::supported())
            GTEST_SKIP() << "no float render targets here";
        grids_ = std::make_shared<RectDataSet>();
        grids_->setLocation(kOrigin);
        fillRidges(*grids_, 0.0f);
        camera_.setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera_.setFieldOfView(1.0f);
        camera_.setAzimuth(2.3f);
        camera_.setAltitude(-0.02f);
        camera_.setTerrainElevation(1500.0f);
        camera_.setElevationOffset(2.0f);  // inner ring and crest-keeping on
    }
    void TearDown() override {
        grids_.reset();
        if (gfx::isInitialized())
            gfx::shutdown();
    }

    /// The frame from the atlas (slots as they stand) and then sampling the
    /// grids, both of the same pass.
    std::pair<terrainpass::Result, terrainpass::Result> bothWays(terrainpass::Pass& pass) {
        pass.renderer.setVertexAtlasEnabled(true);
        terrainpass::Result atlas = pass.draw(camera_);
        pass.renderer.setVertexAtlasEnabled(false);
        terrainpass::Result direct = pass.draw(camera_);
        pass.renderer.setVertexAtlasEnabled(true);
        return {std::move(atlas), std::move(direct)};
    }

    /// Terrain pixels of a read-back attachment 0 (sky keeps w = 255).
    static std::size_t terrainPixels(const terrainpass::Result& r) {
        std::size_t n = 0;
        for (std::size_t i = 3; i < r.pixels.size(); i += 4)
            n += r.pixels[i] != 255 ? 1 : 0;
        return n;
    }

    std::shared_ptr<RectDataSet> grids_;
    PanoramaCamera camera_{true};
};

TEST_P(TerrainVertexAtlasTest, SlotsGiveThePixelsOfSamplingTheGrids) {
    terrainpass::Pass pass(*grids_, camera_, kOrigin, GetParam(), kWidth, kHeight);
    pass.dem->uploadShadows({2.4, 0.6});
    ASSERT_TRUE(pass.renderer.usesVertexAtlas());
    const terrainpass::Result filled = pass.draw(camera_);  // every slot computed
    const auto [reused, direct] = bothWays(pass);           // every slot kept
    ASSERT_FALSE(direct.pixels.empty());
    EXPECT_GT(terrainPixels(direct), direct.pixels.size() / 4 / 10);
    EXPECT_EQ(filled.indices, direct.indices);
    EXPECT_TRUE(filled.pixels == direct.pixels);
    EXPECT_TRUE(reused.pixels == direct.pixels);
}

TEST_P(TerrainVertexAtlasTest, AMovedEyeOrNewGridsComputeTheSlotsAgain) {
    terrainpass::Pass pass(*grids_, camera_, kOrigin, GetParam(), kWidth, kHeight);
    pass.draw(camera_);

    camera_.setElevationOffset(60.0f);
    const auto [raised, raisedDirect] = bothWays(pass);
    EXPECT_TRUE(raised.pixels == raisedDirect.pixels);

    fillRidges(*grids_, 150.0f);
    pass.dem->uploadAll();
    const auto [lifted, liftedDirect] = bothWays(pass);
    EXPECT_TRUE(lifted.pixels == liftedDirect.pixels);
    EXPECT_FALSE(lifted.pixels == raised.pixels);
}

INSTANTIATE_TEST_SUITE_P(Projections, TerrainVertexAtlasTest, ::testing::Values(0, 1),
                         [](const auto& info) {
                             return info.param == 1 ? "Cylindrical" : "Perspective";
                         });

/// Slot bookkeeping needs a texture only: the recording back end serves.
class TerrainVertexAtlasSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
    }
    void TearDown() override { gfx::shutdown(); }

    static TerrainVertexAtlas::Key key(int x, float eyeHeight = 2.0f) {
        TerrainVertexAtlas::Key k;
        k.x = x;
        k.y = 7;
        k.z = 12;
        k.eye = {0.0f, eyeHeight, 0.0f};
        return k;
    }
};

TEST_F(TerrainVertexAtlasSlotsTest, AKeptKeyKeepsItsSlotAndAnyChangeMakesItStale) {
    TerrainVertexAtlas atlas(64);
    atlas.beginFrame(2);
    const auto a = atlas.acquire(key(1));
    const auto b = atlas.acquire(key(2));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->stale && b->stale);
    EXPECT_NE(a->x + 1000 * a->y, b->x + 1000 * b->y);
    EXPECT_EQ(atlas.width(), 65 * TerrainVertexAtlas::kSlotsPerRow);
    EXPECT_EQ(atlas.bytes(), static_cast<std::size_t>(atlas.width()) * atlas.height() * 16u);

    gfx::frame();
    atlas.beginFrame(2);
    const auto a2 = atlas.acquire(key(1));
    const auto b2 = atlas.acquire(key(2, 3.0f));  // the eye moved
    ASSERT_TRUE(a2 && b2);
    EXPECT_FALSE(a2->stale);
    EXPECT_EQ(a2->x, a->x);
    EXPECT_EQ(a2->y, a->y);
    EXPECT_TRUE(b2->stale);
    EXPECT_EQ(b2->x, b->x);

    atlas.invalidate();
    gfx::frame();
    atlas.beginFrame(2);
    EXPECT_TRUE(atlas.acquire(key(1))->stale);
}

TEST_F(TerrainVertexAtlasSlotsTest, TwoPassesOfOneFrameKeepApartAndTheNextFrameGrows) {
    TerrainVertexAtlas atlas(64);
    atlas.beginFrame(1);
    const std::size_t capacity = atlas.capacity();
    const auto first = atlas.acquire(key(0));
    // A second pass in the same frame: the same key shares the slot, another
    // eye takes a slot of its own, and filling it cannot disturb the first.
    atlas.beginFrame(capacity);
    const auto same = atlas.acquire(key(0));
    const auto other = atlas.acquire(key(0, 40.0f));
    ASSERT_TRUE(first && same && other);
    EXPECT_FALSE(same->stale);
    EXPECT_EQ(same->x, first->x);
    EXPECT_TRUE(other->stale);
    EXPECT_NE(other->x + 1000 * other->y, first->x + 1000 * first->y);
    for (std::size_t i = 2; i < capacity; ++i)
        ASSERT_TRUE(atlas.acquire(key(static_cast<int>(i))));
    EXPECT_FALSE(atlas.acquire(key(1000)));  // all taken: the tile samples the grids
    EXPECT_EQ(atlas.capacity(), capacity);   // not replaced while the frame uses it

    gfx::frame();
    atlas.beginFrame(1);
    EXPECT_GT(atlas.capacity(), capacity);  // room for what the last frame asked
}

TEST_F(TerrainVertexAtlasSlotsTest, NewTilesTakeTheLongestUnusedSlotsAndGrowthForgetsAll) {
    TerrainVertexAtlas atlas(64);
    atlas.beginFrame(1);
    const std::size_t capacity = atlas.capacity();
    ASSERT_EQ(capacity, 2u * TerrainVertexAtlas::kSlotsPerRow);  // one row and a spare
    for (std::size_t i = 0; i < capacity; ++i)
        ASSERT_TRUE(atlas.acquire(key(static_cast<int>(i))));
    EXPECT_FALSE(atlas.acquire(key(1000)));  // every slot taken: none

    // Tile 0 stays in view; a new tile takes tile 1's slot, the oldest unused.
    gfx::frame();
    atlas.beginFrame(2);
    const auto zero = atlas.acquire(key(0));
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->stale);
    const auto fresh = atlas.acquire(key(1000));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->stale);
    EXPECT_EQ(fresh->x, 65);
    EXPECT_EQ(fresh->y, 0);

    gfx::frame();
    atlas.beginFrame(capacity + 1);
    EXPECT_GT(atlas.capacity(), capacity);
    EXPECT_TRUE(atlas.acquire(key(0))->stale);
}

}  // namespace
