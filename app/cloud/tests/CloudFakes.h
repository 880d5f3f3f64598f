/*
 * In-memory versions of the interfaces the account code depends on, which let a test decide when
 * queued work runs, what the network reports and what the engine answers. Calls given to the
 * scheduler wait until the test runs them, on the test's own thread. The presenter and the engine
 * record what reaches them in public fields, and some engine answers are fields a test can set
 * beforehand. Only the posted queue has a lock; the other state must not be touched from two
 * threads at once.
 */
#pragma once

// Stand-ins of the platform services the account code takes as interfaces.

#include <map>
#include <optional>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/Alert.h"
#include "cloud/CloudEngine.h"
#include "cloud/CloudPlatform.h"

namespace cloudtest {

// A key never written reads as none, which differs from a stored false or 0. The two kinds live in
// separate maps, so one key can hold a value of each.
class MemoryDefaults final : public CloudDefaults {
public:
    std::optional<bool> boolean(const std::string& key) const override {
        const auto it = bools.find(key);
        return it == bools.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    void setBool(const std::string& key, bool value) override { bools[key] = value; }
    std::optional<int64_t> integer(const std::string& key) const override {
        const auto it = integers.find(key);
        return it == integers.end() ? std::nullopt : std::optional<int64_t>(it->second);
    }
    void setInteger(const std::string& key, int64_t value) override { integers[key] = value; }

    std::map<std::string, bool> bools;
    std::map<std::string, int64_t> integers;
};

/// Keeps the posted and the delayed calls; the test runs them: `drain`
/// the posted ones (posted from any thread), `fire` the delayed ones.
class ManualScheduler final : public UiScheduler {
public:
    void post(std::function<void()> call) override {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(call));
    }
    /// Runs the calls posted before it began, oldest first; answers how many.
    std::size_t drain() {
        // The batch is taken under the lock but run without it, so a call may post again without
        // deadlocking on the mutex. What it posts waits for the next round: with two calls queued,
        // the first posting a third, this returns 2 and leaves one.
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(postedMutex_);
            batch.swap(posted_);
        }
        for (auto& call : batch)
            call();
        return batch.size();
    }
    // Looks at posted calls only; delayed ones may still be pending.
    bool empty() const {
        std::lock_guard lock(postedMutex_);
        return posted_.empty();
    }
    // No clock runs: the delay is just a label for `soonest` and `fire` to look up. Handles count
    // up from 1, so 0 is never given out.
    uint64_t after(std::chrono::milliseconds delay, std::function<void()> call) override {
        calls[next] = {delay, std::move(call)};
        return next++;
    }
    // A handle that has already fired or was cancelled before is simply not found, and nothing
    // happens.
    void cancel(uint64_t handle) override { calls.erase(handle); }
    /// The shortest delay of a pending call; none when none is pending.
    std::optional<std::chrono::milliseconds> soonest() const {
        std::optional<std::chrono::milliseconds> shortest;
        for (const auto& [handle, call] : calls)
            if (!shortest || call.first < *shortest) shortest = call.first;
        return shortest;
    }
    /// Runs the first pending call of this delay; false when none has it.
    bool fire(std::chrono::milliseconds delay) {
        // The map is ordered by handle, so among equal delays the one registered first wins. With
        // 500, 200 and 200 ms pending under handles 1, 2 and 3, asking for 200 ms runs handle 2
        // and keeps 1 and 3.
        for (auto it = calls.begin(); it != calls.end(); ++it) {
            if (it->second.first == delay) {
                // Moved out and erased before it runs, because the call may itself use `after` or
                // `cancel` and change the map.
                auto call = std::move(it->second.second);
                calls.erase(it);
                call();
                return true;
            }
        }
        return false;
    }
    /// Runs the earliest pending call; false when none.
    bool fire() {
        // Earliest means registered first, whatever the delay: 500 ms under handle 1 runs before
        // 200 ms under handle 2.
        if (calls.empty()) return false;
        auto call = std::move(calls.begin()->second.second);
        calls.erase(calls.begin());
        call();
        return true;
    }
    std::map<uint64_t, std::pair<std::chrono::milliseconds, std::function<void()>>> calls;
    uint64_t next = 1;

private:
    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
};

