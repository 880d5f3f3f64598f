/*
 * Turns requests to run the device camera into text commands on the main queue, and changes its
 * capture state when the shell reports back. A first start pushes "camera initandstart"; the
 * report then sets up texture, optics and fade, and marks the stream as capturing. Demo mode calls
 * the report methods directly instead. A snapshot prepares its metadata when the shutter is
 * pressed and writes it once the saved photo's path arrives. The picture's visibility, a tween,
 * also decides whether a snapshot may be taken.
 */
#include "controllers/CameraControllerApp.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "controllers/CameraOptics.h"
#include "controllers/LiveController.h"
#include "controllers/MotionController.h"
#include "controllers/PhotoPaths.h"
#include "controllers/SnapshotMetadata.h"
#include "core/AppPaths.h"
#include "core/DateTime.h"
#include "core/FileManager.h"
#include "core/SizeTexts.h"
#include "controllers/ScreenController.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/Main.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "gfx/gfx.h"
#include "render/FrameBuffer.h"
#include "render/PanoramaRenderer.h"
#include "ui/texture/ExternalTexture.h"

namespace {

// Radians to degrees (180 / π): the default field of view of 0.7853982 is 45°.
constexpr float kDegrees = 57.29578f;
/// The bgfx view the camera frames are drawn into.
constexpr gfx::ViewId kCameraView = 10;

}  // namespace

// The first step after arming only puts the tween at its start, so that frame's time, however
// long, is not counted.
void CameraControllerApp::Tween::step(float seconds) {
    if (state == Armed) {
        elapsed = 0.0f;
        progress = 0.0f;
        state = Running;
        return;
    }
    if (state != Running)
        return;
    elapsed += seconds;
    // With a delay of 0.1 and a duration of 1.2, an elapsed time of 0.05 gives 0, 0.7 gives 0.5,
    // and 1.4 gives 1 and ends the tween.
    if (elapsed < delay) {
        progress = 0.0f;
    } else if (elapsed > delay + duration) {
        progress = 1.0f;
        state = Done;
    } else {
        // A zero duration gets here when the elapsed time equals the delay; the test avoids
        // dividing by zero.
        progress = duration > 0.0f ? (elapsed - delay) / duration : 1.0f;
    }
}

// A missing set is replaced by an empty one, so components_ is never null and is used without a
// check. Its members can still be null and are checked where they are used.
CameraControllerApp::CameraControllerApp(Main& main,
                                         std::shared_ptr<const AppComponents> components)
    : main_(main),
      components_(components ? std::move(components) : std::make_shared<const AppComponents>()) {
    connectDelayedCalls();
}

CameraControllerApp::~CameraControllerApp() = default;

// Read from the set at each call and not kept, because the live screen is made only when first
// shown.
ScreenController* CameraControllerApp::live() const { return components_->live; }

void CameraControllerApp::setLiveController(std::shared_ptr<BaseController>) {
    // The root's new live screen: the component set has recorded it.
    connectDelayedCalls();
}

void CameraControllerApp::resize(std::int32_t width, std::int32_t height) {
    // Long and short side, not width and height: 1170 x 2532 and 2532 x 1170 give the same values,
    // so turning the device does not change the optics. The short side is at least 1 because it is
    // a divisor.
    displayLongSide_ = static_cast<float>(std::max(width, height));
    displayShortSide_ = static_cast<float>(std::max(1, std::min(width, height)));
}

void CameraControllerApp::connectDelayedCalls() {
    // Bound once: a second binding would end a snapshot twice and push
    // "camera stop" twice.
    if (delayedCallsConnected_)
        return;
    delayedCallsConnected_ = true;
    // Both timers are members, so handlers that capture `this` go away with the object.
    snapshotCooldown_.observers += [this](bool) { startCooldownEnded(); };
    delayedStop_.observers += [this](bool) { main_.commandQueue().push("camera stop"); };
}

void CameraControllerApp::startCooldownEnded() {
    // Cleared before the listeners are told, so one that asks whether a snapshot is in progress
    // already gets false.
    snapshotInProgress_ = false;
    snapshotListeners.fire(false);
}

