/*
 * Implements the operation table through which Convertible reads a RapidJSON value. A Convertible
 * built from a document value points to this table, and the children it hands out carry the same
 * table with their own address, so a whole document can be walked without copying it. Type
 * mismatches in the scalar reads come back as an empty result or false, not as an exception.
 */
#include "map/style/conversion/Convertible.h"

#include "map/style/conversion/GeoJSON.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace map::style::conversion {
namespace {

// The cast is valid only because this table is always paired with the address of a JSValue, both
// in the constructor and for child values.
const JSValue& json(const void* storage) {
    return *static_cast<const JSValue*>(storage);
}

extern const ConvertibleVTable rapidjsonTable;

// Null shares the branch of false, so a caller that must tell them apart has to ask isUndefined
// first. Arrays and objects give nullopt.
std::optional<FeatureValue> readValue(const JSValue& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
        case rapidjson::kFalseType:
            return FeatureValue(false);
        case rapidjson::kTrueType:
            return FeatureValue(true);
        case rapidjson::kStringType:
            return FeatureValue(std::string(value.GetString(), value.GetStringLength()));
        case rapidjson::kNumberType:
            // The order decides the stored type: 5 fits both integer tests and is kept as
            // unsigned, -3 becomes signed, and 2.5 falls through to double.
            if (value.IsUint64())
                return FeatureValue(value.GetUint64());
            if (value.IsInt64())
                return FeatureValue(value.GetInt64());
            return FeatureValue(value.GetDouble());
        default:
            return std::nullopt;
    }
}

// The entries are positional and must follow the member order of ConvertibleVTable. Size and the
// index operator of RapidJSON require an array, so callers test isArray first.
const ConvertibleVTable rapidjsonTable = {
    [](const void* s) { return json(s).IsNull(); },
    [](const void* s) { return json(s).IsArray(); },
    [](const void* s) -> std::size_t { return json(s).Size(); },
    [](const void* s, std::size_t i) {
        return Convertible(&rapidjsonTable, &json(s)[static_cast<rapidjson::SizeType>(i)]);
    },
    [](const void* s) { return json(s).IsObject(); },
    [](const void* s, std::string_view name) -> std::optional<Convertible> {
        const auto& object = json(s);
        for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
            // Lengths are compared first, since a string_view need not end in a null character.
            // With duplicate keys the first one wins.
            if (it->name.GetStringLength() == name.size() &&
                std::memcmp(it->name.GetString(), name.data(), name.size()) == 0) {
                return Convertible(&rapidjsonTable, &it->value);
            }
        }
        return std::nullopt;
    },
    [](const void* s,
       const std::function<std::optional<Error>(const std::string&, const Convertible&)>& fn)
        -> std::optional<Error> {
        const auto& object = json(s);
        for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
            auto result = fn(std::string(it->name.GetString(), it->name.GetStringLength()),
                             Convertible(&rapidjsonTable, &it->value));
            // The first error returned by the callback ends the walk and is passed to the caller;
            // later members are not visited.
            if (result)
                return result;
        }
        return std::nullopt;
    },
    [](const void* s) -> std::optional<bool> {
        if (!json(s).IsBool())
            return std::nullopt;
        return json(s).GetBool();
    },
    [](const void* s, float& out) {
        if (!json(s).IsNumber())
            return false;
        out = static_cast<float>(json(s).GetDouble());
        return true;
    },
    [](const void* s, double& out) {
        if (!json(s).IsNumber())
            return false;
        out = json(s).GetDouble();
        return true;
    },
    [](const void* s) -> std::optional<std::string> {
        if (!json(s).IsString())
            return std::nullopt;
        return std::string(json(s).GetString(), json(s).GetStringLength());
    },
    [](const void* s) { return readValue(json(s)); },
    [](const void* s, Error& error) -> std::optional<GeoJSON> {
        // An exception from the GeoJSON parser is turned into an error message here, so that
        // callers see the same optional result as elsewhere.
        try {
            return parseGeoJSON(json(s));
        } catch (const std::exception& e) {
            error.message = e.what();
            return std::nullopt;
        }
    },
    [](const void* s) -> std::optional<std::string_view> {
        if (!json(s).IsString())
            return std::nullopt;
        return std::string_view(json(s).GetString(), json(s).GetStringLength());
    },
};

}  // namespace

Convertible::Convertible(const JSValue& value) : vtable(&rapidjsonTable), storage(&value) {}

}  // namespace map::style::conversion
