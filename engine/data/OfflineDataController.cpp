#include "data/OfflineDataController.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "core/EngineSettings.h"
#include "core/FileManager.h"
#include "core/Stopwatch.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/MercatorTileSizeCollectorJob.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"

namespace {

/// Areas are listed to the screen merged down to zoom-4 tiles.
constexpr int kLowestMergeZoom = 5;
constexpr int kAreaZoom = 8;

std::vector<OfflineDataArea> areasOf(const MercatorTileSet& tiles) {
    std::vector<OfflineDataArea> areas;
    areas.reserve(tiles.size());
    for (const MercatorTile& tile : tiles) {
        areas.emplace_back(tile.x(), tile.y(), "");
    }
    return areas;
}

MercatorTileSet setOf(const std::vector<MercatorTile>& tiles) {
    return MercatorTileSet(tiles.begin(), tiles.end());
}

/// Where the panorama goes once the areas are installed when it has no
/// place of its own (a cancelled first start): the middle of their box when
/// one of them holds it, else the middle of the area nearest to it. Once the
/// server names where it has data, the download moves it there.
std::shared_ptr<ViewPoint> viewPointAmid(const MercatorTileSet& areas) {
    if (areas.empty()) {
        return nullptr;
    }
    double west = 180, south = 90, east = -180, north = -90;
    for (const MercatorTile& tile : areas) {
        const LatLngBounds b = tile.bounds();
        west = std::min(west, b.west);
        south = std::min(south, b.south);
        east = std::max(east, b.east);
        north = std::max(north, b.north);
    }
    LatLng middle((south + north) / 2, (west + east) / 2);
    const MercatorTile holder = MercatorTile::fromLatLng(middle, kAreaZoom);
    if (!areas.contains(holder)) {
        const auto distance = [&](const MercatorTile& t) {
            return std::hypot(t.x() - holder.x(), t.y() - holder.y());
        };
        const MercatorTile nearest = *std::min_element(
            areas.begin(), areas.end(),
            [&](const MercatorTile& a, const MercatorTile& b) { return distance(a) < distance(b); });
        const LatLngBounds b = nearest.bounds();
        middle = LatLng((b.south + b.north) / 2, (b.west + b.east) / 2);
    }
    return std::make_shared<ViewPoint>("", EngineSettings::coordinateFormat.get(), middle.latitude,
                                       middle.longitude);
}

/// The tile sets of a selection, gathered off the engine thread: per kind
/// the tiles the additions need beyond the kept areas, and the tiles of the
/// removed areas that nothing kept or added needs.
struct TileSetsGathering {
    std::vector<OfflineDataArea> keepAreas, addAreas, removeAreas;
    std::vector<TileInfo::Type> kinds;
    MercatorTileSetsByKind add, remove;

    void run() {
        try {
            for (TileInfo::Type kind : kinds) {
                const MercatorTileSet keep =
                    setOf(MercatorTileManagerOfflineApp::tilesForAreasOfKind(keepAreas, kind));
                MercatorTileSet& added = add[kind];
                for (const MercatorTile& tile :
                     MercatorTileManagerOfflineApp::tilesForAreasOfKind(addAreas, kind)) {
                    if (!keep.contains(tile)) {
                        added.insert(tile);
                    }
                }
                MercatorTileSet& removed = remove[kind];
                for (const MercatorTile& tile :
                     MercatorTileManagerOfflineApp::tilesForAreasOfKind(removeAreas, kind)) {
                    if (!keep.contains(tile) && !added.contains(tile)) {
                        removed.insert(tile);
                    }
                }
            }
        } catch (const std::exception& e) {
            spdlog::error("offlinedatacontroller: cannot gather the tiles of the selection: {}",
                          e.what());
            add.clear();
            remove.clear();
        }
    }
};

/// What an install needs, gathered off the engine thread: every tile of the
/// added areas, and per kind the tiles of the removed areas that no kept or
/// added area needs.
struct InstallGathering {
    std::vector<OfflineDataArea> keepAreas, addAreas, removeAreas;
    std::vector<TileInfo::Type> kinds;
    MercatorTilesByKind addTiles;
    MercatorTilesByKind doomed;
    bool gathered = false;

    void run() {
        try {
            gather();
            gathered = true;
        } catch (const std::exception& e) {
            spdlog::error("offlinedatacontroller: cannot gather the tiles to install: {}", e.what());
        }
    }

