// The screen controller's journeys and the worker results that complete them.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

#include "astro/AstroManager.h"
#include "controllers/PhotoPaths.h"
#include "controllers/ScreenController.h"
#include "controllers/SnapshotMetadata.h"
#include "core/AppPaths.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/LocalHistoryStorage.h"
#include "core/LocalPlaneTables.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "core/ViewPointJourney.h"
#include "data/DemLoader.h"
#include "data/ElevationSampling.h"
#include "data/RectDataSet.h"
#include "data/RectDemData.h"
#include "poi/MetadataConfig.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "render/GraphicsContext.h"
#include "render/PanoramaRenderer.h"
#include "render/SilhouetteLoader.h"

namespace {

/// The radius of the data around a viewpoint, metres: the POI manager's range.
constexpr int kDataRadius = static_cast<int>(PanoramaRenderer::kFarDistance);
/// 22.5°: a narrower field of view is widened when a walk or teleport arrives.
constexpr float kMinArrivalFieldOfView = 0.3926991f;
/// How long the word about missing elevation under the eye stays.
constexpr float kBareGroundMessageSeconds = 8.0f;

/// A point category hidden until a person types one of its words into the
/// search field; typed again, it hides again.
struct HiddenCategory {
    int32_t type;
    std::array<std::string_view, 2> words;  ///< an empty one names nothing
    const char* shown;
    const char* hidden;
};
// Typed text is put in lower case before the search, so words added here must be lower case too or
// they never match.
constexpr std::array<HiddenCategory, 2> kHiddenCategories{{
    {MetadataConfig::kGrill, {"grill", {}}, "Grill places are shown.",
     "Grill places are hidden."},
    {MetadataConfig::kFarm, {"farmstead", "oink"}, "Farms are shown.", "Farms are hidden."},
}};

}  // namespace

