/*
 * Computes a download size in stages: file the tiles the local containers lack, fetch archive
 * headers, fetch leaf directories, then sum the entry lengths. Each stage starts when the id set
 * of the one before is empty, whether through answers or because nothing had to be asked. Answers
 * drive the job through taskSucceeded, while a failure or a cancel drops all outstanding requests
 * so that no total follows. The archive readers outlive a collection, but the recorded refusals
 * are cleared at the start of the next.
 */
#include "data/MercatorTileSizeCollectorJob.h"

#include <spdlog/spdlog.h>

#include <optional>

#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "data/MercatorTileManager.h"

MercatorTileSizeCollectorJob::MercatorTileSizeCollectorJob(
    DownloadController* controller, std::shared_ptr<MercatorTileManagerOffline> manager,
    Callback* callback, bool verbose)
    : TileArchiveJob(controller, callback, verbose), manager_(std::move(manager)) {
    // Assigned in the body because an inherited member cannot stand in this class's initializer
    // list.
    purpose = CollectSizes;
}

void MercatorTileSizeCollectorJob::beginCollection() {
    // The total is not reset here, so totalBytes() keeps giving the last computed sum until
    // finishCollection runs again.
    running = false;
    // The directories stay: they are what later collections reuse.
    clearRequests();
    refusals_.clear();
    refusedHeaders_.clear();
}

void MercatorTileSizeCollectorJob::addKind(TileInfo::Type kind,
                                           const std::vector<MercatorTile>& tiles) {
    auto writer = manager_ ? manager_->localTilesWriter(kind) : nullptr;
    // A missing manager is treated like a container that cannot be opened: the kind is skipped and
    // the other kinds are still counted.
    if (!writer) {
        spdlog::error("downloadcontroller: error accesing localtiles");
        return;
    }
    try {
        const auto stored = writer->storedAmong(tiles);
        for (const MercatorTile& tile : tiles) {
            if (stored.empty() || !stored.contains(tile.hash())) {
                addTileToLoad(kind, tile);
            }
        }
    } catch (const IOException& e) {
        // The container cannot answer: its kind is left out of the total.
        spdlog::error("downloadcontroller: error accesing localtiles {}: {}",
                      TileInfo::typeName(kind), e.what());
        // Removes whatever was filed for the kind, so a failure part way through cannot leave a
        // partial list in the sum.
        dropTilesToLoad(kind);
    }
}

bool MercatorTileSizeCollectorJob::planCollection() {
    buildRuns();
    spdlog::debug("download job {}", statusText(false));
    queueHeaderTasks();
    if (verbose) {
        spdlog::debug("downloadcontroller: collected {} ovtiles headers to load",
                      headerIds_.size());
    }
    // With no header to wait for, no answer would ever trigger the leaf stage, so it starts here.
    // If no leaf is needed either, the total is reported inside this call, the queue stays empty
    // and the method returns false.
    if (headerIds_.empty()) {
        collectLeaves();
    }
    if (queue_.empty()) {
        return false;
    }
    // Set only now, because finishCollection, which may have run just above, clears it.
    running = true;
    requestTaskHandling();
    return true;
}

void MercatorTileSizeCollectorJob::collectLeaves() {
    // Leaf requests wait until the header stage is over because the root directories that come
    // with the headers tell where the leaves lie.
    queueLeafTasks();
    if (verbose) {
        spdlog::debug("downloadcontroller: collected {} ovtiles leaves to load", leafIds_.size());
    }
    if (leafIds_.empty()) {
        finishCollection();
    }
}

void MercatorTileSizeCollectorJob::taskSucceeded(int taskId, ByteView data, int statusCode) {
    const auto task = takeTask(taskId);
    // An id that is no longer known belongs to a dropped collection; its answer must not touch the
    // id sets of the current one.
    if (!task) {
        return;
    }
    const bool ok = checkResponse(*task, data, statusCode);
    if (!ok) {
        noteRefusal(*task, statusCode);
    }
    switch (task->type) {
        case MercatorTileDownloadTask::PMTilesHeader:
            if (ok) {
                try {
                    storeHeader(*task, data);
                } catch (const std::exception& e) {
                    // Counted like a refused header: the archive adds nothing.
                    spdlog::error("downloadcontroller: {}: unreadable header: {}", task->urlPath(),
                                  e.what());
                }
            }
            // The id goes whether or not the answer was usable; otherwise one refused or
            // unreadable header would hold back the leaf stage for good.
            headerIds_.erase(taskId);
            if (headerIds_.empty()) {
                collectLeaves();
            }
            break;
        case MercatorTileDownloadTask::PMTilesLeaves:
            if (ok) {
                try {
                    storeLeaf(*task, data);
                } catch (const std::exception& e) {
                    spdlog::error("downloadcontroller: {}: unreadable leaf directory: {}",
                                  task->debugText(false), e.what());
                }
            }
            leafIds_.erase(taskId);
            // With two leaves outstanding, the first answer leaves one id and only the second one
            // leads to the sum. An unusable leaf counts as answered too.
            if (leafIds_.empty() && headerIds_.empty()) {
                finishCollection();
            }
            break;
        // Tile data is never needed here, since the sizes come from the directory entries.
        case MercatorTileDownloadTask::Tiles:
            break;
    }
}

