#pragma once

#include "map/util/Geometry.h"
#include "map/util/Rapidjson.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace map::style::conversion {

/// Message of a failed conversion; empty when nothing was reported.
struct Error {
    std::string message;
};

class Convertible;

/// The operations through which conversions read one JSON value.
struct ConvertibleVTable {
    bool (*isUndefined)(const void*);
    bool (*isArray)(const void*);
    std::size_t (*arrayLength)(const void*);
    Convertible (*arrayMember)(const void*, std::size_t);
    bool (*isObject)(const void*);
    std::optional<Convertible> (*objectMember)(const void*, std::string_view);
    std::optional<Error> (*eachMember)(
        const void*,
        const std::function<std::optional<Error>(const std::string&, const Convertible&)>&);
    std::optional<bool> (*toBool)(const void*);
    // Numbers come back through an out-parameter: an optional double or float returned by
    // value is spilled to the stack and reloaded in parts, which stalls the hottest parse path.
    bool (*toNumber)(const void*, float&);
    bool (*toDouble)(const void*, double&);
    std::optional<std::string> (*toString)(const void*);
    std::optional<FeatureValue> (*toValue)(const void*);
    std::optional<GeoJSON> (*toGeoJSON)(const void*, Error&);
    /// The text of a string value in place, valid while the document lives.
    std::optional<std::string_view> (*toStringView)(const void*);
};

/// Read-only, non-owning view of one JSON value of the style document; valid
/// while the document lives. Copying copies the address only.
class Convertible {
public:
    explicit Convertible(const JSValue& value);
    Convertible(const ConvertibleVTable* vtable_, const void* storage_)
        : vtable(vtable_), storage(storage_) {}

    const ConvertibleVTable* vtable;
    const void* storage;
};

// The operations go straight to the value's table: parsing calls them several times per value.
inline bool isUndefined(const Convertible& v) {
    return v.vtable->isUndefined(v.storage);
}
inline bool isArray(const Convertible& v) {
    return v.vtable->isArray(v.storage);
}
inline std::size_t arrayLength(const Convertible& v) {
    return v.vtable->arrayLength(v.storage);
}
inline Convertible arrayMember(const Convertible& v, std::size_t index) {
    return v.vtable->arrayMember(v.storage, index);
}
inline bool isObject(const Convertible& v) {
    return v.vtable->isObject(v.storage);
}
inline std::optional<Convertible> objectMember(const Convertible& v, std::string_view name) {
    return v.vtable->objectMember(v.storage, name);
}
inline std::optional<Error> eachMember(
    const Convertible& v,
    const std::function<std::optional<Error>(const std::string&, const Convertible&)>& fn) {
    return v.vtable->eachMember(v.storage, fn);
}
inline std::optional<bool> toBool(const Convertible& v) {
    return v.vtable->toBool(v.storage);
}
inline std::optional<float> toNumber(const Convertible& v) {
    float number;
    if (!v.vtable->toNumber(v.storage, number))
        return std::nullopt;
    return number;
}
inline std::optional<double> toDouble(const Convertible& v) {
    double number;
    if (!v.vtable->toDouble(v.storage, number))
        return std::nullopt;
    return number;
}
inline std::optional<std::string> toString(const Convertible& v) {
    return v.vtable->toString(v.storage);
}
inline std::optional<std::string_view> toStringView(const Convertible& v) {
    return v.vtable->toStringView(v.storage);
}
inline std::optional<FeatureValue> toValue(const Convertible& v) {
    return v.vtable->toValue(v.storage);
}
inline std::optional<GeoJSON> toGeoJSON(const Convertible& v, Error& error) {
    return v.vtable->toGeoJSON(v.storage, error);
}

}  // namespace map::style::conversion
