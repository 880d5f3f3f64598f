#include "app/Common/factory/AppComponentFactory.h"

#include "astro/AstroManager.h"
#include "astro/TimeZoneProviderApp.h"
#include "controllers/FirstStartupController.h"
#include "controllers/LiveController.h"
#include "controllers/LocationController.h"
#include "controllers/SnapshotController.h"
#include "core/MainApp.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/MapTexture.h"
#include "render/SilhouetteLoader.h"
#include "ui/data/ThemePalette.h"
#include "ui/text/GlyphSet.h"

AppComponentFactory::AppComponentFactory() = default;

std::shared_ptr<ThemeColoursInterface> AppComponentFactory::createThemeColours() {
    return std::make_shared<ThemeColours>();
}

std::shared_ptr<GraphicsContextInterface> AppComponentFactory::createGraphicsContext(Main& main) {
    // The screen's terrain target and the captures are the renderer's frame
    // buffers (a G-buffer where the device allows).
    installFrameBufferFactory();
    return std::make_shared<GraphicsContext>(main.terrainGrids(), main.commandQueue());
}

TimeZoneComponent AppComponentFactory::createTimeZoneProvider() {
    auto provider = std::make_shared<TimeZoneProviderApp>();
    TimeZoneComponent component;
    component.provider = provider;
    component.load = [provider](const std::string& path) { provider->load(path); };
    return component;
}

std::shared_ptr<MapTextureManagerInterface> AppComponentFactory::createMapTextureManager(
    MainApp&, std::shared_ptr<MapTileLoaderInterface>) {
    // No vector map renderer is attached yet: the terrain shows its fallback.
    return std::make_shared<MapTextureManager>(nullptr);
}

std::shared_ptr<BaseController> AppComponentFactory::createLiveController(Main& main) {
    auto* graphics = dynamic_cast<GraphicsContext*>(main.graphicsContext());
    auto* app = dynamic_cast<MainApp*>(&main);
    if (!graphics || !app)
        return {};
    return std::make_shared<LiveController>(*app, *graphics,
                                            dynamic_cast<AstroManager*>(main.astroManager()));
}

std::shared_ptr<BaseController> AppComponentFactory::createSnapshotController(Main& main) {
    auto* graphics = dynamic_cast<GraphicsContext*>(main.graphicsContext());
    auto* app = dynamic_cast<MainApp*>(&main);
    if (!graphics || !app)
        return {};
    return std::make_shared<SnapshotController>(*app, *graphics,
                                                dynamic_cast<AstroManager*>(main.astroManager()));
}

bool AppComponentFactory::createImportedImageMetadata(const std::string& imagePath,
                                                      const std::string& sidecarPath,
                                                      std::shared_ptr<ViewPoint> viewpoint,
                                                      float defaultFieldOfView, float azimuth,
                                                      float altitude) {
    return SnapshotController::importImage(imagePath, sidecarPath, std::move(viewpoint),
                                           defaultFieldOfView, azimuth, altitude);
}

std::shared_ptr<LocationControllerInterface> AppComponentFactory::createLocationController(
    Main& main) {
    return std::make_shared<LocationController>(main);
}

std::shared_ptr<FirstStartupControllerInterface> AppComponentFactory::createFirstStartupController(
    MainApp& app) {
    return std::make_shared<FirstStartupController>(app);
}

void AppComponentFactory::attachSilhouetteLoader(
    GraphicsContextInterface& graphics, std::shared_ptr<SilhouetteLoaderInterface> loader) {
    if (auto* context = dynamic_cast<GraphicsContext*>(&graphics))
        context->setSilhouetteLoader(std::dynamic_pointer_cast<SilhouetteLoader>(loader));
}

std::shared_ptr<GlyphSet> AppComponentFactory::createGlyphSet(bool withDefaultCharacters) {
    return std::make_shared<GlyphSet>(withDefaultCharacters);
}
