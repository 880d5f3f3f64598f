#pragma once

#include "map/util/SameText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace map {

/// The null alternative of feature values, identifiers and expression values.
struct NullValue {
    friend constexpr bool operator==(NullValue, NullValue) noexcept { return true; }
};

/// A property name with its hash computed once: expressions look the same names up on every
/// feature, and the property maps find them by this hash without hashing the name again. It
/// does not own the name, which must outlive it.
class PropertyKey {
public:
    explicit PropertyKey(std::string_view name_) noexcept
        : text(name_), code(std::hash<std::string_view>{}(name_)) {}

    std::string_view name() const noexcept { return text; }
    std::size_t hash() const noexcept { return code; }

private:
    std::string_view text;
    std::size_t code;
};

/// Hash of property names (the standard text hash), also taking a PropertyKey's own hash.
struct PropertyKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
    std::size_t operator()(const PropertyKey& key) const noexcept { return key.hash(); }
};

/// Equality of property names, with a PropertyKey on either side.
struct PropertyKeyEqual {
    using is_transparent = void;
    static bool same(std::string_view a, std::string_view b) noexcept {
        return util::sameText(a, b);
    }
    bool operator()(std::string_view a, std::string_view b) const noexcept { return same(a, b); }
    bool operator()(const PropertyKey& a, std::string_view b) const noexcept {
        return same(a.name(), b);
    }
    bool operator()(std::string_view a, const PropertyKey& b) const noexcept {
        return same(a, b.name());
    }
};

struct FeatureValue;
using PropertyMap =
    std::unordered_map<std::string, FeatureValue, PropertyKeyHash, PropertyKeyEqual>;

using FeatureValueBase = std::variant<NullValue, bool, uint64_t, int64_t, double, std::string,
                                      std::vector<FeatureValue>, PropertyMap>;

/// Property value of a map feature as vector tiles and style JSON deliver it.
struct FeatureValue : FeatureValueBase {
    using FeatureValueBase::FeatureValueBase;
    FeatureValue() : FeatureValueBase(NullValue{}) {}
    FeatureValue(const char* s) : FeatureValueBase(std::string(s)) {}
    FeatureValue(int v) : FeatureValueBase(int64_t(v)) {}

    const FeatureValueBase& base() const noexcept { return *this; }
    friend bool operator==(const FeatureValue& a, const FeatureValue& b) {
        return a.base() == b.base();
    }
};

/// Identifier of a map feature; NullValue means "none".
using FeatureId = std::variant<NullValue, uint64_t, int64_t, double, std::string>;

/// Geometry values with double coordinates (x longitude, y latitude for geographic data).
struct Point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct MultiPoint : std::vector<Point> {
    using std::vector<Point>::vector;
};
struct LineString : std::vector<Point> {
    using std::vector<Point>::vector;
};
struct LinearRing : std::vector<Point> {
    using std::vector<Point>::vector;
};
struct Polygon : std::vector<LinearRing> {
    using std::vector<LinearRing>::vector;
};
struct MultiLineString : std::vector<LineString> {
    using std::vector<LineString>::vector;
};
struct MultiPolygon : std::vector<Polygon> {
    using std::vector<Polygon>::vector;
};
struct EmptyGeometry {
    friend constexpr bool operator==(EmptyGeometry, EmptyGeometry) noexcept { return true; }
};

struct Geometry;
struct GeometryCollection : std::vector<Geometry> {
    using std::vector<Geometry>::vector;
};

using GeometryBase = std::variant<EmptyGeometry, Point, LineString, Polygon, MultiPoint,
                                  MultiLineString, MultiPolygon, GeometryCollection>;

struct Geometry : GeometryBase {
    using GeometryBase::GeometryBase;
    Geometry() : GeometryBase(EmptyGeometry{}) {}
    const GeometryBase& base() const noexcept { return *this; }
    friend bool operator==(const Geometry& a, const Geometry& b) { return a.base() == b.base(); }
};

struct Feature {
    Geometry geometry;
    PropertyMap properties;
    FeatureId id = NullValue{};
    friend bool operator==(const Feature&, const Feature&) = default;
};

struct FeatureCollection : std::vector<Feature> {
    using std::vector<Feature>::vector;
};

/// Exactly one of a geometry, a feature or a feature collection.
using GeoJSON = std::variant<Geometry, Feature, FeatureCollection>;

}  // namespace map
