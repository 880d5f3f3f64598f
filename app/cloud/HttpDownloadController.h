#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/Alert.h"
#include "cloud/CurlTransferThread.h"

class DownloadEngine;

/// Performs the engine's download tasks over HTTP with libcurl's multi
/// interface: finds a content server that answers "ready", keeps at most four
/// transfers in flight and hands every answer back to the engine, all through
/// the engine bridge's download calls. It also asks the user whether to fetch
/// new data for the installed areas.
/// The transfers run on a thread of their own; everything else, the engine's
/// calls and the answers included, happens on the thread that calls `poll`.
class HttpDownloadController {
public:
    using Completion = std::function<void(bool ok, const std::string& message)>;

    static constexpr int kMaxTransfers = 4;
    /// Tasks taken from the engine ahead of a free slot, so that the transfer
    /// thread starts the next range the moment one ends, even while this
    /// thread is storing answers.
    static constexpr int kTasksAhead = 16;
    /// Largest answer buffer reserved ahead from a task's expected length.
    static constexpr uint64_t kMaxReservedBytes = 64ull << 20;
    /// Longest status document read (it is a few bytes).
    static constexpr std::size_t kMaxStatusBytes = 1 << 16;

    /// `finished` (optional) runs on the transfer thread whenever a transfer
    /// ends, so that a sleeping caller knows to `poll`.
    HttpDownloadController(DownloadEngine& engine, std::vector<std::string> contentServers,
                           std::function<void()> finished = {});
    ~HttpDownloadController();
    HttpDownloadController(const HttpDownloadController&) = delete;
    HttpDownloadController& operator=(const HttpDownloadController&) = delete;

    /// A region the content server has data for, in degrees.
    struct ServedArea {
        double west = 0, south = 0, east = 0, north = 0;
        friend bool operator==(const ServedArea&, const ServedArea&) = default;
    };
    using ServedAreasAnswer = std::function<void(std::vector<ServedArea> areas)>;

    /// Starts one batch: status check of the base addresses in order, then
    /// the transfers. `completion` is called with false and the text of every
    /// transfer of the batch that fails.
    void startDownloads(Completion completion);
    /// Asks the content servers, in order, where they have data: the
    /// "areas" of the first ready status, none when no server is ready or
    /// its status names none. The engine hears nothing of it.
    void checkServedAreas(ServedAreasAnswer answer);
    /// The whole file at `path` of the first ready content server, at most
    /// `maxBytes` long: `answer` gets its bytes, or none (and why, for the
    /// log) when no server is ready or the file is missing or too long. The
    /// engine hears nothing of it.
    using FileAnswer = std::function<void(std::optional<std::vector<uint8_t>> bytes,
                                          const std::string& why)>;
    void fetchFile(const std::string& path, std::size_t maxBytes, FileAnswer answer);
    /// Waits up to `timeoutMs` for network activity and delivers what has
    /// finished. Returns whether requests are still open.
    bool poll(int timeoutMs);
    bool busy() const;

    /// Where the new-data question is shown, and what its "ok" starts.
    void setAlertPresenter(AlertPresenter* presenter) noexcept { presenter_ = presenter; }
    /// Asks the user whether to update the installed data now ("ok" runs the
    /// engine's tile update) or later.
    void showNewDataPrompt();
    /// The alert last built, kept from the moment it is shown.
    std::shared_ptr<Alert> currentViewController() const { return currentViewController_; }
    /// Tasks taken from the engine and not yet answered: on the network or
    /// waiting there for a free slot.
    int64_t loadingTasks() const noexcept { return nrofloadingtasks_; }
    /// The most transfers that were on the network at once.
    int64_t peakLoadingTasks() const;

    /// HTTPS addresses, and HTTP ones whose host is a loopback address
    /// (`isAllowedServerAddress`).
    static bool isAllowedBaseAddress(const std::string& url);
    /// Base address and path joined with exactly one slash.
    static std::string joinUrl(const std::string& base, const std::string& path);

    enum class CheckResult { Accepted, TransferFailure, BadStatus, TimedOut };
    /// Judges a status document: accepted when it is an object whose member
    /// "cdn" is an object with "status" "ready".
    static CheckResult parseStatus(const std::string& body);
    /// The regions of a status document's "areas" (boxes [west, south,
    /// east, north]); entries that are no such box are left out.
    static std::vector<ServedArea> parseServedAreas(const std::string& body);
    /// Bytes a range text ("first-last") asks for; 0 when it is not one.
    static uint64_t rangeLength(const std::string& range);

private:
    struct Batch;
    struct Request;

    void checkServer(std::shared_ptr<Batch> batch, std::size_t index, CheckResult lastKind);
    void startTasks(const std::shared_ptr<Batch>& batch);
    void onStatusFinished(Request& request);
    void onFileFinished(Request& request);
    /// `slotFreed`: the transfer's slot was counted free (and filled) already.
    void onTaskFinished(Request& request, bool slotFreed);
    static bool arrived(const Request& request);
    void add(std::unique_ptr<Request> request);

    DownloadEngine& engine_;
    std::vector<std::string> servers_;
    std::unique_ptr<CurlTransferThread> transfers_;
    int64_t nrofloadingtasks_ = 0;
    AlertPresenter* presenter_ = nullptr;
    std::shared_ptr<Alert> currentViewController_;
    /// Expires with this controller: handlers it hands out hold it weakly.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
