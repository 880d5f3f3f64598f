#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ZstandardD.h"
#include "data/DownloadJob.h"
#include "data/MercatorTile.h"
#include "data/MercatorTileDownloadTask.h"
#include "data/OVTilesReader.h"
#include "data/TileInfo.h"

/// Base of the jobs that read the content server's tile archives by byte
/// ranges: wanted tiles grouped into runs of consecutive ids per archive,
/// the archive headers and leaf directories those runs need, and a cache of
/// the directories that have arrived. Engine thread only.
class TileArchiveJob : public DownloadJob {
public:
    /// Archives by the tile order: zoom, then y, then x, each descending.
    using ArchiveOrder = std::greater<MercatorTile>;
    template <typename T>
    using ArchiveMap = std::map<MercatorTile, T, ArchiveOrder>;
    /// (first local id, count).
    using Run = std::pair<uint64_t, uint64_t>;
    using RunMap = std::map<TileInfo::Type, ArchiveMap<std::vector<Run>>>;

    TileArchiveJob(DownloadController* controller, Callback* callback, bool verbose);

    bool hasTasks() const override { return !queue_.empty(); }
    std::shared_ptr<DownloadTask> peekTask() const override;
    std::shared_ptr<DownloadTask> popTask() override;
    void clearTasks() override { queue_.clear(); }
    /// Per kind: "<kind> sections: <runs>, total: <tiles>", with detail the
    /// archives and their run counts; empty without runs.
    std::string statusText(bool detailed) const override;

    int tileCount() const noexcept { return tileCount_; }
    const RunMap& runs() const noexcept { return runs_; }

    /// Cuts local ids into runs of consecutive ids (sorted, duplicates once).
    static std::vector<Run> makeRuns(std::vector<uint64_t> ids);

    /// Directory entry of a local id; the empty entry for ids before the
    /// archive's first tile, which the archive cannot hold.
    static TileEntry entryOf(const OVTilesReader& reader, const MercatorTile& archive,
                             uint64_t localId);

    /// Directory entries of one archive by local id, for ids that mostly
    /// ascend (the ids of runs): the root and leaf positions of the last id
    /// are kept, so the next id costs a step instead of two searches and no
    /// id conversions. Gives what `entryOf` gives, and throws as it does
    /// (ArgumentOutOfRangeException) for a leaf directory that is missing.
    class EntryCursor {
    public:
        EntryCursor(const OVTilesReader& reader, const MercatorTile& archive) noexcept
            : reader_(reader), archive_(archive) {}
        TileEntry at(uint64_t localId);

    private:
        const OVTilesReader& reader_;
        MercatorTile archive_;
        std::size_t root_ = 0;
        const std::vector<TileEntry>* leaf_ = nullptr;
        std::size_t next_ = 0;  // first leaf entry beyond the last id
        uint64_t last_ = 0;
        bool placed_ = false;
    };

    /// Indexes of the root entries whose leaf directories cover part of the
    /// runs: the leaf of entry i covers the ids from its own id up to the
    /// next entry's, so every leaf a run touches is found, however few ids
    /// each leaf spans.
    static std::set<std::size_t> rootEntriesCovering(const std::vector<TileEntry>& root,
                                                     const std::vector<Run>& runs);

protected:
    /// Files a wanted tile under its archive by its archive-local id.
    void addTileToLoad(TileInfo::Type kind, const MercatorTile& tile);
    /// Forgets the tiles of a kind filed so far.
    void dropTilesToLoad(TileInfo::Type kind);
    /// Turns the tiles to load into runs and counts them; false when there
    /// was nothing to load.
    bool buildRuns();
    /// Forgets the queue, the requests out and the runs; keeps the
    /// directories.
    void clearRequests();
    void enqueue(const std::shared_ptr<MercatorTileDownloadTask>& task, std::set<int>& ids);
    /// Removes and returns the request of an answer; null (logged) for an id
    /// this job does not hold.
    std::shared_ptr<MercatorTileDownloadTask> takeTask(int taskId);

    /// The reader of an archive whose header has arrived; null otherwise.
    OVTilesReaderString* readerOf(TileInfo::Type kind, const MercatorTile& archive);
    /// Queues a header request for every archive of the runs without a
    /// reader.
    void queueHeaderTasks();
    /// Queues a request for every leaf directory the runs need that the
    /// archive's reader does not hold yet.
    void queueLeafTasks();
    /// Builds the archive's reader from a header answer (replacing an old
    /// one). Throws what the reader throws for bytes that are no header.
    void storeHeader(const MercatorTileDownloadTask& task, ByteView data);
    /// Hands a leaf answer to its archive's reader; false without a reader.
    /// Throws what the reader throws for a directory it cannot decode.
    bool storeLeaf(const MercatorTileDownloadTask& task, ByteView data);
    /// A map archive the server does not have (its header not found): the
    /// area has no map there, which leaves it complete. Its tiles are
    /// dropped from the runs and true is answered; false for anything else.
    bool dropsMissingMap(const MercatorTileDownloadTask& task, int statusCode);
    /// Keeps a directory request the server refused with its status.
    void noteRefusal(const MercatorTileDownloadTask& task, int statusCode);
    /// What the refused directory requests leave unknown: the first one's
    /// status and path ("404 /app/earth/...") and how many more; empty when
    /// none was refused.
    std::string refusalText() const;

    ZstandardD decompressor_;
    std::map<TileInfo::Type, ArchiveMap<std::shared_ptr<OVTilesReaderString>>> readers_;
    std::deque<std::shared_ptr<MercatorTileDownloadTask>> queue_;
    std::map<int, std::shared_ptr<MercatorTileDownloadTask>> inFlight_;
    std::set<int> headerIds_;
    std::set<int> leafIds_;
    int tileCount_ = 0;
    /// The refused directory requests ("404 /app/earth/..."), and the status
    /// of each refused archive header.
    std::vector<std::string> refusals_;
    std::map<TileInfo::Type, ArchiveMap<int>> refusedHeaders_;
    std::map<TileInfo::Type, ArchiveMap<std::vector<uint64_t>>> toLoad_;
    RunMap runs_;

private:
    std::vector<uint64_t>* lastList_ = nullptr;
    TileInfo::Type lastKind_{};
    MercatorTile lastArchive_;
};
