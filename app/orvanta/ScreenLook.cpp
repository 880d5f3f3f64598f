#include "ScreenLook.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

/// One channel of sRGB in linear light.
double linear(float channel) {
    const double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const ImVec4& colour) {
    return 0.2126 * linear(colour.x) + 0.7152 * linear(colour.y) + 0.0722 * linear(colour.z);
}

// The fills under text are pale in the light look and deep in the dark
// one, so that the grey of a row's details and the accent of a title keep
// their contrast when the row is selected or under the pointer. The
// accent's hue is kept; in the light look its text is a deeper shade.
struct Role {
    ImVec4 ScreenPalette::*member;
    ImVec4 light, dark;
};
const Role kRoles[] = {
    {&ScreenPalette::background, {0.94f, 0.94f, 0.94f, 1}, {0.06f, 0.06f, 0.06f, 1}},
    {&ScreenPalette::popup, {1, 1, 1, 1}, {0.08f, 0.08f, 0.08f, 1}},
    {&ScreenPalette::text, {0, 0, 0, 1}, {1, 1, 1, 1}},
    {&ScreenPalette::secondaryText, {0.33f, 0.33f, 0.33f, 1}, {0.72f, 0.72f, 0.72f, 1}},
    {&ScreenPalette::accentText, {0.0f, 0.35f, 0.53f, 1}, kAccentColour},
    {&ScreenPalette::destructiveText, {0.72f, 0.09f, 0.14f, 1}, {1.0f, 0.45f, 0.47f, 1}},
    {&ScreenPalette::warningText, {0.6f, 0.27f, 0.0f, 1}, {1.0f, 0.6f, 0.3f, 1}},
    {&ScreenPalette::row, {0.80f, 0.88f, 0.98f, 1}, {0.15f, 0.23f, 0.35f, 1}},
    {&ScreenPalette::rowHovered, {0.86f, 0.92f, 0.99f, 1}, {0.17f, 0.26f, 0.38f, 1}},
    {&ScreenPalette::rowPressed, {0.74f, 0.84f, 0.96f, 1}, {0.12f, 0.20f, 0.31f, 1}},
    {&ScreenPalette::field, {1, 1, 1, 1}, {0.14f, 0.16f, 0.20f, 1}},
    {&ScreenPalette::fieldHovered, {0.97f, 0.98f, 1.0f, 1}, {0.17f, 0.20f, 0.26f, 1}},
    {&ScreenPalette::fieldActive, {0.93f, 0.96f, 1.0f, 1}, {0.20f, 0.24f, 0.31f, 1}},
    {&ScreenPalette::button, {0.80f, 0.88f, 0.98f, 1}, {0.16f, 0.29f, 0.45f, 1}},
    {&ScreenPalette::buttonHovered, {0.86f, 0.92f, 0.99f, 1}, {0.20f, 0.35f, 0.54f, 1}},
    {&ScreenPalette::buttonPressed, {0.74f, 0.84f, 0.96f, 1}, {0.12f, 0.24f, 0.38f, 1}},
    {&ScreenPalette::primaryFill, {0.0f, 0.41f, 0.6f, 1}, {0.0f, 0.41f, 0.6f, 1}},
};

ScreenPalette makePalette(bool dark) {
    ScreenPalette palette;
    for (const Role& role : kRoles)
        palette.*role.member = dark ? role.dark : role.light;
    return palette;
}

}  // namespace

const ScreenPalette& screenPalette(bool dark) {
    static const ScreenPalette light = makePalette(false);
    static const ScreenPalette darkPalette = makePalette(true);
    return dark ? darkPalette : light;
}

void applyScreenLook(ImGuiStyle& style, bool dark) {
    if (dark)
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);
    style.WindowRounding = 10.0f;
    style.FrameRounding = 6.0f;
    style.WindowBorderSize = 0.0f;
    // Screens, the menu and pop-ups are opaque: the panorama's lines and
    // labels must not show through their text.
    static constexpr std::pair<ImGuiCol, ImVec4 ScreenPalette::*> kSlots[] = {
        {ImGuiCol_WindowBg, &ScreenPalette::background},
        {ImGuiCol_PopupBg, &ScreenPalette::popup},
        {ImGuiCol_Text, &ScreenPalette::text},
        {ImGuiCol_TextDisabled, &ScreenPalette::secondaryText},
        {ImGuiCol_Header, &ScreenPalette::row},
        {ImGuiCol_HeaderHovered, &ScreenPalette::rowHovered},
        {ImGuiCol_HeaderActive, &ScreenPalette::rowPressed},
        {ImGuiCol_FrameBg, &ScreenPalette::field},
        {ImGuiCol_FrameBgHovered, &ScreenPalette::fieldHovered},
        {ImGuiCol_FrameBgActive, &ScreenPalette::fieldActive},
        {ImGuiCol_Button, &ScreenPalette::button},
        {ImGuiCol_ButtonHovered, &ScreenPalette::buttonHovered},
        {ImGuiCol_ButtonActive, &ScreenPalette::buttonPressed}};
    const ScreenPalette& palette = screenPalette(dark);
    for (const auto& [slot, colour] : kSlots)
        style.Colors[slot] = palette.*colour;
    // Checks and bars in the accent colour in both looks.
    style.Colors[ImGuiCol_CheckMark] = kAccentColour;
    style.Colors[ImGuiCol_PlotHistogram] = kAccentColour;
}

ImVec4 composited(const ImVec4& top, const ImVec4& below) {
    const float a = std::clamp(top.w, 0.0f, 1.0f);
    return ImVec4(top.x * a + below.x * (1 - a), top.y * a + below.y * (1 - a),
                  top.z * a + below.z * (1 - a), 1.0f);
}

double contrastRatio(const ImVec4& first, const ImVec4& second) {
    const double a = luminance(first), b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
