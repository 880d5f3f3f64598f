#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/Common/bridge/MainController_Bridge.h"
#include "devices/Camera.h"
#include "shell/ShellViewPoint.h"

class UserDefaults;

/// A camera's reports to the engine through the bridge.
class BridgeCameraNotifications final : public CameraNotifications {
public:
    BridgeCameraNotifications(MainController_Bridge& bridge,
                              std::function<void(const std::string&)> showFailure)
        : bridge_(bridge), showFailure_(std::move(showFailure)) {}
    void fieldOfViewChanged(float radians) override { bridge_.camera_fieldofview(radians); }
    void snapshotTaken(const std::string& path, float width, float height) override {
        bridge_.camera_onsnapshottaken(path, width, height);
    }
    void snapshotFailed(const std::string& message) override;
    void stopCapture() override { bridge_.camera_stopcapture(); }

private:
    MainController_Bridge& bridge_;
    std::function<void(const std::string&)> showFailure_;
};

/// The frame loop's camera step: while the engine shows the camera (or has
/// not initialised it yet) and, where the device's attitude is sensed
/// (`attitudeSensed`: a motion source runs), the compass steers the view, the
/// newest frame's planes go to the engine; the first frame initialises the
/// engine's camera with the format, zoom support, field of view, size and
/// largest zoom. Also hands an AR transform on when the camera has one. UI
/// thread.
void feedCameraFrame(Camera& camera, MainController_Bridge& bridge, bool attitudeSensed);

/// The label of a "camera snapshot" request's viewpoint and the renderer's
/// azimuth. The viewpoint's name comes decoded from the engine's text; an
/// unnamed viewpoint has an empty one: that photo gets no description.
SnapshotLabel snapshotLabelFor(const shell::ViewPoint& viewpoint, float azimuthRadians);
/// The same from the viewpoint text after the verb; none when it is no viewpoint.
std::optional<SnapshotLabel> snapshotLabelFromQuery(const std::string& query, float azimuthRadians);

/// The camera the settings choose: "camera.source" (a frame source, see
/// makeFrameSource; empty: the first webcam, /dev/video0),
/// "camera.fieldofview" (horizontal degrees, default 60) and
/// "camera.maxzoom" (default 4). Photos and the thumbnail go to
/// `photosFolder`, the engine's documents + "/photos".
std::unique_ptr<Camera> makeDesktopCamera(UserDefaults& defaults, const std::string& photosFolder,
                                          std::function<void(std::function<void()>)> post);
/// Whether camera access is refused: by the settings ("camera.access" =
/// "denied"), or by the system for the chosen webcam (it exists, but this
/// user may not open it).
bool cameraAccessDenied(const UserDefaults& defaults);
