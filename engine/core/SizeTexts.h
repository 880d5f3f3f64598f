#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/PointF.h"
#include "core/WorldMeters.h"

/// Small texts and lengths for log lines and distance tests.

/// "width/height", each with default stream formatting (six significant
/// digits): texture and camera sizes in logs.
std::string sizeFToString(const SizeF& size);

/// Length of a projected offset, sqrt(y² + x²), with a fused multiply-add.
double offsetLength(const WorldMeters& offset) noexcept;

/// "x/y" of a projected offset, default stream formatting.
std::string projectedToString(const WorldMeters& offset);

/// "first/second" of a pair of integers (screen sizes in log and debug texts).
std::string formatIntPair(const std::pair<std::int32_t, std::int32_t>& pair);

/// "w=<first>&h=<second>": the size argument of the labelled photo export.
std::string formatSizeQuery(const std::pair<std::int32_t, std::int32_t>& size);
