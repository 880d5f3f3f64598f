#pragma once

#include <string>
#include <vector>

#include "core/LatLng.h"
#include "tilekit/ContentTree.h"

namespace tilekit {

/// A country of a world data set: its name, outline rings (longitude,
/// latitude; the first ring of a polygon outer, the others its holes) and
/// where its name is written.
struct WorldCountry {
    std::string name;
    std::vector<std::vector<std::vector<LatLng>>> polygons;
    LatLng label;
    /// Degrees of longitude its largest polygon spans.
    double width = 0.0;
};

/// A world data set as the base map needs it: land, the borders between
/// countries, and the countries with their names.
struct WorldData {
    std::vector<std::vector<std::vector<LatLng>>> land;
    std::vector<std::vector<LatLng>> borders;
    std::vector<WorldCountry> countries;
};

/// Reads a TopoJSON file of Natural Earth's countries (objects "countries",
/// each with a "name", and "land"), such as npm world-atlas's
/// countries-50m.json. Borders are the arcs two countries share. Throws on
/// a file that is not such a topology.
WorldData readWorldTopology(const std::string& path);

/// The world base map: Mapbox vector tiles of zooms 0 to `maxZoom` in the
/// layers the map style draws ("water" with the sea as polygons of class
/// "ocean", "boundary" with the borders at admin_level 2, "place" with a
/// point of class "country", "name" and "rank" for each country wide
/// enough to be named at that zoom), as Ovt tiles.
TileBlobs buildWorldBaseMap(const WorldData& world, int maxZoom = 5);

/// The point inside the largest polygon farthest from its edges (searched
/// on a grid), where a name fits best; its bounding box's middle for a
/// polygon too small to search.
LatLng labelPoint(const std::vector<std::vector<LatLng>>& polygon);

}  // namespace tilekit
