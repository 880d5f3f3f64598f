#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/Common/bridge/BridgeValues.h"

class AppComponentFactory;
class BgFileReader;
class MainApp;
class OfflineDataController;
class PhotoBrowser;
struct AppComponents;

namespace bridge {
class OfflineHost;
}

/// The one object through which a shell drives the engine. It creates the
/// engine root and owns it for its whole life; every method takes its own
/// copy of the shared pointer to the root, fetches the controllers it needs
/// from the root at that call and releases everything when it returns. No
/// controller is kept in the bridge.
///
/// Texts cross as UTF-8 `std::string`s; a text that may be absent is a
/// `BridgeString`. Lookups answer fixed "nothing" values instead of failing
/// (0, -1 for a mark's dbid, false, the empty text or an absent text, as each
/// method says). Methods that act on a screen do nothing while no screen is
/// shown. Every instance method runs on the UI thread, except the cloud hooks
/// (`mark_cloud*`, `mark_shouldsync`, `stats_*`), which are serialised among
/// themselves so that a sync round may start on another thread, and the photo
/// index calls (`photobrowser_*`), which the photo browser makes from its scan.
/// A peak label as it is drawn now: its name and a point on the name that a
/// tap selects (drawable pixels).
struct BridgePeakLabel {
    std::string name;
    double x = 0.0;
    double y = 0.0;
};

/// A button of the engine's widgets as it is drawn now: its text and its
/// frame in window points.
struct BridgeButton {
    std::string text;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

/// What the open photo's labelled image shows, for its metadata: the
/// viewpoint, the capture time (UTC seconds since 1970) and the view
/// direction at its centre (degrees from north), each when known.
struct BridgePhotoFacts {
    double latitude = 0.0, longitude = 0.0;
    float elevation = 0.0f;
    std::optional<std::int64_t> takenAt;
    std::optional<double> direction;
};

/// The main sprite atlas as the engine read it: its distance field (one
/// byte a pixel, rows top first; 0.75 on a picture's edge) and where each
/// picture lies, in atlas pixels.
struct BridgeSpriteAtlas {
    struct Frame {
        int x = 0, y = 0, w = 0, h = 0;
    };
    int width = 0, height = 0;
    std::vector<std::uint8_t> field;
    std::map<std::string, Frame> frames;
};

class MainController_Bridge {
public:
    /// Creates the engine root with the application's component factory.
    MainController_Bridge();
    /// Creates the engine root with another factory (tests: an injected clock).
    /// Throws std::invalid_argument when the factory leaves out a component
    /// the bridge drives, whose calls would otherwise be lost unseen.
    explicit MainController_Bridge(std::shared_ptr<AppComponentFactory> factory);
    ~MainController_Bridge();

    MainController_Bridge(const MainController_Bridge&) = delete;
    MainController_Bridge& operator=(const MainController_Bridge&) = delete;

    // ---- members ----------------------------------------------------------------------
    double _parseLatitude() const { return parseLatitude_; }
    void set_parseLatitude(double value) { parseLatitude_ = value; }
    double _parseLongitude() const { return parseLongitude_; }
    void set_parseLongitude(double value) { parseLongitude_ = value; }

    // ---- life cycle -------------------------------------------------------------------
    void initLayout(double buttonSize, double buttonPadding);
    void renderer_viewcontroller_safeAreaInset(double top, double bottom, double left,
                                               double right);
    void initDevice(bool snapshotCapability, bool supportVertexTextures,
                    std::uint64_t totalMemory);
    /// Starts the graphics layer on the surface (size in points) once per
    /// engine; does nothing while it runs. Replaces the phone's Metal set-up.
    void setupBgfx(const BridgeSurface& surface, double width, double height, double density);
    /// Whether the graphics layer is up (after `setupBgfx`, until `releaseAll`).
    bool isBgfxInitialized();
    void initGraphicsContext(const std::string& resourcePath);
    bool isGraphicsContextInitialized();
    void renderer_loadAtlasTextures(const std::string& atlasName, const std::string& textureJson,
                                    const std::string& texturePng,
                                    const std::string& textureHintsJson,
                                    const std::string& textureHintsPng);
    /// A copy of the main atlas `renderer_loadAtlasTextures` read; empty
    /// before it, or when its picture could not be read.
    BridgeSpriteAtlas renderer_spriteAtlas();
    void renderer_mapStyle(const std::string& stylePath);
    void renderer_loadTAMTextures(const std::string& name, const std::string& tam0Png,
                                  const std::string& tam1Png);
    /// Wires the engine's workers once the graphics context is complete;
    /// false (logged) when it is not yet, so the shell retries next frame.
    bool initInfrastructure();
    bool isInfrastructureInitialized();
    void renderer_updateAndDraw(double seconds, int width, int height);
    void renderer_invalidate();
    void pause();
    void resume();
    void releaseAll();
    /// The largest texture side the graphics layer supports; 0 before `setupBgfx`.
    int device_maxtexturesize();
    /// Called after each frame the window's graphics back end draws and before
    /// it is shown, with the window's context current: the shell draws its own
    /// interface over the panorama there. An empty function removes it.
    static void renderer_setPresentHook(std::function<void()> hook);

