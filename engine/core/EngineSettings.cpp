/*
 * Looks up enum values by number, holds the service address and the version text, and turns the
 * data format and sensor corrections into a status text. Both strings are function-local statics,
 * built on first use and returned by reference, so a write through versionInfo() is seen by later
 * callers.
 */
#include "core/EngineSettings.h"

#include <fmt/format.h>

ReflectiveEnumLookup postProcessingIndex(int value) noexcept {
    return PostProcessing::_index_of(value);
}

ReflectiveEnumLookup mapTileSourceIndex(int value) noexcept {
    return MapTileSource::_index_of(value);
}

const std::string& EngineSettings::serviceServer() {
    static const std::string address = "https://service.orvanta.app";
    return address;
}

std::string& EngineSettings::versionInfo() {
    static std::string version = "not set";
    return version;
}

std::string settingsStatusText() {
    const SensorCorrections& c = EngineSettings::sensorCorrections.get();
    const char* format = DataFormat::_to_string(EngineSettings::dataFormat.get());
    std::string text = "settings \n";
    // The name can be null, and fmt throws on a null C string, so an empty text takes its place.
    text += fmt::format("dataformat:          {}\n", format ? format : "");
    if (c.azimuthOffset != 0.0f) {
        text += fmt::format("hack azi offset:     {}\n", c.azimuthOffset);
    }
    if (c.azimuthInverted) {
        text += "hack azi invert:     yes\n";
    }
    if (c.orientationOffset != 0) {
        text += fmt::format("hack orient offset:  {}\n", c.orientationOffset);
    }
    if (c.orientationInverted) {
        text += "hack orient invert:  yes\n";
    }
    if (c.cameraOffset != 0) {
        text += fmt::format("hack camera offset:  {}\n", c.cameraOffset);
    }
    if (c.cameraInverted) {
        text += "hack camera invert:  yes\n";
    }
    return text;
}
