#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/Capture.h"
#include "core/DataLoader.h"
#include "core/LatLng.h"
#include "core/ObserverList.h"

// The engine root holds the components of the subsystems above the core
// through the small interfaces below: each names only what the root itself
// calls. The subsystems implement them, and a `ComponentFactory` from the
// layer that knows every subsystem creates them for the root, in the root's
// construction order. A component the factory does not provide stays empty,
// and the root skips what it would have done with it.

class BaseController;
class CommandQueue;
class GlyphSet;
class LegacyTileManager;
class Main;
class MainApp;
class MercatorTileManagerOffline;
class POI;
class POIMark;
class RectDataSet;
class SilhouetteModel;
class TextRenderer;
class TimeZoneProvider;
class ViewPoint;
struct AziAlt;

/// Receives the characters the labels around a place need (the label
/// atlas's glyph set adds them).
using CharsetSink = std::function<void(std::string_view text)>;
/// Hands the name characters of the points of interest around a place to a
/// sink; empty while no source of names is attached.
using CharsetSource = std::function<void(const LatLng& position, const CharsetSink& glyphs)>;

/// What the frame cycle needs of a screen's panorama renderer.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    /// Resets the frame timing and asks for a redraw (on a screen switch).
    virtual void resetFrame() = 0;
    /// Sets the dirty flag and asks for three more frames.
    virtual void requestRedraw() = 0;
    /// Draws the frame when needed; true when it drew (the frame is then
    /// submitted).
    virtual bool draw() = 0;
};

/// Renderers, textures and atlases.
class GraphicsContextInterface {
public:
    virtual ~GraphicsContextInterface() = default;
    virtual void init(const std::string& resourcePath) = 0;
    virtual void release() = 0;
    virtual bool isInitialized() const = 0;
    virtual bool hasTextRenderer() const = 0;
    virtual bool hasLabelTexture() const = 0;
    virtual bool labelTextureHasGlyphs() const = 0;
    /// Builds the label character set and asks the shell for a label-texture
    /// redraw.
    virtual void buildLabelCharset() = 0;
    /// Collects the characters the labels around the position need (names
    /// from the source, which may be empty, and the extra glyphs) and
    /// regenerates the label texture through the command queue when the set
    /// changed.
    virtual void updateLabelCharset(const LatLng& position, const CharsetSource& names,
                                    const GlyphSet& extra, CommandQueue& commands) = 0;
    virtual std::shared_ptr<TextRenderer> textRenderer() const = 0;
    /// Turns a finished screen capture into the texture of the screen fade.
    virtual void setCaptureTexture(std::shared_ptr<CaptureData> capture) = 0;
};

/// The widget toolkit's semantic colours: one light/dark blend for all of
/// them; one of them clears the composition view.
class ThemeColoursInterface {
public:
    virtual ~ThemeColoursInterface() = default;
    /// 0 light .. 1 dark.
    virtual void setBlend(float blend) = 0;
    /// The clear colour of view 11 at the current blend (0xRRGGBBAA).
    virtual std::uint32_t clearColour() const = 0;
};

/// The drawing layer's choice of frame-buffer formats for this GPU.
class GraphicsFormatsInterface {
public:
    virtual ~GraphicsFormatsInterface() = default;
    /// Chooses the depth format of the frame buffers once and remembers
    /// whether it is better than 16-bit depth; true when it is.
    virtual bool recordDepthFormat() = 0;
    /// The multi-line report of the chosen formats ("formats:\nfb: ...").
    virtual std::string formatsReport() = 0;
};

class LocationControllerInterface {
public:
    virtual ~LocationControllerInterface() = default;
    virtual bool isActive() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void update(double seconds) = 0;
};

class MotionControllerInterface {
public:
    virtual ~MotionControllerInterface() = default;
    virtual void update(double seconds) = 0;
    /// Clears the active flag and tells the observers false.
    virtual void pauseSensors() = 0;
};

