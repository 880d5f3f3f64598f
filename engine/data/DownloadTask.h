#pragma once

#include <cstdint>
#include <string>

/// One HTTP transfer that the engine asks the shell to perform. Ids come from
/// one process-wide counter, so an answer meant for a replaced job can never
/// be mistaken for one of the current job's requests.
class DownloadTask {
public:
    DownloadTask();
    virtual ~DownloadTask() = default;
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    const int id;

    /// Path of the requested file below the content server's base address.
    virtual std::string urlPath() const = 0;
    /// Text after "bytes=" in the Range header: first and last byte, both
    /// inclusive; empty for a whole file.
    virtual std::string rangeText() const { return {}; }
    virtual std::string description() const { return {}; }
    virtual uint64_t offset() const { return 0; }
    /// Last byte requested (offset + length - 1).
    virtual uint64_t lastByte() const { return 0; }
    /// Number of bytes expected; the answer must have exactly this many.
    virtual uint64_t length() const { return 0; }
    virtual std::string debugText(bool withDetails) const = 0;

    /// The id the next task will take (for tests and logs).
    static int peekNextId() noexcept;
};
