// The live screen's buttons, the label selection and the taps on the
// panorama.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "controllers/CameraControllerApp.h"
#include "controllers/FirstStartupController.h"
#include "controllers/LiveController.h"
#include "controllers/MotionController.h"
#include "controllers/ScreenDialogs.h"
#include "core/AppPaths.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/LocalPlaneTables.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "ui/dialogs/CompassCalibrationDialog.h"
#include "ui/dialogs/HintController.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "core/Localization.h"
#include "poi/PoiTexts.h"
#include "ui/overlays/UiGps.h"
#include "ui/overlays/UiShowMe.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiImageView.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderModels.h"

namespace {

/// Slider kind of the field-of-view correction.
constexpr int kFovCorrectionSlider = 6;
/// A label counts as hit within this many points of the touch.
constexpr float kLabelTolerancePoints = 30.0f;

}  // namespace

BaseView* LiveController::screenView() { return &renderer_->view(); }

LiveView& LiveController::liveView() { return renderer_->view(); }

// A press of three seconds or more is dropped here, so only a short click asks the shell for the
// menu.
void LiveController::onMenuClick(const UiView::TouchEvent& event) {
    if (event.holdSeconds >= kLongPressSeconds)
        return;
    main_.commandQueue().push("display menu");
}

// A long press lays the controls out again and leaves the camera as it is; only a short click
// toggles it.
void LiveController::onCameraClick(const UiView::TouchEvent& event) {
    if (event.holdSeconds >= kLongPressSeconds) {
        layoutUi();
        return;
    }
    if (auto* cam = camera())
        cam->toggle();
}

// One step divides the field of view by 1.5, so 60° becomes 40°. Near the limit the clamp cuts the
// step short: 2.5° would give about 1.7° and ends at 2°.
void LiveController::onZoomInClick() {
    renderer_->setFieldOfView(std::clamp(renderer_->camera().fieldOfView() / 1.5f,
                                         kZoomMinFieldOfView, kZoomMaxFieldOfView),
                              0.5f);
}

// The inverse step of onZoomInClick, except at the limit: 90° would become 135° and stops at 110°,
// and zooming in from there gives about 73°, not 90° again.
void LiveController::onZoomOutClick() {
    renderer_->setFieldOfView(std::clamp(renderer_->camera().fieldOfView() * 1.5f,
                                         kZoomMinFieldOfView, kZoomMaxFieldOfView),
                              0.5f);
}

// Opens the snapshot that saveSnapshotThumbnail remembered. The sidecar's name is the full photo
// path with the ending appended, so a.jpg goes with a.jpg.json, not a.json.
void LiveController::onThumbnailClick() {
    if (auto& thumbnail = liveView().thumbnail)
        thumbnail->hide(0.4f);
    main_.startLoadingSnapshot(lastSnapshotPath_, lastSnapshotPath_ + ".json", 1, 0.0f);
}

// Puts both view corrections back to zero, with the same values startJourney uses for a flight or
// jump.
void LiveController::onResetClick() {
    renderer_->setAzimuthCorrection(0.0f, 0.75f);
    renderer_->setAltitudeCorrection(0.0f, 0.75f);
}

void LiveController::onCalibrationClick() {
    onResetClick();
    showCompassCalibration(false);
}

// The close mode and the pose are set before the dialog is presented, so it appears in its final
// form. Any tap closes it.
void LiveController::showCompassCalibration(bool stillPose) {
    setViewState(3);
    auto dialog = std::make_shared<CompassCalibrationDialog>(PointF{0, 0}, UiView::Centre);
    dialog->closeMode = UiDialog::AnyTap;
    if (stillPose)
        dialog->setStillPose();
    liveView().presentDialog(dialog, 0.25f);
}

