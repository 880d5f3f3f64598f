// The ground right below and around the eye in the cylindrical view, against
// an independent ray march over the SRTM posts (HgtHorizon.h): wherever the
// posts put ground within a few hundred metres along a pixel's ray, the
// picture shows near ground there, never farther terrain or the sky through
// it. The triangle the eye stands over is drawn as the ground below its
// edges; where two of them meet the picture must close.

#include <gtest/gtest.h>

#include "HgtHorizon.h"
#include "RealTerrainSupport.h"
#include "TerrainPassSupport.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "data/ElevationSampling.h"
#include "render/PanoramaCamera.h"
#include "testsupport/Skip.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr double kRadians = std::numbers::pi / 180.0;
constexpr double kClearance = 6.0;  // metres
constexpr double kReach = 100.0;   // metres

/// Where a ray from the eye along `azimuth`, `tangent` of its elevation
/// angle, first runs `depth` metres below the posts' surface (metres; 0 when
/// not within `reach`).
double postsHit(const hgthorizon::HgtTerrain& posts, const LatLng& at, double eye,
                double azimuth, double tangent, double reach, double depth) {
    const double metresPerDegree = hgthorizon::kEarthRadius * kRadians;
    for (double d = 0.5; d < reach; d += std::max(0.5, d / 200.0)) {
        const double north = d * std::cos(azimuth), east = d * std::sin(azimuth);
        const double e = posts.elevation(
            at.latitude + north / metresPerDegree,
            at.longitude + east / (metresPerDegree * std::cos(at.latitude * kRadians)));
        if (e - d * d * hgthorizon::kCurvature >= eye + tangent * d + depth)
            return d;
    }
    return 0.0;
}

/// The distance a pixel's distance code stands for (the code of the
/// terrain shaders inverted); the sky's code gives about 190 km.
double drawnDistance(uint8_t code) {
    const double s = (code / 255.0 * 900.0 + 64.0) / 1.414214;
    return (s * s - 2048.0) * 93.0 / 225.0;
}

/// Stops the graphics layer the test started, also when it fails: the
/// tests after it in this program expect none running.
class CylindricalNearGroundTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (gfx::isInitialized())
            gfx::shutdown();
    }
};

}  // namespace

// The Saentis seen from the point 60 m off its top post, on its steep south
// side: looking 170 or 160 degrees, a slit 2 degrees wide at 189-191 showed
// the valley and the sky through the near slope, down to the picture's
// bottom, where two edges of the triangle the eye stands over meet (one of
// them drawn across the seam behind the viewer).
TEST_F(CylindricalNearGroundTest, NoFartherTerrainShowsThroughTheGroundBelowTheEye) {
    const std::string shared = realterrain::sharedData();
    if (shared.empty())
        ORVANTA_SKIP() << "shared data absent";
    hgthorizon::HgtTerrain posts;
    if (!posts.add(shared + "/dem/N47E009.hgt", 47, 9))
        ORVANTA_SKIP() << "SRTM file unreadable";
    if (!terrainpass::start(kWidth, kHeight))
        ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
    realterrain::writeDemContainer(shared, "cylindrical-near-ground");
    const LatLng at(47.2497, 9.3432);
    const auto grids = realterrain::loadGrids(at);
    ASSERT_TRUE(grids);
    // One eye for the picture and the ray march: 2 m above the grid's
    // ground, where the panorama puts it.
    const double ground = elevationBicubic(*grids->dems.front(), 0.0f, 0.0f);
    const double eye = ground + 2.0;
    int total = 0;
    for (double view : {170.0, 160.0, 0.0, 60.0, 120.0, 190.0, 240.0, 300.0}) {
        PanoramaCamera camera(true);
        camera.setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera.setFieldOfView(static_cast<float>(120.0 * kRadians));
        camera.setAzimuth(static_cast<float>(view * kRadians));
        camera.setAltitude(static_cast<float>(-0.5 * kRadians));
        camera.setTerrainElevation(static_cast<float>(ground));
        camera.setElevationOffset(2.0f);
        const terrainpass::Result pass = terrainpass::render(
            *grids, camera, at, 1, kWidth, kHeight, kWidth * 3.8f / 256.0f, 2.0f);
        ASSERT_FALSE(pass.pixels.empty());
        const double halfWidth = camera.horizontalFieldOfView() / 2;
        const double halfHeight = camera.verticalFieldOfView() / 2;
        int columns = 0;
        std::string where;
        for (int x = 0; x < kWidth; ++x) {
            const double azimuth =
                camera.correctedAzimuth() + ((x + 0.5) / kWidth * 2 - 1) * halfWidth;
            // From the bottom row up, while the posts' ground lies near.
            for (int y = kHeight - 1; y >= 0; y -= 4) {
                const double ndcY = 1 - 2.0 * (y + 0.5) / kHeight;
                const double tangent = (ndcY * halfHeight - camera.correctedAltitude()) /
                                       camera.verticalScale();
                // Only rays that pass well into the posts' ground: beside
                // a crest the grids lie a few metres below the posts, and a
                // ray grazing the posts' crest passes over the grids'.
                const double hit = postsHit(posts, at, eye, azimuth, tangent, kReach, kClearance);
                if (hit <= 0.0)
                    break;
                const uint8_t code =
                    pass.pixels[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4 + 3];
                // Twice the distance and more: beyond the slip of a lowered
                // ground under the eye and the codes' coarse steps near it.
                if (drawnDistance(code) > 2 * hit + 150) {
                    ++columns;
                    if (columns <= 3)
                        where += " " + std::to_string(azimuth / kRadians) + " deg (row " +
                                 std::to_string(y) + ": posts " + std::to_string(hit) +
                                 " m, drawn " + std::to_string(drawnDistance(code)) + " m)";
                    break;
                }
            }
        }
        std::printf("looking %3.0f deg: %d columns show farther terrain through the near ground%s\n",
                    view, columns, where.c_str());
        EXPECT_EQ(columns, 0) << "looking " << view << " deg:" << where;
        total += columns;
    }
    EXPECT_EQ(total, 0);
}
