#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/MercatorTile.h"
#include "data/TileArchiveJob.h"
#include "data/TileInfo.h"

class MercatorTileManagerOffline;

/// Tells how many bytes the tiles of some areas would take to download,
/// without downloading a tile: for every wanted tile that the local
/// containers lack it reads the archive headers and leaf directories that
/// list it and adds up the lengths of the tile data. The directories stay
/// cached across collections, so a later collection fetches only what it
/// has not seen. Reports once per completed collection through
/// `onDownloadSizeCollected`. Engine thread only.
class MercatorTileSizeCollectorJob final : public TileArchiveJob {
public:
    MercatorTileSizeCollectorJob(DownloadController* controller,
                                 std::shared_ptr<MercatorTileManagerOffline> manager,
                                 Callback* callback, bool verbose);

    /// Starts a collection for the given tiles of each kind (any range of
    /// tiles per kind), forgetting an earlier collection's requests. Returns
    /// whether requests were queued; without any, the total is reported
    /// before this returns.
    template <typename Tiles>
    bool collect(const std::map<TileInfo::Type, Tiles>& tiles) {
        beginCollection();
        for (const auto& [kind, list] : tiles) {
            addKind(kind, std::vector<MercatorTile>(list.begin(), list.end()));
        }
        return planCollection();
    }

    /// Collection starts with `collect`.
    void start() override {}
    void taskSucceeded(int taskId, ByteView data, int statusCode) override;
    /// Ends the collection: the requests still out are forgotten (their
    /// answers are logged and ignored) and no total is reported.
    void taskFailed(int taskId, const TransferError& error) override;
    void cancel() override;
    std::string name() const override { return "mercator size collector"; }

    /// Adds up the tile lengths of the runs and reports the total.
    virtual void finishCollection();

    uint64_t totalBytes() const noexcept { return totalBytes_; }
    /// Number of archives whose directories are cached.
    std::size_t cachedArchiveCount() const;

private:
    void beginCollection();
    /// Files the tiles of the kind that its local container lacks.
    void addKind(TileInfo::Type kind, const std::vector<MercatorTile>& tiles);
    bool planCollection();
    void collectLeaves();
    void forgetRequests();
    /// Bytes of one archive's runs: the length of every listed tile, data
    /// shared with the tile before counted once.
    uint64_t archiveBytes(TileInfo::Type kind, const MercatorTile& archive,
                          const std::vector<Run>& runs) const;

    std::shared_ptr<MercatorTileManagerOffline> manager_;
    uint64_t totalBytes_ = 0;
};
