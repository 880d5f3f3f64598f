#include "cloud/HttpDownloadController.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "cloud/CloudSettings.h"
#include "core/Localization.h"
#include "data/DownloadController.h"

struct HttpDownloadController::Batch {
    std::string server;
    Completion completion;
};

struct HttpDownloadController::Request {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::shared_ptr<Batch> batch;
    bool isStatus = false;
    std::size_t serverIndex = 0;
    int taskId = -1;
    std::string url;
    std::vector<uint8_t> body;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Request() {
        if (headers != nullptr) {
            curl_slist_free_all(headers);
        }
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }
};

namespace {

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::vector<uint8_t>*>(user);
    body->insert(body->end(), data, data + size * count);
    return size * count;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

HttpDownloadController::HttpDownloadController(DownloadController& engine,
                                               std::vector<std::string> contentServers)
    : engine_(engine), servers_(std::move(contentServers)) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    multi_ = curl_multi_init();
}

HttpDownloadController::~HttpDownloadController() {
    for (auto& [easy, request] : requests_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
    }
    requests_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

bool HttpDownloadController::isAllowedBaseAddress(const std::string& url) {
    const std::string text = lower(url);
    if (text.starts_with("https://")) {
        return text.size() > 8;
    }
    if (!text.starts_with("http://")) {
        return false;
    }
    std::string host = text.substr(7);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string::npos) {
        return false;  // no credentials in a base address
    }
    if (host.starts_with("[")) {
        return host.starts_with("[::1]");
    }
    host = host.substr(0, host.find(':'));
    if (host == "localhost") {
        return true;
    }
    // 127.0.0.0/8 written as a dotted quad.
    int parts = 0;
    std::size_t pos = 0;
    bool ok = true;
    while (ok && pos <= host.size()) {
        const std::size_t dot = std::min(host.find('.', pos), host.size());
        const std::string part = host.substr(pos, dot - pos);
        ok = !part.empty() && part.size() <= 3 &&
             std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
             std::stoi(part) <= 255;
        if (ok && parts == 0) {
            ok = part == "127";
        }
        ++parts;
        pos = dot + 1;
    }
    return ok && parts == 4;
}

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
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        return CheckResult::BadStatus;
    }
    if (json.is_object() && json.contains("cdn") && json["cdn"].is_object() &&
        json["cdn"].contains("status") && json["cdn"]["status"].is_string() &&
        json["cdn"]["status"].get<std::string>() == "ready") {
        return CheckResult::Accepted;
    }
    return CheckResult::BadStatus;
}

void HttpDownloadController::add(std::unique_ptr<Request> request) {
    CURL* easy = curl_easy_init();
    request->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request->body);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorText);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, CloudSettings::statusTimeoutSeconds);
    if (request->isStatus) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, CloudSettings::statusTimeoutSeconds);
    } else {
        // No overall limit for large ranges, but a stalled transfer ends.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    }
    if (request->headers != nullptr) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
    }
    curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
    requests_[easy] = std::move(request);
}

void HttpDownloadController::startDownloads(Completion completion) {
    engine_.initDownload();
    auto batch = std::make_shared<Batch>();
    batch->completion = std::move(completion);
    checkServer(std::move(batch), 0, CheckResult::TransferFailure);
}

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
        if (lastKind == CheckResult::BadStatus) {
            engine_.cannotResolveCDN();
        } else {
            engine_.noInternetConnection();
        }
        return;
    }
    auto request = std::make_unique<Request>();
    request->batch = std::move(batch);
    request->isStatus = true;
    request->serverIndex = index;
    request->url = joinUrl(servers_[index], "status.json");
    add(std::move(request));
}

void HttpDownloadController::onStatusFinished(Request& request, bool transferOk,
                                              const std::string& error) {
    const std::string& server = servers_[request.serverIndex];
    CheckResult result = CheckResult::TransferFailure;
    if (transferOk && !request.body.empty()) {
        result = parseStatus(std::string(request.body.begin(), request.body.end()));
    } else {
        spdlog::debug("app: cdn {}: {}", server, error.empty() ? "empty response" : error);
    }
    if (result == CheckResult::Accepted) {
        spdlog::debug("app: cdn: {}", server);
        request.batch->server = server;
        startTasks(request.batch);
        return;
    }
    checkServer(request.batch, request.serverIndex + 1, result);
}

