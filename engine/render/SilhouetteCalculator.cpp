/*
 * Builds the horizon and ridge tables of a SilhouetteModel by sampling terrain outward from the
 * observer, one sector and one grid at a time. processNextSector picks a sector, processSector
 * samples its columns through the next grid, and addSilhouetteSample folds each sample into the
 * column's state. That state carries over from grid to grid, so a sector must take the grids in
 * order, finest first; level_ counts those done. A refused step returns -1 and changes nothing, so
 * it can be tried again.
 */
#include "render/SilhouetteCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/SilhouetteModel.h"
#include "core/SmallMath.h"
#include "data/RectDataSet.h"
#include "data/ElevationSampling.h"

// Samples of a column must arrive by growing distance, with d above zero. A new maximum is only
// marked pending; it becomes a ridge once a later, hidden sample differs enough in elevation. Once
// the column has kRidges ridges, the horizon can still rise but no more ridges are stored.
void addSilhouetteSample(SilhouetteModel& model, int c, float d, float e, float h) noexcept {
    if (std::isnan(e)) {
        return;  // outside the elevation data: nothing there
    }
    const float slope = (e - h - static_cast<float>(model.eyeElevation)) / d;
    if (slope > model.maxSlope[static_cast<std::size_t>(c)]) {
        model.maxSlope[static_cast<std::size_t>(c)] = slope;
        model.maxSlopeElevation[static_cast<std::size_t>(c)] = e;
        model.maxSlopeDistance[static_cast<std::size_t>(c)] = d;
        model.ridgePending[static_cast<std::size_t>(c)] = true;
        return;
    }
    int32_t& count = model.ridgeCount[static_cast<std::size_t>(c)];
    if (!model.ridgePending[static_cast<std::size_t>(c)] || count >= SilhouetteModel::kRidges) {
        return;
    }
    const int t = static_cast<int>(d / 1536.0f);
    // The needed difference grows with distance but is at least 5: at 12000 the quotient is cut to
    // 7, and below 9216 it stays 5.
    const float threshold = static_cast<float>(t > 5 ? t : 5);
    const float top = model.maxSlopeElevation[static_cast<std::size_t>(c)];
    if (std::abs(top - e) > threshold) {
        const std::size_t at = static_cast<std::size_t>(c) * SilhouetteModel::kRidges +
                               static_cast<std::size_t>(count);
        model.ridgeAngle[at] = std::atan(model.maxSlope[static_cast<std::size_t>(c)]);
        model.ridgeElevation[at] = top;
        model.ridgeDistance[at] = model.maxSlopeDistance[static_cast<std::size_t>(c)];
        ++count;
        model.ridgePending[static_cast<std::size_t>(c)] = false;
    }
}

