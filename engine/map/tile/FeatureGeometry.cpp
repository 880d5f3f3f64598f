/*
 * Converts the integer tile coordinates of a feature to longitude and latitude in degrees. Each
 * point is placed on the grid of the whole world by adding the tile's offset, then taken through
 * the inverse Web Mercator formula. The feature's type picks the shape of the result, and a lone
 * point, line or polygon is returned as itself and not wrapped in its multi form.
 */
#include "map/tile/GeometryTileFeature.h"

#include "map/render/GeometryPreparation.h"

#include <cmath>
#include <stdexcept>

namespace map {

Geometry featureGeometryToLatLng(const GeometryTileFeature& feature,
                                 const CanonicalTileID& tileId) {
    const TileGeometry& geometry = feature.geometries();
    // The world is 8192 * 2^z units wide: at z = 1 that is 16384, so x = 0 in tile column 1 gives
    // 8192 * 360 / 16384 - 180 = 0 degrees.
    const double size = std::ldexp(double(tileExtent), tileId.z);
    const double x0 = double(tileId.x) * tileExtent;
    const double y0 = double(tileId.y) * tileExtent;
    auto toLatLng = [&](const TilePoint& p) {
        const double lon = (x0 + p.x) * 360.0 / size - 180.0;
        const double y2 = 180.0 - (y0 + p.y) * 360.0 / size;
        const double lat = 360.0 / M_PI * std::atan(std::exp(y2 * M_PI / 180.0)) - 90.0;
        return Point{lon, lat};
    };
    auto toLine = [&](const TileRing& ring) {
        LineString line;
        line.reserve(ring.size());
        for (const auto& p : ring)
            line.push_back(toLatLng(p));
        return line;
    };

    switch (feature.geometryType()) {
        case 1: {
            // Decoding gives every point a ring of its own: a multipoint is
            // the points of all rings.
            (void)geometry.at(0);
            MultiPoint multi;
            for (const TileRing& ring : geometry)
                for (const auto& p : ring)
                    multi.push_back(toLatLng(p));
            // Rings without points give an empty MultiPoint; at(0) above only requires that a ring
            // exists.
            if (multi.size() == 1)
                return multi[0];
            return multi;
        }
        case 2: {
            if (geometry.size() == 1)
                return toLine(geometry[0]);
            MultiLineString lines;
            for (const auto& ring : geometry)
                lines.push_back(toLine(ring));
            return lines;
        }
        case 3: {
            MultiPolygon polygons;
            for (const TileGeometry& grouped : groupRingsIntoPolygons(geometry)) {
                Polygon& polygon = polygons.emplace_back();
                for (const TileRing& ring : grouped) {
                    LinearRing converted;
                    converted.reserve(ring.size());
                    for (const auto& p : ring)
                        converted.push_back(toLatLng(p));
                    polygon.push_back(std::move(converted));
                }
            }
            if (polygons.size() == 1)
                return std::move(polygons[0]);
            return polygons;
        }
        default:
            // An unknown type gives NaN coordinates and no exception, so callers have to check the
            // type or the result.
            return Point{std::nan(""), std::nan("")};
    }
}

}  // namespace map
