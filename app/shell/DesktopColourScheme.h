#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// The desktop's light or dark preference, where one can be read: what
/// "follow the system" of the theme setting follows. Read in this order:
/// ORVANTA_DARK (set: dark), GTK_THEME (a ":dark" variant is dark, any
/// other theme light), then the GTK settings files under the config home
/// (gtk-4.0, then gtk-3.0: "gtk-application-prefer-dark-theme" true, or a
/// theme name ending in "-dark"). Nothing found: unspecified.
class DesktopColourScheme {
public:
    enum class Style { unspecified = 0, light = 1, dark = 2 };
    using Environment = std::function<const char*(const char* name)>;

    static Style read(const Environment& environment, const std::string& configHome);
    /// From this process's environment and $XDG_CONFIG_HOME.
    static Style current();
    /// The theme setting (0 light, 1 dark, 2 follow the desktop) resolved
    /// against the desktop's style for the screens: dark or not. A desktop
    /// that tells nothing leaves the screens their own dark look.
    static bool dark(std::uint32_t theme, Style desktop);
};
