#pragma once

#include <cstddef>

#include "map/util/Geometry.h"
#include "map/util/Rapidjson.h"

namespace map::style::conversion {

/// Deepest nesting read from GeoJSON: of geometry collections within each
/// other, and of arrays and objects within a feature's property value.
constexpr std::size_t maxGeoJSONDepth = 256;

/// Reads a GeoJSON object; throws std::runtime_error with the reader's message on any violation
/// ("GeoJSON is nested too deeply." beyond `maxGeoJSONDepth`).
GeoJSON parseGeoJSON(const JSValue& value);

/// Reads any JSON value as a feature value: a non-negative integer becomes an
/// unsigned 64-bit integer and a negative one a signed 64-bit integer (as
/// identifiers and style literals read them), any other number a double; for
/// a repeated object key the first occurrence wins. Arrays and objects nested
/// more than `maxDepth` levels throw std::runtime_error: the default holds any
/// GeoJSON that `parseGeoJSON` accepts, written back as JSON.
FeatureValue jsonToFeatureValue(const JSValue& value, std::size_t maxDepth = 4 * maxGeoJSONDepth);

/// Writes a GeoJSON value as JSON owned by the allocator's document. Property
/// keys are referenced, not copied: the result must not outlive the value.
JSValue geoJSONToJSON(const GeoJSON& geoJSON, JSAllocator& allocator);

}  // namespace map::style::conversion
