#pragma once

#include <string>
#include <string_view>

#include "core/Localization.h"

/// The translated text of a key of the account screens; a key missing from
/// the tables shows as the key itself.
inline std::string cloudText(std::string_view key) {
    const std::string& text = localizedString(key);
    return &text == &missingLocalizedString() ? std::string(key) : text;
}
