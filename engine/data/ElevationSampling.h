#pragma once

#include "data/RectDemData.h"

/// Distance the near-sample table would give one step past its end; the
/// silhouette march and the inner terrain ring continue from here in whole
/// cells.
inline constexpr float nearSampleDistanceEnd = 3727.7695f;

/// Readers of an elevation grid. Positions are local (south, east) offsets
/// from the grid centre; indices clamp to the border, so the result continues
/// the border values. None of them allocates or locks.

/// cellSize x 1022 when the grid is loaded, else 0.
float halfExtent(const RectDemData& grid) noexcept;
/// Bilinear elevation at a position in cell units.
float elevationBilinearCells(const RectDemData& grid, float x, float y) noexcept;
/// Bilinear elevation at a position in metres.
float elevationBilinear(const RectDemData& grid, float x, float y) noexcept;
/// Catmull-Rom bicubic elevation at a position in metres.
float elevationBicubic(const RectDemData& grid, float x, float y) noexcept;
/// Bicubic elevation lowered by up to `drop` near the viewpoint (smoothstep
/// over `range`), so the ground under the observer does not hide the view.
float elevationWithFalloff(const RectDemData& grid, float x, float y, float distance, float range,
                           float drop) noexcept;
/// Logs the centre samples and the highest interpolated value around them.
void logCentre(const RectDemData& grid);
