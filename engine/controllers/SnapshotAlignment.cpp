// The photo screen's work on the photo itself: the sidecar of an imported
// photo, saving the adjustments, the alignment gestures, the overlay on
// touches, hidden peaks and taps.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "controllers/PhotoPaths.h"
#include "controllers/SnapshotController.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "poi/PoiTexts.h"
#include "controllers/SnapshotView.h"
#include "core/AppPaths.h"
#include "core/Display.h"
#include "core/EngineSettings.h"
#include "core/FileManager.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ViewPointJourney.h"
#include "core/PhotoExif.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "core/WorldMeters.h"
#include "poi/POI.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"

namespace {

// Degrees per radian. Multiplying turns the radians used by the gestures and import arguments into
// the sidecar's degrees; dividing does the reverse, as for the EXIF heading.
constexpr float kDegrees = 57.29578f;

/// The photo's capture date: EXIF, else the file's creation date (neither on
/// 1970-01-01), else now.
std::shared_ptr<DateTime> importDate(const std::string& imagePath) {
    if (auto exif = readExifDateTime(imagePath); exif && !exif->isEpochDay()) {
        spdlog::debug("found datetime from exif {}: {}", imagePath, exif->toString());
        return exif;
    }
    if (auto file = FileManager::creationDate(imagePath); file && !file->isEpochDay()) {
        spdlog::debug("found datetime from filedate {}: {}", imagePath, file->toString());
        return file;
    }
    return std::make_shared<DateTime>(DateTime::now());
}

}  // namespace

// Takes its angles in radians. The image is only read for what the sidecar needs, such as its date
// and, without a viewpoint, its location; the image path itself is not checked against the photos
// folder, only the sidecar path is.
bool SnapshotController::importImage(const std::string& imagePath, const std::string& sidecarPath,
                                     std::shared_ptr<ViewPoint> viewpoint,
                                     float defaultFieldOfView, float azimuth, float altitude,
                                     const std::string& photosFolder) {
    return writeImportSidecar(imagePath, sidecarPath, std::move(viewpoint), defaultFieldOfView,
                              azimuth, altitude, photosFolder);
}

// Works out the camera from EXIF and leaves the rest to writeImportSidecar. A 50 mm equivalent
// gives 2 * atan(36 / 100) = 0.69 radians, about 39.6 degrees. A missing or non-positive focal
// length falls back to the default, which also keeps the division away from zero. The altitude
// starts at 0.
bool SnapshotController::importPhoto(const std::string& sourcePath, const std::string& sidecarPath,
                                     std::shared_ptr<ViewPoint> viewpoint,
                                     float defaultFieldOfView, const std::string& photosFolder) {
    const ExifCameraInfo info = readExifCameraInfo(sourcePath);
    // EXIF gives degrees, the sidecar writer expects radians: a heading of 90 becomes about 1.571.
    // Without a heading the azimuth is 0, which onImportHint may later meet as a neutral camera.
    const float azimuth = info.heading ? static_cast<float>(*info.heading / kDegrees) : 0.0f;
    // The horizontal field of view across the longer side from the 35 mm
    // equivalent focal length (a 36 mm frame).
    const float fieldOfView =
        info.focalLength35mm && *info.focalLength35mm > 0.0
            ? static_cast<float>(2.0 * std::atan(36.0 / (2.0 * *info.focalLength35mm)))
            : defaultFieldOfView;
    return writeImportSidecar(sourcePath, sidecarPath, std::move(viewpoint), fieldOfView, azimuth,
                              0.0f, photosFolder);
}

