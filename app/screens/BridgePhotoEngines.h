/*
 * Declares one adapter that serves two interfaces, so the photo browser and the photo import can
 * share a single object and work on the same bridge. It keeps no state beyond the reference to
 * that bridge.
 */
#pragma once

#include "app/Common/bridge/MainController_Bridge.h"
#include "screens/PhotoBrowserModel.h"
#include "screens/PhotoImport.h"

/// The photo browser's and the import's engine calls on the bridge.
class BridgePhotoEngine final : public PhotoBrowserEngine, public PhotoImportEngine {
public:
    // The bridge is referenced, not owned: it must outlive this object and whatever screen models
    // still call through it.
    explicit BridgePhotoEngine(MainController_Bridge& bridge) : bridge_(bridge) {}

    void photobrowser_loadFiles(const std::string& folder) override;
    int photobrowser_nrOfSections() override;
    int photobrowser_nrOfItems(int section) override;
    std::optional<std::string> photobrowser_sectionName(int section) override;
    std::optional<std::string> photobrowser_itemImageFilename(int section, int item) override;
    void startLoadingSnapshot(const std::string& photo, const std::string& sidecar,
                              bool photobrowserparent) override;
    void reloadCurrentViewpoint() override;
    void setViewpointName(const std::string& name) override;

    int device_maxtexturesize() override;
    void createImportedImageMetadata(const std::string& photo, const std::string& sidecar,
                                     const shell::ViewPoint& viewpoint, float defaultfov,
                                     float azimut, float altitude) override;
    // Returns the bridge's own verdict; createImportedImageMetadata returns nothing, so its caller
    // learns of no failure through this interface.
    bool createImportedPhotoMetadata(const std::string& source, const std::string& sidecar,
                                     const shell::ViewPoint& viewpoint, float defaultfov) override;

private:
    MainController_Bridge& bridge_;
};
