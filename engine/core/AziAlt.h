#pragma once

/// Azimuth and altitude of a direction. Degrees in positions and texts;
/// radians where renderer, motion and shadow interfaces pass it (the sun
/// direction of the shadow path).
struct AziAlt {
    double azimuth = 0.0;
    double altitude = 0.0;

    constexpr AziAlt() noexcept = default;
    constexpr AziAlt(double azi, double alt) noexcept : azimuth(azi), altitude(alt) {}
    friend constexpr bool operator==(const AziAlt&, const AziAlt&) noexcept = default;
};