// The path is checked before anything is read or written, so a refused sidecar leaves no trace but
// the log entry. The result is otherwise that of the file write. Angles and field of view come in
// as radians.
bool SnapshotController::writeImportSidecar(const std::string& metadataPath,
                                            const std::string& sidecarPath,
                                            std::shared_ptr<ViewPoint> viewpoint,
                                            float fieldOfView, float azimuth, float altitude,
                                            const std::string& photosFolder) {
    // The shell names the file: like every path of this screen it must lie
    // in the photos folder.
    const std::string folder =
        photosFolder.empty() ? AppPaths::documentPath("/photos") : photosFolder;
    // From here on only the confined path is used, not the text the caller passed in.
    const auto sidecar = confinedPhotoPath(folder, sidecarPath);
    if (!sidecar) {
        spdlog::error("snapshot: refused sidecar {} outside {}", sidecarPath, folder);
        return false;
    }
    const SnapshotMetadata::Camera camera(azimuth * kDegrees, altitude * kDegrees,
                                          photoFieldOfViewDegrees(fieldOfView * kDegrees),
                                          1.0f, 0.0f);
    auto date = importDate(metadataPath);
    // A viewpoint given by the caller wins over the photo's EXIF location, and the default
    // viewpoint is the last resort, so the metadata gets a place even for a photo without
    // coordinates.
    if (!viewpoint) {
        const LatLng position = readExifLocation(metadataPath);
        viewpoint = position.isValid()
                        ? std::make_shared<ViewPoint>("", EngineSettings::coordinateFormat.get(),
                                                      position.latitude, position.longitude)
                        : ViewPoint::defaultViewPoint();
    }
    const SnapshotMetadata metadata(std::move(viewpoint), camera, SnapshotMetadata::Visibility(),
                                    std::move(date));
    spdlog::debug("Generate default metadata {}", *sidecar);
    spdlog::debug("{}", metadata.debugText());
    return writeSidecarFile(metadata, *sidecar);
}

// Takes and returns degrees, while the two limits are kept in radians and scaled here. The finite
// check has to come first: std::clamp compares, and every comparison with NaN is false, so a NaN
// would pass through unchanged. Infinity also ends as 22.5 and not at a limit.
float SnapshotController::photoFieldOfViewDegrees(float degrees) {
    if (!std::isfinite(degrees))
        return 22.5f;
    return std::clamp(degrees, kMinFieldOfView * kDegrees, kMaxFieldOfView * kDegrees);
}

// Turns world meters back into degrees. Both axes run from 0 at one corner, y to the south and x
// to the east, and are linear in degrees: y at half of kEarthCircumference is latitude 0 and at a
// quarter latitude 90, x at three quarters is longitude 90. Without a journey the result is a
// default LatLng.
LatLng SnapshotController::observerPosition() const {
    if (!journey_)
        return {};
    // The journey's end plus the camera's local offset (south, east).
    const WorldMeters end = journey_->toPosition();
    const double y = end.y + renderer_->camera().position().first;
    const double x = end.x + renderer_->camera().position().second;
    return {180.0 - y * 360.0 / kEarthCircumference, x * 360.0 / kEarthCircumference - 180.0};
}

// Brings the metadata up to date and writes it; true only if the file was written. With
// keepCorrections the stored corrections stay as they are, otherwise they are taken from the
// renderer's present alignment. Range and minimal elevation come from the global settings, so call
// it while the photo's settings are in force, not after deactivate has given back the user's.
bool SnapshotController::saveMetadata(bool keepCorrections) {
    if (!metadata_)
        return false;
    if (!keepCorrections) {
        metadata_->setCorrections(renderer_->corrections(observerPosition()));
    }
    auto& visibility = metadata_->visibility();
    visibility.setRange(static_cast<std::int32_t>(EngineSettings::visibilityRange.get()));
    visibility.setMinimalElevation(EngineSettings::minimalElevation.get());
    // Hidden ids of peaks the label manager does not know right now (still
    // loading, or outside the current label set) stay as they were; the
    // known ones are written as the user left them.
    const auto known = view_->labels().knownPois();
    std::unordered_set<std::int32_t> knownIds;
    for (const auto& poi : known)
        knownIds.insert(static_cast<std::int32_t>(poi->id()));
    // The new list is merged from three sources. Say the sidecar holds 5 and 7, the labels know 7
    // and 9, and the user has shown 7 and hidden 9: 5 is kept as unknown, 7 is dropped as known
    // and visible, 9 is added. noteHidden has already taken 7 out of hiddenIds_, so the last loop
    // does not bring it back.
    std::vector<std::int32_t> hidden;
    for (const std::int32_t id : visibility.hiddenPois())
        if (!knownIds.contains(id))
            hidden.push_back(id);
    for (const auto& poi : known)
        if (poi->isHidden())
            hidden.push_back(static_cast<std::int32_t>(poi->id()));
    // A peak loaded again is a new object that may not carry its flag yet:
    // the ids the user hid on this screen stay hidden until unhidden.
    for (const std::int32_t id : hiddenIds_)
        if (std::find(hidden.begin(), hidden.end(), id) == hidden.end())
            hidden.push_back(id);
    // Cleared only now, because the first loop above still reads the old list.
    visibility.clearHiddenPois();
    for (const std::int32_t id : hidden)
        visibility.addHiddenPoi(id);
    // Keeps the screen's list equal to the sidecar's, so the next sendHiddenIds passes on the
    // merged ids.
    hiddenIds_ = hidden;

    // Without a path the metadata in memory is updated all the same, but the result is false and
    // the dirty flag stays as it was.
    if (sidecarPath_.empty())
        return false;
    spdlog::debug("Save adjustments {} {}", metadata_->corrections().debugText(),
                  visibility.debugText());
    if (!writeSidecarFile(*metadata_, sidecarPath_))
        return false;  // kept dirty: the next leave or deactivation tries again
    metadataDirty_ = false;
    return true;
}

