// The photo browser's index, the download tasks the shell performs, tile
// updates and migration, and the offline-area selection.

#include <spdlog/spdlog.h>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/BridgeOfflineHost.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/PhotoBrowser.h"
#include "controllers/ScreenController.h"
#include "core/MainApp.h"
#include "data/DownloadController.h"
#include "data/DownloadControllerApp.h"
#include "data/DownloadTask.h"
#include "data/MercatorTileManager.h"
#include "data/MercatorTileUpdateJob.h"
#include "data/OfflineDataController.h"
#include "data/TileInfo.h"

namespace bridge {

// The host keeps a reference to the bridge, not a copy, so the bridge must outlive it.
// offlineController() passes the bridge that also owns the host.
OfflineHost::OfflineHost(const MainController_Bridge& bridge) : bridge_(bridge) {}

// The manager is fetched from the engine root at each call, so the host holds no pointer of its
// own that could go stale.
std::shared_ptr<MercatorTileManagerOffline> OfflineHost::mercatorTileManager() {
    return bridge_._mainCtrl()->mercatorTileManager();
}

DownloadController& OfflineHost::downloadController() {
    const auto downloads = std::dynamic_pointer_cast<DownloadController>(
        bridge_._mainCtrl()->ensureDownloadController());
    // The method returns a reference and so cannot answer "none"; a missing controller, or one of
    // another type, ends in an exception here instead of a null dereference below.
    if (!downloads)
        throw std::logic_error("bridge: the engine has no download controller");
    return *downloads;
}

// The screen shown now is offered as the receiver of download events. With no screen shown, a null
// pointer goes into asCallback.
DownloadJob::Callback* OfflineHost::activeCallback() {
    const auto main = bridge_._mainCtrl();
    return DownloadControllerApp::asCallback(main->activeController().get());
}

// Gives the journey target of the screen shown now, and null when no screen is shown.
std::shared_ptr<ViewPoint> OfflineHost::activeJourneyViewPoint() {
    const auto main = bridge_._mainCtrl();
    const auto active = main->activeController();
    return active ? active->journeyTarget() : nullptr;
}

// Hands `work` to aside_ and, once it has returned, posts `done` to the engine's task queue, so
// `done` never starts before `work` has finished. If the engine is gone by then, `done` is
// dropped. The lambda is mutable because std::move on a captured value of a const closure would
// copy it. It also captures `this`, so the host has to live until the task has run.
void OfflineHost::runAside(std::function<void()> work, std::function<void()> done) {
    aside_.run([this, work = std::move(work), done = std::move(done)]() mutable {
        work();
        if (const auto main = bridge_._mainCtrl())
            main->taskQueue().post(std::move(done));
    });
}

}  // namespace bridge

namespace {

/// The engine root's download controller, made on first need.
std::shared_ptr<DownloadController> downloadsOf(MainApp& main) {
    // The engine hands out a more general pointer; the cast yields an empty one if the object is
    // of another type, which is why the callers below test the result.
    return std::dynamic_pointer_cast<DownloadController>(main.ensureDownloadController());
}

// Tiles cross the bridge as 64-bit hashes, in the order of the input. offlineController_tileTapped
// goes the other way and turns a hash back into a tile.
std::vector<std::int64_t> hashesOf(const std::vector<MercatorTile>& tiles) {
    std::vector<std::int64_t> hashes;
    hashes.reserve(tiles.size());
    for (const auto& tile : tiles)
        hashes.push_back(tile.hash());
    return hashes;
}

}  // namespace

// ---- photo browser -------------------------------------------------------------------------

void MainController_Bridge::photobrowser_loadFiles(const std::string& folder) {
    // photoMutex_ guards photoBrowser_ in every photobrowser_ method. Each call takes the lock for
    // itself, so a count read in one call may be out of date in the next if another thread loads a
    // folder in between.
    std::lock_guard<std::mutex> lock(photoMutex_);
    photoBrowser_->loadFiles(folder);
}

std::int32_t MainController_Bridge::photobrowser_nrOfSections() {
    std::lock_guard<std::mutex> lock(photoMutex_);
    return photoBrowser_->sectionCount();
}

BridgeString MainController_Bridge::photobrowser_sectionName(std::int32_t section) {
    std::lock_guard<std::mutex> lock(photoMutex_);
    // The lookup and the naming happen under one lock, so the section found cannot be replaced
    // before its name is read.
    const auto found = photoBrowser_->section(section);
    if (!found)
        return std::nullopt;
    return photoBrowser_->sectionName(*found);
}

std::int32_t MainController_Bridge::photobrowser_nrOfItems(std::int32_t section) {
    std::lock_guard<std::mutex> lock(photoMutex_);
    return photoBrowser_->itemCount(section);
}

