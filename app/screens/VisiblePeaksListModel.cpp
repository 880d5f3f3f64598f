/*
 * Keeps the ids of the peaks that match the current search and order, and asks the engine for a
 * row's contents only when that row is wanted. Loading, typing, a new sort order and a finished
 * mark edit all end in applyFilter, which rebuilds the ids and the title together. The engine, the
 * sort order and the strings are held by reference, so they must outlive the list, and a chosen
 * order stays in the caller's variable after the list is gone.
 */
#include "screens/VisiblePeaksListModel.h"

#include <filesystem>

#include "shell/ExportFile.h"
#include "shell/RegisterLocalizations.h"

// The position is the order number passed to the engine: row 2, "sort_distance_down", is stored
// and sent as 2. Moving an entry would put a title on the wrong order.
const char* const VisiblePeaksListModel::kSortKeys[kSortOrders] = {
    "sort_elevation_down", "sort_elevation_up", "sort_distance_down", "sort_distance_up",
    "sort_heading"};

std::shared_ptr<VisiblePeaksListModel> VisiblePeaksListModel::create(
    VisiblePeaksEngine& engine, std::int32_t& sortOrder, const LocalizedStrings& strings,
    std::string cachesDirectory, Schedule schedule, PeakListNavigation navigation,
    ShareFile share, ShareFile exportFailed) {
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr, because weak_from_this would otherwise give an empty pointer and the callbacks
    // would do nothing.
    return std::shared_ptr<VisiblePeaksListModel>(new VisiblePeaksListModel(
        engine, sortOrder, strings, std::move(cachesDirectory), std::move(schedule),
        std::move(navigation), std::move(share), std::move(exportFailed)));
}

VisiblePeaksListModel::VisiblePeaksListModel(VisiblePeaksEngine& engine, std::int32_t& sortOrder,
                                             const LocalizedStrings& strings, std::string caches,
                                             Schedule schedule, PeakListNavigation navigation,
                                             ShareFile share, ShareFile exportFailed)
    : engine_(engine),
      sortOrder_(sortOrder),
      strings_(strings),
      caches_(std::move(caches)),
      schedule_(std::move(schedule)),
      navigation_(std::move(navigation)),
      share_(std::move(share)),
      exportFailed_(std::move(exportFailed)),
      title_(strings.text("visible_peaks")) {}

void VisiblePeaksListModel::viewWillAppear() { loadPeaks(); }

void VisiblePeaksListModel::loadPeaks() {
    retryPending_ = false;
    if (!engine_.available())
        return;
    const bool finished = engine_.loadVisiblePois();
    engine_.logInfo(std::string("app: created temporary search database ") +
                    (finished ? "true" : "false"));
    if (finished) {
        // Nothing sets this back to true, so a later load that is unfinished does not bring the
        // spinner back.
        loading_ = false;
    } else if (!retryPending_ && schedule_) {
        // The retry holds the list weakly: once the screen is gone the
        // retries end (they would otherwise go on for the whole run).
        retryPending_ = true;
        std::weak_ptr<VisiblePeaksListModel> weak = weak_from_this();
        schedule_(kRetry, [weak] {
            if (auto self = weak.lock())
                self->loadPeaks();
        });
        engine_.logInfo("app: reshedule");
    }
    // Runs after an unfinished load too, so the title already has its count, "(0)" when nothing
    // matches yet.
    applyFilter(searchText_);
}

void VisiblePeaksListModel::setSearchText(std::string text) {
    searchText_ = std::move(text);
    applyFilter(searchText_);
}

void VisiblePeaksListModel::applyFilter(const std::string& text) {
    // Cleared before the engine is asked: without an engine the list becomes empty instead of
    // keeping old ids.
    filteredpois_.clear();
    if (engine_.available())
        for (const std::int64_t id : engine_.visiblePOIIds(text, true, sortOrder_))
            filteredpois_.push_back(static_cast<std::int32_t>(id));
    title_ = strings_.text("visible_peaks") + " (" + std::to_string(filteredpois_.size()) + ")";
}

PeakRow VisiblePeaksListModel::row(std::size_t index) {
    // An index from before the list shrank gets an empty row rather than a read past the end.
    if (index >= filteredpois_.size() || !engine_.available())
        return {};
    PeakRow row = engine_.visiblePOI(filteredpois_[index]);
    if (!row.found)
        return {};
    fillRowMark(row, engine_);
    return row;
}

std::string VisiblePeaksListModel::sortHeading() const { return strings_.text("sort"); }

std::string VisiblePeaksListModel::sortConfirmTitle() const { return strings_.text("ok"); }

std::vector<std::string> VisiblePeaksListModel::sortTitles() const {
    std::vector<std::string> titles;
    for (const char* key : kSortKeys)
        titles.push_back(strings_.text(key));
    return titles;
}

void VisiblePeaksListModel::sortOrderSelected(int row) {
    // Keeps sortOrder_ a valid index of kSortKeys: row 5 is dropped, and order and list stay as
    // they were.
    if (row < 0 || row >= kSortOrders)
        return;
    sortOrder_ = row;
    applyFilter(searchText_);
}

void VisiblePeaksListModel::tap(std::size_t index, PeakRowZone zone) {
    if (index >= filteredpois_.size() || zone == PeakRowZone::None)
        return;
    PeakRow peak = row(index);
    if (!peak.found)
        return;
    if (zone == PeakRowZone::GoTo) {
        engine_.logInfo("app: selected: " + peak.title);
        const std::int32_t dbid = peak.dbid;
        // The action runs after the list has closed, when this model may be gone, so it captures
        // the engine and the id but not this.
        VisiblePeaksEngine& engine = engine_;
        if (navigation_.popThen)
            navigation_.popThen([&engine, dbid] { engine.displayShowMe(dbid); });
        return;
    }
    // The mark editor may finish after the list is gone; the weak pointer then turns the callback
    // into a no-op.
    std::weak_ptr<VisiblePeaksListModel> weak = weak_from_this();
    editPeakMark(peak, engine_, navigation_, [weak] {
        if (auto self = weak.lock())
            self->markEditDidFinish();
    });
}

void VisiblePeaksListModel::markEditDidFinish() {
    // Drained before the search, so the new ids reflect whatever the commands changed.
    engine_.drainEngineCommands();
    applyFilter(searchText_);
}

std::string VisiblePeaksListModel::extensionOf(int format) {
    switch (format) {
    case 1: return "gpx";
    case 2: return "kml";
    case 3: return "json";
    default: return {};
    }
}

std::string VisiblePeaksListModel::exportGeometries(int format) {
    const std::string extension = extensionOf(format);
    if (extension.empty())
        return {};
    // The name depends on the format alone, so a second GPX export goes to the same path as the
    // first.
    const std::string path = (std::filesystem::path(caches_) / ("pois." + extension)).string();
    const bool written = exportFile(
        path,
        [this, format](const std::string& file) {
            // Passes the search text and order, not the ids: the engine runs the search again for
            // the file.
            engine_.exportVisiblePois(file, static_cast<std::uint64_t>(format), searchText_, sortOrder_);
        },
        {share_, exportFailed_});
    return written ? path : std::string();
}
