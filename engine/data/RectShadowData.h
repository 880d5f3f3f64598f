#pragma once

#include <cstdint>
#include <vector>

/// One shadow grid, addressed like the elevation grid of its zoom but in the
/// light's frame: column = ray, row = step along it. 128 is neutral, above is
/// lit, below shadowed.
class RectShadowData {
public:
    /// Last occluder found a third of the way along a ray, read by the next
    /// finer computation.
    struct RowSeed {
        int32_t elevation = 0;
        int32_t position = 0;
    };

    RectShadowData(int zoom, float cellSize);

    /// Neutral shade, zero seeds, `changed` set so the next sun recomputes.
    void clear();

    std::vector<uint8_t> shade;
    std::vector<RowSeed> rowSeeds;
    double sunAzimuth = 0.0;
    double sunAltitude = 0.0;
    int32_t zoom;
    float cellSize;
    bool changed = true;
};
