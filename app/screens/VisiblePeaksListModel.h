#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screens/PeakListRows.h"

class LocalizedStrings;

/// What the visible-peaks list needs of the engine: the shared in-memory
/// table of visible peaks (through the bridge) and the peaks' marks.
class VisiblePeaksEngine : public PeakListMarks {
public:
    /// False while no engine is there: the list then shows nothing.
    virtual bool available() = 0;
    /// Copies the visible peaks into the table; false while the engine is
    /// still computing them.
    virtual bool loadVisiblePois() = 0;
    virtual std::vector<std::int64_t> visiblePOIIds(const std::string& text, bool wildcard,
                                                    std::int32_t sortorder) = 0;
    /// The peak of the id; `found` false when the table does not hold it.
    virtual PeakRow visiblePOI(std::int32_t dbid) = 0;
    virtual void exportVisiblePois(const std::string& path, std::uint64_t format,
                                   const std::string& searchstr, std::int32_t sortorder) = 0;
    virtual void displayShowMe(std::int32_t dbid) = 0;
    virtual void logInfo(const std::string& text) = 0;
};

/// The list of the peaks the panorama shows: filtered by name as one types,
/// in one of five orders, exported as GPX, KML or GeoJSON, with show me and
/// the peak's mark per row. UI thread; made with `create` (its retries hold
/// it weakly, so they end with the screen).
class VisiblePeaksListModel : public std::enable_shared_from_this<VisiblePeaksListModel> {
public:
    /// Runs the action on the UI thread after the delay.
    using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    /// Offers a written file to the user.
    using ShareFile = std::function<void(const std::string& path)>;

    static constexpr std::chrono::milliseconds kRetry{3000};
    /// The picker offers orders 0-4 (the engine knows 5 and 6 too).
    static constexpr int kSortOrders = 5;
    static const char* const kSortKeys[kSortOrders];

    static std::shared_ptr<VisiblePeaksListModel> create(VisiblePeaksEngine& engine,
                                                         std::int32_t& sortOrder,
                                                         const LocalizedStrings& strings,
                                                         std::string cachesDirectory,
                                                         Schedule schedule,
                                                         PeakListNavigation navigation,
                                                         ShareFile share, ShareFile exportFailed);

    /// Screen appears: loads the list (again every 3 s until the engine has
    /// finished computing, while the screen lives).
    void viewWillAppear();
    void loadPeaks();

    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);

    /// "Visible Peaks (n)" after the first filter.
    const std::string& title() const { return title_; }
    /// The spinner until the first finished load, then the sort button.
    bool loading() const { return loading_; }
    const std::vector<std::int32_t>& ids() const { return filteredpois_; }
    std::size_t rowCount() const { return filteredpois_.size(); }
    /// The row of the index (the engine asked anew each time).
    PeakRow row(std::size_t index);

    /// The sort picker: its heading, its titles and the row it opens on.
    std::string sortHeading() const;
    std::vector<std::string> sortTitles() const;
    int sortSelection() const { return sortOrder_; }
    /// Ok in the sort picker, and its title.
    void sortOrderSelected(int row);
    std::string sortConfirmTitle() const;

    /// A tap on a row's zone. Go-to: the list closes and the panorama then
    /// points at the peak; group: the peak's mark (made first when it has
    /// none) goes to the mark editor.
    void tap(std::size_t index, PeakRowZone zone);
    /// The mark editor saved or deleted: the shell hears the engine's
    /// commands, the list is searched again.
    void markEditDidFinish();

    /// Writes "pois.<ext>" in the caches folder (1 GPX, 2 KML, 3 GeoJSON)
    /// with the listed peaks, at most 2500, and offers it; the path. A file
    /// that was not written is reported, never offered (empty answer).
    std::string exportGeometries(int format);
    /// The file name extension of a format; empty for none.
    static std::string extensionOf(int format);

private:
    VisiblePeaksListModel(VisiblePeaksEngine& engine, std::int32_t& sortOrder,
                          const LocalizedStrings& strings, std::string caches, Schedule schedule,
                          PeakListNavigation navigation, ShareFile share, ShareFile exportFailed);
    void applyFilter(const std::string& text);

    VisiblePeaksEngine& engine_;
    std::int32_t& sortOrder_;
    const LocalizedStrings& strings_;
    std::string caches_;
    Schedule schedule_;
    PeakListNavigation navigation_;
    ShareFile share_;
    ShareFile exportFailed_;
    std::string searchText_;
    std::string title_;
    bool loading_ = true;
    bool retryPending_ = false;
    std::vector<std::int32_t> filteredpois_;
};
