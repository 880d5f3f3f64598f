#pragma once

#include <string>
#include <vector>

#include "core/LatLng.h"
#include "tilekit/Hgt.h"

namespace tilekit {

/// A box argument "W,S,E,N" in degrees; throws std::runtime_error for any
/// other count of numbers (std::invalid_argument for a non-number).
LatLngBounds parseBox(const std::string& text);

/// Adds every .hgt file to `source` and returns the boxes to build: `boxes`
/// when any were given, else the one-degree square of each file.
std::vector<LatLngBounds> addDemFiles(DemSource& source, const std::vector<std::string>& paths,
                                      const std::vector<LatLngBounds>& boxes);

}  // namespace tilekit
