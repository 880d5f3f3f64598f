#pragma once

#include "map/util/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace map {

/// Colour of the vector map: r, g, b premultiplied by a.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    /// Reads CSS colour text; r, g, b come out multiplied by alpha.
    static std::optional<Color> parse(std::string_view text);

    /// "rgba(R,G,B,A)" with un-premultiplied channels on the 0-255 scale.
    std::string stringify() const;
    /// ["rgba", R, G, B, A] as doubles.
    FeatureValue serialize() const;
    /// R, G, B (0-255, single precision widened) and A rounded to two decimals.
    std::array<double, 4> toArray() const;
    std::array<float, 4> toUniform() const { return {r, g, b, a}; }
    /// Bytes r, g, b, a from the low bits up, each product truncated.
    uint32_t packRGBA8() const;

    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

/// Four doubles [r', g', b', a'] of a colour (the "to-rgba" result).
inline std::array<double, 4> unpremultiplied(const Color& color) {
    return color.toArray();
}

namespace util {

/// A CSS colour: channels 0-255, not premultiplied, and alpha in [0, 1].
struct CSSColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    float a = 1;
    friend constexpr bool operator==(const CSSColor&, const CSSColor&) = default;
};

std::optional<CSSColor> parseCSSColor(std::string_view text);

}  // namespace util
}  // namespace map
