// The photo screen's and the settings screen's controls for developer runs:
// photos opened by name, the photo screen's buttons pressed, the settings
// the engine's own settings screen changes set and reported.

#include "app/Common/bridge/developer/DeveloperBridge.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <sstream>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/PhotoPaths.h"
#include "controllers/SnapshotController.h"
#include "controllers/SnapshotMetadata.h"
#include "controllers/SnapshotView.h"
#include "core/AppPaths.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"

namespace {

/// The whole text as a number; none when anything else is in it.
template <typename Number>
std::optional<Number> numberOf(const std::string& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

bool DeveloperBridge::openPhoto(const std::string& fileName, int origin) {
    const std::string photos = AppPaths::documentPath("/photos");
    const auto image = photoPathForName(photos, fileName);
    if (!image || origin < 0 || origin > 2) {
        spdlog::warn("developer: no photo '{}' with origin {} to open", fileName, origin);
        return false;
    }
    const std::string sidecar = sidecarPathFor(*image);
    if (origin == 1)
        // The live screen's thumbnail opens the camera's photo this way; no
        // shell call does.
        bridge_._mainCtrl()->startLoadingSnapshot(*image, sidecar, 1, 0.0f);
    else
        bridge_.startLoadingSnapshot(*image, sidecar, origin == 0);
    return true;
}

bool DeveloperBridge::pressPhotoButton(const std::string& name) {
    const auto main = bridge_._mainCtrl();
    const auto photo = bridge::snapshotScreen(*main);
    if (!photo)
        return false;
    if (name == "menu")
        photo->view().quickMenu.toggle();
    else if (name == "back")
        photo->view().back.click();
    else
        return false;
    return true;
}

bool DeveloperBridge::setSetting(const std::string& name, const std::string& value) {
    if (name == "range") {
        const auto metres = numberOf<float>(value);
        if (!metres || !(*metres > 0.0f))
            return false;
        EngineSettings::visibilityRange.set(*metres);
    } else if (name == "minelev") {
        const auto metres = numberOf<int>(value);
        if (!metres)
            return false;
        EngineSettings::minimalElevation.set(*metres);
    } else if (name == "projection") {
        if (!Projection::_from_string_nocase_nothrow(value.c_str()).found)
            return false;
        EngineSettings::projection.set(Projection::_from_string_nocase(value.c_str()));
    } else {
        return false;
    }
    return true;
}

std::string DeveloperBridge::settingsReport() {
    std::ostringstream text;
    text << "projection=" << EngineSettings::projection.get()._to_string()
         << " range=" << EngineSettings::visibilityRange.get()
         << " minelev=" << EngineSettings::minimalElevation.get();
    return text.str();
}
