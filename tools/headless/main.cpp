// Runs the engine without a window: sets the three directories, starts the
// graphics layer on an EGL surfaceless context, drives a number of frames at
// a fixed drawable size as the desktop shell will, prints every command the
// engine queues for the shell (one line each on standard output) and can
// write the last frame as a PNG. Logging goes to standard error.
//
// Exit codes: 0 done, 1 error, 2 bad arguments, 77 graphics unavailable
// (no EGL display or no OpenGL ES 3 context on this machine).

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "HeadlessCamera.h"
#include "HeadlessDemo.h"
#include "HeadlessEvents.h"
#include "HeadlessOverlays.h"
#include "HeadlessViewpoints.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/developer/DeveloperBridge.h"
#include "app/shell/LargeBlockHeap.h"
#include "app/shell/RegisterLocalizations.h"
#include "app/shell/UserDefaults.h"
#include "base/BuildTree.h"
#include "base/DurableFile.h"
#include "base/ImageEncoding.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoGraphics = 77;

struct Options {
    int frames = 100;
    /// Whether --frames was given: a demo otherwise runs until it finishes.
    bool framesGiven = false;
    int width = 1280;
    int height = 720;
    float density = 1.0f;
    /// Frame index before which the engine goes to the background and comes
    /// back; negative: never.
    int pauseAt = -1;
    std::string applicationDir;
    std::string documentDir;
    std::string cacheDir;
    std::string resourceDir;
    /// Print the resource folder and end.
    bool printResources = false;
    std::string png;
    /// Viewpoint text (see HeadlessViewpoints.h); empty: no viewpoint.
    std::string viewpoint = "vaduz";
    double azimuth = -1.0;  // degrees; negative: the viewpoint's own
    /// The window's own arrival view instead of one set from the options.
    bool arrivalView = false;
    double fieldOfView = 70.0;
    double altitude = std::nan("");  // degrees; not a number: the viewpoint's own
    double elevationOffset = 2.0;
    std::string projection = "perspective";
    std::string mode = "Default";
    /// Demo program to play (see HeadlessDemo.h); empty: none.
    std::string demo;
    std::string demoDir;
    std::string demoOut = "demo-screenshots";
    double step = 1.0 / 60.0;
    DeveloperOverlayOptions overlays;
    /// Map source name, or "auto": the vector map where an Ovt store exists.
    std::string mapSource = "auto";
    /// Event script replayed frame by frame (see HeadlessEvents.h).
    std::string events;
    /// A photo to open on the photo screen and export labelled.
    std::string photo;
    std::string camera;
    std::string photoExport;
    int photoExportFormat = 0;  // 0 4:3, 1 16:9
    /// Where the visible peak labels are reported as JSON; empty: nowhere.
    std::string labels;
};

