#pragma once

#include <memory>
#include <string>

#include "core/PointF.h"
#include "core/UnitTexts.h"

class POI;

/// The texts about one point of interest, built from the unit texts.

/// Distance and azimuth from the observer, the extra eye height from which
/// the POI shows when above 2 m, and in debug mode its prominence and id.
std::string formatPoiDetails(const std::shared_ptr<POI>& poi, PointF observer);
/// The regions text and the coordinates, or the coordinates alone.
std::string formatRegionsAndCoordinates(double latitude, double longitude,
                                        const std::string& regions);
/// Distance and azimuth of a ground offset, and the regions text when there is one.
std::string formatDistanceAzimuthRegions(PointF offset, const std::string& regions);
