#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MarkCells.h"
#include "cloud/Mark.h"
#include "shell/ShellViewPoint.h"

/// What the marks list needs of the engine.
class MarksListEngine {
public:
    virtual ~MarksListEngine() = default;
    /// Whether the panorama and its engine are there.
    virtual bool available() = 0;
    /// The active marks of a group matching the text; none when the engine
    /// gives no answer.
    virtual std::optional<std::vector<std::string>> searchByGroup(const std::string& group,
                                                                  const std::string& text,
                                                                  bool prefix) = 0;
    virtual std::optional<Mark> mark(const std::string& id) = 0;
    virtual bool saveMark(const Mark& mark) = 0;
    /// Handles every command the engine queued, as the frame loop does.
    virtual void drainEngineCommands() = 0;
    /// The id of a new (inactive) mark at the current viewpoint; empty for none.
    virtual std::string createMarkOfCurrentViewpoint() = 0;
    /// Writes every active mark into the file (it says nothing when it cannot).
    virtual void exportMarks(const std::string& path, std::uint64_t format) = 0;
    virtual void startLoadingViewpoint(const shell::ViewPoint& viewpoint) = 0;
    virtual std::string cachesDirectory() = 0;
    virtual void logInfo(const std::string& text) = 0;
};

/// The screen "My Marks": the active marks in one section per group (in
/// the order favorite, star, bookmark, home; a group without marks has no
/// section), searched by the start of a word, with add, export, refresh,
/// a jump to a mark from its go-to image, edit and delete.
class MarksListModel {
public:
    struct Ui {
        /// Opens the editor on the mark (the list is told when it finishes).
        std::function<void(const Mark&)> openEditor;
        /// Back to the panorama (every screen closes).
        std::function<void()> showPanorama;
        /// Closes the export choice.
        std::function<void()> dismissExportChoice;
        /// Offers the written file (save as, open folder, copy path).
        std::function<void(const std::string& path)> shareFile;
        /// The export wrote no file (nothing is offered then).
        std::function<void(const std::string& path)> exportFailed;
        /// Synchronises with the backend; calls `done` when finished.
        std::function<void(std::function<void()> done)> syncMarks;
        /// Asks whether the mark is to be deleted; `confirmed` runs on yes.
        std::function<void(const Mark& mark, std::function<void()> confirmed)> confirmDelete;
        /// Tells that the place already holds this (active) mark; `edit`
        /// opens its editor when the user asks for it.
        std::function<void(const Mark& mark, std::function<void()> edit)> markExists;
    };

    MarksListModel(MarksListEngine& engine, Ui ui);

    /// Rebuilds the list for the search text.
    void reload(const std::string& search);
    /// The screen is about to show: the whole list, whatever the search
    /// field still holds.
    void appear() { reload(""); }
    /// The marks changed behind the list (a synchronisation): the rows are
    /// read again for the last search.
    void storeChanged() { reload(search_); }

    const std::vector<std::string>& visibleGroups() const { return groups_; }
    const std::vector<std::vector<std::string>>& filteredMarks() const { return marks_; }
    /// The mark of a row; none for an id the engine no longer knows.
    std::optional<Mark> markAt(std::size_t section, std::size_t row);
    /// The rows' marks as the last rebuild read them (what a view draws
    /// between rebuilds, without calling the engine while it draws).
    const std::vector<std::vector<std::optional<Mark>>>& shownMarks() const { return shown_; }

    /// A tap at (x, y) in the row's cell; the go-to image's frame and the
    /// view's left inset decide between a jump and the editor.
    void tapRow(std::size_t section, std::size_t row, const CellRect& gotoImage, float x, float y,
                float leftInset);
    void jumpTo(const Mark& mark);
    void editRow(std::size_t section, std::size_t row);
    /// Asks first; the mark is made inactive once the user confirms, and the
    /// rows are read again for the search the list shows.
    void deleteRow(std::size_t section, std::size_t row);
    /// Opens the editor on a new mark of the current viewpoint. When the
    /// viewpoint already holds an active mark it is not offered as new (a
    /// save would overwrite it): the user is told and may edit it.
    void addMark();
    /// The export choice made: writes "marks.<extension>" to the caches
    /// folder with every active mark and offers it; a file that could not
    /// be written is reported instead of offered.
    void exportMarks(int format, const std::string& extension, bool fromChoice = true);
    /// Synchronises, then reads the rows again for the search the list shows.
    void refresh();
    bool refreshing() const { return refreshing_; }
    /// The editor stored or deleted a mark: the rows are read again for
    /// the search the list showed.
    void markEditDidFinish(const Mark& mark);

    /// The colour of a mark's icon from its colour number (0xRRGGBB).
    static void colourComponents(std::int64_t colorhex, float& red, float& green, float& blue);
    /// The viewpoint a jump loads.
    static shell::ViewPoint viewpointOf(const Mark& mark);

private:
    void deleteMark(const std::string& id);

    MarksListEngine& engine_;
    Ui ui_;
    std::vector<std::string> groups_;
    std::vector<std::vector<std::string>> marks_;
    std::vector<std::vector<std::optional<Mark>>> shown_;
    std::string search_;
    bool refreshing_ = false;
};
