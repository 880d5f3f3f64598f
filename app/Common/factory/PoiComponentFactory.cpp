#include "app/Common/factory/PoiComponentFactory.h"

#include <vector>

#include "astro/AstroManager.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "data/GridAccess.h"
#include "data/MercatorTileUpdateJob.h"
#include "data/RectDataSet.h"
#include "poi/CloudManagerApp.h"
#include "poi/MetadataConfig.h"
#include "poi/POIManagerApp.h"
#include "poi/POIProviderApp.h"
#include "poi/SearchDBAdapter.h"
#include "poi/VisibilityChecker.h"

namespace {

/// The astronomy worker's horizon: its own checker over the grids, which it
/// keeps alive while the astronomy manager may ask.
class TerrainHorizon final : public HorizonTest {
public:
    explicit TerrainHorizon(std::shared_ptr<RectDataSet> grids)
        : grids_(std::move(grids)), checker_(grids_.get()) {}
    bool isHidden(double azimuth, double altitude, const PointF& observer, float height) override {
        // Read only grids no reload is writing; while one is, the body
        // counts as above the horizon, as before any terrain had loaded.
        std::vector<GridReadGuard> reading;
        for (const auto& dem : grids_->dems) {
            reading.push_back(dem->tryReadGuard());
            if (!reading.back().owns_lock())
                return false;
        }
        return checker_.isHidden(azimuth, altitude, observer, height);
    }

private:
    std::shared_ptr<RectDataSet> grids_;
    AstroVisibilityChecker checker_;
};

}  // namespace

std::shared_ptr<CloudManagerInterface> PoiComponentFactory::createCloudManager(Main&) {
    auto cloud = std::make_shared<CloudManagerApp>();
    components_->cloud = cloud.get();
    return cloud;
}

std::shared_ptr<AstroManagerInterface> PoiComponentFactory::createAstroManager(Main& main) {
    const auto grids = main.terrainGrids();
    auto astro =
        AstroManager::create(main, grids ? std::make_shared<TerrainHorizon>(grids) : nullptr);
    components_->astro = astro.get();
    return astro;
}

std::shared_ptr<PoiManagerInterface> PoiComponentFactory::createPoiManager(MainApp& app) {
    rememberApp(app);
    auto pois = std::make_shared<POIManagerApp>(app.terrainGrids().get(), components_->cloud);
    components_->pois = pois.get();
    return pois;
}

void PoiComponentFactory::createPoiProvider(MainApp& app) {
    // Legacy files on the device are read as they are until the user has
    // them replaced by Mercator tiles; the format also tells the elevation
    // loader which of the two to read.
    const bool legacy = shouldMigrateData();
    const DataFormat format = legacy ? DataFormat::LegacyTiles : DataFormat::MercatorTiles;
    const bool unchanged = EngineSettings::dataFormat.get() == format;
    EngineSettings::dataFormat.set(format);
    auto* manager = components_->pois;
    if (!manager || (unchanged && manager->poiProvider()))
        return;
    const RectDataSet* grids = app.terrainGrids().get();
    if (legacy)
        manager->attachProvider(
            std::make_shared<POIProviderAppLegacyTiles>(grids, app.legacyTileManager()));
    else
        manager->attachProvider(
            std::make_shared<POIProviderAppMercatorTiles>(grids, app.mercatorTileManager()));
}

bool PoiComponentFactory::deleteSearchDatabase() {
    return SearchDBAdapter::deleteDatabase();
}

std::string PoiComponentFactory::loadMetadataConfig(const std::string& path) {
    MetadataConfig::load(path);
    return MetadataConfig::toString();
}
