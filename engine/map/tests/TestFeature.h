#pragma once

#include "map/tile/GeometryTileFeature.h"
#include "map/tile/PropertyIndex.h"

#include <algorithm>
#include <cmath>

namespace map::test {

/// A feature with fixed properties, id, type and tile geometry.
class TestFeature : public GeometryTileFeature {
public:
    TestFeature() = default;
    TestFeature(uint8_t type_, TileGeometry geometry_)
        : type(type_), geometry(std::move(geometry_)) {}

    uint8_t geometryType() const override { return type; }
    std::optional<FeatureValue> propertyValue(const std::string& key) const override {
        const auto it = properties.find(key);
        if (it == properties.end())
            return std::nullopt;
        return it->second;
    }
    const PropertyMap& allProperties() const override { return properties; }
    FeatureId featureId() const override { return id; }
    const TileGeometry& geometries() const override { return geometry; }
    /// Looks properties up through a PropertyIndex from now on, as decoded tile features do;
    /// properties must not change afterwards.
    void indexProperties() { GeometryTileFeature::indexProperties(properties); }

    uint8_t type = 0;
    TileGeometry geometry;
    PropertyMap properties;
    FeatureId id = NullValue{};
};

/// A tile coordinate rounded and clamped to the 16 bits a tile point holds:
/// a position far outside the tile stays at the end of the range instead of
/// overflowing the conversion (undefined, and different between compilers).
inline int16_t toTileUnit(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

/// Tile coordinates (tile units, 0-8192) of a longitude/latitude in a tile.
inline TilePoint lngLatToTile(double lng, double lat, const CanonicalTileID& tile) {
    const double size = std::ldexp(8192.0, tile.z);
    const double x = (lng + 180.0) / 360.0 * size - double(tile.x) * 8192.0;
    const double y =
        (180.0 - 180.0 / M_PI * std::log(std::tan(M_PI / 4 + lat * M_PI / 360.0))) / 360.0 * size -
        double(tile.y) * 8192.0;
    return {toTileUnit(x), toTileUnit(y)};
}

}  // namespace map::test
