// Sight lines sampled a batch at a time against the same lines sampled one
// point at a time: the batch sampler against elevationBilinear bit for bit,
// and whole lines against a reference march written here the plain way
// (every sample through the one-point samplers and the full slope test), on
// synthetic grids with edge cases and on the SRTM tile around Saentis.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "PoiTestSupport.h"
#include "data/ElevationSampling.h"
#include "data/RectDataSet.h"
#include "poi/SightLineSampling.h"
#include "poi/VisibilityChecker.h"
#include "testsupport/Skip.h"
#include "tilekit/Hgt.h"

namespace {

/// The line of sight the plain way: one sample at a time, each through the
/// one-point samplers, the slope always divided out.
VisibilityResult plainLineOfSight(const VisibilityChecker& checker, const RectDataSet& terrain,
                                  PointF observer, PointF target, float relativeHeight,
                                  float eyeHeight, bool refine) {
    const PointF d(target.first - observer.first, target.second - observer.second);
    const float length = d.length();
    if (terrain.dems.empty() || !(length > 0.0f))
        return {};
    const PointF u(d.first / length, d.second / length);
    const float targetSlope = relativeHeight / length;
    VisibilityResult result;
    float top = -1000.0f;
    float horizonSlope = std::numeric_limits<float>::lowest();
    int horizon = 0, reference = 0;
    bool open = true;
    // True when decided.
    const auto take = [&](float s, float z) {
        const PointF at(observer.first + u.first * s, observer.second + u.second * s);
        if (std::isnan(z)) {
            if (s < length)
                return false;
            z = std::numeric_limits<float>::lowest();
        }
        const float slope = (z - VisibilityChecker::drop(s) - eyeHeight) / s;
        if (slope > targetSlope && !checker.belongsToTarget(top, s, length, z)) {
            result.status = VisibilityResult::Hidden;
            result.sampleElevation = z;
            result.sampleDistance = s;
            result.position = at;
            return true;
        }
        const int whole = static_cast<int>(std::max(z, -4096.0f));
        if (slope > horizonSlope) {
            if (open || whole < reference) {
                reference = whole;
                result.referenceElevation = static_cast<int16_t>(whole);
            }
            open = false;
            horizonSlope = slope;
            horizon = whole;
        } else if (whole < horizon - 200) {
            open = true;
        }
        if (s < length)
            return false;
        if (refine)
            result.visibleElevation =
                static_cast<int16_t>(checker.highestNearTarget(target, u, result.position, length));
        else
            result.position = at;
        result.sampleElevation = z;
        result.sampleDistance = s;
        result.status = VisibilityResult::Visible;
        return true;
    };
    const auto along = [&](float s) {
        return PointF(observer.first + u.first * s, observer.second + u.second * s);
    };
    const RectDemData& finest = *terrain.dems.front();
    // The near terrain as drawn: bilinear, blended into the cubic.
    const auto drawn = [&](float s) {
        const PointF at = along(s);
        const float w = nearCubicWeight(s);
        if (w >= 1.0f)
            return elevationBicubic(finest, at.first, at.second);
        const float flat = elevationBilinear(finest, at.first, at.second);
        return w <= 0.0f ? flat
                         : flat + (elevationBicubic(finest, at.first, at.second) - flat) * w;
    };
    for (float s = VisibilityChecker::kFineNearStart; s < VisibilityChecker::kFineNearEnd;
         s += std::max(1.0f, s / 40.0f))
        if (take(s, drawn(s)))
            return result;
    for (int k = 1; k < 256; ++k) {
        const float s = finest.lookupTable[static_cast<std::size_t>(k)];
        if (s >= VisibilityChecker::kFineNearEnd && take(s, drawn(s)))
            return result;
    }
    const auto cells = [&](const RectDemData& grid, int first) {
        for (int j = first; j <= 1022; ++j) {
            const float s = static_cast<float>(j) * grid.cellSize;
            if (take(s, elevationBilinear(grid, along(s).first, along(s).second)))
                return true;
        }
        return false;
    };
    if (cells(finest,
              static_cast<int>(std::ceil(VisibilityChecker::kNearFieldEnd / finest.cellSize))))
        return result;
    for (std::size_t level = 1; level < terrain.dems.size(); ++level)
        if (cells(*terrain.dems[level], 512))
            return result;
    result.status = VisibilityResult::DataEnds;
    return result;
}

uint32_t bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

/// Every field, floats bit for bit.
::testing::AssertionResult same(const VisibilityResult& a, const VisibilityResult& b) {
    if (a.status == b.status && a.visibleElevation == b.visibleElevation &&
        bits(a.sampleElevation) == bits(b.sampleElevation) &&
        bits(a.sampleDistance) == bits(b.sampleDistance) &&
        bits(a.position.first) == bits(b.position.first) &&
        bits(a.position.second) == bits(b.position.second) &&
        a.requiredHeight == b.requiredHeight && a.referenceElevation == b.referenceElevation)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "status " << a.status << "/" << b.status << ", elevation " << a.visibleElevation
           << "/" << b.visibleElevation << ", sample " << a.sampleElevation << "/"
           << b.sampleElevation << " at " << a.sampleDistance << "/" << b.sampleDistance
           << ", position " << a.position.toString() << "/" << b.position.toString()
           << ", reference " << a.referenceElevation << "/" << b.referenceElevation;
}

void setStored(RectDemData& grid, int row, int column, int16_t stored) {
    grid.samples[static_cast<std::size_t>(row + RectDemData::kHalf) * RectDemData::kSide +
                 (column + RectDemData::kHalf)] = stored;
}

/// Compares the checker's line with the plain one from `observer` to each
/// target at the target's terrain height plus `above`, refined and not.
void expectSameLines(const VisibilityChecker& checker, const RectDataSet& terrain, PointF observer,
                     float eye, const std::vector<PointF>& targets, float above) {
    for (const PointF& target : targets) {
        const PointF d(target.first - observer.first, target.second - observer.second);
        float z = elevationBilinear(*terrain.dems.back(), target.first, target.second);
        if (std::isnan(z))
            z = 1000.0f;
        const float relative = z + above - VisibilityChecker::drop(d.length()) - eye;
        for (const bool refine : {false, true}) {
            ASSERT_TRUE(
                same(checker.lineOfSight(observer, target, relative, eye, refine),
                     plainLineOfSight(checker, terrain, observer, target, relative, eye, refine)))
                << "to " << target.toString() << " from " << observer.toString()
                << (refine ? " refined" : "");
        }
    }
}

/// Rolling ridges with void patches, a void band across the north, and
/// stored values near both ends of the 16-bit range.
std::shared_ptr<RectDataSet> roughTerrain() {
    auto set = poitest::terrain([](float s, float e) {
        return 1200.0f + 900.0f * std::sin(e / 7000.0f) * std::cos(s / 9000.0f) +
               400.0f * std::sin((e + s) / 2300.0f) + 150.0f * std::sin(e / 310.0f);
    });
    std::mt19937 random(7);
    for (const auto& grid : set->dems) {
        for (int patch = 0; patch < 300; ++patch) {
            const int r = static_cast<int>(random() % 2048) - 1024;
            const int c = static_cast<int>(random() % 2048) - 1024;
            for (int i = r; i < std::min(r + 6, 1024); ++i)
                for (int j = c; j < std::min(c + 4, 1024); ++j)
                    setStored(*grid, i, j,
                              patch % 3 == 0 ? int16_t{0} : int16_t(patch % 2 ? 32767 : -30000));
        }
        for (int j = -1024; j < 1024; ++j)
            setStored(*grid, -700, j, 0);
    }
    return set;
}

std::vector<PointF> randomTargets(std::mt19937& random, int count, float reach) {
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> distance(1.0f, reach);
    std::vector<PointF> list;
    for (int i = 0; i < count; ++i) {
        const float a = angle(random), s = distance(random);
        list.emplace_back(-std::cos(a) * s, std::sin(a) * s);
    }
    return list;
}

}  // namespace

