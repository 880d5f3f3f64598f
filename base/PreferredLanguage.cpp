/*
 * Turns the locale variables of the environment into a language tag, and a tag into its bare
 * language code. Both tag functions start from the same message locale and answer "en" when it is
 * empty or unlocalized. Only environmentLanguageTag then walks the colon-separated LANGUAGE list
 * before it falls back to that locale. Nothing is cached, so a later call sees a changed
 * environment.
 */
#include "base/PreferredLanguage.h"

#include <cstdlib>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isUnlocalized(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

std::string posixLocaleToTag(std::string_view locale) {
    // With neither mark present the search gives npos, and substr keeps the whole name.
    std::string tag(locale.substr(0, locale.find_first_of(".@")));
    for (char& c : tag) {
        if (c == '_')
            c = '-';
    }
    return tag;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The locale that governs messages, by POSIX precedence.
std::string messageLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(name);
        // A variable set to nothing counts as unset, so the next name is asked.
        if (!value.empty())
            return value;
    }
    return {};
}

}  // namespace

std::string messageLocaleTag() {
    const std::string locale = messageLocale();
    return locale.empty() || isUnlocalized(locale) ? "en" : posixLocaleToTag(locale);
}

std::string environmentLanguageTag() {
    const std::string locale = messageLocale();
    if (locale.empty() || isUnlocalized(locale))
        return "en";  // gettext ignores LANGUAGE when messages are not localized
    const std::string list = environment("LANGUAGE");
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // Empty and C entries are passed over: ":C:fr_CA" gives "fr-CA".
        if (!entry.empty() && !isUnlocalized(entry))
            return posixLocaleToTag(entry);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return posixLocaleToTag(locale);
}

std::string primaryLanguage(std::string_view tag) {
    std::string code;
    for (const char c : tag) {
        if (!isLetter(c))
            break;
        code += static_cast<char>(c | 0x20);  // ASCII lower case
    }
    // "POSIX" collects five letters and so gives an empty code.
    return code.size() == 2 || code.size() == 3 ? code : std::string();
}
