/*
 * Words heights, distances, angles and position accuracy for display. Most functions read the
 * distance unit setting on every call, so a change shows in the next text made. Angles come in as
 * radians and are converted to degrees here, either wrapped to a full turn or left signed. Several
 * functions build on formatHeight, which joins the number and its unit with a narrow space.
 */
#include "core/UnitTexts.h"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include "base/HeightUnits.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"

namespace {

constexpr double kMilesPerMetre = 0.0006213713;
constexpr float kMilesPerFoot = 0.000189393904f;
// U+2006, the six-per-em space, narrower than an ordinary one.
constexpr const char* kUnitSpace = "\u2006";

bool imperial() { return static_cast<int>(EngineSettings::distanceUnit.get()) != 0; }

int feet(int metres) { return static_cast<int>(heightunits::feetShown(metres)); }

float degreesOf(float radians) {
    return static_cast<float>(static_cast<double>(radians) * 180.0 / 3.141592653589793);
}

/// Degrees in [0, 360).
float wrappedDegrees(float radians) {
    // The inner fmod keeps the sign of its argument, so a turn is added and wrapped off again: -90
    // gives 270, and 450 gives 90.
    const float d = degreesOf(radians);
    return std::fmod(std::fmod(d, 360.0f) + 360.0f, 360.0f);
}

/// Nearest integer, halves away from zero.
int rounded(float value) { return static_cast<int>(std::lround(value)); }

}  // namespace

std::string heightToString(int metres) {
    return std::to_string(imperial() ? feet(metres) : metres);
}

std::string formatHeight(int metres) {
    return heightToString(metres) + kUnitSpace + (imperial() ? "ft" : "m");
}

std::string formatDistance(float metres) {
    // Read once, so that the number and its unit agree.
    const bool miles = imperial();
    const float value = miles ? static_cast<float>(metres * kMilesPerMetre) : metres / 1000.0f;
    const char* unit = miles ? "mi" : "km";
    // One decimal is kept only for small values: 9500 m reads 9.5 km, 12345 m reads 12 km.
    if (value < 10.0f)
        return fmt::format("{:.1f}{}{}", value, kUnitSpace, unit);
    return fmt::format("{:.0f}{}{}", value, kUnitSpace, unit);
}

// Stays in kilometres whatever the unit setting: 1234 m reads 1.234 km and 12345 m reads 12.3 km.
std::string formatDistanceFine(int metres) {
    const float km = static_cast<float>(metres) / 1000.0f;
    if (km < 10.0f)
        return fmt::format("{:.3f}{}km", km, kUnitSpace);
    return fmt::format("{:.1f}{}km", km, kUnitSpace);
}

std::string formatElevationOffset(float metres) {
    // Rounding comes before the comparison, so 1.5 up to just under 2.5 m all count as the default
    // height.
    int value = rounded(metres);
    // The default eye height above the ground reads as no offset.
    if (value == 2)
        value = 0;
    return "+" + formatHeight(value);
}

std::string formatAzimuth(float radians) {
    // NaN gives an empty text, as in the other azimuth texts and formatAngle.
    if (std::isnan(radians))
        return {};
    return fmt::format("{:.1f}°", wrappedDegrees(radians));
}

std::string formatAzimuthWhole(float radians) {
    if (std::isnan(radians))
        return {};
    return fmt::format("{:.0f}°", wrappedDegrees(radians));
}

std::string formatAzimuthDelta(float radians) {
    if (std::isnan(radians))
        return {};
    return fmt::format("Δ {:.0f}°", wrappedDegrees(radians));
}

std::string formatAngle(float radians) {
    if (std::isnan(radians))
        return {};
    // Not wrapped, unlike an azimuth, so an angle below zero keeps its minus sign.
    return fmt::format("{:.1f}°", degreesOf(radians));
}

std::string formatAngleMagnitude(float radians) {
    return fmt::format("{:.0f}°", std::abs(degreesOf(radians)));
}

std::string formatAccuracy(const float& metres) {
    const auto truncated = static_cast<long long>(metres);
    const bool feetUnit = static_cast<int>(EngineSettings::distanceUnit.get()) == 1;
    // In metres the figure never goes below 10, so an accuracy of 6 m reads ±10m.
    long long v = feetUnit ? heightunits::feetShown(truncated)
                           : std::max(truncated, 10LL);
    // Cuts down to tens below 200 and to hundreds from there on: 187 becomes 180, and 1234 becomes
    // 1200, shown in metres as ±1.2km.
    v -= v < 200 ? v % 10 : v % 100;
    if (feetUnit) {
        if (v < 1000)
            return fmt::format("±{}ft", v);
        return fmt::format("±{:.1f}mi", static_cast<float>(v) * kMilesPerFoot);
    }
    if (v < 1000)
        return fmt::format("±{}m", v);
    return fmt::format("±{:.1f}km", static_cast<float>(v) * 0.001f);
}

std::string formatNameAndHeight(const std::string& name, int metres, bool parentheses) {
    if (name.empty())
        return formatHeight(metres);
    // The left-to-right mark keeps the number and unit in order when the name before them is in a
    // right-to-left script.
    const std::string height = "\u200e" + formatHeight(metres);
    const std::string local = localizedName(name);
    return parentheses ? local + " (" + height + ")" : local + " " + height;
}
