/*
 * Passes HTTP transfers between the callers and one thread that drives libcurl's multi handle. A
 * transfer moves from submitted_ through running_ to finished_, and its unique_ptr moves with it,
 * so one side owns it at a time. mutex_ guards both queues, open_, stop_ and peakRunning_. A
 * submission or stop wakes the thread's poll; a finished transfer signals the condition variable
 * that wait sleeps on.
 */
#include "cloud/CurlTransferThread.h"
#include "cloud/CurlOptions.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <string>

// Holds the buffers libcurl reaches through raw pointers. It must stay at one address and outlive
// its easy handle, which is why the map stores it by unique_ptr.
struct CurlTransferThread::Running {
    std::unique_ptr<CurlTransfer> transfer;
    char errorText[CURL_ERROR_SIZE] = {};
    /// A server that ignores the range sends more than was asked for: the
    /// transfer ends instead of buffering it.
    CurlBody<std::vector<std::uint8_t>> body;
};

CurlTransfer::~CurlTransfer() {
    if (headers != nullptr) {
        curl_slist_free_all(headers);
    }
}

CurlTransferThread::CurlTransferThread(std::size_t maxRunning, std::function<void()> finished)
    : maxRunning_(std::max<std::size_t>(maxRunning, 1)), finishedHook_(std::move(finished)) {
    initCurlOnce();
    multi_ = curl_multi_init();
    // Started last, because run uses multi_ at once.
    thread_ = std::thread([this] { run(); });
}

CurlTransferThread::~CurlTransferThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Without the wake-up the thread could sleep out its poll of up to a second. The multi handle
    // is freed after the join, once run has removed its easy handles.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    thread_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlTransferThread::submit(std::unique_ptr<CurlTransfer> transfer) {
    {
        std::lock_guard lock(mutex_);
        // Counted before the thread sees the transfer, so a wait right after submit sleeps instead
        // of finding nothing open.
        ++open_;
        submitted_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

std::vector<std::unique_ptr<CurlTransfer>> CurlTransferThread::wait(int timeoutMs) {
    std::unique_lock lock(mutex_);
    finishedSignal_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                             [&] { return !finished_.empty() || open_ == 0; });
    std::vector<std::unique_ptr<CurlTransfer>> out;
    out.swap(finished_);
    // A transfer counts as open until it is handed back here, not until it ends. With three
    // submitted and two finished, this call returns two and open_ falls from 3 to 1.
    open_ -= out.size();
    return out;
}

std::size_t CurlTransferThread::open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::size_t CurlTransferThread::peakRunning() const {
    std::lock_guard lock(mutex_);
    return peakRunning_;
}

void CurlTransferThread::startWaiting() {
    std::vector<std::unique_ptr<CurlTransfer>> incoming;
    {
        std::lock_guard lock(mutex_);
        // Transfers taken in this round count as running too. With a limit of 4, three running and
        // five submitted, one is taken and four stay queued.
        while (!submitted_.empty() && running_.size() + incoming.size() < maxRunning_) {
            incoming.push_back(std::move(submitted_.front()));
            submitted_.pop_front();
        }
        peakRunning_ = std::max(peakRunning_, running_.size() + incoming.size());
    }
    for (auto& transfer : incoming) {
        CURL* easy = curl_easy_init();
        auto running = std::make_unique<Running>();
        if (transfer->reserve > 0) {
            transfer->body.reserve(transfer->reserve);
        }
        curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
        running->body = {&transfer->body, transfer->maxBody};
        collectCurlBody(easy, running->body);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, running->errorText);
        // No overall limit for large ranges (0), but a stalled transfer ends.
        setCurlOptions(easy, transfer->connectTimeoutSeconds, transfer->timeoutSeconds);
        if (transfer->headers != nullptr) {
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
        }
        curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
        // libcurl already holds pointers into the transfer and into Running. Moving the
        // unique_ptrs leaves both objects where they are, so those pointers stay valid.
        running->transfer = std::move(transfer);
        running_[easy] = std::move(running);
    }
}

bool CurlTransferThread::collectFinished() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<CurlTransfer>> done;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The handle and result are copied out first, since the message is no longer valid once
        // the handle is removed.
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        // The extracted node lives to the end of this loop turn, so the error text and body sink
        // outlast curl_easy_cleanup below.
        auto node = running_.extract(easy);
        if (!node.empty()) {
            Running& running = *node.mapped();
            CurlTransfer& transfer = *running.transfer;
            transfer.ok = code == CURLE_OK;
            transfer.curlCode = static_cast<int>(code);
            transfer.timedOut = code == CURLE_OPERATION_TIMEDOUT;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer.status);
            if (!transfer.ok) {
                transfer.error =
                    running.errorText[0] != '\0' ? running.errorText : curl_easy_strerror(code);
            }
            transfer.bodyTooLong = running.body.exceeded;
            // libcurl reports only a write error when the callback refuses a block, so the text is
            // replaced by one that names the limit.
            if (transfer.bodyTooLong) {
                transfer.error = "answer longer than the " + std::to_string(transfer.maxBody) +
                                 " bytes asked for";
            }
            done.push_back(std::move(running.transfer));
        }
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    if (!done.empty()) {
        {
            std::lock_guard lock(mutex_);
            for (auto& transfer : done) {
                finished_.push_back(std::move(transfer));
            }
        }
        finishedSignal_.notify_all();
        // Runs after the lock is released, so the hook may call submit or wait without deadlocking
        // on mutex_.
        if (finishedHook_)
            finishedHook_();
    }
    return !done.empty();
}

void CurlTransferThread::run() {
    pthread_setname_np(pthread_self(), "transfers");
    auto* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) {
                break;
            }
        }
        // Freed slots go to the transfers waiting their turn at once, and a
        // transfer that ends while they start is collected before sleeping.
        int running = 0;
        do {
            startWaiting();
            curl_multi_perform(multi, &running);
        } while (collectFinished());
        // Woken at once by a submission or the destructor.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Handles are cleaned up before running_ is cleared, because they point into its buffers and
    // header lists. Transfers ended here do not reach wait.
    for (auto& [easy, running] : running_) {
        curl_multi_remove_handle(multi, static_cast<CURL*>(easy));
        curl_easy_cleanup(static_cast<CURL*>(easy));
    }
    running_.clear();
}
