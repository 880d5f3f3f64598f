#pragma once

#include <atomic>
#include <memory>

#include "controllers/AppComponents.h"
#include "core/EngineComponents.h"

class SilhouetteLoader;

/// Creates the terrain side of the application root: the terrain grids, the
/// elevation loader on them, the silhouettes computed over them and the tile
/// data loader, the legacy tile manager and the download controller. The
/// application's own factory derives from it and adds the components of the
/// other subsystems.
///
/// Each component made is recorded, as its own class, in the application's
/// component set (`components`), which the screens and controllers receive.
///
/// The elevation loader reads the data-format setting on its own thread, so
/// the factory keeps a copy of it that the setting's observer (engine
/// thread) updates and the loader reads without a race.
class TerrainComponentFactory : public ComponentFactory {
public:
    TerrainComponentFactory();

    /// The components made so far, typed; filled as the root is built.
    std::shared_ptr<const AppComponents> components() const { return components_; }

    std::shared_ptr<RectDataSet> createTerrainGrids() override;
    /// The drawing layer's theme palette, glyph sets and format choice.
    std::shared_ptr<ThemeColoursInterface> createThemeColours() override;
    std::shared_ptr<GraphicsFormatsInterface> createGraphicsFormats() override;
    std::shared_ptr<GlyphSet> createGlyphSet(bool withDefaultCharacters) override;
    /// The elevation loader over the root's terrain grids, its shared
    /// Mercator tile manager and the legacy folders; none when the root has
    /// no grids.
    std::shared_ptr<DemLoaderInterface> createDemLoader(MainApp& app) override;
    std::shared_ptr<DataLoader> createDataLoader(MainApp& app) override;
    /// A silhouette model whose line store builds the lines the drawing uses.
    std::shared_ptr<SilhouetteModel> createSilhouetteModel() override;
    /// The silhouette worker over the root's grids; none without grids.
    std::shared_ptr<SilhouetteLoaderInterface> createSilhouetteLoader(
        Main& main, std::shared_ptr<SilhouetteModel> model) override;
    /// The application's Mercator tile manager; amenity tiles are not kept
    /// until the metadata configuration (above this library) is wired in.
    std::shared_ptr<MercatorTileManagerOffline> createMercatorTileManager() override;
    /// The legacy tile manager over the legacy folders.
    std::shared_ptr<LegacyTileManager> createLegacyTileManager(MainApp& app) override;
    bool isElevationMissing(MercatorTileManagerOffline& manager,
                            const ViewPoint& viewPoint) override;
    /// The root's download controller: reports go to the active screen
    /// controller, the Mercator tile jobs are built from offline areas.
    std::shared_ptr<DownloadControllerInterface> createDownloadController(Main& main,
                                                                          bool debug) override;

protected:
    /// Records the root the components are made for.
    void rememberApp(MainApp& app) { components_->app = &app; }

    std::shared_ptr<AppComponents> components_ = std::make_shared<AppComponents>();
    /// The silhouette worker made last; the root owns it (and stops it
    /// first), so it is held weakly.
    std::weak_ptr<SilhouetteLoader> silhouetteLoader_;

private:
    std::shared_ptr<std::atomic<int>> dataFormat_;
};
