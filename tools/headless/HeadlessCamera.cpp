/*
 * Runs a DesktopCamera for the headless driver and carries its frames to the engine. request()
 * asks the engine for a camera, the engine's commands come back through handle(), which makes,
 * starts or releases it, and feed() hands over the newest textures once a frame. Work the camera
 * posts is queued under mutex_ and run by feed() on the caller's thread.
 */
#include "HeadlessCamera.h"

#include <spdlog/spdlog.h>

#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/developer/DeveloperBridge.h"
#include "app/devices/DesktopCamera.h"

HeadlessCamera::HeadlessCamera(std::string source) : source_(std::move(source)) {}

HeadlessCamera::~HeadlessCamera() {
    // The capture thread's last state change, posted while the camera stops,
    // goes into the task list: the camera stops before that list is gone.
    camera_.reset();
}

void HeadlessCamera::request(MainController_Bridge& bridge) {
    // Asks once in the object's life; the flag is not cleared by a release.
    if (requested_)
        return;
    requested_ = true;
    // As the desktop does: it stands in landscape, so the picture is upright.
    bridge.device_orientation(3);
    bridge.startLoadingCamera();
}

void HeadlessCamera::handle(MainController_Bridge& bridge, const std::string& command) {
    if (command == "camera initandstart" || command == "camera resume" || command == "camera start") {
        // Made at the first start command and again after a release; a resume with a live camera
        // keeps the same one.
        if (!camera_) {
            CaptureSession::Options options;
            options.source = source_;
            // May be called from the capture thread, so it only queues the task under the lock.
            camera_ = std::make_unique<DesktopCamera>(std::move(options), [this](std::function<void()> task) {
                std::lock_guard<std::mutex> guard(mutex_);
                tasks_.push_back(std::move(task));
            });
        }
        camera_->start();
        // "camera initandstart" gets no answer here: feed() gives it with the first frame, when
        // the picture size is known.
        if (command == "camera start")
            bridge.camera_onstartcapturing();
        if (command == "camera resume")
            bridge.camera_onresumecapturing();
    } else if (command == "camera release" && camera_) {
        camera_->release();
        camera_.reset();
        bridge.camera_onrelease();
    }
}

void HeadlessCamera::feed(MainController_Bridge& bridge) {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Swapping lets the tasks run without the lock, so one that posts another does not
        // deadlock; the new one waits for the next feed().
        tasks.swap(tasks_);
    }
    for (auto& task : tasks)
        task();
    if (!camera_)
        return;
    const auto planes = camera_->textures();
    // Both planes are needed for an update, so with fewer there is nothing to show yet.
    if (planes.size() < 2)
        return;
    // Format, zoom support and size are reported before the first texture update; later frames
    // skip this until the engine no longer counts the camera as initialized.
    if (!bridge.camera_initialized()) {
        bridge.device_cameraTextureFormat(static_cast<std::uint64_t>(camera_->textureFormat()));
        bridge.camera_supportNativeZoom(camera_->supportsNativeZoom());
        bridge.camera_oninitandstartcapturing(camera_->fieldOfView(), static_cast<float>(planes[0].width),
                                              static_cast<float>(planes[0].height), camera_->maxZoom(), 1);
        spdlog::info("headless: camera frames {}x{} from {}", planes[0].width, planes[0].height,
                     source_);
    }
    bridge.camera_stream_texture_update(planes[0], planes[1]);
}

// Without a camera there is nothing to wait for. The threshold just below 1 allows for rounding in
// the visibility value.
bool HeadlessCamera::settled(MainController_Bridge& bridge, DeveloperBridge& developer) const {
    return !camera_ || (bridge.camera_initialized() && developer.cameraVisibility() >= 0.999f);
}