TEST(BilinearAlong, VectorLanesMatchThePlainSamplerBitForBit) {
    if (!sightLineVectorsAvailable())
        ORVANTA_SKIP_MACHINE() << "no AVX2 and FMA here";
    const auto set = roughTerrain();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (const auto& level : set->dems) {
        const RectDemData& grid = *level;
        const float reach = grid.cellSize * 1100.0f;  // past the edge too
        for (int line = 0; line < 4000; ++line) {
            const PointF origin(unit(random) * reach * 0.3f, unit(random) * reach * 0.3f);
            const float a = unit(random) * 3.1415927f;
            PointF direction(std::cos(a), std::sin(a));
            if (line % 10 == 0)  // along a row or a column: posts and cell edges exactly
                direction = line % 20 ? PointF(1.0f, 0.0f) : PointF(0.0f, -1.0f);
            const int n = 1 + line % kSightLineBatch;
            float s[kSightLineBatch];
            const float start = std::abs(unit(random)) * reach;
            for (int k = 0; k < n; ++k)
                s[k] = line % 10 == 0 ? static_cast<float>(line / 10 % 1100 + k) * grid.cellSize
                                      : start + static_cast<float>(k) * grid.cellSize * 0.7f;
            float vector[kSightLineBatch], plain[kSightLineBatch];
            bilinearAlongVector(grid, origin, direction, s, n, vector);
            bilinearAlongPlain(grid, origin, direction, s, n, plain);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(bits(vector[k]), bits(plain[k]))
                    << "lane " << k << " of " << n << " at " << s[k] << " from "
                    << origin.toString() << " toward " << direction.toString();
        }
    }
}

