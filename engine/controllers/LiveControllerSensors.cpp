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
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "gfx/gfx.h"
#include "render/panorama/LivePanoramaRenderer.h"

namespace {

constexpr float kMinFieldOfView = 0.034906585f;
constexpr float kMaxFieldOfView = 1.9198622f;
/// The bgfx view of the composite pass.
constexpr gfx::ViewId kCompositeView = 11;

}  // namespace

CameraControllerApp* LiveController::camera() const {
    return components_->camera;
}

int LiveController::compassAttitude() const {
    auto* motion = components_->motion;
    return motion ? motion->compassAttitude() : 0;
}

void LiveController::moveViewDirectionByPixel(float dx, float dy) {
    const auto [dAzimuth, dAltitude] = renderer_->pixelsToAngles(dx, dy);
    auto* cam = camera();
    const bool capturing = cam && cam->isCapturing();
    if ((compassAttitude() != 1 && !capturing) || (capturing && cam->isDemoMode())) {
        renderer_->turnBy(dAzimuth, dAltitude, 0.0f);
        return;
    }
    // The compass steers: the gesture aligns the panorama with the camera picture.
    if (dialogs_)
        dialogs_->hideAll();
    const auto& view = renderer_->camera();
    renderer_->setAzimuthCorrection(view.azimuthCorrection() + dAzimuth, 0.0f);
    renderer_->setAltitudeCorrection(view.altitudeCorrection() - dAltitude, 0.0f);
}

void LiveController::pinchZoom(float scale, float seconds) {
    auto* cam = camera();
    if (cam && cam->isCapturing()) {
        const float f =
            std::clamp(cam->zoomedFieldOfView() * scale, kMinFieldOfView, kMaxFieldOfView);
        if (!cam->setZoom(f))
            return;
        renderer_->setFieldOfView(cam->rendererFieldOfView() * EngineSettings::fovCorrection,
                                  seconds);
        return;
    }
    renderer_->setFieldOfView(
        std::clamp(renderer_->camera().fieldOfView() * scale, kMinFieldOfView, kMaxFieldOfView),
        seconds);
}

void LiveController::rotateView(float angle) {
    auto* cam = camera();
    if (cam && cam->isDemoMode())
        renderer_->setRoll(static_cast<float>(renderer_->camera().roll() + double(angle) * 0.5),
                           0.0f);
}

void LiveController::connectListeners() {
    ScreenController::connectListeners();
    connectButtons();
    std::weak_ptr<int> alive = lifetime_;
    auto guarded = [alive](auto function) {
        return [alive, function](auto value) {
            if (!alive.expired())
                function(value);
        };
    };
    if (auto* motion = components_->motion)
        motion->compassAttitudeListeners += guarded([this](int) { layoutUi(); });
    if (auto* cam = camera()) {
        cam->captureListeners += guarded([this](bool on) { onCaptureChanged(on); });
        cam->afterStartLong.observers += guarded([this](bool on) { onCameraSettledLong(on); });
        cam->snapshotListeners += guarded([this](bool on) { onSnapshotProgress(on); });
        cam->zoomListeners += guarded([this](float) { onCameraZoomed(); });
    }
    EngineSettings::showSun.observe(guarded([this](bool on) { onSunOrMoonShown(on); }));
    EngineSettings::showMoon.observe(guarded([this](bool on) { onSunOrMoonShown(on); }));
    EngineSettings::fovCorrection.observe(guarded([this](float) { onFovCorrectionChanged(); }));
}

void LiveController::onCaptureChanged(bool capturing) {
    if (dialogs_)
        dialogs_->hideAll();
    setViewState(3);
    if (capturing) {
        forceDefaultProjection();
        if (astro_)
            astro_->setUseNow(true);
        auto* cam = camera();
        if (!(cam && cam->isDemoMode()))
            if (auto* location = main_.locationController())
                location->start();
    } else {
        restoreProjection();
    }
    layoutUi();
}

void LiveController::onCameraSettledLong(bool argument) {
    if (!argument)
        return;
    auto* cam = camera();
    const bool demo = cam && cam->isDemoMode();
    const std::string text =
        demo || dragHintShown_ ? std::string() : localizedString("app_hints_drag_here_overlay");
    if (dialogs_)
        dialogs_->showHintValues(text, std::string(), 2.5f);
    if (!demo)
        dragHintShown_ = true;  // once per run, not once per capture
}

void LiveController::onSnapshotProgress(bool inProgress) {
    const std::uint32_t colour = inProgress ? 0x000000ffu : 0xffffffffu;
    gfx::setViewClear(kCompositeView, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, colour, 1.0f, 0);
    requestRedraw();
}

void LiveController::onCameraZoomed() { main_.commandQueue().push("camera zoomed"); }

void LiveController::onSunOrMoonShown(bool on) {
    if (on && astro_)
        astro_->forceNowRefresh();
}

void LiveController::onFovCorrectionChanged() {
    auto* cam = camera();
    if (!cam || !cam->isCapturing())
        return;
    renderer_->setFieldOfView(cam->rendererFieldOfView() * EngineSettings::fovCorrection, 0.0f);
    main_.commandQueue().push("settings fov changed", true);
}