// The slider widget is shared between models, so being visible is not enough to mean that this one
// is open. Only a visible slider of the correction kind is closed; a hidden one, or one showing
// another model, is given the correction model and shown.
void LiveController::toggleFovCorrectionSlider() {
    LiveView& tree = liveView();
    if (!tree.slider)
        return;
    const auto& model = tree.slider->currentModel();
    if (tree.slider->isVisible() && model && model->kind() == kFovCorrectionSlider) {
        tree.slider->hide(0.4f);
        // The date and time button goes away together with the slider, here as in onPanoramaTap
        // and showPoiInfo.
        if (tree.dateTimeButton)
            tree.dateTimeButton->hide(0.4f);
        return;
    }
    if (dialogs_)
        dialogs_->hideAll();
    auto* cam = camera();
    // The model reads the field of view through this function when it needs it, instead of holding
    // a value. It captures the camera controller's raw pointer, so that controller has to outlive
    // the model; with no camera it reports 0.
    tree.slider->setModel(std::make_shared<UiSliderMCFovCorrection>(
        [cam] { return cam ? cam->zoomedFieldOfView() : 0.0f; }));
    tree.slider->show(0.25f);
    // The title and value come from the model set above, so this has to follow setModel. It also
    // has to follow hideAll, which would otherwise take the hint away.
    if (dialogs_)
        dialogs_->showHintValues(tree.slider->titleText(), tree.slider->valueText(), 2.5f);
}

// Travels to the peak of the open sheet. While the camera is capturing the press does nothing at
// all, and lens and selection stay.
void LiveController::onPeakSheetAction() {
    auto* cam = camera();
    if (cam && cam->isCapturing())
        return;
    // Fetched before the selection is cleared, so that clearing it cannot take the destination
    // away.
    auto poi = sheetPoi();
    LiveView& tree = liveView();
    if (tree.binoculars)
        tree.binoculars->fadeTo(true, 0.0f, 0.0f);
    if (const auto& manager = tree.poiManager())
        manager->clearSelection();
    if (!poi)
        return;
    spdlog::debug("peakinfo pressed {}", poi->toString());
    const LatLng at = poiPosition(*poi);
    auto viewpoint = std::make_shared<ViewPoint>(poi->name(), EngineSettings::coordinateFormat,
                                                 at.latitude, at.longitude);
    viewpoint->setSource(ViewPointSource::PeakInfo);
    // Animated and in mode 0, the distance alone picks the way, given vertex textures and an
    // earlier journey: a peak 12 km away is flown to, one 300 m away is walked to.
    loadViewpoint(viewpoint, true, 0);
}

// One tap does one thing: the first matching branch wins, and what is open is closed before
// anything new is opened. The order is lens, viewpoint sheet, peak sheet, menu, slider, label, and
// last the opening of the lens. A flight ignores taps altogether.
void LiveController::onPanoramaTap(const PointF& point) {
    if (renderState() == Flying)
        return;
    LiveView& tree = liveView();
    const Display& display = screenDisplay();
    const float width = static_cast<float>(display.width);
    const float height = static_cast<float>(display.height);
    // Looked up first because several branches depend on whether a label was hit. The tolerance is
    // scaled to pixels: at density 3 the 30 points are 90 pixels.
    auto poi = tree.labelAt(point, kLabelTolerancePoints * display.density, width, height);
    const bool lensOpen = tree.binoculars && tree.binoculars->isVisible();
    if (lensOpen) {
        tree.binoculars->hide(0.1f);
        // peakSheetOpen() is tested before sheetPoi() is dereferenced; keep that order. A tap on a
        // label leaves the sheet open.
        if (peakSheetOpen() && !poi && sheetPoi()->type() == 0)
            hidePeakSheet();
    } else if (tree.viewpointSheet && tree.viewpointSheet->isVisible()) {
        tree.viewpointSheet->hide(0.4f);
    } else if (peakSheetOpen() && !poi) {
        // Only a tap beside the labels comes here. With a label hit the chain goes on, so a tap
        // can move from one peak straight to the next without closing the sheet first.
        selectPoi(nullptr, 0.0f);
    } else if (tree.isMenuOpen()) {
        tree.closeMenu();
    } else if (tree.slider && tree.slider->isVisible()) {
        tree.slider->hide(0.4f);
        if (tree.dateTimeButton)
            tree.dateTimeButton->hide(0.4f);
    } else if (poi) {
        spdlog::debug("touched poi {}", poi->toString());
        if (tree.binoculars)
            tree.binoculars->hide(0.1f);
        selectPoi(poi, 0.0f);
    } else if (tree.binoculars && tree.binoculars->binoculars.isInside(point, width, height)) {
        // Reached only when nothing else was open and no label was hit. The lens centre is set
        // before showing, so the lens opens at the touched point.
        setViewState(3);
        tree.binoculars->setLensCentre(point);
        tree.binoculars->show(0.01f);
    }
}

