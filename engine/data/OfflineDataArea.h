#pragma once

#include <string>

#include "core/LatLng.h"
#include "data/MercatorTile.h"

/// The unit in which terrain data is kept on the device: one zoom-8 tile and
/// the date it was last used (empty when it has none yet).
struct OfflineDataArea {
    MercatorTile tile;
    std::string date;

    OfflineDataArea(int x, int y, const std::string& text) : tile(8, x, y), date(text) {}
    OfflineDataArea(const LatLng& position, const std::string& text)
        : tile(MercatorTile::fromLatLng(position, 8)), date(text) {}

    /// The tile's bounds widened outwards by about `margin` metres on every
    /// side, measured at each edge's latitude.
    LatLngBounds boundsWithMargin(float margin) const;
    /// "134/89" or "134/89 2024-05-01".
    std::string toString() const;
};
