#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MapScreenModel.h"
#include "WebMercatorMap.h"
#include "shell/ShellViewPoint.h"

/// What the offline-data screen needs of the engine's offline-data
/// controller (absent engine: `present` false). Lists that cannot be read
/// are none.
class OfflineDataEngine {
public:
    virtual ~OfflineDataEngine() = default;
    virtual bool present() const = 0;
    virtual bool shouldMigrate() = 0;
    virtual void init() = 0;
    virtual void release() = 0;
    virtual std::optional<std::vector<std::int64_t>> installedAreas() = 0;
    virtual std::optional<std::vector<std::int64_t>> toAddAreas() = 0;
    virtual std::optional<std::vector<std::int64_t>> toRemoveAreas() = 0;
    /// Side 0 north, 1 west, 2 south, 3 east.
    virtual std::optional<std::vector<std::int64_t>> tileBorderAreas(int side) = 0;
    virtual std::int64_t installedFileSize() = 0;
    virtual std::int64_t toAddFileSize() = 0;
    /// Why the size of the additions is not known; empty when it is.
    virtual std::string toAddSizeUnknown() { return {}; }
    virtual std::int64_t toRemoveFileSize() = 0;
    virtual bool isDownloading() = 0;
    virtual bool hasSelections() = 0;
    virtual bool hasDownloadTasks() = 0;
    /// False when the tile holds no area the server has data for.
    virtual bool tileTapped(std::int64_t hash) = 0;
    /// Where the server has data: only areas meeting it can be picked.
    virtual void servedAreas(const std::vector<MapRegion>& regions) { (void)regions; }
    virtual void collectSizes() = 0;
    virtual void installSelectedData() = 0;
    virtual shell::LatLng targetViewpointCoords() = 0;
};

/// The screen on which offline areas are chosen on a map covered by a grid
/// of tiles: coloured overlays show what is installed, added and removed,
/// an outline the border of the resulting coverage. Overlays are kept
/// across redraws; only what changed is added or taken off the map.
class OfflineDataModel {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kMinZoom = 2.2, kMaxZoom = 8.0;
    /// The zoom from which the grid's cells hold four areas (grid zoom 7).
    static constexpr double kPickZoom = 4.5;
    static constexpr std::uint32_t kInstalledFill = 0x00C1F626, kToAddFill = 0x00C1F680,
                                   kToRemoveFill = 0xF40F9766, kBorderStroke = 0xF40F97CC,
                                   kGridStroke = 0x808080FF;
    static constexpr float kHintHidden = -72, kHintShown = 8;

    struct Hooks {
        /// Pops the screen and runs the action once the screen below is on
        /// top; empty without a navigation stack.
        std::function<void(std::function<void()> afterPop)> pop;
        /// The panorama's migration prompt.
        std::function<void()> checkDataMigration;
        /// Starts a download batch; its failures arrive as (false, text).
        std::function<void(std::function<void(bool ok, const std::string& message)>)> startDownloads;
        /// Localised text of a key (the key itself without one).
        std::function<std::string(const std::string& key)> text;
        /// Where the content server has data (as on the map screen).
        MapScreenModel::ServedPlace servedPlace;
        /// The computer's own position; none without one.
        std::function<std::optional<MapPoint>()> ownPosition;
    };

    OfflineDataModel(std::shared_ptr<OfflineDataEngine> engine, Hooks hooks);

    static constexpr const char* kTitleKey = "info_offlinedata";

    WebMercatorMap* map() { return map_.get(); }

    void viewDidLoad();
    void viewDidAppear(Clock::time_point now);
    /// Runs the timers that are due.
    void tick(Clock::time_point now);
    /// The map's camera came to rest.
    void cameraIdle() { redraw(); }
    /// A tap on the map at a view point.
    void tapAt(double x, double y, Clock::time_point now);
    void overlayTapped(const std::shared_ptr<MapOverlay>& overlay, Clock::time_point now);
    void updateButtonPressed();
    void viewWillDisappear();
    void viewDidDisappear();

    void redraw();

    /// round(zoom + 2) clamped to 4..7.
    static int gridZoom(double cameraZoom);
    /// Corners of a tile polygon: (south, west), (north - e, west),
    /// (north - e, east - e), (south, east - e).
    static std::vector<MapPoint> tilePolygon(std::int64_t hash);
    /// One side of a tile (0 north, 1 west, 2 south, 3 east); empty otherwise.
    static std::vector<MapPoint> tileSide(std::int64_t hash, int side);
    /// Where the screen opens without a viewpoint: over the served region
    /// nearest the computer's own position (the first one without it), at
    /// a zoom whose grid picks a few areas a click.
    static MapCamera cameraOverRegion(const std::vector<MapRegion>& regions,
                                      const std::optional<MapPoint>& own);

    // What the screen shows.
    bool tapInfoVisible = false;
    float tapInfoTop = kHintHidden;
    std::string tapInfoText;
    std::string newDataText, newDataRemoveValue, newDataAddValue;
    /// Said after a click where the server has no data; empty otherwise.
    std::string refusalText;
    bool updateButtonVisible = false;
    /// The activity indicator: runs from the appearance until a poll finds
    /// the engine not downloading.
    bool activityRunning = false;
    /// A poll found the engine downloading (the indicator alone also runs
    /// before the first poll, when nothing is known yet).
    bool downloading = false;
    bool pollTimerRunning() const { return pollDue_.has_value(); }
    bool collectTimerRunning() const { return collectDue_.has_value(); }
    /// When `tick` next has work: the earlier of the poll and the collection.
    std::optional<Clock::time_point> nextDue() const;

    using OverlayMap = std::map<std::int64_t, std::shared_ptr<MapOverlay>>;
    const OverlayMap& installed() const { return usedTilesInstalled_; }
    const OverlayMap& toAdd() const { return usedTilesToAdd_; }
    const OverlayMap& toRemove() const { return usedTilesToRemove_; }
    const OverlayMap& grid() const { return usedRasterTiles_; }
    const OverlayMap& borders(int side) const { return usedTileBorders_[side]; }

private:
    bool engineThere() const { return engine_ && engine_->present(); }
    std::string text(const std::string& key) const;
    void poll();
    void collect();
    /// Outlines where the server has data, and moves the map over it when
    /// there is no viewpoint to show and the map was not moved meanwhile.
    void showServedPlace();
    using Make = std::function<std::shared_ptr<MapOverlay>(std::int64_t hash)>;
    void reconcile(OverlayMap& overlays, const std::optional<std::vector<std::int64_t>>& hashes,
                   const Make& make);

    std::shared_ptr<OfflineDataEngine> engine_;
    Hooks hooks_;
    std::unique_ptr<WebMercatorMap> map_ = std::make_unique<WebMercatorMap>();
    std::shared_ptr<MapOverlay> marker_;
    std::optional<Clock::time_point> pollDue_, collectDue_;
    std::string loggedUnknown_;
    OverlayMap usedTilesInstalled_, usedTilesToAdd_, usedTilesToRemove_, usedRasterTiles_;
    OverlayMap usedTileBorders_[4];
    /// Expires with this model: answers that come later hold it weakly.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
