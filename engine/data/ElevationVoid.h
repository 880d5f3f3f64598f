#pragma once

#include <cstdint>

/// Places the elevation data does not cover. A tile (like an SRTM file)
/// marks them with -32768; a terrain grid, whose samples hold the elevation
/// plus 4096, with the stored value 0 (-4096 m, below any real ground).
/// Readers treat them as absent: nothing is drawn there and nothing hidden.
inline constexpr int16_t kVoidTileElevation = -32768;
inline constexpr int16_t kVoidGridSample = 0;

constexpr bool isVoidGridSample(int16_t stored) noexcept { return stored == kVoidGridSample; }
