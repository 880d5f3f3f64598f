#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Common/bridge/BridgeValues.h"

class MainController_Bridge;

/// The panorama overlays a developer run shows for its picture: the sun and
/// moon of a date and time, the compass, the coordinate grid, the horizon
/// indicator and the binoculars lens at a direction. The live screen's other
/// controls stay hidden, so the picture shows the panorama, its labels and
/// what was asked for.
struct DeveloperOverlayOptions {
    /// UTC date and time of the sun and moon; `sun` false: none.
    bool sun = false;
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0;
    std::string sunText;
    bool compass = false;
    bool grid = false;
    bool horizon = false;
    bool binoculars = false;
    double binocularsAzimuth = 0;   // degrees
    double binocularsAltitude = 0;  // degrees above the horizon

    bool any() const { return sun || compass || grid || horizon || binoculars; }
};

/// A photo run: import, open on the photo screen, export labelled.
struct DeveloperPhotoOptions {
    std::string photo;
    std::string exportPath;
    /// The export dialog's image format: 0 4:3, 1 16:9.
    int exportFormat = 0;
    /// When set, the screen after the export as a PNG.
    std::string screenPng;
    int width = 1280;
    int height = 720;
    int frames = 3000;
    /// Frames to wait for the terrain of the photo's place before exporting
    /// without it.
    int dataFrames = 600;
};

/// What developer tools (the headless driver, picture tests) do with the
/// engine beyond what a shell does: diagnostic shading and map sources, a
/// fixed view, readiness checks, overlays for pictures, screenshots, label
/// reports and the live screen's buttons and sheets pressed by name. It
/// reaches the engine through the bridge's root at every call, as the
/// bridge does, so a tool needs no engine header.
class DeveloperBridge {
public:
    explicit DeveloperBridge(MainController_Bridge& bridge) : bridge_(bridge) {}

    // ---- process-wide settings ------------------------------------------------------------
    /// Whether the text names a shading mode (Default, Terrain, Depth, ...).
    static bool isShadingMode(const std::string& name);
    static void setShadingMode(const std::string& name);
    /// Whether the text names a map source, or is "auto".
    static bool isMapSource(const std::string& name);
    /// "auto" drapes the vector map where the local map tile store exists.
    static void setMapSource(const std::string& name);
    /// The developer dialog's fonts from the system (as the platform layer does).
    static void installDeveloperDialogFonts();
    /// The graphics layer and GPU, for the log ("OpenGLES on llvmpipe ...").
    static std::string graphicsDescription();
    /// `folder` + "/" + `name` when the name (from a demo document) is one
    /// plain file name and no link; empty (logged) otherwise.
    static std::optional<std::string> demoFilePath(const std::string& folder,
                                                   const std::string& name);

    // ---- graphics set-up --------------------------------------------------------------------
    /// The folder of the build's sprite atlases (json and png), which the
    /// overlays and widget atlases below load from.
    void setAtlasDirectory(std::string atlasDir) { atlasDir_ = std::move(atlasDir); }
    /// The sprite atlases of the widgets (buttons, demo visuals) and a first
    /// label atlas, for runs that draw them.
    void loadWidgetAtlases(float density);

    // ---- the user's marks --------------------------------------------------------------------
    /// Opens the marks store as the engine does once its points of interest
    /// load, for runs that draw no frame; an open store stays as it is.
    void openMarksStore();