// A null POI means deselect: the selection is cleared, and the lens and the show-me pointer are
// hidden with it. The duration argument has no effect here. Selecting marks the label layer dirty,
// and both ways end in a redraw request.
void LiveController::selectPoi(std::shared_ptr<POI> poi, float) {
    LiveView& tree = liveView();
    const auto& manager = tree.poiManager();
    if (poi) {
        if (manager)
            manager->select(poi, true);
        if (const auto& layer = tree.peakLabels())
            layer->markDirty();
    } else {
        if (manager)
            manager->clearSelection();
        if (tree.binoculars)
            tree.binoculars->hide(0.1f);
        if (tree.showMe)
            tree.showMe->hide(0.4f);
    }
    requestRedraw();
}

// Shows the sheet for a POI, or closes it for null. The viewpoint sheet is hidden in both cases,
// so the two sheets do not lie over each other.
void LiveController::showPoiInfo(std::shared_ptr<POI> poi) {
    LiveView& tree = liveView();
    if (tree.viewpointSheet)
        tree.viewpointSheet->hide(0.4f);
    if (poi) {
        spdlog::debug("show display info: {}", poi->toString());
        // Measured from where the camera stands, or will stand after its move.
        const PointF observer = renderer_->camera().position();
        const std::string details = formatPoiDetails(poi, observer);
        const std::string regions = formatRegions(poi->regions());
        if (tree.slider)
            tree.slider->hide(0.4f);
        if (tree.dateTimeButton)
            tree.dateTimeButton->hide(0.4f);
        // Stored even when the tree has no sheet widget. The base call at the end is given this
        // member, and onPeakSheetAction takes its destination from the same sheet state.
        sheetPoi_ = poi;
        if (tree.peakInfoSheet) {
            auto* cam = camera();
            // The last argument is 1 only while a camera controller exists and is hiding; with no
            // camera it is 0.
            tree.peakInfoSheet->showPoi(poi, details, regions, poiPosition(*poi),
                                        cam && cam->isHiding() ? 1u : 0u);
        }
        tree.closeMenu();
    } else {
        hidePeakSheet();
    }
    ScreenController::showPoiInfo(sheetPoi_);
    requestRedraw();
}

// Closes one overlay per call, the show-me pointer before whatever the base would close. True
// tells the caller that something was dismissed.
bool LiveController::dismissTopOverlay() {
    if (auto& pointer = liveView().showMe; pointer && pointer->isVisible()) {
        pointer->hide(0.4f);
        return true;
    }
    return ScreenController::dismissTopOverlay();
}

