#pragma once

#include <cstdint>
#include <string>

/// The colour value of the 2-D layer: four floats, nominally 0..1 and never
/// clamped. Widgets, renderers, marks and exported geometry all pass colours
/// as `Color`.
class Color {
public:
    constexpr Color() noexcept = default;
    constexpr Color(float red, float green, float blue, float alpha) noexcept
        : r(red), g(green), b(blue), a(alpha) {}
    Color(const Color&) = default;
    Color& operator=(const Color&) = default;

    static constexpr Color grey(float v, float alpha) noexcept { return {v, v, v, alpha}; }

    /// Exact comparison of all four components.
    virtual bool operator==(const Color& other) const noexcept;

    /// Per component a·(1 − t) + b·t, alpha included; t is not clamped.
    static Color mix(const Color& a, const Color& b, float t) noexcept;
    /// 0xRRGGBBAA, each byte the component × 255 truncated toward zero.
    std::uint32_t toRgba8() const noexcept;
    /// 0xAARRGGBB, bytes as for `toRgba8`.
    std::uint32_t toArgb32() const noexcept;
    /// "#rrggbb" in lower case; alpha is not written.
    std::string toHexString() const;
    /// A colour name ("pink", "red", "black", "yellow", "green", "blue") or a
    /// hex text "#rrggbb[aa]" (the "#" optional); anything else gives the text
    /// default dark grey. The text is lowered in place.
    static Color fromText(std::string& text);
    /// A colour wheel by direction: 0 blue, 2π/3 red, 4π/3 green.
    static Color fromHue(double angle);

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

/// A colour with no further state; the base of the theme colours.
class StaticColor : public Color {
public:
    using Color::Color;
    constexpr StaticColor(const Color& c) noexcept : Color(c) {}
};

/// A theme colour: the current colour is the mix of a light and a dark colour
/// by the theme factor, so every widget pointing at it follows a theme change.
class SemanticColor : public StaticColor {
public:
    SemanticColor(const Color& light, const Color& dark) noexcept;
    using Color::operator==;
    /// Same light and same dark colour; the factor is not compared.
    virtual bool operator==(const SemanticColor& other) const noexcept;

    void setFactor(float factor) noexcept;
    float factor() const noexcept { return factor_; }
    const Color& light() const noexcept { return light_; }
    const Color& dark() const noexcept { return dark_; }

private:
    StaticColor light_;
    StaticColor dark_;
    float factor_ = 0.0f;
};

/// Shared read-only colours.
namespace colors {
extern const StaticColor black;
extern const StaticColor white;
extern const StaticColor blue;
extern const StaticColor green;
extern const StaticColor yellow;
extern const StaticColor red;
extern const StaticColor pink;
/// The default of texts without a colour of their own.
extern const StaticColor textDefault;
}  // namespace colors

/// printf-style formatting into at most 4095 characters; a null format gives "".
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