    // ---- the live screen --------------------------------------------------------------------
    bool hasLiveScreen();
    /// Points the live screen's camera (degrees; altitude positive down); the
    /// arrival keeps that direction.
    void setLiveView(double azimuth, double altitude, double fieldOfView);
    /// The live screen has arrived (see `MainController_Bridge::renderer_viewReady`) and its
    /// sky is computed.
    bool liveScreenReady();
    /// Ends the reveal animation and asks for a redraw.
    void finishReveal();
    /// Runs the reveal and the label fades of the live screen to their ends
    /// (a still picture shows no movement, so nobody needs its frames); a
    /// redraw of what changed is asked for.
    void finishAnimations();
    /// The draped map is still drawing textures.
    bool mapTexturesLoading();
    /// For a live screen whose data is complete: fills the draped map's
    /// waiting textures in frames that draw nothing else (waiting on the
    /// loader's worker between them), then asks for one terrain pass over
    /// it all, dropping the repeats earlier redraw requests left waiting.
    /// Nobody sees a terrain pass per finished texture or a repeat of an
    /// unchanged picture. At most `maxFrames` frames: a map that never
    /// completes (tiles drawn and pushed out again) ends there, and so do
    /// requests that no texture can take while the loader is idle. Returns
    /// the frames the map took.
    int completePicture(int maxFrames);
    /// Holds the live screen's terrain passes back while its data arrives
    /// for a still picture (see `PanoramaRenderer::holdTerrainPasses`);
    /// letting go asks for one pass when any was held back.
    void holdTerrainPasses(bool hold);
    /// How far the camera picture shows behind the terrain (0 to 1).
    float cameraVisibility();
    /// The last terrain pass for the log.
    std::string liveStatusText();
    /// The visible peak labels and the camera as JSON; false when it cannot.
    bool writeLabelReport(const std::string& path, int width, int height);
    /// The id of the labelled peak of that name (for the show-me call); -1
    /// when none has the name.
    std::int64_t peakId(const std::string& peakName);
    /// Opens the peak sheet of a labelled peak; false when none has the name.
    bool selectPeak(const std::string& peakName);
    /// The sheet and menu actions of the shown screen: "mark poi", "mark
    /// viewpoint", "share gpx|kml|geouri|copy|viewpoint", "download
    /// later|now". False when the action or screen is unknown.
    bool screenAction(const std::string& verb, const std::string& what);
    /// The GPS button's start and stop.
    void gps(bool start);
    /// A viewpoint from a link query ("orvanta://?lat=..&lng=..&name=.."):
    /// empty when the text holds none.
    static std::optional<ViewPoint_Bridge> viewpointFromLink(const std::string& text);

    // ---- the photo screen and the settings screen -------------------------------------------
    /// Opens a photo of the documents' photos folder (a plain file name) with
    /// its sidecar: origin 0 from the browser, 2 imported (both as the shell
    /// does), 1 as the live screen's thumbnail opens the camera's photo.
    /// False when the name is no plain file name.
    bool openPhoto(const std::string& fileName, int origin);
    /// Presses a button of the photo screen: "menu" (the quick menu) or
    /// "back". False without a photo screen or for another name.
    bool pressPhotoButton(const std::string& name);
    /// The settings screen's values: "range" (metres), "minelev" (metres) or
    /// "projection" (a projection name). False for another name or value.
    bool setSetting(const std::string& name, const std::string& value);
    /// "projection=<name> range=<m> minelev=<m>".
    static std::string settingsReport();

    // ---- pictures ---------------------------------------------------------------------------
    void prepareOverlays(const DeveloperOverlayOptions& options);
    /// Shows the overlays and draws a few frames through `drawFrame`; without
    /// overlays, one frame over the last terrain pass hides the controls.
    void showOverlays(const DeveloperOverlayOptions& options, float density,
                      const std::function<void()>& drawFrame);
    /// Receives the next screenshot (BGRA8, rows `pitch` bytes apart, bottom
    /// row first when `flipped`).
    using ScreenshotReceiver =
        std::function<void(const std::string& path, std::uint32_t width, std::uint32_t height,
                           std::uint32_t pitch, const void* pixels, std::uint32_t size,
                           bool flipped)>;
    void setScreenshotReceiver(ScreenshotReceiver receiver);
    /// Asks for a screenshot of the back buffer at the end of the next frame.
    void requestScreenShot(const std::string& path);
    /// Submits a frame with nothing in it (to read the last one back).
    void endFrame();
    /// The live screen as the next frame draws it, with the widgets' sprites
    /// loaded, written as a screenshot to `path`.
    void takePicture(const std::string& path);
    /// "camera snapshot": saves the screen as the next photo and reports it
    /// back as a shell does, once the screenshot receiver has written it
    /// (`reportWrittenSnapshots`). True when the command was this one.
    bool handleCameraSnapshotCommand(const std::string& command);
    /// Reports the snapshots whose photos are written since the last call;
    /// call it between frames (not while a frame hands out its pictures).
    void reportWrittenSnapshots();

    /// Imports, opens and exports a photo; 0 on success, 1 on an error.
    /// `resourceDir` is the graphics context's resource folder.
    int runPhoto(const DeveloperPhotoOptions& options, const std::string& resourceDir);

private:
    /// A snapshot's photo asked for and not yet reported.
    struct PendingSnapshot {
        std::string path;
        float width = 0;
        float height = 0;
        bool written = false;
    };

    MainController_Bridge& bridge_;
    std::string atlasDir_;
    /// Shared with the screenshot receiver, which marks the written ones.
    std::shared_ptr<std::vector<PendingSnapshot>> snapshots_ =
        std::make_shared<std::vector<PendingSnapshot>>();
};
