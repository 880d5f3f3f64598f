#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/Common/bridge/BridgeValues.h"

namespace shell {

/// The shell's map tile: made only from a tile hash, described as
/// "z/x/y", equal only to another shell tile of the same zoom, x and y.
class MercatorTile : public MercatorTile_Bridge {
public:
    explicit MercatorTile(std::int64_t hash);

    std::string description() const;
    /// False for a missing object or one that is not a shell tile.
    bool isEqual(const MercatorTile_Bridge* other) const;
    /// The tiles of the zoom inside the box (degrees), in the engine's order.
    static std::vector<MercatorTile> tiles(std::int64_t zoom, double west, double south,
                                           double east, double north);
};

}  // namespace shell
