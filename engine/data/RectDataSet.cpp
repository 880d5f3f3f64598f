/*
 * Keeps terrain grids that are allocated once and coordinates access to them through per-grid
 * guards and a change counter. A new location locks the whole set together, while a reset locks
 * one grid at a time. The counter moves on resets and loaded elevation grids, not on a new
 * location.
 */
#include "data/RectDataSet.h"

#include <spdlog/spdlog.h>

RectDataSet::RectDataSet()
    : tables_(std::make_unique<LocalPlaneTables>(LocalPlaneTables::build(0.0))) {
    for (int zoom = 11; zoom >= 8; --zoom) {
        dems.push_back(std::make_shared<RectDemData>(zoom, RectDemData::cellSizeOf(zoom)));
    }
    for (int zoom = 11; zoom >= 9; --zoom) {
        shadows.push_back(std::make_shared<RectShadowData>(zoom, RectDemData::cellSizeOf(zoom)));
    }
}

void RectDataSet::setLocation(const LatLng& position) {
    // Built before the guards are taken, so readers are not kept out during the calculation.
    const LocalPlaneTables tables = LocalPlaneTables::build(position.latitude);
    std::vector<GridWriteGuard> writing;
    for (auto& dem : dems)
        writing.push_back(dem->writeGuard());
    for (auto& shadow : shadows)
        writing.push_back(shadow->writeGuard());
    *tables_ = tables;
    location = position;
}

std::vector<GridReadGuard> RectDataSet::tryReadDems() const {
    std::vector<GridReadGuard> reading;
    for (const auto& dem : dems) {
        reading.push_back(dem->tryReadGuard());
        // Returning here destroys the list and so releases the guards already taken.
        if (!reading.back().owns_lock())
            return {};
    }
    return reading;
}

void RectDataSet::reset() {
    generation_.fetch_add(1, std::memory_order_acq_rel);
    for (auto& dem : dems) {
        const GridWriteGuard writing = dem->writeGuard();
        dem->clear();
    }
    for (auto& shadow : shadows) {
        const GridWriteGuard writing = shadow->writeGuard();
        shadow->clear();
    }
}

void RectDataSet::markLoaded(int zoom) {
    // Zoom 11 gives 0 and zoom 8 gives 3; zoom 7 gives 4 and only logs.
    const int index = 11 - zoom;
    if (zoom <= 11 && index < static_cast<int>(dems.size())) {
        dems[static_cast<std::size_t>(index)]->setLoaded(true);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    spdlog::warn("data location not handled");
}
