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
    *tables_ = LocalPlaneTables::build(position.latitude);
    location = position;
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
    const int index = 11 - zoom;
    if (zoom <= 11 && index < static_cast<int>(dems.size())) {
        dems[static_cast<std::size_t>(index)]->setLoaded(true);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    spdlog::warn("data location not handled");
}
