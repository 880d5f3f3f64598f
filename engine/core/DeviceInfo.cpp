/*
 * Turns the process-wide device facts into what other code consumes: a colour matrix for camera
 * frames and a text report for the log. Both read the single `DeviceInfo` object at the moment of
 * the call, so facts set later do not alter a matrix or report already returned.
 */
#include "core/DeviceInfo.h"

#include "core/FileManager.h"

namespace {

const char* yesNo(bool flag) {
    return flag ? "yes" : "no";
}

}  // namespace

const char* operatingSystemName(int value) noexcept {
    return OperatingSystem::_to_string(value);
}

const char* graphicsApiName(int value) noexcept {
    return GraphicsApi::_to_string(value);
}

// Built on the first call, with the defaults from the class until the shell overwrites them.
DeviceInfo& DeviceInfo::instance() {
    static DeviceInfo info;
    return info;
}

std::array<float, 16> cameraColorConversionMatrix(CameraYuvLayout layout) {
    switch (layout) {
        case CameraYuvLayout::BT709_YUV21:
            // BT.709 video range with the two chroma planes swapped.
            return {1.164f, 1.164f,  1.164f, 0.0f,  //
                    1.793f, -0.533f, 0.0f,   0.0f,  //
                    0.0f,   -0.213f, 2.112f, 0.0f,  //
                    1.0f,   1.0f,    1.0f,   1.0f};
        // The columns weight luma, the first chroma plane, the second chroma plane and a constant
        // 1. The last column cancels the chroma midpoint of 0.5: for mid grey (0.5, 0.5, 0.5), red
        // is 0.5 + 1.402 * 0.5 - 0.701 = 0.5, and green and blue also give 0.5.
        case CameraYuvLayout::BT601_YUV12:
            // BT.601 full range.
            return {1.0f,    1.0f,     1.0f,    0.0f,  //
                    0.0f,    -0.3441f, 1.772f,  0.0f,  //
                    1.402f,  -0.7141f, 0.0f,    0.0f,  //
                    -0.701f, 0.5291f,  -0.886f, 1.0f};
        // `BT709_YUV12` has no case of its own and lands here together with values outside the
        // enumeration, such as 7.
        default:
            // BT.709 video range.
            return {1.164f, 1.164f,  1.164f, 0.0f,  //
                    0.0f,   -0.213f, 2.112f, 0.0f,  //
                    1.793f, -0.533f, 0.0f,   0.0f,  //
                    1.0f,   1.0f,    1.0f,   1.0f};
    }
}

std::array<float, 16> cameraColorConversionMatrix() {
    return cameraColorConversionMatrix(DeviceInfo::instance().cameraTextureFormat);
}

std::string deviceReport(std::uint32_t maxTextureSize) {
    const DeviceInfo& info = DeviceInfo::instance();
    std::string report = "device\n";
    // Both constants are declared enum values, so neither lookup returns null, which string
    // concatenation could not take. Labels are padded to 21 characters to line up the values.
    report += std::string("operating system:    ") + operatingSystemName(kOperatingSystem) + "\n";
    report += std::string("gl:                  ") + graphicsApiName(kGraphicsApi) + "\n";
    if (!info.gpuRenderer.empty()) {
        report += "gpu renderer:        " + info.gpuRenderer + "\n";
    }
    report += std::string("vertex texture:      ") + yesNo(info.supportsVertexTexture) + "\n";
    report += std::string("texture external:    ") + yesNo(info.supportsTextureExternal) + "\n";
    report += std::string("gyro sensor:         ") + yesNo(info.hasGyroSensor) + "\n";
    report += std::string("compass sensor:      ") + yesNo(info.hasCompassSensor) + "\n";
    report += std::string("camera:              ") + yesNo(info.hasCamera) + "\n";
    report += std::string("snapshot:            ") + yesNo(info.supportsSnapshot) + "\n";
    report += std::string("touchscreen:         ") + yesNo(info.hasTouchscreen) + "\n";
    report += "max texture size:    " + std::to_string(maxTextureSize) + "\n";
    // Zero means unknown, so the line is left out instead of reporting no memory.
    if (info.totalMemory != 0) {
        // Memory sizes fit a signed 64-bit count; clamp rather than wrap.
        const auto bytes = info.totalMemory > static_cast<std::uint64_t>(INT64_MAX)
                               ? INT64_MAX
                               : static_cast<std::int64_t>(info.totalMemory);
        report += "total memory:        " + formatFileSize(bytes);
    }
    return report;
}