constexpr std::string_view kUsage =
    "usage: orvanta-headless [options]\n"
    "  --frames N        frames to run (default 100)\n"
    "  --width W         drawable width in pixels (default 1280)\n"
    "  --height H        drawable height in pixels (default 720)\n"
    "  --density D       screen density (default 1)\n"
    "  --pause-at N      pause and resume the engine before frame N\n"
    "  --png FILE        write the last frame as a PNG\n"
    "  --app-dir DIR     application support directory\n"
    "  --doc-dir DIR     documents directory\n"
    "  --cache-dir DIR   caches directory\n"
    "  --resources DIR   resource folder of the graphics context, time zones and\n"
    "                    texts (default: the build's resources)\n"
    "  --print-resources print the resource folder the driver uses and end\n"
    "  --viewpoint V     vaduz (default), gokyo-ri, kala-patthar, a peak name of the\n"
    "                    shared peak lists, LAT,LON, or none\n"
    "  --azimuth DEG     view direction (default: the viewpoint's own); arrival: the\n"
    "                    window's own view of a new place (east, 22.5 degrees,\n"
    "                    level, framed by the arrival; --altitude and --fov unused)\n"
    "  --altitude DEG    view elevation angle, positive looks down (default: the\n"
    "                    viewpoint's own, -5 or -15 at kala-patthar)\n"
    "  --fov DEG         field of view across the longer side (default 70)\n"
    "  --offset M        eye height above the terrain (default 2)\n"
    "  --projection P    perspective (default) or cylindrical\n"
    "  --events FILE     replay a session script (one event a line with its frame)\n"
    "  --mode NAME       shading: Default or a diagnostic mode (Terrain, Depth, Slope,\n"
    "                    Elevation, Shadow, IsoLines, Hatching, ...)\n"
    "  --demo NAME       play the demo program NAME (--demo-dir, default data/demo),\n"
    "                    writing its screenshots into --demo-out (default\n"
    "                    demo-screenshots); frames run until it finishes (at\n"
    "                    most N with --frames N)\n"
    "  --step S          seconds per frame (default 1/60)\n"
    "%OVERLAYS%"
    "  --map-source S    auto (default: OrvantaOvt where the Ovt store exists), None,\n"
    "                    OrvantaOvt\n"
    "  --photo FILE      open the photo on the photo screen (camera from its EXIF)\n"
    "  --export FILE     where --photo writes the labelled JPEG\n"
    "  --export-format F the export dialog's image format, 4:3 (default) or 16:9\n"
    "  --camera SOURCE   show a camera picture behind the terrain (image:, folder:,\n"
    "                    nv12:WxH:, v4l2: or a path)\n"
    "  --labels FILE     write the visible peak labels and the camera as JSON\n"
    "With a viewpoint, frames run until its elevation, shadows and peak labels are\n"
    "ready (at most --frames) and the panorama is written.\n"
    "Directories default to $XDG_STATE_HOME/orvanta-headless (else a folder in\n"
    "the temporary directory) with support/, documents/ and caches/ below it.\n";

void printUsage(std::ostream& out) {
    const std::string_view usage = kUsage;
    const std::size_t at = usage.find("%OVERLAYS%");
    out << usage.substr(0, at) << kOverlayUsage << usage.substr(at + 10);
}

/// The folder the three directories default to.
fs::path defaultBase() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return fs::path(state) / "orvanta-headless";
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error)
        temp = "/tmp";
    return temp / "orvanta-headless";
}

bool parseInt(std::string_view text, int low, int high, int& out) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool parseDouble(std::string_view text, double low, double high, double& out) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

/// Parses the arguments; false (with a message on standard error) when they
/// are wrong.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            printUsage(std::cout);
            std::exit(0);
        }
        if (name == "--print-resources") {
            options.printResources = true;
            continue;
        }
        if (const int used = parseOverlayOption(argc, argv, i, options.overlays); used != 0) {
            if (used < 0)
                return false;
            i += used - 1;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "orvanta-headless: missing value or unknown option " << name << "\n";
            return false;
        }
        const std::string_view value = argv[++i];
        bool ok = true;
        if (name == "--frames")
            ok = options.framesGiven = parseInt(value, 0, 1'000'000, options.frames);
        else if (name == "--width")
            ok = parseInt(value, 1, 8192, options.width);
        else if (name == "--height")
            ok = parseInt(value, 1, 8192, options.height);
        else if (name == "--pause-at")
            ok = parseInt(value, 0, 1'000'000, options.pauseAt);
        else if (name == "--density") {
            char* end = nullptr;
            const std::string text(value);
            options.density = std::strtof(text.c_str(), &end);
            ok = end && *end == '\0' && options.density > 0.0f && options.density <= 8.0f;
        } else if (name == "--png")
            options.png = value;
        else if (name == "--app-dir")
            options.applicationDir = value;
        else if (name == "--doc-dir")
            options.documentDir = value;
        else if (name == "--cache-dir")
            options.cacheDir = value;
        else if (name == "--resources")
            options.resourceDir = value;
        else if (name == "--demo")
            options.demo = value;
        else if (name == "--demo-dir")
            options.demoDir = value;
        else if (name == "--demo-out")
            options.demoOut = value;
        else if (name == "--step")
            ok = parseDouble(value, 0.001, 1.0, options.step);
        else if (name == "--photo")
            options.photo = value;
        else if (name == "--camera")
            options.camera = value;
        else if (name == "--export")
            options.photoExport = value;
        else if (name == "--export-format") {
            options.photoExportFormat = value == "16:9" ? 1 : 0;
            ok = value == "16:9" || value == "4:3";
        }
        else if (name == "--labels")
            options.labels = value;
        else if (name == "--viewpoint")
            options.viewpoint = value;
        else if (name == "--events")
            options.events = value;
        else if (name == "--azimuth" && value == "arrival")
            options.arrivalView = true;
        else if (name == "--azimuth")
            ok = parseDouble(value, 0.0, 360.0, options.azimuth);
        else if (name == "--altitude")
            ok = parseDouble(value, -60.0, 60.0, options.altitude);
        else if (name == "--fov")
            ok = parseDouble(value, 1.0, 120.0, options.fieldOfView);
        else if (name == "--offset")
            ok = parseDouble(value, 2.0, 20000.0, options.elevationOffset);
        else if (name == "--projection") {
            options.projection = value;
            ok = value == "perspective" || value == "cylindrical";
        } else if (name == "--map-source") {
            options.mapSource = value;
            ok = DeveloperBridge::isMapSource(options.mapSource);
        } else if (name == "--mode") {
            options.mode = value;
            ok = DeveloperBridge::isShadingMode(options.mode);
        }
        else {
            std::cerr << "orvanta-headless: unknown option " << name << "\n";
            printUsage(std::cerr);
            return false;
        }
        if (!ok) {
            std::cerr << "orvanta-headless: bad value for " << name << ": " << value << "\n";
            return false;
        }
    }
    return true;
}

