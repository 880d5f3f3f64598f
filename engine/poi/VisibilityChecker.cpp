/*
 * Decides whether terrain hides a target from the eye, by walking samples outward along the sight
 * line and comparing slopes against the target's. The near field comes first in fine steps, then
 * whole cells of the finest grid, then the outer cells of each coarser one, and the first deciding
 * sample ends the walk. One running state sees the samples strictly in order of distance, because
 * horizon, reference foot and target flank all depend on what came before. A second test works
 * backwards from the summit to find how high the eye would have to rise. Subclasses differ in
 * which samples above the line they count as part of the target.
 */
#include "poi/VisibilityChecker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/SmallMath.h"
#include "data/ElevationSampling.h"
#include "data/RectDataSet.h"
#include "poi/POI.h"
#include "poi/SightLineSampling.h"

namespace {

constexpr float kLowest = -3.4028235e38f;

// The direction must have unit length, so that s is a distance in metres.
PointF along(PointF origin, PointF direction, float s) noexcept {
    return {origin.first + direction.first * s, origin.second + direction.second * s};
}

/// The running state of one sight line: horizon slope, reference foot and
/// the result it builds.
struct SightLine {
    const VisibilityChecker& checker;
    PointF observer;
    PointF target;
    PointF direction;
    float length;
    // Rise over distance from the eye to the target; a sample with a greater slope stands above
    // the sight line.
    float targetSlope;
    float eyeHeight;
    bool refine;
    VisibilityResult result;
    // Highest sample so far that was above the line and close to the target. belongsToTarget
    // raises it through a reference, so it carries over from one sample to the next.
    float top = -1000.0f;
    float horizonSlope = kLowest;
    int horizon = 0;
    int reference = 0;
    // True while the next sample to raise the horizon may replace the reference outright, even
    // with a higher one.
    bool referenceOpen = true;

    // Near-field samples waiting to be scanned together. They must be flushed before cells() scans
    // directly, or samples would be judged out of order.
    float queuedDistances[kSightLineBatch] = {};
    float queuedElevations[kSightLineBatch] = {};
    int queued = 0;

    /// The samples k < n in order, their slopes taken for all at once: true
    /// when one decides the line (the first at or past the target does).
    bool scan(const float* s, const float* z, int n) {
        float slope[kSightLineBatch];
        int whole[kSightLineBatch];
        slopesAlong(s, z, n, eyeHeight, slope, whole);
        for (int k = 0; k < n; ++k) {
            // Tested before the slope, because a sample at or past the target needs the void
            // handling and the final result of end().
            if (s[k] >= length)
                return end(s[k], z[k]);
            // A void (outside the elevation data) hides nothing: its slope
            // is NaN, its whole metres INT_MAX, and both compare false.
            if (slope[k] > targetSlope && !checker.belongsToTarget(top, s[k], length, z[k]))
                return hidden(s[k], z[k]);
            pass(slope[k], whole[k]);
        }
        return false;
    }

    /// Queues a sample for the next scan; true when it decides the line.
    bool queue(float s, float z) {
        queuedDistances[queued] = s;
        queuedElevations[queued] = z;
        // A sample at or past the target flushes at once, since it settles the line and later
        // samples would be wasted.
        if (++queued < kSightLineBatch && s < length)
            return false;
        return flush();
    }

    bool flush() {
        const int n = queued;
        // Emptied before the scan, so the queue can be refilled whatever the scan returns.
        queued = 0;
        return n > 0 && scan(queuedDistances, queuedElevations, n);
    }

    /// A sample that does not hide the target: the horizon and its foot.
    void pass(float slope, int whole) {
        // The first rise sets the reference. Later rises only lower it, until the ground has
        // dropped more than 200 m below the horizon and opens it again. With the horizon at 1000
        // m, a sample at 790 m reopens it, and the next rise may then set a reference of 1500 m.
        if (slope > horizonSlope) {
            if (referenceOpen || whole < reference) {
                reference = whole;
                result.referenceElevation = static_cast<int16_t>(whole);
            }
            referenceOpen = false;
            horizonSlope = slope;
            horizon = whole;
        } else if (whole < horizon - 200) {
            referenceOpen = true;
        }
    }

    bool hidden(float s, float z) {
        result.status = VisibilityResult::Hidden;
        result.sampleElevation = z;
        result.sampleDistance = s;
        result.position = along(observer, direction, s);
        return true;
    }

