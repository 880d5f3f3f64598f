#pragma once

#include <array>
#include <cstdint>

#include "core/AziSector.h"
#include "core/PointF.h"

class RectDataSet;
class SilhouetteModel;

/// One terrain sample of a column: raises the column's horizon or, when the
/// terrain drops clearly away behind a new maximum, records that maximum as
/// a ridge point.
void addSilhouetteSample(SilhouetteModel& model, int column, float distance, float elevation,
                         float drop) noexcept;

/// Marches the 16384 azimuth columns outward through the elevation grids,
/// one sector of 512 columns and one grid (finest first) per step.
class SilhouetteCalculator {
public:
    SilhouetteCalculator(const RectDataSet& grids, SilhouetteModel& model)
        : grids_(grids), model_(model) {}

    /// Marches sector s through its next grid. Returns s, or -1 when the
    /// sector is complete or the grids it needs are not loaded yet.
    int processSector(int sector, PointF observer);
    /// Marches the least-marched sector of the view range, outward from its
    /// centre; the least-marched sector anywhere once the view is complete.
    int processNextSector(const AziSector& view, PointF observer);

    bool isComplete() const noexcept;
    bool hasAnyResult() const noexcept;
    void reset() noexcept { level_.fill(0); }
    int level(int sector) const noexcept { return level_[static_cast<std::size_t>(sector)]; }

private:
    const RectDataSet& grids_;
    SilhouetteModel& model_;
    std::array<int32_t, 32> level_{};
};
