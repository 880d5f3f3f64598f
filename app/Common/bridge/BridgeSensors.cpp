// The device's sensors and camera into the engine, and the photo screen's
// texture and export read-back.

#include <spdlog/spdlog.h>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/BridgeMatrices.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/AppComponents.h"
#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "controllers/LocationController.h"
#include "controllers/MotionController.h"
#include "controllers/SnapshotController.h"
#include "core/DeviceInfo.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "render/GraphicsContext.h"

namespace {

/// The export image while the photo screen is shown; empty otherwise.
std::shared_ptr<CaptureData> exportImage(const MainApp& main) {
    if (!main.isSnapshotActive())
        return nullptr;
    const auto photo = bridge::snapshotScreen(main);
    auto image = photo ? photo->captureResult() : nullptr;
    // An image without pixels counts as no image, so callers may use image->pixels without a check
    // of their own. Each of snapshot_imageData, snapshot_width and snapshot_height asks again, and
    // without an image they give null, 0 and 0.
    return image && image->pixels ? image : nullptr;
}

}  // namespace

// ---- sensors and device ---------------------------------------------------------------------

bool MainController_Bridge::locationController_gpsActive() {
    return components_->location->isActive();
}

void MainController_Bridge::locationController_updateLocation(double lat, double lng,
                                                              float horizprecision,
                                                              float gpsaltitude,
                                                              float vertprecision) {
    components_->location->updateLocation(lat, lng, horizprecision, gpsaltitude, vertprecision);
}

bool MainController_Bridge::motionController_compassActive() {
    // Exactly 1 counts as active; any other attitude number gives false.
    return components_->motion->compassAttitude() == 1;
}

// The number is not checked against a range here, so the shell must pass one that fits a signed
// 32-bit integer.
void MainController_Bridge::motionController_sensorAttitudeChanged(std::uint64_t attitude) {
    components_->motion->setSensorAttitude(static_cast<std::int32_t>(attitude));
}

// Passes on the matrix alone: the attitude it belongs to comes separately, through
// motionController_sensorAttitudeChanged.
void MainController_Bridge::motionController_rotationMatrix(const BridgeRotationMatrix& matrix) {
    const auto engineMatrix = bridge::motionMatrix(matrix);
    components_->motion->setRotationMatrix(engineMatrix);
}

void MainController_Bridge::motionController_rotationMatrixArkit(const BridgeTransform& transform) {
    const auto engineMatrix = bridge::arTrackingMatrix(transform);
    // The AR path sets its attitude itself with every transform, and before the matrix, so that
    // the matrix arrives with attitude 3 already in place. The shell needs no separate attitude
    // call for it.
    components_->motion->setSensorAttitude(3);
    components_->motion->setRotationMatrix(engineMatrix);
}

void MainController_Bridge::device_orientation(std::uint64_t orientation) {
    // The setting calls its observers only when the value changes.
    DeviceInfo::instance().deviceOrientation.set(
        static_cast<DeviceOrientation>(static_cast<std::int32_t>(orientation)));
}

void MainController_Bridge::device_cameraTextureFormat(std::uint64_t format) {
    // A plain assignment, unlike the set() of deviceOrientation above. The unchecked conversion
    // accepts a number that names no layout, so the shell has to pass a valid one.
    DeviceInfo::instance().cameraTextureFormat =
        CameraYuvLayout::_from_integral_unchecked(static_cast<std::int32_t>(format));
}

// ---- camera ------------------------------------------------------------------------------------

bool MainController_Bridge::camera_initialized() {
    return components_->camera->isInitialized();
}

void MainController_Bridge::camera_resetinitialized() {
    components_->camera->resetInitialized();
}

