/*
 * Settles the desktop's light or dark preference by trying sources in a fixed order and stopping
 * at the first that answers. `read` gets the environment as a function and the config folder as
 * text, and `current` feeds it the real process values; `dark` then weighs the result against the
 * theme setting. Nothing is cached, so each call looks again.
 */
#include "DesktopColourScheme.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "XdgDirectories.h"

namespace {

std::string lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so each byte goes through
    // unsigned char first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    // The carriage return is in the set so that files with CRLF line ends parse the same.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// The style a GTK settings.ini asks for ([Settings] keys only).
DesktopColourScheme::Style fromSettingsFile(const std::filesystem::path& file) {
    using Style = DesktopColourScheme::Style;
    std::ifstream in(file);
    if (!in)
        return Style::unspecified;
    Style style = Style::unspecified;
    bool inSettings = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            inSettings = lower(line) == "[settings]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inSettings || equals == std::string::npos)
            continue;
        const std::string key = lower(trimmed(line.substr(0, equals)));
        const std::string value = lower(trimmed(line.substr(equals + 1)));
        if (key == "gtk-application-prefer-dark-theme") {
            if (value == "1" || value == "true")
                return Style::dark;
            // Light is provisional: a later line can still turn the result dark, so the two keys
            // may come in either order. A 0 here followed by a theme name ending in "-dark" gives
            // dark.
            style = Style::light;
        } else if (key == "gtk-theme-name" && !value.empty()) {
            if (endsWith(value, "-dark"))
                return Style::dark;
            style = Style::light;
        }
    }
    return style;
}

}  // namespace

DesktopColourScheme::Style DesktopColourScheme::read(const Environment& environment,
                                                     const std::string& configHome) {
    // Only presence counts: even ORVANTA_DARK=0 gives dark.
    if (const char* forced = environment("ORVANTA_DARK"); forced != nullptr)
        return Style::dark;
    if (const char* gtkTheme = environment("GTK_THEME"); gtkTheme != nullptr && *gtkTheme != '\0')
        return endsWith(lower(gtkTheme), ":dark") ? Style::dark : Style::light;
    // An empty folder would make the paths below relative to the working directory.
    if (configHome.empty())
        return Style::unspecified;
    for (const char* folder : {"gtk-4.0", "gtk-3.0"}) {
        const Style style = fromSettingsFile(std::filesystem::path(configHome) / folder / "settings.ini");
        // A light answer from gtk-4.0 also ends the search; gtk-3.0 is read only when gtk-4.0
        // gives no style.
        if (style != Style::unspecified)
            return style;
    }
    return Style::unspecified;
}

DesktopColourScheme::Style DesktopColourScheme::current() {
    return read([](const char* name) { return std::getenv(name); }, XdgDirectories::configHome());
}

bool DesktopColourScheme::dark(std::uint32_t theme, Style desktop) {
    return theme == 1 || (theme == 2 && desktop != Style::light);
}
