/*
 * Builds the label and the GPS altitude text of a viewpoint and keeps both until something they
 * depend on changes. Name and elevation are copied from the viewpoint, so the setters here alter
 * the copies and leave the viewpoint itself untouched. Both text methods return references to
 * member strings, whose content a later call can replace.
 */
#include "core/ViewpointInfo.h"

#include <cmath>

#include "core/DataLoader.h"
#include "core/EngineSettings.h"
#include "core/UnitTexts.h"
#include "core/ViewPoint.h"

namespace {

const char* const kLeftToRightMark = "\u200e";

/// Nearest whole metre, halves away from zero.
int roundMetres(float metres) { return static_cast<int>(std::lround(metres)); }

}  // namespace

void ViewpointInfo::setViewpoint(std::shared_ptr<ViewPoint> viewpoint,
                                 std::shared_ptr<DataLoader> dataLoader,
                                 const WorldMeters& destination) {
    viewpoint_ = std::move(viewpoint);
    name_.clear();
    // An unnamed viewpoint carries its coordinates as its name; leaving name_ empty instead lets
    // the label write them in the format set when it is built.
    hasName_ = viewpoint_ && viewpoint_->hasName();
    if (hasName_)
        name_ = viewpoint_->name();
    elevation_ = viewpoint_ ? viewpoint_->elevation() : 0.0f;
    destination_ = destination;
    dataLoader_ = std::move(dataLoader);
    clearTexts();
}

void ViewpointInfo::setName(const std::string& name) {
    if (name == name_)
        return;
    name_ = name;
    clearTexts();
}

void ViewpointInfo::setElevation(float metres) {
    if (metres == elevation_)
        return;
    elevation_ = metres;
    clearTexts();
}

// An empty text means "build again". Name, elevation and destination are not among the values
// labelText compares, so a change to them has to come through here.
void ViewpointInfo::clearTexts() {
    labelText_.clear();
    altitudeText_.clear();
}

std::string ViewpointInfo::coordinatesText() const {
    if (!viewpoint_)
        return {};
    return viewpoint_->latLng().toString(EngineSettings::coordinateFormat);
}

const std::string& ViewpointInfo::labelText(int mode, const WorldMeters& cameraPosition,
                                            float terrain, float eyeOffset) {
    if (!labelText_.empty() && mode == cachedMode_ && cameraPosition == cachedPosition_ &&
        terrain == cachedTerrain_ && eyeOffset == cachedEyeOffset_)
        return labelText_;
    // Leaves the cached label alone, so returning to the earlier mode with the same values reuses
    // it.
    if (mode == 0)
        return empty_;
    std::string text;
    if (mode == 2) {
        if (dataLoader_) {
            const WorldMeters at(destination_.y + cameraPosition.y,
                                 destination_.x + cameraPosition.x);
            // The sum is rounded, not its parts: 500.4 + 2.4 gives 503, not 502.
            text = metersToLatLng(at).toString(EngineSettings::coordinateFormat) + " " +
                   formatHeight(roundMetres(terrain + eyeOffset));
        }
    } else {
        text = !name_.empty() ? name_ : coordinatesText();
        text += kLeftToRightMark;
        // The viewpoint's own elevation wins over the terrain's; when neither is above zero, no
        // height is shown.
        if (elevation_ > 0)
            text += " " + formatHeight(roundMetres(elevation_));
        else if (terrain > 0)
            text += " " + formatHeight(roundMetres(terrain));
        // The default eye height of 2 m adds nothing, while 10.4 adds "+10 m" in metric units.
        if (eyeOffset > 2)
            text += " +" + formatHeight(roundMetres(eyeOffset));
    }
    labelText_ = std::move(text);
    cachedMode_ = mode;
    cachedPosition_ = cameraPosition;
    cachedTerrain_ = terrain;
    cachedEyeOffset_ = eyeOffset;
    return labelText_;
}

const std::string& ViewpointInfo::gpsAltitudeText() {
    // Checked before the cached text, so switching the flag off hides it at once.
    if (!viewpoint_ || !showGpsAltitude.load(std::memory_order_relaxed))
        return empty_;
    // An altitude below zero, such as the initial -1, counts as unknown. 1234.5 with an accuracy
    // of 7.6 reads "1235m (±8m)", in metres whatever the distance unit.
    if (altitudeText_.empty() && viewpoint_->source() == ViewPointSource::GPS &&
        viewpoint_->gpsAltitude() >= 0)
        altitudeText_ = std::to_string(roundMetres(viewpoint_->gpsAltitude())) + "m (±" +
                        std::to_string(roundMetres(viewpoint_->vertAccuracy())) + "m)";
    return altitudeText_;
}
