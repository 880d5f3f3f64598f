#pragma once

#include <string>

/// A pair of floats. On the screen the first component is the vertical
/// position (growing downwards) and the second the horizontal one, so a
/// platform touch (x, y) arrives as (y, x). On the local ground plane the
/// first component is metres south and the second metres east.
struct PointF {
    float first = 0.0f;
    float second = 0.0f;

    constexpr PointF() noexcept = default;
    constexpr PointF(float a, float b) noexcept : first(a), second(b) {}
    friend constexpr bool operator==(const PointF&, const PointF&) noexcept = default;

    /// "second/first", each with six decimals.
    std::string toString() const;

    // The pair taken as a ground offset (south, east):
    /// Euclidean length.
    float length() const noexcept;
    /// Azimuth clockwise from north in 0x4000 units per turn (north 0, east
    /// 4096, south 8192, west 12288).
    int azimuthUnits() const noexcept;
    /// Azimuth clockwise from north in radians (not wrapped, -π/2 .. 3π/2).
    float azimuth() const noexcept;
};

/// Width (horizontal extent) and height (vertical extent).
struct SizeF {
    float width = 0.0f;
    float height = 0.0f;

    constexpr SizeF() noexcept = default;
    constexpr SizeF(float w, float h) noexcept : width(w), height(h) {}
    friend constexpr bool operator==(const SizeF&, const SizeF&) noexcept = default;
};
