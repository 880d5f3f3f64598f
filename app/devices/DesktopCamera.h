#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "devices/Camera.h"
#include "devices/CaptureSession.h"
#include "devices/CircularQueue.h"
#include "devices/PlaneTextures.h"

/// The desktop's camera: a capture session over a webcam or a file source,
/// whose newest frame becomes two plane textures (format 0) on the UI
/// thread. The textures of the last three frames handed out stay in the
/// ring, so the engine never samples a deleted texture.
class DesktopCamera final : public Camera {
public:
    /// `post` runs a task on the UI thread (from any thread).
    DesktopCamera(CaptureSession::Options options, std::function<void(std::function<void()>)> post);
    ~DesktopCamera() override;

    void start() override;
    void stop() override;
    void release() override;
    float maxZoom() const override { return session_ ? session_->maxZoom() : 1.0f; }
    bool supportsNativeZoom() const override { return false; }
    float fieldOfView() const override { return session_ ? session_->fieldOfView() : 1.0f; }
    void setZoom(float factor) override {
        if (session_)
            session_->setZoom(factor);
    }
    void captureSnapshot(const SnapshotLabel& label) override;
    std::vector<BridgeTexture> textures() override;
    int textureFormat() const override { return 0; }

    bool snapshotInProgress() const { return snapshotInProgress_; }
    CaptureSession* session() { return session_.get(); }
    const CircularQueue<std::shared_ptr<PlaneTextures>>& ring() const { return videoBufferQueue_; }
    /// Error reports logged so far (at most ten are).
    int logCount() const { return logcount_.load(); }

private:
    void didUpdateState(CaptureState state, std::optional<CaptureError> error,
                        const std::string& detail);
    std::shared_ptr<PlaneTextures> freeTextures(int width, int height);

    std::function<void(std::function<void()>)> post_;
    /// Whether the camera still exists when a posted report runs.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<CaptureSession> session_;
    CircularQueue<std::shared_ptr<PlaneTextures>> videoBufferQueue_{3};
    std::shared_ptr<PlaneTextures> lastTextures_;
    std::uint64_t lastFrameNumber_ = 0;
    std::vector<std::shared_ptr<PlaneTextures>> pool_;
    bool snapshotInProgress_ = false;
    std::atomic<int> logcount_{0};
};