/// An absolute, existing directory for the option (or its default).
bool prepareDirectory(std::string& directory, const fs::path& fallback) {
    std::error_code error;
    fs::path path = directory.empty() ? fallback : fs::absolute(directory, error);
    if (!error)
        fs::create_directories(path, error);
    if (error) {
        spdlog::error("headless: cannot create directory {}: {}", path.string(), error.message());
        return false;
    }
    directory = path.lexically_normal().string();
    return true;
}

/// Writes BGRA8 pixels, rows `pitch` bytes apart, as an RGBA PNG with the
/// top row first.
bool writePng(const std::string& path, std::uint32_t width, std::uint32_t height,
              std::uint32_t pitch, const std::uint8_t* bgra, std::uint32_t size,
              bool bottomRowFirst) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (pitch < rowBytes || static_cast<std::size_t>(pitch) * height > size)
        return false;
    std::vector<std::uint8_t> rgba(rowBytes * height);
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* from =
            bgra + static_cast<std::size_t>(bottomRowFirst ? height - 1 - row : row) * pitch;
        std::uint8_t* to = rgba.data() + row * rowBytes;
        for (std::uint32_t x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
    // An older PNG at the path stays whole when this one cannot be written.
    std::string error = "cannot encode " + path;
    const std::string png = encodePng(rgba.data(), static_cast<int>(width), static_cast<int>(height), 4,
                                      static_cast<int>(rowBytes));
    const bool written = !png.empty() && writeFileDurably(path, png, &error);
    if (!written)
        spdlog::error("headless: {}", error);
    return written;
}

/// Prints and removes every waiting command, as the shell does at the start
/// of a frame: redraws the label atlas, saves the camera's snapshot and hands
/// each to the demo when one plays. No command skips a frame.
void drainCommands(MainController_Bridge& bridge, DeveloperBridge& developer,
                   HeadlessDemo* demo = nullptr, HeadlessCamera* camera = nullptr) {
    constexpr std::string_view kRedraw = "labeltexture redraw ";
    developer.reportWrittenSnapshots();
    while (!bridge.commandQueue_isempty()) {
        const std::string command = bridge.commandQueue_dequeue();
        std::cout << command << '\n';
        if (command.rfind(kRedraw, 0) == 0) {
            double fontSize = 24.0;
            if (!parseDouble(std::string_view(command).substr(kRedraw.size()), 1.0, 512.0,
                             fontSize))
                spdlog::warn("headless: no font size in '{}'", command);
            bridge.labelTexture_draw(fontSize, "");
        }
        // The shell's camera stops at once here: it reports so.
        if (command == "camera stop")
            bridge.camera_onstopcapturing();
        developer.handleCameraSnapshotCommand(command);
        if (camera)
            camera->handle(bridge, command);
        if (demo)
            demo->handle(bridge, command);
    }
    std::cout.flush();
}

