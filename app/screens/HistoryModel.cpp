/*
 * Copies the engine's viewpoints into a list in reverse index order, so that row 0 is the highest
 * index, and loads the one chosen.
 */
#include "HistoryModel.h"

HistoryModel::HistoryModel(HistoryEngine& engine, std::function<void()> close)
    : engine_(engine), close_(std::move(close)) {}

void HistoryModel::load() {
    history_.clear();
    if (!engine_.available())
        return;
    for (int i = engine_.viewpointHistoryCount() - 1; i >= 0; --i)
        history_.push_back(engine_.viewpointHistory(i));
}

void HistoryModel::select(std::size_t row) {
    if (row >= history_.size())
        return;
    // A copy, so the viewpoint survives a load() during close_ that empties history_.
    const shell::ViewPoint viewpoint = history_[row];
    engine_.logInfo("app: selected " + viewpoint.description());
    if (close_)
        close_();
    if (engine_.available())
        engine_.startLoadingViewpoint(viewpoint);
}
