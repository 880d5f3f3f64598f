/*
 * Saves text through a supplied write function on one worker thread, which the first submit
 * starts. submit overwrites a single pending slot and wakes the thread; run empties the slot,
 * writes with the mutex released and then publishes the result that waitFor and status read.
 */
#include "shell/LatestFileWriter.h"

LatestFileWriter::LatestFileWriter(std::string path, Write write)
    : path_(std::move(path)), write_(std::move(write)) {}

LatestFileWriter::~LatestFileWriter() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

std::uint64_t LatestFileWriter::submit(std::string text) {
    std::uint64_t ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        pending_ = std::move(text);
        ticket = ++submitted_;
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return ticket;
}

bool LatestFileWriter::waitFor(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return written_ >= ticket; });
    return status_.error.empty();
}

LatestFileWriter::Status LatestFileWriter::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

void LatestFileWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Pending text is tested before stop_ ends the loop, so text submitted just before
        // destruction is still written.
        wake_.wait(lock, [&] { return pending_ || stop_; });
        if (!pending_)
            return;
        const std::string text = std::move(*pending_);
        pending_.reset();
        // Read under the same lock as the text, so the number belongs to it: if 2 and 3 arrive
        // during write 1, the next write carries 3 and releases the waiters of both.
        const std::uint64_t ticket = submitted_;
        lock.unlock();
        std::string error;
        const bool written = write_(path_, text, &error);
        lock.lock();
        written_ = ticket;
        status_.error = written ? std::string() : (error.empty() ? "cannot write " + path_ : error);
        status_.failedOnce = status_.failedOnce || !written;
        done_.notify_all();
    }
}
