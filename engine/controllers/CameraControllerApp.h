#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "controllers/AppComponents.h"
#include "core/EngineComponents.h"
#include "core/FrameTimers.h"
#include "core/ObserverList.h"

class ExternalTexture;
class FrameBuffer;
class Main;
class ScreenController;
class SnapshotMetadata;
class ViewPoint;

/// The engine's side of the device camera. The shell captures; this decides
/// when capture must run ("camera start", "initandstart", "stop", "release",
/// "resume", "snapshot"), knows the camera's optics, takes each frame as
/// native textures and fades the camera picture over the panorama. In demo
/// mode there is no shell camera: the requests report back at once.
///
/// Engine thread only.
class CameraControllerApp : public CameraControllerInterface {
public:
    /// A linear tween with a delay: from·(1 − p) + to·p.
    struct Tween {
        enum State : int { Idle = 0, Armed = 1, Running = 2, Done = 3 };
        float from = 0.0f, to = 0.0f, duration = 1.0f, delay = 0.0f;
        float elapsed = 0.0f, progress = 0.0f;
        State state = Idle;
        float value() const { return from * (1.0f - progress) + to * progress; }
        void step(float seconds);
    };

    explicit CameraControllerApp(Main& main, std::shared_ptr<const AppComponents> components = {});
    ~CameraControllerApp() override;

    // ---- the root's interface ----------------------------------------------------------
    bool isCapturing() const override { return capturing_; }
    bool startCamera() override;
    void stopCapture() override { stop(); }
    void resumeCapture() override { resume(); }
    void releaseCamera() override { release(); }
    void setLiveController(std::shared_ptr<BaseController> controller) override;
    void resize(std::int32_t width, std::int32_t height) override;
    void update(double seconds) override;

    // ---- lifecycle -------------------------------------------------------------------------
    /// Binds the delayed calls' handlers; a second call adds nothing.
    void connectDelayedCalls();
    void start();
    void stop();
    void release();
    void resume();
    void toggle();
    void onInitAndStartCapturing(int textureWidth, int textureHeight, int sensorOrientation,
                                 int pixelFormat, float fieldOfView, float maxZoom);
    void onCapturingStarted();
    void onCapturingStopped();
    void onCapturingResumed();
    void onReleased();

    // ---- visibility and snapshots --------------------------------------------------------
    void setVisibility(float target, float seconds);
    float visibility() const { return visibility_.value(); }
    bool isActive() const { return visibility() > 0.001f; }
    bool isHiding() const { return visibility_.to < 0.01f; }
    bool takeSnapshot();
    /// The shutter's 0.2 s timer alone, without a photo (demo programs show
    /// a snapshot being taken): its end tells the snapshot listeners.
    void startShutterTimer() { snapshotCooldown_.arm(0.2, true); }
    bool isSnapshotCoolingDown() const { return capturing_ && snapshotCooldown_.isArmed(); }
    bool snapshotInProgress() const noexcept { return snapshotInProgress_; }
    /// The sidecar of the last snapshot taken, waiting for the shell's photo.
    const std::shared_ptr<SnapshotMetadata>& pendingSidecar() const noexcept {
        return pendingSidecar_;
    }
    /// The shell saved the photo of the last snapshot (pixels, path): its
    /// sidecar goes beside it. The pending sidecar stays for a later report.
    /// False, logged, when there is none or it could not be written.
    bool onSnapshotTaken(float imageWidth, float imageHeight, const std::string& path);
    /// The folder the shell saves snapshots in (by default the documents'
    /// "photos"); sidecars are written only inside it.
    void setPhotosFolder(std::string folder) { photosFolder_ = std::move(folder); }

    // ---- optics ----------------------------------------------------------------------------
    void setFieldOfView(bool skipRenderer, float fieldOfView);
    float cameraFieldOfView() const noexcept { return cameraFieldOfView_; }
    float correctedFieldOfView() const noexcept { return correctedFieldOfView_; }
    float zoomedFieldOfView() const noexcept { return correctedFieldOfView_ / zoomFactor_; }
    float rendererFieldOfView() const;
    float zoomFactor() const noexcept { return zoomFactor_; }
    /// The pinch: true when the zoom changed.
    bool setZoom(float fieldOfView);
    bool supportsNativeZoom() const noexcept { return supportsNativeZoom_; }
    void setSupportsNativeZoom(bool on) noexcept { supportsNativeZoom_ = on; }
    std::pair<float, float> textureScale() const;
    std::pair<float, float> cropScale() const noexcept { return cropScale_; }
    int textureOrientation() const;
    int sensorOrientation() const noexcept { return sensorOrientation_; }
    int pixelFormat() const noexcept { return pixelFormat_; }
    std::string infoText() const;

    // ---- stream textures ---------------------------------------------------------------------
    int updateStreamTexture(int width0, int height0, std::uintptr_t texture0, int width1,
                            int height1, std::uintptr_t texture1);
    void prepareStreamView();
    std::shared_ptr<FrameBuffer> frameBuffer() const { return frameBuffer_; }
    std::shared_ptr<ExternalTexture> streamTexture() const { return streamTexture_; }

    bool isInitialized() const noexcept { return initialized_; }
    void resetInitialized() noexcept { initialized_ = false; }
    bool isDemoMode() const noexcept { return demoMode_; }
    void enableDemoMode() noexcept { demoMode_ = true; }
    void disableDemoMode() noexcept { demoMode_ = false; }

    ObserverList<bool> captureListeners;
    DelayedAction afterStart;
    DelayedAction afterStartLong;
    ObserverList<bool> snapshotListeners;
    ObserverList<float> zoomListeners;

private:
    /// Marks the stream as capturing (once): listeners told, the after-start
    /// checks armed, the long one only when asked.
    void beginCapturing(bool armLongHint);
    void setRendererFieldOfView();
    void startCooldownEnded();
    void setSensorAttitude();
    void setupStreamView();
    ScreenController* live() const;
    /// The sidecar of a snapshot of this viewpoint with the live view's
    /// direction, field of view, zoom and visibility settings, dated now.
    std::shared_ptr<SnapshotMetadata> snapshotSidecar(ViewPoint viewpoint) const;

    Main& main_;
    std::shared_ptr<const AppComponents> components_;
    std::shared_ptr<ExternalTexture> streamTexture_;
    std::shared_ptr<FrameBuffer> frameBuffer_;
    int sensorOrientation_ = 1;
    int pixelFormat_ = 1;
    bool capturing_ = false;
    bool snapshotInProgress_ = false;
    bool initialized_ = false;
    bool demoMode_ = false;
    bool delayedCallsConnected_ = false;
    float cameraFieldOfView_ = 0.7853982f;
    float correctedFieldOfView_ = 0.7853982f;
    float zoomFactor_ = 1.0f;
    bool supportsNativeZoom_ = true;
    float displayLongSide_ = 1.0f;
    float displayShortSide_ = 1.0f;
    float maxZoom_ = 4.0f;
    float textureWidth_ = 0.0f;
    float textureHeight_ = 0.0f;
    std::pair<float, float> cropScale_{1.0f, 1.0f};
    std::shared_ptr<SnapshotMetadata> pendingSidecar_;
    std::string photosFolder_;
    DelayedAction snapshotCooldown_;
    DelayedAction delayedStop_;
    Tween visibility_;
};
