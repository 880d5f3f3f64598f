/*
 * Builds the terrain side: the elevation grids, the loaders that work on them, the tile managers
 * and the download controller. The grids belong to the application root, and the elevation and
 * silhouette loaders take them from there, so both come back null when the root has none yet. The
 * current data format is mirrored in an atomic that a settings observer updates and the elevation
 * loader reads.
 */
#include "app/Common/factory/TerrainComponentFactory.h"

#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "data/DataLoaderAppTiles.h"
#include "data/DownloadControllerApp.h"
#include "data/LegacyTileManager.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/RectDataSet.h"
#include "poi/MetadataConfig.h"
#include "render/DemLoaderApp.h"
#include "render/SilhouetteLinesModel.h"
#include "ui/data/ThemePalette.h"
#include "ui/text/GlyphSet.h"
#include "ui/texture/GraphicsFormats.h"
#include "render/SilhouetteLoader.h"

// Starts the copy from the present setting, so it is right before the first change is observed.
TerrainComponentFactory::TerrainComponentFactory()
    : dataFormat_(
          std::make_shared<std::atomic<int>>(EngineSettings::dataFormat.get()._to_integral())) {
    // Settings observers are never removed: the copy is held weakly, so an
    // observer left behind by a released factory does nothing.
    std::weak_ptr<std::atomic<int>> copy = dataFormat_;
    EngineSettings::dataFormat.observe([copy](const DataFormat& format) {
        if (auto value = copy.lock())
            value->store(format._to_integral());
    });
}

std::shared_ptr<RectDataSet> TerrainComponentFactory::createTerrainGrids() {
    return std::make_shared<RectDataSet>();
}

// Without grids this returns null and leaves `components_->dem` as it was, though the application
// has already been remembered.
std::shared_ptr<DemLoaderInterface> TerrainComponentFactory::createDemLoader(MainApp& app) {
    rememberApp(app);
    DemLoaderApp::Sources sources;
    sources.data = app.terrainGrids();
    if (!sources.data)
        return {};
    // Read anew on each call, so a format set later by `createPoiProvider` reaches an existing
    // loader. The lambda shares ownership of the atomic, which also keeps the observer's weak
    // pointer valid if the loader outlives the factory.
    sources.dataFormat = [format = dataFormat_] { return format->load(); };
    sources.mercatorTileManager = app.mercatorTileManager();
    sources.legacyTileManager = app.legacyTileManager();
    auto loader = std::make_shared<DemLoaderApp>(std::move(sources));
    components_->dem = loader.get();
    return loader;
}

std::shared_ptr<DataLoader> TerrainComponentFactory::createDataLoader(MainApp& app) {
    rememberApp(app);
    return std::make_shared<DataLoaderAppTiles>(app);
}

std::shared_ptr<SilhouetteModel> TerrainComponentFactory::createSilhouetteModel() {
    return SilhouetteLinesModel::makeModel();
}

// Needs both the grids and a model, and returns null otherwise.
std::shared_ptr<SilhouetteLoaderInterface> TerrainComponentFactory::createSilhouetteLoader(
    Main& main, std::shared_ptr<SilhouetteModel> model) {
    auto grids = main.terrainGrids();
    if (!grids || !model)
        return {};
    auto loader = std::make_shared<SilhouetteLoader>(std::move(grids), std::move(model));
    // Lets `attachSilhouetteLoader` recognise its own loader without keeping it alive. A second
    // call replaces the first, so only the latest loader can be attached.
    silhouetteLoader_ = loader;
    return loader;
}

// Passes the function itself, not its present answer, so the manager can ask again after the
// amenity switches change.
std::shared_ptr<MercatorTileManagerOffline> TerrainComponentFactory::createMercatorTileManager() {
    // Amenity tiles are kept, and their store made, while a category shows.
    return std::make_shared<MercatorTileManagerOfflineApp>(&MetadataConfig::anyAmenityShown);
}

// The manager takes nothing from `app`, which is only remembered here.
std::shared_ptr<LegacyTileManager> TerrainComponentFactory::createLegacyTileManager(MainApp& app) {
    rememberApp(app);
    return std::make_shared<LegacyTileManagerApp>();
}

bool TerrainComponentFactory::isElevationMissing(MercatorTileManagerOffline& manager,
                                                 const ViewPoint& viewPoint) {
    return manager.isElevationMissing(viewPoint);
}

std::shared_ptr<DownloadControllerInterface> TerrainComponentFactory::createDownloadController(
    Main& main, bool debug) {
    auto controller = std::make_shared<DownloadControllerApp>(main, debug);
    components_->downloadController = controller.get();
    return controller;
}

std::shared_ptr<ThemeColoursInterface> TerrainComponentFactory::createThemeColours() {
    return std::make_shared<ThemeColours>();
}

std::shared_ptr<GraphicsFormatsInterface> TerrainComponentFactory::createGraphicsFormats() {
    return std::make_shared<GraphicsFormats>();
}

// `AppComponentFactory` overrides this and `createThemeColours`, so a change made only here does
// not reach that factory.
std::shared_ptr<GlyphSet> TerrainComponentFactory::createGlyphSet(bool withDefaultCharacters) {
    return std::make_shared<GlyphSet>(withDefaultCharacters);
}
