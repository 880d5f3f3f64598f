#pragma once

#include <string>
#include <string_view>

#include "Common/bridge/MainController_Bridge.h"

/// The translated text of a key of the cloud's screens and alerts; a key
/// missing from the tables shows as the key itself.
inline std::string cloudText(std::string_view key) {
    const std::string name(key);
    return MainController_Bridge::localization_text(name).value_or(name);
}
