#include "devices/CameraBridge.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "devices/DesktopCamera.h"
#include "shell/FileNames.h"
#include "shell/UserDefaults.h"

void BridgeCameraNotifications::snapshotFailed(const std::string& message) {
    spdlog::error("app: Taking photo failed {}", message);
    if (showFailure_)
        showFailure_("The photo could not be taken: " + message);
}

void feedCameraFrame(Camera& camera, MainController_Bridge& bridge, bool attitudeSensed) {
    if (const auto transform = camera.cameraTransform())
        bridge.motionController_rotationMatrixArkit(*transform);
    const bool initialized = bridge.camera_initialized();
    if (!(bridge.camera_mode_active() || !initialized))
        return;
    // Where the attitude is sensed, the picture waits for the compass to
    // steer the view; a desktop without motion input has no compass to wait
    // for (only the shutter would turn it on).
    if (attitudeSensed && !bridge.motionController_compassActive())
        return;
    const std::vector<BridgeTexture> planes = camera.textures();
    if (planes.size() < 2)
        return;
    if (!initialized) {
        bridge.device_cameraTextureFormat(static_cast<std::uint64_t>(camera.textureFormat()));
        bridge.camera_supportNativeZoom(camera.supportsNativeZoom());
        bridge.camera_oninitandstartcapturing(camera.fieldOfView(),
                                              static_cast<float>(planes[0].width),
                                              static_cast<float>(planes[0].height),
                                              camera.maxZoom(), 1);
    }
    bridge.camera_stream_texture_update(planes[0], planes[1]);
}

SnapshotLabel snapshotLabelFor(const shell::ViewPoint& viewpoint, float azimuthRadians) {
    SnapshotLabel label;
    label.latitude = viewpoint.latitude;
    label.longitude = viewpoint.longitude;
    label.elevation = viewpoint.elevation;
    label.azimuthRadians = azimuthRadians;
    if (!viewpoint.name.empty())
        label.name = viewpoint.name;
    return label;
}

std::optional<SnapshotLabel> snapshotLabelFromQuery(const std::string& query, float azimuthRadians) {
    const auto viewpoint = shell::ViewPoint::fromChangedQuery(query);
    if (!viewpoint)
        return std::nullopt;
    return snapshotLabelFor(*viewpoint, azimuthRadians);
}

std::unique_ptr<Camera> makeDesktopCamera(UserDefaults& defaults, const std::string& photosFolder,
                                          std::function<void(std::function<void()>)> post) {
    CaptureSession::Options options;
    options.source = defaults.text("camera.source").value_or("");
    if (options.source.empty())
        options.source = "v4l2:/dev/video0";
    // Checked as doubles: a float conversion of 1e300 is itself a fault.
    options.fieldOfViewDegrees =
        static_cast<float>(defaults.number("camera.fieldofview", 1.0, 179.0).value_or(60.0));
    options.maxZoom = static_cast<float>(defaults.number("camera.maxzoom", 1.0, 100.0).value_or(4.0));
    // Each photo's file is reserved exclusively on the UI thread (which owns
    // the store of photo numbers), so two photos at once get two files.
    options.nextPhotoFile = [&defaults, photosFolder] {
        return FileNames::nextPhotoFile(defaults, photosFolder);
    };
    options.thumbnailFile = [photosFolder] {
        return (std::filesystem::path(photosFolder) / "snapshotthumb.png").string();
    };
    return std::make_unique<DesktopCamera>(std::move(options), std::move(post));
}

bool cameraAccessDenied(const UserDefaults& defaults) {
    if (defaults.text("camera.access").value_or("") == "denied")
        return true;
    // A webcam that is there but may not be opened by this user is access
    // refused too (the desktop's way of saying no, e.g. not in "video").
    std::string source = defaults.text("camera.source").value_or("");
    if (source.empty())
        source = "v4l2:/dev/video0";
    if (source.rfind("v4l2:", 0) != 0)
        return false;
    const std::string device = source.substr(5);
    return ::access(device.c_str(), F_OK) == 0 && ::access(device.c_str(), R_OK | W_OK) != 0 &&
           errno == EACCES;
}