// ---- gestures ---------------------------------------------------------------------------------

void SnapshotController::moveView(float dx, float dy) {
    showOverlayFor(0.5f);
    auto& layer = renderer_->imageLayer();
    // While adjusting, a drag turns the photo's angles against the overlay, which is what the
    // corrections record; otherwise it only shifts the visible part of the photo. Neither branch
    // marks the sidecar dirty: onMoveToggled does so when adjusting starts and saves when it ends.
    if (isAdjusting()) {
        view_->adjustmentHintShown = false;
        layer.moveImageAngles(dx, dy, 0.0f, renderer_->viewAngles());
    } else {
        layer.moveCenterOffset(dx, dy, 0.0f);
    }
}

// Outside adjusting, the pinch changes only the zoom: 0.5 with a scale of 1.5 becomes 0.75, with a
// scale of 3 it stops at 1. While adjusting, it changes the photo's field of view in radians, and
// kFieldOfViewDamping weakens the gesture: a scale of 1.2 changes the angle by 20 percent times
// that factor.
void SnapshotController::pinchZoom(float scale, float seconds) {
    auto& layer = renderer_->imageLayer();
    if (!isAdjusting()) {
        showOverlayFor(0.5f);
        layer.setZoom(std::clamp(layer.zoom() * scale, 0.2f, 1.0f), 0.0f);
        return;
    }
    const float fieldOfView =
        std::clamp((1.0f + (scale - 1.0f) * kFieldOfViewDamping) * layer.photoFieldOfView(),
                   kMinFieldOfView, kMaxFieldOfView);
    showOverlayFor(0.5f);
    layer.setPhotoFieldOfView(fieldOfView, seconds);
}

// The angle counts as a step added to the present roll, so repeated calls add up; the clamp holds
// the sum within kMaxRoll on either side. Outside adjusting the gesture has no effect.
void SnapshotController::rotateView(float angle) {
    if (!isAdjusting())
        return;
    showOverlayFor(0.5f);
    const float roll =
        std::clamp(renderer_->camera().roll() + kRollFactor * angle, -kMaxRoll, kMaxRoll);
    renderer_->setRoll(roll, 0.0f);
}

void SnapshotController::onElevationOffsetChanged(float value) {
    renderer_->setElevationOffset(value, 0.0f);
    showOverlayFor(0.5f);
}

void SnapshotController::onElevationOffsetControlState(int state) {
    ScreenController::onElevationOffsetControlState(state);
    showOverlayFor(0.5f);
}

void SnapshotController::showViewpointHint() { showOverlayFor(0.5f); }

// ---- adjusting and the overlay ------------------------------------------------------------------

void SnapshotController::onMoveToggled(bool checked) {
    view_->labels().setShowHidden(false);
    if (checked) {
        // Set at the start and not only at the end, so that leaving the screen in the middle of
        // adjusting still saves the alignment.
        metadataDirty_ = true;
        showOverlayFor(5.0f);
        closeAll(3);
        // The quick menu and adjusting exclude each other: the menu is closed here, and
        // onQuickMenuToggled ends the adjusting when it opens.
        closeQuickMenu();
        view_->adjustmentHintShown = true;
        if (auto* popups = main_.popupController())
            popups->showMessage(localizedString("app_hints_dragmovezoom_here"), 3.0f);
    } else {
        fadeOverlayOut(0.6f);
        view_->adjustmentHintShown = false;
        // Passing false makes the renderer's alignment at this moment the new corrections.
        saveMetadata(false);
    }
    // Comes after the button has changed, because the layout picks its widgets from the button's
    // checked state.
    layoutUi();
}

