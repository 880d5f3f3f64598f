// The vertex atlas: tiles drawn from their slots must give the very pixels
// of the vertex shaders that sample the grids themselves, in the frame that
// fills the slots, in the frames that reuse them, and after the eye or the
// grids change; and the slot bookkeeping on the recording back end.

#include "render/TerrainVertexAtlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "TerrainPassSupport.h"
#include "testsupport/Skip.h"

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
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
        if (!TerrainVertexAtlas::supported())
            ORVANTA_SKIP() << "no float render targets here";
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
    const TerrainVertexAtlas& atlas = *pass.renderer.vertexAtlas();
    const std::size_t tiles = pass.tiles.size();
    pass.draw(camera_);  // first sight: every tile samples the grids
    const terrainpass::Result filled = pass.draw(camera_);
    EXPECT_EQ(atlas.fills(), tiles);
    const auto [read, direct] = bothWays(pass);
    ASSERT_FALSE(direct.pixels.empty());
    EXPECT_GT(terrainPixels(direct), direct.pixels.size() / 4 / 10);
    EXPECT_EQ(filled.indices, direct.indices);
    EXPECT_TRUE(filled.pixels == direct.pixels);
    EXPECT_TRUE(read.pixels == direct.pixels);
}

TEST_P(TerrainVertexAtlasTest, AMovedEyeOrNewGridsComputeTheSlotsAgain) {
    terrainpass::Pass pass(*grids_, camera_, kOrigin, GetParam(), kWidth, kHeight);
    ASSERT_TRUE(pass.renderer.usesVertexAtlas());
    const TerrainVertexAtlas& atlas = *pass.renderer.vertexAtlas();
    pass.draw(camera_);
    pass.draw(camera_);
    pass.draw(camera_);
    EXPECT_EQ(atlas.reads(), pass.tiles.size());

    // Each change: a frame sampling the grids, one filling the slots, one
    // reading them, all as drawn without the atlas.
    const auto threeFrames = [&] {
        const terrainpass::Result sampled = pass.draw(camera_);
        EXPECT_EQ(atlas.fills() + atlas.reads(), 0u);
        const terrainpass::Result filled = pass.draw(camera_);
        EXPECT_EQ(atlas.fills(), pass.tiles.size());
        auto [read, direct] = bothWays(pass);
        EXPECT_TRUE(sampled.pixels == direct.pixels);
        EXPECT_TRUE(filled.pixels == direct.pixels);
        EXPECT_TRUE(read.pixels == direct.pixels);
        return std::move(read);
    };
    camera_.setElevationOffset(60.0f);
    const terrainpass::Result raised = threeFrames();
    fillRidges(*grids_, 150.0f);
    pass.dem->uploadAll();
    const terrainpass::Result lifted = threeFrames();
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

    static void nextFrame(TerrainVertexAtlas& atlas, std::size_t tiles) {
        gfx::frame();
        atlas.beginFrame(tiles);
    }

    static TerrainVertexAtlas::Key key(int x, float eyeHeight = 2.0f) {
        TerrainVertexAtlas::Key k;
        k.x = x;
        k.y = 7;
        k.z = 12;
        k.eye = {0.0f, eyeHeight, 0.0f};
        return k;
    }
};

TEST_F(TerrainVertexAtlasSlotsTest, AKeyIsFilledOnItsSecondFrameAndReadAfter) {
    TerrainVertexAtlas atlas(64);
    atlas.beginFrame(2);
    EXPECT_FALSE(atlas.acquire(key(1)));  // first sight: sample the grids
    EXPECT_EQ(atlas.width(), 65 * TerrainVertexAtlas::kSlotsPerRow);
    EXPECT_EQ(atlas.bytes(), static_cast<std::size_t>(atlas.width()) * atlas.height() * 16u);

    nextFrame(atlas, 2);
    const auto filled = atlas.acquire(key(1));
    ASSERT_TRUE(filled);
    EXPECT_TRUE(filled->fill);
    nextFrame(atlas, 2);
    const auto read = atlas.acquire(key(1));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->fill);
    EXPECT_EQ(read->x, filled->x);
    EXPECT_EQ(read->y, filled->y);
    EXPECT_EQ(atlas.reads(), 1u);
    EXPECT_EQ(atlas.fills(), 0u);

    nextFrame(atlas, 2);
    EXPECT_FALSE(atlas.acquire(key(1, 3.0f)));  // the eye moved
    nextFrame(atlas, 2);
    const auto refilled = atlas.acquire(key(1, 3.0f));
    ASSERT_TRUE(refilled);
    EXPECT_TRUE(refilled->fill);
    EXPECT_EQ(refilled->x, filled->x);

    atlas.invalidate();
    nextFrame(atlas, 2);
    EXPECT_FALSE(atlas.acquire(key(1, 3.0f)));
}

TEST_F(TerrainVertexAtlasSlotsTest, NewTilesTakeTheLongestUnusedSlots) {
    TerrainVertexAtlas atlas(64);
    atlas.beginFrame(1);
    const std::size_t capacity = atlas.capacity();
    ASSERT_EQ(capacity, 2u * TerrainVertexAtlas::kSlotsPerRow);  // one row and a spare
    for (std::size_t i = 0; i < capacity; ++i)
        atlas.acquire(key(static_cast<int>(i)));

    // Tile 0 stays in view; a new tile takes tile 1's slot, the oldest unused.
    nextFrame(atlas, 2);
    ASSERT_TRUE(atlas.acquire(key(0)));
    EXPECT_FALSE(atlas.acquire(key(1000)));
    nextFrame(atlas, 2);
    const auto fresh = atlas.acquire(key(1000));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->fill);
    EXPECT_EQ(fresh->x, 65);
    EXPECT_EQ(fresh->y, 0);
}

TEST_F(TerrainVertexAtlasSlotsTest, TwoPassesOfOneFrameKeepApartAndTheNextFrameGrows) {
    TerrainVertexAtlas atlas(64);
    atlas.beginFrame(1);
    const std::size_t capacity = atlas.capacity();
    atlas.acquire(key(0));
    nextFrame(atlas, 1);
    const auto first = atlas.acquire(key(0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->fill);
    // A second pass in the same frame: the same key reads the slot the first
    // fills, another eye keeps a slot of its own without touching it.
    atlas.beginFrame(capacity);
    const auto same = atlas.acquire(key(0));
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->fill);
    EXPECT_EQ(same->x, first->x);
    EXPECT_FALSE(atlas.acquire(key(0, 40.0f)));
    EXPECT_EQ(atlas.capacity(), capacity);  // not replaced while the frame uses it

    // The frame asked for more than the atlas holds: the next one grows it,
    // forgetting every slot.
    nextFrame(atlas, 1);
    EXPECT_GT(atlas.capacity(), capacity);
    EXPECT_FALSE(atlas.acquire(key(0)));
}

}  // namespace
