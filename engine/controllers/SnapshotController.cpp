/*
 * Runs the photo screen from opening a photo to leaving it. loadSnapshot reads the sidecar, starts
 * a journey to the photo's place and gives the stored camera to the renderer, while elevation,
 * peaks, shadows and the picture report back through their own callbacks. An active screen
 * replaces the global projection, visibility range and minimal elevation, so activate and
 * deactivate have to pair for the user's values to return. Unsaved changes are held under one
 * dirty flag, checked before another photo opens, on going back and on deactivation.
 */
#include "controllers/SnapshotController.h"

#include <spdlog/spdlog.h>

#include <numbers>

#include "astro/AstroManager.h"
#include "controllers/PanoramaLabels.h"
#include "controllers/PhotoLabels.h"
#include "controllers/PhotoPaths.h"
#include "controllers/SnapshotView.h"
#include "ui/dialogs/ExportController.h"
#include "core/AppPaths.h"
#include "core/AziAlt.h"
#include "core/EngineSettings.h"
#include "core/DebugSettings.h"
#include "core/Exceptions.h"
#include "core/MainApp.h"
#include "core/ViewPointJourney.h"
#include "core/WorldMeters.h"
#include "core/ViewPoint.h"
#include "data/DemLoader.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "render/GraphicsContext.h"
#include "render/MapTexture.h"
#include "render/SilhouetteLoader.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"

namespace {

/// The sun for shadows before the astronomy worker has answered.
constexpr AziAltJd kDefaultSun{std::numbers::pi, 0.6, 0.0};

bool positionUsable(const ViewPoint& viewpoint) { return viewpoint.latLng().isValid(); }

// Null without a POI manager; the constructor then skips attaching the labels to the view.
std::unique_ptr<PanoramaLabels> labelsFor(const AppComponents& components) {
    return components.pois ? std::make_unique<PanoramaLabels>(*components.pois) : nullptr;
}

}  // namespace

// The parameter is moved into the base, so the other initializers read components_ instead.
// labels_ has to be initialized before renderer_, which takes its raw pointer, and members are
// initialized in the order of their declaration, not of this list.
SnapshotController::SnapshotController(MainApp& main,
                                       std::shared_ptr<const AppComponents> components)
    : ScreenController(main, std::move(components)),
      labels_(labelsFor(*components_)),
      renderer_(std::make_unique<SnapshotPanoramaRenderer>(components_->requireGraphics(),
                                                           labels_.get(),
                                                           components_->mapTextures,
                                                           components_->astro)) {
    // The renderer updates and draws the screen's tree; its label layers
    // show the labels the panorama lays out, as on the live screen.
    auto view = std::make_shared<SnapshotView>(components_->graphics);
    // A plain pointer, because the shared one is moved into the renderer below. It is used
    // throughout the class without a check, so the tree must live as long as this screen uses it.
    view_ = view.get();
    if (labels_) {
        labels_->attachView(view);
        view->setLabelManager(std::make_unique<PanoramaPhotoLabels>(*labels_));
    }
    // Last use of the shared pointer: labels and label manager have to be attached before it is
    // moved away.
    renderer_->setView(std::move(view));
    photosFolder_ = AppPaths::documentPath("/photos");
}

// Defined here, where the renderer and label types behind the owning pointers are complete.
SnapshotController::~SnapshotController() = default;

SnapshotView& SnapshotController::view() { return *view_; }

BaseView* SnapshotController::screenView() { return view_; }

// The button's checked state is the mode itself, so whatever changes the button changes how
// gestures, taps and layout behave.
bool SnapshotController::isAdjusting() const { return view_->move.checked; }

bool SnapshotController::silhouetteOn() const { return view_->silhouette.checked; }

// With the silhouette button on, the overlay is meant to stay, and a timed showing would end it.
// The gesture and touch handlers therefore go through this pair and not straight to the renderer.
void SnapshotController::showOverlayFor(float seconds) {
    if (!silhouetteOn())
        renderer_->showFor(seconds);
}