/// A network monitor the test drives; reports come from a thread of its own,
/// as the real one's do.
class ThreadedFakeMonitor final : public NetworkMonitor {
public:
    ~ThreadedFakeMonitor() override {
        // Only the decrement happens here; whoever sets `live` does the counting up, and the
        // integer must outlive the monitor.
        if (live)
            --*live;
    }
    void start(Handler newHandler) override {
        ++starts;
        handler = std::move(newHandler);
    }
    // The join makes this synchronous: the handler has finished on the other thread when the call
    // returns. Call it after `start`, and not while holding a lock the handler needs.
    void report(bool satisfied) {
        std::thread([this, satisfied] { handler(satisfied, satisfied ? "fake up" : "fake down"); }).join();
    }
    Handler handler;
    int starts = 0;
    /// Counts the monitors that exist, when set.
    int* live = nullptr;
};

class RecordingPresenter final : public AlertPresenter {
public:
    // Sharing ownership keeps each alert alive for the test to inspect after the code that raised
    // it has let go.
    void present(std::shared_ptr<Alert> alert, bool) override { alerts.push_back(std::move(alert)); }
    std::vector<std::shared_ptr<Alert>> alerts;
};

/// An engine without marks that records the calls the account code makes.
struct RecordingEngine : CloudEngine {
    std::vector<std::string> cheatcodes;
    // Answers to the readiness and sync questions; unless a test changes them, marks are due and
    // statistics are not.
    bool storageReady = true;
    bool marksDue = true;
    bool statsDue = false;
    int newlyLoggedIn = 0;
    int accountDeleted = 0;
    int loggedOut = 0;
    void handleCheatcode(const std::string& text) override { cheatcodes.push_back(text); }
    bool mark_exists(const std::string&) override { return false; }
    int32_t mark_dbid(const std::string&) override { return 0; }
    int32_t mark_active(const std::string&) override { return 0; }
    double mark_lat(const std::string&) override { return 0; }
    double mark_lng(const std::string&) override { return 0; }
    std::string mark_group(const std::string&) override { return {}; }
    std::string mark_color(const std::string&) override { return {}; }
    int32_t mark_colorhex(const std::string&) override { return 0; }
    std::string mark_name(const std::string&) override { return {}; }
    std::string mark_editedname(const std::string&) override { return {}; }
    int32_t mark_elevoff(const std::string&) override { return 0; }
    std::string mark_latlngstr(const std::string&) override { return {}; }
    int64_t mark_editedat(const std::string&) override { return 0; }
    // Saved marks are dropped, in keeping with `mark_exists`, which stays false.
    void mark_save(const std::string&, int32_t, int32_t, double, double, const std::string&, const std::string&,
                   const std::string&, const std::string&, int32_t) override {}
    bool mark_localstorageready() override { return storageReady; }
    bool mark_shouldsync() override { return marksDue; }
    bool stats_shouldsync() override { return statsDue; }
    std::string mark_cloudsyncstart() override { return {}; }
    void mark_cloudsyncdone(const std::string&) override {}
    void mark_createOrUpdate(const std::string&, int32_t, int32_t, double, double, const std::string&,
                             const std::string&, const std::string&, const std::string&, int32_t,
                             const std::string&, const std::string&) override {}
    std::vector<std::string> mark_idsBySource(int) override { return {}; }
    void mark_updateId(const std::string&, const std::string&) override {}
    void mark_updateSource(const std::string&, int) override {}
    void mark_cloudnewlyloggedin(const std::string&) override { ++newlyLoggedIn; }
    void mark_cloudloggedout() override { ++loggedOut; }
    void mark_cloudaccountdeleted() override { ++accountDeleted; }
    std::string stats_getorcreatedeviceid() override { return "devid0000001"; }
    void stats_cloudsyncdone() override {}
    void photobrowser_collectStats(const std::string&) override {}
    int32_t photobrowser_statsPhotosCount() override { return 0; }
    int64_t photobrowser_statsPhotosSize() override { return 0; }
};

}  // namespace cloudtest