void MainController_Bridge::camera_oninitandstartcapturing(float fieldOfView, float texturewidth,
                                                           float textureheight, float maxzoom,
                                                           int sensorOrientation) {
    // The argument order changes here: the shell gives the field of view first, the controller
    // takes it after the sizes, the sensor orientation and a constant 1. The sizes lose any
    // fraction, so 1920.9 becomes 1920. Both field of view and maximum zoom are floats, so
    // swapping them would still compile.
    components_->camera->onInitAndStartCapturing(static_cast<int>(texturewidth),
                                        static_cast<int>(textureheight), sensorOrientation, 1,
                                        fieldOfView, maxzoom);
}

void MainController_Bridge::camera_supportNativeZoom(bool supported) {
    components_->camera->setSupportsNativeZoom(supported);
}

void MainController_Bridge::camera_onstartcapturing() {
    components_->camera->onCapturingStarted();
}

// Calls stop() on the controller; camera_onstopcapturing passes on onCapturingStopped() instead.
// Neither entry point calls the other.
void MainController_Bridge::camera_stopcapture() {
    components_->camera->stop();
}

void MainController_Bridge::camera_onstopcapturing() {
    components_->camera->onCapturingStopped();
}

void MainController_Bridge::camera_onresumecapturing() {
    components_->camera->onCapturingResumed();
}

void MainController_Bridge::camera_onrelease() {
    components_->camera->onReleased();
}

void MainController_Bridge::camera_fieldofview(float fieldOfView) {
    components_->camera->setFieldOfView(false, fieldOfView);
}

bool MainController_Bridge::camera_mode_active() {
    return components_->camera->isActive();
}

float MainController_Bridge::camera_zoomfactor() {
    return components_->camera->zoomFactor();
}

void MainController_Bridge::camera_stream_texture_update(const BridgeTexture& texture0,
                                                         const BridgeTexture& texture1) {
    // Both textures go over in one call, each as width, height and handle, with texture0 first.
    // The handles are passed as they came; only the sizes are converted to whole numbers.
    components_->camera->updateStreamTexture(static_cast<int>(texture0.width),
                                    static_cast<int>(texture0.height), texture0.handle,
                                    static_cast<int>(texture1.width),
                                    static_cast<int>(texture1.height), texture1.handle);
}

void MainController_Bridge::camera_enabledemomode() {
    components_->camera->enableDemoMode();
}

std::string MainController_Bridge::camera_info() {
    return components_->camera->infoText();
}

// Sets the angle directly on the live screen's panorama, whereas camera_fieldofview goes through
// the camera controller. False tells the shell that there was no live screen and nothing was set.
bool MainController_Bridge::camera_fieldofviewwithoutcamera(float fieldOfView) {
    const auto live = bridge::liveScreen(*_mainCtrl());
    if (!live)
        return false;
    live->panorama().setFieldOfView(fieldOfView, 0.0f, 0.0f);
    return true;
}

void MainController_Bridge::camera_onsnapshottaken(const std::string& imagePath,
                                                   float imagewidth, float imageheight) {
    // Without a live screen the picture is ignored and the shell is not told. The path moves from
    // first argument to last.
    if (const auto live = bridge::liveScreen(*_mainCtrl()))
        live->saveSnapshotThumbnail(imagewidth, imageheight, imagePath);
}

// ---- snapshot export ------------------------------------------------------------------------

void MainController_Bridge::snapshot_volumebuttonpressed() {
    // The volume button is the shutter of the live screen's camera.
    if (const auto live = bridge::liveScreen(*_mainCtrl()); live && _mainCtrl()->isLiveActive())
        live->onShutterClick();
}

