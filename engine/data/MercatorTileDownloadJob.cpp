#include "data/MercatorTileDownloadJob.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "core/Localization.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/LandingPlace.h"
#include "data/MercatorTileManager.h"
#include "data/TileIds.h"

MercatorTileDownloadJob::MercatorTileDownloadJob(
    DownloadController* controller, std::shared_ptr<MercatorTileManagerOffline> manager,
    Callback* callback, std::shared_ptr<ViewPoint> viewPoint, const TileMap& tiles,
    const std::vector<OfflineDataArea>& areas, bool startWithoutQuestion, bool updateMode,
    bool debug, Purpose jobPurpose)
    : TileArchiveJob(controller, callback, debug),
      manager_(std::move(manager)),
      areas_(areas),
      viewPoint_(std::move(viewPoint)),
      startWithoutQuestion_(startWithoutQuestion) {
    // Set before the plan is made: a job with nothing to load reports from
    // here, before a derived constructor could set its own purpose.
    purpose = jobPurpose;
    stopwatch.start();
    for (const auto& [kind, list] : tiles) {
        auto writer = manager_ ? manager_->localTilesWriter(kind) : nullptr;
        if (!writer) {
            // The kind's tiles cannot be stored: its areas are not complete.
            spdlog::error("downloadcontroller: error accesing localtiles");
            incomplete_ = true;
            noteFailure(DownloadFailure::StoreFailed);
            continue;
        }
        if (updateMode) {
            for (const auto& tile : list) {
                addTileToLoad(kind, tile);
            }
            continue;
        }
        // The whole set checked at once: one lookup per tile costs more
        // than the rest of the planning together.
        std::unordered_set<int64_t> stored;
        try {
            stored = writer->storedAmong(list);
        } catch (const IOException& e) {
            // A damaged container: nothing of the kind can be stored.
            spdlog::error("downloadcontroller: cannot read the stored {} tiles: {}",
                          TileInfo::typeName(kind), e.what());
            incomplete_ = true;
            noteFailure(failureOfStoreError(e));
            continue;
        }
        for (const auto& tile : list) {
            if (stored.empty() || !stored.contains(tile.hash())) {
                addTileToLoad(kind, tile);
            }
        }
    }
    if (!buildRuns()) {
        if (incomplete_) {
            reportIncomplete();
            return;
        }
        if (manager_) {
            manager_->addOfflineAreas(areas_);
        }
        if (callback != nullptr) {
            callback->onDownloadFinished(purpose, 0, viewPoint_);
        }
        spdlog::debug("download job: nothing to load. {}", statusText(false));
        return;
    }
    spdlog::debug("download job {}", statusText(false));
    collectHeaders(true);
}

void MercatorTileDownloadJob::dropPlan() {
    planned_.clear();
    planned_.shrink_to_fit();
    hasPlan_ = false;
}

void MercatorTileDownloadJob::clearCollections() {
    dropPlan();
    clearRequests();
    tileIds_.clear();
    headerTotal_ = 0;
    leafTotal_ = 0;
}

void MercatorTileDownloadJob::collectHeaders(bool kick) {
    queueHeaderTasks();
    headerTotal_ = headerIds_.size();
    if (kick && !queue_.empty()) {
        running = true;
        requestTaskHandling();
    }
    if (verbose) {
        spdlog::debug("downloadcontroller: collected {} ovtiles headers to load",
                      headerIds_.size());
    }
    if (headerIds_.empty()) {
        // Every header is known already (a job started again): go on at once.
        collectLeaves(kick);
    }
}

void MercatorTileDownloadJob::collectLeaves(bool kick) {
    queueLeafTasks();
    leafTotal_ = leafIds_.size();
    if (kick && !queue_.empty()) {
        running = true;
        requestTaskHandling();
    }
    if (verbose) {
        spdlog::debug("downloadcontroller: ({}) collected {} ovtiles leaves to load",
                      stopwatch.elapsedText(), leafIds_.size());
    }
    if (leafIds_.empty()) {
        prepareDownload(kick);
    }
}