void LiveController::showMe(std::int64_t poiId) {
    std::shared_ptr<POI> poi;
    // The range is checked before narrowing to 32 bits. Without it 4294967296 would wrap to 0 and
    // -1 to 4294967295, and either could find an unrelated POI. An id out of range is treated like
    // one that is not found.
    if (pois_ && poiId >= 0 && poiId <= std::int64_t{UINT32_MAX})
        poi = pois_->findPoi(static_cast<std::uint32_t>(poiId));
    // Comes before the pointer is handled: for an unknown id this clears the old selection, for a
    // known one it selects the target before the pointer is shown.
    selectPoi(poi, 0.0f);
    LiveView& tree = liveView();
    if (tree.binoculars)
        tree.binoculars->hide(0.1f);
    if (!tree.showMe)
        return;
    if (!poi) {
        tree.showMe->hide(0.4f);
        return;
    }
    tree.showMe->show(0.25f);
    const PointF local = poi->position();
    // The straight length of the POI's position, so components of 3000 and 4000 give 5000. The
    // pointer's height is worked out from the same distance.
    const float distance = std::hypot(local.first, local.second);
    tree.showMe->setTarget(local.azimuth(), distance,
                           UiShowMe::targetHeight(static_cast<float>(poi->elevation()), distance));
}

// Open dialogs are hidden before the hold-still hint is shown, since hiding them afterwards would
// remove the hint too. The snapshot is requested last, once the compass attitude is set.
void LiveController::onShutterClick() {
    if (dialogs_)
        dialogs_->hideAll();
    setViewState(3);
    // The picture is taken with the compass steering the view.
    if (auto* motion = components_->motion)
        motion->setCompassAttitude(1);
    if (dialogs_)
        dialogs_->showHintValues(localizedString("holdstill"), std::string(), 3.0f);
    if (auto* cam = camera())
        cam->takeSnapshot();
}

void LiveController::onGpsClick() {
    setViewState(3);
    auto* location = main_.locationController();
    if (!location)
        return;
    // During a flight a click only ever stops the location controller, even an idle one; following
    // cannot be started until the flight is over.
    if (location->isActive() || renderState() == Flying) {
        location->stop();
        return;
    }
    location->start();
    if (dialogs_)
        dialogs_->showHintValues(localizedString("retrieving_location_data"), std::string(), 2.0f);
}

void LiveController::onGpsLongPress() { showGpsAltitude_ = !showGpsAltitude_; }

// Long presses are left to onCompassLongPress, which connectButtons binds separately; without this
// return one press could do both.
void LiveController::onCompassClick(double holdSeconds) {
    if (holdSeconds >= kLongPressSeconds)
        return;
    auto* motion = components_->motion;
    // Attitude 1 changes to 2, and any other value changes to 1, so the first click from another
    // state turns to 1.
    const auto toggleCompass = [motion] {
        if (motion)
            motion->setCompassAttitude(motion->compassAttitude() == 1 ? 2 : 1);
    };
    auto* cam = camera();
    // While the camera captures, the switch happens without asking for a sensor or an upright
    // device; both are required only below.
    if (cam && cam->isCapturing()) {
        toggleCompass();
        return;
    }
    if (DeviceInfo::instance().hasCompassSensor && motion && motion->isUpright()) {
        toggleCompass();
        return;
    }
    // Held flat the compass cannot steer: how to raise the device, or that
    // there is no compass at all.
    const bool hasCompass = DeviceInfo::instance().hasCompassSensor;
    // Recorded before the hint controller is looked up, so the value is right even where no dialog
    // can be shown and the hint is only logged.
    lastCompassHint_ = hasCompass ? 0 : 2;
    const HintRecord hint =
        hasCompass ? HintRecord{"app_hints_compass_activate_title",
                                "app_hints_compass_activate_text", "hint_compass_activate"}
                   : HintRecord{"app_hints_no_compass_title", "app_hints_no_compass_text",
                                "compass"};
    if (auto* hints = components_->hints)
        hints->showHintDialog(hint);
    else
        spdlog::debug("livecontroller: hint {}", hint.titleKey);
}

// Called at the end of each successful startJourney, walks included, so both components may be
// missing and are tested first.
void LiveController::armHintCheck() {
    auto* first = components_->firstStartup;
    if (first && first->isLocationStepShown())
        return;
    if (auto* hints = components_->hints)
        hints->arm(10.0f);
}

