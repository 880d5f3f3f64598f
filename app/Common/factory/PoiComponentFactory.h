#pragma once

#include "app/Common/factory/TerrainComponentFactory.h"

/// Adds the points-of-interest side to the terrain components: the cloud
/// manager with the marks storage, the POI manager with its worker over the
/// root's terrain grids, the POI provider that fits the data on the device,
/// the astronomy manager whose rise and set see the real horizon, the
/// amenity switches and the peak search database's removal.
class PoiComponentFactory : public TerrainComponentFactory {
public:
    std::shared_ptr<CloudManagerInterface> createCloudManager(Main& main) override;
    /// Rise and set behind the terrain of the root's grids.
    std::shared_ptr<AstroManagerInterface> createAstroManager(Main& main) override;
    std::shared_ptr<PoiManagerInterface> createPoiManager(MainApp& app) override;
    /// The legacy provider while the data format is the legacy one, else the
    /// Mercator provider; attached to the POI manager.
    void createPoiProvider(MainApp& app) override;
    bool deleteSearchDatabase() override;
    std::string loadMetadataConfig(const std::string& path) override;
};
