#include "tilekit/MercatorDem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tilekit/CrestFit.h"

namespace tilekit {

namespace {

constexpr double kVoidSample = std::numeric_limits<double>::quiet_NaN();

/// Tile lattice position of a place (demSamplePosition inverted).
struct TileFrame {
    double north;
    double west;
    double dLat;
    double dLng;
    double row(double latitude) const { return 2.5 + (north - latitude) / dLat; }
    double column(double longitude) const { return 0.5 + (longitude - west) / dLng; }
};

/// Deficits below this are left alone: the whole-metre rounding of the
/// samples is larger.
constexpr double kLiftThreshold = 0.25;
/// Rounds of the fit: the points of one cell pull its samples against each
/// other; a few rounds settle them.
constexpr int kFitSweeps = 6;

/// Lifts the tile's samples (NaN for voids) where the posts' bilinear
/// surface stands above the tile's: at every post and along the lines to its
/// neighbours (straight and diagonal), where that surface has its crests, at
/// points less than half a tile cell apart. The points where the tile falls
/// short are found first; the tile is then fitted through those posts and
/// above those points between them, so a lift for one point does not carry
/// the surface above a post beside it, and several points in one tile cell
/// (a summit and the slopes falling from it) do not pull it below the post.
void liftToPosts(const DemSource& source, const MercatorTile& tile, std::vector<double>& fine) {
    const LatLngBounds b = tile.bounds();
    const TileFrame frame{b.north, b.west, (b.north - b.south) / 512.0, (b.east - b.west) / 512.0};
    const int side = kDemTileSide;
    std::vector<CrestPoint> crests;
    auto consider = [&](double latitude, double longitude, double elevation, bool atLeast) {
        const double tr = frame.row(latitude), tc = frame.column(longitude);
        const int r0 = static_cast<int>(std::floor(tr)), c0 = static_cast<int>(std::floor(tc));
        if (r0 < 0 || c0 < 0 || r0 >= side - 1 || c0 >= side - 1) {
            return;
        }
        const double fr = tr - r0, fc = tc - c0;
        const double* v0 = &fine[static_cast<std::size_t>(r0) * side + c0];
        const double* v1 = v0 + side;
        const double deficit = elevation -
                              cellBilinear(v0[0], v0[1], v1[0], v1[1], fr, fc);
        if (deficit > kLiftThreshold) {  // false where a sample is void (NaN)
            crests.push_back({tr, tc, elevation, atLeast});
        }
    };
    const double north = frame.north + 2.5 * frame.dLat;
    const double south = frame.north - (side - 3.5) * frame.dLat;
    const double west = frame.west - 0.5 * frame.dLng;
    const double east = frame.west + (side - 1.5) * frame.dLng;
    for (const HgtFile& file : source.files()) {
        const int n = file.side() - 1;
        const int firstRow = std::max(static_cast<int>(std::floor(file.rowOf(north))), 0);
        const int lastRow = std::min(static_cast<int>(std::ceil(file.rowOf(south))), n);
        const int firstColumn = std::max(static_cast<int>(std::floor(file.columnOf(west))), 0);
        const int lastColumn = std::min(static_cast<int>(std::ceil(file.columnOf(east))), n);
        // Points per post spacing along each line: at most half a tile cell apart.
        const int steps = static_cast<int>(std::ceil(
            2.0 * std::max(1.0 / n / frame.dLat, 1.0 / n / frame.dLng) * std::sqrt(2.0)));
        constexpr int kLines[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const int16_t post = file.post(row, column);
                if (post != HgtFile::kVoid) {
                    consider(file.latitudeOf(row), file.longitudeOf(column), post, false);
                }
                for (const auto& line : kLines) {
                    const int toRow = row + line[0], toColumn = column + line[1];
                    if (toRow > n || toColumn < 0 || toColumn > n) {
                        continue;
                    }
                    for (int k = 1; k < steps; ++k) {
                        const double t = static_cast<double>(k) / steps;
                        const double latitude = file.latitudeOf(row + t * line[0]);
                        const double longitude = file.longitudeOf(column + t * line[1]);
                        if (const auto v = file.elevation(latitude, longitude)) {
                            consider(latitude, longitude, *v, true);
                        }
                    }
                }
            }
        }
    }
    // Caps: the highest of the four posts around each sample.
    std::vector<double> caps(fine.size(), -std::numeric_limits<double>::infinity());
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const LatLng p = demSamplePosition(tile, r, c);
            for (const HgtFile& file : source.files()) {
                if (!file.covers(p.latitude, p.longitude)) {
                    continue;
                }
                const int n = file.side() - 1;
                const int pr = std::min(static_cast<int>(file.rowOf(p.latitude)), n - 1);
                const int pc = std::min(static_cast<int>(file.columnOf(p.longitude)), n - 1);
                double& cap = caps[static_cast<std::size_t>(r) * side + c];
                for (int i = 0; i <= 1; ++i) {
                    for (int j = 0; j <= 1; ++j) {
                        cap = std::max(cap, static_cast<double>(file.post(pr + i, pc + j)));
                    }
                }
            }
        }
    }
    fitThroughPoints(fine, caps, side, crests, kFitSweeps);
}

}  // namespace

LatLng demSamplePosition(const MercatorTile& tile, int row, int column) {
    const LatLngBounds b = tile.bounds();
    const double dLat = (b.north - b.south) / 512.0;
    const double dLng = (b.east - b.west) / 512.0;
    return LatLng(b.north - (row - 2.5) * dLat, b.west + (column - 0.5) * dLng);
}

int buildDemGrid(const DemSource& source, const MercatorTile& tile, std::vector<int16_t>& grid,
                 DemInterpolation interpolation) {
    // Where the source has nothing the tile says so: a void, never 0 m.
    std::vector<double> fine(static_cast<std::size_t>(kDemTileSide) * kDemTileSide, kVoidSample);
    int covered = 0;
    for (int r = 0; r < kDemTileSide; ++r) {
        for (int c = 0; c < kDemTileSide; ++c) {
            const LatLng p = demSamplePosition(tile, r, c);
            if (const auto v = source.elevation(p.latitude, p.longitude, interpolation)) {
                fine[static_cast<std::size_t>(r) * kDemTileSide + c] = *v;
                ++covered;
            }
        }
    }
    if (interpolation == DemInterpolation::Crests) {
        liftToPosts(source, tile, fine);
    }
    grid.resize(fine.size());
    std::transform(fine.begin(), fine.end(), grid.begin(), [](double v) {
        return std::isnan(v) ? HgtFile::kVoid
                             : static_cast<int16_t>(std::clamp(std::lround(v), -32767L, 32767L));
    });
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
