#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tilekit/ContentTree.h"

namespace tilekit {

/// Type codes of the two amenity categories in amenity tiles.
constexpr uint8_t kGrillPlaceType = 99;
constexpr uint8_t kFarmType = 100;

/// The amenity category an OSM object's tags put it in: grill places
/// (amenity=bbq, leisure=firepit, fireplace=yes), farms (building=farm,
/// farm_auxiliary, barn, cowshed or stable; landuse=farmyard; place=farm),
/// or 0 for neither. `tag` answers a key's value, null when the key is absent.
uint8_t amenityCategory(const std::function<const char*(const char* key)>& tag);

/// What an OSM extract gives the metadata tiles.
struct OsmPoints {
    /// natural=peak nodes with a name and an elevation (ele), with the
    /// node's id.
    std::vector<PeakPoint> peaks;
    /// Nodes and ways of an amenity category (type 99 or 100), a way at the
    /// mean of its nodes in the extract; with their name when tagged, no id
    /// and no elevation.
    std::vector<PeakPoint> amenities;
};

/// Reads the nodes and ways of an OSM extract (.osm.pbf) with libosmium.
/// Throws std::runtime_error naming the file when it cannot be read.
OsmPoints readOsmPoints(const std::string& path);

}  // namespace tilekit
