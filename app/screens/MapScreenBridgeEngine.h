/*
 * Lets one object serve three screen interfaces, so the map, coordinate-input and offline-data
 * models can share a single bridge. The object holds only a reference to the bridge and a function
 * that reads the format setting; the engine's state stays behind the bridge.
 */
#pragma once

#include <functional>

#include "CoordinatesInputModel.h"
#include "MapScreenModel.h"
#include "OfflineDataModel.h"

class MainController_Bridge;

/// The map screens' engine interfaces on the engine bridge; `coordinateFormat`
/// reads the user's setting.
class MapScreensBridgeEngine : public MapScreenEngine,
                               public CoordinatesInputEngine,
                               public OfflineDataEngine {
public:
    // Keeps a reference, so the bridge must outlive this object.
    MapScreensBridgeEngine(MainController_Bridge& bridge, std::function<int()> coordinateFormat);

    // A bridge reference is required to build this object, so the engine counts as there for its
    // whole life.
    bool present() const override { return true; }
    shell::LatLng targetViewpointCoords() override;
    void startLoadingViewpoint(const shell::ViewPoint& viewpoint) override;
    void setSnapshotViewpoint(const shell::ViewPoint& viewpoint) override;
    void startLoadingSnapshot(const std::string& imagePath, const std::string& jsonPath,
                              bool photobrowserparent) override;
    // Asked anew at each call, so a changed setting shows at the next label update. Without a
    // function the format is 1, decimal degrees.
    int coordinateFormat() const override { return coordinateFormat_ ? coordinateFormat_() : 1; }
    std::optional<shell::LatLng> parseCoords(const std::string& text) override;

    bool shouldMigrate() override;
    void init() override;
    void release() override;
    std::optional<std::vector<std::int64_t>> installedAreas() override;
    std::optional<std::vector<std::int64_t>> toAddAreas() override;
    std::optional<std::vector<std::int64_t>> toRemoveAreas() override;
    std::optional<std::vector<std::int64_t>> tileBorderAreas(int side) override;
    std::int64_t installedFileSize() override;
    std::int64_t toAddFileSize() override;
    std::string toAddSizeUnknown() override;
    std::int64_t toRemoveFileSize() override;
    bool isDownloading() override;
    bool hasSelections() override;
    bool hasDownloadTasks() override;
    bool tileTapped(std::int64_t hash) override;
    void servedAreas(const std::vector<MapRegion>& regions) override;
    void collectSizes() override;
    void installSelectedData() override;

private:
    MainController_Bridge& bridge_;
    std::function<int()> coordinateFormat_;
};
