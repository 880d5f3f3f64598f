// Text on the screens stands out from what it is drawn on by at least 4.5:1
// (relative luminance of sRGB), in the light and the dark look: every text
// colour over every fill it meets, translucent fills laid over the window.

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "ScreenControls.h"
#include "ScreenLook.h"

namespace {

struct Pair {
    std::string what;
    ImVec4 text;
    ImVec4 ground;
};

/// The texts and the grounds they are drawn on in one look.
std::vector<Pair> pairsOf(bool dark) {
    ImGuiStyle style;
    applyScreenLook(style, dark);
    const ImVec4* colours = style.Colors;
    const ScreenPalette& palette = screenPalette(dark);
    const ImVec4 window = colours[ImGuiCol_WindowBg];
    const ImVec4 popup = colours[ImGuiCol_PopupBg];
    std::vector<Pair> pairs;
    auto add = [&pairs](const std::string& what, ImVec4 text, ImVec4 ground) {
        pairs.push_back({what, text, ground});
    };
    struct Ink {
        const char* name;
        ImVec4 colour;
    };
    const std::vector<Ink> texts{{"text", colours[ImGuiCol_Text]},
                                 {"details", colours[ImGuiCol_TextDisabled]},
                                 {"secondary", palette.secondaryText},
                                 {"accent", palette.accentText}};
    struct Ground {
        const char* name;
        ImVec4 colour;
    };
    const std::vector<Ground> bases{{"window", window},
                                    {"child", composited(colours[ImGuiCol_ChildBg], window)},
                                    {"popup", popup},
                                    {"menu bar", composited(colours[ImGuiCol_MenuBarBg], window)}};
    // Every text on the windows and pop-ups; Delete and warnings there too.
    for (const Ground& base : bases) {
        for (const Ink& ink : texts)
            add(std::string(ink.name) + " on " + base.name, ink.colour, base.colour);
        add(std::string("destructive on ") + base.name, palette.destructiveText, base.colour);
        add(std::string("warning on ") + base.name, palette.warningText, base.colour);
    }
    // Rows (selected, hovered, held: the peak lists, the menu's group
    // headers, the sort picker) in windows and pop-ups.
    for (const Ground& base : {bases[0], bases[2]})
        for (const ImGuiCol fill : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive})
            for (const Ink& ink : texts)
                add(std::string(ink.name) + " on row fill " + std::to_string(fill) + " in " + base.name,
                    ink.colour, composited(colours[fill], base.colour));
    // Text fields: their text, their hints, selected text.
    for (const ImGuiCol fill : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive}) {
        const ImVec4 field = composited(colours[fill], window);
        add("text in field " + std::to_string(fill), colours[ImGuiCol_Text], field);
        add("hint in field " + std::to_string(fill), palette.secondaryText, field);
        add("selected text in field " + std::to_string(fill), colours[ImGuiCol_Text],
            composited(colours[ImGuiCol_TextSelectedBg], field));
    }
    // ImGui's own buttons (Back, Sort) and the title bars.
    for (const ImGuiCol fill : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive,
                                ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed})
        add("text on fill " + std::to_string(fill), colours[ImGuiCol_Text],
            composited(colours[fill], window));
    // The shared button looks, still, hovered and held, in windows and pop-ups.
    using controls::ButtonStyle;
    for (const ButtonStyle look : {ButtonStyle::Primary, ButtonStyle::Text, ButtonStyle::Destructive,
                                   ButtonStyle::Bordered, ButtonStyle::Dark, ButtonStyle::Light}) {
        const controls::ButtonColours button = controls::buttonColours(look, dark);
        for (const Ground& base : {bases[0], bases[2]})
            for (const ImVec4& fill : {button.fill, button.hovered, button.pressed})
                add("button look " + std::to_string(static_cast<int>(look)) + " in " + base.name,
                    button.text, composited(fill, base.colour));
    }
    // The buttons of alerts.
    for (const ShellAlert::Style style : {ShellAlert::Style::Normal, ShellAlert::Style::Preferred,
                                          ShellAlert::Style::Cancel, ShellAlert::Style::Destructive}) {
        const controls::ButtonColours button = controls::alertButtonColours(style, dark);
        for (const ImVec4& fill : {button.fill, button.hovered, button.pressed})
            add("alert button " + std::to_string(static_cast<int>(style)), button.text,
                composited(fill, popup));
    }
    return pairs;
}

TEST(ScreenLook, ContrastRatioOfKnownPairs) {
    struct Case {
        ImVec4 first, second;
        double ratio;
    };
    const ImVec4 white(1, 1, 1, 1), black(0, 0, 0, 1);
    for (const Case& c : {Case{white, black, 21.0}, Case{black, white, 21.0}, Case{white, white, 1.0},
                          // #767676 is the lightest grey that reads on white
                          // (4.54:1), #777777 just misses (4.48:1).
                          Case{ImVec4(118 / 255.0f, 118 / 255.0f, 118 / 255.0f, 1), white, 4.54},
                          Case{ImVec4(119 / 255.0f, 119 / 255.0f, 119 / 255.0f, 1), white, 4.48},
                          // Pure blue on white.
                          Case{ImVec4(0, 0, 1, 1), white, 8.59}})
        EXPECT_NEAR(contrastRatio(c.first, c.second), c.ratio, 0.01);
    // Half-transparent black over white is the grey between.
    const ImVec4 grey = composited(ImVec4(0, 0, 0, 0.5f), white);
    EXPECT_FLOAT_EQ(grey.x, 0.5f);
    EXPECT_FLOAT_EQ(grey.w, 1.0f);
}

TEST(ScreenLook, TextStandsOutFromWhatItIsDrawnOn) {
    for (const bool dark : {false, true}) {
        const auto pairs = pairsOf(dark);
        ASSERT_GT(pairs.size(), 50u);
        for (const Pair& pair : pairs)
            EXPECT_GE(contrastRatio(pair.text, pair.ground), 4.5)
                << (dark ? "dark" : "light") << " look: " << pair.what;
    }
}

TEST(ScreenLook, TheLooksDiffer) {
    ImGuiStyle light, dark;
    applyScreenLook(light, false);
    applyScreenLook(dark, true);
    EXPECT_GT(contrastRatio(light.Colors[ImGuiCol_WindowBg], dark.Colors[ImGuiCol_WindowBg]), 10.0);
    EXPECT_EQ(light.Colors[ImGuiCol_WindowBg].w, 1.0f);
    EXPECT_EQ(dark.Colors[ImGuiCol_PopupBg].w, 1.0f);
}

}  // namespace