void LiveController::onCompassLongPress() { main_.commandQueue().push("extra cheatcode"); }

// The camera controller handles the photo first, so its sidecar is dealt with before the path is
// remembered and the thumbnail can be clicked.
void LiveController::saveSnapshotThumbnail(float imageWidth, float imageHeight,
                                           const std::string& imagePath) {
    if (auto* cam = camera())
        cam->onSnapshotTaken(imageWidth, imageHeight, imagePath);
    lastSnapshotPath_ = imagePath;
    const std::string thumbnailPath = AppPaths::documentDirectory() + "/photos/snapshotthumb.png";
    // Opening the file only tests that it exists, so it is closed at once. The thumbnail's name is
    // the same for each snapshot. If the file is missing, the photo path is still remembered but
    // no thumbnail appears.
    if (std::FILE* file = std::fopen(thumbnailPath.c_str(), "rb")) {
        std::fclose(file);
        if (auto& thumbnail = liveView().thumbnail)
            thumbnail->showImage(thumbnailPath, 10.0f, 0.25f);
    }
}

// Call this once per view tree: listeners are added, not replaced, so a second call would make one
// camera click toggle twice.
void LiveController::connectButtons() {
    std::weak_ptr<int> alive = lifetime_;
    // The handlers capture a raw this, and the widgets may outlive the controller. The weak
    // pointer to lifetime_ turns a late event into a no-op, so a new listener should be wrapped in
    // guarded as well.
    const auto guarded = [alive](auto function) {
        return [alive, function](const auto&... values) {
            if (!alive.expired())
                function(values...);
        };
    };
    LiveView& tree = liveView();
    // Skips a null button, so a tree that lacks some controls can still be bound. The capture by
    // reference is fine because this helper is used only within this function.
    const auto onClick = [&](const std::shared_ptr<UiButton>& button, auto handler) {
        if (button)
            button->clickListeners += guarded(handler);
    };
    using Event = UiView::TouchEvent;
    onClick(tree.menuButton, [this](const Event& event) { onMenuClick(event); });
    onClick(tree.cameraToggle, [this](const Event& event) { onCameraClick(event); });
    onClick(tree.plusButton, [this](const Event&) { onZoomInClick(); });
    onClick(tree.minusButton, [this](const Event&) { onZoomOutClick(); });
    onClick(tree.thumbnail, [this](const Event&) { onThumbnailClick(); });
    onClick(tree.calibrationButton, [this](const Event&) { onCalibrationClick(); });
    onClick(tree.resetButton, [this](const Event&) { onResetClick(); });
    onClick(tree.viewAngleButton, [this](const Event&) { toggleFovCorrectionSlider(); });
    onClick(tree.shutterButton, [this](const Event&) { onShutterClick(); });
    if (tree.compass) {
        tree.compass->clickListeners +=
            guarded([this](const Event& event) { onCompassClick(event.holdSeconds); });
        // Long presses have their own listener list here and on the GPS button. Their bool
        // argument is ignored.
        tree.compass->longPressListeners += guarded([this](bool) { onCompassLongPress(); });
    }
    onClick(tree.viewpointLabel, [this](const Event&) { showViewpointInfo(false); });
    if (tree.gps && tree.gps->button()) {
        onClick(tree.gps->button(), [this](const Event&) { onGpsClick(); });
        tree.gps->button()->longPressListeners += guarded([this](bool) { onGpsLongPress(); });
    }
    // The sheet itself is tested here, because button2() is called on it before onClick can check
    // the button.
    if (tree.peakInfoSheet)
        onClick(tree.peakInfoSheet->button2(), [this](const Event&) { onPeakSheetAction(); });
    if (tree.viewpointSheet)
        onClick(tree.viewpointSheet->button2(), [this](const Event&) { shareViewpoint(); });
    tree.tapListeners += guarded([this](const PointF& point) { onPanoramaTap(point); });
}
