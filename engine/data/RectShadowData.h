#pragma once

#include <cstdint>
#include <vector>

#include "data/GridAccess.h"

/// One shadow grid, addressed like the elevation grid of its zoom but in the
/// light's frame: column = ray, row = step along it. 128 is neutral, above is
/// lit, below shadowed.
///
/// Threads: the shadow pass writes the cells and seeds only under
/// `writeGuard`; a reader on another thread (the engine thread's texture
/// upload) holds `readGuard` or a `tryReadGuard` that got the grid.
class RectShadowData {
public:
    /// Last occluder (elevation, step) found a quarter of the way along a ray
    /// (step 512, where the rays of the next finer grid start), read by the
    /// next finer computation.
    struct RowSeed {
        int32_t elevation = 0;
        int32_t position = 0;
    };

    RectShadowData(int zoom, float cellSize);

    /// Neutral shade, zero seeds, `changed` set so the next sun recomputes.
    /// The caller holds the write guard.
    void clear();

    /// Read access to the cells; waits while the shadow pass writes them.
    GridReadGuard readGuard() const { return GridReadGuard(access_); }
    /// Read access without waiting: `owns_lock()` is false while a pass
    /// writes the grid or waits to.
    GridReadGuard tryReadGuard() const { return GridReadGuard(access_, std::try_to_lock); }
    /// Write access for the shadow pass; waits until the readers have let go.
    GridWriteGuard writeGuard() { return GridWriteGuard(access_); }

    std::vector<uint8_t> shade;
    std::vector<RowSeed> rowSeeds;
    double sunAzimuth = 0.0;
    double sunAltitude = 0.0;
    int32_t zoom;
    float cellSize;
    bool changed = true;

private:
    mutable GridAccess access_;
};
