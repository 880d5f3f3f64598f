#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/Common/bridge/BridgeValues.h"
#include "devices/SnapshotFiles.h"

/// What a camera reports to the engine (through the bridge), on the UI
/// thread. The panorama screen implements it; tests record it.
class CameraNotifications {
public:
    virtual ~CameraNotifications() = default;
    virtual void fieldOfViewChanged(float radians) = 0;
    virtual void snapshotTaken(const std::string& path, float width, float height) = 0;
    /// A photo could not be taken or written; the user is told.
    virtual void snapshotFailed(const std::string& message) = 0;
    virtual void stopCapture() = 0;
};

/// The shell's camera: frames as two plane textures for the engine, field of
/// view and zoom, and photos. All operations run on the UI thread.
class Camera {
public:
    virtual ~Camera() = default;
    CameraNotifications* delegate = nullptr;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void release() = 0;
    virtual float maxZoom() const = 0;
    virtual bool supportsNativeZoom() const = 0;
    /// Horizontal field of view in radians.
    virtual float fieldOfView() const = 0;
    virtual void setZoom(float factor) = 0;
    /// The AR camera's transform; none for an ordinary camera.
    virtual std::optional<BridgeTransform> cameraTransform() const { return std::nullopt; }
    /// Starts a photo of the newest frame labelled with the viewpoint.
    virtual void captureSnapshot(const SnapshotLabel& label) = 0;
    /// The newest frame's plane textures; empty before the first frame.
    virtual std::vector<BridgeTexture> textures() = 0;
    /// 0: luma and Cb/Cr planes in BT.709 video range.
    virtual int textureFormat() const = 0;
};

/// AR tracking: Linux has no tracker, so there is never an AR camera and the
/// ordinary camera is used.
struct ArCamera {
    static bool isSupported() { return false; }
};
