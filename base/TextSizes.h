#pragma once

/// The body text size in points of the text size setting: 14.5 small (0),
/// 16.5 medium (1), 18.5 large (2); a value below or above takes the
/// nearest step. The panorama's labels, the widgets and the window's own
/// interface all grow by these steps.
constexpr float bodyTextSize(long setting) noexcept {
    return setting <= 0 ? 14.5f : setting == 1 ? 16.5f : 18.5f;
}
