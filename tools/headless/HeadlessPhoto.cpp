// The photo screen without a window: imports a photo as the shell does
// (copied into the photos folder, its sidecar written from its EXIF
// position and direction), opens it, answers the engine's photo commands as
// the shell would (texture load, export hand-shake, glyph redraw, save) and
// writes the labelled export as a JPEG that keeps the photo's EXIF.
#include "HeadlessPhoto.h"

#include "HeadlessLabelAtlas.h"
#include "HeadlessOverlays.h"
#include "HeadlessTimeZone.h"

#include <GLES3/gl3.h>
#include <spdlog/spdlog.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "controllers/PhotoExport.h"
#include "controllers/PhotoPaths.h"
#include "controllers/SnapshotController.h"
#include "controllers/SnapshotMetadata.h"
#include "controllers/SnapshotView.h"
#include "core/AppPaths.h"
#include "core/MainApp.h"
#include "core/PhotoExif.h"
#include "core/ScreenViews.h"
#include "gfx/gfx.h"
#include "render/GraphicsContext.h"
#include "ui/texture/UprightPhoto.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
/// At most this many frames wait for the labels' fades before the export.
constexpr int kMaxLabelFadeFrames = 600;
/// Without a focal length: a phone's wide lens across the longer side.
constexpr double kDefaultFieldOfViewDegrees = 65.0;
constexpr double kRadians = 3.14159265358979323846 / 180.0;

/// Whether the file starts as a JPEG does: a photo is one, whatever its name.
bool isJpeg(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char magic[3] = {};
    return in.read(reinterpret_cast<char*>(magic), 3) && magic[0] == 0xff && magic[1] == 0xd8 &&
           magic[2] == 0xff;
}

/// The shell's texture load: the photo as a GL texture handed to the engine.
GLuint uploadPhoto(const UprightPhoto& image) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

