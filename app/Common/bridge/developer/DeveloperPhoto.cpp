// The photo screen without a window: imports a photo as the shell does
// (copied into the photos folder, its sidecar written from its EXIF
// position and direction), opens it, answers the engine's photo commands as
// the shell would (texture load, export hand-shake, glyph redraw, save) and
// writes the labelled export as a JPEG that keeps the photo's EXIF.
#include "app/Common/bridge/developer/DeveloperBridge.h"

#include <GLES3/gl3.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/PhotoExport.h"
#include "controllers/PhotoPaths.h"
#include "controllers/SnapshotController.h"
#include "controllers/SnapshotMetadata.h"
#include "controllers/SnapshotView.h"
#include "core/AppPaths.h"
#include "base/DurableFile.h"
#include "base/ImageDecoding.h"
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

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

/// The font size of a redraw command; 24 when it has none.
double fontSizeOf(const std::string& text) {
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        spdlog::warn("developer: no font size in '{}'", text);
        return 24.0;
    }
}

}  // namespace

int DeveloperBridge::runPhoto(const DeveloperPhotoOptions& options, const std::string& resourceDir) {
    if (!isJpeg(options.photo)) {
        spdlog::error("developer: {} is no JPEG photo", options.photo);
        return 1;
    }
    const auto root = bridge_._mainCtrl();
    MainApp& app = *root;
    const std::string photos = AppPaths::documentPath("/photos");
    fs::create_directories(photos);
    const auto imagePath =
        photoPathForName(photos, fs::path(options.photo).filename().string());
    if (!imagePath) {
        spdlog::error("developer: no usable name for {}", options.photo);
        return 1;
    }
    std::string reason;
    if (!copyFileDurably(options.photo, *imagePath, &reason)) {
        spdlog::error("developer: cannot copy {}: {}", options.photo, reason);
        return 1;
    }
    std::error_code error;
    const std::string sidecarPath = sidecarPathFor(*imagePath);
    fs::remove(sidecarPath, error);

    // The window's import: the sidecar from the photo's EXIF position,
    // direction, lens and date, read by the engine.
    const ExifCameraInfo camera = readExifCameraInfo(*imagePath);
    if (!bridge_.createImportedPhotoMetadata(*imagePath, sidecarPath, std::nullopt,
                                             static_cast<float>(kDefaultFieldOfViewDegrees * kRadians))) {
        spdlog::error("developer: no sidecar for {}", *imagePath);
        return 1;
    }
    if (auto metadata = readSidecarFile(sidecarPath))
        spdlog::info("developer: {}", metadata->debugText());

    // The window takes the photo's proportions, so the export (the part of
    // the photo the screen shows) is the whole photo at its own size.
    int width = options.width, height = options.height;
    {
        const std::optional<ImageSize> stored = readImageSize(readImageFile(*imagePath));
        if (stored) {
            int w = stored->width, h = stored->height;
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
        if (bridge_.isBgfxInitialized() && !bridge_.isInfrastructureInitialized()) {
            if (!bridge_.isGraphicsContextInitialized())
                bridge_.initGraphicsContext(resourceDir);
            bridge_.initInfrastructure();
            // The shell's start-up: the sprite atlas of the screen's buttons
            // and of the labels' backgrounds.
            loadWidgetAtlases(screenDisplay().density);
        }
        if (!opened && bridge_.isInfrastructureInitialized()) {
            bridge_.startLoadingSnapshot(*imagePath, sidecarPath, false);
            snapshot = bridge::snapshotScreen(app).get();
            if (!snapshot) {
                spdlog::error("developer: no photo screen");
                return 1;
            }
            opened = true;
        }
        // The shell's side of the photo commands.
        while (!bridge_.commandQueue_isempty()) {
            const std::string command = bridge_.commandQueue_dequeue();
            std::cout << command << '\n';
            if (startsWith(command, "labeltexture redraw ")) {
                bridge_.labelTexture_draw(fontSizeOf(command.substr(20)), "");
                continue;
            }
            if (!snapshot)
                continue;
            if (startsWith(command, "snapshot textureload ")) {
                const auto path = confinedPhotoPath(photos, command.substr(21));
                if (!path)
                    continue;
                const UprightPhoto image = loadUprightPhoto(*path);
                if (image.empty()) {
                    spdlog::error("developer: cannot decode {}", *path);
                    return 1;
                }
                texture = uploadPhoto(image);
                bridge_.snapshot_loadImage(BridgeTexture{texture,
                                                         static_cast<std::uint32_t>(image.width),
                                                         static_cast<std::uint32_t>(image.height)},
                                           0);
                // The silhouette toggle keeps the panorama over the photo
                // while no one touches the screen.
                snapshot->view().silhouette.setChecked(true, false);
                snapshot->panorama().fadeIn(0.0f);
            } else if (command == "snapshot exportbegin") {
                bridge_.snapshot_onreadyforexport();
            } else if (startsWith(command, "labelhirestexture redraw ")) {
                // The export goes on inside the redraw, before it returns.
                bridge_.labelHiresTexture_draw(fontSizeOf(command.substr(25)));
            } else if (startsWith(command, "snapshot exportsave ")) {
                ExportCommandParts parts;
                const std::uint8_t* pixels = bridge_.snapshot_imageData();
                const int exportWidth = bridge_.snapshot_width();
                const int exportHeight = bridge_.snapshot_height();
                if (!parseExportCommandText(command.substr(20), parts) || !pixels) {
                    spdlog::error("developer: unusable export command");
                    return 1;
                }
                // The export image comes rows top first.
                written = writeExportJpeg(options.exportPath, pixels, exportWidth, exportHeight,
                                          true, false, parts.imagePath);
                bridge_.snapshot_onrenderingrelease();
                if (written)
                    spdlog::info("developer: wrote {} ({}x{})", options.exportPath, exportWidth,
                                 exportHeight);
            }
        }
        std::cout.flush();
        if (snapshot && opened && settleFrames < 0 && snapshot->elevationComplete() &&
            snapshot->shadowsComplete()) {
            spdlog::info("developer: elevation and shadows loaded after {} frames", frame);
            snapshot->panorama().finishReveal();
            settleFrames = 6;
        }
        if (snapshot && opened && settleFrames < 0 && ++waitFrames == options.dataFrames) {
            spdlog::warn("developer: no complete terrain data at the photo's place after {} frames",
                         waitFrames);
            settleFrames = 1;
        }
        // A label still fading in would be burnt in half transparent.
        const bool labelsFading = settleFrames > 0 && snapshot->view().labelsAnimating() &&
                                  ++fadeFrames < kMaxLabelFadeFrames;
        if (settleFrames > 0 && !labelsFading && --settleFrames == 0 && !exportStarted) {
            exportStarted = true;
            spdlog::info("developer: {} visible tiles, {} indices in the last terrain pass, {}",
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
            choice.format = options.exportFormat;
            snapshot->exportWithOptions(choice);
        }
        bridge_.renderer_updateAndDraw(kFrameSeconds, width, height);
        if (settleFrames < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!options.screenPng.empty()) {
        // The screen as the user sees it after the export.
        bridge_.renderer_updateAndDraw(kFrameSeconds, width, height);
        requestScreenShot(options.screenPng);
        endFrame();
    }
    if (readinessForced)
        spdlog::warn("developer: exported without the terrain of the photo's place");
    if (texture) {
        bridge_.snapshot_ontexturerelease();
        glDeleteTextures(1, &texture);
    }
    if (!written) {
        spdlog::error("developer: no export written");
        return 1;
    }
    return 0;
}
