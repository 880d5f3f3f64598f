/*
 * Turns mark color names into RGBA values and those into hex text or a packed integer. Components
 * are floats from 0 to 1; the theme affects only black, through the darkness passed to
 * markColorValue.
 */
#include "poi/MarkColor.h"

#include <fmt/format.h>

#include "core/EngineSettings.h"

namespace {

// Clamps first, then cuts off the fraction: 0.5 gives 127.5 and so 127, and 1.2 gives 255.
int channel(float c) {
    const float clamped = c < 0 ? 0 : (c > 1 ? 1 : c);
    return static_cast<int>(clamped * 255.0f);
}

RgbaColor rgb(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

}  // namespace

std::string RgbaColor::toHexString() const {
    return fmt::format("#{:02x}{:02x}{:02x}", channel(r), channel(g), channel(b));
}

uint32_t RgbaColor::toArgb32() const {
    return (static_cast<uint32_t>(channel(a)) << 24) | (static_cast<uint32_t>(channel(r)) << 16) |
           (static_cast<uint32_t>(channel(g)) << 8) | static_cast<uint32_t>(channel(b));
}

MarkColor markColorFromName(std::string_view name) noexcept {
    if (name == "pink")
        return MarkColor::Pink;
    if (name == "yellow")
        return MarkColor::Yellow;
    if (name == "green")
        return MarkColor::Green;
    if (name == "blue")
        return MarkColor::Blue;
    // Names are compared with case, so "Pink" ends up here like any unknown or empty name.
    return MarkColor::Black;
}

RgbaColor markColorValue(MarkColor color, float darkness) noexcept {
    switch (color) {
        case MarkColor::Pink:
            return rgb(0xF4, 0x0F, 0x75);
        case MarkColor::Yellow:
            return rgb(0xFF, 0xC0, 0x00);
        case MarkColor::Green:
            return rgb(0x7C, 0xD4, 0x01);
        case MarkColor::Blue:
            return rgb(0x00, 0xC1, 0xF6);
        case MarkColor::Black:
            break;
    }
    // Black must stay visible on either theme: darkness 0 gives the dark grey 0.2, darkness 1
    // gives white.
    const float v = 0.2f + (1.0f - 0.2f) * darkness;
    return {v, v, v, 1.0f};
}

float currentThemeDarkness() noexcept {
    return EngineSettings::theme.get() == Theme::Dark ? 1.0f : 0.0f;
}
