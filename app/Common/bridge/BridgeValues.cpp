#include "app/Common/bridge/BridgeValues.h"

MercatorTile_Bridge MercatorTile_Bridge::initFromHash(std::int64_t hash) {
    MercatorTile_Bridge result;
    result.set_tile(MercatorTile::fromHash(hash));
    return result;
}

MercatorTile_Bridge MercatorTile_Bridge::initFromZXY(std::int32_t z, std::int32_t x,
                                                     std::int32_t y) {
    MercatorTile_Bridge result;
    result.set_tile(MercatorTile(z, x, y));
    return result;
}

BridgeRect MercatorTile_Bridge::bounds() const {
    const LatLngBounds box = _tile().bounds();
    return {box.west, box.south, box.east - box.west, box.north - box.south};
}

std::vector<std::int64_t> MercatorTile_Bridge::_tiles(std::int32_t zoom, double west, double south,
                                                      double east, double north) {
    std::vector<std::int64_t> hashes;
    for (const auto& tile : MercatorTile::tilesInBounds(LatLngBounds(west, south, east, north), zoom))
        hashes.push_back(tile.hash());
    return hashes;
}
