#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "data/GridAccess.h"

/// One elevation grid of the terrain set: 2048 x 2048 samples around the data
/// location, row r (southward) and column c (eastward) from -1024 to 1023,
/// stored at (r + 1024) * 2048 + (c + 1024). A stored value is the elevation
/// in metres plus 4096, so a cleared grid (all 4096) reads as 0 m.
///
/// Threads: a reload writes the samples only under `writeGuard`; every reader
/// on another thread holds `readGuard` (or a `tryReadGuard` that got the grid)
/// while it reads them, so no read overlaps a write. `loaded` is published
/// with release and read with acquire: a reader that sees it set under its
/// guard sees the samples of that load.
class RectDemData {
public:
    static constexpr int kSide = 2048;
    static constexpr int kHalf = 1024;
    static constexpr int kCount = kSide * kSide;
    static constexpr int16_t kOffset = 4096;

    RectDemData(int zoom, float cellSize);

    /// Back to the state after construction: every sample 4096, not loaded.
    /// The caller holds the write guard.
    void clear();

    /// Read access to the samples; waits while a reload writes the grid.
    GridReadGuard readGuard() const { return GridReadGuard(access_); }
    /// Read access without waiting: `owns_lock()` is false while a reload
    /// writes the grid or waits to (the grid is then as good as not loaded).
    GridReadGuard tryReadGuard() const { return GridReadGuard(access_, std::try_to_lock); }
    /// Write access for a reload; waits until the readers have let go.
    GridWriteGuard writeGuard() { return GridWriteGuard(access_); }
    /// Readers waiting for a reload to end.
    int waitingReaders() const { return access_.waitingReaders(); }

    bool isLoaded() const noexcept { return loaded.load(std::memory_order_acquire); }
    void setLoaded(bool value) noexcept { loaded.store(value, std::memory_order_release); }

    /// Metres per sample of a zoom: C / 2^zoom / 512, in single precision.
    static float cellSizeOf(int zoom) noexcept;
    /// Index of the sample holding the local offset (south, east) in metres;
    /// rows and columns clamp to the grid.
    int indexOf(float south, float east) const noexcept;
    /// Elevation in metres of sample (row, column), both -1024..1023.
    int elevationAt(int row, int column) const noexcept {
        return samples[static_cast<std::size_t>(row + kHalf) * kSide + (column + kHalf)] - kOffset;
    }

    std::vector<int16_t> samples;
    int32_t zoom;
    float cellSize;
    /// Radial sample distances near the viewpoint: 10 k + 0.01781875 k^2 m.
    std::array<float, 256> lookupTable;
    std::atomic<bool> loaded{false};

private:
    mutable GridAccess access_;
};
