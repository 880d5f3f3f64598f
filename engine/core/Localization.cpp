/*
 * Looks up registered texts, picks language variants out of multilingual names and asks ICU for
 * country names. The text table and the custom locale are process-wide objects created on first
 * use, and lookups return references into them. Name variants do not use the table: they are cut
 * from the name itself by the language code.
 */
#include "core/Localization.h"

#include <absl/container/node_hash_map.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/PreferredLanguage.h"

namespace {

// Node storage keeps the address of every text stable while other keys are
// added, so references handed out by localizedString stay valid.
absl::node_hash_map<std::string, std::string>& table() {
    static absl::node_hash_map<std::string, std::string> texts;
    return texts;
}

std::string& customLocaleText() {
    static std::string text;
    return text;
}

// The case is kept, so "DE" does not select a "@{de}" variant. The result is a view into the
// caller's tag.
std::string_view languageCode(std::string_view tag) {
    return tag.substr(0, std::min<std::size_t>(tag.size(), 2));
}

}  // namespace

void localizationRegister(std::string_view key, std::string_view text) {
    table()[std::string(key)] = std::string(text);
}

const std::string& missingLocalizedString() {
    static const std::string marker = "?";
    return marker;
}

// A text registered as "?" equals the marker by value; only comparing addresses tells them apart.
const std::string& localizedString(std::string_view key) {
    const auto& texts = table();
    const auto it = texts.find(absl::string_view(key.data(), key.size()));
    return it == texts.end() ? missingLocalizedString() : it->second;
}

std::string localizedName(std::string_view name) {
    if (name.find("@{") == std::string_view::npos) {
        return std::string(name);
    }
    return localizedName(name, currentPreferredLanguage());
}

// For "Matterhorn@{it}Cervino@{fr}Cervin" and "it-CH", the marker is found at 10, the text starts
// at 15 and the next "@{" is at 22, giving "Cervino".
std::string localizedName(std::string_view name, std::string_view language) {
    const auto first = name.find("@{");
    if (first == std::string_view::npos) {
        return std::string(name);
    }
    const std::string marker = "@{" + std::string(languageCode(language)) + "}";
    const auto found = name.find(marker);
    if (found == std::string_view::npos) {
        return std::string(name.substr(0, first));
    }
    const auto start = found + marker.size();
    const auto end = name.find("@{", start);
    return std::string(name.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string currentPreferredLanguage() {
    return environmentLanguageTag();
}

const std::string& preferredLanguage() {
    static const std::string cached = currentPreferredLanguage();
    return cached;
}

std::string countryDisplayName(std::string_view countryCode) {
    if (countryCode.size() != 2) {
        return {};
    }
    std::string code;
    for (char c : countryCode) {
        // The mask below works for letters only: 'c' (0x63) becomes 'C' (0x43), but '1' (0x31)
        // would become 0x11.
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return {};
        }
        code += static_cast<char>(c & ~0x20);  // ASCII upper case
    }

    const std::string tag = messageLocaleTag();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale display = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status) || display.isBogus()) {
        return {};
    }
    icu::UnicodeString name;
    // The language part stays empty because only the region is to be named.
    icu::Locale("", code.c_str()).getDisplayCountry(display, name);
    std::string result;
    name.toUTF8String(result);
    // Without a name ICU echoes the code itself.
    return result == code ? std::string() : result;
}

void setCustomLocale(std::string_view text) {
    customLocaleText() = std::string(text);
}

const std::string& customLocale() {
    return customLocaleText();
}
