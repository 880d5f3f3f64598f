#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineComponents.h"
#include "data/DownloadJob.h"
#include "data/LegacyTileDownloadJob.h"
#include "data/MercatorTile.h"
#include "data/OfflineDataArea.h"
#include "data/TileInfo.h"

class CommandQueue;
class MercatorTileManagerOffline;
class ViewPoint;

/// Holds the engine's one current download job and speaks the protocol with
/// the shell, which performs the HTTP transfers and hands every answer back.
/// Engine thread only.
class DownloadController : public DownloadControllerInterface {
public:
    /// What the controller needs of the engine root: the command queue and
    /// the active screen controller's download reports.
    class Host {
    public:
        virtual ~Host() = default;
        virtual CommandQueue& commandQueue() = 0;
        /// The active screen controller as download callback; may be null.
        virtual DownloadJob::Callback* activeCallback() = 0;
        virtual void hideDownloadProgress() {}
    };

    using TileMap = std::map<TileInfo::Type, std::vector<MercatorTile>>;

    DownloadController(Host& host, bool debug);

    void addDownloadJob(std::shared_ptr<DownloadJob> job);
    /// `landing`: the viewpoint is only where the panorama lands after the
    /// download, free to move where the server has data.
    void addMercatorTileDownloadJob(std::shared_ptr<MercatorTileManagerOffline> manager,
                                    const TileMap& tiles, const std::vector<OfflineDataArea>& areas,
                                    DownloadJob::Callback* callback,
                                    std::shared_ptr<ViewPoint> viewPoint,
                                    bool startWithoutQuestion, bool landing = false);
    void addMercatorTileUpdateJob(std::shared_ptr<MercatorTileManagerOffline> manager,
                                  const TileMap& tiles, const std::vector<OfflineDataArea>& areas,
                                  DownloadJob::Callback* callback,
                                  std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion);
    void addMercatorTileMigrateJob(std::shared_ptr<MercatorTileManagerOffline> manager,
                                   const TileMap& tiles, const std::vector<OfflineDataArea>& areas,
                                   DownloadJob::Callback* callback,
                                   std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion);

    /// Makes a legacy file download of the given area tiles current; it
    /// starts at once when anything is missing.
    void addLegacyTileDownloadJob(const LegacyTileDownloadJob::CellMap& cells,
                                  DownloadJob::Callback* callback);

    void startDownload();
    /// True when the current job ended without its data (failed or
    /// cancelled) and can be made again (a Mercator tile download, update or
    /// migration).
    bool canRetry() const;
    /// Makes the failed job again, as it was asked for, and starts it; it
    /// asks first only when the user had not agreed to the failed one.
    /// False (and nothing done) when `canRetry` is false.
    bool retryDownload();
    bool retryFailedDownload() override { return retryDownload(); }
    bool isDownloading() const override;
    bool hasJob() const noexcept { return job_ != nullptr; }
    std::shared_ptr<DownloadJob> job() const { return job_; }
    std::shared_ptr<ViewPoint> currentJobViewPoint() const;
    /// Queues "download handletasks" for the shell.
    void requestTaskHandling();

    // The protocol with the shell.
    void initDownload();
    bool hasDownloadTasks() const;
    std::shared_ptr<DownloadTask> popDownloadTask();
    void handleTaskSucceeded(int taskId, ByteView data, int statusCode);
    void handleTaskFailed(int taskId, const TransferError& error);
    void cancelDownloads();
    void noInternetConnection();
    void cannotResolveCDN();
    /// No content server answered in time.
    void contentServerTimedOut();
    /// The accepted content server names the regions it has data for
    /// (none when its status does not say); told before the batch's tasks
    /// are taken.
    void servedAreas(const std::vector<LatLngBounds>& areas);

    bool debug() const noexcept { return debug_; }

private:
    /// No content server for the current transfers: the job ends for `cause`.
    void failAll(DownloadFailure cause, const std::string& text);
    /// Remembers how the job just added was made, for `retryDownload`; a
    /// retry first makes the manager's stores that are missing, as a folder
    /// that could not be written before may be writable now.
    template <typename Add>
    void keepRecipe(std::shared_ptr<MercatorTileManagerOffline> manager, bool startWithoutQuestion,
                    Add add);

    std::shared_ptr<DownloadJob> job_;
    /// Makes the current job again; its argument: start without asking.
    std::function<void(bool)> remake_;
    /// The user agreed to the current job (or it started without asking).
    bool agreed_ = false;
    /// The current job was cancelled.
    bool cancelled_ = false;
    bool debug_;
    Host& host_;
};
