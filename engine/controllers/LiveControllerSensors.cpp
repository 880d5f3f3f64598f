// The live screen following the device and the user: pan and alignment,
// pinch through the camera zoom, the camera's and the motion controller's
// events and the settings the live screen watches.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "astro/AstroManager.h"
#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "controllers/MotionController.h"
#include "controllers/ScreenDialogs.h"
#include "controllers/LocationController.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "gfx/gfx.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "ui/dialogs/PopupController.h"
#include "ui/labels/UiPOIAmenities.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/overlays/UiGps.h"
#include "ui/widgets/UiJoystick.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSlider.h"

namespace {

// Both limits are in radians, 2° and 110°. pinchZoom clamps the scaled field of view to them
// before the camera or the renderer gets it.
constexpr float kMinFieldOfView = 0.034906585f;
constexpr float kMaxFieldOfView = 1.9198622f;
/// The bgfx view of the composite pass.
constexpr gfx::ViewId kCompositeView = 11;

}  // namespace

CameraControllerApp* LiveController::camera() const {
    return components_->camera;
}

PopupController* LiveController::popupController() const {
    return components_->popups;
}

// Mode 2 becomes 1 before the base class pauses; the other modes stay as they are, and without a
// motion controller just the base pause runs.
void LiveController::pause() {
    // A compass the user switched off steers again after the pause.
    if (auto* motion = components_->motion; motion && motion->compassAttitude() == 2)
        motion->setCompassAttitude(1);
    ScreenController::pause();
}

// Without a motion controller this returns 0, which the callers treat like any mode other than 1:
// the compass does not steer.
int LiveController::compassAttitude() const {
    auto* motion = components_->motion;
    return motion ? motion->compassAttitude() : 0;
}

// Turns a drag in pixels into two angles and uses them in one of two ways: to turn the view
// freely, or to shift the correction between the sensor-driven view and the real scene.
void LiveController::moveViewDirectionByPixel(float dx, float dy) {
    arrivalFraming_ = false;  // the user's view wins
    const auto [dAzimuth, dAltitude] = renderer_->pixelsToAngles(dx, dy);
    auto* cam = camera();
    const bool capturing = cam && cam->isCapturing();
    // The view turns freely when the compass does not steer and nothing is captured, and also
    // during a demo capture, even in compass mode 1. A capture outside demo mode goes on to the
    // correction below, whatever the compass mode is.
    if ((compassAttitude() != 1 && !capturing) || (capturing && cam->isDemoMode())) {
        renderer_->turnBy(dAzimuth, dAltitude, 0.0f);
        return;
    }
    // The compass steers: the gesture aligns the panorama with the camera
    // picture, which the menu, the sheets and the hint must not cover.
    if (const auto& menu = menuWidgets().settingsMenu)
        menu->close();
    if (peakSheetOpen())
        hidePeakSheet();
    if (BaseView* tree = screenView(); tree && tree->viewpointInfoSheet && tree->viewpointInfoSheet->isVisible())
        tree->viewpointInfoSheet->hide(0.4f);
    if (auto* popups = popupController())
        popups->hideImageAdjustmentHint();
    const auto& view = renderer_->camera();
    // The drag is added to the correction already in force, so successive drags accumulate. The
    // altitude angle is subtracted here although turnBy takes it as it is: the correction runs the
    // opposite way.
    renderer_->setAzimuthCorrection(view.azimuthCorrection() + dAzimuth, 0.0f);
    renderer_->setAltitudeCorrection(view.altitudeCorrection() - dAltitude, 0.0f);
}

// Each angle can be given alone. An azimuth alone leaves arrivalFraming_ untouched, an altitude
// alone leaves directionGiven_ untouched, and a call with neither changes nothing.
void LiveController::lookAt(std::optional<float> azimuth, std::optional<float> altitude) {
    if (azimuth) {
        directionGiven_ = true;
        renderer_->setAzimuth(*azimuth, 0.0f);
    }
    if (altitude) {
        arrivalFraming_ = false;  // the altitude asked for wins
        renderer_->setAltitude(*altitude, 0.0f);
    }
}