std::vector<std::shared_ptr<MercatorTileDownloadTask>> MercatorTileDownloadJob::planTileRequests(
    TileInfo::Type kind, const MercatorTile& archive, const OVTilesReader& reader,
    const std::vector<Run>& runs, uint64_t maxBytes) {
    std::vector<std::shared_ptr<MercatorTileDownloadTask>> out;
    const OVTilesHeader& header = reader.header();
    const uint64_t base = header.tileDataOffset;
    // Entries come from the server: each must lie inside the tile data, and
    // no sum may wrap around, or a range before the answer would be copied.
    if (base > std::numeric_limits<uint64_t>::max() - header.tileDataLength) {
        throw ArgumentOutOfRangeException("tile data of " + std::to_string(header.tileDataLength) +
                                          " bytes at " + std::to_string(base) + " wraps around");
    }
    std::shared_ptr<MercatorTileDownloadTask> task;
    EntryCursor entries(reader, archive);
    for (const auto& [first, count] : runs) {
        for (uint64_t k = 0; k < count; ++k) {
            const TileEntry e = entries.at(first + k);
            if (e.length == 0) {
                continue;  // the archive lacks this tile
            }
            if (e.offset > header.tileDataLength || e.length > header.tileDataLength - e.offset) {
                throw ArgumentOutOfRangeException(
                    "entry of " + std::to_string(e.length) + " bytes at " +
                    std::to_string(e.offset) + " outside the tile data of " +
                    std::to_string(header.tileDataLength) + " bytes");
            }
            const uint64_t global = globalTileIdOf(archive, first + k);
            const uint64_t at = base + e.offset;
            TilePart part{global, 0, e.length, e.runLength, e.version};
            if (task && at >= task->offset() && at + e.length <= task->offset() + task->length()) {
                part.offset = at - task->offset();  // shares bytes already requested
                task->addEntry(part, false);
                continue;
            }
            if (task && (at != task->offset() + task->length() || task->length() > maxBytes)) {
                out.push_back(std::move(task));
                task.reset();
            }
            if (!task) {
                task = std::make_shared<MercatorTileDownloadTask>(MercatorTileDownloadTask::Tiles,
                                                                  kind, archive, at, 0);
            }
            part.offset = task->length();
            task->addEntry(part, true);
        }
    }
    if (task) {
        out.push_back(std::move(task));
    }
    return out;
}

std::vector<std::shared_ptr<MercatorTileDownloadTask>> MercatorTileDownloadJob::planAll() {
    std::vector<std::shared_ptr<MercatorTileDownloadTask>> tasks;
    for (const auto& [kind, archives] : runs_) {
        for (const auto& [archive, runs] : archives) {
            const OVTilesReader* reader = readerOf(kind, archive);
            if (reader == nullptr) {
                continue;
            }
            try {
                auto planned = planTileRequests(kind, archive, *reader, runs);
                tasks.insert(tasks.end(), std::make_move_iterator(planned.begin()),
                             std::make_move_iterator(planned.end()));
            } catch (const std::exception& e) {
                throw ArgumentException("collectTilesToLoad for " + name() + ": " +
                                        TileInfo::typeName(kind) + " " + archive.toString(",") +
                                        " " + e.what());
            }
        }
    }
    return interleaveKinds(std::move(tasks));
}

std::vector<std::shared_ptr<MercatorTileDownloadTask>> MercatorTileDownloadJob::interleaveKinds(
    std::vector<std::shared_ptr<MercatorTileDownloadTask>> tasks) {
    // Elevation answers are few and large and cost the most to store; map
    // answers are many and small and cost the most to fetch. Taking turns in
    // proportion to their bytes, instead of one kind after the other, keeps
    // the network and the containers busy at the same time. Within a kind
    // the order stays as planned.
    std::map<TileInfo::Type, uint64_t> total;
    for (const auto& task : tasks) {
        total[task->kind] += task->length();
    }
    std::map<TileInfo::Type, uint64_t> before;
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto& task = tasks[i];
        const uint64_t all = std::max<uint64_t>(total[task->kind], 1);
        order.emplace_back(static_cast<double>(before[task->kind]) / static_cast<double>(all), i);
        before[task->kind] += task->length();
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<MercatorTileDownloadTask>> out;
    out.reserve(tasks.size());
    for (const auto& [share, i] : order) {
        out.push_back(std::move(tasks[i]));
    }
    return out;
}