TEST(SlopesAlong, VectorLanesMatchThePlainSlopesBitForBit) {
    if (!sightLineVectorsAvailable())
        ORVANTA_SKIP_MACHINE() << "no AVX2 and FMA here";
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Distances below the first step, on and beside step edges, past the
    // table; heights void, below -4096 m, negative, at the eye, high.
    const float edges[] = {0.5f, 2.0f, 255.99f, 256.0f, 256.01f, 333823.9f, 333824.0f, 400000.0f};
    const float heights[] = {nan, -5000.0f, -4096.0f, -0.0f, -12.7f, 1500.0f, 8848.5f, 30000.0f};
    for (int round = 0; round < 20000; ++round) {
        const int n = 1 + round % kSightLineBatch;
        float s[kSightLineBatch], z[kSightLineBatch];
        for (int k = 0; k < n; ++k) {
            s[k] = round % 3 == 0 ? edges[(round + k) % 8] : 2.0f + unit(random) * 320000.0f;
            z[k] = round % 2 == 0 ? heights[(round / 2 + k) % 8] : -500.0f + unit(random) * 9000.0f;
        }
        const float eye = -100.0f + unit(random) * 5000.0f;
        float vectorSlope[kSightLineBatch], plainSlope[kSightLineBatch];
        int vectorWhole[kSightLineBatch], plainWhole[kSightLineBatch];
        slopesAlongVector(s, z, n, eye, vectorSlope, vectorWhole);
        slopesAlongPlain(s, z, n, eye, plainSlope, plainWhole);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(bits(vectorSlope[k]), bits(plainSlope[k])) << s[k] << " " << z[k];
            ASSERT_EQ(vectorWhole[k], plainWhole[k]) << s[k] << " " << z[k];
        }
    }
}

TEST(SightLineBatches, SameLinesAsThePlainMarchOnRoughTerrain) {
    const auto set = roughTerrain();
    const PeakVisibilityChecker peak(set.get());
    const VolcanoVisibilityChecker volcano(set.get());
    const PlainVisibilityChecker plain(set.get());
    std::mt19937 random(3);
    const auto targets = randomTargets(random, 600, 330000.0f);
    for (const VisibilityChecker* checker : {static_cast<const VisibilityChecker*>(&peak),
                                             static_cast<const VisibilityChecker*>(&volcano),
                                             static_cast<const VisibilityChecker*>(&plain)}) {
        expectSameLines(*checker, *set, PointF(0, 0), 1500.0f, targets, 0.0f);
        expectSameLines(*checker, *set, PointF(0, 0), 3600.0f, targets, 40.0f);
        // Off the centre, near the data's edge: batches that reach past it.
        expectSameLines(*checker, *set, PointF(30000.0f, -25000.0f), 1800.0f, targets, 5.0f);
    }
}

TEST(SightLineBatches, SameLinesAtTheEdges) {
    const auto set = roughTerrain();
    const PeakVisibilityChecker checker(set.get());
    const float finest = set->dems.front()->cellSize;
    const float coarsest = set->dems.back()->cellSize;
    std::vector<PointF> targets = {
        PointF(0.0f, 0.0f),                               // at the observer
        PointF(0.0f, 0.5f),                               // inside the first step
        PointF(-100.0f * finest, 0.0f),                   // on a sample of the finest grid
        PointF(0.0f, 1022.0f * finest),                   // the finest grid's last sample
        PointF(0.0f, 1023.0f * finest),                   // past it
        PointF(1022.0f * coarsest, 0.0f),                 // the last sample of all
        PointF(-1023.5f * coarsest, 0.0f),                // on the coarsest grid's edge
        PointF(1100.0f * coarsest, -1100.0f * coarsest),  // beyond every grid
        PointF(-700.0f * finest, 3.0f),                   // on the void band
        PointF(-900.0f * finest, 0.0f),                   // behind it
    };
    for (int j = 96; j <= 104; ++j)  // around the start of the whole cells
        targets.emplace_back(-static_cast<float>(j) * finest, 0.0f);
    expectSameLines(checker, *set, PointF(0, 0), 1500.0f, targets, 0.0f);
    expectSameLines(checker, *set, PointF(0, 0), 9000.0f, targets, 0.0f);
    expectSameLines(checker, *set, PointF(0, 0), 1500.0f, targets, 3000.0f);
}

