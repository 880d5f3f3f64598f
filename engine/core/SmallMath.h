#pragma once

#include <array>
#include <cstdint>

#include "core/PointF.h"

/// Sine of an azimuth in fixed units (0x4000 per turn), from a quarter-wave
/// table of single-precision sines; any int is accepted (taken modulo a turn).
float sinTableLookup(int32_t units) noexcept;

/// Apparent drop in whole metres of terrain the distance (metres) away,
/// below the observer's horizon, at 256 m steps; beyond the table (about
/// 334 km) the last entry, below 0 the first.
int curvatureDrop(int32_t distance) noexcept;

/// Catmull-Rom bicubic interpolation in a 4x4 patch (row-major, sample r*4+c
/// is row r, column c). position = (fx, fy), each in [0, 1), measured from
/// sample (1, 1) along columns and rows respectively.
float bicubicInterpolate(const std::array<int16_t, 16>& patch, PointF position) noexcept;

/// Cosine ease: 0 → 0, 0.5 → 0.5, 1 → 1.
float easeInOutCos(float x) noexcept;

/// The tables themselves, for checks.
const std::array<float, 4097>& sineTable() noexcept;
const std::array<int16_t, 1305>& curvatureDropTable() noexcept;
