#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/MercatorTile.h"
#include "data/MercatorTileDownloadTask.h"
#include "data/OVTilesReader.h"
#include "data/OfflineDataArea.h"
#include "data/TileArchiveJob.h"
#include "data/TileInfo.h"

class LocalTilesWriter;
class MercatorTileManagerOffline;
class ViewPoint;

/// Brings wanted Mercator tiles from the content server's tile archives into
/// the local containers, in phases of range requests: archive headers, leaf
/// directories, the size (question), tile runs; then records the offline
/// areas, but only when every tile of the job arrived and was stored.
class MercatorTileDownloadJob : public TileArchiveJob {
public:
    using TileMap = std::map<TileInfo::Type, std::vector<MercatorTile>>;

    /// Largest tile request; a run is split between tiles beyond it.
    static constexpr uint64_t kMaxRequestBytes = 2097152;

    MercatorTileDownloadJob(DownloadController* controller,
                            std::shared_ptr<MercatorTileManagerOffline> manager, Callback* callback,
                            std::shared_ptr<ViewPoint> viewPoint, const TileMap& tiles,
                            const std::vector<OfflineDataArea>& areas, bool startWithoutQuestion,
                            bool updateMode, bool debug, Purpose jobPurpose = Download);

    ~MercatorTileDownloadJob() override;

    void start() override;
    void taskSucceeded(int taskId, ByteView data, int statusCode) override;
    /// Ends the job: the requests still out are forgotten (their answers are
    /// logged and ignored), the user is told, and no area is recorded.
    void taskFailed(int taskId, const TransferError& error) override;
    /// Ends the job for a cause found outside its transfers (no content
    /// server): the requests still out are forgotten and the user is told.
    void fail(DownloadFailure cause, const std::string& error);
    void cancel() override;
    /// Outside the regions the server names, the job for a place ends at
    /// once: the server has no data there, and no archive is asked for it.
    /// Inside them a missing archive of the place is the server's fault.
    /// A landing place (see `landAmidServedData`) that the regions leave
    /// out moves into them instead.
    void onServedAreas(const std::vector<LatLngBounds>& areas) override;
    /// The viewpoint is no place of the person's own but where the panorama
    /// lands after the download (amid the offline screen's areas): once the
    /// server names its regions with data, it may move into them.
    void landAmidServedData() { landing_ = true; }
    /// Where a landing place `from` amid `areas` goes among the regions with
    /// data `served`: nowhere when a region holds it or when no region meets
    /// an area; else the middle of the part of an area inside a region, the
    /// one nearest to `from`.
    static std::optional<LatLng> servedLanding(const std::vector<OfflineDataArea>& areas,
                                               const std::vector<LatLngBounds>& served,
                                               LatLng from);
    std::string name() const override { return "mercator download"; }

    virtual void prepareDownload(bool kick);
    virtual void finish();
    virtual void reportProgress(const MercatorTileDownloadTask& task, ByteView data);

    std::shared_ptr<ViewPoint> viewPoint() const { return viewPoint_; }

    // Read access for tests and summaries.
    int requestCount() const noexcept { return requestCount_; }
    uint64_t totalBytes() const noexcept { return totalBytes_; }
    uint64_t receivedBytes() const noexcept { return receivedBytes_; }
    /// True once a request of the job was refused, failed or its tile could
    /// not be stored: the job's areas are then not complete.
    bool incomplete() const noexcept { return incomplete_; }

    /// Plans the tile requests of one archive's runs: consecutive entries are
    /// fetched back to back; an entry whose bytes lie inside the request so
    /// far (a shared tile) adds no bytes; a request is closed after the tile
    /// that takes it beyond `maxBytes`, always between two different entries;
    /// tiles the archive lacks (empty entries) are not requested.
    static std::vector<std::shared_ptr<MercatorTileDownloadTask>> planTileRequests(
        TileInfo::Type kind, const MercatorTile& archive, const OVTilesReader& reader,
        const std::vector<Run>& runs, uint64_t maxBytes = kMaxRequestBytes);

    /// The kinds' requests in turns by their share of each kind's bytes: a
    /// request comes before those of other kinds that start later in their
    /// own kind's bytes; within a kind the order stays.
    static std::vector<std::shared_ptr<MercatorTileDownloadTask>> interleaveKinds(
        std::vector<std::shared_ptr<MercatorTileDownloadTask>> tasks);

protected:
    /// The tile requests of every archive whose header arrived.
    std::vector<std::shared_ptr<MercatorTileDownloadTask>> planAll();
    void dropPlan();
    /// Commits the tiles stored so far; false (and the job incomplete) when
    /// a container could not commit them.
    bool commitTiles();
    void clearCollections();
    void collectHeaders(bool kick);
    void collectLeaves(bool kick);
    void collectTilesToLoad(bool kick);
    void writeTiles(const MercatorTileDownloadTask& task, ByteView data);
    void writeParts(LocalTilesWriter& writer, const MercatorTileDownloadTask& task, ByteView data);
    /// Ends the job for `cause` (unless an earlier cause is known) and tells
    /// the callback.
    void stop(DownloadFailure cause);
    /// False when the job is for the place of its viewpoint and the server
    /// has no elevation tile there (its archive lacks them or is missing),
    /// nor does the device: the data ends before this place.
    bool servesViewPoint();
    /// True when the job downloads the areas around its viewpoint (a first
    /// start, a journey), not areas elsewhere (the offline screen's).
    bool isForViewPointPlace() const;
    /// The status with which the server refused the elevation archive that
    /// holds the viewpoint; 0 when it did not.
    int refusedViewPointArchive() const;
    /// Hands the space of the containers' logs back after a full disk.
    void releaseLogs();
    /// Tells that the areas were not recorded because tiles are missing.
    void reportIncomplete();
    /// Tells the callback the cause of the failure, and that it can be
    /// started again.
    void reportFailure();

    std::shared_ptr<MercatorTileManagerOffline> manager_;
    std::set<int> tileIds_;
    uint64_t headerTotal_ = 0;
    uint64_t leafTotal_ = 0;
    std::vector<OfflineDataArea> areas_;
    std::shared_ptr<ViewPoint> viewPoint_;
    int requestCount_ = 0;
    uint64_t receivedBytes_ = 0;
    uint64_t totalBytes_ = 0;
    bool startWithoutQuestion_ = false;
    bool incomplete_ = false;
    /// Whether the server's status names the viewpoint's place among its
    /// regions with data; empty while it named none.
    std::optional<bool> servedHere_;
    bool landing_ = false;
    /// The requests planned for the size question, queued on start.
    std::vector<std::shared_ptr<MercatorTileDownloadTask>> planned_;
    bool hasPlan_ = false;
    /// Kinds whose writer holds tiles of this job not yet committed.
    std::set<TileInfo::Type> batched_;
    // Kinds this job stored tiles of: synced to disk before the areas are
    // recorded.
    std::set<TileInfo::Type> stored_;
    /// The writers' lost-batch counts when this job first stored rows there.
    std::map<TileInfo::Type, uint64_t> lostBefore_;
};
