/*
 * Turns a set of wanted tiles into archive requests and finds the tiles' entries in the
 * directories that come back. Tiles are collected per kind and archive as local ids, which
 * buildRuns folds into runs of consecutive ids. The runs decide which headers are queued and, once
 * storeHeader has made a reader for an archive, which of its leaves are. storeLeaf adds those to
 * the reader, and entryOf or an EntryCursor then looks ids up in it. Queued tasks are also kept by
 * id, so that a reply can be matched to its task.
 */
#include "data/TileArchiveJob.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

#include "core/Exceptions.h"
#include "data/TileIds.h"

TileArchiveJob::TileArchiveJob(DownloadController* controller, Callback* callback, bool verbose)
    : DownloadJob(controller, callback, verbose) {}

std::shared_ptr<DownloadTask> TileArchiveJob::peekTask() const {
    return queue_.empty() ? nullptr : queue_.front();
}

// Takes the task off the queue only. It stays in inFlight_ until takeTask claims it by its id.
std::shared_ptr<DownloadTask> TileArchiveJob::popTask() {
    if (queue_.empty()) {
        return nullptr;
    }
    auto task = queue_.front();
    queue_.pop_front();
    return task;
}

void TileArchiveJob::addTileToLoad(TileInfo::Type kind, const MercatorTile& tile) {
    // A negative zoom would make the shift below undefined, and a zoom under 32 keeps x and y
    // within the 32 bits they are cast to.
    if (tile.z() < 0 || tile.z() >= 32) {
        throw std::overflow_error("tile zoom exceeds 64-bit limit");
    }
    const int64_t n = int64_t{1} << tile.z();
    if (tile.x() < 0 || tile.y() < 0 || tile.x() >= n || tile.y() >= n) {
        throw std::overflow_error("tile x/y outside zoom level bounds");
    }
    // The local id straight from the tile's place inside its archive (what
    // the global id would give back, without computing it).
    const MercatorTile archive = archiveTileOf(tile);
    uint64_t id = 0;
    if (tile.z() <= 5) {
        id = tileIdFromZxy(static_cast<uint8_t>(tile.z()), static_cast<uint32_t>(tile.x()),
                           static_cast<uint32_t>(tile.y()));
    } else {
        // From zoom 6 on, the low bits of x and y give the place inside the archive. Tile 8/133/70
        // has shift 2 and mask 3, so its local id is that of 2/1/2.
        const int shift = tile.z() - 6;
        const uint32_t mask = (uint32_t{1} << shift) - 1;
        id = tileIdFromZxy(static_cast<uint8_t>(shift), static_cast<uint32_t>(tile.x()) & mask,
                           static_cast<uint32_t>(tile.y()) & mask);
    }
    // Tiles of one archive mostly come together: keep the last list found.
    if (lastList_ == nullptr || lastKind_ != kind || !(lastArchive_ == archive)) {
        // The pointer leads into toLoad_, so whatever erases from that map must also set lastList_
        // to null.
        lastList_ = &toLoad_[kind][archive];
        lastKind_ = kind;
        lastArchive_ = archive;
    }
    lastList_->push_back(id);
}

void TileArchiveJob::dropTilesToLoad(TileInfo::Type kind) {
    toLoad_.erase(kind);
    lastList_ = nullptr;
}

// Returns (first id, count) pairs in rising order, without duplicates and with adjacent ids
// joined: 7, 5, 6, 6, 10 become (5, 3) and (10, 1).
std::vector<TileArchiveJob::Run> TileArchiveJob::makeRuns(std::vector<uint64_t> ids) {
    if (ids.empty()) {
        return {};
    }
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    const uint64_t first = *low;
    // The distance from the lowest id to the highest, not an id: 100 to 230 gives 130, which takes
    // 130 / 64 + 1 = 3 words of bitmap.
    const uint64_t last = *high - first;
    // The ids of an area's tiles fill most of their span: marking them in a
    // bitmap sorts them (and drops duplicates) in one pass.
    if (last / 64 < ids.size()) {
        // The condition above keeps the bitmap from having more words than there are ids, so a few
        // scattered ids cannot make it huge.
        std::vector<uint64_t> bits(static_cast<std::size_t>(last / 64 + 1));
        for (const uint64_t id : ids) {
            const uint64_t at = id - first;
            bits[static_cast<std::size_t>(at / 64)] |= uint64_t{1} << (at % 64);
        }
        std::vector<Run> runs;
        for (std::size_t word = 0; word < bits.size(); ++word) {
            uint64_t w = bits[word];
            while (w != 0) {
                const int bit = std::countr_zero(w);
                // Bit 3 of word 1 with a lowest id of 100 stands for id 167.
                const uint64_t id = first + word * 64 + static_cast<uint64_t>(bit);
                if (!runs.empty() && runs.back().first + runs.back().second == id) {
                    ++runs.back().second;
                } else {
                    runs.emplace_back(id, 1);
                }
                // Clears the lowest set bit, so each turn handles one id and the loop ends when
                // the word is used up.
                w &= w - 1;
            }
        }
        return runs;
    }
    std::sort(ids.begin(), ids.end());
    // Needed for the runs below: a second 5 would not follow the end of run (5, 1) and would start
    // another run for the same tile.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<Run> runs;
    for (const uint64_t id : ids) {
        if (!runs.empty() && runs.back().first + runs.back().second == id) {
            ++runs.back().second;
        } else {
            runs.emplace_back(id, 1);
        }
    }
    return runs;
}