    /// The first sample at or past the target; a void there counts as the
    /// lowest ground.
    bool end(float s, float z) {
        // Without this the NaN would stay in sampleElevation. As the lowest float it gives a
        // hugely negative slope, so a void never hides the target.
        if (std::isnan(z))
            z = kLowest;
        const float slope = (z - VisibilityChecker::drop(s) - eyeHeight) / s;
        if (slope > targetSlope && !checker.belongsToTarget(top, s, length, z))
            return hidden(s, z);
        // The clamp keeps the conversion to int defined when z is the lowest float; the reference
        // then becomes -4096 at worst.
        pass(slope, static_cast<int>(std::max(z, -4096.0f)));
        // A refined test reports the highest ground around the target, others the sample point
        // itself. If nothing there exceeds -1000 m, the position keeps its default of (0, 0).
        if (refine) {
            result.visibleElevation = static_cast<int16_t>(
                checker.highestNearTarget(target, direction, result.position, length));
        } else {
            result.position = along(observer, direction, s);
        }
        result.sampleElevation = z;
        result.sampleDistance = s;
        result.status = VisibilityResult::Visible;
        return true;
    }

    /// Whole cells `first` to `last` of the grid, a batch at a time: true
    /// when decided. A batch ends at the first sample at or past the target.
    bool cells(const RectDemData& grid, int first, int last) {
        float s[kSightLineBatch];
        float z[kSightLineBatch];
        for (int j = first; j <= last; j += kSightLineBatch) {
            int n = 0;
            while (n < kSightLineBatch && j + n <= last) {
                s[n] = static_cast<float>(j + n) * grid.cellSize;
                // The increment counts the sample before the break, so the one at or past the
                // target is still part of the batch and scan() can end the line with it.
                if (s[n++] >= length)
                    break;
            }
            bilinearAlong(grid, observer, direction, s, n, z);
            if (scan(s, z, n))
                return true;
        }
        return false;
    }
};

}  // namespace

// Every sample of a sight line takes its drop: curvatureDrop's look-up, here
// where the samplers can inline it.
static const std::array<int16_t, 1305>& dropTable = curvatureDropTable();

// One table entry serves 256 m: 1000 m reads entry 3, as 1000 / 256 truncates. Negative distances
// use the first entry, and those past the table its last.
float VisibilityChecker::drop(float distance) noexcept {
    const int32_t metres = static_cast<int32_t>(distance);
    const auto index = static_cast<std::size_t>(std::max(metres, 0) / 256);
    return static_cast<float>(index < dropTable.size() ? dropTable[index] : dropTable.back());
}

VisibilityResult VisibilityChecker::lineOfSight(PointF observer, PointF target,
                                                float relativeHeight, float eyeHeight,
                                                bool refine) const {
    const PointF d(target.first - observer.first, target.second - observer.second);
    const float length = d.length();
    // Written as a negated comparison so that a NaN length is refused along with zero. The status
    // then stays NotComputed.
    if (!terrain_ || terrain_->dems.empty() || !(length > 0.0f))
        return {};
    const PointF u(d.first / length, d.second / length);
    SightLine line{*this,     observer, target, u, length, relativeHeight / length,
                   eyeHeight, refine,   {}};

    const RectDemData& finest = *terrain_->dems.front();
    // The near terrain as the panorama draws it: beside a summit the cubic
    // alone bulges a metre or two above the data a few tens of metres from
    // the eye, several degrees there, and hid peaks drawn clearly above it.
    DrawnSurfaceRun near(finest);
    // The first few hundred metres in steps of a fortieth of the distance:
    // the table's steps of 10 m and more would step over a crest a few tens
    // of metres away (a sun setting behind the slope above a hillside
    // village would set minutes late).
    for (float s = kFineNearStart; s < kFineNearEnd; s += std::max(1.0f, s / 40.0f)) {
        const PointF q = along(observer, u, s);
        if (line.queue(s, near(q.first, q.second, s)))
            return line.result;
    }
    // Takes over where the fine steps stop; skipping the nearer entries keeps the distances
    // rising. Samples left in the queue by the first loop are carried on here.
    for (int k = 1; k < 256; ++k) {
        const float s = finest.lookupTable[static_cast<std::size_t>(k)];
        if (s < kFineNearEnd)
            continue;
        const PointF q = along(observer, u, s);
        if (line.queue(s, near(q.first, q.second, s)))
            return line.result;
    }
    // Scans the partly filled last batch before whole cells begin.
    if (line.flush())
        return line.result;
    // Starts at the first whole cell at or beyond the near field: with 30 m cells, 3727.77 / 30 =
    // 124.3 gives cell 125.
    if (line.cells(finest, static_cast<int>(std::ceil(kNearFieldEnd / finest.cellSize)), 1022))
        return line.result;
    for (std::size_t level = 1; level < terrain_->dems.size(); ++level)
        if (line.cells(*terrain_->dems[level], 512, 1022))
            return line.result;
    // No sample reached the target and none hid it, so the question stays open. The reference foot
    // found so far is still in the result.
    line.result.status = VisibilityResult::DataEnds;
    return line.result;
}

