#pragma once

#include <string>

#include "core/EngineSettings.h"

/// The developer settings: a master switch for debug mode and, while it is
/// on, developer values for rendering variants, map source, extra on-screen
/// controls, fly-to speed and diagnostic overlays. Kept in the JSON file
/// "<documents>/userdata/debugconfig.json", loaded once at start-up and saved
/// after the developer dialog or a hidden switch changes a value.
///
/// The observable values call their observers only when the value changes.
/// Main thread only.
class DebugSettings {
public:
    static inline constinit Setting<bool> debugMode{false};
    /// Elevation textures as 2-D texture arrays.
    static inline constinit Setting<bool> useTextureArray{true};
    static inline constinit Setting<PostProcessing> postProcessing{PostProcessing::Default};
    static inline constinit Setting<MapTileSource> mapTileSource{MapTileSource::None};
    static inline constinit Setting<bool> showCameraView{false};
    static inline constinit Setting<bool> showJoystick{false};
    /// Speed factor of the fly-to animation.
    static inline constinit float travelSpeed = 1.0f;
    /// The renderer's debug text shows the process CPU load.
    static inline constinit bool showCpuLoad = false;
    static inline constinit Setting<bool> showMapTileInfo{false};

    /// The words of the search-field switch that toggles debug mode: a text
    /// starting with the prefix and ending with the word. They live in the
    /// file rather than in the program, so no pass phrase ships with it; both
    /// empty (the default) leaves the switch disabled. Read whether or not
    /// debug mode is on, and written only when set.
    static std::string& cheatCodePrefix();
    static std::string& cheatCodeWord();

    /// Remembers the path and loads the file. Debug mode goes off first; a
    /// missing file leaves it off silently, an unreadable or malformed one
    /// (wrong value types included) leaves it off with an error logged and
    /// changes nothing else. While the file's debug mode is off the other
    /// values keep what they had.
    static void load(const std::string& path);

    /// Writes the current values to the path remembered by `load`; a failure
    /// is logged and leaves the values in memory alone.
    static void save();

    /// The path remembered by `load`.
    static const std::string& path();
};
