#pragma once

#include <string>

/// The short texts of heights, distances, angles and accuracies that the
/// overlays, sheets, search results and hints show, in the distance unit the
/// user chose (EngineSettings::distanceUnit: 0 metric, any other imperial).
/// Heights and distances put a six-per-em space (U+2006) between number and
/// unit; a left-to-right mark (U+200E) separates a name from its height.

/// The bare number: metres, or feet rounded up.
std::string heightToString(int metres);
/// The number, U+2006 and "m" or "ft".
std::string formatHeight(int metres);
/// Kilometres or miles, one decimal below 10, none from 10 on, with the unit.
std::string formatDistance(float metres);
/// Always kilometres: three decimals below 10, one from 10 on (debug texts).
std::string formatDistanceFine(int metres);
/// The eye height above the ground: rounded, the default 2 m reading "+0 m".
std::string formatElevationOffset(float metres);
/// Degrees in [0, 360) with one decimal and "°"; empty for NaN.
std::string formatAzimuth(float radians);
/// The same in whole degrees.
std::string formatAzimuthWhole(float radians);
/// A compass correction: "Δ " and whole degrees in [0, 360).
std::string formatAzimuthDelta(float radians);
/// Signed degrees with one decimal, not wrapped; empty for NaN.
std::string formatAngle(float radians);
/// The size of an angle in whole degrees.
std::string formatAngleMagnitude(float radians);
/// A GPS fix's horizontal accuracy, rounded down to a readable step:
/// "±10m", "±200m", "±1.4km", "±90ft", "±1.2mi".
std::string formatAccuracy(const float& metres);
/// The localized name and the height (U+200E before it); the height in
/// parentheses when asked; an empty name gives the height alone.
std::string formatNameAndHeight(const std::string& name, int metres, bool parentheses);
