// The drawn skyline against an independent horizon (a ray march over the
// SRTM posts themselves, HgtHorizon.h) at a summit, in a valley and beside
// near ridges, in both projections: far skylines without a bias to either
// side, near ridges where they are; and beyond the elevation data nothing
// is drawn (no sea-level plain, no cliff).

#include <gtest/gtest.h>

#include "HgtHorizon.h"
#include "RealTerrainSupport.h"
#include "TerrainPassSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numbers>

#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/DemLoaderApp.h"
#include "render/PanoramaCamera.h"
#include "render/PositionCalc.h"
#include "render/TerrainRenderer.h"

namespace {

using realterrain::sharedData;

constexpr int kSide = 800;  // square pictures: 90 degrees both ways
constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr double kFar = 312474.5625;

std::shared_ptr<RectDataSet> loadGrids(const LatLng& viewpoint) {
    auto data = std::make_shared<RectDataSet>();
    DemLoaderApp::Sources sources;
    sources.data = data;
    sources.dataFormat = [] { return 1; };
    std::mutex m;
    std::condition_variable cv;
    int loaded = 0;
    DemLoaderApp loader(sources);
    loader.demChangedHandlers().add([&](int zoom) {
        std::lock_guard lock(m);
        loaded += zoom >= 8 ? 1 : 0;
        cv.notify_all();
    });
    loader.loadData(viewpoint);
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return loaded >= 4; }))
        return nullptr;
    return data;
}

/// Normalised device coordinates of a direction (azimuth, elevation angle)
/// as the camera projects it, the eye at the origin.
struct Projector {
    const PanoramaCamera& camera;
    int projection;

    std::pair<double, double> operator()(double azimuth, double elevation) const {
        if (projection == 1) {
            double rel = azimuth - camera.correctedAzimuth();
            rel = std::remainder(rel, 2 * std::numbers::pi);
            return {2 * rel / camera.horizontalFieldOfView(),
                    2 * (std::tan(elevation) * camera.verticalScale() + camera.correctedAltitude()) /
                        camera.verticalFieldOfView()};
        }
        const Matrix4 viewProjection = multiplyMatrices(
            camera.viewMatrix({0, 0, 0}, camera.correctedAzimuth(), camera.correctedAltitude()),
            camera.projectionMatrix(camera.verticalFieldOfView(), kTerrainNear, kTerrainFar));
        const PositionCalcPerspective calc(viewProjection);
        const double r = 100000.0;
        Vec3f out{};
        calc.project({static_cast<float>(std::sin(azimuth) * std::cos(elevation) * r),
                      static_cast<float>(std::sin(elevation) * r),
                      static_cast<float>(-std::cos(azimuth) * std::cos(elevation) * r), 1.0f},
                     out);
        return {out.x, out.y};
    }
};

/// Solves f(v) = target for an increasing f on [lo, hi] by bisection.
template <class F>
double solve(F f, double target, double lo, double hi) {
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (f(mid) < target ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

/// One compared column: drawn minus independent horizon, in degrees.
struct Column {
    double error;
    double distance;
};

struct Figures {
    int far = 0, near = 0;
    double farMedian = 0, farBelow = 0, farAbove = 0, nearMedianAbs = 0, nearWorst = 0;
};

Figures summarise(std::vector<Column> columns) {
    Figures f;
    std::vector<double> far, near;
    for (const Column& c : columns)
        (c.distance > 1000 ? far : near).push_back(c.error);
    f.far = static_cast<int>(far.size());
    f.near = static_cast<int>(near.size());
    if (!far.empty()) {
        std::sort(far.begin(), far.end());
        f.farMedian = far[far.size() / 2];
        f.farBelow = static_cast<double>(std::count_if(far.begin(), far.end(),
                                                       [](double e) { return e < 0; })) /
                     static_cast<double>(far.size());
        f.farAbove = static_cast<double>(std::count_if(far.begin(), far.end(),
                                                       [](double e) { return e > 0; })) /
                     static_cast<double>(far.size());
    }
    if (!near.empty()) {
        for (double& e : near)
            e = std::abs(e);
        std::sort(near.begin(), near.end());
        f.nearMedianAbs = near[near.size() / 2];
        f.nearWorst = near.back();
    }
    return f;
}

/// Topmost terrain row of every column (rows from the top; -1 for none).
/// Alpha is the distance code: 1 only where the cleared sky shows.
std::vector<int> skylineRows(const terrainpass::Result& pass) {
    std::vector<int> rows(kSide, -1);
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide && rows[x] < 0; ++y)
            if (pass.pixels[(static_cast<std::size_t>(kSide - 1 - y) * kSide + x) * 4 + 3] < 254)
                rows[x] = y;
    return rows;
}

}  // namespace

class SkylineAccuracyTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = sharedData();
        if (shared.empty())
            GTEST_SKIP() << "shared data absent";
        if (!terrain.add(shared + "/dem/N47E009.hgt", 47, 9) ||
            !terrain.add(shared + "/dem/N27E086.hgt", 27, 86))
            GTEST_SKIP() << "SRTM files unreadable";
        gfx::Init init;
        init.resolution.width = kSide;
        init.resolution.height = kSide;
        if (!gfx::init(init))
            GTEST_SKIP() << "no EGL display / OpenGL ES 3 context here";
        started_ = true;
        realterrain::writeDemContainer(shared, "skyline-accuracy");
    }
    void TearDown() override {
        if (started_)
            gfx::shutdown();
    }

    struct View {
        const char* name;
        LatLng position;
        double azimuth;  // degrees
    };

    /// Draws the view in one projection and compares every second column
    /// with the independent horizon. Columns whose horizon lies at the data's
    /// edge are left out (`edge` receives them: the drawn minus the
    /// independent angle, or +90 where terrain is drawn but none exists).
    std::vector<Column> compare(const View& view, const RectDataSet& grids, int projection,
                                std::vector<double>* edge = nullptr) {
        const double eye =
            terrain.elevation(view.position.latitude, view.position.longitude) + 2.0;
        PanoramaCamera camera(true);
        camera.setAspectRatio(1.0f);
        camera.setFieldOfView(static_cast<float>(90.0 / kDegrees));
        camera.setAzimuth(static_cast<float>(view.azimuth / kDegrees));
        // The cylindrical view looks up a little (near summits rise high);
        // the perspective one stays level so that a column is one azimuth.
        camera.setAltitude(projection == 1 ? -0.2f : 0.0f);
        camera.setTerrainElevation(static_cast<float>(eye - 2.0));
        camera.setElevationOffset(2.0f);
        // The detail the panorama renderer asks for at this width, at its
        // starting quality.
        const terrainpass::Result pass = terrainpass::render(
            grids, camera, view.position, projection, kSide, kSide, kSide * 3.8f / 256.0f, 2.0f);
        std::printf("  %u indices\n", pass.indices);
        EXPECT_FALSE(pass.pixels.empty());
        if (pass.pixels.empty())
            return {};
        const std::vector<int> rows = skylineRows(pass);
        const Projector project{camera, projection};
        const double centre = camera.correctedAzimuth();
        const double half = camera.horizontalFieldOfView() / 2;

        std::vector<Column> columns;
        for (int x = 1; x < kSide; x += 2) {
            const double ndcX = (x + 0.5) / kSide * 2 - 1;
            const double azimuth = solve([&](double a) { return project(a, 0.0).first; }, ndcX,
                                         centre - half - 0.2, centre + half + 0.2);
            const hgthorizon::Horizon h = hgthorizon::march(
                terrain, view.position.latitude, view.position.longitude, azimuth, eye, kFar);
            const auto ndcY = [&](double elevation) { return project(azimuth, elevation).second; };
            const bool atEdge = h.found() && h.firstVoid < h.distance + 300.0;
            if (rows[x] == 0)
                continue;  // the ridge is above the picture
            if (!h.found() || atEdge) {
                if (edge && rows[x] > 0) {
                    const double drawn =
                        solve(ndcY, 1 - 2.0 * rows[x] / kSide, -1.5, 1.5) * kDegrees;
                    edge->push_back(h.found() ? drawn - h.degrees() : 90.0);
                }
                continue;
            }
            if (rows[x] < 0 || ndcY(std::atan(h.tangent)) < -1)
                continue;  // the horizon is below the picture
            // The sky-terrain boundary lies between the centres of the
            // last sky row and the first terrain row: at the row's top edge.
            const double drawn = solve(ndcY, 1 - 2.0 * rows[x] / kSide, -1.5, 1.5);
            columns.push_back({(drawn - std::atan(h.tangent)) * kDegrees, h.distance});
        }
        return columns;
    }

    std::string shared;
    hgthorizon::HgtTerrain terrain;

