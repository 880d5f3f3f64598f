#pragma once

#include <cstdint>
#include <vector>

namespace tilekit {

/// One level to store: the grid reduced by 2^res per side, cut into
/// tiles x tiles blocks.
struct XDemLevel {
    int res = 0;
    int tiles = 1;
};

/// What an elevation tile (xdem) says about itself besides its samples.
struct XDemOptions {
    int16_t fileVersion = 11;
    int16_t version = 0;
    int16_t worldColumn = 0;
    int16_t worldRow = 0;
    int16_t worldZoom = 0;
    /// Largest error LERC may make per sample, in metres; 0.5 keeps integer
    /// samples exact. Stored rounded as the header's zerror byte.
    double maxZError = 0.5;
    int zstdLevel = 19;
    std::vector<XDemLevel> levels{XDemLevel{0, 1}};
};

/// Encodes a size x size grid (row-major, rows southward) as an xdem tile:
/// header, one offset table per level, then every block as a zstd frame
/// holding a LERC raster of signed 16-bit values. Coarser levels keep every
/// 2^res-th sample, the same decimation the reader uses to compose a level.
std::vector<uint8_t> encodeXDem(const std::vector<int16_t>& grid, int size,
                                const XDemOptions& options);

/// The same with every level's grid given: levelGrids[i] holds the
/// (size >> res) x (size >> res) samples of options.levels[i], so coarser
/// levels can be sampled at their own cell centres instead of decimated.
std::vector<uint8_t> encodeXDemLevels(const std::vector<std::vector<int16_t>>& levelGrids, int size,
                                      const XDemOptions& options);

/// One LERC raster of int16 samples.
std::vector<uint8_t> encodeLerc(const int16_t* samples, int columns, int rows, double maxZError);

}  // namespace tilekit
