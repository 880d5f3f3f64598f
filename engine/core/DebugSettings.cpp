/*
 * Moves the developer settings between their shared static values and a JSON file. Loading has two
 * stages: `read` collects the file's content into a `FileValues`, and only then are the shared
 * values set, so an error while reading changes nothing but debug mode, which is already off.
 * Saving writes to the path that `load` remembered, so `load` has to run first.
 */
#include "core/DebugSettings.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <stdexcept>

#include "core/FileManager.h"
#include "core/JsonSettingsFile.h"

namespace {

// The local static is built on first use, so the order in which source files initialise their
// globals does not matter.
std::string& rememberedPath() {
    static std::string path;
    return path;
}

constexpr const char* kDebug = "#debug#";
constexpr const char* kCheatPrefix = "cheatprefix";
constexpr const char* kCheatWord = "cheatword";

/// Everything `load` reads, taken from the file before any value changes, so
/// that a value of the wrong type rejects the whole file.
struct FileValues {
    bool debug = false;
    std::string cheatPrefix;
    std::string cheatWord;
    bool textureArray = true;
    std::string postProcessing;
    std::string mapSource;
    bool cameraView = false;
    bool joystick = false;
    float travelSpeed = 1.0f;
    bool cpuLoad = false;
    bool mapTileInfo = false;
};

FileValues read(const JsonSettingsFile& file) {
    FileValues v;
    v.debug = file.getBool(kDebug, false);
    v.cheatPrefix = file.getString(kCheatPrefix, "");
    v.cheatWord = file.getString(kCheatWord, "");
    // With debug off the remaining keys are not looked at, so a wrong type there does not reject
    // the file. Both name strings stay empty, and `load` returns before it would parse them.
    if (!v.debug) {
        return v;
    }
    v.textureArray = file.getBool("texturearray", true);
    v.postProcessing = file.getString("postproc", "default");
    v.mapSource = file.getString("mapsource", "none");
    v.cameraView = file.getBool("cameraview", false);
    v.joystick = file.getBool("joystick", false);
    v.travelSpeed = file.getFloat("travelspeed", 1.0f);
    v.cpuLoad = file.getBool("cpuload", false);
    v.mapTileInfo = file.getBool("maptileinfo", false);
    return v;
}

/// The declared name of an enum value; the default entry's name for a value
/// that some caller forced outside the declaration.
template <typename Enum>
std::string nameOf(Enum value) {
    const char* name = value._to_string();
    return name != nullptr ? name : Enum()._to_string();
}

}  // namespace

std::string& DebugSettings::cheatCodePrefix() {
    static std::string prefix;
    return prefix;
}

std::string& DebugSettings::cheatCodeWord() {
    static std::string word;
    return word;
}

const std::string& DebugSettings::path() {
    return rememberedPath();
}

void DebugSettings::load(const std::string& path) {
    spdlog::debug("debug: load settings " + path);
    rememberedPath() = path;
    // Comes before the early returns, so a missing or rejected file leaves debug mode off.
    // Reloading a file with debug on switches the setting off and then on again.
    debugMode.set(false);
    if (!FileManager::exists(path)) {
        return;
    }
    JsonSettingsFile file;
    FileValues values;
    try {
        if (!file.load(path)) {
            // Turns a plain failure into an exception, so that it shares the log message and the
            // return with a wrong value type.
            throw std::runtime_error("unreadable");
        }
        values = read(file);
    } catch (const std::exception&) {
        spdlog::error("settings: load settings from '" + path + "' failed.");
        return;
    }

    // Set even while debug is off, because these words are what switches it on. A key absent from
    // the file clears the earlier word.
    cheatCodePrefix() = values.cheatPrefix;
    cheatCodeWord() = values.cheatWord;
    debugMode.set(values.debug);
    if (!values.debug) {
        return;
    }
    useTextureArray.set(values.textureArray);
    try {
        // An unknown name skips the rest of this step: a bad post-processing
        // name leaves the map source untouched as well.
        postProcessing.set(PostProcessing::_from_string_nocase(values.postProcessing));
        // Post-processing is already set here, so an unknown map source keeps the new
        // post-processing and the old map source.
        mapTileSource.set(MapTileSource::_from_string_nocase(values.mapSource));
    } catch (const std::runtime_error&) {
    }
    // An unknown name above does not end the load; these values still apply.
    showCameraView.set(values.cameraView);
    showJoystick.set(values.joystick);
    travelSpeed = values.travelSpeed;
    showCpuLoad = values.cpuLoad;
    showMapTileInfo.set(values.mapTileInfo);
}

void DebugSettings::save() {
    const std::string& path = rememberedPath();
    spdlog::debug("debug: save settings '" + path + "'");
    JsonSettingsFile file;
    if (debugMode.get()) {
        file.setBool(kDebug, true);
    } else {
        // An absent flag reads back as false, so off needs no entry.
        file.remove(kDebug);
    }
    // Written whatever the debug mode, though `load` takes these values back only when the stored
    // flag is true.
    file.setBool("texturearray", useTextureArray.get());
    file.setString("postproc", nameOf(postProcessing.get()));
    file.setString("mapsource", nameOf(mapTileSource.get()));
    file.setBool("cameraview", showCameraView.get());
    file.setBool("joystick", showJoystick.get());
    file.setFloat("travelspeed", travelSpeed);
    file.setBool("cpuload", showCpuLoad);
    file.setBool("maptileinfo", showMapTileInfo.get());
    if (!cheatCodePrefix().empty()) {
        file.setString(kCheatPrefix, cheatCodePrefix());
    }
    if (!cheatCodeWord().empty()) {
        file.setString(kCheatWord, cheatCodeWord());
    }
    if (!file.save(path)) {
        spdlog::debug("debug: save settings to '" + path + "' failed.");
    }
}