private:
    bool started_ = false;
};

// Not met yet, so not run by default (--gtest_also_run_disabled_tests runs
// it and prints the figures). Far skylines sit low by a median of 0.045
// (Saentis) to 0.11 degrees (Kala Patthar) in 78-98 % of the columns. About
// half of it is in the grids themselves: a horizon marched over the grids
// (bilinear) instead of the posts is already low by a median of 0.04-0.06
// degrees in 94-97 % of the azimuths around Vaduz, Gokyo Ri and Kala Patthar
// (not at the Saentis, whose skylines are far and level), in every direction
// alike, so no shift: the posts are resampled twice (tiles, then grids) and
// a bilinear value between two samples that straddle a crest post cuts the
// crest. The rest is the mesh: four times the vertices (quality 4) brings the
// Saentis to -0.018 degrees, the others by 0.01-0.02 only. Ridges within
// 200 m differ from the posts' bilinear surface by a median of 0.7 degrees
// at Gokyo Ri (0.2 degrees there is 0.7 m) and by 3.6 degrees 60 m from the
// Saentis summit, whose north cliff faces the eye (a metre is a degree).
TEST_F(SkylineAccuracyTest, DISABLED_DrawnSkylineMatchesAnIndependentHorizon) {
    const View views[] = {
        {"summit: Saentis top post", LatLng(47.24917, 9.34333), 120},
        {"valley: Vaduz", LatLng(47.13935, 9.52447), 160},
        {"summit 60 m away: Saentis coordinates", LatLng(47.2497, 9.3432), 170},
        {"ridge within 200 m: Gokyo Ri south-west", LatLng(27.96155, 86.68295), 225},
        {"summit: Kala Patthar east", LatLng(27.99583, 86.82861), 100},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        const auto grids = loadGrids(view.position);
        ASSERT_TRUE(grids);
        for (int projection : {0, 1}) {
            SCOPED_TRACE(projection == 1 ? "cylindrical" : "perspective");
            const Figures f = summarise(compare(view, *grids, projection));
            std::printf("%-42s %-11s far %3d: median %+.3f deg, below %2.0f%%, above %2.0f%%;"
                        " near %3d: median |err| %.3f deg, worst %.2f deg\n",
                        view.name, projection == 1 ? "cylindrical" : "perspective", f.far,
                        f.farMedian, f.farBelow * 100, f.farAbove * 100, f.near, f.nearMedianAbs,
                        f.nearWorst);
            if (f.far >= 20) {
                EXPECT_LE(std::abs(f.farMedian), 0.03);
                EXPECT_LT(f.farBelow, 0.65);
                EXPECT_LT(f.farAbove, 0.65);
            }
            if (f.near >= 5)
                EXPECT_LE(f.nearMedianAbs, 0.2);
        }
    }
}

TEST_F(SkylineAccuracyTest, NothingIsDrawnBeyondTheElevationData) {
    // From the Saentis looking west the data ends 25 km away: a plain at 0 m
    // beyond it would stand above the data's last ridge.
    const View view{"Saentis looking west", LatLng(47.24917, 9.34333), 265};
    const auto grids = loadGrids(view.position);
    ASSERT_TRUE(grids);
    for (int projection : {0, 1}) {
        SCOPED_TRACE(projection == 1 ? "cylindrical" : "perspective");
        std::vector<double> edge;
        compare(view, *grids, projection, &edge);
        ASSERT_GT(edge.size(), 20u);
        std::sort(edge.begin(), edge.end());
        std::printf("data edge, %s: %zu columns, drawn above the last data by up to %.2f deg\n",
                    projection == 1 ? "cylindrical" : "perspective", edge.size(), edge.back());
        // Allowing for the cell or two the drawn terrain stops short of the edge.
        EXPECT_LT(edge.back(), 0.3);
    }
}
