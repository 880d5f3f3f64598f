#pragma once

#include "map/util/Geometry.h"
#include "map/util/Rapidjson.h"

namespace map::style::conversion {

/// Reads a GeoJSON object; throws std::runtime_error with the reader's message on any violation.
GeoJSON parseGeoJSON(const JSValue& value);

/// Writes a GeoJSON value as JSON owned by the allocator's document. Property
/// keys are referenced, not copied: the result must not outlive the value.
JSValue geoJSONToJSON(const GeoJSON& geoJSON, JSAllocator& allocator);

}  // namespace map::style::conversion