// An index pair without an item gives nullopt here, whereas photobrowser_jsonImageFilename answers
// the same case with an empty string.
BridgeString MainController_Bridge::photobrowser_itemImageFilename(std::int32_t section,
                                                                   std::int32_t itemindex) {
    std::lock_guard<std::mutex> lock(photoMutex_);
    const auto item = photoBrowser_->item(section, itemindex);
    if (!item)
        return std::nullopt;
    return item->imageFileName;
}

std::string MainController_Bridge::photobrowser_jsonImageFilename(std::int32_t section,
                                                                  std::int32_t itemindex) {
    std::lock_guard<std::mutex> lock(photoMutex_);
    const auto item = photoBrowser_->item(section, itemindex);
    return item ? item->jsonFileName : std::string();
}

// Runs the count over the folder and stores nothing in the bridge; the two stats getters below
// read their figures from the same photo browser, so call this before them.
void MainController_Bridge::photobrowser_collectStats(const std::string& folder) {
    std::lock_guard<std::mutex> lock(photoMutex_);
    photoBrowser_->collectStats(folder);
}

std::int32_t MainController_Bridge::photobrowser_statsPhotosCount() {
    std::lock_guard<std::mutex> lock(photoMutex_);
    return photoBrowser_->photoCount();
}

std::int64_t MainController_Bridge::photobrowser_statsPhotosSize() {
    std::lock_guard<std::mutex> lock(photoMutex_);
    return photoBrowser_->photosSize();
}

// ---- downloads -----------------------------------------------------------------------------

void MainController_Bridge::downloadController_initDownload() {
    // Like the other download methods here, this does nothing when the engine has no controller of
    // the expected type.
    if (const auto downloads = downloadsOf(*_mainCtrl()))
        downloads->initDownload();
}

bool MainController_Bridge::downloadController_hasDownloadTasks() {
    const auto downloads = downloadsOf(*_mainCtrl());
    return downloads && downloads->hasDownloadTasks();
}

// Takes the next task from the engine and flattens it for the shell: id, URL path and range text.
// The shell passes the id back to the succeeded or failed handler, which is how the result finds
// its task. nullopt means that there was no task to take or no controller.
std::optional<DownloadTask_Bridge> MainController_Bridge::downloadController_popDownloadTask() {
    const auto downloads = downloadsOf(*_mainCtrl());
    const auto task = downloads ? downloads->popDownloadTask() : nullptr;
    if (!task)
        return std::nullopt;
    DownloadTask_Bridge result;
    result.setTaskid(task->id);
    result.setUrlpath(task->urlPath());
    result.setHttpheaderrange(task->rangeText());
    return result;
}

// The shell's bytes go on as pointer and length, together with the id from
// downloadController_popDownloadTask and the status code.
void MainController_Bridge::downloadController_handleDownloadTaskSucceeded(
    std::int32_t taskId, std::span<const std::uint8_t> data, std::int32_t statuscode) {
    if (const auto downloads = downloadsOf(*_mainCtrl()))
        downloads->handleTaskSucceeded(taskId, ByteView{data.data(), data.size()}, statuscode);
}

// The three separate error values are packed into one TransferError, in the order curl code, HTTP
// status, text.
void MainController_Bridge::downloadController_handleDownloadTaskFailed(std::int32_t taskId,
                                                                        std::int32_t curlCode,
                                                                        std::int32_t httpStatus,
                                                                        const std::string& error) {
    if (const auto downloads = downloadsOf(*_mainCtrl()))
        downloads->handleTaskFailed(taskId, TransferError{curlCode, httpStatus, error});
}

void MainController_Bridge::downloadController_cancelDownloads() {
    if (const auto downloads = downloadsOf(*_mainCtrl()))
        downloads->cancelDownloads();
}

void MainController_Bridge::downloadController_noInternetConnection() {
    if (const auto downloads = downloadsOf(*_mainCtrl()))
        downloads->noInternetConnection();
}

void MainController_Bridge::downloadController_cannotResolveCDN() {
    if (const auto downloads = downloadsOf(*_mainCtrl()))
        downloads->cannotResolveCDN();
}

void MainController_Bridge::downloadController_contentServerTimedOut() {
    if (const auto downloads = downloadsOf(*_mainCtrl()))
        downloads->contentServerTimedOut();
}

void MainController_Bridge::downloadController_servedAreas(const std::vector<BridgeBounds>& areas) {
    const auto downloads = downloadsOf(*_mainCtrl());
    if (!downloads)
        return;
    // The bounds are built in the order west, south, east, north, so longitude comes before
    // latitude: an area from 5 to 11 east and 45 to 48 north becomes (5, 45, 11, 48). Swapping the
    // middle values would compile and give a wrong region.
    std::vector<LatLngBounds> regions;
    regions.reserve(areas.size());
    for (const BridgeBounds& b : areas)
        regions.emplace_back(b.west, b.south, b.east, b.north);
    downloads->servedAreas(regions);
}

