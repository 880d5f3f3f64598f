#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

/// Writes one file's newest content on a thread of its own, so that the
/// thread handing it over never waits for the disk. Contents handed over
/// while a write runs are coalesced: only the newest is written next. What
/// was handed over is written before the object is gone.
class LatestFileWriter {
public:
    /// Replaces the file at `path` by `text`; false with `error` set when it
    /// could not.
    using Write = std::function<bool(const std::string& path, std::string_view text, std::string* error)>;

    LatestFileWriter(std::string path, Write write);
    /// Writes what is still pending, then ends the thread.
    ~LatestFileWriter();
    LatestFileWriter(const LatestFileWriter&) = delete;
    LatestFileWriter& operator=(const LatestFileWriter&) = delete;

    /// Hands over the file's whole new content and returns at once; the
    /// answer numbers it for `waitFor`.
    std::uint64_t submit(std::string text);
    /// Waits until the content numbered `ticket`, or a newer one, has been
    /// written or has failed; true when that last write succeeded.
    bool waitFor(std::uint64_t ticket);

    struct Status {
        std::string error;        ///< the last write's failure; empty after a success
        bool failedOnce = false;  ///< whether any write failed so far
    };
    Status status() const;

private:
    void run();

    const std::string path_;
    const Write write_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<std::string> pending_;
    std::uint64_t submitted_ = 0;
    std::uint64_t written_ = 0;
    Status status_;
    bool stop_ = false;
    std::thread thread_;  // started with the first content
};
