/*
 * Decodes queued sub-tiles on a small pool of threads. A task goes from addTask into the shared
 * queue; each thread loops in run, takes a task, lets execute fill its buffer and then reports it
 * finished, which is what waitUntilIdle waits for. Every worker has its own open file and
 * decompressor, so decoding takes no lock here. Failures are logged and leave the task's loaded
 * flag false.
 */
#include "data/LegacyTileAppLoader.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "core/ZstandardD.h"
#include "data/XDemTileReader.h"

/// One pool thread's own state: the file it holds open and its decompressor.
class LegacyTileLoadWorker {
public:
    LegacyTileLoadWorker(int workerIndex, LegacyTileAppLoader* pool)
        : index(workerIndex), loader(pool) {}

    int index;
    LegacyTileAppLoader* loader;
    AreaTile openTile;
    std::shared_ptr<XDemTileReaderFile> reader;
    ZstandardD decompressor;
};

LegacyTileAppLoader::LegacyTileAppLoader(int threadCount) {
    // A count of 0 or less still gives one thread, and 9 gives four.
    const int count = std::clamp(threadCount, 1, 4);
    spdlog::debug("tileloader: init with {} threads", count);
    for (int i = 0; i < count; ++i) {
        // All worker states exist before the first thread starts: run's lambda indexes this
        // vector, and growing it meanwhile would race with that read.
        workerStates_.push_back(std::make_unique<LegacyTileLoadWorker>(i, this));
    }
    try {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, i] { run(*workerStates_[static_cast<std::size_t>(i)]); });
        }
    } catch (const std::system_error&) {
        // The destructor does not run for a half-built object, and destroying a joinable
        // std::thread terminates the program, so the threads already started are stopped and
        // joined before the error goes on.
        queue_.stop();
        for (auto& thread : threads_) {
            thread.join();
        }
        throw;
    }
}

LegacyTileAppLoader::~LegacyTileAppLoader() {
    // The stop has to come before the joins, since run leaves its loop only when the queue hands
    // out null.
    queue_.stop();
    for (auto& thread : threads_) {
        thread.join();
    }
    spdlog::debug("tileloader stopped");
}

void LegacyTileAppLoader::addTask(std::shared_ptr<Task> task) {
    queue_.push(std::move(task));
}

void LegacyTileAppLoader::waitUntilIdle() {
    queue_.waitUntilIdle();
}

void LegacyTileAppLoader::clearTasks() {
    queue_.clear();
}

void LegacyTileAppLoader::run(LegacyTileLoadWorker& worker) {
    while (std::shared_ptr<Task> task = queue_.take()) {
        execute(worker, *task);
        // Failed tasks are reported as finished too, so callers must check loaded and not just
        // wait.
        queue_.finished(task);
    }
}

void LegacyTileAppLoader::execute(LegacyTileLoadWorker& worker, Task& task) {
    // Files are told apart by area tile, not by path: consecutive tasks with the same tile must
    // mean the same file.
    if (!worker.reader || !(worker.openTile == task.tile)) {
        // Dropping the old reader first means a failed open leaves null, and the check below then
        // ends the task instead of reading the previous tile's file.
        worker.reader.reset();
        try {
            worker.reader = std::make_shared<XDemTileReaderFile>(task.path);
            worker.openTile = task.tile;
            opened_.fetch_add(1, std::memory_order_relaxed);
        } catch (const InvalidFileFormatException&) {
            spdlog::error("invalid file '{}'. delete it", task.path);
            FileManager::remove(task.path);
        } catch (const FileNotFoundException&) {
            spdlog::error("cannot find file '{}'.", task.path);
        } catch (const std::exception& e) {
            spdlog::error("cannot open file '{}'. {}", task.path, e.what());
        }
    }
    if (!worker.reader) {
        spdlog::error("reading dem file failed '{}'", task.path);
        return;
    }
    if (!task.buffer || task.buffer->size() < kSubTileCount) {
        spdlog::error("reading dem file failed '{}'. no room for the samples", task.path);
        return;
    }
    try {
        // Block column first, then block row.
        if (worker.reader->blockSide(task.level) != kSubTileSide) {
            spdlog::error("reading dem file failed '{}'. level {} has no {} sample blocks",
                          task.path, task.level, kSubTileSide);
            return;
        }
        // The task holds (row, column) but the reader wants the column first: sub-tile {2, 5} is
        // read as block column 5, row 2.
        task.loaded =
            worker.reader->read(worker.decompressor, task.level, task.subTile.second,
                                task.subTile.first, task.buffer->data(), task.buffer->size(), true);
        if (!task.loaded) {
            spdlog::error("reading dem file failed '{}'. block {}/{} has the wrong size", task.path,
                          task.subTile.second, task.subTile.first);
        }
    } catch (const IOException& e) {
        spdlog::error("reading dem file failed '{}'. delete the file. {}", task.path, e.what());
        // Closes this worker's hold on the file before it is removed, and makes the next task for
        // the tile open it afresh.
        worker.reader.reset();
        FileManager::remove(task.path);
    } catch (const std::exception& e) {
        // A block outside the file's table and the like: the file is not
        // what this level needs, but not known to be broken either.
        spdlog::error("reading dem file failed '{}'. {}", task.path, e.what());
    }
}
