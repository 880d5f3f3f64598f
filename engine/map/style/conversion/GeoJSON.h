#pragma once

#include "map/util/Geometry.h"
#include "map/util/Rapidjson.h"

namespace map::style::conversion {

/// Reads a GeoJSON object; throws std::runtime_error with the reader's message on any violation.
GeoJSON parseGeoJSON(const JSValue& value);

/// Reads any JSON value as a feature value: a non-negative integer becomes an
/// unsigned 64-bit integer and a negative one a signed 64-bit integer (as
/// identifiers and style literals read them), any other number a double; for
/// a repeated object key the first occurrence wins.
FeatureValue jsonToFeatureValue(const JSValue& value);

/// Writes a GeoJSON value as JSON owned by the allocator's document. Property
/// keys are referenced, not copied: the result must not outlive the value.
JSValue geoJSONToJSON(const GeoJSON& geoJSON, JSAllocator& allocator);

}  // namespace map::style::conversion