// Moves the collected ids into runs_, appending to the runs an archive already has. When nothing
// was collected it clears the running flag and returns false, leaving runs_ as it was.
bool TileArchiveJob::buildRuns() {
    tileCount_ = 0;
    if (toLoad_.empty()) {
        running = false;
        return false;
    }
    for (auto& [kind, archives] : toLoad_) {
        for (auto& [archive, ids] : archives) {
            auto made = makeRuns(std::move(ids));
            for (const auto& run : made) {
                // Counts distinct tiles, as makeRuns has dropped the duplicates: runs (5, 3) and
                // (10, 1) add 4.
                tileCount_ += static_cast<int>(run.second);
            }
            auto& target = runs_[kind][archive];
            target.insert(target.end(), made.begin(), made.end());
        }
    }
    toLoad_.clear();
    lastList_ = nullptr;
    return true;
}

// Forgets the tasks, runs and collected tiles but keeps readers_, so headers and leaves already
// loaded are not requested again for the next set of tiles.
void TileArchiveJob::clearRequests() {
    inFlight_.clear();
    headerIds_.clear();
    leafIds_.clear();
    queue_.clear();
    runs_.clear();
    toLoad_.clear();
    lastList_ = nullptr;
}

// Registers the task under its id as well as queueing it, since the reply is matched after the
// task has left the queue. The id also goes into the caller's set, where takeTask leaves it.
void TileArchiveJob::enqueue(const std::shared_ptr<MercatorTileDownloadTask>& task,
                             std::set<int>& ids) {
    queue_.push_back(task);
    inFlight_[task->id] = task;
    ids.insert(task->id);
}

// Hands a task out once: a second call with the same id, or one after clearRequests, logs an error
// and returns null.
std::shared_ptr<MercatorTileDownloadTask> TileArchiveJob::takeTask(int taskId) {
    const auto found = inFlight_.find(taskId);
    if (found == inFlight_.end()) {
        spdlog::error("downloadcontroller: cannot find {}.", taskId);
        return nullptr;
    }
    auto task = found->second;
    inFlight_.erase(found);
    return task;
}

// Returns null both for an archive never asked for and for one whose header has not been stored
// yet, because queueHeaderTasks leaves an empty pointer in the map for the latter.
OVTilesReaderString* TileArchiveJob::readerOf(TileInfo::Type kind, const MercatorTile& archive) {
    const auto byKind = readers_.find(kind);
    if (byKind == readers_.end()) {
        return nullptr;
    }
    const auto it = byKind->second.find(archive);
    return it == byKind->second.end() ? nullptr : it->second.get();
}

void TileArchiveJob::queueHeaderTasks() {
    for (const auto& [kind, archives] : runs_) {
        for (const auto& [archive, runs] : archives) {
            auto& reader = readers_[kind][archive];
            if (!reader) {
                enqueue(std::make_shared<MercatorTileDownloadTask>(
                            MercatorTileDownloadTask::PMTilesHeader, kind, archive, 0, 256),
                        headerIds_);
            }
        }
    }
}

