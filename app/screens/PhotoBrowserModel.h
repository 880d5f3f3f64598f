#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class DemoModeFiles;
class UserDefaults;
struct ShellAlert;
class LocalizedStrings;

/// What the photo browser needs of the engine: its photo index and the
/// photo screen. The index calls may come from the background scan.
class PhotoBrowserEngine {
public:
    virtual ~PhotoBrowserEngine() = default;
    virtual void photobrowser_loadFiles(const std::string& folder) = 0;
    virtual int photobrowser_nrOfSections() = 0;
    virtual int photobrowser_nrOfItems(int section) = 0;
    virtual std::optional<std::string> photobrowser_sectionName(int section) = 0;
    virtual std::optional<std::string> photobrowser_itemImageFilename(int section, int item) = 0;
    virtual void startLoadingSnapshot(const std::string& photo, const std::string& sidecar,
                                      bool photobrowserparent) = 0;
    virtual void reloadCurrentViewpoint() = 0;
    virtual void setViewpointName(const std::string& name) = 0;
};

/// The photo browser: the photos folder's photos in month sections (the
/// engine's index), 512-pixel thumbnails made in the background, opening a
/// photo as a labelled snapshot, selecting and deleting photos. Drawing
/// (ImGui) only reads `sections()` and calls the actions; everything runs on
/// the UI thread except the scan, whose result comes back through `post`.
class PhotoBrowserModel {
public:
    struct Item {
        std::string fileName;       ///< relative to the photos folder
        std::string thumbnailPath;  ///< may not exist (yet)
    };
    struct Section {
        std::string title;
        std::vector<Item> items;
    };
    /// A photo's place in the grid.
    using Index = std::pair<int, int>;

    struct Hooks {
        /// Runs a task on the UI thread (from the scan's thread).
        std::function<void(std::function<void()>)> post;
        /// Runs the scan; the default starts a detached thread. Tests run it at once.
        std::function<void(std::function<void()>)> background;
        /// Shows a question (the delete confirmation).
        std::function<void(ShellAlert)> alert;
        /// Starts the import (the browser's "Import Photo").
        std::function<void()> startImport;
        /// Closes the browser after a photo was opened.
        std::function<void()> close;
        /// Makes a thumbnail file; false when the photo cannot be read.
        std::function<bool(const std::string& photo, const std::string& thumbnail)> makeThumbnail;
        /// The demo files of the content server; none: the demo photos
        /// cannot be fetched.
        std::function<DemoModeFiles*()> demoFiles;
    };

    PhotoBrowserModel(std::shared_ptr<PhotoBrowserEngine> engine, std::string photosFolder,
                      UserDefaults& defaults, const LocalizedStrings& strings, Hooks hooks);
    ~PhotoBrowserModel();

    // ---- what the screen shows -------------------------------------------------------
    const std::vector<Section>& sections() const { return sections_; }
    /// Grows by one with every finished scan (the view reloads its thumbnails).
    int generation() const { return generation_; }
    bool loading() const { return *loading_; }
    bool selectMode() const { return selectMode_; }
    bool isSelected(Index index) const { return selected_.count(index) != 0; }
    std::size_t selectedCount() const { return selected_.size(); }
    std::string title() const;
    std::string importCancelTitle() const;
    std::string selectDeleteTitle() const;
    /// What the browser says while it holds no photo.
    std::string noPhotosText() const;
    /// Three columns in portrait, five otherwise; cells square with a 1-point gap.
    static int columns(bool portrait) { return portrait ? 3 : 5; }
    static float itemSide(float gridWidth, bool portrait) {
        return gridWidth / static_cast<float>(columns(portrait)) - 1.0f;
    }
    /// The photo's path, its sidecar's path.
    std::string photoPath(const std::string& fileName) const;

    // ---- actions ---------------------------------------------------------------------
    /// Rebuilds the index and makes missing thumbnails in the background;
    /// a request while a scan runs is dropped.
    void reloadPhotos();
    /// A cell was clicked: in select mode it toggles; otherwise the photo opens.
    void tap(Index index);
    void importOrCancel();
    /// The long press on the title (once per browser): the demo programs'
    /// index, then the program "default_fotos.json" with its first
    /// configuration, which brings its photos into the folder; the list is
    /// reloaded once they are there. False when it does nothing (it ran
    /// before, or there are no demo files).
    bool downloadDemoPhotos();
    bool demoPhotosRequested() const { return longpressexeconce_; }
    void selectOrDelete();
    /// The browser leaves: without an opened photo the engine shows its
    /// viewpoint again; the scroll position is kept.
    void leaving(float scrollY);
    /// The scroll position stored when the browser last left.
    std::optional<float> storedScroll() const;

    /// Removes a photo's thumbnail, the photo, its sidecar and the older
    /// thumbnail form, each when it exists. A name that is not a plain file
    /// name in the folder is refused (false).
    static bool deletePhotoFiles(const std::string& photosFolder, const std::string& fileName);
    /// The thumbnail's path of a photo: "thumbnail/<name>" in the photos folder.
    static std::string thumbnailPath(const std::string& photosFolder, const std::string& fileName);

private:
    void scanned(std::vector<Section> sections);
    void deleteSelected();

    std::shared_ptr<PhotoBrowserEngine> engine_;
    std::string photosFolder_;
    UserDefaults& defaults_;
    const LocalizedStrings& strings_;
    Hooks hooks_;
    std::vector<Section> sections_;
    std::set<Index> selected_;
    bool selectMode_ = false;
    bool photoSelected_ = false;
    bool longpressexeconce_ = false;
    int generation_ = 0;
    /// Shared with a running scan, which may outlive the screen.
    std::shared_ptr<std::atomic<bool>> loading_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
