#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "screens/PeakListRows.h"
#include "shell/ShellViewPoint.h"

class LocalizedStrings;

/// What the peak directory needs of the engine: the shared search database
/// (through the bridge), the installed tiles, viewpoints and marks. The
/// database calls may come from the background build; the bridge's
/// database serialises them.
class PeakDirectoryEngine : public PeakListMarks {
public:
    virtual bool available() = 0;
    /// Data of an older layout must be migrated first.
    virtual bool shouldMigrate() = 0;
    /// Offers the data migration (the panorama is in front again).
    virtual void checkDataMigration() = 0;
    virtual bool mustcreateDatabase() = 0;
    virtual void clearDatabase() = 0;
    virtual std::vector<std::int64_t> allInstalledMetTiles() = 0;
    virtual std::int32_t insertPois(std::int64_t tileHash) = 0;
    /// Marks the build finished (after the last tile).
    virtual void databaseComplete() = 0;
    virtual std::vector<std::int64_t> searchPOIIds(const std::string& text, bool wildcard) = 0;
    /// The most ids one search answers; a list that long may be cut.
    virtual std::size_t searchLimit() = 0;
    virtual PeakRow searchPOI(std::int32_t id) = 0;
    /// Moves the panorama to the viewpoint.
    virtual void startLoadingViewpoint(const shell::ViewPoint& viewpoint) = 0;
    virtual void logInfo(const std::string& text) = 0;
};

/// The directory of every peak of the installed data, searched by name; the
/// first opening builds the search database in the background behind a
/// progress alert. UI thread, but for the build's own work item; made with
/// `create`.
class PeakDirectoryModel : public std::enable_shared_from_this<PeakDirectoryModel> {
public:
    /// The viewpoint source of a peak chosen in the directory.
    static constexpr std::uint32_t kSourcePeakDirectory = 2;

    /// Runs work on a background thread.
    using RunInBackground = std::function<void(std::function<void()>)>;
    /// Runs an action on the UI thread, in the order posted.
    using PostToUi = std::function<void(std::function<void()>)>;

    /// The progress alert as the screen shows it; read on the UI thread
    /// while the build changes it: every access goes through the lock.
    struct BuildProgress {
        bool alertShown = false;
        bool running = false;
        double progress = 0;  ///< 0 to 1
    };


    static std::shared_ptr<PeakDirectoryModel> create(PeakDirectoryEngine& engine,
                                                      const LocalizedStrings& strings,
                                                      RunInBackground background, PostToUi post,
                                                      PeakListNavigation navigation);

    /// Each appearance: migration first, else the build when the database
    /// is missing, empty or unfinished, else every peak. While a build of
    /// another directory screen runs (one database for the whole run), none
    /// starts: the list shows what is there.
    void viewDidAppear();
    void buildSearchDatabase();
    void showAllPeaks();
    void applySearch(const std::string& text);

    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);

    std::string title() const;
    std::string progressTitle() const;
    BuildProgress progress() const;
    const std::vector<std::int32_t>& ids() const { return filteredpois_; }
    std::size_t rowCount() const { return filteredpois_.size(); }
    /// Whether the search reached the engine's limit, so that lower peaks
    /// may be left out; the note then says so and how to find them.
    bool cut() const { return cut_; }
    std::string cutNote() const;
    PeakRow row(std::size_t index);

    /// Go-to: the list closes and the panorama moves onto the peak; group:
    /// the peak's mark to the mark editor.
    void tap(std::size_t index, PeakRowZone zone);
    void markEditDidFinish();

private:
    PeakDirectoryModel(PeakDirectoryEngine& engine, const LocalizedStrings& strings,
                       RunInBackground background, PostToUi post, PeakListNavigation navigation);
    void setProgress(const std::function<void(BuildProgress&)>& change);

    /// Whether any directory's build runs now.
    static std::atomic<bool>& buildRunning();

    PeakDirectoryEngine& engine_;
    const LocalizedStrings& strings_;
    RunInBackground background_;
    PostToUi post_;
    PeakListNavigation navigation_;
    std::string searchText_;
    std::vector<std::int32_t> filteredpois_;
    /// The text of the last search, and whether its answer was cut.
    std::string searched_;
    bool cut_ = false;
    mutable std::mutex progressMutex_;
    BuildProgress progress_;
};
