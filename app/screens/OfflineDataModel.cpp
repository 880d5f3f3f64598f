/*
 * Mirrors an engine's tile lists onto a map and turns clicks on the grid into selections.
 * Appearance starts a one-second poll and asks where data is served; a tap goes to the engine, and
 * redraw then brings the overlays, keyed by tile hash, in line with the engine's lists. The timers
 * are two optional deadlines that tick runs, an empty one being stopped. The calls follow the
 * screen's life: load, appear, disappear. The map is destroyed when the screen starts to
 * disappear, so answers and redraws that come later test map_ first.
 */
#include "OfflineDataModel.h"

#include <algorithm>
#include <cmath>

#include "MapScreenModel.h"
#include "app/Common/bridge/BridgeValues.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "shell/FileUtils.h"

namespace {

constexpr auto kPollPeriod = std::chrono::seconds(1);
constexpr auto kCollectDelay = std::chrono::seconds(1);
// In degrees, roughly one metre of latitude: too little to see, enough to part neighbours.
constexpr double kEdge = 0.00001;

struct Bounds {
    double west, south, east, north;
};

Bounds boundsOf(std::int64_t hash) {
    // The rectangle's y is its southern edge, so adding the height leads north.
    const BridgeRect rect = MercatorTile_Bridge::initFromHash(hash).bounds();
    return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

std::shared_ptr<MapOverlay> polygon(std::int64_t hash, std::uint32_t fill, std::uint32_t stroke,
                                    float width, int z, bool tappable) {
    auto overlay = std::make_shared<MapOverlay>();
    overlay->kind = MapOverlay::Kind::polygon;
    overlay->points = OfflineDataModel::tilePolygon(hash);
    overlay->fill = fill;
    overlay->stroke = stroke;
    overlay->strokeWidth = width;
    overlay->zIndex = z;
    overlay->tappable = tappable;
    return overlay;
}

}  // namespace

OfflineDataModel::OfflineDataModel(std::shared_ptr<OfflineDataEngine> engine, Hooks hooks)
    : engine_(std::move(engine)), hooks_(std::move(hooks)) {}

std::string OfflineDataModel::text(const std::string& key) const {
    return hooks_.text ? hooks_.text(key) : key;
}

// Zoom 4.5 gives 6.5 and rounds to 7; the map's lowest zoom 2.2 gives 4.2 and so 4; its highest,
// 8, is held at 7.
int OfflineDataModel::gridZoom(double cameraZoom) {
    // Clamped first, then rounded with halves going up.
    return static_cast<int>(std::floor(std::clamp(cameraZoom + 2.0, 4.0, 7.0) + 0.5));
}

std::vector<MapPoint> OfflineDataModel::tilePolygon(std::int64_t hash) {
    const Bounds b = boundsOf(hash);
    // Neighbouring polygons must not share an edge.
    return {{b.south, b.west},
            {b.north - kEdge, b.west},
            {b.north - kEdge, b.east - kEdge},
            {b.south, b.east - kEdge}};
}

// Unlike tilePolygon this keeps the exact edges, so border lines of adjoining tiles meet without a
// gap.
std::vector<MapPoint> OfflineDataModel::tileSide(std::int64_t hash, int side) {
    const Bounds b = boundsOf(hash);
    switch (side) {
    case 0: return {{b.north, b.west}, {b.north, b.east}};
    case 1: return {{b.south, b.west}, {b.north, b.west}};
    case 2: return {{b.south, b.west}, {b.south, b.east}};
    case 3: return {{b.south, b.east}, {b.north, b.east}};
    default:
        MainController_Bridge::log_error("app: createline enum out of range");
        return {};
    }
}

// Puts placeholder texts up until the first poll replaces them. The map is used unchecked here, so
// this must run before viewWillDisappear drops it.
void OfflineDataModel::viewDidLoad() {
    map_->setMapType(MapType::terrain);
    map_->setZoomLimits(kMinZoom, kMaxZoom);
    tapInfoVisible = false;
    tapInfoText = text("offlinedata_tap_on_area");
    newDataText = text("please_wait");
    newDataRemoveValue.clear();
    newDataAddValue.clear();
    updateButtonVisible = false;
    if (engineThere()) {
        const shell::LatLng target = engine_->targetViewpointCoords();
        if (MapScreenModel::isValid(target.latitude, target.longitude))
            map_->moveCamera({target.latitude, target.longitude, 6});
    }
}

void OfflineDataModel::viewDidAppear(Clock::time_point now) {
    // A pending migration closes the screen at once. The prompt is handed over as the action after
    // the pop, and neither the engine's init nor the poll is started.
    if (engineThere() && engine_->shouldMigrate()) {
        if (hooks_.pop)
            hooks_.pop(hooks_.checkDataMigration);
        return;
    }
    tapInfoVisible = true;
    tapInfoTop = kHintShown;
    // The redraw below reads the engine's lists, so init comes first.
    if (engineThere())
        engine_->init();
    redraw();
    // The first poll is a full period away; until then the caption asks to wait and the indicator
    // runs.
    pollDue_ = now + kPollPeriod;
    activityRunning = true;
    showServedPlace();
}

void OfflineDataModel::showServedPlace() {
    MapScreenModel::askServedPlace(hooks_.servedPlace, map_.get(), alive_,
                                   [this](const std::vector<MapRegion>& regions, const MapCamera&,
                                          bool moved) {
        // The model may still live while its map is already gone, since viewWillDisappear drops
        // only the map.
        if (!map_)
            return;
        // The engine learns the served regions even when the camera then stays where it is.
        if (engineThere())
            engine_->servedAreas(regions);
        // A viewpoint's place, or the person's own move meanwhile, wins.
        const shell::LatLng target = engineThere() ? engine_->targetViewpointCoords()
                                                   : shell::LatLng{NAN, NAN};
        if (!moved && !MapScreenModel::isValid(target.latitude, target.longitude))
            map_->moveCamera(cameraOverRegion(
                regions, hooks_.ownPosition ? hooks_.ownPosition() : std::nullopt));
        redraw();
    });
}

MapCamera OfflineDataModel::cameraOverRegion(const std::vector<MapRegion>& regions,
                                             const std::optional<MapPoint>& own) {
    // With no region known the camera shows the world from as far out as the limits allow.
    if (regions.empty())
        return {0, 0, kMinZoom};
    const auto middle = [](const MapRegion& r) {
        return MapPoint{(r.farLeft.latitude + r.nearRight.latitude) / 2,
                        (r.farLeft.longitude + r.nearRight.longitude) / 2};
    };
    const MapRegion* chosen = &regions.front();
    if (own) {
        // Degrees, with the longitude's shrinking towards the poles: only
        // which region is nearest matters.
        const auto distance = [&](const MapRegion& r) {
            const MapPoint m = middle(r);
            // At latitude 60 the cosine is 0.5, so 10 degrees of longitude count as 5 degrees of
            // latitude.
            return std::hypot(m.latitude - own->latitude,
                              (m.longitude - own->longitude) * std::cos(own->latitude * M_PI / 180));
        };
        // The comparison is strict, so of equally near regions the earlier one stays chosen.
        for (const MapRegion& region : regions)
            if (distance(region) < distance(*chosen))
                chosen = &region;
    }
    // The far left corner is the north-west one and the near right the south-east, which gives the
    // order west, south, east, north.
    MapCamera camera = MapScreenModel::cameraOver(chosen->farLeft.longitude,
                                                  chosen->nearRight.latitude,
                                                  chosen->nearRight.longitude,
                                                  chosen->farLeft.latitude);
    // The whole region in sight, but never so far out that a click picks
    // hundreds of areas: from zoom 4.5 on the grid's cells hold four.
    camera.zoom = std::clamp(camera.zoom, kPickZoom, kMaxZoom);
    return camera;
}

void OfflineDataModel::tick(Clock::time_point now) {
    if (pollDue_ && now >= *pollDue_) {
        // Counted from now rather than from the missed deadline: a poll due at 10 s but ticked at
        // 13.4 s runs once and is next due at 14.4 s, with no burst to catch up.
        pollDue_ = now + kPollPeriod;
        poll();
    }
    if (collectDue_ && now >= *collectDue_) {
        // The collection is a one-shot; only another accepted tap sets it again.
        collectDue_.reset();
        collect();
    }
}

// Empty when both timers are stopped, so there is then nothing to wake up for.
std::optional<OfflineDataModel::Clock::time_point> OfflineDataModel::nextDue() const {
    if (pollDue_ && collectDue_)
        return std::min(*pollDue_, *collectDue_);
    return pollDue_ ? pollDue_ : collectDue_;
}

// Moves overlays that stay into a new map, makes the absent ones and takes the rest off. With 1
// and 2 shown and the list 2, 3, 3, the overlay of 2 is kept, 3 is made once and 1 is removed. A
// kept overlay is not made anew, so its look may depend on nothing but the hash and the list it
// belongs to.
void OfflineDataModel::reconcile(OverlayMap& overlays,
                                 const std::optional<std::vector<std::int64_t>>& hashes,
                                 const Make& make) {
    // No list at all leaves the overlays as they are, while an empty list removes them all.
    if (!hashes || !map_)
        return;
    OverlayMap next;
    for (std::int64_t hash : *hashes) {
        // A repeated hash would find its old entry already moved and put a second overlay on the
        // map that no entry keeps, so nothing could remove it.
        if (next.contains(hash))
            continue;
        if (auto old = overlays.find(hash); old != overlays.end()) {
            next.emplace(hash, std::move(old->second));
            // Whatever is left in the old map after the loop is exactly what has to go.
            overlays.erase(old);
        } else {
            auto overlay = make(hash);
            map_->add(overlay);
            next.emplace(hash, std::move(overlay));
        }
    }
    for (auto& [hash, overlay] : overlays)
        map_->remove(overlay);
    overlays = std::move(next);
}

void OfflineDataModel::redraw() {
    if (!map_ || !engineThere())
        return;
    const shell::LatLng target = engine_->targetViewpointCoords();
    // One viewpoint marker, moved rather than piled up on every redraw.
    if (marker_) {
        map_->remove(marker_);
        marker_.reset();
    }
    if (MapScreenModel::isValid(target.latitude, target.longitude)) {
        marker_ = std::make_shared<MapOverlay>();
        marker_->kind = MapOverlay::Kind::marker;
        marker_->points = {{target.latitude, target.longitude}};
        marker_->icon = "dot_pink";
        map_->add(marker_);
    }
    const MapRegion region = map_->visibleRegion();
    reconcile(usedTilesInstalled_, engine_->installedAreas(),
              [](std::int64_t h) { return polygon(h, kInstalledFill, 0, 0, 11, false); });
    reconcile(usedTilesToAdd_, engine_->toAddAreas(),
              [](std::int64_t h) { return polygon(h, kToAddFill, 0, 0, 11, false); });
    reconcile(usedTilesToRemove_, engine_->toRemoveAreas(),
              [](std::int64_t h) { return polygon(h, kToRemoveFill, 0, 0, 11, false); });
    // Each side has its own map because one tile can have borders on several sides, and a single
    // map holds one overlay per hash.
    for (int side = 0; side < 4; ++side)
        reconcile(usedTileBorders_[side], engine_->tileBorderAreas(side), [side](std::int64_t h) {
            auto line = std::make_shared<MapOverlay>();
            line->kind = MapOverlay::Kind::polyline;
            line->points = tileSide(h, side);
            line->stroke = kBorderStroke;
            line->strokeWidth = 4;
            line->zIndex = 12;
            return line;
        });
    // The grid covers just the visible part. A tile's bounds come from its hash alone, so a new
    // grid zoom means new hashes and replaces the whole grid.
    const int zoom = gridZoom(map_->camera().zoom);
    reconcile(usedRasterTiles_,
              MercatorTile_Bridge::_tiles(zoom, region.farLeft.longitude,
                                          region.nearRight.latitude, region.nearRight.longitude,
                                          region.farLeft.latitude),
              [](std::int64_t h) {
                  auto tile = polygon(h, 0, kGridStroke, 1, 13, true);
                  // Only grid tiles carry their hash, and overlayTapped needs it to know which
                  // tile was meant.
                  tile->tile = h;
                  return tile;
              });
}

void OfflineDataModel::tapAt(double x, double y, Clock::time_point now) {
    if (map_)
        if (auto overlay = map_->hit(x, y))
            overlayTapped(overlay, now);
}

// Markers and lines are ignored. A polygon without a tile hash hides the hint and clears the
// refusal but selects nothing.
void OfflineDataModel::overlayTapped(const std::shared_ptr<MapOverlay>& overlay,
                                     Clock::time_point now) {
    if (!overlay || overlay->kind != MapOverlay::Kind::polygon)
        return;
    tapInfoTop = kHintHidden;
    refusalText.clear();
    if (overlay->tile && engineThere()) {
        // Each accepted tap pushes the collection back: taps at 0, 0.5 and 0.9 s lead to one
        // collection at 1.9 s. A refused tap leaves a pending one alone.
        if (engine_->tileTapped(*overlay->tile))
            collectDue_ = now + kCollectDelay;
        else
            refusalText = text("offlinedata_not_served");
    }
    redraw();
}

// Sizes are collected before the engine is asked for download tasks. The result handler captures
// nothing of the model, so it may be called after the screen has closed.
void OfflineDataModel::collect() {
    if (!engineThere())
        return;
    engine_->collectSizes();
    if (engine_->hasDownloadTasks() && hooks_.startDownloads)
        hooks_.startDownloads([](bool ok, const std::string& message) {
            if (!ok)
                MainController_Bridge::log_error("app: " + message);
        });
}

void OfflineDataModel::poll() {
    if (!engineThere())
        return;
    const std::int64_t installed = engine_->installedFileSize();
    const std::int64_t add = engine_->toAddFileSize();
    const std::string addUnknown = engine_->toAddSizeUnknown();
    const std::int64_t remove = engine_->toRemoveFileSize();
    // From the first poll on the indicator follows the engine, so it stops here unless a download
    // is running.
    activityRunning = engine_->isDownloading();
    downloading = activityRunning;
    // The engine counts the stores of installed areas only: with none, the
    // empty stores' own bytes are no data.
    const std::string installedText =
        installed > 0 ? text("download_installeddata") + " " + Formatter::byteSizeRounded(installed)
                      : text("download_noinstalleddata");
    // Additions decide the caption when there are removals too, and both figures are then shown.
    // With no additions and some bytes to remove, the caption is the removal's and the added value
    // stays empty.
    if (engine_->hasSelections()) {
        // Until the sizes of a selection are known the installed figure
        // stays: a caption that vanished on a tap told nothing.
        if (add > 0 || !addUnknown.empty())
            newDataText = text("download_newdata");
        else if (remove > 0)
            newDataText = text("offlinedata_remove") + ":";
        else
            newDataText = installedText;
        newDataRemoveValue = remove > 0 ? "-" + Formatter::byteSize(remove) : "";
        // A size the server refused part of would read as nothing. The
        // refusal's status and path are for the log, not for the person.
        if (!addUnknown.empty() && addUnknown != loggedUnknown_) {
            MainController_Bridge::log_warn("app: download size unknown: " + addUnknown);
            loggedUnknown_ = addUnknown;
        }
        // An unknown size takes precedence over a positive figure, which might be only part of the
        // sum.
        newDataAddValue = !addUnknown.empty() ? "+? (" + text("download_size_unknown") + ")"
                          : add > 0           ? "+" + Formatter::byteSize(add)
                                              : "";
        updateButtonVisible = true;
    } else {
        newDataText = installedText;
        newDataRemoveValue.clear();
        newDataAddValue.clear();
        updateButtonVisible = false;
    }
}

// Stops both timers so that no poll or collection runs between the press and the pop.
void OfflineDataModel::updateButtonPressed() {
    pollDue_.reset();
    collectDue_.reset();
    if (map_)
        map_->clear();
    // The map has just dropped its overlays, so these records must go too: reconcile would
    // otherwise take the tiles for shown and never add them again.
    usedTilesInstalled_.clear();
    usedTilesToAdd_.clear();
    usedTilesToRemove_.clear();
    usedRasterTiles_.clear();
    for (auto& side : usedTileBorders_)
        side.clear();
    marker_.reset();
    if (!engineThere() || !hooks_.pop)
        return;
    // The release when the screen has gone clears the selections, so the
    // installation is handed to the engine before the pop, not after it.
    engine_->installSelectedData();
    hooks_.pop({});
}

// Ends all drawing: without the map redraw and reconcile return at once, and map() gives null.
void OfflineDataModel::viewWillDisappear() {
    pollDue_.reset();
    collectDue_.reset();
    map_.reset();
}

void OfflineDataModel::viewDidDisappear() {
    if (engineThere())
        engine_->release();
}