    // ---- viewpoints and snapshots ---------------------------------------------------------
    void startLoadingViewpoint(const ViewPoint_Bridge& viewpoint);
    /// Turns the live view to azimuth and altitude (degrees) at once, as a
    /// link that names them asks; a value that is not finite keeps the
    /// view's own.
    void renderer_setViewDirection(double azimuth, double altitude);
    void startLocationRetrievingIfNeeded(double secondsSinceSaved, std::uint64_t source);
    void startLoadingCamera();
    void reloadCurrentViewpoint();
    void startLoadingSnapshot(const std::string& imagePath, const std::string& jsonPath,
                              bool photobrowserparent);
    void createImportedImageMetadata(const std::string& imagePath, const std::string& jsonPath,
                                     const ViewPoint_Bridge& viewpoint, float defaultfov,
                                     float azimut, float altitude);
    void createImportedImageMetadata(const std::string& imagePath, const std::string& jsonPath,
                                     float defaultfov);
    /// The sidecar of a photo imported from the file `sourcePath`: the
    /// direction, the lens, the capture date and (without `viewpoint`) the
    /// position are read from that file's EXIF. False when none was written.
    bool createImportedPhotoMetadata(const std::string& sourcePath, const std::string& jsonPath,
                                     const std::optional<ViewPoint_Bridge>& viewpoint,
                                     float defaultfov);
    void setViewpointName(const std::string& name);
    void setSnapshotViewpoint(const ViewPoint_Bridge& viewpoint);
    LatLng_Bridge targetViewpointCoords();
    std::string targetViewpointCoordsStr();
    std::string targetViewpointUrl();
    std::string targetViewpointUrlScheme();
    std::string targetViewpointGeoUrl();
    ViewPoint_Bridge targetViewpoint();
    float currentElevationOffset();
    /// The target viewpoint's zone against UTC now, as "UTC +1h".
    std::string localTimeOffset();
    void displayShowMe(int poiId);
    /// `positionAtOnce`: the computer's position is known without a search
    /// (a fixed position).
    void displayStartupPopup(bool positionAtOnce = false);
    void displayCompassCalibrationPopup();

    // ---- touches, gestures, command queue, label atlases ------------------------------
    bool renderer_view_pointInView(BridgePoint point);
    /// `eventSeconds`: the input event's own time (any one time base), by
    /// which a press and its release are told a tap.
    void renderer_view_handleTouchBegin(BridgePoint point,
                                        std::optional<double> eventSeconds = std::nullopt);
    void renderer_view_handleTouchMoved(BridgePoint point);
    void renderer_view_handleTouchEnded(BridgePoint point,
                                        std::optional<double> eventSeconds = std::nullopt);
    void renderer_view_handleTouchLeave(BridgePoint point);
    void renderer_view_handleMouseMoved(BridgePoint point);
    void handleScrollWheel(double a, double deltaY, double deltaZ);
    void pinchZoom(double scale, double animationduration);
    void moveViewDirectionByPixel(double deltaX, double deltaY);
    void rotateView(double angle);
    void uicontroller_closeAll();
    /// The desktop's Escape: the cancel of the dialog in front (a question
    /// without one stays); without a dialog it closes what is open over the
    /// screen, and on the photo screen with nothing open it goes back as its
    /// back button does.
    void uicontroller_escape();
    /// The desktop's Enter: presses the default button of the dialog in
    /// front; false when no dialog takes it.
    bool uicontroller_enter();
    double renderer_landscapeFOV();
    double renderer_azimut();
    bool commandQueue_isempty();
    /// The oldest command; the empty text when the queue is empty.
    std::string commandQueue_dequeue();
    /// Rasterises the screen's label atlas; the engine lays its texts out
    /// again before this returns.
    void labelTexture_draw(double scale, const std::string& debugfilename);
    /// Rasterises the atlas of an exported photo's labels; the export goes on
    /// before this returns. Nothing without a photo screen.
    void labelHiresTexture_draw(double scale);
    /// documents + "/glyphs" + a process-wide counter (0, 1, ...) + ".png".
    std::string labelTexture_debugfilename();