void MercatorTileDownloadJob::prepareDownload(bool kick) {
    totalBytes_ = 0;
    if (servedHere_.value_or(false)) {
        // The server says it has data here: an archive of the place that it
        // refuses is its fault, told with its cause and open to a retry.
        if (const int status = refusedViewPointArchive(); status != 0) {
            spdlog::error("downloadcontroller: the elevation archive at {}, {} was refused ({})",
                          viewPoint_->latitude(), viewPoint_->longitude(), status);
            const DownloadFailure cause = failureOfStatus(status);
            stop(cause == DownloadFailure::None ? DownloadFailure::Other : cause);
            return;
        }
    } else if (!servesViewPoint()) {
        spdlog::info("downloadcontroller: no elevation data at {}, {}", viewPoint_->latitude(),
                     viewPoint_->longitude());
        // Whatever refusal came first, the cause to tell is the missing data.
        failure = DownloadFailure::NoData;
        stop(DownloadFailure::NoData);
        return;
    }
    // The requests that answer the size question are the ones queued once
    // the user agrees: planned once, kept until then.
    planned_ = planAll();
    hasPlan_ = true;
    for (const auto& task : planned_) {
        totalBytes_ += task->length();
    }
    if (startWithoutQuestion_) {
        collectTilesToLoad(kick);
    } else {
        running = false;
        if (callback != nullptr && !refusals_.empty()) {
            // What the server refused would count as nothing: the size is
            // not known, and the question says so and why.
            callback->onDownloadQuestionSizeUnknown(refusalText());
        } else if (callback != nullptr) {
            callback->onDownloadQuestion(totalBytes_);
        }
    }
    if (verbose) {
        spdlog::debug("downloadcontroller: ({}) collected ({}) {} tiles to load",
                      stopwatch.elapsedText(), formatFileSize(static_cast<int64_t>(totalBytes_)),
                      tileIds_.size());
    }
}

void MercatorTileDownloadJob::start() {
    stopwatch.start();
    incomplete_ = false;
    receivedBytes_ = 0;
    collectTilesToLoad(true);
}

void MercatorTileDownloadJob::collectTilesToLoad(bool kick) {
    tileIds_.clear();
    for (const auto& [kind, archives] : runs_) {
        for (const auto& [archive, runs] : archives) {
            if (readerOf(kind, archive) == nullptr) {
                // Its header never arrived: these tiles cannot be loaded.
                incomplete_ = true;
            }
        }
    }
    auto tasks = hasPlan_ ? std::move(planned_) : planAll();
    dropPlan();
    uint64_t bytes = 0;
    for (const auto& task : tasks) {
        bytes += task->length();
    }
    // The tiles go through the containers' logs before they reach the
    // containers: room for both, and a little for the pages around them,
    // or the download would fill the disk and fail there.
    const uint64_t needed = 2 * bytes + (uint64_t{1} << 20);
    const uint64_t available = bytes == 0 || !manager_ ? needed : manager_->freeBytes();
    if (available < needed) {
        spdlog::error("downloadcontroller: {} needed, {} free", formatFileSize(static_cast<int64_t>(needed)),
                      formatFileSize(static_cast<int64_t>(available)));
        stop(DownloadFailure::DiskFull);
        return;
    }
    for (const auto& task : tasks) {
        enqueue(task, tileIds_);
    }
    if (queue_.empty()) {
        if (incomplete_) {
            stop(DownloadFailure::Other);
        } else {
            // The server lacks every tile (sea): the areas are complete as
            // they are, and recorded as when this is known at the start.
            finish();
        }
    } else {
        requestCount_ = static_cast<int>(tileIds_.size());
        if (kick) {
            running = true;
            requestTaskHandling();
        }
    }
    if (verbose) {
        spdlog::debug("downloadcontroller: collected {} tiles to load", tileIds_.size());
    }
}

void MercatorTileDownloadJob::stop(DownloadFailure cause) {
    noteFailure(cause);
    running = false;
    dropPlan();
    commitTiles();  // what arrived whole stays, as each request is whole
    incomplete_ = true;
    queue_.clear();
    inFlight_.clear();
    headerIds_.clear();
    leafIds_.clear();
    tileIds_.clear();
    if (failure == DownloadFailure::DiskFull) {
        releaseLogs();
    }
    reportFailure();
}

void MercatorTileDownloadJob::reportFailure() {
    noteFailure(DownloadFailure::Other);
    spdlog::error("downloadcontroller: download failed: {}", failureMessageKey(failure));
    if (callback != nullptr) {
        callback->onDownloadFailed(failureText(failure), failure != DownloadFailure::NoData);
    }
}

void MercatorTileDownloadJob::releaseLogs() {
    for (const TileInfo::Type kind : stored_) {
        if (auto writer = manager_ ? manager_->localTilesWriter(kind) : nullptr) {
            writer->releaseLog();
        }
    }
}

