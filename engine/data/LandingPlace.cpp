/*
 * Turns the installed areas into a starting viewpoint. The search gathers peaks from the metadata
 * tiles, the finest elevation tiles under each area and the box around all areas, then hands them
 * to the choice together with a test for stored elevation. The choice tries named peaks first and
 * tile centres second, and takes the first place that passes. Elevation is read only for the
 * candidates tried, and one cache serves the whole search.
 */
#include "data/LandingPlace.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "core/EngineSettings.h"
#include "core/ViewPoint.h"
#include "core/WorldMeters.h"
#include "core/ZstandardD.h"
#include "data/MercatorTileManager.h"
#include "data/MetadataReader.h"
#include "data/SqliteTilesReader.h"

namespace {

LatLng centreOf(const MercatorTile& tile) {
    const LatLngBounds b = tile.bounds();
    return LatLng((b.south + b.north) / 2, (b.west + b.east) / 2);
}

/// Whether the stored elevation tiles hold a sample at a place: the
/// finest tile there, its post nearest the place not 0 (the tools write 0
/// outside their elevation files; a void is the reader's minimum).
class StoredElevation {
public:
    StoredElevation() : reader_(createSqliteTilesXDemTileReader(TileInfo::Dem)) {}

    // Without a reader no place counts as covered. Only the tile at the top zoom is consulted,
    // with no fall back to a coarser one.
    bool operator()(LatLng at) {
        if (!reader_)
            return false;
        const MercatorTile tile = MercatorTile::fromLatLng(at, MercatorTileManager::topZoom(TileInfo::Dem));
        // Grids are kept by tile hash. A tile that is absent or fails to read is kept as an empty
        // grid, so further candidates in it are refused without another read.
        auto found = grids_.find(tile.hash());
        if (found == grids_.end()) {
            std::vector<int16_t> grid(std::size_t(kSide) * kSide);
            try {
                if (!reader_->read(tile, decompressor_, grid.data(), grid.size()))
                    grid.clear();
            } catch (const std::exception& e) {
                spdlog::debug("landing: elevation tile {}: {}", tile.toString("/"), e.what());
                grid.clear();
            }
            found = grids_.emplace(tile.hash(), std::move(grid)).first;
        }
        const std::vector<int16_t>& grid = found->second;
        if (grid.empty())
            return false;
        const LatLngBounds b = tile.bounds();
        // Post (row, column) lies at north - (row - 2.5) / 512 of the
        // tile's latitude extent, west + (column - 0.5) / 512 of its width.
        const int row = std::clamp(
            int(std::lround((b.north - at.latitude) / (b.north - b.south) * 512 + 2.5)), 0, kSide - 1);
        // Both indices round to the nearest post and are clamped to the grid. A place a tenth of
        // the way down and across gives 51.2 + 2.5 = 53.7, row 54, and 51.2 + 0.5 = 51.7, column
        // 52.
        const int column = std::clamp(
            int(std::lround((at.longitude - b.west) / (b.east - b.west) * 512 + 0.5)), 0, kSide - 1);
        const int16_t value = grid[std::size_t(row) * kSide + std::size_t(column)];
        return value != 0 && value != std::numeric_limits<int16_t>::min();
    }

private:
    static constexpr int kSide = LocalTilesXDemTileReader::kGridSide;
    std::shared_ptr<LocalTilesXDemTileReader> reader_;
    ZstandardD decompressor_;
    std::map<int64_t, std::vector<int16_t>> grids_;
};

}  // namespace

std::optional<LandingPlace::Choice> LandingPlace::choose(
    const std::vector<Peak>& peaks, const std::vector<MercatorTile>& elevationTiles, LatLng middle,
    const std::function<bool(LatLng)>& hasElevation) {
    std::vector<const Peak*> named;
    for (const Peak& peak : peaks)
        if (!peak.name.empty())
            named.push_back(&peak);
    // Highest first; the stable sort leaves peaks of equal elevation in the order they were
    // listed.
    std::stable_sort(named.begin(), named.end(),
                     [](const Peak* a, const Peak* b) { return a->elevation > b->elevation; });
    for (const Peak* peak : named)
        if (hasElevation(peak->position))
            return Choice{peak->position, peak->name};
    std::vector<MercatorTile> tiles = elevationTiles;
    const auto distance = [&](const MercatorTile& t) {
        const LatLng c = centreOf(t);
        // Degrees of longitude shrink with latitude, so they are scaled by the cosine at the
        // middle: at 60 degrees north, 2 degrees of longitude count as 1. The result serves only
        // to rank the tiles.
        return std::hypot(c.latitude - middle.latitude,
                          (c.longitude - middle.longitude) * std::cos(middle.latitude * M_PI / 180));
    };
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const MercatorTile& a, const MercatorTile& b) { return distance(a) < distance(b); });
    for (const MercatorTile& tile : tiles)
        if (hasElevation(centreOf(tile)))
            return Choice{centreOf(tile), ""};
    return std::nullopt;
}

std::shared_ptr<ViewPoint> LandingPlace::find(const std::vector<OfflineDataArea>& areas) {
    if (areas.empty())
        return nullptr;
    std::vector<Peak> peaks;
    std::vector<MercatorTile> elevationTiles;
    // The box starts inside out, so the first area's bounds replace all four values.
    double west = 180, south = 90, east = -180, north = -90;
    const auto metadata = createSqliteTilesMetadataReader(TileInfo::Met);
    ZstandardD decompressor;
    for (const OfflineDataArea& area : areas) {
        const LatLngBounds b = area.tile.bounds();
        west = std::min(west, b.west), east = std::max(east, b.east);
        south = std::min(south, b.south), north = std::max(north, b.north);
        // Gathered before the metadata is looked at, so an area without readable metadata still
        // offers its tile centres.
        for (const MercatorTile& tile :
             area.tile.descendantsAtZoom(MercatorTileManager::topZoom(TileInfo::Dem)))
            elevationTiles.push_back(tile);
        if (!metadata)
            continue;
        try {
            const auto tile = metadata->read(area.tile, decompressor);
            if (!tile)
                continue;
            for (int i = 0; i < tile->count(); ++i) {
                const auto entry = tile->entry(i);
                // Skips entries that are missing or have a negative x, before the position is
                // converted to degrees.
                if (!entry || entry->position.x < 0)
                    continue;
                peaks.push_back({tile->name(i), metersToLatLng(entry->position), entry->elevation});
            }
        } catch (const std::exception& e) {
            // A failed tile costs only its remaining entries: peaks already gathered stay, and the
            // loop goes on with the next area.
            spdlog::debug("landing: metadata tile {}: {}", area.tile.toString("/"), e.what());
        }
    }
    StoredElevation elevation;
    const auto choice = choose(peaks, elevationTiles, LatLng((south + north) / 2, (west + east) / 2),
                               [&](LatLng at) { return elevation(at); });
    if (!choice)
        return nullptr;
    spdlog::info("landing: {} at {}, {} within the installed elevation",
                 choice->name.empty() ? "amid the data" : choice->name, choice->position.latitude,
                 choice->position.longitude);
    return std::make_shared<ViewPoint>(choice->name, EngineSettings::coordinateFormat.get(),
                                       choice->position.latitude, choice->position.longitude);
}
