/*
 * Brings photos into the app, lists them in browser screens and puts the opened one into an OpenGL
 * texture for the engine. A picked or shared file is decoded and checked, then imported at its own
 * position or passed to the map, which can finish through importAt(). Successful imports either
 * refresh the open browsers or load the new photo in the engine. File dialogs and folder scans run
 * on other threads; `alive_` and `scans_` tie them to this object's lifetime. The GL calls, the
 * destructor's included, need the context to be current.
 */
#include "DesktopPhotos.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "devices/PhotoDecoding.h"
#include "shell/UserDefaults.h"
#include "shell/ProcessStarter.h"
#include "shell/SystemReasons.h"
#include "shell/XdgDirectories.h"

namespace fs = std::filesystem;

namespace {

/// The program's full path when it is on the PATH.
std::optional<std::string> onPath(const std::string& program) {
    // Tries the PATH folders in order and returns the first hit. With "/usr/local/bin::/usr/bin"
    // it tests the first folder, skips the empty entry, which shells read as the current folder,
    // and then tests /usr/bin. An unset PATH counts as an empty one and finds nothing.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        const fs::path candidate = fs::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::nullopt;
}


}  // namespace

// `engine_` reads the bridge from `ui_`, as the parameter has been moved from by then; `ui_` must
// therefore stay declared before `engine_`.
DesktopPhotos::DesktopPhotos(Ui ui)
    : ui_(std::move(ui)), engine_(std::make_shared<BridgePhotoEngine>(ui_.bridge)) {
    // The alert callback captures the alert center's address rather than `this`, so it depends
    // only on the center outliving the import.
    import_ = std::make_unique<PhotoImport>(
        engine_, ui_.photosFolder, ui_.defaults, ui_.strings,
        [alerts = &ui_.alerts](ShellAlert alert) { alerts->present(std::move(alert)); });
}

DesktopPhotos::~DesktopPhotos() {
    *alive_ = false;
    // Waits while all members still exist. A dialog thread is not waited for: it is detached, and
    // the flag cleared above makes its posted import do nothing.
    for (auto& scan : scans_)
        scan.wait();
    if (snapshotTexture_)
        glDeleteTextures(1, &snapshotTexture_);
}

