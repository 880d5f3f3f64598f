/*
 * Widens the bounds of a tile by a margin in metres and formats an area as text. The margin is
 * converted to projected offsets once for the north edge and once for the south edge, and the four
 * corners are moved by them.
 */
#include "data/OfflineDataArea.h"

#include <algorithm>

#include "core/LocalPlaneTables.h"
#include "core/WorldMeters.h"

LatLngBounds OfflineDataArea::boundsWithMargin(float margin) const {
    const LatLngBounds b = tile.bounds();
    // The conversion depends on latitude, so each edge gets its own offset.
    const WorldMeters north =
        localToProjectedExact(PointF(-margin, -margin), static_cast<float>(b.north));
    const WorldMeters south =
        localToProjectedExact(PointF(margin, -margin), static_cast<float>(b.south));
    const auto moved = [](double latitude, double longitude, const WorldMeters& offset,
                          bool western) {
        WorldMeters m = latLngToMeters(LatLng(latitude, longitude));
        m.y += offset.y;
        // Both offsets point west, so the eastern corners take them negated.
        m.x += western ? offset.x : -offset.x;
        return metersToLatLng(m);
    };
    const LatLng northWest = moved(b.north, b.west, north, true);
    const LatLng northEast = moved(b.north, b.east, north, false);
    const LatLng southWest = moved(b.south, b.west, south, true);
    const LatLng southEast = moved(b.south, b.east, south, false);
    // The two edges may end at different longitudes; the outer one is taken so that neither corner
    // is cut off.
    return LatLngBounds(std::min(northWest.longitude, southWest.longitude), southWest.latitude,
                        std::max(northEast.longitude, southEast.longitude), northWest.latitude);
}

std::string OfflineDataArea::toString() const {
    std::string text = std::to_string(tile.x()) + "/" + std::to_string(tile.y());
    if (!date.empty()) {
        text += " " + date;
    }
    return text;
}
