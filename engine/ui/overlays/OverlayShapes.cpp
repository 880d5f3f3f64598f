/*
 * Builds vertex lists for round figures and formats angles in degrees. The append functions only
 * add to the caller's vector, so a caller that wants a single figure clears it first. Step must be
 * positive, or the loops don't end. The text functions return an empty string for NaN before any
 * arithmetic.
 */
#include "ui/overlays/OverlayShapes.h"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace overlayshapes {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

/// Degrees of an angle folded into [0, 360).
double normalisedDegrees(float radians) {
    // fmod keeps the sign of its input, so -450° becomes -90° and then 270°.
    double degrees = std::fmod(static_cast<double>(radians) * 180.0 / std::numbers::pi, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

}  // namespace

void appendCircleFan(std::vector<Point2>& points, Point2 centre, float step, float radius,
                     float aspect) {
    const auto [cx, cy] = centre;
    points.push_back(centre);
    for (float t = 0; t < kTwoPi; t += step)
        points.push_back({cx - std::sin(t) * radius / aspect, cy + std::cos(t) * radius});
    // The top point is added outside the loop, so the fan closes even when step doesn't divide the
    // full turn evenly.
    points.push_back({cx, cy + radius});
}

void appendSectorFan(std::vector<Point2>& points, Point2 centre, float step, float radius,
                     float middle, float width, float aspect) {
    // Named copies, not a structured binding: lambdas capture those only
    // from clang 16 on.
    const auto cx = centre[0], cy = centre[1];
    const auto rim = [&](float t) -> Point2 {
        return {cx + std::sin(t) * radius / aspect, cy + std::cos(t) * radius};
    };
    points.push_back(centre);
    const float last = middle - width / 2;
    for (float t = middle + width / 2; t > last; t -= step)
        points.push_back(rim(t));
    // The left edge is placed exactly, whatever remainder the steps leave; a zero width still
    // yields this one rim point.
    points.push_back(rim(last));
}

void appendMoonPhaseStrip(std::vector<Point2>& points, Point2 centre, float step, float radius,
                          float terminator, float rotation, float aspect) {
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    const auto put = [&](float u, float v) {
        points.push_back({centre[0] + (u * c - v * s) / aspect, centre[1] + (u * s + v * c)});
    };
    // Between the two poles, each step adds a limb point and a terminator point at the same
    // height. With radius 1 at mid-height the limb is at u = 1 and the terminator at -1 for full,
    // 0 for half and 1 for nothing, where the strip has no area.
    put(0, -radius);
    for (float t = step; t < std::numbers::pi_v<float>; t += step) {
        const float v = -radius * std::cos(t);
        put(radius * std::sin(t), v);
        put(-terminator * radius * std::sin(t), v);
    }
    put(0, radius);
}

std::string azimuthText(float radians) {
    if (std::isnan(radians))
        return {};
    return fmt::format("{:.1f}°", normalisedDegrees(radians));
}

std::string angleText(float radians) {
    if (std::isnan(radians))
        return {};
    return fmt::format("{:.1f}°", static_cast<double>(radians) * 180.0 / std::numbers::pi);
}

std::string wholeDegreesText(float radians, const char* prefix) {
    if (std::isnan(radians))
        return {};
    return fmt::format("{}{:.0f}°", prefix, normalisedDegrees(radians));
}

}  // namespace overlayshapes
