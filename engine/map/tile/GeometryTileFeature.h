#pragma once

#include "map/tile/PropertyIndex.h"
#include "map/util/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace map {

/// Place of a tile in the Web Mercator tile pyramid, counted from the north-west corner.
struct CanonicalTileID {
    uint8_t z = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    friend constexpr bool operator==(const CanonicalTileID&, const CanonicalTileID&) = default;
};

/// A point of a vector tile feature in tile units (the tile spans 0 to 8192).
struct TilePoint {
    int16_t x = 0;
    int16_t y = 0;
    friend constexpr bool operator==(const TilePoint&, const TilePoint&) = default;
};
using TileRing = std::vector<TilePoint>;
using TileGeometry = std::vector<TileRing>;

constexpr int32_t tileExtent = 8192;

/// One feature of a decoded vector tile, as filters and expressions read it.
class GeometryTileFeature {
public:
    GeometryTileFeature() = default;
    // An index points into the properties of the feature that built it, so copies start
    // without one.
    GeometryTileFeature(const GeometryTileFeature&) noexcept {}
    GeometryTileFeature& operator=(const GeometryTileFeature&) noexcept {
        index = PropertyIndex();
        indexed = false;
        return *this;
    }
    virtual ~GeometryTileFeature() = default;
    /// 0 unknown, 1 point, 2 line string, 3 polygon.
    virtual uint8_t geometryType() const = 0;
    virtual std::optional<FeatureValue> propertyValue(const std::string& key) const = 0;
    virtual const PropertyMap& allProperties() const = 0;
    virtual FeatureId featureId() const = 0;
    virtual const TileGeometry& geometries() const = 0;
    /// The property of that name in place, or null when there is none: the
    /// same value as propertyValue without the copy, for evaluation paths that
    /// only read it. A feature that indexed its properties answers from the
    /// index without a virtual call; others through lookupProperty.
    [[gnu::always_inline]] const FeatureValue* findProperty(const PropertyKey& key) const {
        return indexed ? index.find(key) : lookupProperty(key);
    }
    /// The index of the properties, when the feature built one; null otherwise.
    const PropertyIndex* propertyIndex() const noexcept { return indexed ? &index : nullptr; }
    const FeatureValue* findProperty(std::string_view name) const {
        return findProperty(PropertyKey(name));
    }

protected:
    /// The lookup of a feature without an index; the default looks in
    /// allProperties() by the key's hash.
    virtual const FeatureValue* lookupProperty(const PropertyKey& key) const {
        const PropertyMap& all = allProperties();
        const auto it = all.find(key);
        return it == all.end() ? nullptr : &it->second;
    }
    /// Answers later lookups from an index of these properties, as decoded
    /// tile features do once they have their properties; the map must neither
    /// change nor move while the feature is used.
    void indexProperties(const PropertyMap& properties) {
        index = PropertyIndex(properties);
        indexed = true;
    }

private:
    PropertyIndex index;
    bool indexed = false;
};

/// The feature's geometry in degrees (x longitude, y latitude).
Geometry featureGeometryToLatLng(const GeometryTileFeature& feature, const CanonicalTileID& tileId);

}  // namespace map