/// The viewpoint of the options as the shell makes one (no accuracies, no
/// GPS altitude), or none for "none"; throws on an unknown one.
std::optional<ViewPoint_Bridge> headlessViewpoint(const Options& options, double& azimuth,
                                                  double& altitude) {
    altitude = std::isnan(options.altitude) ? HeadlessViewpoint{}.altitude : options.altitude;
    if (options.viewpoint.empty() || options.viewpoint == "none")
        return std::nullopt;
    const fs::path peaks = fs::path(buildtree::sharedDir()) / "data" / "peaks";
    const auto found = findHeadlessViewpoint(
        options.viewpoint, {(peaks / "liechtenstein_peaks_osm_2013-08-03.csv").string(),
                            (peaks / "himalaya_peaks.csv").string()});
    if (!found)
        throw std::runtime_error("unknown viewpoint " + options.viewpoint);
    azimuth = options.azimuth >= 0.0 ? options.azimuth : found->azimuth;
    altitude = std::isnan(options.altitude) ? found->altitude : options.altitude;
    ViewPoint_Bridge viewpoint;
    viewpoint.setLatitude(found->latitude);
    viewpoint.setLongitude(found->longitude);
    viewpoint.setName(found->name);
    viewpoint.setElevationOffset(static_cast<float>(options.elevationOffset));
    viewpoint.setHorizaccuracy(-1.0f);
    viewpoint.setGpsaltitude(-1.0f);
    viewpoint.setVertaccuracy(-1.0f);
    return viewpoint;
}

/// Reads the event script of the option (none when empty).
bool loadEvents(const std::string& path, HeadlessEvents& events) {
    if (path.empty())
        return true;
    std::ifstream in(path);
    std::string error;
    if (!in || !events.load(in, error)) {
        std::cerr << "orvanta-headless: cannot read events " << path << ": "
                  << (in ? error : "cannot open") << "\n";
        return false;
    }
    spdlog::info("headless: {} events up to frame {}", events.size(), events.lastFrame());
    return true;
}

/// The build's resources, as the window run from the build tree reads them.
const std::string kBuiltResources = buildtree::binaryDir() + "/resources";
const std::string kAtlasDir = kBuiltResources + "/textures";

/// The graphics step of the shell's frame, until the engine reports its
/// infrastructure ready: the graphics context from the resources, then the
/// infrastructure (retried in the next frame when it fails).
void setUpGraphics(MainController_Bridge& bridge, const std::string& resourceDir) {
    if (!bridge.isBgfxInitialized() || bridge.isInfrastructureInitialized())
        return;
    if (!bridge.isGraphicsContextInitialized())
        bridge.initGraphicsContext(resourceDir);
    bridge.initInfrastructure();
}

int runPhoto(MainController_Bridge& bridge, DeveloperBridge& developer, const Options& options) {
    DeveloperPhotoOptions photo;
    photo.photo = fs::absolute(options.photo).string();
    photo.exportPath = fs::absolute(options.photoExport.empty() ? "photo-export.jpg"
                                                                : options.photoExport)
                           .string();
    photo.exportFormat = options.photoExportFormat;
    photo.screenPng = options.png;
    photo.width = options.width;
    photo.height = options.height;
    photo.frames = options.frames;
    const int result = developer.runPhoto(photo, options.resourceDir);
    bridge.releaseAll();
    drainCommands(bridge, developer);
    return result;
}

