#pragma once

#include <imgui.h>

/// The accent colour (mark colour "blue") of lines, rings, borders and
/// bars; text in the accent's hue takes the palette's `accentText`.
inline const ImVec4 kAccentColour(0.0f, 193.0f / 255.0f, 246.0f / 255.0f, 1.0f);

/// The colours the screens draw text with and the fills under it, in the
/// light and the dark look. Every text colour stands out from every fill it
/// is drawn on by a contrast of at least 4.5:1, so that grey details on a
/// selected row or an accent title on a hovered bar stay readable.
struct ScreenPalette {
    ImVec4 background;       ///< windows and the menu
    ImVec4 popup;            ///< pop-ups and alerts
    ImVec4 text;
    ImVec4 secondaryText;    ///< a row's second line, hints in fields, notes
    ImVec4 accentText;       ///< text in the accent's hue: text buttons, group titles, links
    ImVec4 destructiveText;  ///< Delete
    ImVec4 warningText;
    ImVec4 row, rowHovered, rowPressed;        ///< a selected, hovered, held row
    ImVec4 field, fieldHovered, fieldActive;   ///< text fields
    ImVec4 button, buttonHovered, buttonPressed;
    ImVec4 primaryFill;      ///< the primary button under white text
};

/// The palette of the light or the dark look.
const ScreenPalette& screenPalette(bool dark);
/// The look of the screens (ImGui's colours, corners and borders).
void applyScreenLook(ImGuiStyle& style, bool dark);

/// A colour with alpha laid over an opaque one.
ImVec4 composited(const ImVec4& top, const ImVec4& below);
/// The contrast ratio of two opaque colours (1 to 21), from their relative
/// luminance in sRGB: (lighter + 0.05) / (darker + 0.05).
double contrastRatio(const ImVec4& first, const ImVec4& second);