void SnapshotController::fadeOverlayOut(float seconds) {
    if (!silhouetteOn())
        renderer_->fadeOut(seconds);
}

// ---- lifecycle ---------------------------------------------------------------------------------

void SnapshotController::startFadeIn(int mode, bool flag) {
    ScreenController::startFadeIn(mode, flag);
    // Mode 1: the photo screen opens with a screen-capture transition.
    activate(mode == 1);
}

// Puts the photo's settings in force and remembers the user's. It can run several times before one
// deactivate, so the steps have to keep their order: save the old photo, remember the user's
// values once, then replace them.
void SnapshotController::activate(bool afterTransition) {
    renderer_->activate();
    setRenderState(Active);
    // A photo is always shown in perspective; the live screen gets its own
    // projection back on deactivation. Opening the next photo while this
    // screen is shown activates it again: the settings in force are then the
    // last photo's, and the user's stay remembered.
    // The photo shown until now is saved with its own settings, before the
    // next photo's replace them.
    if (holdsUserSettings_ && metadataDirty_)
        saveMetadata(false);
    // Example: the user has another projection than Perspective. The first call stores it; a
    // second one without this check would store Perspective, and deactivate would then give back
    // the wrong one.
    if (!holdsUserSettings_) {
        savedProjection_ = static_cast<int>(EngineSettings::projection.get());
        savedVisibilityRange_ = EngineSettings::visibilityRange.get();
        savedMinimalElevation_ = EngineSettings::minimalElevation.get();
        holdsUserSettings_ = true;
    }
    if (EngineSettings::projection.get() != Projection::Perspective)
        EngineSettings::projection.set(Projection::Perspective);
    if (EngineSettings::visibilityRange.get() != kPhotoVisibilityRange)
        EngineSettings::visibilityRange.set(kPhotoVisibilityRange);
    if (EngineSettings::minimalElevation.get() != 0)
        EngineSettings::minimalElevation.set(0);
    const float rotation = afterTransition ? -std::numbers::pi_v<float> / 2.0f
                                           : std::numbers::pi_v<float>;
    // The exact comparison of floats works because the screen sets one of the same two constants
    // each time; an unchanged icon is not marked for redrawing.
    if (view_->back.iconRotation != rotation) {
        view_->back.iconRotation = rotation;
        view_->back.dirty = true;
    }
}

void SnapshotController::deactivate() {
    // Saved first, while the photo's own settings are in force: however the
    // screen is left, the sidecar never gets the live screen's.
    if (metadataDirty_)
        saveMetadata(false);
    ScreenController::deactivate();
    // Without an activation before it there is nothing to give back, and a second deactivation
    // leaves the settings alone.
    if (holdsUserSettings_) {
        holdsUserSettings_ = false;
        applySavedProjection();
        if (EngineSettings::visibilityRange.get() != savedVisibilityRange_)
            EngineSettings::visibilityRange.set(savedVisibilityRange_);
        if (EngineSettings::minimalElevation.get() != savedMinimalElevation_)
            EngineSettings::minimalElevation.set(savedMinimalElevation_);
    }
    // The counterpart is the texture load in resume, which asks for the picture again by its path.
    main_.commandQueue().push("snapshot texturerelease");
}

void SnapshotController::resume() {
    ScreenController::resume();
    // Empty until loadSnapshot has accepted a photo, so there is no texture to ask for.
    if (imagePath_.empty())
        return;
    main_.commandQueue().pushText("snapshot textureload", imagePath_);
    showOverlayFor(2.0f);
}

void SnapshotController::update(bool displayChanged, double seconds) {
    ScreenController::update(displayChanged, seconds);
    // The delayed calls advance only here, by the time handed in: the import hint armed with 2.0
    // seconds fires after that much update time, and not at all while the screen gets no updates.
    exportReadyCall_.step(seconds);
    exportReleasedCall_.step(seconds);
    exportCommandCall_.step(seconds);
    importHintCall_.step(seconds);
    if (displayChanged)
        showOverlayFor(2.0f);
}

