#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct curl_slist;

/// One HTTP GET: what the caller asks for and, once it comes back from
/// `CurlTransferThread::wait`, what happened. The thread owns it in between.
struct CurlTransfer {
    virtual ~CurlTransfer();

    // Asked for.
    std::string url;
    curl_slist* headers = nullptr;  // freed with the transfer
    /// A whole-transfer time limit in seconds; 0 means none, and a transfer
    /// that stalls for a minute ends instead.
    long timeoutSeconds = 0;
    long connectTimeoutSeconds = 10;
    /// Bytes to reserve for the answer ahead (its expected length).
    std::size_t reserve = 0;
    /// Longest answer accepted; a longer one ends the transfer as failed.
    std::size_t maxBody = SIZE_MAX;

    // Outcome.
    bool ok = false;
    /// libcurl's result (CURLcode); 0 when the transfer succeeded.
    int curlCode = 0;
    /// The client's description of a failure, for the log.
    std::string error;
    /// The transfer ended for its time limit, or stalled.
    bool timedOut = false;
    long status = 0;
    std::vector<uint8_t> body;
    bool bodyTooLong = false;
};

/// Runs libcurl's multi interface on a thread of its own, so that sockets are
/// read as data arrives while the caller's thread stores what came before.
/// Transfers go in with `submit` and come back, finished, from `wait`; at most
/// `maxRunning` are on the network at once, the others wait their turn here.
class CurlTransferThread {
public:
    /// `finished` (optional) runs on the transfer thread each time transfers
    /// end, after they can be taken by `wait`.
    explicit CurlTransferThread(std::size_t maxRunning, std::function<void()> finished = {});
    /// Ends the transfers still open and joins the thread.
    ~CurlTransferThread();
    CurlTransferThread(const CurlTransferThread&) = delete;
    CurlTransferThread& operator=(const CurlTransferThread&) = delete;

    void submit(std::unique_ptr<CurlTransfer> transfer);
    /// Waits up to `timeoutMs` for a transfer to finish (not at all when none
    /// is open) and returns every finished one, in the order they finished.
    std::vector<std::unique_ptr<CurlTransfer>> wait(int timeoutMs);
    /// Transfers submitted and not yet handed back by `wait`.
    std::size_t open() const;
    /// The most transfers that were on the network at once.
    std::size_t peakRunning() const;

private:
    struct Running;

    void run();
    void startWaiting();
    /// Hands the transfers that ended to `wait`; true when there were any.
    bool collectFinished();

    void* multi_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable finishedSignal_;
    bool stop_ = false;
    std::size_t open_ = 0;
    std::size_t maxRunning_;
    std::function<void()> finishedHook_;
    std::size_t peakRunning_ = 0;
    std::deque<std::unique_ptr<CurlTransfer>> submitted_;
    std::vector<std::unique_ptr<CurlTransfer>> finished_;
    // Touched by the transfer thread only.
    std::map<void*, std::unique_ptr<Running>> running_;
};
