#pragma once

#include <atomic>

#include "core/WorldMeters.h"

class RectDataSet;

/// Told by a loading strategy, on the loader thread, that the grid of `zoom`
/// is filled.
class LoadingStrategyCallback {
public:
    virtual void tileLoaded(int zoom, float seconds) = 0;

protected:
    ~LoadingStrategyCallback() = default;
};

/// Fills the four elevation grids of the data set from one kind of stored
/// elevation data, finest grid first, on the elevation loader's thread.
/// `cancel` may come from another thread while `load` runs.
class LoadingStrategy {
public:
    explicit LoadingStrategy(LoadingStrategyCallback* callback) : callback_(callback) {}
    virtual ~LoadingStrategy() = default;

    /// The data-format value served: 1 Mercator tiles, 0 legacy files.
    virtual int type() const = 0;
    /// True when every grid was processed.
    virtual bool load(RectDataSet& data, const WorldMeters& position, bool verbose) {
        (void)data;
        (void)position;
        verbose_ = verbose;
        cancelled_ = false;
        return true;
    }
    virtual void cancel() { cancelled_ = true; }

protected:
    LoadingStrategyCallback* callback_;
    bool verbose_ = false;
    std::atomic<bool> cancelled_{false};
};
