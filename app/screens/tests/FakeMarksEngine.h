/*
 * Stands in for the engine behind the marks list and the mark editor, with marks, commands and
 * exports held in memory for tests to inspect. One map holds the marks by id, and a separate
 * vector holds the order in which they are listed. Marks that are to be found by a search go in
 * through add(), which fills both; a save changes the map and queues a command that moves to the
 * handled ones when the queue is drained. Flags let a test take the engine away or make a creation
 * or an export fail.
 */
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "screens/MarkEditorModel.h"
#include "screens/MarksListModel.h"

/// The engine's marks in memory: active marks are listed by group and by a
/// word of the shown name beginning with the search text; a save queues
/// "mark createdorupdated <id>" as the engine does.
class FakeMarksEngine : public MarksListEngine, public MarkEditorEngine {
public:
    bool available() override { return present; }
    std::optional<std::vector<std::string>> searchByGroup(const std::string& group, const std::string& text,
                                                          bool prefix) override {
        // Records the search as "group|text|word" or "group|text|prefix". The flag goes no
        // further: the matching below is the same for both.
        searches.push_back(group + "|" + text + "|" + (prefix ? "prefix" : "word"));
        std::vector<std::string> ids;
        // Walks the insertion order, not the map, which would sort by id. Every id in the order
        // needs an entry in the map, as at() throws otherwise.
        for (const auto& id : order) {
            const Mark& mark = marks.at(id);
            if (mark.active && mark.group == group && wordStarts(mark.displayName(), text))
                ids.push_back(id);
        }
        return ids;
    }
    std::optional<Mark> mark(const std::string& id) override {
        const auto found = marks.find(id);
        if (found == marks.end())
            return std::nullopt;
        return found->second;
    }
    bool saveMark(const Mark& mark) override {
        // Inserts or replaces in the map but leaves the listing order alone, so a changed mark
        // keeps its place.
        marks[mark.objectId] = mark;
        queue.push_back("mark createdorupdated " + mark.objectId);
        return true;
    }
    void drainEngineCommands() override {
        // Commands are appended in the order they were queued, and the queue is emptied so that a
        // second drain does not repeat them.
        for (const auto& command : queue)
            handled.push_back(command);
        queue.clear();
    }
    std::string createMarkOfCurrentViewpoint() override {
        if (!canCreate)
            return "";
        // The viewpoint's point already has a mark: the engine answers its id.
        if (!viewpointMark.empty())
            return viewpointMark;
        Mark mark;
        // The id comes from the number of listed marks: with two of them the new one is "new2".
        mark.objectId = "new" + std::to_string(order.size());
        mark.name = "Here";
        mark.group = "favorite";
        mark.color = "blue";
        add(mark);
        return mark.objectId;
    }
    void exportMarks(const std::string& path, std::uint64_t format) override {
        // The request is recorded even when no file is written, so a test can tell a failed export
        // from one that was not asked for.
        exports.push_back(path + "|" + std::to_string(format));
        if (writes)
            std::ofstream(path) << "<gpx/>";
    }
    void startLoadingViewpoint(const shell::ViewPoint& viewpoint) override { loaded.push_back(viewpoint); }
    std::string cachesDirectory() override { return caches; }
    void logInfo(const std::string& text) override { logs.push_back(text); }
    std::optional<std::uint32_t> distanceUnit() override {
        return present ? std::optional<std::uint32_t>(unit) : std::nullopt;
    }

    void add(const Mark& mark) {
        marks[mark.objectId] = mark;
        // Add an id once only; a second time would list it twice.
        order.push_back(mark.objectId);
    }
    static Mark make(const std::string& id, const std::string& name, const std::string& group, bool active = true) {
        Mark mark;
        mark.objectId = id;
        mark.name = name;
        mark.group = group;
        mark.active = active ? 1 : 0;
        mark.location = {46.5, 8.0};
        return mark;
    }

    bool present = true;
    bool canCreate = true;
    /// The id the engine answers for the current viewpoint (empty: a new mark).
    std::string viewpointMark;
    bool writes = true;
    /// The caches folder exports go to (made by the export).
    std::string caches =
        (std::filesystem::temp_directory_path() / ("orvanta-marks-" + std::to_string(::getpid())) / "caches").string();
    std::uint32_t unit = 0;
    std::map<std::string, Mark> marks;
    std::vector<std::string> order;
    std::vector<std::string> queue, handled, searches, exports, logs;
    std::vector<shell::ViewPoint> loaded;

private:
    // Tries the text at the start of each word, respecting case. For "Piz Bernina" and "Ber" it
    // fails at 0, finds the space at 3 and matches at 4. An empty text matches every name.
    static bool wordStarts(const std::string& name, const std::string& text) {
        if (text.empty())
            return true;
        for (std::size_t at = 0; at < name.size();) {
            // The comparison is cut at the end of the name, so a rest shorter than the text does
            // not match.
            if (name.compare(at, text.size(), text) == 0)
                return true;
            at = name.find(' ', at);
            if (at == std::string::npos)
                break;
            ++at;
        }
        return false;
    }
};
