#pragma once

#include <memory>
#include <string>

#include "app/Common/factory/PoiComponentFactory.h"

/// Creates every component the engine root holds: the terrain and
/// points-of-interest sides (from `PoiComponentFactory`), the graphics
/// context with the panorama's GPU objects, the time-zone provider, the map
/// textures, the live and photo screen controllers (whose questions, alerts
/// and pop-ups show on the screens' widget trees), the demo controller and
/// the pop-up and hint controllers over those trees.
class AppComponentFactory : public PoiComponentFactory {
public:
    AppComponentFactory();

    std::shared_ptr<ThemeColoursInterface> createThemeColours() override;
    std::shared_ptr<GraphicsContextInterface> createGraphicsContext(Main& main) override;
    TimeZoneComponent createTimeZoneProvider() override;
    std::shared_ptr<MapTextureManagerInterface> createMapTextureManager(
        MainApp& app, std::shared_ptr<MapTileLoaderInterface> loader) override;
    std::shared_ptr<BaseController> createLiveController(Main& main) override;
    std::shared_ptr<DemoControllerInterface> createDemoController(Main& main) override;
    std::shared_ptr<PopupControllerInterface> createPopupController(Main& main) override;
    std::shared_ptr<HintControllerInterface> createHintController(Main& main) override;
    std::shared_ptr<BaseController> createSnapshotController(Main& main) override;
    bool createImportedImageMetadata(const std::string& imagePath, const std::string& sidecarPath,
                                     std::shared_ptr<ViewPoint> viewpoint, float defaultFieldOfView,
                                     float azimuth, float altitude) override;
    std::shared_ptr<LocationControllerInterface> createLocationController(Main& main) override;
    std::shared_ptr<MotionControllerInterface> createMotionController(Main& main) override;
    std::shared_ptr<CameraControllerInterface> createCameraController(MainApp& app) override;
    std::shared_ptr<FirstStartupControllerInterface> createFirstStartupController(
        MainApp& app) override;
    void attachSilhouetteLoader(GraphicsContextInterface& graphics,
                                std::shared_ptr<SilhouetteLoaderInterface> loader) override;
    std::shared_ptr<GlyphSet> createGlyphSet(bool withDefaultCharacters) override;

    /// The map style the vector map is drawn with: the installed one among
    /// the resources (`resourcePath`), else a copy in the application
    /// directory; empty when there is neither.
    static std::string mapStylePath(const std::string& resourcePath);

private:
    /// Whether `main` is the application root the components were made for,
    /// with its graphics context.
    bool madeFor(const Main& main) const;
};