// Goes back to the camera stored at import. The corrections are cleared first, so what is read
// from the metadata below no longer includes them, and stored.corrections is left unset on purpose
// of the reset.
void SnapshotController::onResetClicked() {
    if (!metadata_)
        return;
    metadata_->resetCorrections();
    SnapshotCamera stored;
    const auto& camera = metadata_->camera();
    stored.camera = {camera.azimuth(), camera.altitude(), camera.fieldOfView(),
                     camera.horizonRotation()};
    stored.zoom = camera.zoom();
    // A negative range would wrap to a huge unsigned number, so it is raised to 0 first.
    stored.range = static_cast<uint32_t>(std::max(metadata_->visibility().range(), 0));
    stored.minimalElevation = metadata_->visibility().minimalElevation();
    renderer_->imageLayer().applySnapshotCamera(stored, 1.0f);
    // Must keep the corrections just cleared: with false they would be read back from the
    // renderer, which has only now been given one second to move to the stored camera.
    saveMetadata(true);
    const auto viewpoint = metadata_->correctedViewPoint();
    // Compares pointers, not coordinates: the same place held in another object is loaded again.
    if (viewpoint != journeyTarget()) {
        main_.commandQueue().pushText("snapshot textureload", imagePath_);
        loadViewpoint(viewpoint, true, 0);
    }
    showOverlayFor(2.0f);
}

void SnapshotController::onTouchBegan(const PointF& point) {
    ScreenController::onTouchBegan(point);
    showOverlayFor(5.0f);
}

// The five seconds from onTouchBegan are an upper bound for a held finger; lifting it starts the
// fade at once. With the silhouette button on, neither call does anything.
void SnapshotController::onTouchEnded(const PointF& point) {
    ScreenController::onTouchEnded(point);
    fadeOverlayOut(0.6f);
}

// Calls the renderer directly, because showOverlayFor and fadeOverlayOut do nothing while the
// silhouette button is checked.
void SnapshotController::onSilhouetteToggled(bool on) {
    if (on)
        renderer_->fadeIn(0.1f);
    else
        renderer_->fadeOut(0.1f);
}

// ---- peaks ------------------------------------------------------------------------------------

void SnapshotController::noteHidden(const POI& poi) {
    const auto id = static_cast<std::int32_t>(poi.id());
    // Erased before the flag is looked at, so an id is listed at most once however often the peak
    // is hidden, and a peak shown again simply drops out.
    std::erase(hiddenIds_, id);
    if (poi.isHidden())
        hiddenIds_.push_back(id);
    // The POI manager hides the listed peaks again on every load: it keeps
    // the list as the user left it.
    sendHiddenIds();
}

// A tap has one meaning, chosen by what is open. An open quick menu turns it into hiding and
// showing peaks. Otherwise binoculars, the viewpoint sheet and the peak sheet are closed in that
// order, a label opens its peak, and an empty spot opens the binoculars there. Ignored while
// adjusting.
void SnapshotController::onViewTapped(PointF point) {
    if (isAdjusting())
        return;
    const Display& display = currentDisplay();
    // The search radius scales with the display: at a density of 2 it is 60 pixels.
    auto hit = view_->labels().labelAt(point, 30.0f * display.density);
    if (view_->quickMenu.checked) {
        if (hit) {
            spdlog::debug("toggle visibility of poi {}", hit->toString());
            hit->setHidden(!hit->isHidden());
            // Follows setHidden, because noteHidden reads the new flag from the peak.
            noteHidden(*hit);
            metadataDirty_ = true;
            view_->labels().redraw();
            renderer_->requestRedraw();
        } else if (view_->settingsSliderShown) {
            view_->settingsSliderShown = false;
        }
        return;
    }
    if (view_->binocularsShown) {
        view_->binocularsShown = false;
        // A sheet for a POI of type 0 goes together with the binoculars when no label was hit; a
        // sheet for another type stays open until a further tap.
        if (view_->peakSheetShown && !hit && view_->peakSheetPoi &&
            view_->peakSheetPoi->type() == 0)
            view_->peakSheetShown = false;
    } else if (view_->viewpointSheetShown) {
        // This tap only closes the sheet, even when it hit a label; a peak is opened by the next
        // one.
        view_->viewpointSheetShown = false;
    } else if (view_->peakSheetShown && !hit) {
        selectPoi(nullptr, 0.0f);
    } else if (hit) {
        spdlog::debug("touched poi {}", hit->toString());
        view_->binocularsShown = false;
        selectPoi(hit, 0.0f);
    } else {
        closeAll(3);
        view_->binocularsShown = true;
        view_->binocularsPosition = point;
    }
}