/// The cloud manager with its marks storage.
class CloudManagerInterface {
public:
    virtual ~CloudManagerInterface() = default;
    /// Fired (possibly on a worker) when the marks storage opened.
    virtual ObserverList<bool>& localStorageReadyListeners() = 0;
    /// Fired after a new login and after a cloud sync.
    virtual ObserverList<int>& marksChangedListeners() = 0;
    /// Fired on the engine thread by the marks storage.
    virtual ObserverList<std::shared_ptr<POIMark>>& markCreatedOrUpdatedListeners() = 0;
    virtual ObserverList<std::shared_ptr<POI>>& markPoiAddedListeners() = 0;
    /// Whether the mark is active (its position then feeds the tile data).
    virtual bool isMarkActive(const POIMark& mark) const = 0;
    virtual std::string markObjectId(const POIMark& mark) const = 0;
};

class AstroManagerInterface {
public:
    virtual ~AstroManagerInterface() = default;
    virtual void update(double seconds) = 0;
    /// The next update takes the current time again.
    virtual void forceNowRefresh() = 0;
};

class DemoControllerInterface : public CaptureCallback {
public:
    virtual void update(double seconds) = 0;
    virtual bool isRunning() const = 0;
};

class PopupControllerInterface {
public:
    virtual ~PopupControllerInterface() = default;
    virtual void showMessage(const std::string& text, float seconds) = 0;
};

class HintControllerInterface {
public:
    virtual ~HintControllerInterface() = default;
    virtual void update(double seconds) = 0;
    virtual void hideHint() = 0;
};

class SilhouetteLoaderInterface {
public:
    virtual ~SilhouetteLoaderInterface() = default;
    /// Fired on the loader's worker when a calculation finished.
    virtual ObserverList<int>& finishedListeners() = 0;
};

/// The elevation loader.
class DemLoaderInterface {
public:
    virtual ~DemLoaderInterface() = default;
    virtual ObserverList<int>& demChangedHandlers() = 0;
    virtual ObserverList<std::exception_ptr>& errorHandlers() = 0;
    virtual ObserverList<AziAlt>& shadowsChangedHandlers() = 0;
    virtual void invalidateShadows() = 0;
};

class PoiManagerInterface {
public:
    virtual ~PoiManagerInterface() = default;
    virtual ObserverList<int>& poisLoadedListeners() = 0;
    virtual ObserverList<int>& marksStageListeners() = 0;
    virtual ObserverList<float>& closestPoiListeners() = 0;
    /// Raises the elevation-ready request and wakes the worker.
    virtual void requestElevationReady() = 0;
    virtual void addPoi(std::shared_ptr<POI> poi) = 0;
    /// The name characters of the POI provider last handed to the manager;
    /// empty while there is none.
    virtual CharsetSource nameCharset() const = 0;
    /// Through the mark manager: adds the characters of the users' edited
    /// mark names within 3 degrees of the position to the set; true when
    /// that changed the set.
    virtual bool addMarkNameGlyphsNear(const LatLng& position, GlyphSet& glyphs) = 0;
};

class CameraControllerInterface {
public:
    virtual ~CameraControllerInterface() = default;
    virtual bool isCapturing() const = 0;
    /// Asks the shell to start (or resume) the camera; false when it cannot.
    virtual bool startCamera() = 0;
    virtual void stopCapture() = 0;
    virtual void resumeCapture() = 0;
    virtual void releaseCamera() = 0;
    virtual void setLiveController(std::shared_ptr<BaseController> controller) = 0;
    virtual void resize(std::int32_t width, std::int32_t height) = 0;
    virtual void update(double seconds) = 0;
};

class MapTileLoaderInterface {
public:
    virtual ~MapTileLoaderInterface() = default;
    virtual void start() = 0;
    /// Drops all pending tile requests.
    virtual void dropAll() = 0;
};

class MapTextureManagerInterface {
public:
    virtual ~MapTextureManagerInterface() = default;
    /// Per-frame step; true when the map textures changed.
    virtual bool step(int maxTiles, double seconds) = 0;
    virtual void dropAllTextures() = 0;
    virtual void setMapTileLoaderContext(std::shared_ptr<TextRenderer> textRenderer) = 0;
};

