#pragma once

/// An RGBA colour of the 2-D layer: four floats, nominally 0..1 (nothing
/// clamps them). A plain value.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    /// Opaque black.
    constexpr Color() noexcept = default;
    constexpr Color(float red, float green, float blue, float alpha) noexcept
        : r(red), g(green), b(blue), a(alpha) {}

    /// A rainbow colour by angle (radians), opaque: three 120° sectors
    /// blended with sine and cosine; 0 is blue, 2π/3 red, 4π/3 green. The
    /// angle is reduced with fmod, which keeps its sign: a negative angle
    /// lands in the first sector (and gives a negative red).
    static Color fromHue(float angle) noexcept;

    friend constexpr bool operator==(const Color&, const Color&) noexcept = default;
};