// Root entries are sorted by id, and each covers the ids up to the next entry. With entries at 0,
// 100 and 200, the run (150, 100) ends at 249 and needs entries 1 and 2. The set keeps an entry
// shared by several runs from being listed twice.
std::set<std::size_t> TileArchiveJob::rootEntriesCovering(const std::vector<TileEntry>& root,
                                                          const std::vector<Run>& runs) {
    std::set<std::size_t> needed;
    for (const auto& [first, count] : runs) {
        const uint64_t last = first + count - 1;
        auto upper =
            std::upper_bound(root.begin(), root.end(), first,
                             [](uint64_t id, const TileEntry& e) { return id < e.tileId; });
        // Steps back to the entry that starts at or before the run. A run that begins before the
        // first entry starts at index 0 and takes it only if it reaches that far.
        std::size_t i =
            upper == root.begin() ? 0 : static_cast<std::size_t>(upper - root.begin()) - 1;
        for (; i < root.size() && root[i].tileId <= last; ++i) {
            needed.insert(i);
        }
    }
    return needed;
}

// Has to run after the headers are stored, since the root directory comes from the reader;
// archives without one are skipped.
void TileArchiveJob::queueLeafTasks() {
    for (const auto& [kind, archives] : runs_) {
        for (const auto& [archive, runs] : archives) {
            const OVTilesReader* reader = readerOf(kind, archive);
            if (reader == nullptr) {
                continue;
            }
            const auto& root = reader->rootDirectory();
            for (const std::size_t i : rootEntriesCovering(root, runs)) {
                const TileEntry& entry = root[i];
                if (entry.length == 0 || reader->hasLeafDirectory(entry.tileId)) {
                    continue;
                }
                // From the server: the leaf must lie inside the leaf section,
                // with no sum wrapping around.
                const OVTilesHeader& header = reader->header();
                // The offset is checked first so that the subtraction cannot wrap. In a section of
                // 1000 bytes, a leaf of 200 at 900 is refused because only 100 remain. The last
                // test covers the sum passed to the task below.
                if (entry.offset > header.leafDirectoriesLength ||
                    entry.length > header.leafDirectoriesLength - entry.offset ||
                    header.leafDirectoriesOffset >
                        std::numeric_limits<uint64_t>::max() - header.leafDirectoriesLength) {
                    spdlog::error("tilearchivejob: leaf of {} bytes at {} outside the leaf "
                                  "directories of {} in {}",
                                  entry.length, entry.offset, header.leafDirectoriesLength,
                                  archive.toString(","));
                    continue;
                }
                enqueue(std::make_shared<MercatorTileDownloadTask>(
                            MercatorTileDownloadTask::PMTilesLeaves, kind, archive,
                            reader->header().leafDirectoriesOffset + entry.offset, entry.length,
                            entry.tileId),
                        leafIds_);
            }
        }
    }
}

// Replaces the archive's reader together with any leaves added to it, so a header must be stored
// before its leaves.
void TileArchiveJob::storeHeader(const MercatorTileDownloadTask& task, ByteView data) {
    readers_[task.kind][task.archive] = std::make_shared<OVTilesReaderString>(
        data.data, static_cast<std::size_t>(data.length), &decompressor_);
}

// Returns true only for a 404 on the header of an Ovt archive, and then drops the archive's runs
// so that no leaves are queued for it. Any other refusal returns false and changes nothing.
bool TileArchiveJob::dropsMissingMap(const MercatorTileDownloadTask& task, int statusCode) {
    if (task.type != MercatorTileDownloadTask::PMTilesHeader || task.kind != TileInfo::Ovt ||
        statusCode != 404) {
        return false;
    }
    spdlog::info("downloadcontroller: no map archive {} on the server", task.urlPath());
    if (const auto kind = runs_.find(task.kind); kind != runs_.end()) {
        kind->second.erase(task.archive);
    }
    return true;
}

// Returns false, without keeping the data, when the archive has no reader to add the leaf to.
bool TileArchiveJob::storeLeaf(const MercatorTileDownloadTask& task, ByteView data) {
    OVTilesReaderString* reader = readerOf(task.kind, task.archive);
    if (reader == nullptr) {
        return false;
    }
    reader->addLeafDirectory(task.leafKey, data.data, static_cast<std::size_t>(data.length));
    return true;
}

// Records refused headers and leaves; refused tile requests are left out. For a header the status
// code is also kept by archive, a later one replacing the earlier.
void TileArchiveJob::noteRefusal(const MercatorTileDownloadTask& task, int statusCode) {
    if (task.type == MercatorTileDownloadTask::Tiles) {
        return;
    }
    refusals_.push_back(std::to_string(statusCode) + " " + task.urlPath());
    if (task.type == MercatorTileDownloadTask::PMTilesHeader) {
        refusedHeaders_[task.kind][task.archive] = statusCode;
    }
}