    // ---- sensors, device, camera ------------------------------------------------------
    bool locationController_gpsActive();
    void locationController_updateLocation(double lat, double lng, float horizprecision,
                                           float gpsaltitude, float vertprecision);
    bool motionController_compassActive();
    void motionController_sensorAttitudeChanged(std::uint64_t attitude);
    void motionController_rotationMatrix(const BridgeRotationMatrix& matrix);
    void motionController_rotationMatrixArkit(const BridgeTransform& transform);
    void device_orientation(std::uint64_t orientation);
    void device_cameraTextureFormat(std::uint64_t format);
    bool camera_initialized();
    void camera_resetinitialized();
    void camera_oninitandstartcapturing(float fieldOfView, float texturewidth,
                                        float textureheight, float maxzoom,
                                        int sensorOrientation);
    void camera_supportNativeZoom(bool supported);
    void camera_onstartcapturing();
    void camera_stopcapture();
    void camera_onstopcapturing();
    void camera_onresumecapturing();
    void camera_onrelease();
    void camera_fieldofview(float fieldOfView);
    /// A shell without a camera frames the live view as a camera of that
    /// horizontal field of view (radians, across the longer side) would.
    /// False while there is no live screen yet (nothing changed).
    bool camera_fieldofviewwithoutcamera(float fieldOfView);
    bool camera_mode_active();
    float camera_zoomfactor();
    void camera_stream_texture_update(const BridgeTexture& texture0,
                                      const BridgeTexture& texture1);
    void camera_enabledemomode();
    std::string camera_info();
    void camera_onsnapshottaken(const std::string& imagePath, float imagewidth,
                                float imageheight);

    // ---- snapshot export --------------------------------------------------------------
    void snapshot_volumebuttonpressed();
    void snapshot_loadImage(const BridgeTexture& texture, int orientation);
    void snapshot_ontexturerelease();
    void snapshot_onrenderingrelease();
    void snapshot_onreadyforexport();
    /// The exported image's first pixel byte (BGRA8, rows top first); null
    /// outside the photo screen or before an export.
    const std::uint8_t* snapshot_imageData();
    int snapshot_width();
    int snapshot_height();
    /// The open photo's facts; empty outside the photo screen or without a
    /// valid viewpoint.
    std::optional<BridgePhotoFacts> snapshot_photoFacts();
    void show_linklookup_failed();

    // ---- logging and paths (no instance or engine needed for logging) -----------------
    /// Console sink, plus a rotating file (5 MiB, 5 files) when the path is
    /// not empty; a file that cannot be opened is reported on the console and
    /// left out.
    static void setup_logging(const std::string& logFilePath);
    static void flush_loggers();
    /// The text is logged as it is, never as a format string.
    static void log_error(const std::string& text);
    static void log_warn(const std::string& text);
    static void log_info(const std::string& text);
    static void log_debug(const std::string& text);
    void init_path_names(const std::string& appDir, const std::string& documentDir,
                         const std::string& cacheDir);
    std::vector<std::string> paths_to_init();
    std::string mark_filename();

    // ---- settings, astronomy date, localisation ---------------------------------------
    void settings_theme(std::uint64_t theme);
    void settings_projection(std::uint64_t projection);
    void settings_distanceUnit(std::uint64_t unit);
    void settings_fontSize(std::uint64_t size);
    void settings_coordinateFormat(std::uint64_t format);
    void settings_showElevations(bool show);
    void settings_showSun(bool show);
    void settings_showMoon(bool show);
    void settings_showCoordinateGrid(bool show);
    /// The map's tiles are downloaded with the offline areas (a shell
    /// without an online map).
    void settings_offlineMap(bool keep);
    void settings_fovCorrection(float factor);
    float settings_fovCorrection();
    bool settings_debug();
    std::uint64_t settings_dataformat();
    void settings_versionInfo(const std::string& text);
    void settings_setCustomLocale(const std::string& locale);
    void localization_register(const std::string& key, const std::string& text);
    /// The translated text of a key; absent when the tables lack the key.
    static BridgeString localization_text(const std::string& key);
    void astro_datenow();
    /// Gregorian from 1582-10-15 on, Julian before.
    void astro_date(int year, int month, int day, int hour, int min);
    /// The hours the local times the engine shows lie ahead of UTC: the
    /// observer's zone at the astronomy date (0 without zone data).
    double astro_utcOffset();

