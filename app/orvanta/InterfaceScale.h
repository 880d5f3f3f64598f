#pragma once

#include <cstdint>

#include "base/TextSizes.h"

/// How much larger the window's own interface (screens, the side menu,
/// alerts, pop-ups, lists, buttons) is drawn for the text size setting: the
/// steps of the panorama's labels (`bodyTextSize`). The
/// interface is laid out in interface points, the window's points divided
/// by the factor, so every size it names grows with its text; the pointer
/// comes in divided and what is drawn goes out multiplied.
struct InterfaceScale {
    float factor = 1.0f;

    static constexpr InterfaceScale forTextSize(std::uint32_t setting) noexcept {
        return {bodyTextSize(setting) / bodyTextSize(0)};
    }
    constexpr float toInterface(float windowValue) const noexcept { return windowValue / factor; }
    constexpr float toWindow(float interfaceValue) const noexcept { return interfaceValue * factor; }
};
