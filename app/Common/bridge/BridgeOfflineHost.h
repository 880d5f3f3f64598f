#pragma once

#include <memory>

#include "core/JobWorker.h"
#include "data/OfflineDataController.h"

class MainController_Bridge;

namespace bridge {

/// What the offline-area selection needs of the engine root, asked of the
/// bridge at every call.
class OfflineHost final : public OfflineDataController::Host {
public:
    explicit OfflineHost(const MainController_Bridge& bridge);

    std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager() override;
    DownloadController& downloadController() override;
    DownloadJob::Callback* activeCallback() override;
    std::shared_ptr<ViewPoint> activeJourneyViewPoint() override;
    /// On the host's own worker thread; `done` goes through the engine
    /// root's task queue (dropped once the root is gone).
    void runAside(std::function<void()> work, std::function<void()> done) override;

private:
    const MainController_Bridge& bridge_;
    JobWorker aside_{"offline area gatherer stopped"};
};

}  // namespace bridge
