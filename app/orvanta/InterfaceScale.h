#pragma once

#include <cstdint>

/// How much larger the window's own interface (screens, the side menu,
/// alerts, pop-ups, lists, buttons) is drawn for the text size setting: the
/// steps of the panorama's labels, 14.5, 16.5 and 18.5 points. The
/// interface is laid out in interface points, the window's points divided
/// by the factor, so every size it names grows with its text; the pointer
/// comes in divided and what is drawn goes out multiplied.
struct InterfaceScale {
    float factor = 1.0f;

    static constexpr InterfaceScale forTextSize(std::uint32_t setting) noexcept {
        constexpr float kSmall = 14.5f;
        return {setting == 0 ? 1.0f : (setting == 1 ? 16.5f : 18.5f) / kSmall};
    }
    constexpr float toInterface(float windowValue) const noexcept { return windowValue / factor; }
    constexpr float toWindow(float interfaceValue) const noexcept { return interfaceValue * factor; }
};
