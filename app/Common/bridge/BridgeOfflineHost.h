#pragma once

#include <memory>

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

private:
    const MainController_Bridge& bridge_;
};

}  // namespace bridge
