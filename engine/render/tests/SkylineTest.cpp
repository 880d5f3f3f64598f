// The rendered skyline of real terrain against an independent horizon: for
// real viewpoints, the topmost terrain pixel of every image column (cylindrical
// projection, so a column is one azimuth and a row one height-over-distance)
// agrees with a ray-march horizon scan of the same grids, written here with
// the same curvature drop.

#include <gtest/gtest.h>

#include "RealTerrainSupport.h"
#include "TerrainPassSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <thread>

#include "core/AppPaths.h"
#include "data/RectDataSet.h"
#include "data/TileInfo.h"
#include "gfx/gfx.h"
#include "render/DemLoaderApp.h"
#include "render/DemTextureManager.h"
#include "render/DemTextureTerrainTilesRenderer.h"
#include "render/FrameBuffer.h"
#include "render/LocalCoordsTile.h"
#include "render/LocalCoordsTileCache.h"
#include "render/PanoramaCamera.h"
#include "testsupport/Skip.h"
#include "tilekit/ContentTree.h"
#include "tilekit/MercatorDem.h"

namespace {

using realterrain::gridElevation;
using realterrain::loadGrids;
using realterrain::sharedData;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr double kCurvature = 6.5444297e-08;



struct Horizon {
    double tangent = -1e9;  // largest (e - drop - eye) / d
    double distance = 0;
};

/// Marches the ray of one azimuth through the finest grid that reaches each
/// distance, up to `far`.
Horizon scan(const RectDataSet& grids, double azimuth, double eye, double far) {
    Horizon best;
    double d = 20.0;
    for (const auto& grid : grids.dems) {
        const double reach = 1020.0 * grid->cellSize;
        for (; d <= std::min(reach, far); d += grid->cellSize / 4) {
            const double e = gridElevation(*grid, -d * std::cos(azimuth), d * std::sin(azimuth));
            const double t = (e - d * d * kCurvature - eye) / d;
            if (t > best.tangent) {
                best.tangent = t;
                best.distance = d;
            }
        }
    }
    return best;
}

}  // namespace

/// The shared data's elevation container written and a graphics context of
/// the test's size; skipped without either. The context ends even when a
/// test stops at a failed assertion.
class SkylineTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = sharedData();
        if (shared.empty())
            ORVANTA_SKIP() << "shared data absent";
        gfx::Init init;
        init.resolution.width = kWidth;
        init.resolution.height = kHeight;
        if (!gfx::init(init))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
        started_ = true;
        realterrain::writeDemContainer(shared, "skyline");
    }
    void TearDown() override {
        if (started_)
            gfx::shutdown();
    }

    std::string shared;

private:
    bool started_ = false;
};