// An empty pointer means deselect: the label selection and the binoculars go, and showPoiInfo
// closes the sheet. The pointer is moved only in the last step because the selection above still
// needs it.
void SnapshotController::selectPoi(std::shared_ptr<POI> poi, float) {
    if (poi) {
        view_->labels().select(poi);
        view_->labels().redraw();
    } else {
        view_->labels().clearSelection();
        view_->binocularsShown = false;
    }
    showPoiInfo(std::move(poi));
}

// Peak sheet and viewpoint sheet are never left open together here, and the viewpoint label gives
// way to the peak sheet and returns when it closes.
void SnapshotController::showPoiInfo(std::shared_ptr<POI> poi) {
    view_->viewpointSheetShown = false;
    if (poi) {
        view_->viewpointLabelShown = false;
        // The sheet in its photo mode: button 2 shows the "eye".
        if (view_->peakInfoSheet)
            view_->peakInfoSheet->showPoi(poi, formatPoiDetails(poi, renderer_->camera().position()),
                                          formatRegions(poi->regions()), poiPosition(*poi), 2u);
        // The move has to stay behind the call that fills the sheet; poi is empty after it.
        view_->peakSheetPoi = std::move(poi);
        view_->peakSheetShown = true;
    } else {
        view_->peakSheetShown = false;
        view_->peakSheetPoi.reset();
        view_->viewpointLabelShown = true;
    }
}

// Can still return a peak after the sheet was hidden, since dismissTopOverlay and one branch of
// onViewTapped clear only the shown flag.
std::shared_ptr<POI> SnapshotController::sheetPoi() const { return view_->peakSheetPoi; }

void SnapshotController::showViewpointInfo(bool flag) {
    // Without a valid target nothing changes, so an open peak sheet stays.
    auto target = journeyTarget();
    if (!target || !target->isValid())
        return;
    // The viewpoint sheet takes the peak sheet's place.
    view_->peakSheetShown = false;
    // Released as well, because onPeakSheetEyeClicked acts on this peak whether or not its sheet
    // is visible.
    view_->peakSheetPoi.reset();
    ScreenController::showViewpointInfo(flag);
    view_->viewpointSheetShown = true;
}

void SnapshotController::onPeakSheetEyeClicked() {
    // Hidden labels are displayed from now on, so a peak hidden with the eye can still be found
    // and shown again.
    view_->labels().setShowHidden(true);
    if (auto poi = view_->peakSheetPoi) {
        poi->setHidden(!poi->isHidden());
        noteHidden(*poi);
        // Leaving saves only a dirty sidecar: without this the hidden peak
        // would be lost on "back".
        metadataDirty_ = true;
    }
}

void SnapshotController::onQuickMenuToggled(bool open) {
    ScreenController::onSettingsMenuToggled(open);
    // Peaks can be hidden while the menu is open, so opening and closing both leave a save due for
    // when the screen is left.
    metadataDirty_ = true;
    view_->labels().setShowHidden(open);
    if (!open) {
        view_->viewpointLabelShown = true;
        showOverlayFor(0.5f);
        return;
    }
    closeAll(0);
    view_->viewpointLabelShown = false;
    endAdjusting();
    // Long enough to pick peaks against the overlay without it vanishing; closing the menu asks
    // for half a second instead.
    showOverlayFor(100.0f);
}

// Runs two seconds of updates after loadViewpoint armed it and decides only then: a photo with
// valid corrections, or one whose adjusting hint is already up, needs no advice.
void SnapshotController::onImportHint(bool) {
    if (!metadata_ || metadata_->corrections().isValid() || view_->adjustmentHintShown)
        return;
    auto* popups = main_.popupController();
    if (!popups)
        return;
    // A neutral camera has no usable direction to start from, so its message stays 15 seconds
    // instead of 6.
    if (metadata_->camera().isNeutral())
        popups->showMessage(localizedString("app_hints_photo_import_noheading"), 15.0f);
    else
        popups->showMessage(localizedString("app_hints_press_move_to_adjust"), 6.0f);
}
