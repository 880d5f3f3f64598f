/*
 * Serves the list of points shown in the panorama from a searchable table held behind one adapter
 * pointer. loadVisiblePois fills the table using the live screen's camera, and the search, lookup
 * and export calls read whatever it holds, so a load has to come first. The mutex guards the
 * pointer alone; the methods here work on their own shared copy of it.
 */
#include "app/Common/bridge/VisiblePoisDatabase_Bridge.h"

#include <spdlog/spdlog.h>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/AppComponents.h"
#include "controllers/LiveController.h"
#include "core/MainApp.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "poi/PoiExport.h"
#include "poi/VisiblePeaksDBAdapter.h"
#include "render/PanoramaRenderer.h"

namespace {

constexpr std::int32_t kExportLimit = 2500;

}  // namespace

VisiblePoisDatabase_Bridge::VisiblePoisDatabase_Bridge() {
    set_searchDbAdapter(std::make_shared<VisiblePeaksDBAdapter>());
}

VisiblePoisDatabase_Bridge::~VisiblePoisDatabase_Bridge() = default;

std::shared_ptr<VisiblePeaksDBAdapter> VisiblePoisDatabase_Bridge::_searchDbAdapter() const {
    // The returned copy shares ownership, so an adapter swapped out by set_searchDbAdapter stays
    // alive until a call already using it ends. The lock is released before the adapter does any
    // work.
    std::lock_guard lock(mutex_);
    return adapter_;
}

void VisiblePoisDatabase_Bridge::set_searchDbAdapter(
    std::shared_ptr<VisiblePeaksDBAdapter> adapter) {
    std::lock_guard lock(mutex_);
    adapter_ = std::move(adapter);
}

bool VisiblePoisDatabase_Bridge::loadVisiblePois(MainController_Bridge& bridge) {
    const auto main = bridge._mainCtrl();
    const auto live = bridge::liveScreen(*main);
    if (!live)
        return false;
    const auto& camera = live->panorama().camera();
    return _searchDbAdapter()->load(*bridge.components_->pois, camera.elevationOffset(),
                                    camera.position());
}

std::vector<std::int64_t> VisiblePoisDatabase_Bridge::visiblePOIIds(const std::string& text,
                                                                    bool wildcard,
                                                                    std::int32_t sortorder) {
    // The adapter fills 32-bit ids, which the return statement widens one by one to the 64-bit ids
    // of the result.
    std::vector<std::int32_t> ids;
    _searchDbAdapter()->searchIds(ids, text, wildcard, sortorder, 0);
    return {ids.begin(), ids.end()};
}

VisiblePOI_Bridge VisiblePoisDatabase_Bridge::visiblePOI(const void*, std::int32_t dbid) {
    VisiblePOI_Bridge result;
    const auto record = _searchDbAdapter()->findById(dbid);
    if (!record) {
        result.setDetails(std::string());
        return result;
    }
    result.setName(record->name());
    result.setNameelevation(record->nameAndElevation());
    result.setDbid(record->id());
    const LatLng position = record->latLng();
    result.setLatitude(position.latitude);
    result.setLongitude(position.longitude);
    result.setDetails(record->details(record->regions()));
    return result;
}

// The range test comes before the narrowing cast: 4294967297 cast straight to 32 bits would become
// 1 and pick GPX, whereas here it becomes 0.
void VisiblePoisDatabase_Bridge::exportVisiblePoisToFile(const std::string& path,
                                                         std::uint64_t format,
                                                         const std::string& searchstr,
                                                         std::int32_t sortorder) {
    // A number that does not fit names no format (it must not wrap to one).
    const auto code = format <= 3 ? static_cast<std::uint32_t>(format) : 0u;
    ::exportVisiblePoisToFile(code, path, *_searchDbAdapter(), searchstr, sortorder, kExportLimit);
}
