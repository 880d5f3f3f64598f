/*
 * Copies a viewpoint between the shell's type and the bridge's, in both directions and with the
 * same nine fields. A field added to one function has to be added to the other, or it is lost on a
 * round trip.
 */
#include "ScreenViewPoints.h"

ViewPoint_Bridge toBridge(const shell::ViewPoint& viewpoint) {
    ViewPoint_Bridge bridge;
    bridge.setLatitude(viewpoint.latitude);
    bridge.setLongitude(viewpoint.longitude);
    bridge.setName(viewpoint.name);
    bridge.setElevation(viewpoint.elevation);
    bridge.setElevationOffset(viewpoint.elevationOffset);
    bridge.setHorizaccuracy(viewpoint.horizaccuracy);
    bridge.setSource(viewpoint.source);
    bridge.setGpsaltitude(viewpoint.gpsaltitude);
    bridge.setVertaccuracy(viewpoint.vertaccuracy);
    return bridge;
}

shell::ViewPoint fromBridge(const ViewPoint_Bridge& bridge) {
    shell::ViewPoint viewpoint;
    viewpoint.latitude = bridge.latitude();
    viewpoint.longitude = bridge.longitude();
    // The bridge's name is optional; a missing one arrives as an empty string, so the shell side
    // cannot tell the two apart.
    viewpoint.name = bridge.name().value_or("");
    viewpoint.elevation = bridge.elevation();
    viewpoint.elevationOffset = bridge.elevationOffset();
    viewpoint.horizaccuracy = bridge.horizaccuracy();
    viewpoint.source = static_cast<std::uint32_t>(bridge.source());
    viewpoint.gpsaltitude = bridge.gpsaltitude();
    viewpoint.vertaccuracy = bridge.vertaccuracy();
    return viewpoint;
}