// Returns true once the journey is under way. False means nothing was started: the target was
// missing or invalid, or the person was asked about a download first. In both cases the former
// journey_ stays in place.
bool ScreenController::startJourney(std::shared_ptr<ViewPointJourney> journey, bool checkData) {
    auto target = journey ? journey->target() : nullptr;
    if (!target || !target->isValid())
        return false;
    const int mode = journey->travelMode();
    // Another place ends GPS tracking; a fix of the tracking itself does not,
    // or the first fix would stop it before a better one could come.
    if (mode != ViewPointJourney::Fly && target->source() != ViewPointSource::GPS)
        if (auto* location = main_.locationController())
            location->stop();
    auto loader = main_.dataLoader();
    if (checkData && loader && loader->needsData(target->latLng())) {
        newDataQuestion_ = main_.isElevationMissing(target);
        // The order matters: while questions are blocked, the check for more data is not even
        // made. If no question comes up after all, the journey goes on with the data at hand.
        if (!isDownloadQuestionBlocked() && main_.checkMoreDataForViewpoint(target)) {
            spdlog::debug("controller: download more data");
            if (askDownloadMoreData())
                return false;
        }
    }
    // From here on there is no way back: the handlers of worker results read journey_, so it must
    // be set before any loading starts below.
    journey_ = journey;
    setRenderState(Active);
    auto& renderer = panorama();
    renderer.viewpointInfo().setViewpoint(target, loader, journey->toPosition());
    auto* pois = components_->pois;
    auto* astro = components_->astro;
    auto* dem = components_->dem;
    auto* graphics = components_->graphics;
    // A walk stays within the loaded data: the eye glides to the local target and no elevation or
    // tile is loaded again. Everything that waits for elevation data in the other modes is
    // therefore done here at once.
    if (mode == ViewPointJourney::Walk) {
        renderer.setPosition(journey->localTarget(), 1.0f);
        renderer.setElevationOffset(target->elevationOffset(), 1.0f);
        renderer.finishReveal();
        const auto& camera = renderer.camera();
        // The higher of the two grounds is taken, so the eye does not end up below the terrain: a
        // target of 120 m with terrain at 135 m gives 135.
        const float destination = std::max(target->elevation(), camera.terrainElevation());
        // The start height includes the camera's offset above ground, the destination height is
        // the ground alone.
        journey->setElevations(camera.terrainElevation() + camera.elevationOffset(), destination);
        if (pois)
            pois->setObserver(journey->localTarget(), kDataRadius, destination);
        if (astro)
            astro->setObserver(journey->localTarget(), destination, target->elevationOffset());
    } else {
        // The old place's elevation load and map tiles are given up before the new place is
        // requested further down.
        if (dem)
            dem->cancel();
        if (auto* tiles = main_.mapTileLoader())
            tiles->dropAll();
        if (astro)
            astro->wake();
        if (loader)
            loader->prepare(target->latLng());
        setViewState(3);
        // A teleport moves the eye at once. A flight leaves it where it is and only changes the
        // state; its movement starts when stage 11 of the elevation data arrives, and the tile
        // origin follows in onFlyHalfway.
        if (mode == ViewPointJourney::Teleport) {
            if (graphics) {
                if (auto silhouettes = graphics->silhouetteLoader())
                    silhouettes->markDirty();
                graphics->tileCache().setOrigin(target->latLng(), 6);
            }
            renderer.resetPosition();
            renderer.setElevationOffset(target->elevationOffset(), 0.0f);
        } else {
            setRenderState(Flying);
        }
        // The target's own elevation serves for now; onElevationDataLoaded repeats this call with
        // the height looked up in the grid.
        if (astro)
            astro->setViewpoint(target, target->elevation());
        // Starts the load whose stages come in through onElevationDataLoaded, after the journey,
        // the renderer and the tile cache have been set up for it.
        if (dem)
            dem->loadData(target->latLng());
    }
    // A GPS position is the user's own whereabouts: kept out of the log above debug.
    spdlog::log(target->source() == ViewPointSource::GPS ? spdlog::level::debug
                                                         : spdlog::level::info,
                "controller: {}", journey->toString());
    addToHistory(journey);
    loadPendingViewpoint();
    return true;
}

void ScreenController::reloadViewpoint(bool animated, int mode) {
    // Mode 1 replaces the POI provider, and it must do so before the reload, so that the points
    // are read through the new one. handleCheatcode relies on this.
    if (mode == 1)
        main_.createPoiProvider();
    if (auto target = journeyTarget(); target && target->isValid())
        loadViewpoint(target, animated, mode);
}

void ScreenController::updatePoiObserver() {
    auto target = journeyTarget();
    if (!target || !target->isValid())
        return;
    if (auto* pois = components_->pois)
        pois->loadAround(target->latLng());
}

// The name is held by the target and by the renderer's viewpoint info. Both are set here so that
// history and picture agree; setViewpointElevation does the same for the height.
void ScreenController::setViewpointName(const std::string& name) {
    if (auto target = journeyTarget())
        target->setName(name);
    panorama().viewpointInfo().setName(name);
    requestRedraw();
}

void ScreenController::setViewpointElevation(float metres) {
    if (auto target = journeyTarget())
        target->setElevation(metres);
    panorama().viewpointInfo().setElevation(metres);
    requestRedraw();
}

void ScreenController::addToHistory(std::shared_ptr<ViewPointJourney> journey) {
    auto target = journey ? journey->target() : nullptr;
    if (!target || !target->isValid() || !history_)
        return;
    history_->addViewpoint(target);
}

