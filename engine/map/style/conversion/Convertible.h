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
    std::optional<float> (*toNumber)(const void*);
    std::optional<double> (*toDouble)(const void*);
    std::optional<std::string> (*toString)(const void*);
    std::optional<FeatureValue> (*toValue)(const void*);
    std::optional<GeoJSON> (*toGeoJSON)(const void*, Error&);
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

bool isUndefined(const Convertible& value);
bool isArray(const Convertible& value);
std::size_t arrayLength(const Convertible& value);
Convertible arrayMember(const Convertible& value, std::size_t index);
bool isObject(const Convertible& value);
std::optional<Convertible> objectMember(const Convertible& value, std::string_view name);
std::optional<Error> eachMember(
    const Convertible& value,
    const std::function<std::optional<Error>(const std::string&, const Convertible&)>& fn);
std::optional<bool> toBool(const Convertible& value);
std::optional<float> toNumber(const Convertible& value);
std::optional<double> toDouble(const Convertible& value);
std::optional<std::string> toString(const Convertible& value);
std::optional<FeatureValue> toValue(const Convertible& value);
std::optional<GeoJSON> toGeoJSON(const Convertible& value, Error& error);

}  // namespace map::style::conversion
