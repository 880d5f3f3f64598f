#pragma once

// Resampling a surface into a lattice of point samples cuts its crests: the
// samples lie beside a ridge or a summit, and the lattice's bilinear surface
// between them runs on the chord below it. Each step of the elevation path
// (posts into tiles, tiles into grids) lifts the lattice where the source
// stands above that surface, and only there: on planes the two agree, and in
// valleys the chord already lies above the source, so valleys and even flanks
// keep their samples.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

/// How much each of the four samples of a lattice cell rises so that the
/// cell's bilinear surface at the point (fr, fc) of the cell (fractions from
/// its first row and column) rises by `deficit`: each by its bilinear weight
/// times deficit / (sum of the squared weights), the least change in the
/// least-squares sense.
struct CellRaise {
    double r00 = 0, r01 = 0, r10 = 0, r11 = 0;
};

inline CellRaise cellRaise(double fr, double fc, double deficit) noexcept {
    const double w00 = (1 - fr) * (1 - fc), w01 = (1 - fr) * fc, w10 = fr * (1 - fc),
                w11 = fr * fc;
    const double k = deficit / (w00 * w00 + w01 * w01 + w10 * w10 + w11 * w11);
    return {w00 * k, w01 * k, w10 * k, w11 * k};
}

/// Bilinear value of a cell's four samples at (fr, fc).
inline double cellBilinear(double v00, double v01, double v10, double v11, double fr,
                          double fc) noexcept {
    const double a = v00 + fc * (v01 - v00);
    const double b = v10 + fc * (v11 - v10);
    return a + fr * (b - a);
}

/// A place the fitted lattice's surface must pass through (or, when
/// `atLeast`, not below): its position in lattice units (sample (i, j) at
/// row i, column j) and its elevation.
struct CrestPoint {
    double row = 0;
    double column = 0;
    double elevation = 0;
    bool atLeast = false;
};

/// Moves the samples of a lattice (row-major, `columns` wide, double) so that
/// its bilinear surface passes through the points (or above those marked
/// `atLeast`): `sweeps` rounds in which each point in turn moves its cell's
/// four samples by the least change that puts the surface on it, no sample
/// rising above its cap (the highest source value around it: a point off a
/// cell's centre would otherwise lift the nearest sample above the point
/// itself). Points whose cell leaves the lattice are skipped.
inline void fitThroughPoints(std::span<double> lattice, std::span<const double> caps, int columns,
                             std::span<const CrestPoint> points, int sweeps) {
    const int rows = static_cast<int>(lattice.size()) / columns;
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (const CrestPoint& p : points) {
            const int r0 = static_cast<int>(std::floor(p.row));
            const int c0 = static_cast<int>(std::floor(p.column));
            if (r0 < 0 || c0 < 0 || r0 + 1 >= rows || c0 + 1 >= columns) {
                continue;
            }
            const double fr = p.row - static_cast<double>(r0), fc = p.column - static_cast<double>(c0);
            const std::size_t i0 = static_cast<std::size_t>(r0) * columns + c0;
            double* v0 = &lattice[i0];
            double* v1 = v0 + columns;
            const double* cap0 = &caps[i0];
            const double* cap1 = cap0 + columns;
            const double gap = p.elevation - cellBilinear(v0[0], v0[1], v1[0], v1[1], fr, fc);
            if (p.atLeast && gap <= 0) {
                continue;
            }
            const CellRaise move = cellRaise(fr, fc, gap);
            v0[0] = std::min(v0[0] + move.r00, std::max(cap0[0], v0[0]));
            v0[1] = std::min(v0[1] + move.r01, std::max(cap0[1], v0[1]));
            v1[0] = std::min(v1[0] + move.r10, std::max(cap1[0], v1[0]));
            v1[1] = std::min(v1[1] + move.r11, std::max(cap1[1], v1[1]));
        }
    }
}
