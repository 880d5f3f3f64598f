#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/DownloadJob.h"
#include "data/MercatorTileManager.h"

class DownloadController;
class MercatorTileSizeCollectorJob;
class ViewPoint;

/// The engine side of the offline-data screen. The user picks offline areas
/// (zoom-8 tiles) on a map to add or to remove; the controller keeps those
/// selections, works out per tile kind which tiles they add and which they
/// free, has the size collector tell how many bytes the additions take, and
/// on install deletes the deselected areas and hands the selected ones to a
/// download job. The tiles of the areas (up to millions for a coarse tap)
/// are gathered aside: a tap changes the selection at once, and the tile
/// sets, the size collection and the install follow when the gathering is
/// done. Engine (UI) thread only.
class OfflineDataController final : public DownloadJob::Callback {
public:
    /// What the controller needs of the engine root.
    class Host {
    public:
        virtual ~Host() = default;
        virtual std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager() = 0;
        /// The engine's download controller, created on first need.
        virtual DownloadController& downloadController() = 0;
        /// The active screen controller as download callback; may be null.
        virtual DownloadJob::Callback* activeCallback() = 0;
        /// The viewpoint of the active screen controller's current journey;
        /// may be empty.
        virtual std::shared_ptr<ViewPoint> activeJourneyViewPoint() = 0;
        /// Runs `work` off the engine thread, then `done` on it. Without a
        /// worker both run at once, in the call.
        virtual void runAside(std::function<void()> work, std::function<void()> done) {
            work();
            done();
        }
    };

    explicit OfflineDataController(Host& host);
    ~OfflineDataController() override;
    OfflineDataController(const OfflineDataController&) = delete;
    OfflineDataController& operator=(const OfflineDataController&) = delete;

    /// Loads the installed areas and their container sizes and clears every
    /// selection.
    void init();
    /// Forgets everything but the installed size, and ends the size
    /// collector's work so that it never reports to a released controller.
    void release();
    bool isDownloading();

    /// The areas as few tiles as possible: complete quads are merged into
    /// their parent down to zoom 4.
    std::vector<MercatorTile> installedAreas() const;
    std::vector<MercatorTile> toAddAreas() const;
    std::vector<MercatorTile> toRemoveAreas() const;
    /// The areas installed after applying the selection whose neighbour in
    /// the direction (0 north, 1 west, 2 south, 3 east) is not: the outline
    /// of the selection.
    std::vector<MercatorTile> borderTiles(int direction) const;

    /// A tap on a tile of zoom 8 or coarser: areas not yet selected or
    /// installed are selected for adding; when there are none the tapped
    /// areas toggle between kept and removed, and leave the additions.
    /// Finer tiles and tiles outside the world are ignored. Once the
    /// server's regions are known, only the areas meeting them count: a
    /// tile that meets none changes nothing, and the answer is false. The
    /// selection changes at once; the tile sets follow when gathered.
    bool tileTapped(const MercatorTile& tile);
    /// Where the content server has data (its status's regions); none: not
    /// known, and every area may be picked.
    void setServedAreas(std::vector<LatLngBounds> areas) { servedAreas_ = std::move(areas); }
    /// Whether an area meets a served region (more than along an edge), or
    /// no regions are known.
    bool isServed(const MercatorTile& area) const;
    /// Has the size collector find how many bytes the additions take; the
    /// answer arrives through `onDownloadSizeCollected`. While the tile sets
    /// are being gathered, the collection starts once they are.
    void collectSizes();
    /// Whether the tile sets of the last tap are still being gathered.
    bool isGathering() const noexcept { return gathering_ != 0; }
    bool hasDownloadTasks() const;
    bool hasSelections() const { return !toAdd_.empty() || !toRemove_.empty(); }
    /// Deletes the tiles and records of the areas selected for removal (tiles
    /// still needed by a kept or added area stay) and starts the download of
    /// the areas selected for adding, once their tiles are gathered (which
    /// goes on after a `release`).
    void installSelectedData();

    uint64_t installedSize() const noexcept { return installedSize_; }
    uint64_t toAddSize() const noexcept { return toAddSize_; }
    /// Why the size of the additions is not known (the server refused part
    /// of what the collection asked for); empty when it is.
    const std::string& toAddSizeUnknown() const noexcept { return toAddSizeUnknown_; }
    uint64_t toRemoveSize() const noexcept { return toRemoveSize_; }

    const MercatorTileSet& installed() const noexcept { return installed_; }
    const MercatorTileSet& toAdd() const noexcept { return toAdd_; }
    const MercatorTileSet& lastAdded() const noexcept { return lastAdded_; }
    const MercatorTileSet& toRemove() const noexcept { return toRemove_; }
    const MercatorTileSet& target() const noexcept { return target_; }
    const MercatorTileSetsByKind& toAddTiles() const noexcept { return toAddTiles_; }
    const MercatorTileSetsByKind& toRemoveTiles() const noexcept { return toRemoveTiles_; }

    /// Replaces every complete quad of same-zoom tiles by its parent, pass by
    /// pass, while the tiles have at least zoom `lowestMergeZoom` (so the
    /// coarsest tiles have zoom `lowestMergeZoom` - 1). No particular order.
    static std::vector<MercatorTile> compactTiles(const MercatorTileSet& tiles,
                                                  int lowestMergeZoom);

    // DownloadJob::Callback: only the collected size matters here.
    void onDownloadQuestion(uint64_t) override {}
    void onDownloadProgress(uint64_t, uint64_t, float) override {}
    void onDownloadFinished(int, int, std::shared_ptr<ViewPoint>) override {}
    void onDownloadMessage(const std::string&, bool) override {}
    void onDownloadSizeCollected(uint64_t bytes) override {
        toAddSize_ = bytes;
        toAddSizeUnknown_.clear();
    }
    void onDownloadSizeUnknown(const std::string& reason) override {
        toAddSize_ = 0;
        toAddSizeUnknown_ = reason;
    }

private:
    void reloadInstalled();
    /// Gathers aside the tiles the selection adds and frees.
    void updateTileSets();
    std::vector<TileInfo::Type> requiredKinds();

    Host* host_;
    MercatorTileSet installed_;
    MercatorTileSet toAdd_;
    MercatorTileSet lastAdded_;
    MercatorTileSet toRemove_;
    MercatorTileSet target_;
    MercatorTileSetsByKind toAddTiles_;
    MercatorTileSetsByKind toRemoveTiles_;
    std::shared_ptr<MercatorTileSizeCollectorJob> sizeCollector_;
    uint64_t installedSize_ = 0;
    uint64_t toAddSize_ = 0;
    std::string toAddSizeUnknown_;
    uint64_t toRemoveSize_ = 0;
    std::vector<LatLngBounds> servedAreas_;
    /// Counts the taps, inits and releases: a gathering answers only the
    /// selection it was started for.
    uint64_t selectionGeneration_ = 0;
    /// The generation whose tile sets are being gathered; 0 when none.
    uint64_t gathering_ = 0;
    bool collectWhenGathered_ = false;
    /// Gone with the controller: answers arriving later do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
