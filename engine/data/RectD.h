#pragma once

/// A point of two doubles in the engine's (first, second) order: latitude
/// before longitude, world-metre Y before X.
struct PointD {
    double first = 0.0;
    double second = 0.0;
    friend constexpr bool operator==(const PointD&, const PointD&) noexcept = default;
};

/// A rectangle of two points kept in the order they were given (no
/// reordering); `extend` grows it to hold another point.
struct RectD {
    PointD min;
    PointD max;

    constexpr RectD() noexcept = default;
    constexpr RectD(const PointD& first, const PointD& second) noexcept : min(first), max(second) {}

    constexpr void extend(const PointD& p) noexcept {
        min.first = p.first < min.first ? p.first : min.first;
        min.second = p.second < min.second ? p.second : min.second;
        max.first = p.first > max.first ? p.first : max.first;
        max.second = p.second > max.second ? p.second : max.second;
    }
    friend constexpr bool operator==(const RectD&, const RectD&) noexcept = default;
};