// The queue, the requests in flight and both id sets must be emptied together: an id left behind
// would keep its stage from ending. The cached readers are not touched.
void MercatorTileSizeCollectorJob::forgetRequests() {
    queue_.clear();
    inFlight_.clear();
    headerIds_.clear();
    leafIds_.clear();
}

void MercatorTileSizeCollectorJob::taskFailed(int taskId, const TransferError& error) {
    // An id of -1 passes without being in flight, so such a failure ends the collection as well.
    // Any other unknown id is only logged, and the current collection goes on.
    if (taskId != -1 && !inFlight_.contains(taskId)) {
        // A late failure of a collection that was replaced.
        spdlog::error("downloadcontroller: cannot find {}.", taskId);
        return;
    }
    DownloadJob::taskFailed(taskId, error);
    // Without that answer the total would be short: the collection ends
    // unreported, and the next collect asks again for what is missing.
    forgetRequests();
}

void MercatorTileSizeCollectorJob::cancel() {
    DownloadJob::cancel();
    // Answers of requests already out must not revive the collection.
    forgetRequests();
}

uint64_t MercatorTileSizeCollectorJob::archiveBytes(TileInfo::Type kind,
                                                    const MercatorTile& archive,
                                                    const std::vector<Run>& runs) const {
    const auto byKind = readers_.find(kind);
    if (byKind == readers_.end()) {
        return 0;
    }
    const auto it = byKind->second.find(archive);
    if (it == byKind->second.end() || !it->second) {
        return 0;  // its header was refused: nothing known to count
    }
    const OVTilesReader& reader = *it->second;
    uint64_t bytes = 0;
    // Starts empty rather than at 0, so a first tile at offset 0 is counted. It carries over from
    // one run to the next, so data shared across that border is also counted once.
    std::optional<uint64_t> last;
    EntryCursor entries(reader, archive);
    for (const auto& [first, count] : runs) {
        for (uint64_t id = first; id < first + count; ++id) {
            TileEntry entry;
            try {
                entry = entries.at(id);
            } catch (const ArgumentOutOfRangeException&) {
                continue;  // its leaf directory was refused
            }
            // A tile the archive lacks adds nothing and does not count as a
            // position: the next tile may well start at offset 0.
            if (entry.length == 0) {
                continue;
            }
            // Only the tile counted just before is compared. Entries at offsets 0, 0 and 500 with
            // lengths 300, 300 and 200 add 500 bytes.
            if (entry.offset != last) {
                bytes += entry.length;
            }
            last = entry.offset;
        }
    }
    return bytes;
}

void MercatorTileSizeCollectorJob::finishCollection() {
    totalBytes_ = 0;
    for (const auto& [kind, archives] : runs_) {
        for (const auto& [archive, runs] : archives) {
            totalBytes_ += archiveBytes(kind, archive, runs);
        }
    }
    // Cleared before the callback, which therefore already finds the job idle and totalBytes_ up
    // to date.
    running = false;
    if (callback != nullptr && !refusals_.empty()) {
        // What the server refused would count as nothing.
        callback->onDownloadSizeUnknown(refusalText());
    } else if (callback != nullptr) {
        callback->onDownloadSizeCollected(totalBytes_);
    }
    if (verbose) {
        spdlog::debug("downloadcontroller: collected ({}) {} tiles to load",
                      formatFileSize(static_cast<int64_t>(totalBytes_)), 0);
    }
}

std::size_t MercatorTileSizeCollectorJob::cachedArchiveCount() const {
    std::size_t n = 0;
    for (const auto& [kind, archives] : readers_) {
        for (const auto& [archive, reader] : archives) {
            // An archive can have a slot without a reader, as archiveBytes also allows for; only
            // real readers count.
            n += reader ? 1 : 0;
        }
    }
    return n;
}
