#pragma once

#include <cstdint>

#include "base/TextSizes.h"

/// The sizes the peak labels are laid out with: the display's pixel size,
/// its density s (pixels per point) and text scale t, and the label font
/// sizes for the font size setting. Taken from the display the frame is laid
/// out for (a capture's during a capture).
struct LabelMetrics {
    float width = 1.0f;
    float height = 1.0f;
    float scale = 1.0f;
    float textScale = 1.0f;
    float fontSize = bodyTextSize(0);
    float elevationFontSize = 11.6f;

    /// The current display and settings.
    static LabelMetrics current();
    /// The label font size of a font size setting (`bodyTextSize`).
    static float labelFontSize(int32_t setting) noexcept;
    /// The elevation font size of a setting: 11.6, 13.2, 14.8.
    static float elevationFontSizeFor(int32_t setting) noexcept;
    /// The label's line height in pixels (f x s x t).
    float lineHeight() const noexcept { return fontSize * scale * textScale; }
};

/// Number of 45-degree label lanes across `extent` pixels for the spacing
/// blend t (0: 1.05 line heights apart, 1: 1.45); at least 1, so a label
/// spacing derived from it never divides by zero.
int32_t peakLabelLanes(float extent, float t);
/// The same for explicit metrics.
int32_t peakLabelLanes(float extent, float t, float scale, int32_t fontSizeSetting);