std::string SnapshotController::journeyDescription() {
    std::string text = "snapshot:\n";
    text += ScreenController::journeyDescription() + "\n";
    if (metadata_)
        text += metadata_->debugText();
    return text;
}

// ---- opening a photo ----------------------------------------------------------------------------

void SnapshotController::loadSnapshot(std::shared_ptr<SnapshotData> request) {
    if (!request)
        return;
    // The screen reads, writes and asks to delete only files inside the
    // photos folder; the paths come from the shell and from links.
    const auto image = confinedPhotoPath(photosFolder_, request->imagePath);
    const auto sidecar = confinedPhotoPath(photosFolder_, request->sidecarPath);
    // Both paths are checked before any member changes, so a refused request leaves the present
    // photo, its metadata and its dirty flag untouched.
    if (!image || !sidecar) {
        spdlog::error("snapshot: refused photo {} outside {}", request->imagePath, photosFolder_);
        return;
    }
    // The photo shown until now keeps its unsaved changes.
    if (metadataDirty_ && metadata_)
        saveMetadata(false);
    // Set after the old photo was saved and before the new sidecar is read, because the failure
    // branch below already needs the new origin to find the way out.
    origin_ = static_cast<SnapshotOrigin>(request->origin);
    metadataDirty_ = false;
    imagePath_ = *image;
    sidecarPath_ = *sidecar;
    // Emptied before reading: if the read throws, the last photo's metadata must not remain next
    // to the new sidecar path, where a later save would write it into the wrong file.
    metadata_.reset();
    try {
        metadata_ = readSidecarFile(sidecarPath_);
    } catch (const std::exception& e) {
        spdlog::error("snapshot: cannot read {}: {}", sidecarPath_, e.what());
    }
    // An exception and an empty result both arrive here. Browser and camera photos are left the
    // same way as in goBack, only without a save, as there is nothing to write.
    if (!metadata_) {
        spdlog::error("Json file not exists: {}", sidecarPath_);
        if (origin_ == SnapshotOrigin::Browser) {
            main_.commandQueue().push("snapshot back");
        } else if (origin_ == SnapshotOrigin::Camera) {
            main_.reloadCurrentViewpoint(false);
            if (auto* camera = main_.cameraController())
                camera->startCamera();
        }
        return;
    }
    // Needs metadata_ in place, since loadViewpoint takes the list of hidden peaks from it.
    loadViewpoint(metadata_->correctedViewPoint(), request->transitionSeconds > 0.0f, 0);

    // The angles come from a file, so both fields of view are brought into range; a NaN in the
    // sidecar becomes 22.5 degrees. Corrections are handed over only when valid, otherwise
    // stored.corrections stays unset.
    SnapshotCamera stored;
    const auto& camera = metadata_->camera();
    stored.camera = {camera.azimuth(), camera.altitude(),
                     photoFieldOfViewDegrees(camera.fieldOfView()), camera.horizonRotation()};
    stored.zoom = camera.zoom();
    if (const auto& c = metadata_->corrections(); c.isValid())
        stored.corrections = SnapshotCamera::Angles{c.azimuth(), c.altitude(),
                                                    photoFieldOfViewDegrees(c.fieldOfView()),
                                                    c.horizonRotation()};
    // Raised to 0 first, because -1 would turn into 4294967295 as an unsigned number.
    stored.range = static_cast<uint32_t>(std::max(metadata_->visibility().range(), 0));
    stored.minimalElevation = metadata_->visibility().minimalElevation();
    renderer_->imageLayer().applySnapshotCamera(stored, request->transitionSeconds);
}