// The scale multiplies the field of view, so a value below 1 zooms in. From 1.0 rad, a scale of
// 0.5 gives 0.5, while a scale of 3 gives 3.0 and is clamped to 1.9198622.
void LiveController::pinchZoom(float scale, float seconds) {
    arrivalFraming_ = false;
    auto* cam = camera();
    if (cam && cam->isCapturing()) {
        const float f =
            std::clamp(cam->zoomedFieldOfView() * scale, kMinFieldOfView, kMaxFieldOfView);
        // When the camera does not take the zoom, the renderer keeps its field of view too;
        // otherwise the panorama would no longer match the camera picture.
        if (!cam->setZoom(f))
            return;
        // The field of view is read back from the camera after the zoom instead of reusing f, then
        // multiplied by the user's correction. onFovCorrectionChanged uses the same product, so
        // both paths agree.
        renderer_->setFieldOfView(cam->rendererFieldOfView() * EngineSettings::fovCorrection,
                                  seconds);
        return;
    }
    renderer_->setFieldOfView(
        std::clamp(renderer_->camera().fieldOfView() * scale, kMinFieldOfView, kMaxFieldOfView),
        seconds);
}

// Half of the angle is added to the roll, so a turn of 0.4 rolls the view by 0.2. Outside demo
// mode the gesture is ignored.
void LiveController::rotateView(float angle) {
    auto* cam = camera();
    if (cam && cam->isDemoMode())
        renderer_->setRoll(static_cast<float>(renderer_->camera().roll() + double(angle) * 0.5),
                           0.0f);
}

void LiveController::connectListeners() {
    ScreenController::connectListeners();
    connectButtons();
    // The listeners capture a bare this, and the settings they are attached to are static and can
    // outlive the controller. Each wrapper therefore checks the lifetime token first and does
    // nothing once it has expired.
    std::weak_ptr<int> alive = lifetime_;
    auto guarded = [alive](auto function) {
        return [alive, function](auto value) {
            if (!alive.expired())
                function(value);
        };
    };
    if (auto* motion = components_->motion) {
        motion->compassAttitudeListeners += guarded([this](int) { layoutUi(); });
        // The camera sets the compass mode when capture starts: the controls follow.
        motion->sensorAttitudeListeners += guarded([this](int) { layoutUi(); });
    }
    if (auto* cam = camera()) {
        cam->captureListeners += guarded([this](bool on) { onCaptureChanged(on); });
        cam->afterStart.observers += guarded([this](bool on) { onCameraSettled(on); });
        cam->afterStartLong.observers += guarded([this](bool on) { onCameraSettledLong(on); });
        cam->snapshotListeners += guarded([this](bool on) { onSnapshotProgress(on); });
        cam->zoomListeners += guarded([this](float) { onCameraZoomed(); });
    }
    // Sun and moon share one handler because switching on either needs the same refresh.
    EngineSettings::showSun.observe(guarded([this](bool on) { onSunOrMoonShown(on); }));
    EngineSettings::showMoon.observe(guarded([this](bool on) { onSunOrMoonShown(on); }));
    EngineSettings::fovCorrection.observe(guarded([this](float) { onFovCorrectionChanged(); }));
    EngineSettings::showCoordinateGrid.observe(guarded([this](bool on) { onGridSettingChanged(on); }));
    if (auto* astro = astro_)
        astro->dateListeners +=
            guarded([this](const AstroManager::CAADateEvent&) { updateMenuHighlights(); });
    if (auto* location = components_->location) {
        location->gpsStateListeners() += guarded([this](int state) { onGpsStateChanged(state); });
        location->accuracyListeners() +=
            guarded([this](const std::string& text) { onGpsAccuracy(text); });
    }
}

