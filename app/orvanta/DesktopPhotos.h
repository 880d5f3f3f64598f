#pragma once

#include <GLES3/gl3.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screens/BridgePhotoEngines.h"
#include "screens/PhotoBrowserModel.h"
#include "screens/PhotoImport.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/ShellViewPoint.h"

class DemoModeFiles;
class UserDefaults;

/// The photos on this desktop: the photo browser on the screen stack, the
/// import from a file dialog or from files dropped on the window, the photo
/// handed over by `orvanta-share`, and the photo screen's picture as a
/// texture for the engine. UI thread only; engine calls that a click asks
/// for run through `post`, after the frame in which the click was drawn.
class DesktopPhotos {
public:
    struct Ui {
        MainController_Bridge& bridge;
        ScreenStack& screens;
        AlertCenter& alerts;
        const LocalizedStrings& strings;
        UserDefaults& defaults;
        std::string photosFolder;
        /// Runs a task on the UI thread before the next engine frame (from any thread).
        std::function<void(std::function<void()>)> post;
    };

    /// How a picture without a position reached the map screen.
    enum class MapMode { importimage = 1, shareimage = 2 };

    explicit DesktopPhotos(Ui ui);
    ~DesktopPhotos();

    /// The map screen, where a picture without a position is placed. The
    /// window fills it once the map screen exists; the map screen then calls
    /// `importAt` with the place picked.
    /// `source` is the file the picture was read from (empty for a picture
    /// handed over without one).
    std::function<void(RgbaImage image, MapMode mode, std::string source)> placeOnMap;
    /// The content server's demo files (the browser's demo photos); the
    /// window sets it.
    std::function<DemoModeFiles*()> demoFiles;

    /// Pushes a new photo browser.
    void openBrowser();
    /// The browser's "Import Photo": a desktop file dialog (zenity or kdialog
    /// when installed, started by argv) or else a path field on a screen.
    void startImport();
    /// A picked or dropped file: imported at its own GPS position, or handed
    /// to the map screen without one.
    void importFile(const std::string& path);
    /// The shared photo of a hand-over link, read from the file `source`:
    /// imported at the link's position and opened as a photo, or placed on
    /// the map first; dated, like every photo file imported, by when it was
    /// taken (the file's EXIF). False when the picture is refused (its alert
    /// is shown).
    bool handOver(const RgbaImage& image, const std::string& source,
                  const std::optional<shell::ViewPoint>& viewpoint);
    /// Imports a picture at a place (the map screen's confirmation); opens
    /// it as a photo for a shared picture. The photo's path, or empty.
    std::string importAt(const RgbaImage& image, double latitude, double longitude, MapMode mode,
                         const std::string& source = {});

    /// "snapshot textureload": the photo decoded upright as a texture for the engine.
    void loadSnapshotTexture(const std::string& path);
    /// Drops the photo's texture, when one is held, and tells the engine.
    void releaseSnapshotTexture();
    /// "snapshot delete": the confirmation, then the four files and a new browser.
    void confirmDeletePhoto(const std::string& fileName);
    /// "snapshot editviewpointname": the rename dialog.
    void editViewpointName(const std::string& name);

    PhotoImport& importer() { return *import_; }

private:
    void reloadBrowsers();
    void showFileField();

    Ui ui_;
    std::shared_ptr<BridgePhotoEngine> engine_;
    std::unique_ptr<PhotoImport> import_;
    /// The browsers shown, to reload after an import.
    std::vector<std::weak_ptr<PhotoBrowserModel>> browsers_;
    GLuint snapshotTexture_ = 0;
    /// The browsers' background scans: they call the engine, so they end
    /// before the engine does (the destructor waits for them).
    std::vector<std::future<void>> scans_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The ImGui screens of the photos.
namespace photoviews {
/// The browser: toolbar, month sections and the thumbnail grid.
std::shared_ptr<Screen> browser(std::shared_ptr<PhotoBrowserModel> model,
                                std::function<void(std::function<void()>)> post);
/// The path field that stands in for a file dialog where none is installed.
std::shared_ptr<Screen> pathField(const LocalizedStrings& strings,
                                  std::function<void(const std::string&)> chosen);
}  // namespace photoviews