    // ---- coordinates, history, export, status -----------------------------------------
    /// Parses a typed coordinate text; a result outside ±90 / ±180 is refused.
    /// The result (0, 0 after a failure) is kept for the two readers below.
    bool parseCoords(const std::string& text);
    double parseCoordsResultLat();
    double parseCoordsResultLng();
    int viewpointHistoryCount();
    ViewPoint_Bridge viewpointHistory(int index);
    /// 1 GPX, 2 KML, 3 GeoJSON; any other format leaves an empty file.
    void exportMarksToFile(const std::string& path, std::uint64_t format,
                           const std::string& searchstr);
    void handleCheatcode(const std::string& word);
    std::string logCurrentStatus();

    // ---- marks and cloud hooks --------------------------------------------------------
    bool mark_exists(const std::string& objectId);
    std::int32_t mark_dbid(const std::string& objectId);
    std::int32_t mark_active(const std::string& objectId);
    double mark_lat(const std::string& objectId);
    double mark_lng(const std::string& objectId);
    std::string mark_latlngstr(const std::string& objectId);
    std::string mark_group(const std::string& objectId);
    std::string mark_color(const std::string& objectId);
    std::int32_t mark_colorhex(const std::string& objectId);
    std::string mark_name(const std::string& objectId);
    std::string mark_editedname(const std::string& objectId);
    std::int32_t mark_elevoff(const std::string& objectId);
    std::vector<std::string> mark_searchbygroup(const std::string& group,
                                                const std::string& search, bool wildcard);
    BridgeString mark_idofdbid(std::int32_t dbid);
    std::string mark_singleMarkIdBySource(std::int32_t source);
    std::vector<std::string> mark_idsBySource(std::int32_t source);
    bool mark_localstorageready();
    /// True when a store of a folder that cannot be written refused a change
    /// since the last call; `stores_readonlymessage` is what to tell.
    bool stores_takerefusedwrite();
    std::string stores_readonlymessage();
    void mark_updateId(const std::string& oldId, const std::string& newId);
    void mark_updateSource(const std::string& objectId, std::int32_t source);
    void mark_createOrUpdate(const std::string& objectId, std::int32_t dbid, std::int32_t active,
                             double lat, double lng, const std::string& group,
                             const std::string& color, const std::string& name,
                             const std::string& editedname, std::int32_t elevoff,
                             const std::string& createdat, const std::string& updatedat);
    void mark_save(const std::string& objectId, std::int32_t dbid, std::int32_t active,
                   double lat, double lng, const std::string& group, const std::string& color,
                   const std::string& name, const std::string& editedname,
                   std::int32_t elevoff);
    std::string mark_createmark(std::int32_t dbid, double lat, double lng,
                                const std::string& name);
    std::string mark_createofcurrentviewpoint();
    /// Runs `work` while the engine's marks store is closed (it may delete
    /// the database file) and opens the store again afterwards when it was
    /// open; without the engine's cloud manager `work` just runs.
    void mark_withStoreClosed(const std::function<void()>& work);
    /// Loads the points around the viewpoint again, so that a mark changed
    /// on a screen shows with its new name, group and place.
    void mark_reloadLabels();
    /// `account`: the object id of the user now logged in; the unsent marks
    /// of another account are kept for that account.
    void mark_cloudnewlyloggedin(const std::string& account = "");
    /// When the mark was last changed on this device (ms since 1970), 0 when
    /// it never was.
    std::int64_t mark_editedat(const std::string& objectId);
    /// Nobody is logged in any more: the marks on the device stay the
    /// account's; one made before the next login goes to that login.
    void mark_cloudloggedout();
    void mark_cloudaccountdeleted();
    std::string mark_cloudsyncstart();
    void mark_cloudsyncdone(const std::string& date);
    bool mark_shouldsync();
    bool stats_shouldsync();
    std::string stats_getorcreatedeviceid();
    void stats_cloudsyncdone();