// Brings the widgets in line with the compass mode, the camera and the settings as they are now.
// It runs again on each capture or compass change, so the toggle, the icons and the compass are
// marked dirty just when their value differs.
void LiveController::layoutUi() {
    ScreenController::layoutUi();
    LiveView& tree = liveView();
    const int c = compassAttitude();
    auto* cam = camera();
    const bool k = cam && cam->isCapturing();
    const bool m = cam && cam->isDemoMode();
    const bool debug = DebugSettings::debugMode.get();
    if (auto& toggle = tree.cameraToggle) {
        // The toggle's listeners fire on a real change alone. The new value is stored before they
        // run, so a listener that leads back into layoutUi finds nothing left to change.
        if (toggle->checked != k) {
            toggle->checked = k;
            toggle->setState(k ? 1 : 0);
            toggle->toggleListeners.fire(k);
            toggle->markDirty();
        }
        const char* icon =
            static_cast<int>(DeviceInfo::instance().cameraTextureFormat) == 2 ? "camera2" : "camera";
        if (toggle->iconName != icon) {
            toggle->iconName = icon;
            toggle->markDirty();
        }
    }
    if (tree.gps && tree.gps->button() && tree.gps->button()->iconName != "gps") {
        tree.gps->button()->iconName = "gps";
        tree.gps->button()->markDirty();
    }
    // Mode 1 alone counts as active; modes 0 and 2 both show the compass as inactive.
    if (tree.compass && tree.compass->compass.isCompassActive() != (c == 1)) {
        tree.compass->compass.setCompassActive(c == 1);
        tree.compass->markDirty();
    }
    const auto showIf = [](const auto& widget, bool shown) {
        if (widget)
            shown ? widget->show(0.25f) : widget->hide(0.4f);
    };
    showIf(tree.viewAngleButton, k && debug);
    showIf(tree.joystick, debug && DebugSettings::showJoystick.get());
    showIf(tree.coordinateGrid, EngineSettings::showCoordinateGrid.get());
    // The horizon is for free viewing: compass mode 2 without capture or demo shows it, while mode
    // 1, a capture or demo mode is enough to hide it.
    showIf(tree.horizon, !(c == 1 || k || m));
}

void LiveController::updateMenuHighlights() {
    ScreenController::updateMenuHighlights();
    if (astro_ && !astro_->usesNow() && menuWidgets().settingsMenu)
        menuWidgets().settingsMenu->highlight("date");
}

void LiveController::onRenderStateChanged(int state) {
    ScreenController::onRenderStateChanged(state);
    // Labels would race across the screen during a flight: they wait for it to end.
    LiveView& tree = liveView();
    // The casts give both layers one pointer type, which the braced list needs. Either may be
    // null, hence the check inside the loop.
    for (UiView* layer : {static_cast<UiView*>(tree.peakLabels().get()),
                          static_cast<UiView*>(tree.poiAmenities().get())})
        if (layer)
            state == Active ? layer->show(0.25f) : layer->hide(0.4f);
}

void LiveController::onGridSettingChanged(bool on) {
    if (const auto& grid = liveView().coordinateGrid)
        on ? grid->show(0.25f) : grid->hide(0.4f);
    requestRedraw();
}

void LiveController::onGpsStateChanged(int state) {
    if (const auto& gps = liveView().gps; gps && gps->button())
        gps->button()->setPositioning(state);
    requestRedraw();
}

void LiveController::onGpsAccuracy(const std::string& text) {
    const auto& gps = liveView().gps;
    if (!gps || !gps->accuracyLabel())
        return;
    // LocationController::start fires an empty text, so the accuracy of an earlier search
    // disappears when a new one begins.
    if (text.empty())
        gps->accuracyLabel()->hide(0.4f);
    else
        gps->accuracyLabel()->showText(text, 5.0f, 0.25f);
    requestRedraw();
}

