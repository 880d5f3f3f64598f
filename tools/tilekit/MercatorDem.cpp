#include "tilekit/MercatorDem.h"

#include <algorithm>
#include <cmath>

namespace tilekit {

LatLng demSamplePosition(const MercatorTile& tile, int row, int column) {
    const LatLngBounds b = tile.bounds();
    const double dLat = (b.north - b.south) / 512.0;
    const double dLng = (b.east - b.west) / 512.0;
    return LatLng(b.north - (row - 2.5) * dLat, b.west + (column - 0.5) * dLng);
}

int buildDemGrid(const DemSource& source, const MercatorTile& tile, std::vector<int16_t>& grid,
                 DemInterpolation interpolation) {
    // Where the source has nothing the tile says so: a void, never 0 m.
    grid.assign(static_cast<std::size_t>(kDemTileSide) * kDemTileSide, HgtFile::kVoid);
    int covered = 0;
    for (int r = 0; r < kDemTileSide; ++r) {
        for (int c = 0; c < kDemTileSide; ++c) {
            const LatLng p = demSamplePosition(tile, r, c);
            if (const auto v = source.elevation(p.latitude, p.longitude, interpolation)) {
                grid[static_cast<std::size_t>(r) * kDemTileSide + c] =
                    static_cast<int16_t>(std::clamp(std::lround(*v), -32767L, 32767L));
                ++covered;
            }
        }
    }
    return covered;
}

std::vector<uint8_t> buildDemTile(const std::vector<int16_t>& grid, const MercatorTile& tile,
                                  int zstdLevel) {
    XDemOptions options;
    options.fileVersion = 11;
    options.version = 0;
    options.worldColumn = static_cast<int16_t>(tile.x());
    options.worldRow = static_cast<int16_t>(tile.y());
    options.worldZoom = static_cast<int16_t>(tile.z());
    options.zstdLevel = zstdLevel;
    options.levels = {XDemLevel{0, 1}};
    return encodeXDem(grid, kDemTileSide, options);
}

}  // namespace tilekit
