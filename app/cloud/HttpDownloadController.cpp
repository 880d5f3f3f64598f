/*
 * Fetches data from the first content server whose status document says it is ready, and passes
 * the answers to the engine or to a caller's callback. A batch starts with a status request; its
 * answer leads to engine tasks, a single file or a list of areas, and a failed check moves on to
 * the next server. Requests go to the transfer thread through one function and come back in
 * `poll`, which must be called repeatedly for anything to progress. The batch is shared by its
 * requests, while the count of tasks taken is shared by all batches and has no lock, so these
 * calls belong on one thread.
 */
#include "cloud/HttpDownloadController.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "cloud/CloudSettings.h"
#include "cloud/CloudText.h"
#include "cloud/DownloadEngine.h"
#include "shell/WebAddress.h"

// What one caller asked for, kept alive by the requests that point to it. `areas` or `file` being
// set picks the route once a server is ready; with neither, the batch downloads engine tasks.
struct HttpDownloadController::Batch {
    // Stays empty until a status is accepted for a download batch; the task addresses are built
    // from it.
    std::string server;
    Completion completion;
    /// Set for a status check alone: it wants the areas, not the tasks.
    ServedAreasAnswer areas;
    /// Set for one file: its path and longest length.
    FileAnswer file;
    std::string filePath;
    std::size_t fileMax = 0;
};

// One transfer with what is needed to route its answer. With both flags false it is an engine
// task, and `taskId` then names it to the engine.
struct HttpDownloadController::Request : CurlTransfer {
    std::shared_ptr<Batch> batch;
    bool isStatus = false;
    bool isFile = false;
    // Position in the server list of a status request, so that a failed check can go on with the
    // next one.
    std::size_t serverIndex = 0;
    int taskId = -1;
};


// The engine is held by reference and must outlive this controller.
HttpDownloadController::HttpDownloadController(DownloadEngine& engine,
                                               std::vector<std::string> contentServers,
                                               std::function<void()> finished)
    : engine_(engine),
      servers_(std::move(contentServers)),
      transfers_(std::make_unique<CurlTransferThread>(kMaxTransfers, std::move(finished))) {}

HttpDownloadController::~HttpDownloadController() = default;

// Counts status and file requests too, unlike `loadingTasks`, which counts engine tasks alone.
bool HttpDownloadController::busy() const {
    return transfers_->open() > 0;
}

int64_t HttpDownloadController::peakLoadingTasks() const {
    return static_cast<int64_t>(transfers_->peakRunning());
}

bool HttpDownloadController::isAllowedBaseAddress(const std::string& url) {
    return isAllowedServerAddress(url);
}

// Strips slashes on both sides of the joint: "base//" and "/a/b" give "base/a/b". An empty path
// leaves "base/".
std::string HttpDownloadController::joinUrl(const std::string& base, const std::string& path) {
    std::string left = base;
    while (!left.empty() && left.back() == '/') {
        left.pop_back();
    }
    std::size_t start = 0;
    while (start < path.size() && path[start] == '/') {
        ++start;
    }
    return left + "/" + path.substr(start);
}

HttpDownloadController::CheckResult HttpDownloadController::parseStatus(const std::string& body) {
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        return CheckResult::BadStatus;
    }
    // The order of the tests matters: `[]` on a constant object needs an existing key, and `get`
    // needs the right type, so each test guards the next.
    if (json.is_object() && json.contains("cdn") && json["cdn"].is_object() &&
        json["cdn"].contains("status") && json["cdn"]["status"].is_string() &&
        json["cdn"]["status"].get<std::string>() == "ready") {
        return CheckResult::Accepted;
    }
    return CheckResult::BadStatus;
}

std::vector<HttpDownloadController::ServedArea> HttpDownloadController::parseServedAreas(
    const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    // A discarded parse result is not an object either, so malformed text ends here with no areas.
    if (!json.is_object() || !json.contains("areas") || !json["areas"].is_array())
        return {};
    std::vector<ServedArea> areas;
    for (const auto& box : json["areas"]) {
        // Integers and fractions both count as numbers; a box with a string or null in it is
        // dropped without losing the others.
        if (!box.is_array() || box.size() != 4 ||
            !std::all_of(box.begin(), box.end(), [](const auto& v) { return v.is_number(); }))
            continue;
        const ServedArea area{box[0].get<double>(), box[1].get<double>(), box[2].get<double>(),
                              box[3].get<double>()};
        // West before east and south before north, on the globe: anything
        // else is not a region to show (NaN fails every comparison).
        if (area.west >= -180 && area.west < area.east && area.east <= 180 && area.south >= -90 &&
            area.south < area.north && area.north <= 90)
            areas.push_back(area);
    }
    return areas;
}