void CameraControllerApp::setSensorAttitude() {
    if (auto* motion = components_->motion)
        motion->setSensorAttitude(1);
}

// True means that the request was made, not that the camera runs: capturing_ changes only with the
// report.
bool CameraControllerApp::startCamera() {
    start();
    return true;
}

void CameraControllerApp::start() {
    // A stop still waiting for its 0.8 s would otherwise end the capture just after this restart.
    delayedStop_.disarm();
    setSensorAttitude();
    if (capturing_) {
        // Started again while the stop fades: show the picture again.
        if (visibility_.to < 1.0f)
            setVisibility(1.0f, 0.25f);
        return;
    }
    // initialized_ is false before the first init and after a release, so those starts ask for the
    // full initialisation; later ones only restart the stream.
    if (demoMode_)
        onCapturingStarted();
    else
        main_.commandQueue().push(initialized_ ? "camera start" : "camera initandstart");
}

void CameraControllerApp::stop() {
    setVisibility(0.0f, 0.8f);
    if (!capturing_)
        return;
    // The command waits 0.8 s, as long as the fade, so that frames keep coming while the picture
    // disappears. capturing_ stays true meanwhile, which is how start() recognises a stop it can
    // still call off.
    if (demoMode_)
        onCapturingStopped();
    else
        delayedStop_.arm(0.8, true);
}

void CameraControllerApp::release() {
    if (demoMode_)
        onReleased();
    else
        main_.commandQueue().push("camera release");
}

// Only asks; the state and the visibility change in onCapturingResumed.
void CameraControllerApp::resume() {
    setSensorAttitude();
    main_.commandQueue().push("camera resume");
}

void CameraControllerApp::toggle() {
    if (capturing_)
        stop();
    else
        start();
}

void CameraControllerApp::setVisibility(float target, float seconds) {
    if (seconds > 0.0f) {
        // Taken before the ends are overwritten, since value() is worked out from them. Halfway
        // through a fade from 1 to 0 it is 0.5, which becomes the new fade's start.
        const float current = visibility_.value();
        const bool moving = visibility_.state == Tween::Armed || visibility_.state == Tween::Running;
        visibility_.from = current;
        visibility_.to = target;
        visibility_.duration = seconds;
        visibility_.delay = 0.0f;
        if (moving) {
            visibility_.progress = visibility_.elapsed / seconds;
            visibility_.elapsed = 0.0f;
        } else {
            // With progress 0, value() stays at the current visibility until update() steps the
            // tween.
            visibility_.state = Tween::Armed;
            visibility_.progress = 0.0f;
        }
    } else {
        // With both ends equal, value() gives the target whatever the progress, and an idle tween
        // ignores later steps.
        visibility_.from = visibility_.to = target;
        visibility_.state = Tween::Idle;
        visibility_.progress = 0.0f;
    }
}

void CameraControllerApp::onCapturingStarted() {
    const float current = visibility_.value();
    const bool moving = visibility_.state == Tween::Armed || visibility_.state == Tween::Running;
    // From a hidden picture the tween holds 0.001 during the 0.1 s delay, then climbs to 1 over
    // 1.2 s: 0.7 s in, progress is 0.5 and the visibility 0.5005.
    visibility_.from = current + 0.001f;
    visibility_.to = 1.0f;
    visibility_.duration = 1.2f;
    visibility_.delay = 0.1f;
    if (moving) {
        visibility_.progress = (visibility_.elapsed - 0.1f) / 1.2f;
        visibility_.elapsed = 0.0f;
    } else {
        visibility_.state = Tween::Armed;
        visibility_.progress = 0.0f;
    }
    // In demo mode the renderer keeps its field of view, and the 3 s timer is not armed.
    if (!demoMode_)
        setRendererFieldOfView();
    beginCapturing(!demoMode_);
    spdlog::debug("camera: capturing started");
}