// Shared by opening a photo, resetting it and choosing another viewpoint; kind 1 marks the last
// case. It brings buttons, labels and overlay to their starting state before the journey begins.
// An absent or invalid viewpoint changes nothing.
void SnapshotController::loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool, int kind) {
    if (!viewpoint || !positionUsable(*viewpoint)) {
        spdlog::info("invalid viewpoint. cancel.");
        return;
    }
    spdlog::info("snapshot: load viewpoint {}",
                 viewpoint->displayText(EngineSettings::coordinateFormat.get()));
    if (kind != 1)
        view_->dimExport();  // the photo is no longer a new one
    // The list starts over from the metadata in memory and is empty without one. onResetClicked
    // saves before it gets here, so the ids hidden until then are already included.
    hiddenIds_ = metadata_ ? metadata_->visibility().hiddenPois() : std::vector<std::int32_t>();
    sendHiddenIds();
    if (origin_ == SnapshotOrigin::Camera)
        view_->emphasizeExport();
    view_->move.setChecked(false, false);
    view_->quickMenu.setChecked(false, false);
    view_->labels().setShowHidden(false);
    view_->labels().resetBand();
    // Has to follow the button changes above, since the layout is chosen by whether the move
    // button is checked.
    layoutUi();
    if (silhouetteOn())
        renderer_->fadeIn(0.2f);
    else
        renderer_->showFor(5.0f);
    // Armed on each load; whether a message is really due is decided in onImportHint when the time
    // is up.
    importHintCall_.arm(2.0, true);

    // The photo's place is always reached at once, and never stops to
    // offer a download.
    loaded_ = {};
    // Cleared before the journey starts, so that the flags speak for the new place and not for
    // data loaded at the last one.
    shadowsComplete_ = false;
    // A failed file read ends with a log entry, and what was reset above keeps its new state.
    // Other exceptions pass on to the caller.
    try {
        const WorldMeters position = latLngToMeters(viewpoint->latLng());
        // Start and end are the same position, so there is no way to travel.
        auto journey = std::make_shared<ViewPointJourney>(viewpoint, position, position,
                                                          PointF{0.0f, 0.0f},
                                                          ViewPointJourney::Teleport);
        // This screen never stops a journey to offer a download.
        startJourney(journey, false);
        requestShadows();
    } catch (const IOException& e) {
        spdlog::error("Reading files failed: {}", e.what());
    }
}

// Uses the calculated sun only when it is ready and stands above 0.05 radians, about 3 degrees.
// Otherwise the default at 0.6, about 34 degrees, is used, so the terrain gets a usable light at
// night too. Without an elevation loader there is nothing to shade.
void SnapshotController::requestShadows() {
    auto* dem = components_->dem;
    if (!dem)
        return;
    auto* astro = components_->astro;
    AziAltJd sun = kDefaultSun;
    if (astro && astro->resultsReady() && astro->sun().altitude > 0.05)
        sun = astro->sun();
    dem->updateShadows(sun);
}

bool SnapshotController::elevationComplete() const {
    for (bool loaded : loaded_)
        if (!loaded)
            return false;
    return true;
}

// A negative stage starts the bookkeeping over; stages 8 to 11 each tick off one slot, and others
// change nothing here. The order of arrival does not matter, because completeness is checked after
// each one.
void SnapshotController::onElevationDataLoaded(int stage) {
    ScreenController::onElevationDataLoaded(stage);
    if (stage < 0) {
        loaded_ = {};
        shadowsComplete_ = false;
    } else if (stage >= 8 && stage <= 11) {
        // Stage 11 goes to slot 0 and stage 8 to slot 3.
        loaded_[static_cast<std::size_t>(11 - stage)] = true;
        // The photo's viewpoint rarely carries its ground elevation: without
        // this the peaks are judged from sea level and none gets a label.
        if (elevationComplete())
            observeFromCamera();
    }
}

// Called after each change of the list and after each load of peaks. The manager gets a fresh
// copy, so later changes to hiddenIds_ do not reach it until this runs again. An empty list is
// sent too, which is how the last id is taken back.
void SnapshotController::sendHiddenIds() {
    auto* pois = components_->pois;
    if (!pois)
        return;
    std::vector<uint32_t> ids;
    for (const std::int32_t id : hiddenIds_)
        ids.push_back(static_cast<uint32_t>(id));
    pois->setHiddenIds(std::move(ids));
}

