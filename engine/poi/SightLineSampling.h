#pragma once

#include "core/PointF.h"

class RectDemData;

/// Samples of a sight line taken several at a time: the same values as the
/// one-at-a-time samplers, computed side by side where the processor can.

/// At most this many samples per call.
inline constexpr int kSightLineBatch = 8;

/// z[k] = elevationBilinear(grid, origin + direction * s[k]) for k < n
/// (1 <= n <= kSightLineBatch), bit for bit, NaN where void.
void bilinearAlong(const RectDemData& grid, PointF origin, PointF direction, const float* s, int n,
                   float* z) noexcept;

/// The same, one sample at a time through elevationBilinear.
void bilinearAlongPlain(const RectDemData& grid, PointF origin, PointF direction, const float* s,
                        int n, float* z) noexcept;

/// The same, eight lanes at once; only where sightLineVectorsAvailable().
void bilinearAlongVector(const RectDemData& grid, PointF origin, PointF direction, const float* s,
                         int n, float* z) noexcept;

/// Whether this processor runs bilinearAlongVector (AVX2 and FMA).
bool sightLineVectorsAvailable() noexcept;

/// slope[k] = (z[k] - VisibilityChecker::drop(s[k]) - eye) / s[k] and
/// whole[k] = (int) max(z[k], -4096) for k < n (1 <= n <= kSightLineBatch),
/// bit for bit; a void (NaN) sample gives a NaN slope and whole INT_MAX.
void slopesAlong(const float* s, const float* z, int n, float eye, float* slope,
                 int* whole) noexcept;
void slopesAlongPlain(const float* s, const float* z, int n, float eye, float* slope,
                      int* whole) noexcept;
/// Only where sightLineVectorsAvailable().
void slopesAlongVector(const float* s, const float* z, int n, float eye, float* slope,
                       int* whole) noexcept;
