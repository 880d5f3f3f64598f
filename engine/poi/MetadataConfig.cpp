/*
 * Keeps two on/off switches in memory and moves them between a JSON settings file and the rest of
 * the program. The path given to load is the one save writes to, so load has to come first.
 * Listeners hear of changes made by toggleAmenity, while load sets the switches silently.
 */
#include "poi/MetadataConfig.h"

#include <spdlog/spdlog.h>

#include "core/FileManager.h"
#include "core/JsonSettingsFile.h"

void MetadataConfig::load(const std::string& path) {
    path_ = path;
    spdlog::debug("metadataconfig: load settings {}", path);
    // Both switches start hidden for every load, so a second load never
    // keeps a farm switch the file does not hold.
    showGrill_.store(false);
    showFarm_.store(false);
    if (!FileManager::exists(path))
        return;
    JsonSettingsFile file;
    if (!file.load(path)) {
        spdlog::error("metadataconfig: load settings from '{}' failed.", path);
        return;
    }
    showGrill_.store(file.getBool("showamenitygrill", false));
    showFarm_.store(file.getBool("showamenityfarm", false));
}

bool MetadataConfig::save() {
    spdlog::debug("metadataconfig: save settings '{}'", path_);
    JsonSettingsFile file;
    file.setBool("showamenitygrill", showGrill_.load());
    file.setBool("showamenityfarm", showFarm_.load());
    // The empty path is tested first, so a save before any load returns false without trying to
    // write.
    if (path_.empty() || !file.save(path_)) {
        spdlog::debug("metadataconfig: save settings to '{}' failed.", path_);
        return false;
    }
    return true;
}

bool MetadataConfig::anyAmenityShown() {
    return showGrill_.load() || showFarm_.load();
}

bool MetadataConfig::isAmenityShown(int32_t type) {
    if (type == kGrill)
        return showGrill_.load();
    if (type == kFarm)
        return showFarm_.load();
    return false;
}

void MetadataConfig::toggleAmenity(int32_t type) {
    bool shown;
    // exchange returns the value it replaced: a hidden grill gives back false, so shown becomes
    // true.
    if (type == kGrill)
        shown = !showGrill_.exchange(!showGrill_.load());
    else if (type == kFarm)
        shown = !showFarm_.exchange(!showFarm_.load());
    else
        return;
    // Listeners run on the calling thread after the switch has changed, in the order they were
    // added.
    for (const auto& listener : listeners_)
        listener(type, shown);
}

std::string MetadataConfig::toString() {
    return std::string("metadataconfig\namenity grill:    ") +
           (showGrill_.load() ? "show" : "hide") + "\n";
}

void MetadataConfig::addListener(std::function<void(int32_t, bool)> listener) {
    // Calling an empty std::function throws, so toggleAmenity must not find one in the list.
    if (listener)
        listeners_.push_back(std::move(listener));
}