// Leaves `out` untouched when no sample exceeds -1000 m, so callers should set a fallback
// beforehand if they need one.
float VisibilityChecker::highestNearTarget(PointF target, PointF direction, PointF& out,
                                           float targetDistance) const {
    static constexpr float kOffsets[] = {-1.5f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.5f};
    if (!terrain_ || terrain_->dems.empty())
        return -1000.0f;
    float best = -1000.0f;
    bool first = true;
    // A NaN fails both comparisons and is passed over. Of equal heights the first one, nearest the
    // observer, is kept.
    const auto consider = [&](float z, PointF at) {
        if (first) {
            first = false;
            if (z > -1000.0f) {
                best = z;
                out = at;
            }
        } else if (z > best) {
            best = z;
            out = at;
        }
    };
    if (targetDistance < kNearFieldEnd) {
        const RectDemData& finest = *terrain_->dems.front();
        for (float o : kOffsets) {
            const PointF q = along(target, direction, o * finest.cellSize);
            consider(elevationBicubic(finest, q.first, q.second), q);
        }
        return best;
    }
    for (const auto& level : terrain_->dems) {
        const RectDemData& grid = *level;
        // Takes the first, finest grid whose 1022 cells reach the target distance and looks at no
        // other.
        if (grid.cellSize * 1022.0f < targetDistance)
            continue;
        // Works in cell units from here, so the unit direction times an offset moves by that many
        // cells; the points are turned back into metres for `out`.
        const PointF cells(target.first / grid.cellSize, target.second / grid.cellSize);
        for (float o : kOffsets) {
            const PointF q = along(cells, direction, o);
            consider(elevationBilinearCells(grid, q.first, q.second),
                     PointF(q.first * grid.cellSize, q.second * grid.cellSize));
        }
        return best;
    }
    return -1000.0f;
}

// Changes the point: for type 3 and above its stored elevations are overwritten, with -1000 if no
// grid covers it.
VisibilityResult POIVisibilityChecker::groundTest(POI& poi, PointF observer,
                                                  float eyeHeight) const {
    VisibilityResult result;
    if (poi.distance() <= kMinimalDistance || !terrain_ || terrain_->dems.empty()) {
        result.status = VisibilityResult::Hidden;
        return result;
    }
    if (poi.type() >= 3) {
        int best = -1000;
        const PointF p = poi.position();
        for (const auto& level : terrain_->dems) {
            const RectDemData& grid = *level;
            // The margin of 1021 cells leaves room for the neighbouring cells read below.
            if (!(p.length() < 1021.0f * grid.cellSize))
                continue;
            const int row = static_cast<int>(std::lround(p.first / grid.cellSize));
            const int column = static_cast<int>(std::lround(p.second / grid.cellSize));
            // The highest of the nine cells around the point stands for its height, so a position
            // slightly off the top still finds it.
            for (int r = row - 1; r <= row + 1; ++r) {
                for (int c = column - 1; c <= column + 1; ++c) {
                    best = std::max(best, grid.elevationAt(std::clamp(r, -1024, 1023),
                                                           std::clamp(c, -1024, 1023)));
                }
            }
            break;
        }
        poi.setElevation(static_cast<int16_t>(best));
        poi.setCalcElevation(static_cast<int16_t>(best));
    }
    // lineOfSight expects the drop already taken off: a point at 3000 m with a drop of 7 m, seen
    // from 500 m, gives 2493.
    const float relative = static_cast<float>(poi.calcElevation()) -
                           drop(static_cast<float>(poi.distance())) - eyeHeight;
    return lineOfSight(observer, poi.position(), relative, eyeHeight, true);
}