class FirstStartupControllerInterface {
public:
    virtual ~FirstStartupControllerInterface() = default;
    virtual void update(double seconds) = 0;
};

/// The download controller, and the Mercator tile jobs the root asks of it.
/// A job replaces the controller's current one; the manager is the root's
/// Mercator tile manager, the callback the active screen controller (it hears
/// of the job's question, progress and end; may be null), and the flag lets
/// the job start without asking the user first. A controller that builds no
/// tile jobs ignores the requests.
class DownloadControllerInterface {
public:
    virtual ~DownloadControllerInterface() = default;
    virtual bool isDownloading() const = 0;
    /// Starts the last download again when it ended without its data;
    /// false when there is none to start.
    virtual bool retryFailedDownload() { return false; }

    /// Downloads the missing tiles of the zoom-8 offline areas within
    /// `radius` areas of the viewpoint (0 its own area, 1 the 3 x 3 block).
    virtual void addTileDownloadJobAround(std::shared_ptr<MercatorTileManagerOffline> manager,
                                          int radius, BaseController* callback,
                                          std::shared_ptr<ViewPoint> viewPoint,
                                          bool startWithoutQuestion) {
        (void)manager, (void)radius, (void)callback, (void)viewPoint, (void)startWithoutQuestion;
    }
    /// Checks every tile of the installed offline areas for a newer version
    /// (the kinds kept on the device) and fetches those that changed.
    virtual void addTileUpdateJobForInstalledAreas(
        std::shared_ptr<MercatorTileManagerOffline> manager, BaseController* callback,
        std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion) {
        (void)manager, (void)callback, (void)viewPoint, (void)startWithoutQuestion;
    }
    /// Moves from legacy data to Mercator tiles: fetches the tiles of the
    /// offline areas within `radius` of the viewpoint (the kinds kept).
    virtual void addTileMigrateJobAround(std::shared_ptr<MercatorTileManagerOffline> manager,
                                         int radius, BaseController* callback,
                                         std::shared_ptr<ViewPoint> viewPoint,
                                         bool startWithoutQuestion) {
        (void)manager, (void)radius, (void)callback, (void)viewPoint, (void)startWithoutQuestion;
    }
};

/// The time-zone provider: handed to the astronomy manager as is; the root
/// only has it load its data.
struct TimeZoneComponent {
    std::shared_ptr<TimeZoneProvider> provider;
    std::function<void(const std::string& path)> load;
};

/// Creates the components of the subsystems above the core for the engine
/// root. Each operation is called once, in the root's construction order;
/// the defaults provide nothing.
class ComponentFactory {
public:
    virtual ~ComponentFactory() = default;

    /// The widget toolkit's semantic colours (process-wide).
    virtual std::shared_ptr<ThemeColoursInterface> createThemeColours() { return {}; }
    /// The drawing layer's format choice; asked once when graphics start.
    virtual std::shared_ptr<GraphicsFormatsInterface> createGraphicsFormats() { return {}; }

    // Members of Main, in construction order.
    virtual std::shared_ptr<RectDataSet> createTerrainGrids() { return {}; }
    virtual std::shared_ptr<GraphicsContextInterface> createGraphicsContext(Main&) { return {}; }
    virtual std::shared_ptr<LocationControllerInterface> createLocationController(Main&) {
        return {};
    }
    virtual std::shared_ptr<MotionControllerInterface> createMotionController(Main&) { return {}; }
    virtual std::shared_ptr<CloudManagerInterface> createCloudManager(Main&) { return {}; }
    virtual std::shared_ptr<AstroManagerInterface> createAstroManager(Main&) { return {}; }
    virtual std::shared_ptr<DemoControllerInterface> createDemoController(Main&) { return {}; }
    virtual std::shared_ptr<PopupControllerInterface> createPopupController(Main&) { return {}; }
    virtual std::shared_ptr<HintControllerInterface> createHintController(Main&) { return {}; }