void CameraControllerApp::beginCapturing(bool armLongHint) {
    // A started or resumed report for a stream already running must not tell the listeners again
    // or restart the timers.
    if (capturing_)
        return;
    // Set before the listeners run, so that isCapturing() already gives them the new state.
    capturing_ = true;
    if (streamTexture_)
        streamTexture_->refreshValidity();
    captureListeners.fire(true);
    afterStart.arm(1.0, true);
    if (armLongHint)
        afterStartLong.arm(3.0, true);
}

void CameraControllerApp::onCapturingStopped() {
    if (capturing_) {
        main_.flushFrames();
        capturing_ = false;
        captureListeners.fire(false);
        // The after-start checks belong to a running stream and must not fire once it has ended.
        afterStart.disarm();
        afterStartLong.disarm();
        // Disarming the cool-down ends the snapshot too: otherwise its mark
        // would stay and every later snapshot be refused.
        if (snapshotCooldown_.isArmed()) {
            snapshotCooldown_.disarm();
            startCooldownEnded();
        }
    }
    spdlog::debug("camera: capturing stopped");
}

void CameraControllerApp::onCapturingResumed() {
    // No fade on resuming: a duration of 0 shows the picture at once.
    setVisibility(1.0f, 0.0f);
    beginCapturing(true);
    spdlog::debug("camera: capturing resume");
}

void CameraControllerApp::onReleased() {
    // Flushed while this object still holds the stream texture and the frame buffer, which it lets
    // go just below.
    main_.flushFrames();
    // Makes the next start ask for a full initialisation, which creates the texture again.
    initialized_ = false;
    // Drops only this object's reference: whoever took the pointer from streamTexture() keeps the
    // texture alive.
    streamTexture_.reset();
    frameBuffer_.reset();
    setVisibility(0.0f, 0.0f);
    capturing_ = false;
    captureListeners.fire(false);
    spdlog::debug("camera: released");
}

void CameraControllerApp::update(double seconds) {
    const auto dt = static_cast<float>(seconds);
    // The fade and the timers advance only here. Without regular calls a delayed stop would never
    // be sent, and the snapshot mark would stay set after a photo.
    visibility_.step(dt);
    snapshotCooldown_.step(seconds);
    delayedStop_.step(seconds);
    afterStart.step(seconds);
    afterStartLong.step(seconds);
}

bool CameraControllerApp::takeSnapshot() {
    // Refused while the picture is practically invisible (visibility of 0.001 or less) and while
    // the previous snapshot's 0.2 s are still running.
    if (!isActive() || snapshotInProgress_)
        return false;
    spdlog::debug("take snapshot");
    snapshotInProgress_ = true;
    snapshotListeners.fire(true);
    // The end of this timer clears the mark, through startCooldownEnded; the shell's report of the
    // saved photo does not.
    snapshotCooldown_.arm(0.2, true);
    // A copy: the photo's viewpoint must not rename the live journey's target.
    auto* screen = live();
    auto target = screen ? screen->journeyTarget() : nullptr;
    // Without a live screen or a journey target the snapshot still goes ahead, with a viewpoint
    // made from an empty text.
    ViewPoint viewpoint = target ? ViewPoint(*target) : ViewPoint(std::string_view());
    if (screen)
        viewpoint.setElevationOffset(screen->panorama().camera().elevationOffset());
    // Built before the command goes out, so that it holds the view at the moment of the shutter
    // and is ready when the photo is reported. The viewpoint is passed by value, as the next line
    // still needs it.
    pendingSidecar_ = snapshotSidecar(viewpoint);
    main_.commandQueue().pushText("camera snapshot", viewpoint.toQuery(false));
    return true;
}