    void gather() {
        addTiles = MercatorTileManagerOfflineApp::collectTilesForAreas(addAreas, kinds);
        if (removeAreas.empty()) {
            return;
        }
        for (TileInfo::Type kind : kinds) {
            const MercatorTileSet keep =
                setOf(MercatorTileManagerOfflineApp::tilesForAreasOfKind(keepAreas, kind));
            const std::vector<MercatorTile> all =
                MercatorTileManagerOfflineApp::tilesForAreasOfKind(removeAreas, kind);
            std::vector<MercatorTile>& out = doomed[kind];
            std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                         [&](const MercatorTile& tile) { return !keep.contains(tile); });
            spdlog::debug("offlinedatacontroller: remove {}: {} -> {}", TileInfo::typeName(kind),
                          all.size(), out.size());
        }
    }
};

/// Removes the deselected areas and starts the download of the added ones.
void install(OfflineDataController::Host& host, const InstallGathering& job,
             const std::shared_ptr<ViewPoint>& amid) {
    const auto manager = host.mercatorTileManager();
    if (!job.removeAreas.empty()) {
        // The area records go first: a failure or a crash part way then
        // leaves tiles without an area (fetched again when wanted), never an
        // area whose tiles are gone. A failure ends the removal here, at the
        // border of this call, and the additions still go ahead.
        try {
            if (const auto store = manager ? manager->offlineDataAreas() : nullptr) {
                for (const OfflineDataArea& area : job.removeAreas) {
                    store->remove(area);
                }
            }
            for (const auto& [kind, doomed] : job.doomed) {
                if (const auto writer = manager ? manager->localTilesWriter(kind) : nullptr) {
                    writer->removeTiles(doomed);
                }
            }
        } catch (const std::exception& e) {
            spdlog::error("offlinedatacontroller: cannot remove areas: {}", e.what());
        }
    }

    // Without a place the panorama would stay blank after the download.
    DownloadJob::Callback* callback = host.activeCallback();
    std::shared_ptr<ViewPoint> viewPoint = callback ? host.activeJourneyViewPoint() : nullptr;
    const bool landing = callback && (!viewPoint || !viewPoint->isValid());
    if (landing) {
        viewPoint = amid;
    }
    host.downloadController().addMercatorTileDownloadJob(manager, job.addTiles, job.addAreas,
                                                           callback, viewPoint, true, landing);
}

/// A tile the map can show: zoom 0 to 8, column and row inside the world.
bool isTappable(const MercatorTile& tile) {
    if (tile.z() < 0 || tile.z() > kAreaZoom) {
        return false;
    }
    const int32_t n = 1 << tile.z();
    return tile.x() >= 0 && tile.x() < n && tile.y() >= 0 && tile.y() < n;
}

}  // namespace

OfflineDataController::OfflineDataController(Host& host) : host_(&host) {}

OfflineDataController::~OfflineDataController() {
    // The download controller may still hold the collector: it must not
    // report to this object once it is gone.
    if (sizeCollector_) {
        sizeCollector_->cancel();
    }
}

std::vector<TileInfo::Type> OfflineDataController::requiredKinds() {
    if (const auto manager = host_->mercatorTileManager()) {
        return manager->requiredKinds();
    }
    return MercatorTileManager::requiredTileTypes(
        false, MercatorTileManager::keptMapSource());
}

void OfflineDataController::init() {
    ++selectionGeneration_;
    gathering_ = 0;
    collectWhenGathered_ = false;
    toAdd_.clear();
    lastAdded_.clear();
    toRemove_.clear();
    target_.clear();
    toAddTiles_.clear();
    toRemoveTiles_.clear();
    toAddSize_ = 0;
    toAddSizeUnknown_.clear();
    toRemoveSize_ = 0;
    reloadInstalled();
    installedSize_ = 0;
    // Without an installed area the stores hold no data, only their own
    // empty tables: nothing is installed.
    if (installed_.empty()) {
        return;
    }
    // The stores write ahead: what a running download stored lies in the
    // log beside the file until a checkpoint moves it in.
    for (TileInfo::Type kind : requiredKinds()) {
        for (const std::string& path :
             {TileInfo::containerPath(kind), TileInfo::containerPath(kind) + "-wal"}) {
            installedSize_ += static_cast<uint64_t>(std::max<int64_t>(0, FileManager::fileSize(path)));
        }
    }
}

