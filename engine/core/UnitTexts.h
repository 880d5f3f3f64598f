#pragma once

#include <string>

/// Number texts of the point-of-interest lists, labels and sliders, in the distance
/// unit the user chose (EngineSettings::distanceUnit: 0 metric, 1 imperial).

/// The bare number: metres, or feet rounded up.
std::string heightToString(int metres);
/// The number, a six-per-em space and "m" or "ft".
std::string formatHeight(int metres);
/// Kilometres or miles, one decimal below 10, none from 10 on, with the unit.
std::string formatDistance(float metres);
/// Degrees in [0, 360) with one decimal and "°"; empty for NaN.
std::string formatAzimuth(float radians);
/// The localized name and the height (U+200E before it); the height in
/// parentheses when asked; an empty name gives the height alone.
std::string formatNameAndHeight(const std::string& name, int metres, bool parentheses);
