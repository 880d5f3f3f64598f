/*
 * Gathers the areas and tiles for a Mercator job and leaves the rest to DownloadController. Areas
 * come from a radius around a viewpoint or from the store of installed areas, tiles are listed for
 * them, and the matching add method of the base class makes the job current. A call that returns
 * early leaves the current job untouched.
 */
#include "data/DownloadControllerApp.h"

#include <spdlog/spdlog.h>

#include "core/BaseController.h"
#include "core/Exceptions.h"
#include "core/Main.h"
#include "core/ViewPoint.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/SqliteOfflineDataAreas.h"

CommandQueue& RootDownloadHost::commandQueue() {
    return main_.commandQueue();
}

DownloadJob::Callback* RootDownloadHost::activeCallback() {
    return DownloadControllerApp::asCallback(main_.activeController().get());
}

DownloadControllerApp::DownloadControllerApp(Main& main, bool debug)
    : RootDownloadHostMember(main), DownloadController(rootHost, debug) {}

// A dynamic_cast of null gives null, so activeCallback also works with no active controller; a
// screen without the callback interface gives null too.
DownloadJob::Callback* DownloadControllerApp::asCallback(BaseController* controller) {
    // The active screen may or may not take download reports.
    return dynamic_cast<DownloadJob::Callback*>(controller);
}

void DownloadControllerApp::addTileDownloadJobAround(
    std::shared_ptr<MercatorTileManagerOffline> manager, int radius, BaseController* callback,
    std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion) {
    if (!manager || !viewPoint)
        return;
    const auto areas = MercatorTileManager::offlineAreasAround(viewPoint->latLng(), radius);
    // Listed before the call below, which moves manager away.
    const auto tiles = manager->tilesForAreas(areas);
    addMercatorTileDownloadJob(std::move(manager), tiles, areas, asCallback(callback),
                               std::move(viewPoint), startWithoutQuestion);
}

void DownloadControllerApp::addTileUpdateJobForInstalledAreas(
    std::shared_ptr<MercatorTileManagerOffline> manager, BaseController* callback,
    std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion) {
    if (!manager)
        return;
    std::vector<OfflineDataArea> areas;
    try {
        // Without a store the list stays empty and the update job is still added, while an
        // IOException leaves without adding one.
        if (const auto store = manager->offlineDataAreas())
            areas = store->all();
    } catch (const IOException& e) {
        spdlog::error("downloadcontroller: cannot read the offline areas: {}", e.what());
        return;
    }
    const auto tiles =
        MercatorTileManagerOfflineApp::collectTilesForAreas(areas, manager->requiredKinds());
    addMercatorTileUpdateJob(std::move(manager), tiles, areas, asCallback(callback),
                             std::move(viewPoint), startWithoutQuestion);
}

void DownloadControllerApp::addTileMigrateJobAround(
    std::shared_ptr<MercatorTileManagerOffline> manager, int radius, BaseController* callback,
    std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion) {
    if (!manager || !viewPoint)
        return;
    const auto areas = MercatorTileManager::offlineAreasAround(viewPoint->latLng(), radius);
    // Goes by the manager's required kinds, as updates do, and not by tilesForAreas as the plain
    // download does.
    const auto tiles =
        MercatorTileManagerOfflineApp::collectTilesForAreas(areas, manager->requiredKinds());
    addMercatorTileMigrateJob(std::move(manager), tiles, areas, asCallback(callback),
                              std::move(viewPoint), startWithoutQuestion);
}
