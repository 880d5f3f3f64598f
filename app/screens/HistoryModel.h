#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/ShellViewPoint.h"

/// What the history list needs of the engine.
class HistoryEngine {
public:
    virtual ~HistoryEngine() = default;
    virtual bool available() = 0;
    virtual int viewpointHistoryCount() = 0;
    virtual shell::ViewPoint viewpointHistory(int index) = 0;
    virtual void startLoadingViewpoint(const shell::ViewPoint& viewpoint) = 0;
    virtual void logInfo(const std::string& text) = 0;
};

/// The viewpoints the engine kept, the last stored first; choosing one
/// closes the list and loads it.
class HistoryModel {
public:
    /// The title is not localized.
    static constexpr const char* kTitle = "History";

    HistoryModel(HistoryEngine& engine, std::function<void()> close);
    /// Fills the list afresh (it is emptied first, so a second showing of
    /// the same screen does not list every entry twice).
    void load();
    const std::vector<shell::ViewPoint>& history() const { return history_; }
    void select(std::size_t row);

private:
    HistoryEngine& engine_;
    std::function<void()> close_;
    std::vector<shell::ViewPoint> history_;
};
