/*
 * Puts shader names together from their variant parts, or takes them from the terrain renderer,
 * and passes each vertex and fragment pair to expectLinks(), which loads it from the embedded
 * table, checks the handle and frees it. The fixture opens a 64 by 64 graphics context before each
 * test and closes it afterwards, since programs can be created only in between. Where no context
 * can be had, the tests are skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "render/DemTextureTerrainTilesRenderer.h"
#include "testsupport/Skip.h"
#include "ui/texture/BgfxUtils.h"
#include "s_renderShaders.h"

// Every program name the terrain and post-processing code can ask for must
// be in the embedded table and compile and link on OpenGL ES 3 (Mesa).
namespace {

class ShaderProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.resolution.width = 64;
        init.resolution.height = 64;
        if (!gfx::init(init))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that skipped, when there is nothing to shut down.
        if (gfx::isInitialized())
            gfx::shutdown();
    }

    static void expectLinks(const std::string& vertex, const std::string& fragment) {
        const gfx::ProgramHandle program = loadProgram(s_renderShaders, vertex.c_str(),
                                                       fragment.c_str());
        // An EXPECT, so that one broken pair doesn't hide those after it; the message names the
        // pair.
        EXPECT_TRUE(gfx::isValid(program)) << vertex << " + " << fragment;
        if (gfx::isValid(program))
            gfx::destroy(program);
    }
};

}  // namespace

TEST_F(ShaderProgramsTest, AllTerrainProgramsLink) {
    int vertexPrograms = 0;
    for (const std::string debug : {"", "d"})
        for (const std::string proj : {"p", "c"})
            for (const std::string kind : {"r", "ri", "a_r", "a_ri"})
                for (const std::string format : {"r16", "rg8", "argb4"}) {
                    // For example "d", "p", "ri" and "rg8" give dem_td_p_ri_c_rg8_vtx.
                    const std::string vertex =
                        "dem_t" + debug + "_" + proj + "_" + kind + "_c_" + format + "_vtx";
                    ++vertexPrograms;
                    for (const std::string g : {"", "g"}) {
                        expectLinks(vertex, g + "dem_c_frg");
                        // The dem_w fragments are paired only with the "d" vertex programs.
                        if (!debug.empty())
                            expectLinks(vertex, g + "dem_w_frg");
                    }
                }
    // 2 * 2 * 4 * 3 combinations; a list entry dropped by mistake shows up here.
    EXPECT_EQ(vertexPrograms, 48);
}

// The names come from the renderer's own functions, so a changed naming scheme is tested without
// touching this list.
TEST_F(ShaderProgramsTest, AllVertexAtlasProgramsLink) {
    for (const bool array : {false, true})
        for (const bool inner : {false, true})
            for (const auto format : {gfx::TextureFormat::R16, gfx::TextureFormat::RG8,
                                      gfx::TextureFormat::RGBA4})
                expectLinks(
                    DemTextureTerrainTilesRenderer::atlasFillShaderName(array, inner, format),
                    "dem_bake_frg");
    for (const int projection : {0, 1})
        for (const std::string g : {"", "g"})
            expectLinks(DemTextureTerrainTilesRenderer::atlasDrawShaderName(projection),
                        g + "dem_c_frg");
}

TEST_F(ShaderProgramsTest, AllPostProcessingProgramsLink) {
    for (const std::string proj : {"p", "c"}) {
        const std::string base = "pp_t_" + proj + "_c";
        expectLinks(base + "_vtx", base + "_frg");
        expectLinks(base + "_vtx", base + "_m_frg");
        expectLinks(base + "_ca_vtx", base + "_cbgr_frg");
        expectLinks(base + "_ca_vtx", base + "_m_cbgr_frg");
        expectLinks(base + "_vtx", "ppdev_t_" + proj + "_c_m_frg");
        // Unlike the fragments above, this one has to link with both the plain and the _ca vertex
        // program.
        expectLinks(base + "_ca_vtx", "ppdev_t_" + proj + "_c_m_frg");
    }
    expectLinks("pp_s_vtx", "pp_s_frg");
    expectLinks("pp_s_ca_vtx", "pp_s_cbgr_frg");
    expectLinks("silhouette_vtx", "silhouette_frg");
}

// The fragment name is one that links above, so the unknown vertex name alone must make the handle
// invalid. The other tests rely on this to notice a missing name.
TEST_F(ShaderProgramsTest, MissingNameGivesAnInvalidProgram) {
    EXPECT_FALSE(gfx::isValid(loadProgram(s_renderShaders, "no_such_vtx", "dem_c_frg")));
}