// ---- data ----------------------------------------------------------------------------------

void MainController_Bridge::dataController_updateTiles() { _mainCtrl()->updateTiles(); }

void MainController_Bridge::dataController_migrateData() { _mainCtrl()->migrateData(); }

bool MainController_Bridge::dataController_shouldMigrate() { return shouldMigrateData(); }

std::vector<std::int64_t> MainController_Bridge::dataController_allInstalledMetTiles() {
    // Without a tile manager the answer is an empty list, the same as with a manager that has no
    // tiles of this type.
    const auto manager = _mainCtrl()->mercatorTileManager();
    return manager ? hashesOf(manager->allTiles(TileInfo::Met)) : std::vector<std::int64_t>();
}

// ---- offline areas -------------------------------------------------------------------------

OfflineDataController& MainController_Bridge::offlineController() {
    // Built on first use and then reused, so every offlineController_ method can call this without
    // checking for null. The host has to be created first, because the controller is constructed
    // with a reference to it.
    if (!offlineController_) {
        offlineHost_ = std::make_unique<bridge::OfflineHost>(*this);
        offlineController_ = std::make_unique<OfflineDataController>(*offlineHost_);
    }
    return *offlineController_;
}

// If this is the first offline call, it also builds the host and the controller before init()
// runs.
void MainController_Bridge::offlineController_init() { offlineController().init(); }

// Releases what the controller holds through its own release(); the controller object itself stays
// in offlineController_ and is reused by later calls.
void MainController_Bridge::offlineController_release() { offlineController().release(); }

bool MainController_Bridge::offlineController_isDownloading() {
    return offlineController().isDownloading();
}

std::vector<std::int64_t> MainController_Bridge::offlineController_installedOfflineDataAreas() {
    return hashesOf(offlineController().installedAreas());
}

std::vector<std::int64_t> MainController_Bridge::offlineController_toAddOfflineDataAreas() {
    return hashesOf(offlineController().toAddAreas());
}

std::vector<std::int64_t> MainController_Bridge::offlineController_toRemoveOfflineDataAreas() {
    return hashesOf(offlineController().toRemoveAreas());
}

std::vector<std::int64_t> MainController_Bridge::offlineController_tileBorderAreas(
    std::uint64_t direction) {
    // Directions 0 to 3 are accepted. The test comes before the narrowing to int, so a large value
    // cannot wrap into the valid range: 4294967296 is refused here, while its low 32 bits alone
    // would read as 0.
    if (direction > 3)
        return {};
    return hashesOf(offlineController().borderTiles(static_cast<int>(direction)));
}

std::int64_t MainController_Bridge::offlineController_installedFileSize() {
    // Sizes leave the bridge as signed 64-bit numbers, so the engine's value is converted here and
    // in the two size getters below.
    return static_cast<std::int64_t>(offlineController().installedSize());
}

std::int64_t MainController_Bridge::offlineController_toAddFileSize() {
    return static_cast<std::int64_t>(offlineController().toAddSize());
}

std::string MainController_Bridge::offlineController_toAddSizeUnknown() {
    return offlineController().toAddSizeUnknown();
}

std::int64_t MainController_Bridge::offlineController_toRemoveFileSize() {
    return static_cast<std::int64_t>(offlineController().toRemoveSize());
}

// Expects a hash as handed out by the area lists above, since fromHash has to rebuild the tile
// from that number alone.
bool MainController_Bridge::offlineController_tileTapped(std::int64_t tileHash) {
    return offlineController().tileTapped(MercatorTile::fromHash(tileHash));
}

// Same conversion and same order of bounds as downloadController_servedAreas, but the finished
// list is moved into the offline controller. The two controllers are told separately: calling one
// method does not inform the other. An empty list is passed on as such.
void MainController_Bridge::offlineController_servedAreas(const std::vector<BridgeBounds>& areas) {
    std::vector<LatLngBounds> regions;
    regions.reserve(areas.size());
    for (const BridgeBounds& b : areas)
        regions.emplace_back(b.west, b.south, b.east, b.north);
    offlineController().setServedAreas(std::move(regions));
}

void MainController_Bridge::offlineController_collectSizes() {
    offlineController().collectSizes();
}

bool MainController_Bridge::offlineController_hasDownloadTasks() {
    return offlineController().hasDownloadTasks();
}

bool MainController_Bridge::offlineController_hasSelections() {
    return offlineController().hasSelections();
}

// Acts on the selection that the controller has gathered, for example through
// offlineController_tileTapped; offlineController_hasSelections tells whether there is one.
void MainController_Bridge::offlineController_installSelectedData() {
    offlineController().installSelectedData();
}
