/*
 * Lists peaks from a search database and builds that database in the background when it has to be
 * created. The list holds only ids; each row is read from the engine when asked for. The build
 * reports through tasks posted to the UI, which reach the model weakly, and one process-wide flag
 * keeps two builds from overlapping. Progress is the state guarded by a mutex.
 */
#include "screens/PeakDirectoryModel.h"

#include "shell/RegisterLocalizations.h"

// A shared pointer must own the model: weak_from_this would otherwise be empty, and the results of
// a build or a mark edit would be dropped.
std::shared_ptr<PeakDirectoryModel> PeakDirectoryModel::create(PeakDirectoryEngine& engine,
                                                               const LocalizedStrings& strings,
                                                               RunInBackground background,
                                                               PostToUi post,
                                                               PeakListNavigation navigation) {
    return std::shared_ptr<PeakDirectoryModel>(new PeakDirectoryModel(
        engine, strings, std::move(background), std::move(post), std::move(navigation)));
}

PeakDirectoryModel::PeakDirectoryModel(PeakDirectoryEngine& engine, const LocalizedStrings& strings,
                                       RunInBackground background, PostToUi post,
                                       PeakListNavigation navigation)
    : engine_(engine),
      strings_(strings),
      background_(std::move(background)),
      post_(std::move(post)),
      navigation_(std::move(navigation)) {}

std::string PeakDirectoryModel::title() const { return strings_.text("all_peaks"); }

std::string PeakDirectoryModel::progressTitle() const {
    return strings_.text("searchdb_updating");
}

PeakDirectoryModel::BuildProgress PeakDirectoryModel::progress() const {
    std::lock_guard lock(progressMutex_);
    return progress_;
}

// The whole change runs under the lock, so fields set together, such as the end of the run and of
// the alert, are seen together by progress().
void PeakDirectoryModel::setProgress(const std::function<void(BuildProgress&)>& change) {
    std::lock_guard lock(progressMutex_);
    change(progress_);
}

void PeakDirectoryModel::viewDidAppear() {
    if (engine_.available() && engine_.shouldMigrate()) {
        // The action runs after the pop, when the model may be gone, so it captures the engine and
        // not this.
        PeakDirectoryEngine& engine = engine_;
        if (navigation_.popThen)
            navigation_.popThen([&engine] { engine.checkDataMigration(); });
        return;
    }
    if (progress().running)
        return;  // a build of this screen is under way; it shows the peaks when done
    // Another model's build is running: this one shows what the database yields now and is not
    // told when that build ends.
    if (buildRunning()) {
        showAllPeaks();
        return;
    }
    if (engine_.mustcreateDatabase())
        buildSearchDatabase();
    else
        showAllPeaks();
}

std::atomic<bool>& PeakDirectoryModel::buildRunning() {
    static std::atomic<bool> running{false};
    return running;
}

void PeakDirectoryModel::buildSearchDatabase() {
    // Tests and sets in one step, so of two callers only one goes on to build.
    if (buildRunning().exchange(true))
        return;
    // Set before the work is handed over, so a reappearance meanwhile finds the build running and
    // starts nothing.
    setProgress([](BuildProgress& p) {
        p.running = true;
        p.progress = 0;
    });
    std::weak_ptr<PeakDirectoryModel> weak = weak_from_this();
    PeakDirectoryEngine& engine = engine_;
    PostToUi post = post_;
    // The model may close while the build runs: the work item holds it
    // weakly, the engine lives for the whole run.
    auto update = [weak, post](std::function<void(PeakDirectoryModel&)> change) {
        // The weak pointer is locked inside the posted task, so the build's thread never holds the
        // model itself.
        post([weak, change] {
            if (auto self = weak.lock())
                change(*self);
        });
    };
    background_([&engine, update] {
        update([](PeakDirectoryModel& self) {
            self.setProgress([](BuildProgress& p) { p.alertShown = true; });
        });
        if (engine.available()) {
            engine.clearDatabase();
            const std::vector<std::int64_t> tiles = engine.allInstalledMetTiles();
            const double n = static_cast<double>(tiles.size());
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                // Dividing by one more than the count keeps the bar short of full: three tiles
                // give 0.25, 0.5 and 0.75, each sent before its tile is loaded.
                const double fraction = static_cast<double>(i + 1) / (n + 1);
                update([fraction](PeakDirectoryModel& self) {
                    self.setProgress([fraction](BuildProgress& p) { p.progress = fraction; });
                });
                engine.logInfo("app: load " + std::to_string(tiles[i]));
                engine.insertPois(tiles[i]);
            }
            // Written last: a build cut off before here is built again.
            engine.databaseComplete();
            engine.logInfo("app: all done.");
        }
        // Cleared before the last update is posted, and also when the engine was not available, so
        // a later appearance can build again and the alert still closes.
        buildRunning() = false;
        update([](PeakDirectoryModel& self) {
            self.setProgress([](BuildProgress& p) {
                p.alertShown = false;
                p.running = false;
            });
            self.showAllPeaks();
        });
    });
}

