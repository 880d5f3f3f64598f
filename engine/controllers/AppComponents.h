#pragma once

class AstroManager;
class CameraControllerApp;
class CloudManagerApp;
class DemLoader;
class DemoController;
class DownloadController;
class FirstStartupController;
class GraphicsContext;
class HintController;
class LiveController;
class LocationController;
class MainApp;
class MapTextureManager;
class MotionController;
class POIManagerApp;
class PopupController;
class ScreenController;
class SnapshotController;
namespace map {
class MapTileLoaderOfflineApp;
}

/// The application's components as the classes they are. The engine root
/// holds them through the small interfaces of the core; the application's
/// factory fills this set as it creates them, and hands it to the screen
/// controllers, the location, motion, camera and first-start controllers, the
/// demo engine and the shells' bridge at construction, so that they reach the
/// real classes without asking the root. The root owns every component: the set only
/// points at them. A member stays null when the factory made no such
/// component (a test's factory that leaves it out, or a root without
/// terrain grids).
struct AppComponents {
    /// The root the components were made for.
    MainApp* app = nullptr;
    GraphicsContext* graphics = nullptr;
    AstroManager* astro = nullptr;
    CloudManagerApp* cloud = nullptr;
    POIManagerApp* pois = nullptr;
    DemLoader* dem = nullptr;
    MapTextureManager* mapTextures = nullptr;
    /// The vector map's loader under the map textures.
    map::MapTileLoaderOfflineApp* mapTiles = nullptr;
    CameraControllerApp* camera = nullptr;
    LocationController* location = nullptr;
    MotionController* motion = nullptr;
    PopupController* popups = nullptr;
    HintController* hints = nullptr;
    FirstStartupController* firstStartup = nullptr;
    DemoController* demo = nullptr;
    /// The live and the photo screen, made when first shown (null before).
    LiveController* live = nullptr;
    SnapshotController* snapshot = nullptr;
    /// Made on first need (see `downloads`).
    DownloadController* downloadController = nullptr;

    /// The root's download controller, made on first need; null when the
    /// factory makes none.
    DownloadController* downloads() const;
    /// The graphics context, for those that cannot work without it; throws
    /// std::invalid_argument when the set has none.
    GraphicsContext& requireGraphics() const;
    /// The screen in front, the live or the photo one; null while neither is.
    ScreenController* activeScreen() const;
};