void MercatorTileDownloadJob::taskSucceeded(int taskId, ByteView data, int statusCode) {
    const auto task = takeTask(taskId);
    if (!task) {
        return;
    }
    try {
        const bool ok = checkResponse(*task, data, statusCode);
        if (ok) {
            reportProgress(*task, data);
        } else if (!dropsMissingMap(*task, statusCode)) {
            incomplete_ = true;
            noteRefusal(*task, statusCode);
            const DownloadFailure cause = failureOfStatus(statusCode);
            noteFailure(cause == DownloadFailure::None ? DownloadFailure::Other : cause);
        }
        switch (task->type) {
            case MercatorTileDownloadTask::PMTilesHeader:
                if (ok) {
                    storeHeader(*task, data);
                }
                headerIds_.erase(taskId);
                if (headerIds_.empty()) {
                    collectLeaves(false);
                }
                break;
            case MercatorTileDownloadTask::PMTilesLeaves:
                if (ok) {
                    storeLeaf(*task, data);
                }
                leafIds_.erase(taskId);
                if (leafIds_.empty()) {
                    prepareDownload(false);
                }
                break;
            case MercatorTileDownloadTask::Tiles:
                tileIds_.erase(taskId);
                if (ok) {
                    writeTiles(*task, data);
                }
                if (tileIds_.empty()) {
                    finish();
                }
                break;
        }
    } catch (const IOException& e) {
        spdlog::error("downloadcontroller: download error {}, msg: {}", taskId, e.what());
        stop(failureOfStoreError(e));
    } catch (const std::exception& e) {
        spdlog::error("downloadcontroller: download error {}, msg: {}", taskId, e.what());
        stop(DownloadFailure::Other);
    }
}

void MercatorTileDownloadJob::taskFailed(int taskId, const TransferError& error) {
    // Task ids are process-wide: a late failure of a replaced job's transfer
    // must not stop this one, so ownership is checked before anything changes.
    if (!inFlight_.contains(taskId) && taskId != -1) {
        spdlog::error("downloadcontroller: cannot find {}.", taskId);
        return;
    }
    DownloadJob::taskFailed(taskId, error);
    stop(failureOfTransfer(error));
}

void MercatorTileDownloadJob::fail(DownloadFailure cause, const std::string& error) {
    DownloadJob::taskFailed(-1, TransferError{.text = error});
    stop(cause);
}

void MercatorTileDownloadJob::cancel() {
    DownloadJob::cancel();
    dropPlan();
    commitTiles();
    // Answers of requests already out are ignored from now on.
    inFlight_.clear();
    headerIds_.clear();
    leafIds_.clear();
    tileIds_.clear();
    incomplete_ = true;
}

void MercatorTileDownloadJob::writeTiles(const MercatorTileDownloadTask& task, ByteView data) {
    auto writer = manager_ ? manager_->localTilesWriter(task.kind) : nullptr;
    if (!writer) {
        spdlog::error("downloadcontroller: error accesing localtiles");
        incomplete_ = true;
        noteFailure(DownloadFailure::StoreFailed);
        return;
    }
    // The request's tiles are stored together (its rows all or none), in a
    // transaction that later requests share until the writer commits it; a
    // tile that cannot be stored takes the request back.
    batched_.insert(task.kind);
    stored_.insert(task.kind);
    lostBefore_.try_emplace(task.kind, writer->lostBatches());
    writer->addInBatch([&] { writeParts(*writer, task, data); }, data.length);
}

bool MercatorTileDownloadJob::commitTiles() {
    bool ok = true;
    for (const TileInfo::Type kind : batched_) {
        auto writer = manager_ ? manager_->localTilesWriter(kind) : nullptr;
        if (!writer) {
            continue;
        }
        try {
            writer->flushBatch();
        } catch (const IOException& e) {
            spdlog::error("downloadcontroller: cannot store {} tiles: {}", TileInfo::typeName(kind),
                          e.what());
            incomplete_ = true;
            noteFailure(failureOfStoreError(e));
            ok = false;
        }
    }
    batched_.clear();
    // A batch of the shared writer may have failed in another caller's
    // commit, taking rows of this job with it.
    for (const auto& [kind, before] : lostBefore_) {
        auto writer = manager_ ? manager_->localTilesWriter(kind) : nullptr;
        if (writer && writer->lostBatches() != before) {
            spdlog::error("downloadcontroller: {} tiles of this download were rolled back",
                          TileInfo::typeName(kind));
            incomplete_ = true;
            ok = false;
        }
    }
    return ok;
}

MercatorTileDownloadJob::~MercatorTileDownloadJob() {
    try {
        commitTiles();
    } catch (...) {
    }
}