VisibilityResult POIVisibilityChecker::heightTest(const POI& poi, PointF observer,
                                                  float groundElevation) const {
    VisibilityResult result;
    if (poi.distance() <= kMinimalDistance || !terrain_ || terrain_->dems.empty()) {
        result.status = VisibilityResult::Hidden;
        return result;
    }
    const auto& levels = terrain_->dems;
    const PointF target = poi.position();
    // Fallback for when highestNearTarget finds nothing to write.
    result.position = target;
    const PointF d(target.first - observer.first, target.second - observer.second);
    const float e = d.length();
    const PointF u(d.first / e, d.second / e);
    result.visibleElevation =
        static_cast<int16_t>(highestNearTarget(target, u, result.position, e));
    const float summit = static_cast<float>(result.visibleElevation) - drop(e);
    const float below = groundElevation - summit;
    // The last hundredth of the way is left out. This keeps the summit's own slope from counting
    // as an obstacle and keeps the divisor e - s away from zero.
    const float end = 0.99f * e;
    float steepest = kLowest;
    float required = 0.0f;
    const auto contribute = [&](float s, float z) {
        if (s > end)
            return;
        // Slope from the summit back over this sample; the steepest one fixes the eye height. A
        // NaN has to be the second argument of std::max, which then returns the first.
        steepest = std::max(steepest, (z - drop(s) - summit) / (e - s));
    };
    // Extends the steepest line back to the eye and adds 2 m. With summit 2000, ground 500, e =
    // 10000 and a corrected sample of 1900 at 9000 m, the slope is -0.1 and the result -1000 +
    // 1500 + 2 = 502.
    const auto update = [&] { required = e * steepest - below + 2.0f; };

    // Goes from the coarsest grid inwards. The steepest slope can only grow, so once the limit is
    // reached the remaining grids cannot change the verdict and are skipped.
    for (std::size_t level = levels.size() - 1; level >= 1; --level) {
        const RectDemData& grid = *levels[level];
        if (required >= kMaxRequiredHeight || end <= 511.0f * grid.cellSize)
            continue;
        const int start = std::min(static_cast<int>(std::floor(e / grid.cellSize)), 1023) - 1;
        for (int i = start; i >= 512; --i) {
            const float s = static_cast<float>(i) * grid.cellSize;
            const PointF q = along(observer, u, s);
            contribute(s, elevationBilinear(grid, q.first, q.second));
        }
        update();
    }
    const RectDemData& finest = *levels.front();
    if (required < kMaxRequiredHeight && end > kNearFieldEnd) {
        const int start = std::min(static_cast<int>(std::floor(end / finest.cellSize)), 1022);
        const int stop = static_cast<int>(std::ceil(kNearFieldEnd / finest.cellSize)) + 1;
        for (int i = start; i >= stop; --i) {
            const float s = static_cast<float>(i) * finest.cellSize;
            const PointF q = along(observer, u, s);
            contribute(s, elevationBilinear(finest, q.first, q.second));
        }
        update();
    }
    if (required < kMaxRequiredHeight) {
        DrawnSurfaceRun near(finest);
        // The walk starts at table entry 2 * cells - 2, so the cap of 128 cells keeps the index at
        // 254 or below.
        const int cells = std::min(static_cast<int>(std::floor(e / finest.cellSize)), 128);
        for (int k = 2 * cells - 2; k >= 1; --k) {
            const float s = finest.lookupTable[static_cast<std::size_t>(k)];
            if (s > end)
                continue;
            const PointF q = along(observer, u, s);
            contribute(s, near(q.first, q.second, s));
        }
        update();
    }
    // Exactly 20000 m still counts as visible. A negative requirement becomes 0, and fractions
    // round up so the eye is never placed too low.
    if (required > kMaxRequiredHeight) {
        result.requiredHeight = POI::kHidden;
        result.status = VisibilityResult::Hidden;
    } else {
        result.requiredHeight = static_cast<int16_t>(std::ceil(std::max(required, 0.0f)));
        result.status = VisibilityResult::Visible;
    }
    return result;
}

bool PeakVisibilityChecker::belongsToTarget(float& top, float sampleDistance, float targetDistance,
                                            float sampleElevation) const {
    if (targetDistance - sampleDistance > 1400.0f)
        return false;
    // A sample that sets a new top differs from it by 0 and always belongs. With the top at 2000
    // m, 1990 m still belongs but 1980 m hides the peak.
    top = std::max(top, sampleElevation);
    return top - sampleElevation < 15.0f;
}

bool VolcanoVisibilityChecker::belongsToTarget(float& top, float sampleDistance,
                                               float targetDistance, float sampleElevation) const {
    if (targetDistance - sampleDistance > 2500.0f)
        return false;
    // The same rule as for peaks with wider limits: below a top of 3000 m, a sample at 2650 m
    // still belongs.
    top = std::max(top, sampleElevation);
    return top - sampleElevation < 400.0f;
}

VisibilityResult AstroVisibilityChecker::isVisible(double azimuth, double altitude, PointF observer,
                                                   float eyeHeight) const {
    const double horizontal = std::cos(altitude) * kTargetDistance;
    const PointF target(observer.first + static_cast<float>(-std::cos(azimuth) * horizontal),
                        observer.second + static_cast<float>(std::sin(azimuth) * horizontal));
    const float relative = static_cast<float>(std::sin(altitude) * kTargetDistance);
    return lineOfSight(observer, target, relative, eyeHeight, true);
}

bool AstroVisibilityChecker::isHidden(double azimuth, double altitude, const PointF& observer,
                                      float height) {
    // Running out of elevation data does not count as hidden.
    return isVisible(azimuth, altitude, observer, height).status == VisibilityResult::Hidden;
}