void SnapshotController::onPoisLoaded(int count) {
    ScreenController::onPoisLoaded(count);
    // The label admission hides each listed peak once, on the objects loaded
    // now: peaks loaded again are new objects and need the list again.
    sendHiddenIds();
    // Peaks and elevation arrive in either order. onElevationDataLoaded makes the same call, so
    // whichever comes last sets the observer with both in place.
    if (elevationComplete())
        observeFromCamera();
}

// Stays true until loadViewpoint or a negative elevation stage clears it.
void SnapshotController::onShadowsChanged(const AziAlt& sun) {
    ScreenController::onShadowsChanged(sun);
    shadowsComplete_ = true;
}

void SnapshotController::loadImage(int orientation, const float size[2]) {
    ScreenController::loadImage(orientation, size);
    imageLoaded(static_cast<int>(size[0]), static_cast<int>(size[1]), orientation);
}

// The redraw is requested here because the picture arrives on its own, with no gesture or
// animation that would bring a new frame.
void SnapshotController::imageLoaded(int width, int height, int orientation) {
    renderer_->showImage(orientation,
                         {static_cast<float>(width), static_cast<float>(height)});
    renderer_->requestRedraw();
}

void SnapshotController::textureReleased() { renderer_->hideImage(); }

// ---- navigation -------------------------------------------------------------------------------

void SnapshotController::setViewpoint(std::shared_ptr<ViewPoint> viewpoint) {
    if (!viewpoint)
        return;
    spdlog::debug("snapshot: set viewpoint {}",
                  viewpoint->displayText(EngineSettings::coordinateFormat.get()));
    // The journey has to start before the save: saveMetadata(false) works out the corrections from
    // the end of the current journey, and in the other order it would write the old place.
    loadViewpoint(viewpoint, true, 1);
    saveMetadata(false);
}

// The name is kept in two places, the screen's viewpoint and the metadata. Both are changed, and
// the sidecar is written at once without waiting for the screen to be left.
void SnapshotController::renameViewpoint(const std::string& name) {
    setViewpointName(name);
    if (metadata_ && metadata_->viewPoint()) {
        metadata_->viewPoint()->setName(name);
        saveMetadata(false);
    }
}

void SnapshotController::selectViewpoint() {
    if (!metadata_)
        return;
    const auto viewpoint = metadata_->correctedViewPoint();
    spdlog::debug("snapshot: show map {}",
                  viewpoint->displayText(EngineSettings::coordinateFormat.get()));
    // Only asks for the map; the choice comes back through setViewpoint.
    main_.commandQueue().pushText("snapshot viewpointselection", viewpoint->toQuery(false));
}

void SnapshotController::editViewpointName() {
    view_->labels().setShowHidden(false);
    const auto target = journeyTarget();
    // A place without a name offers its coordinates as the text to edit; without a target the text
    // is empty.
    std::string name = target ? target->name() : std::string();
    if (name.empty() && target)
        name = target->latLng().toString(EngineSettings::coordinateFormat.get());
    view_->viewpointSheetShown = false;
    main_.commandQueue().pushText("snapshot editviewpointname", name);
}

// Saves, then leaves by the way the photo was opened. A successful save clears the dirty flag, so
// a deactivation that follows does not write again; after a failed one it gets another try.
void SnapshotController::goBack() {
    if (metadataDirty_)
        saveMetadata(false);
    switch (origin_) {
        case SnapshotOrigin::Browser:
            main_.commandQueue().push("snapshot back");
            break;
        case SnapshotOrigin::Camera:
            main_.reloadCurrentViewpoint(false);
            if (auto* camera = main_.cameraController())
                camera->startCamera();
            break;
        case SnapshotOrigin::Imported:
            main_.reloadCurrentViewpoint(false);
            break;
    }
}

