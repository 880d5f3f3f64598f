#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/WorldMeters.h"
#include "data/TileInfo.h"

struct AreaTileHash {
    std::size_t operator()(const AreaTile& tile) const noexcept {
        return std::hash<uint64_t>()(
            (static_cast<uint64_t>(static_cast<uint32_t>(tile.column)) << 32) |
            static_cast<uint32_t>(tile.row));
    }
};

/// Legacy files present on the device, by area tile.
using LegacyTiles = std::unordered_map<AreaTile, std::shared_ptr<LegacyTileInfo>, AreaTileHash>;

/// Finds the legacy data files (one per area tile and kind) on the device.
class LegacyTileManager {
public:
    virtual ~LegacyTileManager() = default;

    /// The files of the kind whose area tiles reach within `radius` metres of
    /// the world position; tiles without a file are left out.
    virtual LegacyTiles localTilesAround(TileInfo::Type kind, const WorldMeters& position,
                                         float radius) = 0;
};

/// The application's legacy tile manager over the legacy folders of the
/// application directory. Keeps no state between calls.
class LegacyTileManagerApp final : public LegacyTileManager {
public:
    LegacyTiles localTilesAround(TileInfo::Type kind, const WorldMeters& position,
                                 float radius) override;
};
