#pragma once

#include <array>
#include <cstdint>

#include "data/RectDemData.h"

/// Distance the near-sample table would give one step past its end; the
/// silhouette march and the inner terrain ring continue from here in whole
/// cells.
inline constexpr float nearSampleDistanceEnd = 3727.7695f;

/// Readers of an elevation grid. Positions are local (south, east) offsets
/// from the grid centre; indices clamp to the border, so the result continues
/// the border values. Where a sample the interpolation needs is void (outside
/// the elevation data) the result is NaN: absent, so it hides nothing (every
/// comparison with it is false). None of them allocates or locks.

/// Terrain this far below the eye's sight line is lowered by the full drop;
/// nearer to it, by ten times the gap, so nothing that reaches the sight
/// line moves.
inline constexpr float kSightLineStretch = 10.0f;

/// cellSize x 1022 when the grid is loaded, else 0.
float halfExtent(const RectDemData& grid) noexcept;
/// Bilinear elevation at a position in cell units.
float elevationBilinearCells(const RectDemData& grid, float x, float y) noexcept;
/// Bilinear elevation at a position in metres.
float elevationBilinear(const RectDemData& grid, float x, float y) noexcept;
/// Catmull-Rom bicubic elevation at a position in metres.
float elevationBicubic(const RectDemData& grid, float x, float y) noexcept;
/// elevationBicubic for a run of positions close together (a sight line's
/// first kilometres): the last cell's 4 x 4 posts are kept, so the samples
/// that fall in one cell read the grid once.
class BicubicRun {
public:
    explicit BicubicRun(const RectDemData& grid) noexcept : grid_(grid) {}
    /// The same value as elevationBicubic(grid, x, y).
    float operator()(float x, float y) noexcept;

private:
    const RectDemData& grid_;
    int row_ = -1000000;
    int column_ = -1000000;
    bool complete_ = false;
    /// Post (row i - 1 + b, column j - 1 + a) at a * 4 + b, as elevations.
    alignas(16) std::array<float, 16> patch_{};
};

/// Near the eye the panorama draws the grid's bilinear surface, blended into
/// the cubic between these distances: beside a sharp crest the cubic bulges
/// metres above the data, a degree and more seen from a few tens of metres.
inline constexpr float kNearBilinearEnd = 100.0f;
inline constexpr float kNearCubicStart = 300.0f;
/// The cubic's share at a distance from the eye (smoothstep between the two).
float nearCubicWeight(float distance) noexcept;
/// The surface the panorama draws at a position `distance` from the eye,
/// for a run of positions close together (a sight line's first kilometres).
class DrawnSurfaceRun {
public:
    explicit DrawnSurfaceRun(const RectDemData& grid) noexcept : grid_(grid), cubic_(grid) {}
    float operator()(float x, float y, float distance) noexcept;

private:
    const RectDemData& grid_;
    BicubicRun cubic_;
};

/// Bicubic elevation lowered by up to `drop` near the viewpoint (smoothstep
/// over `range`), so the ground under the observer does not fill the view.
/// Only terrain below `sightLine` (the eye's elevation plus the curvature
/// drop at that distance) is lowered: a ridge that rises above the eye is
/// real and stays where it is.
float elevationWithFalloff(const RectDemData& grid, float x, float y, float distance, float range,
                           float drop, float sightLine) noexcept;
/// Logs the centre samples and the highest interpolated value around them.
void logCentre(const RectDemData& grid);