// Completes teleports and flights as the elevation data comes in. Stage 11 settles the destination
// height and carries out the arrival or starts the flight; other stages from 0 up refresh
// textures, silhouettes and the POI range.
void ScreenController::onElevationDataLoaded(int stage) {
    auto* graphics = components_->graphics;
    // A negative stage brings nothing to draw. After a teleport it only makes the shadows invalid.
    if (stage < 0) {
        if (journey_ && journey_->travelMode() == ViewPointJourney::Teleport)
            if (auto* dem = main_.demLoader())
                dem->invalidateShadows();
        return;
    }
    if (!journey_)
        return;
    auto& renderer = panorama();
    const PointF position = journey_->localTarget();
    auto target = journey_->target();
    auto silhouettes = graphics ? graphics->silhouetteLoader() : nullptr;
    if (stage == 11) {
        const float e = destinationElevation(position);
        spdlog::debug("destination elevation lookup: {}", e);
        // Beside the data the eye may stand where no elevation is: the
        // person is told, and the ground there is drawn plain.
        const bool bare = groundMissingAt(position);
        renderer.setBareGround(bare);
        if (bare) {
            spdlog::info("controller: no elevation data under the viewpoint");
            // This word takes precedence over a message saved for after the reload; the saved one
            // is then dropped unseen.
            showMessage(localizedString("download_noelevation_here"), kBareGroundMessageSeconds);
        } else if (!messageAfterReload_.empty()) {
            showMessage(messageAfterReload_, messageAfterReloadSeconds_);
        }
        // Cleared in either case, so a saved message appears once at most, and the duration
        // returns to its default of 2.5 seconds.
        messageAfterReload_.clear();
        messageAfterReloadSeconds_ = 2.5f;
        // Must come before the POI calls: updatePoiRange and onPoisLoaded give the observer a
        // position only once the journey has its elevations.
        journey_->setElevations(
            renderer.camera().terrainElevation() + renderer.camera().elevationOffset(), e);
        // Without textures in the vertex shader the silhouettes are worked out again for the new
        // position, at a height cut to whole metres. Later stages only trigger them.
        if (!DeviceInfo::instance().supportsVertexTexture && silhouettes) {
            renderer.setElevationOffset(0.0f, 0.0f);
            silhouettes->restart(position, static_cast<int>(e + renderer.camera().elevationOffset()));
        }
        // The points arrive later through onPoisLoaded, which needs the elevations set just above.
        if (auto* pois = components_->pois)
            pois->loadAround(target->latLng());
        if (auto* astro = components_->astro)
            astro->setViewpoint(target, e);
        bool reveal = true;
        if (journey_->travelMode() == ViewPointJourney::Fly) {
            // The flight can start only now, since the ground heights at both ends are known. The
            // reveal is skipped if its animation is not in state 0.
            renderer.flyToStarted(journey_);
            reveal = renderer.revealAnimation().state() == 0;
        } else {
            renderer.setPosition(position, 0.0f);
            renderer.setTerrainElevation(e);
            // A narrow view is widened over one second: 0.3 rad grows to about 0.39, while 0.5
            // stays as it is.
            if (renderer.camera().fieldOfView() < kMinArrivalFieldOfView)
                renderer.setFieldOfView(kMinArrivalFieldOfView, 1.0f);
        }
        if (reveal) {
            auto* demo = main_.demoController();
            renderer.startReveal(demo && demo->isRunning());
        }
    } else if (!DeviceInfo::instance().supportsVertexTexture && silhouettes) {
        silhouettes->trigger();
    }
    if (stage >= 8 && stage <= 11)
        renderer.uploadDemTexture(stage);
    // Called after the texture upload, so the renderer reacts to the new position with the last
    // stage's elevations already uploaded.
    if (stage == 11)
        renderer.onPositionChanged();
    updatePoiRange(position);
    requestRedraw();
}

