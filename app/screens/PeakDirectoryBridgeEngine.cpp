/*
 * Passes the directory's requests on to the bridge and to one search database, and converts
 * between their types and the screen's. The database is made at its first use and then shared by
 * the build's thread and the UI.
 */
#include "screens/PeakDirectoryBridgeEngine.h"

#include "screens/ScreenViewPoints.h"

PeakDirectoryBridgeEngine::PeakDirectoryBridgeEngine(MainController_Bridge& bridge,
                                                     std::function<void()> drain,
                                                     std::function<void()> offerMigration)
    : PeakListBridgeMarks(bridge, std::move(drain)), offerMigration_(std::move(offerMigration)) {}

// A second caller waits until the first has finished opening; if opening throws, the next call
// tries again.
SearchDatabase_Bridge& PeakDirectoryBridgeEngine::database() {
    // The build's thread and the UI may ask first at the same time.
    std::call_once(opened_, [this] { database_ = std::make_unique<SearchDatabase_Bridge>(); });
    return *database_;
}

// A due migration is only offered to the user here; the tiles are updated only when none is due.
void PeakDirectoryBridgeEngine::checkDataMigration() {
    if (bridge_.dataController_shouldMigrate()) {
        if (offerMigration_)
            offerMigration_();
    } else {
        bridge_.dataController_updateTiles();
    }
}

PeakRow PeakDirectoryBridgeEngine::searchPOI(std::int32_t id) {
    PeakRow row;
    const auto peak = database().searchPOI(id);
    if (!peak)
        return row;
    // Set only after a hit, so callers can tell an unknown id from a peak whose texts are empty.
    row.found = true;
    row.dbid = peak->dbid();
    row.name = peak->name().value_or("");
    row.title = peak->nameelevation().value_or("");
    row.details = peak->details().value_or("");
    row.latitude = peak->latitude();
    row.longitude = peak->longitude();
    row.elevation = peak->elevation();
    return row;
}

void PeakDirectoryBridgeEngine::startLoadingViewpoint(const shell::ViewPoint& viewpoint) {
    bridge_.startLoadingViewpoint(toBridge(viewpoint));
}