// Closes one layer per call, the quick menu first, and leaves the screen when nothing is left to
// close. It returns true on each path, so the caller never has to handle the key itself.
bool SnapshotController::dismissTopOverlay() {
    if (view_->quickMenu.checked) {
        view_->quickMenu.setChecked(false, true);
        return true;
    }
    if (view_->binocularsShown) {
        view_->binocularsShown = false;
    } else if (view_->peakSheetShown) {
        view_->peakSheetShown = false;
    } else if (view_->viewpointSheetShown) {
        view_->viewpointSheetShown = false;
    } else if (view_->dialogsShown) {
        closeExportDialog();
    } else if (!ScreenController::dismissTopOverlay()) {
        goBack();
    }
    return true;
}

void SnapshotController::closeAll(int mode) {
    closeExportDialog();
    view_->closeAll(mode);
}

// A button that is already off is left alone, so callers such as deletePhoto and
// onQuickMenuToggled can use this in any state.
void SnapshotController::endAdjusting() {
    if (view_->move.checked)
        view_->move.setChecked(false, true);
}

void SnapshotController::closeQuickMenu() {
    if (view_->quickMenu.checked)
        view_->quickMenu.setChecked(false, true);
}

// Deletes nothing itself: the path goes out as a command. It is confined once more right before
// that, and a refusal leaves the photo open with its menus already closed.
void SnapshotController::deletePhoto() {
    closeAll(3);
    endAdjusting();
    closeQuickMenu();
    const auto path = confinedPhotoPath(photosFolder_, imagePath_);
    if (!path) {
        spdlog::error("snapshot: refused to delete {} outside {}", imagePath_, photosFolder_);
        return;
    }
    main_.commandQueue().pushText("snapshot delete", *path);
}

// ---- widgets ----------------------------------------------------------------------------------

void SnapshotController::connectListeners() {
    // The base binds the tree's common widgets, touches and menu choices.
    ScreenController::connectListeners();
    // Handlers are added to the lists, not put in place of earlier ones, so a second call would
    // run each of them twice. They capture this, so none may fire after the controller is gone.
    SnapshotView& v = *view_;
    // Taps (a short touch that no widget took, pixels).
    v.tapListeners += [this](const PointF& point) { onViewTapped(point); };
    v.back.clickListeners += [this](bool) { goBack(); };
    v.trash.clickListeners += [this](bool) { deletePhoto(); };
    v.silhouette.checkedListeners += [this](bool on) { onSilhouetteToggled(on); };
    v.exportButton.clickListeners += [this](bool) { onExportClicked(); };
    v.move.checkedListeners += [this](bool on) { onMoveToggled(on); };
    v.reset.clickListeners += [this](bool) { onResetClicked(); };
    v.viewpointSelection.clickListeners += [this](bool) { selectViewpoint(); };
    v.quickMenu.checkedListeners += [this](bool open) { onQuickMenuToggled(open); };
    // The viewpoint sheet with its content and the edit button.
    v.viewpointLabelListeners += [this](bool) { showViewpointInfo(true); };
    v.peakSheetEyeListeners += [this](bool) { onPeakSheetEyeClicked(); };
    v.viewpointSheetEditListeners += [this](bool) { editViewpointName(); };
    // These four fire from update once their time is up, not from a widget.
    exportReadyCall_.observers += [this](bool value) { onExportReadyCheck(value); };
    exportCommandCall_.observers += [this](bool value) { onExportCommand(value); };
    exportReleasedCall_.observers += [this](bool value) { onExportReleased(value); };
    importHintCall_.observers += [this](bool value) { onImportHint(value); };
}

// Swaps two sets of widgets: reset, elevation offset and viewpoint selection while adjusting,
// quick menu, trash and viewpoint label otherwise. It reads the move button, so it has to run
// after each change of that button. The joystick also needs debug mode.
void SnapshotController::layoutUi() {
    ScreenController::layoutUi();
    SnapshotView& v = *view_;
    const bool adjusting = isAdjusting();
    v.elevationOffsetState.show(adjusting);
    v.reset.show(adjusting);
    v.quickMenu.visible = !adjusting;
    v.trash.show(!adjusting);
    v.viewpointSelection.show(adjusting);
    v.joystickState.show(adjusting && DebugSettings::debugMode.get());
    v.viewpointLabelShown = !adjusting;
}