uint64_t HttpDownloadController::rangeLength(const std::string& range) {
    // Both ends must be present: "500-" and "-500" give 0.
    const auto dash = range.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= range.size())
        return 0;
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view first(range.data(), dash), last(range.data() + dash + 1, range.size() - dash - 1);
    // Nineteen digits always fit in 64 bits, so `stoull` below cannot throw. A second dash, as in
    // "1-2-3", fails the digit test.
    if (!digits(first) || !digits(last) || first.size() > 19 || last.size() > 19)
        return 0;
    const uint64_t from = std::stoull(std::string(first)), to = std::stoull(std::string(last));
    // Both ends are included, so "0-499" is 500 bytes; a reversed range such as "500-499" gives 0.
    return to >= from ? to - from + 1 : 0;
}

// The one place that submits transfers, which is why `poll` may cast what comes back to `Request`.
void HttpDownloadController::add(std::unique_ptr<Request> request) {
    request->connectTimeoutSeconds = CloudSettings::statusTimeoutSeconds;
    // Only a status check gets a limit on its whole duration here; a large archive or file may
    // rightly take longer than that.
    if (request->isStatus) {
        request->timeoutSeconds = CloudSettings::statusTimeoutSeconds;
    }
    transfers_->submit(std::move(request));
}

void HttpDownloadController::startDownloads(Completion completion) {
    // Comes before the server check, which can report a failure to the engine at once when no
    // address is usable.
    engine_.downloadController_initDownload();
    auto batch = std::make_shared<Batch>();
    batch->completion = std::move(completion);
    // The starting kind counts only if no server is ever asked: an empty list is reported as no
    // internet connection.
    checkServer(std::move(batch), 0, CheckResult::TransferFailure);
}

// With no usable address the answer runs before this call returns; otherwise it runs inside a
// later `poll`.
void HttpDownloadController::checkServedAreas(ServedAreasAnswer answer) {
    auto batch = std::make_shared<Batch>();
    batch->areas = std::move(answer);
    checkServer(std::move(batch), 0, CheckResult::TransferFailure);
}

void HttpDownloadController::fetchFile(const std::string& path, std::size_t maxBytes,
                                       FileAnswer answer) {
    auto batch = std::make_shared<Batch>();
    batch->file = std::move(answer);
    batch->filePath = path;
    batch->fileMax = maxBytes;
    checkServer(std::move(batch), 0, CheckResult::TransferFailure);
}

void HttpDownloadController::onFileFinished(Request& request) {
    // Nothing but a plain 200 counts as the whole file, so a partial answer (206) is refused as
    // well.
    if (request.ok && request.status == 200 && !request.bodyTooLong) {
        request.batch->file(std::move(request.body), {});
        return;
    }
    // The length limit is named first, then the transfer's own error; the status is left for
    // transfers that ended without either.
    const std::string why = request.bodyTooLong ? "longer than " + std::to_string(request.batch->fileMax) + " bytes"
                            : !request.error.empty() ? request.error
                                                     : "status " + std::to_string(request.status);
    request.batch->file(std::nullopt, request.url + ": " + why);
}

