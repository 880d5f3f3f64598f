// The terrain pass on Mesa (headless EGL) against analytic values: a
// synthetic cone drawn into the G-buffer must put its apex where the position
// calculator says, leave the sky at the sky code, and encode normals and
// distances that decode to the cone's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "TerrainPassSupport.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/DemTextureManager.h"
#include "render/DemTextureTerrainTilesRenderer.h"
#include "render/FrameBuffer.h"
#include "render/LocalCoordsTile.h"
#include "render/LocalCoordsTileCache.h"
#include "render/PanoramaCamera.h"
#include "render/PositionCalc.h"
#include "testsupport/Skip.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
// The cone's axis and its plateau's rim lie on samples of the finest grid
// (38.21851 m apart), so the texture holds the rim exactly.
constexpr float kCell11 = 38.21851f;
constexpr float kConeEast = 78.0f * kCell11;  // axis east of the observer, metres
constexpr float kConeHeight = 600.0f;
constexpr float kConeSlope = 0.6f;
// A small plateau on top: its near edge is the highest point in view, and a
// flat top keeps that edge where the mesh puts it whatever its vertex spacing.
constexpr float kPlateau = 2.0f * kCell11;
constexpr float kEye = 100.0f;
constexpr float kCurvature = 6.5444297e-08f;

float coneElevation(float south, float east) {
    const float r = std::hypot(south, east - kConeEast);
    return std::clamp(kConeHeight + kConeSlope * (kPlateau - r), 0.0f, kConeHeight);
}

void fillCone(RectDataSet& grids) {
    for (auto& dem : grids.dems) {
        for (int row = -RectDemData::kHalf; row < RectDemData::kHalf; ++row)
            for (int col = -RectDemData::kHalf; col < RectDemData::kHalf; ++col) {
                const float e = coneElevation(row * dem->cellSize, col * dem->cellSize);
                dem->samples[static_cast<std::size_t>(row + RectDemData::kHalf) * RectDemData::kSide +
                             (col + RectDemData::kHalf)] =
                    static_cast<int16_t>(std::lround(e) + RectDemData::kOffset);
            }
        dem->loaded = true;
    }
}

/// Pixels of colour attachment 0 (RGBA bytes, top row first).
struct Picture {
    std::vector<uint8_t> bytes;
    bool bgra = true;
    const uint8_t* at(int x, int y) const {
        return bytes.data() + (static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4;
    }
    /// (r, g, b, a) in 0..1 whatever the byte order.
    std::array<float, 4> rgba(int x, int y) const {
        const uint8_t* p = at(x, y);
        return bgra ? std::array<float, 4>{p[2] / 255.f, p[1] / 255.f, p[0] / 255.f, p[3] / 255.f}
                    : std::array<float, 4>{p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
    }
    bool terrain(int x, int y) const { return rgba(x, y)[3] < 0.995f; }
};

class TerrainGBufferTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!terrainpass::start(kWidth, kHeight))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
        grids_ = std::make_shared<RectDataSet>();
        grids_->setLocation(LatLng(47.0, 9.0));
        fillCone(*grids_);
    }
    void TearDown() override {
        grids_.reset();
        if (gfx::isInitialized())
            gfx::shutdown();
    }

    /// Draws the terrain pass looking east and reads attachment 0 back.
    Picture render(int projection, PanoramaCamera& camera) {
        camera.setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera.setFieldOfView(0.9f);
        camera.setAzimuth(std::numbers::pi_v<float> / 2.0f);
        camera.setAltitude(0.0f);
        camera.setElevationOffset(kEye);
        const terrainpass::Result pass =
            terrainpass::render(*grids_, camera, LatLng(47.0, 9.0), projection, kWidth, kHeight);
        EXPECT_GT(pass.indices, 0u);
        EXPECT_FALSE(pass.pixels.empty());
        Picture picture;
        picture.bgra = pass.bgra;
        picture.bytes = pass.pixels;
        picture.bytes.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
        return picture;
    }

    std::shared_ptr<RectDataSet> grids_;
};

/// Horizontal distance of the ray's first hit on the cone (ray march).
float coneHit(float azimuth, float slope) {
    for (float d = 10.0f; d < 20000.0f; d += 1.0f) {
        const float east = d * std::sin(azimuth), south = -d * std::cos(azimuth);
        const float ground = coneElevation(south, east) - d * d * kCurvature;
        if (kEye + slope * d <= ground)
            return d;
    }
    return -1.0f;
}

}  // namespace