void PeakDirectoryModel::showAllPeaks() { applySearch(""); }

void PeakDirectoryModel::setSearchText(std::string text) {
    searchText_ = std::move(text);
    applySearch(searchText_);
}

// Replaces the whole list, so row indices from before the call no longer hold.
void PeakDirectoryModel::applySearch(const std::string& text) {
    filteredpois_.clear();
    for (const std::int64_t id : engine_.searchPOIIds(text, true))
        filteredpois_.push_back(static_cast<std::int32_t>(id));
    // Kept for cutNote, since showAllPeaks searches with an empty text without touching
    // searchText_.
    searched_ = text;
    const std::size_t limit = engine_.searchLimit();
    // A list exactly as long as the limit counts as cut: with a limit of 100, 100 hits do and 99
    // do not. A limit of 0 means none.
    cut_ = limit > 0 && filteredpois_.size() >= limit;
}

std::string PeakDirectoryModel::cutNote() const {
    if (!cut_)
        return {};
    // Without a text the highest peaks fill the list; with one, a longer
    // text narrows it to the peaks sought.
    return strings_.text(searched_.empty() ? "all_peaks_cut" : "all_peaks_cut_search");
}

// Reads the peak anew at each call and caches nothing. An index past the end gives a default row,
// and the mark is filled in only for a found peak with the engine available.
PeakRow PeakDirectoryModel::row(std::size_t index) {
    if (index >= filteredpois_.size())
        return {};
    PeakRow row = engine_.searchPOI(filteredpois_[index]);
    if (!row.found || !engine_.available())
        return row;
    fillRowMark(row, engine_);
    return row;
}

void PeakDirectoryModel::tap(std::size_t index, PeakRowZone zone) {
    if (index >= filteredpois_.size() || zone == PeakRowZone::None)
        return;
    // Fetched again by index, so the tap acts on the current data and not on what was drawn.
    PeakRow peak = row(index);
    if (!peak.found)
        return;
    if (zone == PeakRowZone::GoTo) {
        if (!engine_.available())
            return;
        // The viewpoint goes to the engine first, then the list closes.
        shell::ViewPoint viewpoint(peak.name, kSourcePeakDirectory, peak.latitude, peak.longitude);
        viewpoint.elevation = static_cast<float>(peak.elevation);
        engine_.startLoadingViewpoint(viewpoint);
        if (navigation_.popThen)
            navigation_.popThen({});
        return;
    }
    if (!engine_.available())
        return;
    std::weak_ptr<PeakDirectoryModel> weak = weak_from_this();
    // Every zone other than the go-to one ends here. The edit can outlast the list, so its end is
    // reported through a weak pointer.
    editPeakMark(peak, engine_, navigation_, [weak] {
        if (auto self = weak.lock())
            self->markEditDidFinish();
    });
}

void PeakDirectoryModel::markEditDidFinish() {
    // Drained before the rows are drawn again; row() then reads each mark afresh, so no new search
    // is needed.
    engine_.drainEngineCommands();
    // Only the rows are drawn again; the ids stay.
}