// Reads the ground height from the finest grid. If that is absent, busy, not loaded or has no
// value here, the estimate at the end is used. It needs journey_ to be set.
float ScreenController::destinationElevation(const PointF& position) {
    auto* graphics = components_->graphics;
    const auto& grids = graphics ? graphics->grids() : nullptr;
    if (grids && !grids->dems.empty() && grids->dems.front()) {
        // Only the finest grid is read: the loader goes on to fill the
        // coarser ones meanwhile.
        const RectDemData& finest = *grids->dems.front();
        // The lock is only tried, so the caller never waits for the loader. The data may be read
        // only while the guard owns the lock, hence that test comes first.
        const GridReadGuard reading = finest.tryReadGuard();
        if (reading.owns_lock() && finest.isLoaded()) {
            const float ground = elevationBicubic(finest, position.first, position.second);
            if (!std::isnan(ground))
                return ground;
        }
    }
    // A target elevation of 0 with camera terrain at 430 m gives 430, so an unset target height
    // does not pull the eye down.
    return std::max(journey_->target()->elevation(), panorama().camera().terrainElevation());
}

bool ScreenController::groundMissingAt(const PointF& position) {
    auto* graphics = components_->graphics;
    const auto& grids = graphics ? graphics->grids() : nullptr;
    if (!grids || grids->dems.empty() || !grids->dems.front())
        return false;
    const RectDemData& finest = *grids->dems.front();
    const GridReadGuard reading = finest.tryReadGuard();
    // True only if the grid could be read and has no value here. A busy or unfinished grid counts
    // as not missing, so the person is not told of a gap that is merely still loading.
    return reading.owns_lock() && finest.isLoaded() &&
           std::isnan(elevationBilinear(finest, position.first, position.second));
}

void ScreenController::observeFromCamera() {
    auto* pois = components_->pois;
    if (!pois)
        return;
    // Takes the camera's present position, not the journey's destination, so it also fits an eye
    // that has moved away since arrival.
    const auto& camera = panorama().camera();
    pois->setObserver(camera.position(), static_cast<int>(PanoramaRenderer::kFarDistance),
                      camera.terrainElevation());
}

void ScreenController::updatePoiRange(const PointF& position) {
    if (!journey_)
        return;
    auto* pois = components_->pois;
    if (!pois)
        return;
    // Standing still, the observer needs the elevations, but the eye height is set regardless. In
    // flight the observer moves only if poiUpdatesWhileFlying_ allows it, and the eye height waits
    // for onFlyFinished.
    if (renderState() != Flying) {
        if (journey_->hasElevations())
            pois->updateObserver(position, kDataRadius, journey_->destinationElevation());
        pois->setEyeHeight(panorama().camera().elevationOffset());
    } else if (journey_->hasElevations() && poiUpdatesWhileFlying_) {
        pois->updateObserver(position, kDataRadius, journey_->destinationElevation());
    }
}

void ScreenController::onPoisLoaded(int count) {
    if (!journey_)
        return;
    spdlog::debug("controller: {} pois loaded. trigger rearange to {}", count,
                  journey_->localTarget().toString());
    // Points can come in before the destination height is known. They are not placed now; the
    // updatePoiRange call at stage 11 sets the observer once it is.
    if (!journey_->hasElevations()) {
        spdlog::error("poisloaded: elevation not set");
        return;
    }
    if (auto* pois = components_->pois)
        pois->updateObserver(journey_->localTarget(), kDataRadius, journey_->destinationElevation());
}

void ScreenController::onMarksChanged(int) {
    updateMarkStats();
    requestRedraw();
}

void ScreenController::onClosestPoi(float distance) {
    auto* pois = components_->pois;
    auto poi = pois ? pois->nearestPoi() : nullptr;
    // Written as a negation so that a NaN distance is turned away too. Exactly 270 m is already
    // too far.
    if (!(distance < 270.0f) || !poi)
        return;
    spdlog::debug("closest poi: {}, {}m", poi->displayName(true), distance);
    if (!journey_)
        return;
    journey_->setClosestPoi(poi);
    auto target = journey_->target();
    // A name the target already has, such as one set from a mark, is kept.
    if (!target->hasName())
        setViewpointName(poi->name());
    // Zero or less is treated as an unknown height, so the elevation found earlier stays.
    if (poi->elevation() > 0)
        setViewpointElevation(poi->elevation());
    // startJourney added this target already; it is handed over again now that its name and height
    // may have been filled in.
    addToHistory(journey_);
}