int SilhouetteCalculator::processSector(int sector, PointF observer) {
    if (sector < 0 || sector >= SilhouetteModel::kSlots) {
        return -1;
    }
    const int grids = static_cast<int>(grids_.dems.size());
    const int level = level_[static_cast<std::size_t>(sector)];
    if (level >= grids) {
        return -1;
    }
    const RectDemData& grid = *grids_.dems[static_cast<std::size_t>(level)];
    const float cell = grid.cellSize;
    // Distance of the outermost sample the loop below takes in this grid.
    const float reach = cell * 1022.0f;
    float extent = 0.0f;
    // Looks from the coarsest grid down for the first loaded one. With none loaded the extent
    // stays 0 and the check below refuses the step.
    for (auto it = grids_.dems.rbegin(); it != grids_.dems.rend(); ++it) {
        if ((*it)->isLoaded()) {
            extent = halfExtent(**it);
            break;
        }
    }
    if (reach > extent && !std::all_of(grids_.dems.begin(), grids_.dems.end(),
                                       [](const auto& g) { return g->isLoaded(); })) {
        return -1;
    }
    // The samples are read only while no reload writes this grid; a grid under
    // a reload counts as not loaded, and the trigger of its announcement
    // brings the sector back.
    const GridReadGuard reading = grid.tryReadGuard();
    if (!reading.owns_lock()) {
        return -1;
    }
    const int first = sector * SilhouetteModel::kColumnsPerSlot;
    for (int c = first; c < first + SilhouetteModel::kColumnsPerSlot; ++c) {
        const float sine = sinTableLookup(c);
        // 4096 columns are a quarter of the 16384 in a full turn, which turns the sine lookup into
        // a cosine.
        const float cosine = sinTableLookup(c + 4096);
        auto sample = [&](float d, float e) {
            addSilhouetteSample(model_, c, d, e,
                                static_cast<float>(curvatureDrop(static_cast<int32_t>(d))));
        };
        // The finer grid ended at its cell 1022, which is 511 of these cells when they are twice
        // as large, so 512 is the next sample outward.
        int j = 512;
        if (level == 0) {
            for (int k = 1; k <= 255; ++k) {
                const float d = grid.lookupTable[static_cast<std::size_t>(k)];
                // The elevation at which a sample at this distance has slope zero, that is, lies
                // level with the eye after the curvature drop.
                const float sightLine = static_cast<float>(model_.eyeElevation) +
                                        static_cast<float>(curvatureDrop(static_cast<int32_t>(d)));
                sample(d, elevationWithFalloff(grid, observer.first - d * cosine,
                                               observer.second + d * sine, d, 1000.0f, 20.0f,
                                               sightLine));
            }
            // Grid steps take over from the table at the first whole cell at or beyond
            // nearSampleDistanceEnd.
            j = static_cast<int>(std::ceil(nearSampleDistanceEnd / cell));
        }
        for (; j <= 1022; ++j) {
            const float d = cell * static_cast<float>(j);
            sample(d, elevationBilinear(grid, observer.first - d * cosine,
                                        observer.second + d * sine));
        }
    }
    level_[static_cast<std::size_t>(sector)] = level + 1;
    // Set after all columns are done; SilhouetteLinesModel compares this count with its built
    // level to decide on a rebuild.
    model_.slotPasses[static_cast<std::size_t>(sector)] = level + 1;
    return sector;
}

// A refused sector is not replaced by another one: the call just returns -1.
int SilhouetteCalculator::processNextSector(const AziSector& view, PointF observer) {
    const int grids = static_cast<int>(grids_.dems.size());
    // An even count with room for partly covered sectors at both ends: a width of 4096 gives 10,
    // hence 5 pairs from e - 4 to e + 5.
    const int b = 2 * ((view.width + 1023) / 1024) + 2;
    const int centreColumn = normalizeAziUnits(view.start + view.width / 2);
    const int e = centreColumn / SilhouetteModel::kColumnsPerSlot;
    int best = std::numeric_limits<int>::max();
    int chosen = -1;
    // The remainder of a negative number is negative in C++, so 32 is added: -1 becomes 31.
    auto wrap = [](int s) { return ((s % 32) + 32) % 32; };
    for (int p = 0; p < (b + 1) / 2; ++p) {
        const int left = wrap(e + 1 + p);
        const int right = wrap(e - p);
        const int l = level_[static_cast<std::size_t>(left)];
        const int r = level_[static_cast<std::size_t>(right)];
        // Strict comparisons keep the sector nearest the centre among equal levels, and the right
        // one within a pair. From a fresh start the order is e, e + 1, e - 1, e + 2, so the whole
        // view gets one grid before a second begins.
        if (l < r && l < best) {
            best = l;
            chosen = left;
        } else if (r < best) {
            best = r;
            chosen = right;
        }
    }
    if (chosen < 0 || best >= grids) {
        // With every sector complete this still picks one, and processSector answers -1.
        chosen = static_cast<int>(std::min_element(level_.begin(), level_.end()) - level_.begin());
    }
    return processSector(chosen, observer);
}

bool SilhouetteCalculator::isComplete() const noexcept {
    const int grids = static_cast<int>(grids_.dems.size());
    return std::all_of(level_.begin(), level_.end(), [grids](int l) { return l >= grids; });
}

bool SilhouetteCalculator::hasAnyResult() const noexcept {
    return std::any_of(level_.begin(), level_.end(), [](int l) { return l > 0; });
}