// Works in two steps: the graphics context gets the texture first, then the active screen learns
// its orientation and size. A 4000 x 3000 texture reaches the screen as {4000.0f, 3000.0f}. The
// shell must keep the texture until it has called snapshot_ontexturerelease.
void MainController_Bridge::snapshot_loadImage(const BridgeTexture& texture, int orientation) {
    const int width = static_cast<int>(texture.width);
    const int height = static_cast<int>(texture.height);
    {
        // This handle on the main controller ends with the block, and a new one is fetched for the
        // screen lookup below. When no controller is active the method leaves here, with the
        // texture already handed to the graphics context.
        const auto main = _mainCtrl();
        components_->graphics->loadSnapshotImage(width, height, texture.handle);
        if (!main->activeController())
            return;
    }
    const auto main = _mainCtrl();
    if (const auto screen = bridge::activeScreen(*main)) {
        // The array lives only until the end of this block, so it is there for the duration of the
        // loadImage call and no longer.
        const float size[2] = {static_cast<float>(width), static_cast<float>(height)};
        screen->loadImage(orientation, size);
    }
}

void MainController_Bridge::snapshot_ontexturerelease() {
    // The shell deletes the texture next: the engine holds its name no longer.
    const auto main = _mainCtrl();
    // Covers only the image that snapshot_loadImage gave to the graphics context; the photo
    // screen's own textures are released by snapshot_onrenderingrelease.
    components_->graphics->releaseSnapshotImage();
}

// Does nothing unless the photo screen is the active one, so the shell may call it at any time
// while leaving that screen.
void MainController_Bridge::snapshot_onrenderingrelease() {
    const auto main = _mainCtrl();
    if (!main->isSnapshotActive())
        return;
    if (const auto photo = bridge::snapshotScreen(*main))
        photo->releaseTextures();
}

void MainController_Bridge::snapshot_onreadyforexport() {
    const auto main = _mainCtrl();
    if (!main->isSnapshotActive())
        return;
    // The screen is still tested for null after the active check, because the lookup is a separate
    // call with its own result.
    if (const auto photo = bridge::snapshotScreen(*main))
        photo->onReadyForExport();
}

// The pointer is borrowed: the local hold on the image ends on return, so the bytes last only as
// long as another owner keeps them. The caller must not free them, and should copy what it needs
// before the photo screen lets go of its capture.
const std::uint8_t* MainController_Bridge::snapshot_imageData() {
    const auto image = exportImage(*_mainCtrl());
    return image ? image->pixels->data() : nullptr;
}

// Gives nothing when the photo screen is not active, cannot be found, or has no valid viewpoint; a
// caller therefore never gets facts without a position.
std::optional<BridgePhotoFacts> MainController_Bridge::snapshot_photoFacts() {
    const auto main = _mainCtrl();
    if (!main->isSnapshotActive())
        return std::nullopt;
    const auto photo = bridge::snapshotScreen(*main);
    if (!photo)
        return std::nullopt;
    // Fetched once, so that position, time and direction all come from the same set of facts.
    const SnapshotController::ExportFacts facts = photo->exportFacts();
    if (!facts.viewpoint || !facts.viewpoint->isValid())
        return std::nullopt;
    BridgePhotoFacts out;
    out.latitude = facts.viewpoint->latLng().latitude;
    out.longitude = facts.viewpoint->latLng().longitude;
    out.elevation = facts.viewpoint->elevation();
    // The time is optional: without one, takenAt keeps the default of BridgePhotoFacts.
    // Microseconds become seconds, so 3000000 gives 3.
    if (facts.takenAt)
        out.takenAt = facts.takenAt->microseconds() / 1000000;
    out.direction = facts.azimuthDegrees;
    return out;
}

int MainController_Bridge::snapshot_width() {
    const auto image = exportImage(*_mainCtrl());
    return image ? image->width : 0;
}

int MainController_Bridge::snapshot_height() {
    const auto image = exportImage(*_mainCtrl());
    return image ? image->height : 0;
}

void MainController_Bridge::show_linklookup_failed() {
    const auto main = _mainCtrl();
    // Goes to whichever screen is active, not just the photo screen; with none the message is
    // dropped.
    if (const auto screen = bridge::activeScreen(*main))
        screen->showMessage(localizedString("online_references_failed"), 3.0f);
}