void ScreenController::onShadowsChanged(const AziAlt& sun) {
    if (auto* graphics = components_->graphics)
        graphics->uploadShadowTextures({sun.azimuth, sun.altitude});
    requestRedraw();
}

void ScreenController::loadSnapshot(std::shared_ptr<SnapshotData> request) {
    if (!request)
        return;
    // The old photo's state is cleared before any check, so a request that fails further down
    // leaves no paths of the previous photo behind.
    snapshotImagePath_.clear();
    snapshotSidecarPath_.clear();
    snapshotOrigin_ = request->origin;
    snapshotModified_ = false;
    // Like the photo screen, this reads only files inside the photos folder:
    // the paths come from the shell and from links.
    const std::string folder = AppPaths::documentPath("/photos");
    const auto image = confinedPhotoPath(folder, request->imagePath);
    const auto sidecar = confinedPhotoPath(folder, request->sidecarPath);
    // Both paths must lie in the folder; if either one is refused, no file is opened.
    if (!image || !sidecar) {
        spdlog::error("snapshot: refused photo {} outside {}", request->imagePath, folder);
        return;
    }
    std::shared_ptr<SnapshotMetadata> metadata;
    try {
        metadata = readSidecarFile(*sidecar);
    } catch (const std::exception& error) {
        // The reader's message names the place, never the file's content.
        spdlog::warn("Exception reading file: {} e:{}", *sidecar, error.what());
        return;
    }
    // A null result means the sidecar does not exist, unlike an exception, which means it could
    // not be read. The origin decides the way out: 0 goes back, 1 returns to the current viewpoint
    // and the camera, others just end.
    if (!metadata) {
        spdlog::error("Json file not exists: {}", *sidecar);
        if (snapshotOrigin_ == 0) {
            main_.commandQueue().push("snapshot back");
        } else if (snapshotOrigin_ == 1) {
            main_.reloadCurrentViewpoint(true);
            main_.startLoadingCamera();
        }
        return;
    }
    // The sidecar keeps the photo's place under "vp".
    const auto viewpoint = metadata->viewPoint();
    if (!viewpoint || !viewpoint->isValid()) {
        spdlog::warn("Exception reading file: {} e:no viewpoint in sidecar", *sidecar);
        return;
    }
    spdlog::debug("Display: {}", *image);
    // The paths are stored only after the sidecar has given a valid viewpoint, and before the
    // journey to it begins.
    snapshotImagePath_ = *image;
    snapshotSidecarPath_ = *sidecar;
    loadViewpoint(viewpoint, request->transitionSeconds > 0.0f, 0);
}