// Each call makes a new model and pushes a new screen. The import and background hooks capture
// `this`, so the browser must not call them after this object is gone.
void DesktopPhotos::openBrowser() {
    PhotoBrowserModel::Hooks hooks;
    hooks.post = ui_.post;
    hooks.alert = [alerts = &ui_.alerts](ShellAlert alert) { alerts->present(std::move(alert)); };
    hooks.startImport = [this] { startImport(); };
    hooks.close = [screens = &ui_.screens] { screens->popToPanorama(); };
    hooks.background = [this](std::function<void()> work) {
        // Drops the finished scans first, so the list doesn't grow with every scan. The zero
        // timeout only polls and doesn't hold up the caller.
        std::erase_if(scans_, [](const std::future<void>& scan) {
            return scan.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        // The future has to be kept: the destructor of one returned by std::async blocks until its
        // work is done, so discarding it here would make the scan synchronous.
        scans_.push_back(std::async(std::launch::async, std::move(work)));
    };
    hooks.demoFiles = demoFiles;
    auto model = std::make_shared<PhotoBrowserModel>(engine_, ui_.photosFolder, ui_.defaults,
                                                     ui_.strings, std::move(hooks));
    // reloadBrowsers() holds its models weakly and forgets a browser once its model is gone.
    browsers_.push_back(model);
    ui_.screens.push(photoviews::browser(model, ui_.post));
    model->reloadPhotos();
}

void DesktopPhotos::reloadBrowsers() {
    for (auto it = browsers_.begin(); it != browsers_.end();) {
        // Locking keeps the model alive during its reload. An expired entry is erased, and the
        // loop goes on from the iterator erase() returns, since the old one is invalid.
        if (auto browser = it->lock()) {
            browser->reloadPhotos();
            ++it;
        } else {
            it = browsers_.erase(it);
        }
    }
}

// Prefers zenity, then kdialog, and falls back to a typed path when neither is on the PATH. The
// dialog gets its arguments as a list, so the title and paths need no quoting.
void DesktopPhotos::startImport() {
    std::vector<std::string> dialog;
    const std::string title = ui_.strings.text("photo_import", "Import Photo");
    if (const auto zenity = onPath("zenity"))
        dialog = {*zenity, "--file-selection", "--title=" + title,
                  "--file-filter=Images | *.jpg *.jpeg *.JPG *.JPEG *.png *.PNG"};
    else if (const auto kdialog = onPath("kdialog"))
        dialog = {*kdialog, "--title", title, "--getopenfilename", XdgDirectories::home(),
                  "image/jpeg image/png"};
    if (dialog.empty()) {
        showFileField();
        return;
    }
    // The dialog runs beside the window, which keeps drawing.
    std::thread([dialog, post = ui_.post, this, alive = alive_] {
        // Blocks this thread until the dialog program ends. No output, as when nothing was chosen,
        // ends the attempt without a message.
        const auto chosen = process::output(dialog);
        if (!chosen || chosen->empty())
            return;
        // `alive` is a shared copy of the flag, so it can be read even after the object is
        // destroyed. It is tested inside the posted task, on the UI thread, before `this` is
        // touched.
        post([this, alive, path = *chosen] {
            if (*alive)
                importFile(path);
        });
    }).detach();
}

void DesktopPhotos::showFileField() {
    ui_.screens.push(photoviews::pathField(ui_.strings, [this](const std::string& path) {
        // The import is given to pop() as its follow-up instead of being called beside it, because
        // it may itself present an alert or open the map.
        ui_.screens.pop([this, path] { importFile(path); });
    }));
}

// Ends in one of four ways: an alert for an unreadable file, a quiet return when the check refuses
// the image, an import at the file's own position, or the map. Without a map callback, an alert
// explains the missing position.
void DesktopPhotos::importFile(const std::string& path) {
    PickedPhoto picked = readPickedPhoto(path);
    if (picked.image.empty()) {
        spdlog::error("app: {}", picked.error);
        ui_.alerts.present({ui_.strings.text("error", "Error"), import_->unreadableMessage(picked.problem),
                            {{ui_.strings.text("ok", "Ok"), ShellAlert::Style::Preferred, {}}},
                            {}});
        return;
    }
    if (!import_->checkImportable(picked.image))
        return;
    if (picked.position) {
        spdlog::info("app: location found {:.6f} {:.6f}", picked.position->first,
                     picked.position->second);
        // The file's own direction, lens and date go with it.
        import_->importPhotoFile(picked.image, path, picked.position->first, picked.position->second);
        reloadBrowsers();
        return;
    }
    if (placeOnMap) {
        // The image is moved out, so `picked.image` must not be used after this call. The path
        // goes along so that importAt() can still read the file's own data.
        placeOnMap(std::move(picked.image), MapMode::importimage, path);
        return;
    }
    ui_.alerts.present({ui_.strings.text("error", "Error"),
                        ui_.strings.text("photo_no_position",
                                         "The photo has no position, and the map to place it on is not available."),
                        {{ui_.strings.text("ok", "Ok"), ShellAlert::Style::Preferred, {}}},
                        {}});
}

// The result tells whether the image was accepted, not whether a photo was stored: false comes
// only from the check, and true also covers waiting for the map or showing the alert.
bool DesktopPhotos::handOver(const RgbaImage& image, const std::string& source,
                            const std::optional<shell::ViewPoint>& viewpoint) {
    if (!import_->checkImportable(image))
        return false;
    if (viewpoint) {
        // The link's direction was read from this file's EXIF too: the
        // file gives it, its lens and its capture date together.
        const auto result = import_->importPhotoFile(image, source, viewpoint->latitude,
                                                     viewpoint->longitude);
        // The engine gets the photo and its sidecar, named by appending to the full file name:
        // "a.jpg" goes with "a.jpg.json".
        if (result.ok())
            ui_.bridge.startLoadingSnapshot(result.photoPath, result.photoPath + ".json", false);
        return true;
    }
    if (placeOnMap)
        placeOnMap(image, MapMode::shareimage, source);
    else
        ui_.alerts.present({ui_.strings.text("error", "Error"),
                            ui_.strings.text("photo_shared_no_position",
                                             "The shared photo has no position, and the map to place it on "
                                             "is not available."),
                            {{ui_.strings.text("ok", "Ok"), ShellAlert::Style::Preferred, {}}},
                            {}});
    return true;
}

std::string DesktopPhotos::importAt(const RgbaImage& image, double latitude, double longitude,
                                    MapMode mode, const std::string& source) {
    // Without a source file there is no direction to read, so the import uses a default AziAlt.
    // With one, the file supplies it and only the position comes from the caller.
    const auto result = source.empty()
                            ? import_->importImage(image, shell::AziAlt{}, latitude, longitude)
                            : import_->importPhotoFile(image, source, latitude, longitude);
    // An empty path tells the caller that the import failed; nothing is loaded or refreshed then.
    if (!result.ok())
        return {};
    if (mode == MapMode::shareimage)
        ui_.bridge.startLoadingSnapshot(result.photoPath, result.photoPath + ".json", false);
    else
        reloadBrowsers();
    return result.photoPath;
}

void DesktopPhotos::loadSnapshotTexture(const std::string& path) {
    // Only photos of the photos folder are opened.
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(ui_.photosFolder, error);
    const fs::path photo = fs::weakly_canonical(path, error);
    // Both paths are resolved first, so ".." and symbolic links count by where they lead. The
    // parent must equal the folder: with /d/photos, /d/photos/a.jpg passes, while
    // /d/photos/../b.jpg and /d/photos/sub/c.jpg are refused.
    if (error || photo.parent_path() != folder) {
        spdlog::error("app: refused to open {} outside the photos folder", path);
        return;
    }
    std::string problem;
    ImageFileProblem reason;
    const RgbaImage image = photos::loadUpright(photo.string(), &problem, &reason);
    if (image.empty()) {
        spdlog::error("app: cannot open the photo {}: {}", path, problem);
        ui_.alerts.present({ui_.strings.text("error", "Error"),
                            ui_.strings.filled("photo_not_opened", "The photo cannot be opened: %@",
                                               {imageFileProblemText(ui_.strings, reason)}),
                            {{ui_.strings.text("ok", "Ok"), ShellAlert::Style::Preferred, {}}},
                            {}});
        return;
    }
    // Done only after the new photo has been decoded, so a file that fails to load leaves the
    // current texture in place.
    releaseSnapshotTexture();
    glGenTextures(1, &snapshotTexture_);
    GLint previous = 0;
    // The caller's texture binding is remembered here and put back after the upload, so drawing
    // code that relies on it is not disturbed.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, snapshotTexture_);
    // Four bytes per pixel make each row a multiple of four, so this alignment adds no padding: 3
    // pixels take exactly 12 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Needed because only level 0 is uploaded: the default minifying filter expects mipmaps, and
    // the texture would be incomplete without them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // The engine receives the texture's name and size, but deleting it remains the job of
    // releaseSnapshotTexture() or the destructor.
    ui_.bridge.snapshot_loadImage(BridgeTexture{snapshotTexture_, static_cast<std::uint32_t>(image.width),
                                                static_cast<std::uint32_t>(image.height)},
                                  0);
}

void DesktopPhotos::releaseSnapshotTexture() {
    if (!snapshotTexture_)
        return;
    // The engine lets go of the texture before it is deleted.
    ui_.bridge.snapshot_ontexturerelease();
    glDeleteTextures(1, &snapshotTexture_);
    // Zero marks that no texture is held, which turns a second release into a no-op and keeps the
    // destructor from deleting the name again.
    snapshotTexture_ = 0;
}

void DesktopPhotos::confirmDeletePhoto(const std::string& fileName) {
    ShellAlert alert;
    alert.actions.push_back({ui_.strings.text("photo_delete", "Photo delete"),
                             ShellAlert::Style::Destructive, [this, fileName](const std::string&) {
                                 // Runs only when the destructive button is chosen; the browser
                                 // opens only if the files were deleted.
                                 if (PhotoBrowserModel::deletePhotoFiles(ui_.photosFolder, fileName))
                                     openBrowser();
                             }});
    alert.actions.push_back({ui_.strings.text("cancel", "Cancel"), ShellAlert::Style::Cancel, {}});
    ui_.alerts.present(std::move(alert));
}

void DesktopPhotos::editViewpointName(const std::string& name) {
    ShellAlert alert;
    alert.title = ui_.strings.text("viewpoint_name", "Viewpoint");
    alert.textField = name;
    alert.actions.push_back({ui_.strings.text("cancel", "Cancel"), ShellAlert::Style::Cancel, {}});
    alert.actions.push_back({ui_.strings.text("ok", "Ok"), ShellAlert::Style::Preferred,
                             [this, name](const std::string& text) {
                                 // An unchanged name is not sent to the engine.
                                 if (text == name)
                                     return;
                                 ui_.bridge.setViewpointName(text);
                                 spdlog::info("app: renamed {}", text);
                             }});
    ui_.alerts.present(std::move(alert));
}
