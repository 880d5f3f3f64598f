/*
 * Keeps the rows of a grouped, searchable list of marks and carries out what the user does with
 * them. reload() rebuilds three containers together: group names, mark ids per group and the marks
 * read for those ids, with the same section and row numbers throughout. Row actions fetch the mark
 * again by id through markAt() instead of using the stored copies, so they work on the engine's
 * current answer. After a deletion, a finished edit or a synchronisation the list is reloaded with
 * the remembered search text.
 */
#include "MarksListModel.h"

#include "shell/ExportFile.h"
#include "shell/ShellUtilities.h"

MarksListModel::MarksListModel(MarksListEngine& engine, Ui ui) : engine_(engine), ui_(std::move(ui)) {}

void MarksListModel::reload(const std::string& search) {
    search_ = search;
    groups_.clear();
    marks_.clear();
    shown_.clear();
    // The containers are emptied before this check, so an unavailable engine leaves an empty list
    // and no outdated rows.
    if (!engine_.available())
        return;
    for (const std::string& group : markGroupNames()) {
        auto ids = engine_.searchByGroup(group, search, true);
        // A group with no answer or no ids is left out of both vectors, which keeps section
        // numbers equal in groups_ and marks_.
        if (ids && !ids->empty()) {
            groups_.push_back(group);
            marks_.push_back(std::move(*ids));
        }
    }
    for (const auto& section : marks_) {
        shown_.emplace_back();
        // An id the engine does not know still gets an entry, an empty optional, so the rows here
        // line up with marks_.
        for (const std::string& id : section)
            shown_.back().push_back(engine_.mark(id));
    }
}

std::optional<Mark> MarksListModel::markAt(std::size_t section, std::size_t row) {
    // The view may ask with indices from before a rebuild, so both are checked against the present
    // rows.
    if (section >= marks_.size() || row >= marks_[section].size() || !engine_.available())
        return std::nullopt;
    return engine_.mark(marks_[section][row]);
}

shell::ViewPoint MarksListModel::viewpointOf(const Mark& mark) {
    shell::ViewPoint viewpoint(mark.displayName(), 0, mark.location.latitude, mark.location.longitude);
    // A zero or negative offset is not passed on; the viewpoint keeps the value it was constructed
    // with.
    if (mark.elevoff > 0)
        viewpoint.elevationOffset = static_cast<float>(mark.elevoff);
    return viewpoint;
}

void MarksListModel::jumpTo(const Mark& mark) {
    const shell::ViewPoint viewpoint = viewpointOf(mark);
    engine_.logInfo("app: selected " + viewpoint.description());
    if (ui_.showPanorama)
        ui_.showPanorama();
    // Availability is asked after showPanorama has run, so the answer reflects whatever that
    // callback did.
    if (engine_.available())
        engine_.startLoadingViewpoint(viewpoint);
}

void MarksListModel::tapRow(std::size_t section, std::size_t row, const CellRect& gotoImage, float x,
                            float y, float leftInset) {
    // A row whose mark the engine no longer knows does nothing.
    const auto mark = markAt(section, row);
    if (!mark)
        return;
    if (MarkCellTap::decide(gotoImage, x, y, leftInset) == MarkCellTap::Target::GoTo)
        jumpTo(*mark);
    else if (ui_.openEditor)
        ui_.openEditor(*mark);
}

void MarksListModel::editRow(std::size_t section, std::size_t row) {
    if (const auto mark = markAt(section, row); mark && ui_.openEditor)
        ui_.openEditor(*mark);
}

void MarksListModel::deleteRow(std::size_t section, std::size_t row) {
    const auto mark = markAt(section, row);
    if (!mark)
        return;
    // By id: the list may be rebuilt while the question is open.
    auto remove = [this, id = mark->objectId] { deleteMark(id); };
    if (ui_.confirmDelete)
        ui_.confirmDelete(*mark, std::move(remove));
    else
        remove();
}

void MarksListModel::deleteMark(const std::string& id) {
    engine_.logInfo("app: delete mark");
    if (!engine_.available())
        return;
    auto mark = engine_.mark(id);
    // A mark that is already inactive is left alone, so a repeated confirmation causes no second
    // save.
    if (!mark || !mark->active)
        return;
    mark->active = 0;
    engine_.saveMark(*mark);
    // Queued commands are handled before the rows are read again, so reload() searches after they
    // have run.
    engine_.drainEngineCommands();
    // The search field keeps its text: the rows must match it.
    reload(search_);
}

void MarksListModel::addMark() {
    if (!engine_.available())
        return;
    const std::string id = engine_.createMarkOfCurrentViewpoint();
    if (id.empty())
        return;
    const auto mark = engine_.mark(id);
    if (!mark || !ui_.openEditor)
        return;
    if (mark->active) {
        if (ui_.markExists)
            ui_.markExists(*mark, [this, id] {
                // Read again when the user chooses to edit, because the mark may have changed or
                // gone while the message was open.
                if (const auto current = engine_.available() ? engine_.mark(id) : std::nullopt)
                    ui_.openEditor(*current);
            });
        // Returns even when no markExists callback is set, so an active mark is not opened as if
        // it were new.
        return;
    }
    ui_.openEditor(*mark);
}

void MarksListModel::exportMarks(int format, const std::string& extension, bool fromChoice) {
    if (!engine_.available())
        return;
    if (fromChoice && ui_.dismissExportChoice)
        ui_.dismissExportChoice();
    exportFile(
        engine_.cachesDirectory() + "/marks." + extension,
        [this, format](const std::string& path) { engine_.exportMarks(path, static_cast<std::uint64_t>(format)); },
        {ui_.shareFile, ui_.exportFailed});
}

void MarksListModel::refresh() {
    if (!engine_.available() || !ui_.syncMarks)
        return;
    // Stays true until syncMarks calls back. The rows are reloaded before it is cleared, so the
    // flag covers the rebuild too.
    refreshing_ = true;
    ui_.syncMarks([this] {
        reload(search_);
        refreshing_ = false;
    });
}

void MarksListModel::markEditDidFinish(const Mark&) {
    engine_.drainEngineCommands();
    // Back from the editor the list is the one that was left: the search
    // field still holds its text, and the rows must match it.
    reload(search_);
}

void MarksListModel::colourComponents(std::int64_t colorhex, float& red, float& green, float& blue) {
    // Each channel is shifted down to its low byte and scaled to 0..1: 0xFF8000 gives 1.0, about
    // 0.502 and 0. Bits above the lowest 24 are ignored.
    red = static_cast<float>((colorhex >> 16) & 255) / 255.0f;
    green = static_cast<float>((colorhex >> 8) & 255) / 255.0f;
    blue = static_cast<float>(colorhex & 255) / 255.0f;
}
