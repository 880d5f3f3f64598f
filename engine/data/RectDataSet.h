#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/LatLng.h"
#include "core/LocalPlaneTables.h"
#include "data/RectDemData.h"
#include "data/RectShadowData.h"

/// The fixed terrain grids around the data location: elevation at zooms 11,
/// 10, 9, 8 (index 11 - zoom) and shadows at 11, 10, 9. Allocated once; a
/// load resets and refills them in place.
///
/// Written only on the elevation loader's thread and the pools it waits for,
/// each grid under its write guard (`RectDemData::writeGuard`,
/// `RectShadowData::writeGuard`): the reset, the load of each elevation grid
/// and the shadow pass of each shadow grid. A reader on any other thread
/// holds the grid's read guard while it reads samples or cells:
///
///     if (const GridReadGuard reading = dem.tryReadGuard(); reading.owns_lock()) {
///         upload(dem.samples);   // a copy: the write waits until it is done
///     }
///
/// `tryReadGuard` never waits (it fails while a reload writes the grid or
/// waits to, e.g. on the engine thread: try again next frame); `readGuard`
/// waits. Guards are per grid and not recursive; hold one only as long as the
/// read takes. The loader still announces each grid (and a reset as -1), so
/// readers know when to read again.
class RectDataSet {
public:
    RectDataSet();

    /// Prepares the projection tables for the new latitude, then stores it,
    /// holding every grid's write guard: a reader that holds a grid's read
    /// guard sees tables, location and samples of one and the same place.
    void setLocation(const LatLng& position);
    /// The read guards of every elevation grid, or none (an empty list) when
    /// one of them is being written now: never waits.
    std::vector<GridReadGuard> tryReadDems() const;
    /// Clears every grid, each under its write guard; location and tables stay.
    void reset();
    /// Marks the elevation grid of the zoom loaded; other zooms only log.
    void markLoaded(int zoom);

    const LocalPlaneTables& tables() const noexcept { return *tables_; }
    /// Counts resets and finished grids. A reader on another thread (the
    /// silhouette march) that sees it change across its work knows the grids
    /// changed under it and discards that work.
    uint32_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }

    LatLng location;
    std::vector<std::shared_ptr<RectDemData>> dems;
    std::vector<std::shared_ptr<RectShadowData>> shadows;

private:
    std::unique_ptr<LocalPlaneTables> tables_;
    std::atomic<uint32_t> generation_{0};
};
