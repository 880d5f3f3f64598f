// A still picture draws its terrain once: while its data arrives the live
// screen's terrain passes are held back, the frames still lay out the labels
// with the projection a pass would use, and letting go draws one pass.

#include <gtest/gtest.h>

#include "controllers/tests/ControllerFixture.h"
#include "render/PanoramaRenderer.h"

namespace {

using controllertest::ControllerTest;

class HeldTerrain : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        live_->setRenderState(1);
    }
    PanoramaRenderer& panorama() { return live_->panorama(); }
    /// Terrain passes drawn by `count` frames of 1/60 s.
    int passesIn(int count) {
        const int before = panorama().terrainPasses();
        for (int i = 0; i < count; ++i)
            app_->updateAndDraw(1000, 600, 1.0 / 60.0);
        return panorama().terrainPasses() - before;
    }
};

TEST_F(HeldTerrain, AHeldScreenDrawsNoTerrainAndOnePassWhenLetGo) {
    ASSERT_GT(passesIn(1), 0) << "the fixture draws terrain passes";
    passesIn(10);
    ASSERT_EQ(passesIn(5), 0) << "nothing asks for a pass";

    panorama().holdTerrainPasses(true);
    // A turn of the view while held: each step asks for passes.
    for (int i = 0; i < 5; ++i) {
        panorama().setAzimuth(0.1f * static_cast<float>(i + 1), 0.0f);
        EXPECT_EQ(passesIn(4), 0);
    }
    // The labels are laid out with what the pass would have used.
    const Matrix4 view = panorama().terrainViewMatrix();
    const Matrix4 projection = panorama().terrainProjectionMatrix();

    panorama().holdTerrainPasses(false);
    EXPECT_EQ(passesIn(1), 1);
    EXPECT_EQ(panorama().terrainViewMatrix(), view);
    EXPECT_EQ(panorama().terrainProjectionMatrix(), projection);
    EXPECT_EQ(passesIn(10), 0) << "no repeats of the one pass";
}

TEST_F(HeldTerrain, LettingGoWithoutAHeldPassAsksForNone) {
    passesIn(20);
    panorama().holdTerrainPasses(true);
    EXPECT_EQ(passesIn(5), 0);
    panorama().holdTerrainPasses(false);
    EXPECT_EQ(passesIn(5), 0);
}

}  // namespace