void OfflineDataController::reloadInstalled() {
    installed_.clear();
    const auto manager = host_->mercatorTileManager();
    const auto store = manager ? manager->offlineDataAreas() : nullptr;
    if (!store) {
        return;
    }
    for (const OfflineDataArea& area : store->all()) {
        installed_.insert(area.tile);
        target_.insert(area.tile);
    }
}

void OfflineDataController::release() {
    ++selectionGeneration_;
    gathering_ = 0;
    collectWhenGathered_ = false;
    installed_.clear();
    toAdd_.clear();
    lastAdded_.clear();
    toRemove_.clear();
    target_.clear();
    toAddTiles_.clear();
    toRemoveTiles_.clear();
    toAddSize_ = 0;
    toAddSizeUnknown_.clear();
    toRemoveSize_ = 0;
    if (sizeCollector_) {
        sizeCollector_->cancel();
        sizeCollector_.reset();
    }
}

bool OfflineDataController::isDownloading() {
    return host_->downloadController().isDownloading();
}

std::vector<MercatorTile> OfflineDataController::installedAreas() const {
    return compactTiles(installed_, kLowestMergeZoom);
}

std::vector<MercatorTile> OfflineDataController::toAddAreas() const {
    return compactTiles(toAdd_, kLowestMergeZoom);
}

std::vector<MercatorTile> OfflineDataController::toRemoveAreas() const {
    return compactTiles(toRemove_, kLowestMergeZoom);
}

std::vector<MercatorTile> OfflineDataController::borderTiles(int direction) const {
    std::vector<MercatorTile> border;
    for (const MercatorTile& tile : target_) {
        if (!target_.contains(tile.neighbor(direction))) {
            border.push_back(tile);
        }
    }
    return border;
}

std::vector<MercatorTile> OfflineDataController::compactTiles(const MercatorTileSet& tiles,
                                                              int lowestMergeZoom) {
    std::vector<MercatorTile> result;
    if (tiles.empty()) {
        return result;
    }
    int zoom = tiles.begin()->z();
    MercatorTileSet work = tiles;
    while (!work.empty() && zoom >= lowestMergeZoom) {
        MercatorTileSet next;
        for (const MercatorTile& tile : work) {
            const MercatorTile parent = tile.parent();
            const auto children = parent.children();
            const bool complete =
                std::all_of(children.begin(), children.end(),
                            [&](const MercatorTile& c) { return work.contains(c); });
            if (complete) {
                next.insert(parent);
            } else {
                result.push_back(tile);
            }
        }
        work = std::move(next);
        --zoom;
    }
    result.insert(result.end(), work.begin(), work.end());
    return result;
}

bool OfflineDataController::isServed(const MercatorTile& area) const {
    if (servedAreas_.empty()) {
        return true;
    }
    const LatLngBounds a = area.bounds();
    return std::any_of(servedAreas_.begin(), servedAreas_.end(), [&](const LatLngBounds& b) {
        return std::max(a.west, b.west) < std::min(a.east, b.east) &&
               std::max(a.south, b.south) < std::min(a.north, b.north);
    });
}

bool OfflineDataController::tileTapped(const MercatorTile& tapped) {
    if (!isTappable(tapped)) {
        spdlog::debug("offlinedatacontroller: tap on {} ignored", tapped.toString("/"));
        return true;
    }
    const Stopwatch stopwatch(true);
    std::vector<MercatorTile> tiles = tapped.descendantsAtZoom(kAreaZoom);
    // Areas the server has no data for would only be downloaded in vain
    // (their archives are missing, and so would be their sizes).
    std::erase_if(tiles, [&](const MercatorTile& tile) { return !isServed(tile); });
    if (tiles.empty()) {
        spdlog::info("offlinedatacontroller: {} holds no area the server has data for",
                     tapped.toString("/"));
        return false;
    }
    std::vector<MercatorTile> fresh;
    for (const MercatorTile& tile : tiles) {
        if (!installed_.contains(tile) && !toAdd_.contains(tile)) {
            fresh.push_back(tile);
        }
    }
    const bool adding = !fresh.empty();
    if (adding) {
        lastAdded_.clear();
        for (const MercatorTile& tile : fresh) {
            toRemove_.erase(tile);
            toAdd_.insert(tile);
            lastAdded_.insert(tile);
        }
    } else {
        for (const MercatorTile& tile : tiles) {
            if (installed_.contains(tile)) {
                if (!toRemove_.erase(tile)) {
                    toRemove_.insert(tile);
                }
            }
            toAdd_.erase(tile);
        }
    }
    updateTileSets();
    spdlog::debug("offlinedatacontroller: installed: {}, toadd: {}, toremove: {}, answered in {}",
                  installed_.size(), toAdd_.size(), toRemove_.size(), stopwatch.elapsedText());
    return true;
}

