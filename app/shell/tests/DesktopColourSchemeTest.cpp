/*
 * Checks how the desktop's light or dark preference is found and how the theme setting is applied
 * to it. Each case gets its own home folder with up to two GTK settings files and a made-up
 * environment, which are handed to the reader as arguments, so the real desktop has no influence.
 * A separate test covers the step from setting and preference to the final choice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "shell/DesktopColourScheme.h"

namespace {

namespace fs = std::filesystem;
using Style = DesktopColourScheme::Style;

// The name serves both as folder and as test name, so it must be unique and made of letters,
// digits or underscores.
struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* gtk4;  // settings.ini contents, or none
    const char* gtk3;
    Style expected;
};

class DesktopColourSchemeTest : public ::testing::TestWithParam<Case> {};

TEST_P(DesktopColourSchemeTest, ReadsThePreference) {
    const Case& c = GetParam();
    // The process id keeps test runs at the same time apart, the name keeps the cases apart.
    const fs::path home = fs::temp_directory_path() / ("orvanta-scheme-" + std::to_string(getpid())) / c.name;
    fs::remove_all(home);
    for (const auto& [folder, text] : {std::pair{"gtk-4.0", c.gtk4}, std::pair{"gtk-3.0", c.gtk3}}) {
        if (!text)
            continue;
        fs::create_directories(home / folder);
        std::ofstream(home / folder / "settings.ini") << text;
    }
    // Answers like getenv, with null for a variable that is not in the map.
    const auto environment = [&c](const char* name) -> const char* {
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(DesktopColourScheme::read(environment, home.string()), c.expected);
    fs::remove_all(home);
}

// The cases also fix the order of the sources: "gtklight" has GTK_THEME win over a settings file
// that prefers dark.
INSTANTIATE_TEST_SUITE_P(
    Sources, DesktopColourSchemeTest,
    ::testing::Values(
        Case{"nothing", {}, nullptr, nullptr, Style::unspecified},
        Case{"forced", {{"ORVANTA_DARK", ""}}, "[Settings]\ngtk-theme-name=Adwaita\n", nullptr, Style::dark},
        Case{"gtkdark", {{"GTK_THEME", "Adwaita:dark"}}, nullptr, nullptr, Style::dark},
        Case{"gtklight", {{"GTK_THEME", "Adwaita"}}, nullptr, "[Settings]\ngtk-application-prefer-dark-theme=1\n",
             Style::light},
        Case{"prefer", {}, nullptr, "[Settings]\ngtk-application-prefer-dark-theme = true\n", Style::dark},
        Case{"themename", {}, nullptr, "[Settings]\ngtk-theme-name=Arc-Dark\n", Style::dark},
        Case{"lightname", {}, nullptr, "[Settings]\ngtk-theme-name=Adwaita\n", Style::light},
        // gtk-4.0 speaks first; a key outside [Settings] does not count.
        Case{"gtk4first", {}, "[Settings]\ngtk-application-prefer-dark-theme=0\n",
             "[Settings]\ngtk-theme-name=Adwaita-dark\n", Style::light},
        Case{"othersection", {}, nullptr, "[Other]\ngtk-theme-name=Adwaita-dark\n", Style::unspecified}),
    [](const auto& info) { return std::string(info.param.name); });

// 0 is light and 1 is dark whatever the desktop says; 2 follows the desktop and falls back to dark
// when it states nothing.
TEST(DesktopColourScheme, TheThemeSettingResolvesAgainstTheDesktop) {
    EXPECT_FALSE(DesktopColourScheme::dark(0, Style::dark));
    EXPECT_TRUE(DesktopColourScheme::dark(1, Style::light));
    EXPECT_TRUE(DesktopColourScheme::dark(2, Style::dark));
    EXPECT_FALSE(DesktopColourScheme::dark(2, Style::light));
    EXPECT_TRUE(DesktopColourScheme::dark(2, Style::unspecified));
}

}  // namespace
