/*
 * Turns vector tile bytes into layers, features, property values and geometry, each stage on
 * demand. VectorTileData maps layer names to byte ranges, VectorTileLayer splits one range into
 * keys, values and features, and VectorTileFeature decodes tags and geometry on first use and
 * caches them. The ranges are views into the shared bytes, which tile and layer objects keep
 * alive. A feature holds only a reference to its layer's data, so the layer must outlive it.
 */
#include "map/tile/VectorTile.h"

#include "map/render/GeometryPreparation.h"

#include <protozero/pbf_reader.hpp>
#include <spdlog/spdlog.h>

#include <cmath>
#include <stdexcept>

namespace map {
namespace {

protozero::pbf_reader reader(std::string_view bytes) {
    return protozero::pbf_reader(bytes.data(), bytes.size());
}

std::string_view view(protozero::data_view v) { return {v.data(), v.size()}; }

/// protozero only asserts the wire type of a field it is asked to read; a
/// field of the wrong type (a string where a number belongs) is an error here.
void expectType(const protozero::pbf_reader& pbf, protozero::pbf_wire_type type) {
    // The wire type belongs to the current field, so this check goes after next() and before the
    // getter.
    if (pbf.wire_type() != type)
        throw std::runtime_error("field " + std::to_string(pbf.tag()) + " has the wrong wire type");
}
constexpr auto kVarint = protozero::pbf_wire_type::varint;
constexpr auto kBytes = protozero::pbf_wire_type::length_delimited;
constexpr auto kFixed32 = protozero::pbf_wire_type::fixed32;
constexpr auto kFixed64 = protozero::pbf_wire_type::fixed64;

/// Walks tag pairs: calls visit(key index, value index) for each; false from
/// visit stops the walk.
template <class Visit>
void walkTags(std::string_view tags, Visit&& visit) {
    protozero::pbf_reader packed(tags.data(), tags.size());
    // The tags arrive as the body of a packed field: read them varint by varint.
    const char* it = tags.data();
    const char* end = tags.data() + tags.size();
    (void)packed;
    while (it != end) {
        const auto key = static_cast<uint32_t>(protozero::decode_varint(&it, end));
        // A key with no value after it. Pairs before it have already been visited, and a walk that
        // visit stops early does not get this far.
        if (it == end)
            throw std::runtime_error("uneven number of feature tag ids");
        const auto value = static_cast<uint32_t>(protozero::decode_varint(&it, end));
        if (!visit(key, value))
            return;
    }
}

}  // namespace

FeatureValue decodeTileValue(std::string_view message) {
    // Starts as null and stays null when the message is empty or holds only unknown fields.
    FeatureValue value;
    auto pbf = reader(message);
    while (pbf.next()) {
        switch (pbf.tag()) {
            case 1: expectType(pbf, kBytes); value = std::string(view(pbf.get_view())); break;
            case 2: expectType(pbf, kFixed32); value = static_cast<double>(pbf.get_float()); break;
            case 3: expectType(pbf, kFixed64); value = pbf.get_double(); break;
            case 4: expectType(pbf, kVarint); value = pbf.get_int64(); break;
            case 5: expectType(pbf, kVarint); value = pbf.get_uint64(); break;
            case 6: expectType(pbf, kVarint); value = pbf.get_sint64(); break;
            case 7: expectType(pbf, kVarint); value = pbf.get_bool(); break;
            default: pbf.skip();
        }
    }
    return value;
}

TileGeometry decodeTileGeometry(std::string_view packed, uint8_t type, uint32_t extent) {
    // A zero extent would scale every point to infinity or NaN.
    if (extent == 0)
        throw std::runtime_error("layer extent is zero");
    // With extent 4096 and a tile extent of 8192 the scale is 2, so a coordinate of 10 becomes 20.
    const double scale = double(tileExtent) / double(extent);
    const char* it = packed.data();
    const char* end = packed.data() + packed.size();
    // One empty ring from the start keeps result.back() valid throughout. Empty input therefore
    // returns a single empty ring, not an empty list.
    TileGeometry result(1);
    // The position carries over from command to command and from ring to ring, because the
    // coordinates are stored as differences. 64 bits leave room for the sum of many 32-bit steps.
    int64_t x = 0, y = 0;
    bool first = true;
    uint32_t command = 0, count = 0;
    while (it != end) {
        if (count == 0) {
            // The low three bits are the command and the rest its repeat count: 9 is command 1
            // once, 26 is command 2 three times.
            const auto word = static_cast<uint32_t>(protozero::decode_varint(&it, end));
            command = word & 7;
            count = word >> 3;
            // Closes the ring by repeating its first point. No coordinates follow this command and
            // the position stays put, so the count is dropped and the next integer is read as a
            // new command word.
            if (command == 7) {
                TileRing& ring = result.back();
                if (!ring.empty())
                    ring.push_back(ring.front());
                count = 0;
                continue;
            }
            if (command != 1 && command != 2)
                throw std::runtime_error("unknown command");
            if (count == 0)
                continue;
            // Each repetition needs two more integers of at least a byte each:
            // a larger count is a declared size the geometry cannot hold.
            if (uint64_t(count) * 2 > uint64_t(end - it))
                throw std::runtime_error("command count exceeds the geometry");
        }
        // Taken before the decrement, so it includes the current point. The cap only limits the
        // allocation made in advance; a longer run still decodes and the vector grows.
        const std::size_t reserve = std::min<uint32_t>(count, 65536);
        --count;
        if (command == 1) {
            // Each point of a point feature gets an entry of its own: command 1 repeated three
            // times gives three rings of one point.
            if (type == 1) {
                if (first) {
                    result.reserve(reserve);
                    first = false;
                }
                if (!result.back().empty())
                    result.emplace_back();
            } else if (!result.back().empty()) {
                // The previous line or ring is complete, so its spare capacity is released.
                // Resetting first lets the next command 2 reserve for the new ring.
                result.back().shrink_to_fit();
                result.emplace_back();
                first = true;
            }
        } else if (type != 1 && first) {
            // The extra places are for the starting point and, in polygons, the closing point. A
            // square has a start and three further points, so count 3 reserves 5.
            result.back().reserve(reserve + (type == 2 ? 1 : type == 3 ? 2 : 0));
            first = false;
        }
        // Differences are zigzag coded: 4 means +2 and 3 means -2. The count check above allows
        // for one byte per integer, so longer integers can still run out here, and protozero then
        // throws.
        x += protozero::decode_zigzag32(static_cast<uint32_t>(protozero::decode_varint(&it, end)));
        y += protozero::decode_zigzag32(static_cast<uint32_t>(protozero::decode_varint(&it, end)));
        // Rounded in double precision: a float product loses whole units for
        // coordinates far into the buffer.
        const double px = std::round(double(x) * scale);
        const double py = std::round(double(y) * scale);
        // Must come before the casts, since converting a double outside the range of int16_t is
        // undefined. At scale 2, x = 16384 becomes 32768 and is rejected.
        if (!(px >= -32768.0 && px <= 32767.0 && py >= -32768.0 && py <= 32767.0))
            throw std::runtime_error("paths outside valid range of coordinate_type");
        result.back().push_back({static_cast<int16_t>(px), static_cast<int16_t>(py)});
    }
    return result;
}

VectorTileData::VectorTileData(std::shared_ptr<const std::string> bytes)
    : bytes_(std::move(bytes)) {}

std::unique_ptr<GeometryTileData> VectorTileData::clone() const {
    // The copy shares the bytes but not the layer index, which it builds again on its first
    // lookup.
    return std::make_unique<VectorTileData>(bytes_);
}

// Finds only the name and byte range of each layer; the other layer fields are skipped. The bytes
// pointer must not be null.
void VectorTileData::parse() const {
    std::map<std::string, std::string_view, std::less<>> layers;
    auto tile = reader(*bytes_);
    while (tile.next(3)) {
        expectType(tile, kBytes);
        const std::string_view message = view(tile.get_view());
        std::optional<std::string_view> name;
        auto layer = reader(message);
        while (layer.next(1)) {
            expectType(layer, kBytes);
            name = view(layer.get_view());
        }
        if (!name)
            throw std::runtime_error("Layer missing name");
        // emplace keeps the first of several layers with the same name.
        layers.emplace(std::string(*name), message);
    }
    // Stored only after the whole tile was read: if anything above throws, parsed_ stays false and
    // the next lookup parses again.
    layers_ = std::move(layers);
    parsed_ = true;
}

std::vector<std::string> VectorTileData::layerNames() const {
    if (!parsed_)
        parse();
    // Names come out in the map's sorted order, not in tile order.
    std::vector<std::string> names;
    for (const auto& [name, message] : layers_)
        names.push_back(name);
    return names;
}

std::unique_ptr<GeometryTileLayer> VectorTileData::getLayer(const std::string& name) const {
    if (!parsed_)
        parse();
    const auto it = layers_.find(name);
    if (it == layers_.end())
        return nullptr;
    return std::make_unique<VectorTileLayer>(bytes_, it->second);
}

VectorTileLayer::VectorTileLayer(std::shared_ptr<const std::string> bytes,
                                 std::string_view message) {
    data_.bytes = std::move(bytes);
    bool hasName = false, hasVersion = false, hasExtent = false;
    auto pbf = reader(message);
    while (pbf.next()) {
        switch (pbf.tag()) {
            case 1:
                expectType(pbf, kBytes);
                data_.name = std::string(view(pbf.get_view()));
                hasName = true;
                break;
            case 2: expectType(pbf, kBytes); data_.features.push_back(view(pbf.get_view())); break;
            case 3:
                expectType(pbf, kBytes);
                data_.keys.push_back(view(pbf.get_view()));
                // Maps the key's text to the position just added. It is a multimap because a layer
                // may list the same text more than once, and a feature may use any of those
                // positions.
                data_.keyIndex.emplace(data_.keys.back(), data_.keys.size() - 1);
                break;
            case 4: expectType(pbf, kBytes); data_.values.push_back(view(pbf.get_view())); break;
            case 5:
                expectType(pbf, kVarint);
                data_.extent = pbf.get_uint32();
                hasExtent = true;
                break;
            case 15:
                expectType(pbf, kVarint);
                data_.version = pbf.get_uint32();
                hasVersion = true;
                break;
            default: pbf.skip();
        }
    }
    // An encoder may leave out a field at its default: a missing extent is
    // the protocol's default 4096. Name and version have no usable default.
    (void)hasExtent;
    if (!hasName || !hasVersion) {
        std::string message_ = "missing required field:";
        if (!hasVersion)
            message_ += " version ";
        if (!hasName)
            message_ += " name";
        throw std::runtime_error(message_);
    }
}

std::unique_ptr<GeometryTileFeature> VectorTileLayer::getFeature(std::size_t index) const {
    return std::make_unique<VectorTileFeature>(data_.features.at(index), data_);
}

VectorTileFeature::VectorTileFeature(std::string_view message, const VectorTileLayerData& layer)
    : layer_(layer) {
    auto pbf = reader(message);
    while (pbf.next()) {
        switch (pbf.tag()) {
            case 1: expectType(pbf, kVarint); id_ = pbf.get_uint64(); break;
            case 2: expectType(pbf, kBytes); tags_ = view(pbf.get_view()); break;
            case 3: expectType(pbf, kVarint); type_ = static_cast<uint8_t>(pbf.get_enum()); break;
            case 4: expectType(pbf, kBytes); geometry_ = view(pbf.get_view()); break;
            default: pbf.skip();
        }
    }
}

// Types from 4 up are reported as 0, the value a feature without a type field also has.
uint8_t VectorTileFeature::geometryType() const { return type_ >= 4 ? 0 : type_; }

FeatureId VectorTileFeature::featureId() const {
    if (id_)
        return *id_;
    return NullValue{};
}

// Finds the positions of the key in the layer's table, then walks the tags to the first pair that
// uses one of them and decodes only that value. A key the layer does not list returns without
// reading the tags.
std::optional<FeatureValue> VectorTileFeature::propertyValue(const std::string& key) const {
    // Named, not a structured binding: lambdas capture those only from clang 16 on.
    const auto range = layer_.keyIndex.equal_range(key);
    const auto first = range.first, last = range.second;
    if (first == last)
        return std::nullopt;
    std::optional<FeatureValue> result;
    walkTags(tags_, [&](uint32_t k, uint32_t v) {
        if (v >= layer_.values.size())
            throw std::runtime_error("feature referenced out of range value");
        for (auto it = first; it != last; ++it) {
            if (it->second == k) {
                FeatureValue value = decodeTileValue(layer_.values[v]);
                // A null value counts as absent, yet still ends the walk, so a later pair with the
                // same key is not considered.
                if (!std::holds_alternative<NullValue>(value))
                    result = std::move(value);
                return false;
            }
        }
        return true;
    });
    return result;
}

const PropertyMap& VectorTileFeature::allProperties() const {
    if (!properties_) {
        PropertyMap map;
        // A pair takes at least two bytes, so half the byte length is an upper bound on the number
        // of pairs.
        map.reserve(tags_.size() / 2);
        walkTags(tags_, [&](uint32_t k, uint32_t v) {
            const std::string_view key = layer_.keys.at(k);
            const std::string_view value = layer_.values.at(v);
            // The first pair of a repeated key wins, as in propertyValue. Null values are kept
            // here, though, while propertyValue reports them as absent.
            if (map.find(key) == map.end())
                map.emplace(std::string(key), decodeTileValue(value));
            return true;
        });
        // Cached only after a complete walk; an index outside the tables throws from at() and
        // leaves the cache empty.
        properties_ = std::move(map);
    }
    return *properties_;
}

const FeatureValue* VectorTileFeature::lookupProperty(const PropertyKey& key) const {
    // The first lookup decodes all properties once and indexes them; later
    // lookups go straight to the index.
    auto* self = const_cast<VectorTileFeature*>(this);
    self->indexProperties(allProperties());
    return findProperty(key);
}

const TileGeometry& VectorTileFeature::geometries() const {
    if (!geometries_) {
        TileGeometry geometry;
        // Errors split two ways. protozero's, such as truncated data, reach the caller and nothing
        // is cached. The decoder's own, such as an unknown command or a point out of range, are
        // logged, and the empty geometry is cached, so they are logged once per feature.
        try {
            geometry = decodeTileGeometry(geometry_, type_, layer_.extent);
        } catch (const protozero::exception&) {
            throw;
        } catch (const std::runtime_error& error) {
            spdlog::error("Could not get geometries: {}", error.what());
            geometry.clear();
        }
        // Version 2 of the format prescribes the winding order of polygon rings; earlier layers
        // give no such guarantee.
        if (layer_.version <= 1 && type_ == 3)
            geometry = repairPolygonRings(geometry);
        geometries_ = std::move(geometry);
    }
    return *geometries_;
}

}  // namespace map
