#include "core/Localization.h"

#include <absl/container/node_hash_map.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdlib>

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

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isUnlocalized(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// "de_CH.UTF-8@euro" -> "de-CH"; the codeset and modifier say nothing about
// the language.
std::string posixLocaleToTag(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::string tag(locale);
    for (char& c : tag) {
        if (c == '_') {
            c = '-';
        }
    }
    return tag;
}

// The locale that governs messages, by POSIX precedence.
std::string messageLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(name);
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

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
    const std::string locale = messageLocale();
    if (locale.empty() || isUnlocalized(locale)) {
        // GNU gettext ignores LANGUAGE when messages are not localized.
        return "en";
    }
    const std::string list = environment("LANGUAGE");
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && !isUnlocalized(entry)) {
            return posixLocaleToTag(entry);
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return posixLocaleToTag(locale);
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
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return {};
        }
        code += static_cast<char>(c & ~0x20);  // ASCII upper case
    }

    const std::string locale = messageLocale();
    const std::string tag =
        locale.empty() || isUnlocalized(locale) ? "en" : posixLocaleToTag(locale);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale display = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status) || display.isBogus()) {
        return {};
    }
    icu::UnicodeString name;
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
