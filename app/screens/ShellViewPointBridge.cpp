/*
 * Copies the shell's viewpoint into a bridge value, covering the same nine fields as toBridge in
 * ScreenViewPoints.cpp, so a new field has to be added in both places.
 */
#include "screens/ShellViewPointBridge.h"

ViewPoint_Bridge toBridgeViewPoint(const shell::ViewPoint& viewpoint) {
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
