/*
 * Passes the calls of the photo browser and the photo import on to the bridge, each under the same
 * method name and with its arguments in the same order. The browser's ints and strings go through
 * as they are, and the bridge's answer comes straight back. Nothing is checked or cached here, so
 * an out-of-range section or item reaches the bridge as given, and a repeated question is asked
 * there again.
 */
#include "screens/BridgePhotoEngines.h"

#include "screens/ScreenViewPoints.h"

void BridgePhotoEngine::photobrowser_loadFiles(const std::string& folder) {
    bridge_.photobrowser_loadFiles(folder);
}

int BridgePhotoEngine::photobrowser_nrOfSections() { return bridge_.photobrowser_nrOfSections(); }

int BridgePhotoEngine::photobrowser_nrOfItems(int section) {
    return bridge_.photobrowser_nrOfItems(section);
}

std::optional<std::string> BridgePhotoEngine::photobrowser_sectionName(int section) {
    return bridge_.photobrowser_sectionName(section);
}

std::optional<std::string> BridgePhotoEngine::photobrowser_itemImageFilename(int section, int item) {
    return bridge_.photobrowser_itemImageFilename(section, item);
}

void BridgePhotoEngine::startLoadingSnapshot(const std::string& photo, const std::string& sidecar,
                                             bool photobrowserparent) {
    bridge_.startLoadingSnapshot(photo, sidecar, photobrowserparent);
}

void BridgePhotoEngine::reloadCurrentViewpoint() { bridge_.reloadCurrentViewpoint(); }

void BridgePhotoEngine::setViewpointName(const std::string& name) { bridge_.setViewpointName(name); }

int BridgePhotoEngine::device_maxtexturesize() { return bridge_.device_maxtexturesize(); }

void BridgePhotoEngine::createImportedImageMetadata(const std::string& photo,
                                                    const std::string& sidecar,
                                                    const shell::ViewPoint& viewpoint,
                                                    float defaultfov, float azimut, float altitude) {
    // The bridge has its own viewpoint type, so toBridge converts first; a field added to
    // shell::ViewPoint gets to the engine only if that conversion carries it over.
    bridge_.createImportedImageMetadata(photo, sidecar, toBridge(viewpoint), defaultfov, azimut,
                                        altitude);
}

bool BridgePhotoEngine::createImportedPhotoMetadata(const std::string& source, const std::string& sidecar,
                                                    const shell::ViewPoint& viewpoint, float defaultfov) {
    return bridge_.createImportedPhotoMetadata(source, sidecar, toBridge(viewpoint), defaultfov);
}