TEST_P(TerrainGBufferTest, ApexSkyNormalsAndDistances) {
    const int projection = GetParam();
    PanoramaCamera camera(true);
    const Picture picture = render(projection, camera);

    // The apex: the middle of the topmost run of terrain pixels.
    int apexX = -1, apexY = kHeight;
    for (int y = 0; y < kHeight && apexX < 0; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < kWidth; ++x)
            if (picture.terrain(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first >= 0) {
            apexX = (first + last) / 2;
            apexY = y;
        }
    }
    ASSERT_GE(apexX, 0) << "no terrain drawn";
    const float nearEdge = kConeEast - kPlateau;
    const Vec4f apex(nearEdge, kConeHeight - nearEdge * nearEdge * kCurvature, 0.0f, 1.0f);
    Vec3f ndc;
    if (projection == 1) {
        PositionCalcCylindrical calc(camera.correctedAzimuth(), camera.correctedAltitude(),
                                     camera.horizontalFieldOfView(), camera.verticalFieldOfView(),
                                     camera.verticalScale(), kEye, 2.0f, 380000.0f);
        ASSERT_TRUE(calc.project(apex, ndc));
    } else {
        const Matrix4 vp = multiplyMatrices(
            camera.viewMatrix(camera.eyePosition(), camera.correctedAzimuth(),
                              camera.correctedAltitude()),
            camera.projectionMatrix(camera.verticalFieldOfView(), 2.0f, 380000.0f));
        PositionCalcPerspective calc(vp);
        ASSERT_TRUE(calc.project(apex, ndc));
    }
    const float expectedX = (ndc.x + 1.0f) * 0.5f * kWidth;
    const float expectedY = (1.0f - ndc.y) * 0.5f * kHeight;
    EXPECT_NEAR(apexX + 0.5f, expectedX, 1.0f);
    EXPECT_NEAR(apexY + 0.5f, expectedY, 1.0f);

    // Sky keeps the clear value: w = 1.
    EXPECT_EQ(picture.rgba(kWidth / 2, 2)[3], 1.0f);

    // A column through the apex, some way down its flank: the decoded
    // distance matches the ray's hit on the cone, the normal the cone's.
    const int x = apexX;
    const int y = std::min(kHeight - 1, apexY + 25);
    ASSERT_TRUE(picture.terrain(x, y));
    const auto texel = picture.rgba(x, y);
    const float w = texel[3];
    // Invert w = (1.414214 sqrt(225 d / 93 + 2048) - 64) / 900.
    const float s = (w * 900.0f + 64.0f) / 1.414214f;
    const float decoded = (s * s - 2048.0f) * 93.0f / 225.0f;
    const float hfov = camera.horizontalFieldOfView();
    const float azimuth = camera.correctedAzimuth() + ((x + 0.5f) / kWidth * 2.0f - 1.0f) * hfov / 2.0f;
    float rowSlope;
    if (projection == 1) {
        rowSlope = (1.0f - 2.0f * (y + 0.5f) / kHeight) * camera.verticalFieldOfView() / 2.0f;
    } else {
        rowSlope = (1.0f - 2.0f * (y + 0.5f) / kHeight) *
                   std::tan(camera.verticalFieldOfView() / 2.0f);
    }
    const float hit = coneHit(projection == 1 ? azimuth : camera.correctedAzimuth(), rowSlope);
    ASSERT_GT(hit, 0.0f);
    // 8-bit distance codes resolve about 200 m at these distances.
    EXPECT_NEAR(decoded, hit, 250.0f);

    // Expected packed normal at the hit: n = (s ux, -s uz, 1) / L1, with u
    // the unit vector from the cone's axis (east, south).
    const float east = hit * std::sin(azimuth), south = -hit * std::cos(azimuth);
    const float rr = std::hypot(south, east - kConeEast);
    const float ux = (east - kConeEast) / rr, uz = south / rr;
    const float nx = kConeSlope * ux, nz = -kConeSlope * uz;
    const float l1 = std::abs(nx) + std::abs(nz) + 1.0f;
    EXPECT_NEAR(texel[0], nx / l1 * 0.5f + 0.5f, 0.03f);
    EXPECT_NEAR(texel[1], nz / l1 * 0.5f + 0.5f, 0.03f);
}

INSTANTIATE_TEST_SUITE_P(Projections, TerrainGBufferTest, ::testing::Values(0, 1),
                         [](const auto& info) {
                             return info.param == 1 ? std::string("Cylindrical")
                                                    : std::string("Perspective");
                         });