void ScreenController::handleCheatcode(const std::string& text) {
    std::string lower = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII text can have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The developer switch: its words come from the developer settings file,
    // so no pass phrase ships with the program; without them it is off.
    const std::string& prefix = DebugSettings::cheatCodePrefix();
    const std::string& word = DebugSettings::cheatCodeWord();
    // Empty settings must be ruled out because every text starts and ends with an empty string.
    // The length test keeps the two parts from overlapping: with prefix "abab" and word "bab", the
    // text "abab" alone would otherwise pass.
    if (!prefix.empty() && !word.empty() && lower.starts_with(prefix) && lower.ends_with(word) &&
        lower.size() >= prefix.size() + word.size()) {
        DebugSettings::debugMode.set(!DebugSettings::debugMode.get());
        DebugSettings::save();
    }
    // The hidden point categories; the later one's message wins when one
    // text names both.
    std::string message;
    for (const HiddenCategory& category : kHiddenCategories) {
        const auto named = [&](std::string_view w) {
            // The search matches inside longer text, so "grill place" names the grills. An empty
            // word would be found in every text, so it is skipped first.
            return !w.empty() && lower.find(w) != std::string::npos;
        };
        // One text toggles a category once, even if it holds both of its words: "farmstead oink"
        // switches farms a single time.
        if (std::none_of(category.words.begin(), category.words.end(), named))
            continue;
        MetadataConfig::toggleAmenity(category.type);
        MetadataConfig::save();
        // Read after the toggle, so the message tells the new state.
        message = MetadataConfig::isAmenityShown(category.type) ? category.shown : category.hidden;
    }
    // Text that names no category ends here without a reload, also when it has just switched debug
    // mode.
    if (message.empty())
        return;
    // Asks about all the categories, not just the one toggled: hiding farms while grills are still
    // shown also runs this part.
    if (MetadataConfig::anyAmenityShown()) {
        // The amenity store is made, and the installed areas fetch its tiles.
        prepareTileStores();
        // Both values are set before updateTiles, so they are in place when the update begins.
        quietTileUpdate_ = true;
        switchConfirmation_ = message;
        main_.updateTiles();
    }
    // A new POI provider reads the amenity store, or stops reading it.
    reloadViewpoint(true, 1);
    spdlog::debug("controller: {}", message);
    showMessage(message, kSwitchConfirmationSeconds);
}

PointF ScreenController::localOffsetOf(const ViewPoint& viewpoint, PointF origin,
                                       const WorldMeters& from, const WorldMeters& to, bool reset) {
    // With reset the destination is itself the origin. Otherwise the step between the two places
    // is added to the old offset: origin (100, 50) and a step of (20, -30) give (120, 20).
    if (reset)
        return {0.0f, 0.0f};
    const PointF local = projectedToLocalExact(WorldMeters{to.y - from.y, to.x - from.x},
                                               static_cast<float>(viewpoint.latitude()));
    return {origin.first + local.first, origin.second + local.second};
}

// ---- fly-to events --------------------------------------------------------------------------

void ScreenController::onFlyHalfway() {
    if (!journey_)
        return;
    spdlog::debug("half reached. fly to the end");
    // Turns the flight to its second part, towards the destination. Only now does the tile cache
    // take the new origin, which a teleport sets at its start.
    panorama().flyToEnded(journey_);
    if (auto* graphics = components_->graphics)
        graphics->tileCache().setOrigin(journey_->target()->latLng(), 6);
    flyingSecondHalf_ = true;
}

void ScreenController::onFlyFinished() {
    if (!journey_)
        return;
    auto& renderer = panorama();
    auto target = journey_->target();
    renderer.setTerrainElevation(journey_->destinationElevation());
    // The eye lands at 2 m at once, and a higher target offset follows over one second: for 50 m
    // it settles at 2 and then rises. Lower offsets end at 2.
    renderer.setElevationOffset(2.0f, 0.0f);
    if (target->elevationOffset() > 2.0f)
        renderer.setElevationOffset(target->elevationOffset(), 1.0f);
    auto* pois = components_->pois;
    // The observer needs the destination height, the eye height does not, so the latter is set
    // even when the elevations are missing.
    if (pois && journey_->hasElevations())
        pois->setObserver(journey_->localTarget(), kDataRadius, journey_->destinationElevation());
    if (pois)
        pois->setEyeHeight(renderer.camera().elevationOffset());
    if (auto* astro = components_->astro)
        astro->setObserver(journey_->localTarget(), renderer.camera().terrainElevation(),
                           renderer.camera().elevationOffset());
    spdlog::debug("flying finished ");
}

void ScreenController::onAnimationsStopped() {
    // Clears what onFlyHalfway set, also when the animations stop before the destination is
    // reached.
    flyingSecondHalf_ = false;
    if (renderState() != Active)
        setRenderState(Active);
    requestRedraw();
    // A viewpoint that was asked for in the meantime gets its turn now that the state is Active
    // again.
    loadPendingViewpoint();
}
