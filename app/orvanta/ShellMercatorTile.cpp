/*
 * Builds the shell's tiles from hashes through the bridge base class, names and compares them by
 * zoom, x and y, and turns the hashes found for a box into tiles.
 */
#include "ShellMercatorTile.h"

#include <limits>

namespace shell {

MercatorTile::MercatorTile(std::int64_t hash) : MercatorTile_Bridge(initFromHash(hash)) {}

std::string MercatorTile::description() const {
    return std::to_string(z()) + "/" + std::to_string(x()) + "/" + std::to_string(y());
}

bool MercatorTile::isEqual(const MercatorTile_Bridge* other) const {
    const auto* tile = dynamic_cast<const MercatorTile*>(other);
    return tile && tile->z() == z() && tile->x() == x() && tile->y() == y();
}

std::vector<MercatorTile> MercatorTile::tiles(std::int64_t zoom, double west, double south,
                                              double east, double north) {
    std::vector<MercatorTile> result;
    // The helper takes a 32-bit zoom; unchecked, the cast would wrap 4294967298 to 2 and list
    // tiles of another zoom.
    if (zoom < std::numeric_limits<std::int32_t>::min() ||
        zoom > std::numeric_limits<std::int32_t>::max())
        return result;
    for (std::int64_t hash :
         _tiles(static_cast<std::int32_t>(zoom), west, south, east, north))
        result.emplace_back(hash);
    return result;
}

}  // namespace shell