std::shared_ptr<SnapshotMetadata> CameraControllerApp::snapshotSidecar(ViewPoint viewpoint) const {
    // Keeps its default values when there is no live screen to read the direction from.
    SnapshotMetadata::Camera camera;
    if (auto* screen = live()) {
        const PanoramaRenderer& renderer = screen->panorama();
        const PanoramaCamera& view = renderer.camera();
        camera = SnapshotMetadata::Camera(
            view.correctedAzimuth() * kDegrees, view.correctedAltitude() * kDegrees,
            renderer.horizontalFieldOfView() * kDegrees, zoomFactor_, view.roll() * kDegrees);
    }
    const SnapshotMetadata::Visibility visibility(
        static_cast<std::int32_t>(EngineSettings::visibilityRange.get()),
        EngineSettings::minimalElevation.get());
    return std::make_shared<SnapshotMetadata>(std::make_shared<ViewPoint>(std::move(viewpoint)),
                                              camera, visibility,
                                              std::make_shared<DateTime>(DateTime::now()));
}

bool CameraControllerApp::onSnapshotTaken(float imageWidth, float imageHeight,
                                          const std::string& path) {
    if (streamTexture_)
        streamTexture_->refreshValidity();
    spdlog::debug("snapshot: {} saved to {}", formatFileSize(FileManager::fileSize(path)), path);
    // Without an earlier takeSnapshot() there is no view to describe, so the photo stays without a
    // sidecar.
    if (!pendingSidecar_) {
        spdlog::warn("camera: no sidecar for the snapshot {}", path);
        return false;
    }
    // The shell names the photo: its sidecar may only land in the photos folder.
    const auto photo = confinedPhotoPath(
        photosFolder_.empty() ? AppPaths::documentPath("/photos") : photosFolder_, path);
    // No result means that the path was not accepted as one in the photos folder; nothing is
    // written then.
    if (!photo)
        return false;
    if (!writeSidecarFile(*pendingSidecar_, sidecarPathFor(*photo)))
        return false;
    spdlog::debug("{}size:        {}", pendingSidecar_->debugText(),
                  sizeFToString(SizeF(imageWidth, imageHeight)));
    return true;
}

void CameraControllerApp::onInitAndStartCapturing(int textureWidth, int textureHeight,
                                                  int sensorOrientation, int pixelFormat,
                                                  float fieldOfView, float maxZoom) {
    // A second init is logged but carried out in full, with a new texture and new optics.
    if (initialized_)
        spdlog::error("CameraController: init called twice");
    const Display& display = screenDisplay();
    // Has to come before the optics below, which use the display's proportions. While the display
    // size is unknown, the sides from the last resize() stay.
    if (display.width > 0 && display.height > 0)
        resize(display.width, display.height);
    zoomFactor_ = 1.0f;
    sensorOrientation_ = sensorOrientation;
    pixelFormat_ = pixelFormat;
    // Pixel format 1 (YCbCr) arrives as a luma and a chroma plane, 0 as one
    // colour plane: the texture kinds of the same numbers.
    streamTexture_ = std::make_shared<ExternalTexture>(pixelFormat == 1 ? 1 : 0, 16, "camera");
    maxZoom_ = maxZoom;
    textureWidth_ = static_cast<float>(textureWidth);
    textureHeight_ = static_cast<float>(textureHeight);
    // Must be set before the next call, because setFieldOfView ignores values until the camera is
    // initialised. The renderer is skipped there since onCapturingStarted sets it at the end.
    initialized_ = true;
    setFieldOfView(true, fieldOfView);
    // Compares the proportions of display and texture: 1920 x 1440 gives 1.333. A texture height
    // of 0 is raised to 1 for the division.
    cropScale_ = camera_optics::cropScale(displayLongSide_ / displayShortSide_,
                                          textureWidth_ / std::max(1.0f, textureHeight_));
    spdlog::debug("Camera init texture size: {}/{}, maxzoom: {}, so:{}, tex:{}", textureWidth,
                  textureHeight, maxZoom, sensorOrientation, pixelFormat == 1 ? "YCbCr" : "BGRA");
    spdlog::debug("{}", infoText());
    // Last, because it hands the finished optics to the renderer and tells the capture listeners.
    onCapturingStarted();
}

void CameraControllerApp::setFieldOfView(bool skipRenderer, float fieldOfView) {
    // A value that comes before the init is dropped, not remembered.
    if (!initialized_)
        return;
    cameraFieldOfView_ = fieldOfView;
    correctedFieldOfView_ = camera_optics::correctedFieldOfView(
        fieldOfView, displayLongSide_ / displayShortSide_,
        textureWidth_ / std::max(1.0f, textureHeight_));
    if (!skipRenderer && !demoMode_)
        setRendererFieldOfView();
}