void MercatorTileDownloadJob::writeParts(LocalTilesWriter& writer,
                                         const MercatorTileDownloadTask& task, ByteView data) {
    std::vector<uint8_t> blob;
    for (const TilePart& part : task.parts()) {
        const TileZxy zxy = zxyFromTileId(part.tileId);
        const MercatorTileInfo info(task.kind, MercatorTile(zxy.z, static_cast<int32_t>(zxy.x),
                                                            static_cast<int32_t>(zxy.y)));
        if (part.offset > data.length || part.length > data.length - part.offset) {
            spdlog::error("downloadcontroller: {}: outofrange", info.toString());
            incomplete_ = true;
            continue;
        }
        blob.assign(data.data + part.offset, data.data + part.offset + part.length);
        const TileVersion version = TileInfo::fileVersion(blob.data(), blob.size());
        if (!TileInfo::isVersionSupported(task.kind, version)) {
            spdlog::error(
                "downloadcontroller: {}: {} invalid version: fileversion: {}, version: {}",
                info.toString(), task.debugText(true), version.fileVersion, version.version);
            incomplete_ = true;
            continue;
        }
        if (!writeTileCoordinates(task.kind, info.tile, blob.data(), blob.size())) {
            spdlog::error("downloadcontroller: {}: too short for its coordinates ({} bytes)",
                          info.toString(), blob.size());
            incomplete_ = true;
            continue;
        }
        writer.add(info.tile, version, blob.data(), static_cast<int>(blob.size()));
    }
}

void MercatorTileDownloadJob::reportProgress(const MercatorTileDownloadTask& task, ByteView data) {
    if (callback == nullptr) {
        return;
    }
    switch (task.type) {
        case MercatorTileDownloadTask::Tiles: {
            receivedBytes_ += data.length;
            if (!tileIds_.empty()) {
                const float q = totalBytes_ == 0 ? 0.0f
                                                 : static_cast<float>(receivedBytes_) /
                                                       static_cast<float>(totalBytes_);
                callback->onDownloadProgress(receivedBytes_, totalBytes_, 0.1f + 0.9f * q);
            }
            break;
        }
        case MercatorTileDownloadTask::PMTilesLeaves:
            if (leafTotal_ != 0) {
                callback->onDownloadProgress(
                    0, totalBytes_,
                    0.05f + 0.05f * (1.0f - static_cast<float>(leafIds_.size()) /
                                                static_cast<float>(leafTotal_)));
            }
            break;
        case MercatorTileDownloadTask::PMTilesHeader:
            if (headerTotal_ != 0) {
                callback->onDownloadProgress(0, totalBytes_,
                                             0.05f * (1.0f - static_cast<float>(headerIds_.size()) /
                                                                 static_cast<float>(headerTotal_)));
            }
            break;
    }
}

void MercatorTileDownloadJob::reportIncomplete() {
    spdlog::error("downloadcontroller: download incomplete, offline areas not recorded");
    reportFailure();
}

void MercatorTileDownloadJob::finish() {
    spdlog::debug("downloadcontroller: ({}) download {} finished.", stopwatch.elapsedText(),
                  formatFileSize(static_cast<int64_t>(totalBytes_)));
    running = false;
    // The tiles are committed before any area that needs them is recorded.
    if (!commitTiles()) {
        releaseLogs();
        // A batch lost in another caller's commit: its cause was told there.
        noteFailure(DownloadFailure::StoreFailed);
        reportFailure();
        return;
    }
    if (incomplete_) {
        // Some tile was refused or could not be stored: the areas are not
        // complete and must be fetched again.
        reportIncomplete();
        return;
    }
    if (manager_) {
        // The transfers' commits did not wait for the disk; the tiles are
        // on disk before the areas say they are there.
        // A failed sync records no area: its tiles may not be there.
        try {
            for (const TileInfo::Type kind : stored_) {
                if (auto writer = manager_->localTilesWriter(kind)) {
                    writer->syncToDisk();
                }
            }
        } catch (const IOException& e) {
            spdlog::error("downloadcontroller: {}; offline areas not recorded", e.what());
            incomplete_ = true;
            releaseLogs();
            noteFailure(failureOfStoreError(e));
            reportFailure();
            return;
        }
        manager_->addOfflineAreas(areas_);
        if (landing_) {
            // The place amid the areas was only a first guess: the panorama
            // lands where the data just stored has terrain and summits.
            if (auto there = LandingPlace::find(areas_)) {
                viewPoint_ = std::move(there);
            }
        }
    }
    if (callback != nullptr) {
        callback->onDownloadFinished(purpose, requestCount_, viewPoint_);
    }
}