TEST_F(SkylineTest, RenderedSkylineMatchesAHorizonScan) {

    struct View {
        LatLng position;
        float azimuth;  // radians
        float fieldOfView;
        float altitude;  // radians, negative looks up
    };
    // Vaduz looking up the Rhine valley, and Kala Patthar looking at Everest
    // (narrower: the elevation data ends 500 m north of Kala Patthar, and a
    // cliff down to 0 m at the data's edge is no skyline to compare).
    const View views[] = {{LatLng(47.13935, 9.52447), 2.8f, 1.2f, 0.0f},
                          {LatLng(27.9957, 86.8285), 2.1f, 0.9f, -0.25f}};
    for (const View& view : views) {
        SCOPED_TRACE(view.position.toString(1));
        const auto grids = loadGrids(view.position);
        ASSERT_TRUE(grids);
        const double eye = gridElevation(*grids->dems[0], 0, 0) + 2.0;

        PanoramaCamera camera(true);
        camera.setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera.setFieldOfView(view.fieldOfView);
        camera.setAzimuth(view.azimuth);
        camera.setAltitude(view.altitude);
        camera.setTerrainElevation(static_cast<float>(eye - 2.0));
        camera.setElevationOffset(2.0f);
        const terrainpass::Result pass =
            terrainpass::render(*grids, camera, view.position, 1, kWidth, kHeight);
        ASSERT_FALSE(pass.pixels.empty());
        const std::vector<uint8_t>& pixels = pass.pixels;

        const double hfov = camera.horizontalFieldOfView(), vfov = camera.verticalFieldOfView();
        const double radiansPerRow = vfov / kHeight;
        int compared = 0, outside = 0;
        for (int x = 0; x < kWidth; x += 4) {
            // Rows are stored bottom first; alpha is the distance code (1 = sky).
            int top = -1;
            for (int y = 0; y < kHeight && top < 0; ++y) {
                const uint8_t* p = pixels.data() +
                                   (static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4;
                if (p[3] < 254)
                    top = y;
            }
            if (top <= 0)
                continue;  // the ridge is above the picture in this column
            const double azimuth = camera.correctedAzimuth() + ((x + 0.5) / kWidth - 0.5) * hfov;
            const Horizon horizon = scan(*grids, azimuth, eye, 312474.5625);
            const double expectedRow = (0.5 - (horizon.tangent * camera.verticalScale() +
                                               camera.correctedAltitude()) /
                                                  vfov) *
                                       kHeight;
            // One pixel, plus what one cell of the grid the ridge lies in
            // subtends from here (a slope of up to 1 moves it by a cell).
            double cell = grids->dems[0]->cellSize;
            for (const auto& g : grids->dems)
                if (horizon.distance > 1020.0 * cell)
                    cell = g->cellSize;
            const double tolerance = 1.0 + (cell / horizon.distance) / radiansPerRow;
            ++compared;
            if (std::abs(top + 0.5 - expectedRow) > tolerance + 0.5) {
                ++outside;
                ADD_FAILURE() << "column " << x << ": skyline row " << top << ", horizon scan "
                              << expectedRow << " (ridge at " << horizon.distance
                              << " m, tolerance " << tolerance << ")";
                if (outside > 10)
                    break;
            }
        }
        EXPECT_GT(compared, kWidth / 8);
    }
}

#include "astro/AstroManager.h"
#include "core/ViewPoint.h"
#include "render/PositionCalc.h"
#include "render/TerrainRenderer.h"
#include "testsupport/WaitUntil.h"

namespace {

/// The astronomy manager's terrain: hidden below the scanned horizon.
class ScanHorizon final : public HorizonTest {
public:
    ScanHorizon(const RectDataSet& grids, double eye) : grids_(grids), eye_(eye) {}
    bool isHidden(double azimuth, double altitude, const PointF&, float) override {
        return std::tan(altitude) < scan(grids_, azimuth, eye_, 312474.5625).tangent;
    }

private:
    const RectDataSet& grids_;
    double eye_;
};

}  // namespace

// The sun's rise found against the terrain, projected as the overlay projects
// it, lands on the rendered skyline.
TEST_F(SkylineTest, SunRisePointSitsOnTheRenderedSkyline) {

    // Kala Patthar at the winter solstice: the sun rises in the east-south-east
    // behind the ridges south of Everest.
    const LatLng position(27.9957, 86.8285);
    const auto grids = loadGrids(position);
    ASSERT_TRUE(grids);
    const double eye = gridElevation(*grids->dems[0], 0, 0) + 2.0;
    AstroManager astro([]() -> TimeZoneProvider* { return nullptr; },
                       std::make_shared<ScanHorizon>(*grids, eye));
    JulianDate date;
    date.set(2024, 12, 21, 3, 0, 0, true);
    astro.setUseNow(false);
    astro.setDate(date);
    astro.setViewpoint(std::make_shared<ViewPoint>("Kala Patthar", 1, position.latitude,
                                                   position.longitude),
                       static_cast<float>(eye - 2));
    astro.setObserver({0, 0}, static_cast<float>(eye - 2), 2);
    Ecliptic::Event rise;
    waitUntil([&] {
        rise = astro.sunPath().rise();
        return rise.valid;
    }, std::chrono::seconds(30));
    ASSERT_TRUE(rise.valid);
    EXPECT_GT(rise.point.altitude, 0.02) << "behind the mountains, not at the sea horizon";

    PanoramaCamera camera(true);
    camera.setAspectRatio(static_cast<float>(kWidth) / kHeight);
    camera.setFieldOfView(0.9f);
    camera.setAzimuth(static_cast<float>(rise.point.azimuth) + 0.1f);
    camera.setAltitude(-static_cast<float>(rise.point.altitude));
    camera.setTerrainElevation(static_cast<float>(eye - 2.0));
    camera.setElevationOffset(2.0f);
    const terrainpass::Result pass = terrainpass::render(*grids, camera, position, 0, kWidth, kHeight);
    ASSERT_FALSE(pass.pixels.empty());

    // The overlays' projection of directions: the camera's turn, the eye at the origin.
    const Matrix4 viewProjection = multiplyMatrices(
        camera.viewMatrix({0, 0, 0}, camera.correctedAzimuth(), camera.correctedAltitude()),
        camera.projectionMatrix(camera.verticalFieldOfView(), kTerrainNear, kTerrainFar));
    const PositionCalcPerspective projection(viewProjection);
    Vec3f point;
    ASSERT_TRUE(projection.projectDirection(
        {static_cast<float>(rise.point.azimuth), static_cast<float>(rise.point.altitude)}, point,
        0.5f));
    const int column = static_cast<int>((point.x + 1) / 2 * kWidth);
    const double row = (1 - point.y) / 2 * kHeight;
    ASSERT_GE(column, 0);
    ASSERT_LT(column, kWidth);
    int top = -1;
    for (int y = 0; y < kHeight && top < 0; ++y) {
        const uint8_t* p = pass.pixels.data() +
                           (static_cast<std::size_t>(kHeight - 1 - y) * kWidth + column) * 4;
        if (p[3] < 254)
            top = y;
    }
    ASSERT_GE(top, 0);
    // The rise is the first moment of a fifteenth of a 15-minute step of the
    // path (a minute) that finds the sun clear of the terrain: the sun stands
    // above the skyline by what it climbs in that minute at most (a quarter
    // degree times the cosine of the latitude, 2.6 rows here), never below
    // it; the skyline is found to a pixel.
    const double rowsPerMinute = 0.25 * std::numbers::pi / 180.0 *
                                 std::cos(position.latitude * std::numbers::pi / 180.0) /
                                 (camera.verticalFieldOfView() / kHeight);
    EXPECT_LE(row, top + 0.5 + 1.0) << "below the skyline: rise at azimuth " << rise.point.azimuth
                                    << ", altitude " << rise.point.altitude;
    EXPECT_GE(row, top + 0.5 - 1.0 - rowsPerMinute)
        << "above the skyline by more than a minute's climb: rise at azimuth "
        << rise.point.azimuth << ", altitude " << rise.point.altitude;
}