// Goes through the list one server at a time: each failed status calls this again with the next
// index. `lastKind` is the outcome of the server before, so the last one tried decides what the
// engine hears. If the first times out and the second sends a bad status, the report is that the
// CDN cannot be resolved.
void HttpDownloadController::checkServer(std::shared_ptr<Batch> batch, std::size_t index,
                                         CheckResult lastKind) {
    // Addresses that may not be used are skipped like servers that fail.
    while (index < servers_.size() && !isAllowedBaseAddress(servers_[index])) {
        spdlog::error("app: cdn {}: not an https or loopback address", servers_[index]);
        lastKind = CheckResult::TransferFailure;
        ++index;
    }
    if (index >= servers_.size()) {
        spdlog::error("app: cdn: cannot find working cdn");
        // Area and file batches answer their caller and return before the engine calls below,
        // which are for downloads alone.
        if (batch->areas) {
            batch->areas({});
            return;
        }
        if (batch->file) {
            batch->file(std::nullopt, "no content server is ready");
            return;
        }
        if (lastKind == CheckResult::BadStatus) {
            engine_.downloadController_cannotResolveCDN();
        } else if (lastKind == CheckResult::TimedOut) {
            engine_.downloadController_contentServerTimedOut();
        } else {
            engine_.downloadController_noInternetConnection();
        }
        return;
    }
    auto request = std::make_unique<Request>();
    request->batch = std::move(batch);
    request->isStatus = true;
    request->serverIndex = index;
    request->url = joinUrl(servers_[index], "status.json");
    request->maxBody = kMaxStatusBytes;
    add(std::move(request));
}

void HttpDownloadController::onStatusFinished(Request& request) {
    const std::string& server = servers_[request.serverIndex];
    CheckResult result = CheckResult::TransferFailure;
    // The HTTP status is not looked at here: a body that does not say "ready" is turned down by
    // the parser.
    if (request.ok && !request.body.empty()) {
        result = parseStatus(std::string(request.body.begin(), request.body.end()));
    } else {
        spdlog::debug("app: cdn {}: {}", server,
                      request.error.empty() ? "empty response" : request.error);
        if (request.timedOut) {
            result = CheckResult::TimedOut;
        }
    }
    if (result == CheckResult::Accepted) {
        spdlog::debug("app: cdn: {}", server);
        if (request.batch->areas) {
            request.batch->areas(
                parseServedAreas(std::string(request.body.begin(), request.body.end())));
            return;
        }
        if (request.batch->file) {
            // The file is a second request of the same batch, to the server that just answered,
            // with the caller's length as its limit.
            auto file = std::make_unique<Request>();
            file->batch = request.batch;
            file->isFile = true;
            file->url = joinUrl(server, request.batch->filePath);
            file->maxBody = request.batch->fileMax;
            add(std::move(file));
            return;
        }
        request.batch->server = server;
        // Where the server has data decides, before any archive is asked
        // for, whether a place lies beyond it.
        std::vector<BridgeBounds> areas;
        for (const ServedArea& a :
             parseServedAreas(std::string(request.body.begin(), request.body.end())))
            areas.push_back({a.west, a.south, a.east, a.north});
        // Must come before `startTasks`, which begins taking tasks from the engine.
        engine_.downloadController_servedAreas(areas);
        startTasks(request.batch);
        return;
    }
    checkServer(request.batch, request.serverIndex + 1, result);
}

void HttpDownloadController::startTasks(const std::shared_ptr<Batch>& batch) {
    // The limit is 4 + 16 = 20 tasks taken and unanswered. The loop also ends when the engine has
    // no task to give, so calling it again at any time does no harm.
    while (nrofloadingtasks_ < kMaxTransfers + kTasksAhead) {
        const auto task = engine_.downloadController_popDownloadTask();
        if (!task) {
            break;
        }
        ++nrofloadingtasks_;
        auto request = std::make_unique<Request>();
        request->batch = batch;
        request->taskId = task->taskid();
        request->url = joinUrl(batch->server, task->urlpath().value_or(""));
        // A task without a range gives length 0: no range header is sent, nothing is reserved and
        // `maxBody` keeps its default.
        const std::string range = task->httpheaderrange().value_or("");
        const uint64_t length = rangeLength(range);
        // The answer must have exactly the range's length: one buffer of that
        // size instead of growing (and copying) it as the bytes arrive.
        // Bounded, so that a task without a known length never reserves much.
        if (length <= kMaxReservedBytes) {
            request->reserve = static_cast<std::size_t>(length);
        }
        // Nothing beyond that length is buffered (a server that ignores the
        // range would send the whole archive).
        if (length > 0) {
            request->maxBody = static_cast<std::size_t>(length);
        }
        if (!range.empty()) {
            // `curl_slist_append` copies the text, so the temporary string may go, and returns the
            // list's head, which has to be stored back.
            request->headers =
                curl_slist_append(request->headers, ("Range: bytes=" + range).c_str());
        }
        request->headers =
            curl_slist_append(request->headers, "Content-Type: application/octet-stream");
        add(std::move(request));
    }
}

