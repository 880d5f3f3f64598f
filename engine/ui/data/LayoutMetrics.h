#pragma once

/// The two layout values the shell reports once at start: a layout scale and
/// the button padding, both in pixels. UI thread only.
struct LayoutMetrics {
    float layoutScale = 0.0f;
    float buttonPadding = 0.0f;
};

LayoutMetrics& layoutMetrics();
