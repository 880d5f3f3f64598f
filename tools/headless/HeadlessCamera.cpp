#include "HeadlessCamera.h"

#include <spdlog/spdlog.h>

#include "controllers/CameraControllerApp.h"
#include "core/DeviceInfo.h"
#include "core/MainApp.h"
#include "devices/DesktopCamera.h"

HeadlessCamera::HeadlessCamera(std::string source) : source_(std::move(source)) {}

HeadlessCamera::~HeadlessCamera() = default;

void HeadlessCamera::request(MainApp& app) {
    if (requested_)
        return;
    requested_ = true;
    // As the desktop does: it stands in landscape, so the picture is upright.
    DeviceInfo::instance().deviceOrientation.set(static_cast<DeviceOrientation>(3));
    app.startLoadingCamera();
}

void HeadlessCamera::handle(MainApp& app, const std::string& command) {
    auto* engine = dynamic_cast<CameraControllerApp*>(app.cameraController());
    if (command == "camera initandstart" || command == "camera resume" || command == "camera start") {
        if (!camera_) {
            CaptureSession::Options options;
            options.source = source_;
            camera_ = std::make_unique<DesktopCamera>(std::move(options), [this](std::function<void()> task) {
                std::lock_guard<std::mutex> guard(mutex_);
                tasks_.push_back(std::move(task));
            });
        }
        camera_->start();
        if (engine && command == "camera start")
            engine->onCapturingStarted();
        if (engine && command == "camera resume")
            engine->onCapturingResumed();
    } else if (command == "camera release" && camera_) {
        camera_->release();
        camera_.reset();
        if (engine)
            engine->onReleased();
    }
}

void HeadlessCamera::feed(MainApp& app) {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks)
        task();
    auto* engine = dynamic_cast<CameraControllerApp*>(app.cameraController());
    if (!camera_ || !engine)
        return;
    const auto planes = camera_->textures();
    if (planes.size() < 2)
        return;
    if (!engine->isInitialized()) {
        engine->setSupportsNativeZoom(camera_->supportsNativeZoom());
        engine->onInitAndStartCapturing(static_cast<int>(planes[0].width),
                                        static_cast<int>(planes[0].height), 1, 1,
                                        camera_->fieldOfView(), camera_->maxZoom());
        spdlog::info("headless: camera frames {}x{} from {}", planes[0].width, planes[0].height,
                     source_);
    }
    engine->updateStreamTexture(static_cast<int>(planes[0].width), static_cast<int>(planes[0].height),
                                planes[0].handle, static_cast<int>(planes[1].width),
                                static_cast<int>(planes[1].height), planes[1].handle);
}

bool HeadlessCamera::settled(MainApp& app) const {
    auto* engine = dynamic_cast<CameraControllerApp*>(app.cameraController());
    return !engine || (engine->isInitialized() && engine->visibility() >= 0.999f);
}
