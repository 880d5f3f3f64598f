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
    /// With legacy files on the device the data format becomes the legacy
    /// one and the legacy provider is attached to the POI manager, without
    /// them the Mercator format and provider; a provider already attached
    /// for an unchanged format is kept.
    void createPoiProvider(MainApp& app) override;
    bool deleteSearchDatabase() override;
    std::string loadMetadataConfig(const std::string& path) override;
};
