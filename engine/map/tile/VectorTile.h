#pragma once

#include "map/tile/GeometryTileFeature.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace map {

class GeometryTileLayer {
public:
    virtual ~GeometryTileLayer() = default;
    virtual std::size_t featureCount() const = 0;
    /// Throws std::out_of_range for an index at or beyond the count.
    virtual std::unique_ptr<GeometryTileFeature> getFeature(std::size_t index) const = 0;
    virtual std::string getName() const = 0;
};

class GeometryTileData {
public:
    virtual ~GeometryTileData() = default;
    virtual std::unique_ptr<GeometryTileData> clone() const = 0;
    /// The layer of that name, or null when the tile has none.
    virtual std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const = 0;
};

/// The decoded fields of one layer message: names and byte ranges into the
/// shared tile bytes; values and features stay undecoded until asked for.
struct VectorTileLayerData {
    std::shared_ptr<const std::string> bytes;
    std::string name;
    uint32_t version = 1;
    uint32_t extent = 4096;
    std::vector<std::string_view> keys;
    std::multimap<std::string_view, std::size_t> keyIndex;
    std::vector<std::string_view> values;
    std::vector<std::string_view> features;
};

/// A vector tile (protocol buffer encoding, version 2.1) over shared bytes,
/// decoded lazily: the layer index on the first lookup, a layer when it is
/// asked for, a feature's properties and geometry when they are read.
class VectorTileData final : public GeometryTileData {
public:
    explicit VectorTileData(std::shared_ptr<const std::string> bytes);
    std::unique_ptr<GeometryTileData> clone() const override;
    std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const override;
    /// The names of the layers in the tile (builds the index).
    std::vector<std::string> layerNames() const;

private:
    void parse() const;
    std::shared_ptr<const std::string> bytes_;
    mutable bool parsed_ = false;
    mutable std::map<std::string, std::string_view, std::less<>> layers_;
};

class VectorTileLayer final : public GeometryTileLayer {
public:
    VectorTileLayer(std::shared_ptr<const std::string> bytes, std::string_view message);
    std::size_t featureCount() const override { return data_.features.size(); }
    std::unique_ptr<GeometryTileFeature> getFeature(std::size_t index) const override;
    std::string getName() const override { return data_.name; }
    uint32_t version() const { return data_.version; }
    uint32_t extent() const { return data_.extent; }

private:
    VectorTileLayerData data_;
};

class VectorTileFeature final : public GeometryTileFeature {
public:
    VectorTileFeature(std::string_view message, const VectorTileLayerData& layer);
    uint8_t geometryType() const override;
    std::optional<FeatureValue> propertyValue(const std::string& key) const override;
    const PropertyMap& allProperties() const override;
    FeatureId featureId() const override;
    const TileGeometry& geometries() const override;

protected:
    const FeatureValue* lookupProperty(const PropertyKey& key) const override;

private:
    const VectorTileLayerData& layer_;
    std::optional<uint64_t> id_;
    uint8_t type_ = 0;
    std::string_view tags_;
    std::string_view geometry_;
    mutable std::optional<PropertyMap> properties_;
    mutable std::optional<TileGeometry> geometries_;
};

/// Decodes a packed geometry command list of a layer with the given extent
/// into tile units (extent 8192). Throws std::runtime_error for an unknown
/// command, a zero extent or a point outside the 16-bit range; protozero's
/// errors for a truncated list.
TileGeometry decodeTileGeometry(std::string_view packed, uint8_t type, uint32_t extent);

/// Decodes one value message; the last recognised field wins.
FeatureValue decodeTileValue(std::string_view message);

}  // namespace map
