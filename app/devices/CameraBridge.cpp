#include "devices/CameraBridge.h"

#include <spdlog/spdlog.h>

#include "devices/DesktopCamera.h"
#include "shell/FileNames.h"
#include "shell/UserDefaults.h"

void BridgeCameraNotifications::snapshotFailed(const std::string& message) {
    spdlog::error("app: Taking photo failed {}", message);
    if (showFailure_)
        showFailure_("The photo could not be taken: " + message);
}

void feedCameraFrame(Camera& camera, MainController_Bridge& bridge) {
    if (const auto transform = camera.cameraTransform())
        bridge.motionController_rotationMatrixArkit(*transform);
    const bool initialized = bridge.camera_initialized();
    if (!(bridge.camera_mode_active() || !initialized) || !bridge.motionController_compassActive())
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

std::string percentDecoded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

SnapshotLabel snapshotLabelFor(const shell::ViewPoint& viewpoint, float azimuthRadians) {
    SnapshotLabel label;
    label.latitude = viewpoint.latitude;
    label.longitude = viewpoint.longitude;
    label.elevation = viewpoint.elevation;
    label.azimuthRadians = azimuthRadians;
    if (!viewpoint.name.empty())
        label.name = percentDecoded(viewpoint.name);
    return label;
}

std::optional<SnapshotLabel> snapshotLabelFromQuery(const std::string& query, float azimuthRadians) {
    const auto viewpoint = shell::ViewPoint::fromChangedQuery(query);
    if (!viewpoint)
        return std::nullopt;
    return snapshotLabelFor(*viewpoint, azimuthRadians);
}

std::unique_ptr<Camera> makeDesktopCamera(UserDefaults& defaults,
                                          std::function<void(std::function<void()>)> post) {
    CaptureSession::Options options;
    options.source = defaults.text("camera.source").value_or("");
    if (options.source.empty())
        options.source = "v4l2:/dev/video0";
    options.fieldOfViewDegrees =
        static_cast<float>(defaults.number("camera.fieldofview").value_or(60.0));
    if (!(options.fieldOfViewDegrees > 1.0f && options.fieldOfViewDegrees < 179.0f))
        options.fieldOfViewDegrees = 60.0f;
    options.maxZoom = static_cast<float>(defaults.number("camera.maxzoom").value_or(4.0));
    options.nextPhotoFile = [&defaults] { return FileNames::nextPhotoFile(defaults); };
    options.thumbnailFile = [] { return FileNames::snapshotThumbnailFile(); };
    return std::make_unique<DesktopCamera>(std::move(options), std::move(post));
}

bool cameraAccessDenied(const UserDefaults& defaults) {
    return defaults.text("camera.access").value_or("") == "denied";
}