int run(const Options& given) {
    Options options = given;
    const fs::path base = defaultBase();
    if (!prepareDirectory(options.applicationDir, base / "support") ||
        !prepareDirectory(options.documentDir, base / "documents") ||
        !prepareDirectory(options.cacheDir, base / "caches"))
        return kExitError;

    MainController_Bridge bridge;
    DeveloperBridge developer(bridge);
    developer.setAtlasDirectory(kAtlasDir);
    bridge.init_path_names(options.applicationDir, options.documentDir, options.cacheDir);
    // The engine's texts (titles, hints, dates) in the desktop's language, as
    // the window registers them.
    RegisterLocalizations::registerAll(
        LocalizedStrings::load(
            LocalizedStrings::folder(options.resourceDir, buildtree::sourceDir() + "/data/locales"),
            LocalizedStrings::desktopLanguage()),
        [&bridge](const std::string& key, const std::string& text) {
            bridge.localization_register(key, text);
        },
        UserDefaults::defaultPath());
    bridge.settings_projection(options.projection == "cylindrical" ? 1 : 0);
    DeveloperBridge::setShadingMode(options.mode);
    DeveloperBridge::setMapSource(options.mapSource);

    double azimuth = 0.0;
    if (!options.demo.empty())
        options.viewpoint = "none";  // the program loads its own places
    double altitude = 0.0;
    const std::optional<ViewPoint_Bridge> viewpoint = headlessViewpoint(options, azimuth, altitude);
    std::unique_ptr<HeadlessCamera> camera;
    if (!options.camera.empty())
        camera = std::make_unique<HeadlessCamera>(options.camera);
    std::unique_ptr<HeadlessDemo> demo;
    if (!options.demo.empty()) {
        demo = std::make_unique<HeadlessDemo>(
            options.demoDir.empty() ? (fs::path(buildtree::sourceDir()) / "data" / "demo").string()
                                    : options.demoDir,
            options.demo, options.demoOut,
            [](const std::string& path, int width, int height, const unsigned char* bgra) {
                // The demo hands its captures over as images: BGRA8, rows
                // already top first.
                const auto row = static_cast<std::uint32_t>(width) * 4;
                return writePng(path, static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height), row, bgra,
                                row * static_cast<std::uint32_t>(height), false);
            });
    }

    HeadlessEvents events;
    if (!loadEvents(options.events, events))
        return kExitUsage;

    DeveloperBridge::installDeveloperDialogFonts();
    for (const std::string& directory : bridge.paths_to_init()) {
        std::error_code error;
        fs::create_directories(directory, error);
        if (error) {
            spdlog::error("headless: cannot create {}: {}", directory, error.message());
            return kExitError;
        }
    }

    // Every screenshot (the panorama, the camera's snapshots) becomes a PNG.
    bool pngWritten = false;
    developer.setScreenshotReceiver([&pngWritten](const std::string& path, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t pitch,
                                                  const void* pixels, std::uint32_t size,
                                                  bool flipped) {
        pngWritten = writePng(path, width, height, pitch,
                              static_cast<const std::uint8_t*>(pixels), size, flipped);
        if (!pngWritten)
            spdlog::error("headless: cannot write {}", path);
    });

    // Graphics start in the first frame; the engine's other set-up steps
    // repeat until it reports its infrastructure ready.
    bridge.setupBgfx(BridgeSurface{}, options.width / options.density,
                     options.height / options.density, options.density);
    if (!bridge.isBgfxInitialized()) {
        std::cerr << "orvanta-headless: the graphics layer could not start (no EGL display or "
                     "OpenGL ES 3 context)\n";
        return kExitNoGraphics;
    }
    // A demo plays to its end unless a number of frames was asked for.
    const bool toTheEnd = demo && !options.framesGiven;
    const int frameLimit = toTheEnd ? std::numeric_limits<int>::max() : options.frames;
    spdlog::info("headless: {}, {}x{}, {}", DeveloperBridge::graphicsDescription(), options.width,
                 options.height,
                 toTheEnd ? std::string("until the demo finishes")
                          : std::to_string(options.frames) + " frames");

    if (!options.photo.empty())
        return runPhoto(bridge, developer, options);

    const double kFrameSeconds = options.step;
    // Only the finished picture is seen: no frame on the way shows a replay,
    // a camera picture or a demo.
    const bool stillPicture = events.size() == 0 && !camera && !demo;
    // Frames drawn after the data is complete, so the last terrain pass and
    // the composition have run on it.
    constexpr int kSettleFrames = 6;
    bool requested = false;
    int settle = -1;
    int readyFrame = -1;  // the frame the data and labels were complete
    for (int frame = 0; frame < frameLimit; ++frame) {
        if (frame == options.pauseAt) {
            // To the background and back: the shell drains the queue before
            // it goes.
            bridge.pause();
            drainCommands(bridge, developer);
            bridge.resume();
        }
        setUpGraphics(bridge, options.resourceDir);
        const bool ready = bridge.isInfrastructureInitialized();
        if (demo && !demo->started() && ready) {
            developer.loadWidgetAtlases(options.density);
            demo->start(bridge);
        }
        if (ready)
            events.replay(bridge, developer, frame, readyFrame >= 0 ? frame - readyFrame : -1);
        if (viewpoint && !requested && ready && developer.hasLiveScreen()) {
            developer.prepareOverlays(options.overlays);
            // The terrain is drawn once, when its data is complete.
            if (stillPicture)
                developer.holdTerrainPasses(true);
            bridge.startLoadingViewpoint(*viewpoint);
            if (!options.arrivalView)
                developer.setLiveView(azimuth, altitude, options.fieldOfView);
            if (camera)
                camera->request(bridge);
            requested = true;
        }
        if (requested && settle < 0 && bridge.renderer_viewReady()) {
            spdlog::info("headless: elevation, shadows and labels ready after {} frames", frame);
            developer.finishReveal();
            settle = kSettleFrames + std::max(events.lastReadyFrame(), 0);
            readyFrame = frame;
            // A still picture from here on: the draped map fills in and the
            // terrain is drawn once over it, without the frames nobody sees.
            if (stillPicture) {
                // Its frames count against the limit.
                if (const int frames = developer.completePicture(frameLimit - frame); frames > 0) {
                    spdlog::debug("headless: map textures drawn in {} frames", frames);
                    frame += frames;
                }
                developer.holdTerrainPasses(false);
            }
        }
        drainCommands(bridge, developer, demo.get(), camera.get());
        // Only the finished picture is written: the reveal and the label fades
        // on the way there are frames nobody sees.
        if (requested && settle < 0 && events.size() == 0)
            developer.finishAnimations();
        if (camera)
            camera->feed(bridge);
        if (demo && demo->finished())
            break;
        bridge.renderer_updateAndDraw(kFrameSeconds, options.width, options.height);
        // The draped map fills in one texture per frame: settle after it.
        if (settle == 1 && (developer.mapTexturesLoading() ||
                            (camera && !camera->settled(bridge, developer)) ||
                            events.pending(frame, readyFrame >= 0 ? frame - readyFrame : -1)))
            continue;
        if (settle > 0 && --settle == 0 && frame > options.pauseAt && frame >= events.lastFrame())
            break;
        if (settle == 0)
            settle = 1;  // the pause is still to come: settle again after it
        if (settle < 0 && requested)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    drainCommands(bridge, developer);
    // Data that never completed is drawn as far as it came.
    developer.holdTerrainPasses(false);
    if (developer.hasLiveScreen())
        spdlog::info("headless: {}", developer.liveStatusText());
    if (requested && settle != 0)
        spdlog::warn("headless: the viewpoint's data was not complete after {} frames",
                     options.frames);

    int result = 0;
    if (!options.labels.empty() &&
        !developer.writeLabelReport(options.labels, options.width, options.height))
        result = kExitError;
    if (demo) {
        drainCommands(bridge, developer, demo.get());
        if (!demo->finished())
            spdlog::error("headless: the demo did not finish within {} frames", frameLimit);
        spdlog::info("headless: demo {}: {} screenshots in {}", options.demo, demo->screenshots(),
                     options.demoOut);
        if (demo->failed() || !demo->finished())
            result = kExitError;
    }
    if (!options.png.empty()) {
        // An idle engine submits no frame, so the back buffer still holds the
        // last one drawn; one more frame with nothing in it reads it back
        // without clearing anything.
        developer.showOverlays(options.overlays, options.density, [&] {
            bridge.renderer_updateAndDraw(kFrameSeconds, options.width, options.height);
        });
        pngWritten = false;
        developer.requestScreenShot(options.png);
        developer.endFrame();
        drainCommands(bridge, developer);
        if (pngWritten)
            spdlog::info("headless: wrote {}", options.png);
        else
            result = kExitError;
    }
    bridge.releaseAll();
    drainCommands(bridge, developer);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    prepareLargeBlockHeap();
    spdlog::set_default_logger(spdlog::stderr_color_mt("headless"));
    if (const char* level = std::getenv("ORVANTA_LOG_LEVEL"))
        spdlog::set_level(spdlog::level::from_str(level));

    Options options;
    options.resourceDir = kBuiltResources;
    if (!parseOptions(argc, argv, options))
        return kExitUsage;
    if (options.printResources) {
        std::cout << options.resourceDir << "\n";
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        spdlog::error("headless: {}", e.what());
        return kExitError;
    }
}
