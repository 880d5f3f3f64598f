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
#include <string>

#include "data/ElevationSampling.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/DemLoaderApp.h"
#include "render/PanoramaCamera.h"
#include "render/PositionCalc.h"
#include "render/TerrainRenderer.h"
#include "testsupport/Skip.h"

namespace {

using realterrain::loadGrids;
using realterrain::sharedData;
using realterrain::Spread;
using realterrain::spread;

constexpr int kSide = 800;  // square pictures: 90 degrees both ways
constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr double kFar = 312474.5625;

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
    double gridError = 0;  // the grids' own horizon minus the independent one
};

/// The horizon of the grids themselves (bilinear, each distance on the grid
/// the renderer draws it from), in the local plane: where the grids already
/// lose height against the posts, and what the mesh adds.
double gridTangent(const RectDataSet& grids, double azimuth, double eye) {
    double best = -1e9;
    for (double d = 2.0; d <= kFar; d += std::clamp(d / 400.0, 1.0, 30.0)) {
        const std::size_t layer = d < 39059.32 ? 0 : (d < 78118.64 ? 1 : (d < 156237.3 ? 2 : 3));
        if (layer >= grids.dems.size())
            break;
        const double e = realterrain::gridElevation(*grids.dems[layer], -d * std::cos(azimuth),
                                                    d * std::sin(azimuth));
        if (std::isnan(e))
            continue;
        best = std::max(best, (e - d * d * hgthorizon::kCurvature - eye) / d);
    }
    return best;
}

struct Figures {
    int far = 0, near = 0;
    double farMedian = 0, farBelow = 0, farAbove = 0, nearMedianAbs = 0, nearWorst = 0;
    // What the drawing adds to the grids' own horizon beyond the near field
    // (where the grids' bilinear surface is what is drawn).
    double meshMedian = 0, meshBelow = 0, meshAbove = 0;
    int beyondNear = 0;
    // Ridges within 200 m (where the posts' horizon lies): the signed
    // median and the extremes either way.
    int ridges = 0;
    double ridgeMedian = 0, ridgeLowest = 0, ridgeHighest = 0;
};

/// Medians by distance band of the drawn and of the grids' error.
void printProfile(const std::vector<Column>& columns) {
    const double bands[] = {0, 200, 1000, 3000, 10000, 30000, 80000, 1e9};
    for (int b = 0; b + 1 < 8; ++b) {
        std::vector<double> drawn, grid;
        for (const Column& c : columns)
            if (c.distance >= bands[b] && c.distance < bands[b + 1]) {
                drawn.push_back(c.error);
                grid.push_back(c.gridError);
            }
        if (drawn.empty())
            continue;
        std::sort(drawn.begin(), drawn.end());
        std::sort(grid.begin(), grid.end());
        std::printf("    %6.0f-%-6.0f m %3zu: drawn %+.3f, grids %+.3f deg\n", bands[b],
                    std::min(bands[b + 1], 1e6), drawn.size(), drawn[drawn.size() / 2],
                    grid[grid.size() / 2]);
    }
}

Figures summarise(const std::vector<Column>& columns) {
    Figures f;
    std::vector<double> far, near, mesh, ridges;
    for (const Column& c : columns) {
        (c.distance > 1000 ? far : near).push_back(c.error);
        if (c.distance <= 200)
            ridges.push_back(c.error);
        if (c.distance > nearSampleDistanceEnd)
            mesh.push_back(c.error - c.gridError);
    }
    f.far = static_cast<int>(far.size());
    f.near = static_cast<int>(near.size());
    const Spread farSpread = spread(far), meshSpread = spread(mesh);
    f.farMedian = farSpread.median;
    f.farBelow = farSpread.below;
    f.farAbove = farSpread.above;
    f.beyondNear = static_cast<int>(mesh.size());
    f.meshMedian = meshSpread.median;
    f.meshBelow = meshSpread.below;
    f.meshAbove = meshSpread.above;
    if (!ridges.empty()) {
        std::sort(ridges.begin(), ridges.end());
        f.ridges = static_cast<int>(ridges.size());
        f.ridgeMedian = ridges[ridges.size() / 2];
        f.ridgeLowest = ridges.front();
        f.ridgeHighest = ridges.back();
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

/// Whether the pixel at (x, row from the top) shows the cleared sky. Alpha
/// is the distance code: 1 only where no terrain was drawn.
bool isSky(const terrainpass::Result& pass, int x, int y) {
    return pass.pixels[(static_cast<std::size_t>(kSide - 1 - y) * kSide + x) * 4 + 3] >= 254;
}

/// Topmost terrain row of every column (rows from the top; -1 for none).
std::vector<int> skylineRows(const terrainpass::Result& pass) {
    std::vector<int> rows(kSide, -1);
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide && rows[x] < 0; ++y)
            if (!isSky(pass, x, y))
                rows[x] = y;
    return rows;
}

/// Columns with sky below their skyline: a height field seen from above it
/// hides the sky everywhere below its topmost terrain row.
int holeColumns(const terrainpass::Result& pass, const std::vector<int>& rows) {
    int holes = 0;
    for (int x = 0; x < kSide; ++x) {
        if (rows[x] < 0)
            continue;
        for (int y = rows[x]; y < kSide; ++y)
            if (isSky(pass, x, y)) {
                ++holes;
                break;
            }
    }
    return holes;
}

}  // namespace

class SkylineAccuracyTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = sharedData();
        if (shared.empty())
            ORVANTA_SKIP() << "shared data absent";
        if (!terrain.add(shared + "/dem/N47E009.hgt", 47, 9) ||
            !terrain.add(shared + "/dem/N27E086.hgt", 27, 86))
            ORVANTA_SKIP() << "SRTM files unreadable";
        gfx::Init init;
        init.resolution.width = kSide;
        init.resolution.height = kSide;
        if (!gfx::init(init))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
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
                                std::vector<double>* edge = nullptr, int* holes = nullptr) {
        const double eye = sharedEye(view, grids);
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
        if (holes)
            *holes = holeColumns(pass, rows);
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
            columns.push_back({(drawn - std::atan(h.tangent)) * kDegrees, h.distance,
                               (std::atan(gridTangent(grids, azimuth, eye)) -
                                std::atan(h.tangent)) *
                                   kDegrees});
        }
        return columns;
    }

    /// One eye for the drawing and the reference, 2 m above the higher of
    /// the two grounds at the viewpoint (the posts' and the grid's): the
    /// comparison is of the terrain, not of where each puts the observer.
    double sharedEye(const View& view, const RectDataSet& grids) const {
        return std::max(terrain.elevation(view.position.latitude, view.position.longitude),
                        static_cast<double>(elevationBicubic(*grids.dems.front(), 0.0f, 0.0f))) +
               2.0;
    }

    std::string shared;
    hgthorizon::HgtTerrain terrain;

private:
    bool started_ = false;
};