// Starting a capture switches to the default projection and the current time, so that the panorama
// can match the live picture; ending it restores the projection and hides the controls that belong
// to the capture.
void LiveController::onCaptureChanged(bool capturing) {
    if (dialogs_)
        dialogs_->hideAll();
    setViewState(3);
    if (capturing) {
        forceDefaultProjection();
        if (astro_)
            astro_->setUseNow(true);
        // Demo mode needs no position of the device. For a real capture, start returns at once if
        // tracking already runs; the end of the capture does not stop it, its own time limits do.
        auto* cam = camera();
        if (!(cam && cam->isDemoMode()))
            if (auto* location = main_.locationController())
                location->start();
    } else {
        restoreProjection();
        if (const auto& shutter = liveView().shutterButton)
            shutter->hide(0.4f);
        if (auto* popups = popupController())
            popups->hideImageAdjustmentHint();
    }
    // This comes last for both directions, since the layout reads the capture state from the
    // camera and not from the argument.
    layoutUi();
}

// The shutter button appears here and not at capture start, so it waits for the camera, and it
// stays hidden on devices without snapshot support. onCaptureChanged hides it again.
void LiveController::onCameraSettled(bool argument) {
    if (!argument || !DeviceInfo::instance().supportsSnapshot)
        return;
    if (const auto& shutter = liveView().shutterButton)
        shutter->show(0.25f);
    requestRedraw();
}

// Shows the image adjustment hint, unless the slider is visible.
void LiveController::onCameraSettledLong(bool argument) {
    const auto& slider = liveView().slider;
    if (!argument || (slider && slider->isVisible()))
        return;
    auto* cam = camera();
    const bool demo = cam && cam->isDemoMode();
    auto* popups = popupController();
    // Demo mode shows the hint without text and returns before dragHintShown_ is set, so a demo
    // does not use up the one time the text is shown.
    if (demo) {
        if (popups)
            popups->showImageAdjustmentHint(std::string(), true, false);
        return;
    }
    // The text of the hint only on the first capture of the run.
    const std::string text =
        dragHintShown_ ? std::string() : localizedString("app_hints_drag_here_overlay");
    if (popups)
        popups->showImageAdjustmentHint(text, false, false);
    dragHintShown_ = true;
    requestRedraw();
}

void LiveController::onSnapshotProgress(bool inProgress) {
    // The colour is in RGBA order: opaque black while the photo is taken, opaque white otherwise.
    const std::uint32_t colour = inProgress ? 0x000000ffu : 0xffffffffu;
    gfx::setViewClear(kCompositeView, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, colour, 1.0f, 0);
    LiveView& tree = liveView();
    if (inProgress && tree.shutterButton)
        tree.shutterButton->startAnimation();
    // The photo is the camera picture alone: the sky and the labels go at once.
    const float alpha = inProgress ? 0.0f : 1.0f;
    // The same loop brings the layers back: when progress ends, alpha is 1 and they reappear
    // without a transition.
    for (UiView* layer : {static_cast<UiView*>(tree.sunMoonOverlay.get()),
                          static_cast<UiView*>(tree.peakLabels().get())})
        if (layer)
            layer->fadeTo(true, alpha, 0.0f);
    requestRedraw();
}

// This just announces the zoom; pinchZoom itself updates the renderer's field of view.
void LiveController::onCameraZoomed() { main_.commandQueue().push("camera zoomed"); }

// Switching a body off needs no new calculation, so only the on case asks for a refresh.
void LiveController::onSunOrMoonShown(bool on) {
    if (on && astro_)
        astro_->forceNowRefresh();
}

// The correction applies to the camera's field of view, so without a capture there is nothing to
// update. A camera field of 1.0 with a correction of 1.05 gives the renderer 1.05.
void LiveController::onFovCorrectionChanged() {
    auto* cam = camera();
    if (!cam || !cam->isCapturing())
        return;
    renderer_->setFieldOfView(cam->rendererFieldOfView() * EngineSettings::fovCorrection, 0.0f);
    main_.commandQueue().push("settings fov changed", true);
}