    // ---- photo browser ----------------------------------------------------------------
    void photobrowser_loadFiles(const std::string& folder);
    std::int32_t photobrowser_nrOfSections();
    BridgeString photobrowser_sectionName(std::int32_t section);
    std::int32_t photobrowser_nrOfItems(std::int32_t section);
    BridgeString photobrowser_itemImageFilename(std::int32_t section, std::int32_t itemindex);
    std::string photobrowser_jsonImageFilename(std::int32_t section, std::int32_t itemindex);
    void photobrowser_collectStats(const std::string& folder);
    std::int32_t photobrowser_statsPhotosCount();
    std::int64_t photobrowser_statsPhotosSize();

    // ---- downloads, data, offline areas -----------------------------------------------
    void downloadController_initDownload();
    bool downloadController_hasDownloadTasks();
    /// The next transfer; empty when there is none.
    std::optional<DownloadTask_Bridge> downloadController_popDownloadTask();
    void downloadController_handleDownloadTaskSucceeded(std::int32_t taskId,
                                                        std::span<const std::uint8_t> data,
                                                        std::int32_t statuscode);
    /// A transfer that brought no answer: its cause as the client's result
    /// code (libcurl's CURLcode) and the HTTP status (0 without one), and
    /// the client's text for the log.
    void downloadController_handleDownloadTaskFailed(std::int32_t taskId, std::int32_t curlCode,
                                                     std::int32_t httpStatus,
                                                     const std::string& error);
    void downloadController_cancelDownloads();
    void downloadController_noInternetConnection();
    void downloadController_cannotResolveCDN();
    /// No content server answered in time.
    void downloadController_contentServerTimedOut();
    /// The regions the accepted content server has data for, from its
    /// status (none when it names none); before the batch's tasks are taken.
    void downloadController_servedAreas(const std::vector<BridgeBounds>& areas);
    void dataController_updateTiles();
    void dataController_migrateData();
    bool dataController_shouldMigrate();
    std::vector<std::int64_t> dataController_allInstalledMetTiles();
    void offlineController_init();
    void offlineController_release();
    bool offlineController_isDownloading();
    std::vector<std::int64_t> offlineController_installedOfflineDataAreas();
    std::vector<std::int64_t> offlineController_toAddOfflineDataAreas();
    std::vector<std::int64_t> offlineController_toRemoveOfflineDataAreas();
    /// Direction 0 north, 1 west, 2 south, 3 east.
    std::vector<std::int64_t> offlineController_tileBorderAreas(std::uint64_t direction);
    std::int64_t offlineController_installedFileSize();
    std::int64_t offlineController_toAddFileSize();
    /// Why the size of the additions is not known; empty when it is.
    std::string offlineController_toAddSizeUnknown();
    std::int64_t offlineController_toRemoveFileSize();
    /// False when the tile holds no area the content server has data for
    /// (nothing is picked then).
    bool offlineController_tileTapped(std::int64_t tileHash);
    /// The regions the content server has data for: only areas meeting them
    /// can be picked (none: every area).
    void offlineController_servedAreas(const std::vector<BridgeBounds>& areas);
    void offlineController_collectSizes();
    bool offlineController_hasDownloadTasks();
    bool offlineController_hasSelections();
    void offlineController_installSelectedData();

    // ---- demo mode --------------------------------------------------------------------
    void demoIndexLoad(const std::string& path);
    std::int32_t demoIndexNrOfProgram();
    std::string demoIndexProgramName(std::int32_t program);
    std::string demoIndexProgramFilename(std::int32_t program);
    std::int32_t demoIndexNrOfConfigurations(std::int32_t program);
    std::string demoIndexConfigurationName(std::int32_t program, std::int32_t configindex);
    void demoProgramLoad(const std::string& path, std::int32_t configindex,
                         const std::string& photospath, const std::string& language);
    void demoProgramRun(bool record, std::int32_t width, std::int32_t height);
    std::vector<std::string> demoProgramPrerequisitesAreas();
    std::vector<std::string> demoProgramPrerequisitesImages();
    bool demoIsRunning();
    /// The last demo capture's pixels (BGRA8, as the graphics layer reads
    /// them back); null without a capture.
    const std::uint8_t* demoSnapshotImageData();
    std::int32_t demoSnapshotWidth();
    std::int32_t demoSnapshotHeight();
    void demoTakeScreenshot(const std::string& name);
    void demoSnapshotHandled();

