#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "map/util/Geometry.h"

class POIMark;
class POIMarkManager;
class VisiblePOI;
class VisiblePeaksDBAdapter;

/// How an export went: written whole, written without the points whose
/// position no format can hold (each skipped with its reason in the log), or
/// not written.
enum class ExportResult { Failed, Complete, Partial };

/// Scheme and host of the server that holds the KML marker images, without
/// a trailing solidus. Empty by default: KML files then carry no icon style.
void setMarkerIconBaseAddress(const std::string& address);
std::string markerIconBaseAddress();

/// One point feature per mark: name and group; the icon address (KML) or
/// the marker symbol and colour (GeoJSON).
map::Feature markToFeature(const POIMark& mark, uint32_t format);
/// One point feature per listed peak: name; the icon (KML) or elevation,
/// distance, azimuth, symbol and colour (GeoJSON).
map::Feature visiblePoiToFeature(const VisiblePOI& poi, uint32_t format);

/// The active marks matching the search text (word prefix), as a document.
/// Failed when the format is unknown (nothing written) or the stream failed.
ExportResult writeMarks(uint32_t format, std::ostream& out, POIMarkManager& marks,
                        const std::string& search);
ExportResult writeVisiblePois(uint32_t format, std::ostream& out, VisiblePeaksDBAdapter& database,
                      const std::string& search, int32_t sortOrder, int32_t limit);

/// Write the whole file (created or truncated); Failed when it cannot be
/// written (the caller must not share it). An unknown format leaves an empty
/// file and reports Failed.
ExportResult exportMarksToFile(uint32_t format, const std::string& path, POIMarkManager& marks,
                       const std::string& search);
ExportResult exportVisiblePoisToFile(uint32_t format, const std::string& path,
                             VisiblePeaksDBAdapter& database, const std::string& search,
                             int32_t sortOrder, int32_t limit);