TEST(SightLineBatches, SameAnswerForARidgeExactlyOnTheLine) {
    // Flat ground at 0 m; a ridge from cell 400 to 401 north, its crest the
    // sample at cell 400; the target 800 cells north on a line that grazes the crest:
    // the ridge's slope equals the target's (a tie is not hidden), then one
    // metre higher (hidden) and one lower (visible).
    const auto flat = poitest::terrain([](float, float) { return 0.0f; });
    RectDemData& finest = *flat->dems.front();
    const float s = 400.0f * finest.cellSize;
    const float length = 800.0f * finest.cellSize;
    const float eye = 2.0f;
    const PeakVisibilityChecker checker(flat.get());
    for (const int crest : {300, 301, 299}) {
        for (int i = -401; i <= -400; ++i)
            for (int j = -2; j <= 2; ++j)
                setStored(finest, i, j, static_cast<int16_t>(crest + RectDemData::kOffset));
        ASSERT_EQ(elevationBilinear(finest, -s, 0.0f), static_cast<float>(crest));
        const float rise = static_cast<float>(300) - VisibilityChecker::drop(s) - eye;
        const float relative = rise * 2.0f;  // the same slope at twice the distance
        ASSERT_EQ(relative / length, rise / s);
        const VisibilityResult result =
            checker.lineOfSight(PointF(0, 0), PointF(-length, 0.0f), relative, eye, true);
        EXPECT_TRUE(same(result, plainLineOfSight(checker, *flat, PointF(0, 0),
                                                  PointF(-length, 0.0f), relative, eye, true)));
        EXPECT_EQ(result.status, crest > 300 ? VisibilityResult::Hidden : VisibilityResult::Visible)
            << crest;
    }
}

TEST(SightLineBatches, SameLinesOverRealTerrain) {
    const std::string shared = poitest::sharedData();
    if (shared.empty())
        ORVANTA_SKIP() << "shared data absent";
    // The SRTM tile's nearest posts on the grids around Saentis (a plain
    // equirectangular mapping: the lines only need real terrain), void
    // beyond the tile.
    const tilekit::HgtFile hgt(shared + "/dem/N47E009.hgt");
    const double latitude = 47.24944, longitude = 9.34333;
    auto set = std::make_shared<RectDataSet>();
    set->setLocation(LatLng(latitude, longitude));
    const double perPost = 111320.0 / (hgt.side() - 1);
    const double perPostEast = perPost * std::cos(latitude * 3.14159265358979 / 180.0);
    const double row0 = (hgt.south() + 1 - latitude) * (hgt.side() - 1);
    const double column0 = (longitude - hgt.west()) * (hgt.side() - 1);
    for (const auto& grid : set->dems) {
        for (int r = -RectDemData::kHalf; r < RectDemData::kHalf; ++r) {
            for (int c = -RectDemData::kHalf; c < RectDemData::kHalf; ++c) {
                const long row = std::lround(row0 + r * grid->cellSize / perPost);
                const long column = std::lround(column0 + c * grid->cellSize / perPostEast);
                int16_t stored = 0;
                if (row >= 0 && row < hgt.side() && column >= 0 && column < hgt.side() &&
                    hgt.post(static_cast<int>(row), static_cast<int>(column)) !=
                        tilekit::HgtFile::kVoid)
                    stored = static_cast<int16_t>(
                        hgt.post(static_cast<int>(row), static_cast<int>(column)) +
                        RectDemData::kOffset);
                setStored(*grid, r, c, stored);
            }
        }
        grid->loaded = true;
    }
    const PeakVisibilityChecker checker(set.get());
    const float summit = elevationBilinear(*set->dems.front(), 0.0f, 0.0f);
    std::mt19937 random(5);
    const auto targets = randomTargets(random, 1500, 120000.0f);
    // From the summit and from 1500 m below it (a valley's eye height).
    expectSameLines(checker, *set, PointF(0, 0), summit + 2.0f, targets, 0.0f);
    expectSameLines(checker, *set, PointF(0, 0), summit - 1500.0f, targets, 0.0f);
    expectSameLines(checker, *set, PointF(8000.0f, 12000.0f), summit - 1000.0f, targets, 20.0f);
}