bool HttpDownloadController::arrived(const Request& request) {
    // An empty body is a failed transfer unless the status says there is none.
    return request.ok && (!request.body.empty() || request.status == 204 || request.status == 205);
}

void HttpDownloadController::onTaskFinished(Request& request, bool slotFreed) {
    // Each task must leave the count exactly once. Answers that arrived were counted off in
    // `poll`, so this covers the failed ones.
    if (!slotFreed) {
        --nrofloadingtasks_;
    }
    if (arrived(request)) {
        // An answer without an HTTP status is passed on as 400.
        const int code = request.status == 0 ? 400 : static_cast<int>(request.status);
        engine_.downloadController_handleDownloadTaskSucceeded(
            request.taskId, std::span<const uint8_t>(request.body.data(), request.body.size()), code);
        // The freed slots take the engine's next tasks (those of its next
        // phase too, queued while it stored this answer).
        startTasks(request.batch);
        return;
    }
    const std::string text =
        "cdn " + request.url + ": " + (request.error.empty() ? "empty response" : request.error);
    engine_.downloadController_handleDownloadTaskFailed(request.taskId, request.curlCode,
                                                        static_cast<std::int32_t>(request.status), text);
    // The completion may be empty, and calling an empty `std::function` throws.
    if (request.batch->completion) {
        request.batch->completion(false, text);
    }
    // A failure starts nothing: the engine's job stops on it, and what it
    // still wants comes with its next "download handletasks".
}

// Works in two passes over the finished transfers. If 20 tasks are taken and 3 have arrived, the
// first pass lowers the count to 17 and up to 3 new tasks are submitted before the second pass
// hands over any answer.
bool HttpDownloadController::poll(int timeoutMs) {
    auto finished = transfers_->wait(timeoutMs);
    // The slots of the answers that arrived are filled again before the
    // engine stores any of them: the transfer thread fetches the next ranges
    // while this thread writes.
    std::shared_ptr<Batch> refill;
    std::vector<bool> slotFreed(finished.size(), false);
    for (std::size_t i = 0; i < finished.size(); ++i) {
        const auto& request = static_cast<const Request&>(*finished[i]);
        // Failed tasks are left out, since a failure must not pull in new work before the engine
        // has heard of it.
        if (!request.isStatus && !request.isFile && arrived(request)) {
            --nrofloadingtasks_;
            slotFreed[i] = true;
            if (!refill) {
                refill = request.batch;
            }
        }
    }
    if (refill) {
        startTasks(refill);
    }
    for (std::size_t i = 0; i < finished.size(); ++i) {
        auto& request = static_cast<Request&>(*finished[i]);
        if (request.isStatus) {
            onStatusFinished(request);
        } else if (request.isFile) {
            onFileFinished(request);
        } else {
            onTaskFinished(request, slotFreed[i]);
        }
        finished[i].reset();  // its answer is stored: no need to hold it longer
    }
    // Read after the handlers ran, so requests they submitted, such as the next server's status
    // check, keep the caller polling.
    return transfers_->open() > 0;
}

void HttpDownloadController::showNewDataPrompt() {
    auto alert = std::make_shared<Alert>();
    alert->title = cloudText("update");
    alert->message = cloudText("download_new_data_available");
    alert->actions.push_back(Alert::Action{cloudText("later"), Alert::ActionStyle::Default,
                                           [] { spdlog::debug("app: Cancel"); }});
    alert->actions.push_back(
        Alert::Action{cloudText("ok"), Alert::ActionStyle::Cancel,
                      [this, alive = std::weak_ptr<const bool>(alive_)] {
                          // The shell may keep the alert after this controller is gone.
                          if (alive.expired()) {
                              spdlog::debug("app: new data question outlived its controller");
                              return;
                          }
                          engine_.dataController_updateTiles();
                      }});
    // Stored before the presenter is looked at, so the alert can be read back even when none is
    // set.
    currentViewController_ = alert;
    if (presenter_ != nullptr) {
        presenter_->present(std::move(alert), true);
    } else {
        spdlog::error("app: no alert presenter for the new data question");
    }
}
