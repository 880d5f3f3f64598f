/*
 * Shades map pixels by the slope of the land beneath them. For each map tile, shade finds the
 * elevation tile that contains it, at a capped zoom, and gets its posts from a small cache that
 * reads and decompresses on demand. For every pixel it interpolates heights around the point,
 * derives the two slopes, and scales the colour by the light falling on them.
 */
#include "app/Common/bridge/HillShade_Bridge.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "data/SqliteTilesReader.h"

namespace {

constexpr int kSide = LocalTilesXDemTileReader::kGridSide;  // 512 posts and a border
constexpr double kEquator = 40075016.686;
// Limits the memory used by the cache; failed reads take up a place as well.
constexpr std::size_t kKeptGrids = 16;

// Inverse Web Mercator, with y running from 0 at the north edge to 1 at the south: 0.5 gives the
// equator, 0 about 85.05 degrees north.
double latitudeOfRow(double y) {
    return std::atan(std::sinh(std::numbers::pi * (1 - 2 * y))) * 180.0 / std::numbers::pi;
}

}  // namespace

HillShade_Bridge::HillShade_Bridge(const std::string& appDir)
    : appDir_(appDir), decompressor_(std::make_unique<ZstandardD>()) {}

// Defined here because the header only forward-declares ZstandardD, and unique_ptr needs the
// complete type to delete it.
HillShade_Bridge::~HillShade_Bridge() = default;

double HillShade_Bridge::illumination(double dzdx, double dzdy) {
    // Light from the north-west (azimuth 315 degrees), 45 degrees high.
    const double zenith = std::numbers::pi / 4, azimuth = 315.0 * std::numbers::pi / 180.0;
    const double slope = std::atan(std::hypot(dzdx, dzdy));
    // Aspect: the direction the slope faces, clockwise from north.
    const double aspect = std::atan2(-dzdx, dzdy);
    // Level ground has slope 0 and yields cos 45 degrees, about 0.707. shade divides by this value
    // so that flat land comes out as 1.
    const double value = std::cos(zenith) * std::cos(slope) +
                         std::sin(zenith) * std::sin(slope) * std::cos(azimuth - aspect);
    return std::clamp(value, 0.0, 1.0);
}

// Returns the cached posts, or null without data. The pointer goes into the map and may dangle
// once a later call evicts that entry, so use it before asking for another grid.
const std::vector<std::int16_t>* HillShade_Bridge::grid(int z, int x, int y) {
    const std::int64_t key = MercatorTile(z, x, y).hash();
    if (auto it = grids_.find(key); it != grids_.end())
        return it->second.empty() ? nullptr : &it->second;
    // The reader is opened at first need. If none can be opened, nothing is cached and the next
    // call tries again.
    if (!reader_) {
        if (appDir_.empty())
            reader_ = createSqliteTilesXDemTileReader();
        else if (std::ifstream(appDir_ + "/ovtiles/dem.tiles"))
            reader_ = std::make_shared<SqliteTilesXDemTileReader>(appDir_ + "/ovtiles/dem.tiles");
        if (!reader_)
            return nullptr;
    }
    // Evicts the entry with the smallest tile hash, not the oldest one, since the map is ordered
    // by key.
    if (grids_.size() >= kKeptGrids)
        grids_.erase(grids_.begin());
    std::vector<std::int16_t> samples(std::size_t(kSide) * kSide);
    bool read = false;
    try {
        read = reader_->read(MercatorTile(z, x, y), *decompressor_, samples.data(), samples.size());
    } catch (const std::exception&) {
        read = false;
    }
    // The entry is created even when the read failed. Its empty vector marks the tile as having no
    // data and spares another read while it stays cached.
    auto& kept = grids_[key];
    if (read)
        kept = std::move(samples);
    return kept.empty() ? nullptr : &kept;
}

bool HillShade_Bridge::shade(int z, int x, int y, int size, std::vector<std::uint8_t>& rgba) {
    if (z < kMinZoom || size <= 0 || rgba.size() < std::size_t(size) * size * 4)
        return false;
    // Beyond zoom 11 several map tiles share one elevation tile. At zoom 13, x 4301 gives shift 2,
    // elevation column 1075, a part of 128 posts and an origin of 128.
    const int demZoom = std::min(z, kMaxDemZoom);
    const int shift = z - demZoom;
    const int demX = x >> shift, demY = y >> shift;
    const auto* posts = grid(demZoom, demX, demY);
    if (!posts)
        return false;
    // The part of the elevation tile this map tile covers, in posts.
    const double part = 512.0 / double(1 << shift);
    const double originX = (x - (demX << shift)) * part, originY = (y - (demY << shift)) * part;
    const double step = part / size;
    // One latitude, that of the elevation tile's middle row, sets the metres per post for the
    // whole tile.
    const double latitude = latitudeOfRow((demY + 0.5) / double(1 << demZoom));
    const double spacing = kEquator * std::cos(latitude * std::numbers::pi / 180.0) /
                           (double(1 << demZoom) * 512.0);
    auto at = [&](double column, double row) {
        // Post (column, row) of the tile is grid sample (column + 1, row + 1).
        const double gx = std::clamp(column + 0.5, 0.0, double(kSide - 1));
        const double gy = std::clamp(row + 0.5, 0.0, double(kSide - 1));
        // Stopping at kSide - 2 keeps the neighbour at + 1 inside the grid. On the last sample the
        // fraction becomes 1 instead.
        const int c0 = std::min(int(gx), kSide - 2), r0 = std::min(int(gy), kSide - 2);
        const double fx = gx - c0, fy = gy - r0;
        auto post = [&](int r, int c) { return double((*posts)[std::size_t(r) * kSide + c]); };
        return (post(r0, c0) * (1 - fx) + post(r0, c0 + 1) * fx) * (1 - fy) +
               (post(r0 + 1, c0) * (1 - fx) + post(r0 + 1, c0 + 1) * fx) * fy;
    };
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            const double column = originX + (px + 0.5) * step, row = originY + (py + 0.5) * step;
            const double dzdx = (at(column + 1, row) - at(column - 1, row)) / (2 * spacing);
            const double dzdy = (at(column, row + 1) - at(column, row - 1)) / (2 * spacing);
            // Flat land keeps its colour; slopes get lighter or darker.
            const double light = illumination(dzdx, dzdy) / std::cos(std::numbers::pi / 4);
            // Flat land has light 1 and factor 1. A slope squarely facing the light reaches 1.414,
            // which would give 1.27 and is cut to 1.25; one turned away gets 0.35.
            const double factor = std::clamp(0.35 + 0.65 * light, 0.35, 1.25);
            std::uint8_t* pixel = &rgba[(std::size_t(py) * size + px) * 4];
            // Only the three colour channels are scaled; alpha stays as it was.
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<std::uint8_t>(
                    std::clamp(pixel[channel] * factor, 0.0, 255.0));
        }
    return true;
}
