/*
 * Keeps the photo browser's sections, selection and mode, and changes them only through scans and
 * user actions. A scan on the background hook builds a fresh section list, which `scanned` then
 * swaps in whole. The selection holds grid positions, not names, so it is valid only for the
 * current sections and is dropped at each swap. Deleting photos ends in a new scan rather than
 * editing the list in place. Work that may finish after the browser is gone checks the shared
 * `alive_` flag before touching the model.
 */
#include "screens/PhotoBrowserModel.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "devices/DemoDownloads.h"
#include "devices/PhotoDecoding.h"
#include "screens/DemoModeListModel.h"
#include "shell/FileUtils.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kContentOffsetKey = "photobrowser_contentoffset";

/// A format with one "%d" (or "%@") filled with the number.
std::string filled(std::string format, std::size_t count) {
    // Only the first slot kind found is filled, and only once: "%d Photos selected" with 3 gives
    // "3 Photos selected". A format without a slot comes back unchanged.
    for (const char* slot : {"%d", "%@", "%ld", "%lu"}) {
        const auto at = format.find(slot);
        if (at != std::string::npos)
            return format.replace(at, std::string(slot).size(), std::to_string(count));
    }
    return format;
}

/// The index as the engine gives it, with thumbnails made for photos that
/// have none yet (background thread).
std::vector<PhotoBrowserModel::Section> scan(
    PhotoBrowserEngine& engine, const std::string& folder,
    const std::function<bool(const std::string&, const std::string&)>& makeThumbnail) {
    std::vector<PhotoBrowserModel::Section> sections;
    std::error_code error;
    // The error-code overload keeps a missing or unreadable folder from throwing on the background
    // thread; the result is then an empty list.
    if (!fs::is_directory(folder, error))
        return sections;
    FileUtils::createDirectory((fs::path(folder) / "thumbnail").string());
    // The engine must load the folder before its section and item counts are asked for.
    engine.photobrowser_loadFiles(folder);
    const int count = engine.photobrowser_nrOfSections();
    for (int s = 0; s < count; ++s) {
        PhotoBrowserModel::Section section;
        section.title = engine.photobrowser_sectionName(s).value_or("");
        const int items = engine.photobrowser_nrOfItems(s);
        for (int i = 0; i < items; ++i) {
            // Items without a name are skipped, so positions in the result can differ from the
            // engine's. Later steps therefore work with file names, never with engine indices.
            const auto name = engine.photobrowser_itemImageFilename(s, i);
            if (!name)
                continue;
            PhotoBrowserModel::Item item{*name, PhotoBrowserModel::thumbnailPath(folder, *name)};
            // Only missing thumbnails are made, so repeated scans stay cheap. A photo whose
            // thumbnail fails is still listed, and the next scan tries it again.
            if (!fs::exists(item.thumbnailPath, error)) {
                const std::string photo = (fs::path(folder) / *name).string();
                if (makeThumbnail(photo, item.thumbnailPath))
                    spdlog::info("app: created thumbnail {}", item.thumbnailPath);
            }
            section.items.push_back(std::move(item));
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

}  // namespace

// Hooks left empty for the background and the thumbnails get working defaults here, so
// `reloadPhotos` can call them unchecked. The other hooks stay optional and are tested at each
// use, as is the engine, which may be null.
PhotoBrowserModel::PhotoBrowserModel(std::shared_ptr<PhotoBrowserEngine> engine,
                                     std::string photosFolder, UserDefaults& defaults,
                                     const LocalizedStrings& strings, Hooks hooks)
    : engine_(std::move(engine)),
      photosFolder_(std::move(photosFolder)),
      defaults_(defaults),
      strings_(strings),
      hooks_(std::move(hooks)) {
    // Nothing joins the detached thread, which is why a scan works on its own copies and shared
    // pointers.
    if (!hooks_.background)
        hooks_.background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    if (!hooks_.makeThumbnail)
        hooks_.makeThumbnail = [](const std::string& photo, const std::string& thumbnail) {
            std::string error;
            if (photos::writeThumbnail(photo, thumbnail, &error))
                return true;
            spdlog::warn("app: no thumbnail for {}: {}", photo, error);
            return false;
        };
}

// The flag itself lives on in the closures that share it, which see false from now on.
PhotoBrowserModel::~PhotoBrowserModel() { *alive_ = false; }

std::string PhotoBrowserModel::title() const {
    if (!selectMode_)
        return strings_.text("photo_editor", "Photos");
    if (selected_.empty())
        return strings_.text("select_photos", "Select Photos");
    if (selected_.size() == 1)
        return filled(strings_.text("photos_select_singular", "%d Photo selected"), 1);
    return filled(strings_.text("photos_select_plural", "%d Photos selected"), selected_.size());
}

std::string PhotoBrowserModel::importCancelTitle() const {
    return selectMode_ ? strings_.text("cancel", "Cancel") : strings_.text("photo_import", "Import Photo");
}

std::string PhotoBrowserModel::noPhotosText() const {
    return strings_.text("photos_none", "No photos yet");
}

std::string PhotoBrowserModel::selectDeleteTitle() const {
    return selectMode_ ? strings_.text("delete", "Delete") : strings_.text("select", "Select");
}

std::string PhotoBrowserModel::photoPath(const std::string& fileName) const {
    return (fs::path(photosFolder_) / fileName).string();
}

// Only the last path component is used: "a/b.jpg" gives "thumbnail/b.jpg" in the folder.
std::string PhotoBrowserModel::thumbnailPath(const std::string& folder, const std::string& fileName) {
    return (fs::path(folder) / "thumbnail" / fs::path(fileName).filename()).string();
}

void PhotoBrowserModel::reloadPhotos() {
    // The exchange tests and claims the flag in one atomic step, so two scans cannot overlap.
    if (loading_->exchange(true))
        return;
    auto loading = loading_;
    auto alive = alive_;
    auto engine = engine_;
    auto post = hooks_.post;
    auto makeThumbnail = hooks_.makeThumbnail;
    const std::string folder = photosFolder_;
    // The scan uses only the copies taken above, since the model may be destroyed meanwhile.
    // `this` is captured solely for `scanned`, which is reached after the `alive` check.
    hooks_.background([=, this] {
        std::vector<Section> sections;
        if (engine)
            sections = scan(*engine, folder, makeThumbnail);
        // Mutable, so that the captured sections can be moved on instead of copied. The loading
        // flag is cleared first, even when the model is gone.
        auto done = [=, this]() mutable {
            *loading = false;
            if (*alive)
                scanned(std::move(sections));
        };
        if (post)
            post(std::move(done));
        else
            done();
    });
}

void PhotoBrowserModel::scanned(std::vector<Section> sections) {
    sections_ = std::move(sections);
    // The stored positions point into the replaced list and could now name different photos.
    selected_.clear();
    ++generation_;
}

void PhotoBrowserModel::tap(Index index) {
    // Rejects positions outside the current sections, so everything after this may index without
    // checks.
    if (index.first < 0 || index.first >= static_cast<int>(sections_.size()) || index.second < 0 ||
        index.second >= static_cast<int>(sections_[index.first].items.size()))
        return;
    if (selectMode_) {
        // `erase` returns 0 when the position was not selected, and only then is it inserted;
        // together this toggles.
        if (!selected_.erase(index))
            selected_.insert(index);
        return;
    }
    if (!engine_)
        return;
    const std::string& name = sections_[index.first].items[index.second].fileName;
    // Set before the browser closes, because `leaving` reads it: reloading the old viewpoint would
    // replace the photo being opened.
    photoSelected_ = true;
    spdlog::info("app: open {}", name);
    const std::string photo = photoPath(name);
    engine_->startLoadingSnapshot(photo, photo + ".json", true);
    if (hooks_.close)
        hooks_.close();
}

// The two downloads are chained, as the program file is requested only after the index arrived.
// `files` is kept as a plain pointer and must still exist when the index callback runs.
bool PhotoBrowserModel::downloadDemoPhotos() {
    DemoModeFiles* files = hooks_.demoFiles ? hooks_.demoFiles() : nullptr;
    if (longpressexeconce_ || !files)
        return false;
    // Set only when demo files exist, so a press without them does not use up the single attempt.
    // A failed download does use it up.
    longpressexeconce_ = true;
    std::weak_ptr<bool> alive = alive_;
    files->downloadIndex([this, alive, files](std::optional<std::string> error) {
        if (alive.expired())
            return;
        if (error) {
            spdlog::error("app: download {}", *error);
            return;
        }
        spdlog::info("app: downloaded {}", files->indexAddress());
        files->downloadProgramFile("default_fotos.json", 0, [this, alive](std::optional<std::string> error) {
            if (alive.expired())
                return;
            if (error)
                spdlog::error("app: {}", *error);
            else
                reloadPhotos();
        });
    });
    return true;
}

void PhotoBrowserModel::importOrCancel() {
    if (selectMode_) {
        selectMode_ = false;
        selected_.clear();
        return;
    }
    if (hooks_.startImport)
        hooks_.startImport();
}

// The first press enters select mode with an empty selection, the next one asks for confirmation.
// With nothing selected it does nothing and select mode stays on.
void PhotoBrowserModel::selectOrDelete() {
    if (!selectMode_) {
        selectMode_ = true;
        selected_.clear();
        return;
    }
    if (selected_.empty())
        return;
    ShellAlert alert;
    // The alert can be answered after the browser has gone, hence the flag captured with `this`.
    alert.actions.push_back({strings_.text("photo_delete", "Photo delete"), ShellAlert::Style::Destructive,
                             [this, alive = alive_](const std::string&) {
                                 if (*alive)
                                     deleteSelected();
                             }});
    alert.actions.push_back({strings_.text("cancel", "Cancel"), ShellAlert::Style::Cancel, {}});
    if (hooks_.alert)
        hooks_.alert(std::move(alert));
}

void PhotoBrowserModel::deleteSelected() {
    spdlog::debug("app: delete");
    // File names are looked up through the selected positions, so this loop has to run before the
    // selection is cleared and a scan replaces the sections.
    for (const Index& index : selected_)
        if (index.first < static_cast<int>(sections_.size()) &&
            index.second < static_cast<int>(sections_[index.first].items.size()))
            deletePhotoFiles(photosFolder_, sections_[index.first].items[index.second].fileName);
    selected_.clear();
    selectMode_ = false;
    reloadPhotos();
}

bool PhotoBrowserModel::deletePhotoFiles(const std::string& folder, const std::string& fileName) {
    // The name is joined to the folder below, so one with path parts could reach files elsewhere;
    // it is refused before anything is deleted.
    if (!DemoDownloads::isPlainFileName(fileName)) {
        spdlog::error("app: refused to delete {}", fileName);
        return false;
    }
    spdlog::info("app: delete {}", fileName);
    const std::string photo = (fs::path(folder) / fileName).string();
    std::string older = fileName;
    // Builds the older thumbnail name: "a.jpg" becomes "a_thumb.png". The search resumes 10
    // characters on, the length of "_thumb.png", past the text just inserted.
    for (std::size_t at = older.find(".jpg"); at != std::string::npos; at = older.find(".jpg", at + 10))
        older.replace(at, 4, "_thumb.png");
    for (const std::string& path : {thumbnailPath(folder, fileName), photo, photo + ".json",
                                    (fs::path(folder) / older).string()})
        FileUtils::deleteFile(path);
    return true;
}

void PhotoBrowserModel::leaving(float scrollY) {
    char text[64];
    // Written as a point with x fixed at 0, for example "{0, 120.5}"; `storedScroll` parses this
    // same form.
    std::snprintf(text, sizeof text, "{0, %g}", static_cast<double>(scrollY));
    defaults_.setText(kContentOffsetKey, text);
    if (!photoSelected_ && engine_)
        engine_->reloadCurrentViewpoint();
}

std::optional<float> PhotoBrowserModel::storedScroll() const {
    const auto text = defaults_.text(kContentOffsetKey);
    if (!text)
        return std::nullopt;
    float x = 0, y = 0;
    // Both numbers must parse, otherwise the text counts as no stored position. x is read only to
    // get past it.
    if (std::sscanf(text->c_str(), "{%f, %f}", &x, &y) != 2)
        return std::nullopt;
    return y;
}