void CameraControllerApp::setRendererFieldOfView() {
    // The correction factor from the settings is applied only on the way to the renderer; the
    // stored field of view stays without it, so a changed setting does not add up over repeated
    // calls.
    if (auto* screen = live())
        screen->panorama().setFieldOfView(rendererFieldOfView() * EngineSettings::fovCorrection,
                                          1.0f);
}

float CameraControllerApp::rendererFieldOfView() const {
    return camera_optics::rendererFieldOfView(correctedFieldOfView_, zoomFactor_);
}

bool CameraControllerApp::setZoom(float fieldOfView) {
    const float z = camera_optics::zoomFor(correctedFieldOfView_, fieldOfView, maxZoom_);
    // An exact comparison is enough: a pinch that ends at the same factor, for instance held at a
    // limit, tells no listener.
    if (z == zoomFactor_)
        return false;
    zoomFactor_ = z;
    zoomListeners.fire(z);
    return true;
}

std::pair<float, float> CameraControllerApp::textureScale() const {
    if (demoMode_)
        return {1.0f, 1.0f};
    // With native zoom the crop alone is used. Otherwise the zoom is made here by dividing: a crop
    // of (1, 0.75) at zoom 2 becomes (0.5, 0.375).
    if (supportsNativeZoom_)
        return cropScale_;
    return {cropScale_.first / zoomFactor_, cropScale_.second / zoomFactor_};
}

int CameraControllerApp::textureOrientation() const {
    return camera_optics::textureOrientation(
        static_cast<int>(DeviceInfo::instance().deviceOrientation.get()), 0,
                                             sensorOrientation_, false);
}

std::string CameraControllerApp::infoText() const {
    // Before the init the sizes and angles are only defaults, so the text is empty.
    if (!initialized_)
        return {};
    const float correction = EngineSettings::fovCorrection;
    return fmt::format(
        "camera data:\nFov: {0:.2f}°->{1:.2f}°, {2:.2f}/{3:.2f}\nScale: {4:.2f} {5:.2f}°\n"
        "Display: {6}x{7}\nTexture: {8}x{9}",
        cameraFieldOfView_ * kDegrees, correctedFieldOfView_ * kDegrees, cropScale_.first,
        cropScale_.second, correction, correctedFieldOfView_ * kDegrees * correction,
        displayLongSide_, displayShortSide_, textureWidth_, textureHeight_);
}

// Uses frameBuffer_ without a check, so callers must make sure that it exists. The view is cleared
// to colour 0 with zero alpha and to the farthest depth.
void CameraControllerApp::setupStreamView() {
    gfx::setViewFrameBuffer(kCameraView, frameBuffer_->handle());
    gfx::setViewRect(kCameraView, 0, 0, static_cast<std::uint16_t>(frameBuffer_->width()),
                     static_cast<std::uint16_t>(frameBuffer_->height()));
    gfx::setViewClear(kCameraView, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0x00000000, 1.0f, 0);
}

int CameraControllerApp::updateStreamTexture(int width0, int height0, std::uintptr_t texture0,
                                             int width1, int height1, std::uintptr_t texture1) {
    // Made from the first frame's size and kept until the camera is released.
    if (!frameBuffer_) {
        frameBuffer_ = std::make_shared<FrameBuffer>(width0, height0);
        setupStreamView();
    }
    // A frame that comes before the init or after a release has no texture to go to; 0 tells the
    // caller that it was not taken.
    if (!streamTexture_)
        return 0;
    streamTexture_->assign(width0, height0, texture0, width1, height1, texture1);
    return 1;
}

void CameraControllerApp::prepareStreamView() {
    if (streamTexture_)
        streamTexture_->refreshValidity();
    // Sets the view up again on the existing buffer; before the first frame there is none, and it
    // is not made here.
    if (frameBuffer_)
        setupStreamView();
}
