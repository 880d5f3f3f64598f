#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/EngineComponents.h"
#include "core/LatLng.h"
#include "core/WorldMeters.h"
#include "data/TileInfo.h"

class POI;

/// The source of the points of interest around a place: reads the metadata
/// tiles on the device (peaks always, amenities while a category is shown).
class POIProvider {
public:
    /// Peaks farther than this are never taken.
    static constexpr float kPeakRange = 312474.5625f;
    static constexpr float kAmenityRange = 25000.0f;
    static constexpr float kFarThreshold = 100000.0f;
    static constexpr float kFarSpan = 212474.5625f;
    static constexpr float kFarElevation = 2000.0f;
    static constexpr float kFarImportance = 500.0f;

    virtual ~POIProvider() = default;

    /// Replaces `pois` with the points around the world position within the
    /// radius (metres), Met records before Amenity records.
    virtual void loadPois(const WorldMeters& position, float radius) = 0;
    /// Adds the name characters of the tiles around the position and
    /// rebuilds the region codes text.
    virtual void collectCharset(const LatLng& position, const CharsetSink& glyphs) = 0;
    virtual std::string regionCodes() const = 0;

    /// Met, then Amenity while an amenity category is shown.
    static std::vector<TileInfo::Type> tileKinds();

    /// The POIs of the last load; the POI manager's worker appends the
    /// points of user marks and added POIs.
    std::vector<std::shared_ptr<POI>> pois;
};
