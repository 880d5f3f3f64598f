#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// An RGBA colour of four floats in [0, 1].
struct RgbaColor {
    float r = 0, g = 0, b = 0, a = 1;

    /// "#rrggbb", each channel truncated from c x 255.
    std::string toHexString() const;
    /// 0xAARRGGBB.
    uint32_t toArgb32() const;
    friend constexpr bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

/// The five colours a mark can take; any other colour name is drawn black.
enum class MarkColor { Black, Pink, Yellow, Green, Blue };

/// Exact, case-sensitive: "pink", "yellow", "green", "blue"; anything else
/// (also "black") is Black.
MarkColor markColorFromName(std::string_view name) noexcept;
/// The colour's value in the theme mix: 0 light, 1 dark (only black differs:
/// grey 0.2 in the light theme, white in the dark one).
RgbaColor markColorValue(MarkColor color, float darkness) noexcept;
/// 1 while the dark theme is set, else 0.
float currentThemeDarkness() noexcept;
