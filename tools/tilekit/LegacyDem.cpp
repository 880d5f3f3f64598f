/*
 * Turns an elevation source into the four-level raster file of one area tile. For every level and
 * grid cell, the builder asks the position function where the sample lies, queries the source
 * there and stores a whole-metre value. The finished grids go to the encoder together with a level
 * list in the same order, so grid i must belong to level i.
 */
#include "tilekit/LegacyDem.h"

#include <algorithm>
#include <cmath>

#include "tilekit/XDemEncoder.h"

namespace tilekit {

// The grid side halves as the spacing doubles, so a tile spans the same ground at every level:
// 4096 samples of C / 2^20 at level 0 and 512 samples of C / 2^17 at level 3 both make C / 256.
LatLng legacyDemSamplePosition(const AreaTile& tile, int level, int row, int column) {
    const int side = kLegacyDemSide >> level;
    const double spacing = std::ldexp(kEarthCircumference, level - 20);
    const double y = (static_cast<double>(tile.row) * side + row + 0.5) * spacing;
    const double x = (static_cast<double>(tile.column) * side + column + 0.5) * spacing;
    return metersToLatLng(WorldMeters(y, x));
}

// Both loops include their end tile, so two corners in the same tile still yield that one tile.
std::vector<AreaTile> legacyTilesCovering(const LatLngBounds& box) {
    // North-west and south-east corners: rows grow southwards.
    const AreaTile first = latLngToTile(LatLng(box.north, box.west));
    const AreaTile last = latLngToTile(LatLng(box.south, box.east));
    std::vector<AreaTile> tiles;
    for (int32_t row = first.row; row <= last.row; ++row) {
        for (int32_t column = first.column; column <= last.column; ++column) {
            tiles.push_back(AreaTile{row, column});
        }
    }
    return tiles;
}

std::vector<uint8_t> buildLegacyDemFile(const DemSource& source, const AreaTile& tile,
                                        int zstdLevel, int* covered) {
    XDemOptions options;
    options.fileVersion = 10;
    options.version = 0;
    options.worldColumn = static_cast<int16_t>(tile.column);
    options.worldRow = static_cast<int16_t>(tile.row);
    options.worldZoom = 0;
    options.zstdLevel = zstdLevel;
    // Starts the list empty so that its entries match the grids pushed below one for one.
    options.levels.clear();
    std::vector<std::vector<int16_t>> grids;
    int count = 0;
    for (int level = 0; level < kLegacyDemLevels; ++level) {
        const int side = kLegacyDemSide >> level;
        // The second value is the number of 512-sample blocks per side: 8, 4, 2 and 1 for levels 0
        // to 3.
        options.levels.push_back(XDemLevel{level, side / 512});
        std::vector<int16_t> grid(static_cast<std::size_t>(side) * side, 0);
        for (int r = 0; r < side; ++r) {
            for (int c = 0; c < side; ++c) {
                const LatLng p = legacyDemSamplePosition(tile, level, r, c);
                if (const auto v = source.elevation(p.latitude, p.longitude)) {
                    // Clamping at -32767 keeps -32768, the void marker of the Mercator tiles, out
                    // of the file; cells without a source value keep their initial 0.
                    grid[static_cast<std::size_t>(r) * side + c] =
                        static_cast<int16_t>(std::clamp(std::lround(*v), -32767L, 32767L));
                    // Coarser levels cover the same ground again, so counting them would inflate
                    // the coverage figure.
                    count += level == 0 ? 1 : 0;
                }
            }
        }
        grids.push_back(std::move(grid));
    }
    if (covered) {
        *covered = count;
    }
    return encodeXDemLevels(grids, kLegacyDemSide, options);
}

}  // namespace tilekit
