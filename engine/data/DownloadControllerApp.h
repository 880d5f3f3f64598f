#pragma once

#include <memory>

#include "data/DownloadController.h"

class BaseController;
class Main;

/// What the download controller needs of the engine root: its command queue,
/// and the active screen controller as the receiver of download reports.
class RootDownloadHost final : public DownloadController::Host {
public:
    explicit RootDownloadHost(Main& main) : main_(main) {}
    CommandQueue& commandQueue() override;
    /// The active screen controller when it takes download reports; null
    /// otherwise.
    DownloadJob::Callback* activeCallback() override;

private:
    Main& main_;
};

namespace detail {
/// Holds the host so that it is built before the controller that refers to
/// it.
struct RootDownloadHostMember {
    explicit RootDownloadHostMember(Main& main) : rootHost(main) {}
    RootDownloadHost rootHost;
};
}  // namespace detail

/// The engine root's download controller: builds the Mercator tile jobs the
/// root asks for from offline areas, the tiles the Mercator tile manager
/// lists for them and the kinds kept on the device. Engine thread only.
class DownloadControllerApp final : private detail::RootDownloadHostMember,
                                    public DownloadController {
public:
    DownloadControllerApp(Main& main, bool debug);

    void addTileDownloadJobAround(std::shared_ptr<MercatorTileManagerOffline> manager, int radius,
                                  BaseController* callback, std::shared_ptr<ViewPoint> viewPoint,
                                  bool startWithoutQuestion) override;
    /// Without an installed area the update job has nothing to do and ends
    /// at once; a store that cannot be opened is logged and adds no job.
    void addTileUpdateJobForInstalledAreas(std::shared_ptr<MercatorTileManagerOffline> manager,
                                           BaseController* callback,
                                           std::shared_ptr<ViewPoint> viewPoint,
                                           bool startWithoutQuestion) override;
    void addTileMigrateJobAround(std::shared_ptr<MercatorTileManagerOffline> manager, int radius,
                                 BaseController* callback, std::shared_ptr<ViewPoint> viewPoint,
                                 bool startWithoutQuestion) override;

    /// The screen controller as download callback: screen controllers that
    /// take download reports implement both.
    static DownloadJob::Callback* asCallback(BaseController* controller);
};