    // Created on first use.
    virtual std::shared_ptr<BaseController> createLiveController(Main&) { return {}; }
    virtual std::shared_ptr<BaseController> createSnapshotController(Main&) { return {}; }
    /// Writes the first sidecar of an imported photo (angles in radians;
    /// `viewpoint` may be empty); false when none was written.
    virtual bool createImportedImageMetadata(const std::string& imagePath,
                                             const std::string& sidecarPath,
                                             std::shared_ptr<ViewPoint> viewpoint,
                                             float defaultFieldOfView, float azimuth,
                                             float altitude) {
        (void)imagePath, (void)sidecarPath, (void)viewpoint, (void)defaultFieldOfView,
            (void)azimuth, (void)altitude;
        return false;
    }
    virtual std::shared_ptr<SilhouetteModel> createSilhouetteModel();
    virtual std::shared_ptr<SilhouetteLoaderInterface> createSilhouetteLoader(
        Main&, std::shared_ptr<SilhouetteModel>) {
        return {};
    }
    /// Hands the silhouette loader to the graphics context.
    virtual void attachSilhouetteLoader(GraphicsContextInterface&,
                                        std::shared_ptr<SilhouetteLoaderInterface>) {}
    virtual std::shared_ptr<DataLoader> createDataLoader(MainApp&) { return {}; }
    virtual std::shared_ptr<DownloadControllerInterface> createDownloadController(Main&,
                                                                                  bool debug) {
        (void)debug;
        return {};
    }

    // Members of MainApp, in construction order.
    virtual std::shared_ptr<CameraControllerInterface> createCameraController(MainApp&) {
        return {};
    }
    virtual std::shared_ptr<DemLoaderInterface> createDemLoader(MainApp&) { return {}; }
    virtual std::shared_ptr<PoiManagerInterface> createPoiManager(MainApp&) { return {}; }
    virtual std::shared_ptr<MapTileLoaderInterface> createMapTileLoader(MainApp&) { return {}; }
    virtual std::shared_ptr<MapTextureManagerInterface> createMapTextureManager(
        MainApp&, std::shared_ptr<MapTileLoaderInterface>) {
        return {};
    }
    virtual TimeZoneComponent createTimeZoneProvider() { return {}; }
    /// The shared manager of the Mercator tile stores (created on first
    /// request).
    virtual std::shared_ptr<MercatorTileManagerOffline> createMercatorTileManager() { return {}; }
    /// The legacy tile manager (created on first request).
    virtual std::shared_ptr<LegacyTileManager> createLegacyTileManager(MainApp&) { return {}; }
    /// Whether elevation tiles near the viewpoint are missing from the
    /// manager's store; the root holds the manager without knowing it.
    virtual bool isElevationMissing(MercatorTileManagerOffline& manager,
                                    const ViewPoint& viewPoint) {
        (void)manager, (void)viewPoint;
        return false;
    }
    virtual std::shared_ptr<FirstStartupControllerInterface> createFirstStartupController(
        MainApp&) {
        return {};
    }

    /// Chooses the POI provider for the data on the device (legacy or
    /// Mercator tiles), sets the data format and hands the provider to the
    /// POI manager.
    virtual void createPoiProvider(MainApp&) {}

    /// A glyph set of the widget toolkit, with its default characters when
    /// asked; the engine only hands it between the mark manager and the label
    /// texture.
    virtual std::shared_ptr<GlyphSet> createGlyphSet(bool withDefaultCharacters) {
        (void)withDefaultCharacters;
        return {};
    }

    /// Removes the POI search database file, so that it is rebuilt from the
    /// new data; true when a file was removed.
    virtual bool deleteSearchDatabase() { return false; }

    /// The local tile directory the shell creates before the engine starts.
    virtual std::string localTilesDirectory() { return {}; }

    /// Loads the amenity display settings from the path and returns their
    /// text for the log (empty when there are none).
    virtual std::string loadMetadataConfig(const std::string& path) {
        (void)path;
        return {};
    }
};
