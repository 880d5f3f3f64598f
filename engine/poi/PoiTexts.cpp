/*
 * Joins distance, azimuth, height, region and coordinate texts with commas, leaving out the parts
 * that do not apply. The coordinate format and the debug switch are read from the settings on each
 * call.
 */
#include "poi/PoiTexts.h"

#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "core/LatLng.h"
#include "poi/POI.h"

std::string formatPoiDetails(const std::shared_ptr<POI>& poi, PointF observer) {
    if (!poi)
        return {};
    const PointF position = poi->position();
    const PointF d(position.first - observer.first, position.second - observer.second);
    // The fraction is cut before formatting: 1234.9 goes in as 1234.
    std::string text = formatDistance(static_cast<float>(static_cast<int>(d.length()))) + ", " +
                       formatAzimuth(d.azimuth());
    // A height of 2 adds nothing, 3 does; kHidden is a marker and not a height, so it has its own
    // test.
    if (const int16_t height = poi->visibleHeight(); height > 2 && height != POI::kHidden)
        text += ", +" + formatHeight(height);
    if (DebugSettings::debugMode.get())
        text += ", p:" + formatHeight(poi->importance()) + ", id:" + std::to_string(poi->id());
    return text;
}

std::string formatRegionsAndCoordinates(double latitude, double longitude,
                                        const std::string& regions) {
    const std::string coordinates =
        LatLng(latitude, longitude).toString(EngineSettings::coordinateFormat.get());
    return regions.empty() ? coordinates : formatRegions(regions) + ", " + coordinates;
}

std::string formatDistanceAzimuthRegions(PointF offset, const std::string& regions) {
    std::string text = formatDistance(static_cast<float>(static_cast<int>(offset.length()))) +
                       ", " + formatAzimuth(offset.azimuth());
    // Appended as passed, unlike formatRegionsAndCoordinates, which runs its regions through
    // formatRegions first.
    if (!regions.empty())
        text += ", " + regions;
    return text;
}
