#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "core/Worker.h"
#include "data/DemLoader.h"
#include "data/LoadingStrategy.h"

class LegacyTileManager;
class LocalTilesXDemTileReader;
class MercatorTileManagerOffline;
class RectDataSet;
class ShadowCalc;

/// The application's elevation loader: one worker thread that refills the
/// terrain grids around a new location with the strategy the data-format
/// setting asks for, then computes the shadows for the current sun, grid by
/// grid from the coarsest, so each finer grid can start from the coarser
/// result.
///
/// A computed shadow result stays announced (`shadowsDone`) until the UI
/// thread has taken it and called `invalidateShadows`; sun changes and the
/// shadow request every load leaves behind wait for that.
class DemLoaderApp final : public DemLoader, public LoadingStrategyCallback {
public:
    /// What the engine root owns and the loader uses. `dataFormat` is read on
    /// the loader thread at every load (0 legacy, 1 Mercator); the Mercator
    /// tile manager may be empty; `legacyStrategy` makes the legacy strategy
    /// (when empty, the legacy strategy over the legacy folders is made, with
    /// `legacyTileManager` or, when that is empty too, a manager of its own).
    struct Sources {
        std::shared_ptr<RectDataSet> data;
        std::function<int()> dataFormat;
        std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager;
        std::function<std::shared_ptr<LoadingStrategy>(LoadingStrategyCallback*)> legacyStrategy;
        std::shared_ptr<LegacyTileManager> legacyTileManager;
    };

    explicit DemLoaderApp(Sources sources);
    ~DemLoaderApp() override;

    void cancel() override;
    void loadData(const LatLng& location) override;
    void updateShadows(const AziAltJd& sun) override;
    void invalidateShadows() override;
    bool isCalculatingShadows() const override { return shadowsRunning_; }

    void tileLoaded(int zoom, float seconds) override;

    /// The loader thread still serves requests.
    bool isRunning() const noexcept;
    /// Waits until the loader thread has served every request it can serve
    /// (a new sun waits for `invalidateShadows`) and sleeps; false when that
    /// did not happen within `limit`.
    bool waitUntilIdle(std::chrono::milliseconds limit);

private:
    class Thread;

    void pass();
    void dataPass();
    void shadowPass();
    bool interrupted() const noexcept;
    /// Under the mutex: stops what runs and forgets every request.
    void abortLocked();

    Sources sources_;
    std::shared_ptr<LoadingStrategy> strategy_;
    std::shared_ptr<LocalTilesXDemTileReader> demReader_;
    std::shared_ptr<ShadowCalc> shadowCalc_;
    std::atomic<bool> abort_{false};
    float totalSeconds_ = 0.0f;
    std::atomic<bool> dataRequested_{false};
    std::atomic<bool> shadowsRequested_{false};
    std::atomic<bool> shadowsDone_{false};
    std::atomic<bool> shadowsRunning_{false};
    LatLng requestedLocation_;
    AziAltJd sun_{};
    std::unique_ptr<Thread> thread_;
};
