#pragma once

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
    void addMercatorTileDownloadJob(std::shared_ptr<MercatorTileManagerOffline> manager,
                                    const TileMap& tiles, const std::vector<OfflineDataArea>& areas,
                                    DownloadJob::Callback* callback,
                                    std::shared_ptr<ViewPoint> viewPoint,
                                    bool startWithoutQuestion);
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
    void handleTaskFailed(int taskId, const std::string& error);
    void cancelDownloads();
    void noInternetConnection();
    void cannotResolveCDN();

    bool debug() const noexcept { return debug_; }

private:
    void failAll(const std::string& text);

    std::shared_ptr<DownloadJob> job_;
    bool debug_;
    Host& host_;
};
