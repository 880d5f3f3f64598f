/*
 * Forwards the calls of the map, coordinate-input and offline-data screens to one engine bridge
 * and converts types where the two sides differ. Viewpoints, coordinates and regions are
 * translated here, while sizes, flags and area lists pass through as they are. The adapter caches
 * no answers, so each query reaches the bridge again.
 */
#include "MapScreenBridgeEngine.h"

#include "ScreenViewPoints.h"
#include "app/Common/bridge/MainController_Bridge.h"

MapScreensBridgeEngine::MapScreensBridgeEngine(MainController_Bridge& bridge,
                                               std::function<int()> coordinateFormat)
    : bridge_(bridge), coordinateFormat_(std::move(coordinateFormat)) {}

// Passed on unchecked: the map screen tests the range itself before it uses the position.
shell::LatLng MapScreensBridgeEngine::targetViewpointCoords() {
    const LatLng_Bridge target = bridge_.targetViewpointCoords();
    return {target.latitude(), target.longitude()};
}

// `toBridge` makes the bridge's own viewpoint type; setSnapshotViewpoint takes the same path to
// another bridge call.
void MapScreensBridgeEngine::startLoadingViewpoint(const shell::ViewPoint& viewpoint) {
    bridge_.startLoadingViewpoint(toBridge(viewpoint));
}

void MapScreensBridgeEngine::setSnapshotViewpoint(const shell::ViewPoint& viewpoint) {
    bridge_.setSnapshotViewpoint(toBridge(viewpoint));
}

void MapScreensBridgeEngine::startLoadingSnapshot(const std::string& imagePath,
                                                  const std::string& jsonPath,
                                                  bool photobrowserparent) {
    bridge_.startLoadingSnapshot(imagePath, jsonPath, photobrowserparent);
}

// The bridge reports success first and hands out the numbers through two further calls.
std::optional<shell::LatLng> MapScreensBridgeEngine::parseCoords(const std::string& text) {
    if (!bridge_.parseCoords(text))
        return std::nullopt;
    // Read only after a successful parse, and before another text is parsed, so that both numbers
    // belong to this text.
    return shell::LatLng(bridge_.parseCoordsResultLat(), bridge_.parseCoordsResultLng());
}

bool MapScreensBridgeEngine::shouldMigrate() { return bridge_.dataController_shouldMigrate(); }
void MapScreensBridgeEngine::init() { bridge_.offlineController_init(); }
void MapScreensBridgeEngine::release() { bridge_.offlineController_release(); }

// The optional is kept as it comes, so callers can tell no answer from an empty list; the other
// area queries do the same.
std::optional<std::vector<std::int64_t>> MapScreensBridgeEngine::installedAreas() {
    return bridge_.offlineController_installedOfflineDataAreas();
}
std::optional<std::vector<std::int64_t>> MapScreensBridgeEngine::toAddAreas() {
    return bridge_.offlineController_toAddOfflineDataAreas();
}
std::optional<std::vector<std::int64_t>> MapScreensBridgeEngine::toRemoveAreas() {
    return bridge_.offlineController_toRemoveOfflineDataAreas();
}
std::optional<std::vector<std::int64_t>> MapScreensBridgeEngine::tileBorderAreas(int side) {
    // The bridge takes an unsigned side, and a negative one would wrap to a huge number: callers
    // must pass zero or more.
    return bridge_.offlineController_tileBorderAreas(static_cast<std::uint64_t>(side));
}
std::int64_t MapScreensBridgeEngine::installedFileSize() {
    return bridge_.offlineController_installedFileSize();
}
std::int64_t MapScreensBridgeEngine::toAddFileSize() { return bridge_.offlineController_toAddFileSize(); }
std::string MapScreensBridgeEngine::toAddSizeUnknown() {
    return bridge_.offlineController_toAddSizeUnknown();
}
std::int64_t MapScreensBridgeEngine::toRemoveFileSize() {
    return bridge_.offlineController_toRemoveFileSize();
}
bool MapScreensBridgeEngine::isDownloading() { return bridge_.offlineController_isDownloading(); }
bool MapScreensBridgeEngine::hasSelections() { return bridge_.offlineController_hasSelections(); }
bool MapScreensBridgeEngine::hasDownloadTasks() {
    return bridge_.offlineController_hasDownloadTasks();
}
bool MapScreensBridgeEngine::tileTapped(std::int64_t hash) {
    return bridge_.offlineController_tileTapped(hash);
}
// Turns each region's two corners into west, south, east, north. With the far left corner at
// latitude 48, longitude 9 and the near right one at 46, 11, the bounds are 9, 46, 11, 48. An
// empty list is passed on too.
void MapScreensBridgeEngine::servedAreas(const std::vector<MapRegion>& regions) {
    std::vector<BridgeBounds> areas;
    for (const MapRegion& r : regions)
        areas.push_back({r.farLeft.longitude, r.nearRight.latitude, r.nearRight.longitude,
                         r.farLeft.latitude});
    bridge_.offlineController_servedAreas(areas);
}
void MapScreensBridgeEngine::collectSizes() { bridge_.offlineController_collectSizes(); }
void MapScreensBridgeEngine::installSelectedData() {
    bridge_.offlineController_installSelectedData();
}
