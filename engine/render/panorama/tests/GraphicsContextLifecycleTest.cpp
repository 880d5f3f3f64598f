// The graphics context's life: init / use of the lazy members / release
// cycles must give back every GPU object they made (the graphics layer's
// live counts return to their start), and a setting that shapes the terrain
// members makes the panorama renderer drop them so that the next getter
// builds them for the new setting. Runs on the recording back end and, where
// an EGL display exists, on Mesa.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/CommandQueue.h"
#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/DemTextureManager.h"
#include "render/DemTextureTerrainTilesRenderer.h"
#include "render/GraphicsContext.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "render/PostProcessing.h"
#include "testsupport/Skip.h"

namespace {

/// The live object counts of the graphics layer.
struct LiveObjects {
    uint32_t textures, frameBuffers, programs, shaders, uniforms, vertexBuffers, indexBuffers,
        dynamicVertexBuffers, dynamicIndexBuffers;
    static LiveObjects now() {
        // Destruction happens after the frame that may still use an object.
        gfx::frame();
        gfx::frame();
        const gfx::Stats& s = *gfx::getStats();
        return {s.numTextures,      s.numFrameBuffers,         s.numPrograms,
                s.numShaders,       s.numUniforms,             s.numVertexBuffers,
                s.numIndexBuffers,  s.numDynamicVertexBuffers, s.numDynamicIndexBuffers};
    }
};

void expectSame(const LiveObjects& a, const LiveObjects& b, int cycle) {
    EXPECT_EQ(a.textures, b.textures) << "textures after cycle " << cycle;
    EXPECT_EQ(a.frameBuffers, b.frameBuffers) << "frame buffers after cycle " << cycle;
    EXPECT_EQ(a.programs, b.programs) << "programs after cycle " << cycle;
    EXPECT_EQ(a.shaders, b.shaders) << "shaders after cycle " << cycle;
    EXPECT_EQ(a.uniforms, b.uniforms) << "uniforms after cycle " << cycle;
    EXPECT_EQ(a.vertexBuffers, b.vertexBuffers) << "vertex buffers after cycle " << cycle;
    EXPECT_EQ(a.indexBuffers, b.indexBuffers) << "index buffers after cycle " << cycle;
    EXPECT_EQ(a.dynamicVertexBuffers, b.dynamicVertexBuffers) << "cycle " << cycle;
    EXPECT_EQ(a.dynamicIndexBuffers, b.dynamicIndexBuffers) << "cycle " << cycle;
}

/// 0: recording back end, 1: OpenGL ES on EGL.
class GraphicsContextLifecycleTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        gfx::Init init;
        init.resolution.width = 64;
        init.resolution.height = 64;
        if (GetParam() == 0)
            init.type = gfx::RendererType::Noop;
        if (!gfx::init(init))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
        grids_ = std::make_shared<RectDataSet>();
        grids_->setLocation(LatLng(47.0, 9.0));
        EngineSettings::projection.set(Projection::Perspective);
        DebugSettings::postProcessing.set(PostProcessing::Default);
    }
    void TearDown() override {
        EngineSettings::projection.set(Projection::Perspective);
        DebugSettings::postProcessing.set(PostProcessing::Default);
        grids_.reset();
        if (gfx::isInitialized())
            gfx::shutdown();
    }

    std::shared_ptr<RectDataSet> grids_;
    CommandQueue commands_;
};

}  // namespace

TEST_P(GraphicsContextLifecycleTest, ReleaseAndInitCyclesGiveBackEveryObject) {
    const LiveObjects start = LiveObjects::now();
    for (int cycle = 1; cycle <= 2; ++cycle) {
        {
            GraphicsContext graphics(grids_, commands_);
            for (int round = 0; round < 2; ++round) {
                graphics.init("");
                ASSERT_TRUE(graphics.isInitialized());
                ASSERT_NE(graphics.demTextureManager(), nullptr);
                ASSERT_NE(graphics.terrainTilesRenderer(), nullptr);
                ASSERT_NE(graphics.postProcessing(), nullptr);
                // A settings-driven rebuild in between leaves nothing behind either.
                graphics.releaseTerrainRenderers();
                ASSERT_NE(graphics.terrainTilesRenderer(), nullptr);
                ASSERT_NE(graphics.postProcessing(), nullptr);
                gfx::frame();
                EXPECT_GT(gfx::getStats()->numTextures, start.textures);
                EXPECT_GT(gfx::getStats()->numPrograms, start.programs);
                graphics.release();
                EXPECT_FALSE(graphics.isInitialized());
                expectSame(start, LiveObjects::now(), cycle);
            }
            // The last round ends in the destructor instead of release.
            graphics.init("");
            graphics.terrainTilesRenderer();
            graphics.postProcessing();
        }
        expectSame(start, LiveObjects::now(), cycle);
    }
}

TEST_P(GraphicsContextLifecycleTest, SettingsChangesRebuildTheTerrainMembers) {
    GraphicsContext graphics(grids_, commands_);
    graphics.init("");
    auto renderer = std::make_unique<LivePanoramaRenderer>(graphics, nullptr, nullptr, nullptr,
                                                           nullptr);
    const auto dem = graphics.demTextureManager();
    auto post = graphics.postProcessing();
    auto terrain = graphics.terrainTilesRenderer();
    const auto vertexOf = [](const std::shared_ptr<TerrainRenderer>& r) {
        return std::static_pointer_cast<DemTextureTerrainTilesRenderer>(r)->program().vertexName();
    };
    EXPECT_NE(post->description().find(postProcessingShaderName(true, 0, 0, 0, false)),
              std::string::npos)
        << post->description();
    EXPECT_NE(vertexOf(terrain).find("_p_"), std::string::npos) << vertexOf(terrain);

    EngineSettings::projection.set(Projection::Cylindrical);
    auto cylindricalPost = graphics.postProcessing();
    auto cylindricalTerrain = graphics.terrainTilesRenderer();
    EXPECT_NE(cylindricalPost, post);
    EXPECT_NE(cylindricalTerrain, terrain);
    EXPECT_NE(cylindricalPost->description().find(postProcessingShaderName(false, 1, 0, 0, false)),
              std::string::npos)
        << cylindricalPost->description();
    EXPECT_NE(cylindricalPost->description().find(postProcessingShaderName(true, 1, 0, 0, false)),
              std::string::npos);
    EXPECT_NE(vertexOf(cylindricalTerrain).find("_c_"), std::string::npos)
        << vertexOf(cylindricalTerrain);
    // The DEM textures do not depend on the projection: they stay.
    EXPECT_EQ(graphics.demTextureManager(), dem);

    const int depth = static_cast<int>(PostProcessing(PostProcessing::Depth));
    DebugSettings::postProcessing.set(PostProcessing::Depth);
    auto depthPost = graphics.postProcessing();
    EXPECT_NE(depthPost, cylindricalPost);
    EXPECT_NE(depthPost->description().find(postProcessingShaderName(true, 1, depth, 0, false)),
              std::string::npos)
        << depthPost->description();

    // A renderer that is gone no longer reacts: its observers stay registered
    // but must neither touch the context nor the freed renderer.
    renderer.reset();
    EngineSettings::projection.set(Projection::Perspective);
    EXPECT_EQ(graphics.postProcessing(), depthPost);
    graphics.release();
}

INSTANTIATE_TEST_SUITE_P(Backends, GraphicsContextLifecycleTest, ::testing::Values(0, 1),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("Recording")
                                                    : std::string("Gles");
                         });
