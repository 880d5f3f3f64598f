/*
 * Builds the shell's tile values by running the engine's tile arithmetic and copying out plain
 * numbers, so no engine object outlives the call.
 */
#include "app/Common/bridge/BridgeValues.h"

#include "data/MercatorTile.h"

MercatorTile_Bridge MercatorTile_Bridge::of(std::int32_t z, std::int32_t x, std::int32_t y,
                                            std::int64_t hash) {
    MercatorTile_Bridge result;
    // One set stores all four numbers under a single lock, so no reader finds one tile's zoom
    // beside another's hash.
    result.key_.set({z, x, y, hash});
    return result;
}

MercatorTile_Bridge MercatorTile_Bridge::initFromHash(std::int64_t hash) {
    const MercatorTile tile = MercatorTile::fromHash(hash);
    return of(tile.z(), tile.x(), tile.y(), tile.hash());
}

MercatorTile_Bridge MercatorTile_Bridge::initFromZXY(std::int32_t z, std::int32_t x,
                                                     std::int32_t y) {
    const MercatorTile tile(z, x, y);
    return of(tile.z(), tile.x(), tile.y(), tile.hash());
}

BridgeRect MercatorTile_Bridge::bounds() const {
    const LatLngBounds box = MercatorTile(z(), x(), y()).bounds();
    // Corners become origin and size: west 10 and east 20 give x 10, width 10.
    return {box.west, box.south, box.east - box.west, box.north - box.south};
}

std::vector<std::int64_t> MercatorTile_Bridge::_tiles(std::int32_t zoom, double west, double south,
                                                      double east, double north) {
    std::vector<std::int64_t> hashes;
    for (const auto& tile : MercatorTile::tilesInBounds(LatLngBounds(west, south, east, north), zoom))
        hashes.push_back(tile.hash());
    return hashes;
}