    // ---- readiness (desktop window and its tests) -------------------------------------
    /// Whether the live screen is in front with its viewpoint's elevation,
    /// shadows and peak labels complete and no flight under way.
    bool renderer_viewReady();
    /// Whether the photo screen is in front with its photo's elevation and
    /// shadows complete.
    bool renderer_photoReady();
    /// Whether the live screen is in front with no viewpoint shown or on its
    /// way and no first start running (it was cancelled): a blank panorama,
    /// on which the shell says how to get data.
    bool renderer_awaitsData();
    /// The peak labels on the live screen, where they are drawn.
    std::vector<BridgePeakLabel> renderer_visiblePeakLabels();
    /// Why the live panorama, complete, shows no summit labelled, in the
    /// person's words; empty while labels show or the picture is not done.
    std::string renderer_noLabelsReason();
    /// The visible buttons on the dialogs of the active screen (the first
    /// start's, the download questions, the export's), named by their text
    /// or, for an icon alone, by the button's name; where they are drawn.
    std::vector<BridgeButton> renderer_visibleButtons();
    /// The visible controls of the active screen itself (its buttons and
    /// sheets, by their widget names such as "camera" or "peakinfo"), where
    /// they are drawn; the text of each is its name.
    std::vector<BridgeButton> renderer_visibleControls();
    /// The short message shown over the active screen (its text as the
    /// name, where it is drawn); empty while none shows.
    std::optional<BridgeButton> renderer_visibleMessage();
    /// The viewpoint label of the active screen (where the eye stands, as
    /// its text) and where it is drawn; empty while it shows nothing.
    std::optional<BridgeButton> renderer_visibleViewpointLabel();
    /// Whether the picture has stopped changing by itself: no redraw or
    /// animation pending on the screen in front, its data complete and the
    /// draped map loaded. The window then waits for events instead of
    /// drawing frames that show the same picture again.
    bool renderer_pictureSettled();
    /// The shell's own interface over the engine's picture changed: the next
    /// frame composes the picture again over the last terrain pass (an idle
    /// engine draws no frame of its own).
    void renderer_redrawOverlay();

private:
    // The engine root stays inside the bridge: its own parts, the developer
    // door and the bridge's tests reach it; a shell never does. The tests'
    // peer is a friend only where the bridge's test headers are on the
    // include path (test programs): no other build can name it, and a class
    // of that name written elsewhere gets no access.
    friend class DeveloperBridge;
    friend class bridge::OfflineHost;
    friend class VisiblePoisDatabase_Bridge;
#if __has_include("app/Common/bridge/tests/BridgeTestPeer.h")
    friend class BridgeTestPeer;
#endif

    /// A copy of the shared pointer to the engine root, taken under the lock.
    std::shared_ptr<MainApp> _mainCtrl() const;
    OfflineDataController& offlineController();
    void set_mainCtrl(std::shared_ptr<MainApp> main);

    mutable std::mutex mainMutex_;
    std::shared_ptr<MainApp> main_;
    /// The root's components as their own classes, every one present; the
    /// root owns them and outlives every call.
    std::shared_ptr<const AppComponents> components_;
    /// The developer door and the visible-peaks index beside the bridge work
    /// the same components.
    friend class DeveloperBridge;
    friend class VisiblePoisDatabase_Bridge;
    std::unique_ptr<BgFileReader> fileReader_;
    double parseLatitude_ = 0.0;
    double parseLongitude_ = 0.0;
    /// The saved photos' index (the engine root keeps no photo state). The
    /// photo browser rebuilds it on a background thread while the window may
    /// ask for it: every photobrowser_ call holds `photoMutex_`.
    std::unique_ptr<PhotoBrowser> photoBrowser_;
    std::mutex photoMutex_;
    /// The offline-area selection, made on first use (it needs the engine
    /// root, which cannot hold it from below).
    std::unique_ptr<bridge::OfflineHost> offlineHost_;
    std::unique_ptr<OfflineDataController> offlineController_;
    /// Serialises the cloud hooks, whose sync dates have no lock of their own.
    std::mutex cloudMutex_;
};
