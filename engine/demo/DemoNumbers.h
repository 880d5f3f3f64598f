#pragma once

#include <optional>
#include <string>

/// The leading decimal number of the text as the standard conversion reads
/// it ("5x" gives 5); nothing when the text does not begin with one or it is
/// out of range.
std::optional<float> demoFloat(const std::string& text);
std::optional<int> demoInt(const std::string& text);

/// Degrees to radians as the demo scripts convert them.
inline constexpr float kDemoRadiansPerDegree = 0.017453292f;