void HttpDownloadController::startTasks(const std::shared_ptr<Batch>& batch) {
    while (nrofloadingtasks_ < kMaxTransfers) {
        const auto task = engine_.popDownloadTask();
        if (!task) {
            break;
        }
        ++nrofloadingtasks_;
        peak_ = std::max(peak_, nrofloadingtasks_);
        auto request = std::make_unique<Request>();
        request->batch = batch;
        request->taskId = task->id;
        request->url = joinUrl(batch->server, task->urlPath());
        // The answer must have exactly the task's length: one buffer of that
        // size instead of growing (and copying) it as the bytes arrive.
        // Bounded, so that a task without a known length never reserves much.
        if (task->length() <= kMaxReservedBytes) {
            request->body.reserve(static_cast<std::size_t>(task->length()));
        }
        const std::string range = task->rangeText();
        if (!range.empty()) {
            request->headers =
                curl_slist_append(request->headers, ("Range: bytes=" + range).c_str());
        }
        request->headers =
            curl_slist_append(request->headers, "Content-Type: application/octet-stream");
        add(std::move(request));
    }
}

void HttpDownloadController::onTaskFinished(Request& request, bool transferOk,
                                            const std::string& error) {
    --nrofloadingtasks_;
    long status = 0;
    curl_easy_getinfo(request.easy, CURLINFO_RESPONSE_CODE, &status);
    if (transferOk && request.body.empty() && status != 204 && status != 205) {
        transferOk = false;
    }
    if (transferOk) {
        // The slot is filled again before the engine stores this answer, and
        // the new request sent: the server and the network work on it while
        // the engine writes instead of waiting for the write to end.
        startTasks(request.batch);
        int running = 0;
        curl_multi_perform(static_cast<CURLM*>(multi_), &running);
        const int code = status == 0 ? 400 : static_cast<int>(status);
        engine_.handleTaskSucceeded(request.taskId,
                                    ByteView{request.body.data(), request.body.size()}, code);
    } else {
        const std::string text =
            "cdn " + request.url + ": " + (error.empty() ? "empty response" : error);
        engine_.handleTaskFailed(request.taskId, text);
        if (request.batch->completion) {
            request.batch->completion(false, text);
        }
    }
    // A failed transfer frees its slot as well: whatever the engine still has
    // to fetch goes on instead of waiting for another success.
    startTasks(request.batch);
}

bool HttpDownloadController::poll(int timeoutMs) {
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    if (running > 0) {
        curl_multi_poll(multi, nullptr, 0, timeoutMs, nullptr);
        curl_multi_perform(multi, &running);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(multi, easy);
        auto node = requests_.extract(easy);
        if (node.empty()) {
            continue;
        }
        Request& request = *node.mapped();
        std::string error;
        if (code != CURLE_OK) {
            error = request.errorText[0] != '\0' ? request.errorText : curl_easy_strerror(code);
        }
        if (request.isStatus) {
            onStatusFinished(request, code == CURLE_OK, error);
        } else {
            onTaskFinished(request, code == CURLE_OK, error);
        }
    }
    return !requests_.empty();
}

void HttpDownloadController::showNewDataPrompt() {
    auto alert = std::make_shared<Alert>();
    alert->title = localizedString("update");
    alert->message = localizedString("download_new_data_available");
    alert->actions.push_back(Alert::Action{localizedString("later"), Alert::ActionStyle::Default,
                                           [] { spdlog::debug("app: Cancel"); }});
    alert->actions.push_back(
        Alert::Action{localizedString("ok"), Alert::ActionStyle::Cancel, [this] {
                          if (updateTiles_) {
                              updateTiles_();
                          }
                      }});
    currentViewController_ = alert;
    if (presenter_ != nullptr) {
        presenter_->present(std::move(alert), true);
    } else {
        spdlog::error("app: no alert presenter for the new data question");
    }
}
