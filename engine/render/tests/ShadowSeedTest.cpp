// Shadows that a coarser grid hands to the finer one through its ray seeds:
// ridges outside the finest grid (but inside the coarser) cast shadows into
// it, and ridges inside it must not shade the ground in front of them. The
// shadow grids are checked against a ray march toward the sun over the
// analytic terrain, written here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/RectDemData.h"
#include "data/RectShadowData.h"
#include "render/ShadowCalc.h"

namespace {

constexpr double kAzimuth = 95.0 * M_PI / 180.0;  // sun slightly south of east
constexpr double kAltitude = 0.05;                // about 2.9 degrees

/// Two north-south ridges east of the centre, each along half of the north
/// -south extent: a 3000 m one at 55 km (outside the zoom-11 grid's 39 km,
/// inside the zoom-10 grid) north of the centre, a 1500 m one at 32 km
/// (inside both) south of it. Flat 0 elsewhere.
double terrain(double south, double east) {
    auto ridge = [](double along, double from, double to, double at, double across, double h) {
        // Long ends: a seed comes from a coarse ray up to half a coarse cell
        // to the side, which must not matter much.
        const double fade = std::clamp(std::min(along - from, to - along) / 8000.0, 0.0, 1.0);
        return h * fade * std::exp(-std::pow((across - at) / 2500.0, 2));
    };
    return ridge(south, -36000, -4000, 55000, east, 3000) +
           ridge(south, 4000, 36000, 32000, east, 1500);
}

void fill(RectDemData& grid) {
    for (int r = -1024; r < 1024; ++r) {
        for (int c = -1024; c < 1024; ++c) {
            const double e = terrain(r * static_cast<double>(grid.cellSize),
                                     c * static_cast<double>(grid.cellSize));
            grid.samples[static_cast<std::size_t>(r + 1024) * 2048 + (c + 1024)] =
                static_cast<int16_t>(std::lround(e) + RectDemData::kOffset);
        }
    }
    grid.setLoaded(true);
}

/// How far (m) the terrain toward the sun rises above the sun ray through the
/// ground point at most, counting only terrain at least `from` metres away:
/// positive in shadow, negative lit.
double clearance(double south, double east, double from) {
    const double toEast = std::sin(kAzimuth);
    const double toSouth = -std::cos(kAzimuth);
    const double ground = terrain(south, east);
    double most = -1e9;
    for (double d = from; d < 90000.0; d += 50.0) {
        const double h = terrain(south + d * toSouth, east + d * toEast) - ground;
        most = std::max(most, h - d * std::tan(kAltitude));
    }
    return most;
}

struct Comparison {
    int compared = 0;
    int shadowed = 0;
    int wrong = 0;
};

/// Compares the shadow grid with the ray march on every 16th ray and step,
/// on the flat ground between the ridges and where the march is clear by
/// more than the grids' quantisation: shadowed when a ridge rises 60 m above
/// the sun ray, lit when everything from 1 km on stays 25 m below it (cells
/// whose ray step lies outside the elevation grid carry no information).
Comparison compare(const RectShadowData& shadow, float cell) {
    const double angle = kAzimuth + M_PI;
    const double s = std::sin(angle), k = std::cos(angle);
    Comparison result;
    for (int i = 8; i < 2048; i += 16) {
        for (int r = 8; r < 2048; r += 16) {
            const double x = k * (i - 1024) + s * (r - 1024);
            const double y = s * (i - 1024) - k * (r - 1024);
            if (std::abs(x) > 1020 || std::abs(y) > 1020) {
                continue;
            }
            const double south = std::round(y) * cell, east = std::round(x) * cell;
            if (terrain(south, east) > 0.5) {
                continue;
            }
            const bool shadowed = clearance(south, east, 20.0) > 60.0;
            if (!shadowed && clearance(south, east, 1000.0) > -25.0) {
                continue;
            }
            ++result.compared;
            result.shadowed += shadowed ? 1 : 0;
            const bool computed = shadow.shade[static_cast<std::size_t>(r) * 2048 + i] < 128;
            result.wrong += computed != shadowed ? 1 : 0;
        }
    }
    return result;
}

TEST(ShadowSeedTest, CoarserSeedsCarryShadowsIntoTheFinerGrid) {
    RectDemData fine(11, RectDemData::cellSizeOf(11));
    RectDemData coarse(10, RectDemData::cellSizeOf(10));
    fill(fine);
    fill(coarse);
    auto fineShadow = std::make_shared<RectShadowData>(11, fine.cellSize);
    auto coarseShadow = std::make_shared<RectShadowData>(10, coarse.cellSize);
    ShadowCalc calc(3);
    calc.calculate(coarse, coarseShadow, nullptr, kAzimuth, kAltitude);
    calc.waitUntilIdle();
    calc.calculate(fine, fineShadow, coarseShadow, kAzimuth, kAltitude);
    calc.waitUntilIdle();

    // The coarse grid sees both ridges itself.
    const Comparison coarseResult = compare(*coarseShadow, coarse.cellSize);
    EXPECT_GT(coarseResult.compared, 3000);
    EXPECT_GT(coarseResult.shadowed, coarseResult.compared / 20);
    EXPECT_EQ(coarseResult.wrong, 0);

    // The fine grid gets the outer ridge's shadow only through the seeds, and
    // the ground in front of the inner ridge stays lit.
    const Comparison fineResult = compare(*fineShadow, fine.cellSize);
    EXPECT_GT(fineResult.compared, 3000);
    EXPECT_GT(fineResult.shadowed, fineResult.compared / 10);
    EXPECT_EQ(fineResult.wrong, 0) << "of " << fineResult.compared << " compared, "
                                   << fineResult.shadowed << " in shadow";
}

}  // namespace