void OfflineDataController::updateTileSets() {
    const auto job = std::make_shared<TileSetsGathering>();
    target_.clear();
    for (const MercatorTile& tile : installed_) {
        if (!toRemove_.contains(tile)) {
            job->keepAreas.emplace_back(tile.x(), tile.y(), "");
            target_.insert(tile);
        }
    }
    target_.insert(toAdd_.begin(), toAdd_.end());
    job->addAreas = areasOf(toAdd_);
    job->removeAreas = areasOf(toRemove_);
    job->kinds = requiredKinds();

    const uint64_t generation = ++selectionGeneration_;
    gathering_ = generation;
    host_->runAside([job] { job->run(); },
                    [this, job, generation, alive = std::weak_ptr<int>(alive_)] {
                        // A later tap, or the screen gone, has made it stale.
                        if (alive.expired() || generation != selectionGeneration_) {
                            return;
                        }
                        gathering_ = 0;
                        toAddTiles_ = std::move(job->add);
                        toRemoveTiles_ = std::move(job->remove);
                        if (std::exchange(collectWhenGathered_, false)) {
                            collectSizes();
                        }
                    });
}

void OfflineDataController::collectSizes() {
    if (gathering_ != 0) {
        collectWhenGathered_ = true;
        return;
    }
    if (toAddTiles_.empty()) {
        return;
    }
    spdlog::debug("offlinedatacontroller: collect data sizes");
    const auto manager = host_->mercatorTileManager();
    toRemoveSize_ = 0;
    for (TileInfo::Type kind : requiredKinds()) {
        const auto writer = manager ? manager->localTilesWriter(kind) : nullptr;
        const auto tiles = toRemoveTiles_.find(kind);
        if (!writer || tiles == toRemoveTiles_.end()) {
            continue;
        }
        for (const MercatorTile& tile : tiles->second) {
            toRemoveSize_ += static_cast<uint64_t>(std::max<int64_t>(0, writer->tileSize(tile)));
        }
    }

    DownloadController& downloads = host_->downloadController();
    const bool collectorIsCurrent = sizeCollector_ && downloads.job() == sizeCollector_;
    if (!collectorIsCurrent && downloads.isDownloading()) {
        // The shell fetches the current job's requests only: taking its place
        // would abandon a running download, and queueing behind it would never
        // be answered. The sizes are asked for again at the next tap.
        spdlog::info("offlinedatacontroller: download in progress, sizes not collected");
        return;
    }
    if (!sizeCollector_) {
        sizeCollector_ =
            std::make_shared<MercatorTileSizeCollectorJob>(&downloads, manager, this, true);
    }
    if (!collectorIsCurrent) {
        downloads.addDownloadJob(sizeCollector_);
    }
    sizeCollector_->collect(toAddTiles_);
}

bool OfflineDataController::hasDownloadTasks() const {
    return sizeCollector_ && sizeCollector_->hasTasks();
}

void OfflineDataController::installSelectedData() {
    const auto job = std::make_shared<InstallGathering>();
    job->addAreas = areasOf(toAdd_);
    job->removeAreas = areasOf(toRemove_);
    for (const MercatorTileSet* set : {&toAdd_, &installed_}) {
        for (const MercatorTile& tile : *set) {
            if (!toRemove_.contains(tile)) {
                job->keepAreas.emplace_back(tile.x(), tile.y(), "");
            }
        }
    }
    job->kinds = requiredKinds();
    std::shared_ptr<ViewPoint> amid = viewPointAmid(toAdd_);
    host_->runAside([job] { job->run(); },
                    [this, job, amid = std::move(amid), alive = std::weak_ptr<int>(alive_)] {
                        if (!alive.expired()) {
                            if (job->gathered) {
                                install(*host_, *job, amid);
                            }
                        }
                    });
}
