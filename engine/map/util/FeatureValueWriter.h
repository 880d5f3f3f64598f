/*
 * Writes a feature value as a sequence of calls on a RapidJSON-style writer, choosing the call by
 * the type the variant holds and recursing into arrays and objects.
 */
#pragma once

#include "map/util/Geometry.h"
#include "map/util/Rapidjson.h"

namespace map::util {

/// Writes a feature value; every double keeps the writer's double form (1.0).
template <class Writer>
void writeFeatureValue(Writer& writer, const FeatureValue& value) {
    // The types are compared exactly, so a bool is not written as a number and signed and unsigned
    // integers keep their own calls. The last branch is left with PropertyMap alone.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>)
                writer.Null();
            else if constexpr (std::is_same_v<T, bool>)
                writer.Bool(v);
            else if constexpr (std::is_same_v<T, uint64_t>)
                writer.Uint64(v);
            else if constexpr (std::is_same_v<T, int64_t>)
                writer.Int64(v);
            else if constexpr (std::is_same_v<T, double>)
                writer.Double(v);
            else if constexpr (std::is_same_v<T, std::string>)
                writer.String(v.data(), v.size());
            else if constexpr (std::is_same_v<T, std::vector<FeatureValue>>) {
                writer.StartArray();
                for (const auto& item : v)
                    writeFeatureValue(writer, item);
                writer.EndArray();
            } else {
                writer.StartObject();
                // Members follow the unordered map's iteration order, so equal values may give
                // differently ordered text.
                for (const auto& [key, item] : v) {
                    writer.Key(key.data(), key.size());
                    writeFeatureValue(writer, item);
                }
                writer.EndObject();
            }
        },
        value.base());
}

}  // namespace map::util
