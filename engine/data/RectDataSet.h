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
/// Written only on the elevation loader's thread and the pools it waits for.
/// Readers elsewhere take a grid up only after the loader announced it, and
/// drop it when the loader announces a reset (-1): the announcements order
/// every read after the writes they follow.
class RectDataSet {
public:
    RectDataSet();

    /// Prepares the projection tables for the new latitude, then stores it.
    void setLocation(const LatLng& position);
    /// Clears every grid; location and tables stay.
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
