#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/EngineSettings.h"
#include "core/ReflectiveEnum.h"

/// How the device is held, as the shell maps the platform's orientation.
enum class DeviceOrientation : std::int32_t {
    Portrait = 0,
    LandscapeRight = 1,
    UpsideDown = 2,
    LandscapeLeft = 3,
};

/// Plane layout of the camera's YUV texture; chooses the colour matrix.
ORVANTA_REFLECTIVE_ENUM(CameraYuvLayout, BT709_YUV12 = 0, BT709_YUV21 = 1, BT601_YUV12 = 2);
/// Operating systems and graphics interfaces named in the device report.
ORVANTA_REFLECTIVE_ENUM(OperatingSystem, iOS = 0, Android = 1, Wasm = 2, MacOS = 3, Linux = 4);
ORVANTA_REFLECTIVE_ENUM(GraphicsApi, Metal = 0, OpenGL = 1, OpenGLES = 2, None = 3);

/// Names of the operating systems (0 iOS .. 4 Linux) for the device report;
/// null for any other value.
const char* operatingSystemName(int value) noexcept;
/// Names of the graphics interfaces (0 Metal .. 3 None); null otherwise.
const char* graphicsApiName(int value) noexcept;

/// The operating system and graphics interface this build runs on, as values
/// of the two enumerations above.
inline constexpr int kOperatingSystem = OperatingSystem::Linux;
inline constexpr int kGraphicsApi = GraphicsApi::OpenGLES;

/// Process-wide device facts. The shell fills them in through the engine
/// bridge; the engine reads them. Main (rendering) thread only.
class DeviceInfo final {
public:
    /// The process-wide instance.
    static DeviceInfo& instance();

    /// How the device is held; the shell sets it on every rotation and the
    /// observers hear only real changes.
    Setting<DeviceOrientation> deviceOrientation{DeviceOrientation::Portrait};

    /// Camera plane layout as the shell sends it; values outside the
    /// enumeration are kept and select the default matrix.
    CameraYuvLayout cameraTextureFormat = CameraYuvLayout::BT709_YUV12;
    /// Name of the GPU; nobody sets it, so it stays empty unless a back end does.
    std::string gpuRenderer;
    bool supportsVertexTexture = true;
    bool supportsTextureExternal = false;
    bool hasGyroSensor = true;
    bool hasCompassSensor = true;
    bool hasCamera = true;
    bool supportsSnapshot = true;
    bool hasTouchscreen = true;
    /// Set once the shell has reported the device facts above.
    bool deviceInitialized = false;
    /// Physical memory in bytes; 0 while unknown.
    std::uint64_t totalMemory = 0;

private:
    DeviceInfo() = default;
};

/// 4 x 4 matrix (16 floats, column by column) that turns the camera's luma
/// and chroma planes into RGB for the current camera texture format; unknown
/// formats get the BT.709 matrix.
std::array<float, 16> cameraColorConversionMatrix();
/// The same for an explicit layout value.
std::array<float, 16> cameraColorConversionMatrix(CameraYuvLayout layout);

/// The multi-line device summary the engine root logs at start-up.
/// `maxTextureSize` is the graphics library's limit (its caps), passed in so
/// the report needs no running graphics back end.
std::string deviceReport(std::uint32_t maxTextureSize);
