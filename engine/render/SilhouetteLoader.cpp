#include "render/SilhouetteLoader.h"

#include <spdlog/spdlog.h>

#include <sstream>
#include <thread>

#include "core/SilhouetteModel.h"
#include "core/Stopwatch.h"
#include "data/RectDataSet.h"
#include "render/SilhouetteLinesModel.h"

namespace {
uint64_t packView(const AziSector& view) noexcept {
    return (static_cast<uint64_t>(static_cast<uint32_t>(view.start)) << 32) |
           static_cast<uint32_t>(view.width);
}
AziSector unpackView(uint64_t packed) noexcept {
    return AziSector(static_cast<int32_t>(packed >> 32),
                     static_cast<int32_t>(packed & 0xffffffffu));
}
}  // namespace

SilhouetteLoader::SilhouetteLoader(std::shared_ptr<const RectDataSet> grids,
                                   std::shared_ptr<SilhouetteModel> model)
    : Worker("SilhouetteLoader stopped"),
      grids_(std::move(grids)),
      model_(std::move(model)),
      calculator_(*grids_, *model_),
      view_(packView(AziSector())),
      lines_(SilhouetteLinesModel::of(*model_)) {
    if (lines_) {
        lines_->setTableGuard(&stepMutex_);
    }
    Worker::start();
}

SilhouetteLoader::~SilhouetteLoader() {
    restart_ = true;
    Worker::stop();
    if (lines_) {
        lines_->setTableGuard(nullptr);
    }
}

void SilhouetteLoader::restart(PointF observer, int observerElevation) {
    restart_ = true;  // the running step sequence ends after its current step
    {
        std::lock_guard step(stepMutex_);
        std::lock_guard lock(mutex());
        model_->reset(observerElevation);
        calculator_.reset();
        anyResult_ = false;
        ++restarts_;
        observer_ = observer;
        announce_ = true;
        start_ = true;
    }
    wake();
}

void SilhouetteLoader::trigger() {
    start_ = true;
    wake();
}

void SilhouetteLoader::setViewRange(const AziSector& view) noexcept {
    view_ = packView(view);
}

bool SilhouetteLoader::isComplete() const {
    std::lock_guard step(stepMutex_);
    return calculator_.isComplete();
}

void SilhouetteLoader::work() {
    PointF observer;
    uint32_t run = 0;
    {
        std::lock_guard lock(mutex());
        restart_ = false;
        observer = observer_;
        run = restarts_;
        if (announce_) {
            announce_ = false;
            linesBuilt_ = false;
            std::ostringstream id;
            id << std::this_thread::get_id();
            spdlog::info("[{}] Start calculating silhouette", id.str());
            accumulated_ = 0.0;
        }
    }
    Stopwatch watch(true);
    int result = -1;
    do {
        start_ = false;
        bool complete = false;
        {
            std::lock_guard step(stepMutex_);
            // A restart that came after this run read its observer (a trigger
            // can start the run between the restart's flag and its reset)
            // belongs to the next run: never march the new tables from the
            // old position.
            if (restarts_ != run || calculator_.isComplete()) {
                break;
            }
            const uint32_t generation = grids_->generation();
            result = calculator_.processNextSector(unpackView(view_), observer);
            if (grids_->generation() != generation) {
                // The elevation changed under the march: this run is void
                // until the restart that the new data brings.
                spdlog::debug("silhouette: elevation changed during a step, waiting for restart");
                result = -1;
                break;
            }
            // The sectors this step completed get their lines here, while the
            // tables hold still, so the engine thread finds them built and
            // never waits for a step; only then is the model clean again.
            if (lines_ && result >= 0) {
                lines_->buildAllGuarded();
            }
            if (!linesBuilt_ && calculator_.hasAnyResult()) {
                linesBuilt_ = true;
                dirty_ = false;
            }
            anyResult_ = calculator_.hasAnyResult();
            complete = calculator_.isComplete();
        }
        listeners_.fire(result);
        if (complete) {
            spdlog::info("silhouette calculation finished in {:.2f}s",
                         accumulated_ + watch.elapsedSeconds());
        }
    } while (result >= 0 && !restart_ && !isStopping());
    accumulated_ += watch.elapsedSeconds();
}
