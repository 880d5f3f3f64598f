#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/AziSector.h"
#include "core/EngineComponents.h"
#include "core/PointF.h"
#include "core/Worker.h"
#include "render/SilhouetteCalculator.h"

class RectDataSet;
class SilhouetteLinesModel;
class SilhouetteModel;

/// Computes the silhouettes on its worker thread, one sector step at a time,
/// sectors in view first.
///
/// The model's tables are written by one step at a time under `stepMutex`;
/// `restart` takes the same mutex to reset the model, so a reset never falls
/// into a running step (it waits for at most one step), and readers of the
/// tables on other threads take it through `withModel`. A step reads its grid
/// only under the grid's read guard, taken without waiting: while a reload
/// writes (or waits to write) that grid the step does nothing and the run
/// sleeps until the next trigger or restart, so a reload never waits for more
/// than the step in progress. A step that sees the grid set's generation change
/// meanwhile (another grid reset or announced) ends the run and waits for the
/// restart or trigger that the new elevation data brings. When the model's
/// line store is a `SilhouetteLinesModel`, the step mutex is its table guard
/// and each step ends by rebuilding the sectors it advanced.
class SilhouetteLoader final : public SilhouetteLoaderInterface, private Worker {
public:
    SilhouetteLoader(std::shared_ptr<const RectDataSet> grids,
                     std::shared_ptr<SilhouetteModel> model);
    ~SilhouetteLoader() override;

    void restart(PointF observer, int observerElevation);
    void trigger();
    void markDirty() { dirty_ = true; }
    bool isDirty() const noexcept { return dirty_; }
    void setViewRange(const AziSector& view) noexcept;

    ObserverList<int>& finishedListeners() override { return listeners_; }

    bool isComplete() const;
    /// Some sector has been marched since the last restart. Read every frame
    /// by the drawing, so it never waits for a step.
    bool hasAnyResult() const noexcept { return anyResult_; }
    /// The model's line store when it is a lines model (else null); the
    /// drawing takes each sector's lines from it.
    SilhouetteLinesModel* lines() const noexcept { return lines_; }
    /// Runs `read` with the model while no step writes it.
    template <typename Read>
    void withModel(Read&& read) {
        std::lock_guard lock(stepMutex_);
        read(*model_);
    }

private:
    bool hasRequest() const override { return start_; }
    void work() override;

    std::shared_ptr<const RectDataSet> grids_;
    std::shared_ptr<SilhouetteModel> model_;
    SilhouetteCalculator calculator_;
    std::atomic<uint64_t> view_;
    SilhouetteLinesModel* lines_;  // owned by the model; null for other stores
    PointF observer_;
    std::atomic<bool> restart_{false};
    std::atomic<bool> dirty_{false};
    std::atomic<bool> announce_{false};
    std::atomic<bool> start_{false};
    std::atomic<bool> anyResult_{false};
    uint32_t restarts_ = 0;  // counted under both mutexes, read under either
    bool linesBuilt_ = false;
    double accumulated_ = 0.0;
    mutable std::mutex stepMutex_;
    ObserverList<int> listeners_;
};