// Far skylines: what the drawing adds to the grids' own horizon beyond the
// near field (3.7 km) has no bias (median within 0.03 degrees, less than
// 65 % of the columns on one side) at every view: the vertices keep the
// crest along their sight line, so a coarse mesh no longer cuts ridges (it
// did by 0.02 to 0.05 degrees). Against the posts themselves the summit of
// the Saentis meets the same bounds; elsewhere the grids' own horizon still
// sits low, by 0.06-0.07 (Vaduz, Gokyo Ri) to 0.10 degrees (Kala Patthar),
// some ten metres at crests: the posts are resampled twice (into the tiles,
// then into the grids) and each bilinear value between two samples that
// straddle a crest cuts it, by a few metres on the steep Himalayan ridges.
// Those views are held to what the grids give today. Near ridges (within
// 1 km): within 0.2 degrees in the valley; at 60-200 m a metre of the
// grids' loss is half a degree or more. There the grids lie a few metres
// below the posts, and the ridges are drawn that much low. For the ridges
// within 200 m the test prints the signed median and the extremes with the
// eye it used (the README quotes them): Gokyo Ri's crest 40 m east 1.45-1.54
// degrees low (median; lowest 3.2-3.3 low), the ridge south of Tengboche
// 1.0 low (lowest 1.5-1.55), Namche Bazaar's slope above the village 0.15
// low (from 0.7 low to 0.8 high), the Saentis summit from 60 m 0.10-0.47
// low (from 3.3 low to 0.5 high).
TEST_F(SkylineAccuracyTest, DrawnSkylineMatchesAnIndependentHorizon) {
    struct Bounds {
        double farMedian;   // |median| beyond 1 km, degrees
        double farOneSide;  // share of far columns on one side
        double nearMedian;  // median |error| within 1 km, degrees
    };
    const struct {
        View view;
        Bounds bounds;
    } cases[] = {
        {{"summit: Saentis top post", LatLng(47.24917, 9.34333), 120}, {0.03, 0.65, 0.2}},
        {{"valley: Vaduz", LatLng(47.13935, 9.52447), 160}, {0.07, 0.9, 0.2}},
        {{"summit 60 m away: Saentis coordinates", LatLng(47.2497, 9.3432), 170},
         {0.03, 0.65, 0.6}},
        {{"ridge within 200 m: Gokyo Ri south-west", LatLng(27.96155, 86.68295), 225},
         {0.08, 0.9, 0.75}},
        {{"summit: Kala Patthar east", LatLng(27.99583, 86.82861), 100}, {0.11, 0.98, 0.2}},
        {{"crest 40 m east: Gokyo Ri east", LatLng(27.96155, 86.68295), 90}, {0.08, 0.9, 1.7}},
        {{"slope above: Namche Bazaar north-west", LatLng(27.8057, 86.7144), 300},
         {0.08, 0.98, 0.3}},
        {{"ridge within 200 m: Tengboche south", LatLng(27.8362, 86.7646), 180}, {0.11, 0.9, 1.15}},
    };
    for (const auto& [view, bounds] : cases) {
        SCOPED_TRACE(view.name);
        const auto grids = loadGrids(view.position);
        ASSERT_TRUE(grids);
        for (int projection : {0, 1}) {
            SCOPED_TRACE(projection == 1 ? "cylindrical" : "perspective");
            const std::vector<Column> columns = compare(view, *grids, projection);
            printProfile(columns);
            const Figures f = summarise(columns);
            std::printf("%-42s %-11s far %3d: median %+.3f deg, below %2.0f%%, above %2.0f%%;"
                        " near %3d: median |err| %.3f deg, worst %.2f deg; drawn over the grids"
                        " %+.3f deg, below %2.0f%%, above %2.0f%%\n",
                        view.name, projection == 1 ? "cylindrical" : "perspective", f.far,
                        f.farMedian, f.farBelow * 100, f.farAbove * 100, f.near, f.nearMedianAbs,
                        f.nearWorst, f.meshMedian, f.meshBelow * 100, f.meshAbove * 100);
            if (f.ridges > 0)
                std::printf("%-42s %-11s ridges within 200 m (where the posts' horizon lies; "
                            "reference: ray march over the SRTM posts; eye %.1f m, 2 m above "
                            "the higher of the posts' %.1f m and the grid's %.1f m): %d columns,"
                            " median %+.2f deg, lowest %+.2f, highest %+.2f\n",
                            view.name, projection == 1 ? "cylindrical" : "perspective",
                            sharedEye(view, *grids),
                            terrain.elevation(view.position.latitude, view.position.longitude),
                            elevationBicubic(*grids->dems.front(), 0.0f, 0.0f), f.ridges,
                            f.ridgeMedian, f.ridgeLowest, f.ridgeHighest);
            EXPECT_GE(f.far + f.near, 200);
            if (f.beyondNear >= 20) {
                EXPECT_LE(std::abs(f.meshMedian), 0.03);
                EXPECT_LT(f.meshBelow, 0.65);
                EXPECT_LT(f.meshAbove, 0.65);
            }
            if (f.far >= 20) {
                EXPECT_LE(std::abs(f.farMedian), bounds.farMedian);
                EXPECT_LT(f.farBelow, bounds.farOneSide);
                EXPECT_LT(f.farAbove, bounds.farOneSide);
            }
            if (f.near >= 5) {
                EXPECT_LE(f.nearMedianAbs, bounds.nearMedian);
            }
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

TEST_F(SkylineAccuracyTest, CylindricalViewHasNoHoleAndNoBandWhereverItLooks) {
    // Near the eye a triangle of the ground reaches far to the side: left out
    // for one vertex beyond the view it left a wedge of sky at the bottom.
    // And a triangle across the seam behind the viewer, if drawn, spreads as
    // a band over the picture, far above the true skyline. Looking west from
    // Namche the ground the eye stands over (a triangle with corners all
    // around, a steep slope rising a few metres away) is the only ground at
    // the bottom right: drawn as one triangle it covered only part of it.
    const struct {
        const char* name;
        LatLng position;
    } places[] = {
        {"Gaflei", LatLng(47.1442, 9.5447)},
        {"Namche Bazaar", LatLng(27.8057, 86.7140)},
    };
    for (const auto& place : places) {
        const auto grids = loadGrids(place.position);
        ASSERT_TRUE(grids);
        for (double azimuth : {0.0, 90.0, 180.0, 270.0}) {
            SCOPED_TRACE(std::string(place.name) + " " + std::to_string(int(azimuth)));
            int holes = -1;
            const std::vector<Column> columns =
                compare({place.name, place.position, azimuth}, *grids, 1, nullptr, &holes);
            const double highest = columns.empty()
                                       ? 0.0
                                       : std::max_element(columns.begin(), columns.end(),
                                                          [](const Column& a, const Column& b) {
                                                              return a.error < b.error;
                                                          })->error;
            std::printf("%-14s %3.0f deg: %d hole columns, %zu compared, drawn above the"
                        " horizon by up to %.2f deg\n",
                        place.name, azimuth, holes, columns.size(), highest);
            EXPECT_EQ(holes, 0);
            EXPECT_GE(columns.size(), 100u);
            EXPECT_LT(highest, 1.5);
        }
    }
}