std::string TileArchiveJob::refusalText() const {
    if (refusals_.empty()) {
        return {};
    }
    // Only the first refusal is spelled out and the rest are counted: three of them give the first
    // one's code and path followed by (+2).
    std::string text = refusals_.front();
    if (refusals_.size() > 1) {
        text += " (+" + std::to_string(refusals_.size() - 1) + ")";
    }
    return text;
}

TileEntry TileArchiveJob::entryOf(const OVTilesReader& reader, const MercatorTile& archive,
                                  uint64_t localId) {
    const auto& root = reader.rootDirectory();
    // An id below the first root entry lies before anything the archive lists, so the empty entry
    // is returned without asking the reader.
    if (root.empty() || localId < root.front().tileId) {
        return TileEntry{};
    }
    return reader.getEntry(globalTileIdOf(archive, localId));
}

// Gives the entry for an id while remembering its place in the root and the leaf, so rising ids
// mostly cost a step instead of a search. Between calls next_ is the index of the first leaf entry
// above the last id. A smaller id than last time is allowed but starts over with a search.
TileEntry TileArchiveJob::EntryCursor::at(uint64_t localId) {
    const auto& root = reader_.rootDirectory();
    if (root.empty() || localId < root.front().tileId) {
        return TileEntry{};
    }
    const auto byId = [](uint64_t id, const TileEntry& e) { return id < e.tileId; };
    if (!placed_ || localId < last_) {
        // The subtraction cannot go below zero, because the check above made sure that the first
        // root entry is not beyond the id.
        root_ = static_cast<std::size_t>(std::upper_bound(root.begin(), root.end(), localId, byId) -
                                         root.begin()) -
                1;
        leaf_ = nullptr;
        placed_ = true;
    } else {
        while (root_ + 1 < root.size() && root[root_ + 1].tileId <= localId) {
            ++root_;
            leaf_ = nullptr;
        }
    }
    last_ = localId;
    if (leaf_ == nullptr) {
        leaf_ = reader_.leafDirectory(root[root_].tileId);
        if (leaf_ == nullptr || leaf_->empty()) {
            const bool missing = leaf_ == nullptr;
            // Resets the pointer before throwing, so that a later call fetches the leaf again
            // instead of indexing an empty one with an old position.
            leaf_ = nullptr;
            throw ArgumentOutOfRangeException(
                std::string("ovtilesreader: getEntry failed: cannot find ") +
                (missing ? "baseid " + std::to_string(root[root_].tileId)
                         : "leaf of baseid " + std::to_string(localId)) +
                " of local id " + std::to_string(localId) + " in " + archive_.toString(","));
        }
        next_ = static_cast<std::size_t>(
            std::upper_bound(leaf_->begin(), leaf_->end(), localId, byId) - leaf_->begin());
    } else if (next_ < leaf_->size() && (*leaf_)[next_].tileId <= localId) {
        // One step for the next id of a run, a search for a jump.
        if (next_ + 1 < leaf_->size() && (*leaf_)[next_ + 1].tileId <= localId) {
            next_ = static_cast<std::size_t>(
                std::upper_bound(leaf_->begin() + static_cast<std::ptrdiff_t>(next_), leaf_->end(),
                                 localId, byId) -
                leaf_->begin());
        } else {
            ++next_;
        }
    }
    // The id lies before the leaf's first entry, so there is nothing to step back to.
    if (next_ == 0) {
        return TileEntry{};
    }
    const TileEntry& e = (*leaf_)[next_ - 1];
    // An entry at 40 with run length 5 answers for 40 to 44, and 45 gets the empty entry. An entry
    // with run length 0 is returned for any id up to the next entry.
    if (e.tileId == localId || e.runLength == 0 || localId - e.tileId < e.runLength) {
        return e;
    }
    return TileEntry{};
}

std::string TileArchiveJob::statusText(bool detailed) const {
    std::string text;
    for (const auto& [kind, archives] : runs_) {
        std::size_t runCount = 0;
        for (const auto& [archive, runs] : archives) {
            runCount += runs.size();
        }
        // Sections are runs of this kind, while the total is the tile count over all kinds and so
        // is the same on each line.
        text += TileInfo::typeName(kind) + " sections: " + std::to_string(runCount) +
                ", total: " + std::to_string(tileCount_);
        if (detailed) {
            text += " -> ";
            bool firstArchive = true;
            for (const auto& [archive, runs] : archives) {
                text += (firstArchive ? "" : ", ") + archive.toString(",") + " (" +
                        std::to_string(runs.size()) + ")";
                firstArchive = false;
            }
        }
        text += "\n";
    }
    return text;
}