/// The horizontal field of view across the longer side from the 35 mm
/// equivalent focal length (36 mm frame width).
float fieldOfViewRadians(const ExifCameraInfo& info) {
    if (info.focalLength35mm)
        return static_cast<float>(2.0 * std::atan(36.0 / (2.0 * *info.focalLength35mm)));
    return static_cast<float>(kDefaultFieldOfViewDegrees * kRadians);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

int runHeadlessPhoto(MainApp& app, const HeadlessPhotoOptions& options) {
    if (!isJpeg(options.photo)) {
        spdlog::error("headless: {} is no JPEG photo", options.photo);
        return 1;
    }
    const std::string photos = AppPaths::documentPath("/photos");
    fs::create_directories(photos);
    const auto imagePath =
        photoPathForName(photos, fs::path(options.photo).filename().string());
    if (!imagePath) {
        spdlog::error("headless: no usable name for {}", options.photo);
        return 1;
    }
    std::error_code error;
    fs::copy_file(options.photo, *imagePath, fs::copy_options::overwrite_existing, error);
    if (error) {
        spdlog::error("headless: cannot copy {}: {}", options.photo, error.message());
        return 1;
    }
    const std::string sidecarPath = sidecarPathFor(*imagePath);
    fs::remove(sidecarPath, error);

    // The shell's import: the sidecar from the photo's EXIF position (read by
    // the engine) and the direction and lens the shell reads.
    const ExifCameraInfo camera = readExifCameraInfo(*imagePath);
    const float azimuth = camera.heading ? static_cast<float>(*camera.heading * kRadians) : 0.0f;
    if (!app.createImportedImageMetadata(*imagePath, sidecarPath, nullptr,
                                         fieldOfViewRadians(camera), azimuth, 0.0f)) {
        spdlog::error("headless: no sidecar for {}", *imagePath);
        return 1;
    }
    if (auto metadata = readSidecarFile(sidecarPath))
        spdlog::info("headless: {}", metadata->debugText());

    // The window takes the photo's proportions, so the export (the part of
    // the photo the screen shows) is the whole photo at its own size.
    int width = options.width, height = options.height;
    {
        int w = 0, h = 0, channels = 0;
        if (stbi_info(imagePath->c_str(), &w, &h, &channels) && w > 0 && h > 0) {
            if (exifOrientationSwapsSides(camera.orientation))
                std::swap(w, h);
            if (w >= h)
                height = std::max(1, static_cast<int>(std::lround(double(width) * h / w)));
            else
                width = std::max(1, static_cast<int>(std::lround(double(height) * w / h)));
        }
    }

    GLuint texture = 0;
    SnapshotController* snapshot = nullptr;
    bool opened = false, exportStarted = false, written = false, readinessForced = false;
    int settleFrames = -1, waitFrames = 0, fadeFrames = 0;
    std::shared_ptr<void> keepCapture;
    for (int frame = 0; frame < options.frames && !written; ++frame) {
        if (app.graphicsContext() && !app.isInfrastructureInitialized()) {
            initHeadlessGraphics(app, options.resourceDir);
            app.initInfrastructure();
            // The shell's start-up: the sprite atlas of the screen's buttons
            // and of the labels' backgrounds.
            loadWidgetAtlases(app, screenDisplay().density);
        }
        if (!opened && app.isInfrastructureInitialized()) {
            app.startLoadingSnapshot(*imagePath, sidecarPath, 2, 0.0f);
            snapshot = dynamic_cast<SnapshotController*>(app.snapshotController().get());
            if (!snapshot) {
                spdlog::error("headless: no photo screen");
                return 1;
            }
            opened = true;
        }
        // The shell's side of the photo commands.
        while (!app.commandQueue().isEmpty()) {
            const std::string command = app.commandQueue().dequeue();
            std::cout << command << '\n';
            if (handleLabelAtlasCommand(app, command) || !snapshot)
                continue;
            if (startsWith(command, "snapshot textureload ")) {
                const auto path = confinedPhotoPath(photos, command.substr(21));
                if (!path)
                    continue;
                const UprightPhoto image = loadUprightPhoto(*path);
                if (image.rgba.empty()) {
                    spdlog::error("headless: cannot decode {}", *path);
                    return 1;
                }
                texture = uploadPhoto(image);
                if (auto* graphics = dynamic_cast<GraphicsContext*>(app.graphicsContext()))
                    graphics->loadSnapshotImage(image.width, image.height, texture);
                const float size[2] = {static_cast<float>(image.width),
                                       static_cast<float>(image.height)};
                snapshot->loadImage(0, size);
                // The silhouette toggle keeps the panorama over the photo
                // while no one touches the screen.
                snapshot->view().silhouette.setChecked(true, false);
                snapshot->panorama().fadeIn(0.0f);
            } else if (command == "snapshot exportbegin") {
                snapshot->onReadyForExport();
            } else if (startsWith(command, "labelhirestexture redraw ")) {
                drawHiresLabelAtlas(app, snapshot->hiresGlyphs(), command.substr(25));
                snapshot->renderHiresSnapshot();
            } else if (startsWith(command, "snapshot exportsave ")) {
                ExportCommandParts parts;
                auto capture = snapshot->captureResult();
                if (!parseExportCommandText(command.substr(20), parts) || !capture ||
                    !capture->pixels) {
                    spdlog::error("headless: unusable export command");
                    return 1;
                }
                // The read-back comes in the graphics layer's row order.
                const gfx::Caps* caps = gfx::getCaps();
                written = writeExportJpeg(options.exportPath, capture->pixels->data(),
                                          capture->width, capture->height, options.bgraCapture,
                                          caps && caps->originBottomLeft, parts.imagePath);
                snapshot->releaseTextures();
                if (written)
                    spdlog::info("headless: wrote {} ({}x{})", options.exportPath, capture->width,
                                 capture->height);
            }
        }
        std::cout.flush();
        if (snapshot && opened && settleFrames < 0 && snapshot->elevationComplete() &&
            snapshot->shadowsComplete()) {
            spdlog::info("headless: elevation and shadows loaded after {} frames", frame);
            snapshot->panorama().finishReveal();
            settleFrames = 6;
        }
        if (snapshot && opened && settleFrames < 0 && ++waitFrames == options.dataFrames) {
            spdlog::warn("headless: no complete terrain data at the photo's place after {} frames",
                         waitFrames);
            settleFrames = 1;
        }
        // A label still fading in would be burnt in half transparent.
        const bool labelsFading = settleFrames > 0 && snapshot->view().labelsAnimating() &&
                                  ++fadeFrames < kMaxLabelFadeFrames;
        if (settleFrames > 0 && !labelsFading && --settleFrames == 0 && !exportStarted) {
            exportStarted = true;
            spdlog::info("headless: {} visible tiles, {} indices in the last terrain pass, {}",
                         snapshot->panorama().visibleTiles().size(),
                         snapshot->panorama().vertexCount(),
                         snapshot->panorama().camera().toString(true));
            if (!snapshot->elevationComplete()) {
                snapshot->setExportReadiness([] { return true; });
                readinessForced = true;
            }
            snapshot->onExportClicked();
        }
        if (exportStarted && snapshot->view().dialogsShown && !snapshot->captureResult()) {
            // The export dialog: save with labels.
            SnapshotExportOptions choice;
            choice.action = 0;
            choice.labels = true;
            choice.viewpoint = false;
            snapshot->exportWithOptions(choice);
        }
        app.updateAndDraw(width, height, kFrameSeconds);
        if (settleFrames < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!options.screenPng.empty()) {
        // The screen as the user sees it after the export.
        app.updateAndDraw(width, height, kFrameSeconds);
        gfx::requestScreenShot(gfx::FrameBufferHandle{}, options.screenPng.c_str());
        app.endFrame();
    }
    if (readinessForced)
        spdlog::warn("headless: exported without the terrain of the photo's place");
    if (texture)
        glDeleteTextures(1, &texture);
    if (!written) {
        spdlog::error("headless: no export written");
        return 1;
    }
    return 0;
}
