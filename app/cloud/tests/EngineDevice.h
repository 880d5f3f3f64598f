#pragma once

// One device of the sync scenarios: an engine of its own (the engine root
// behind a MainController_Bridge, with its marks database in a folder of its
// own), reached only through the bridge as the application reaches it, and
// its developer door to open the marks database as the engine's start does
// (the points of interest do that once frames run). The engine keeps its
// folders process-wide and opens the marks database again on a login or an
// account deletion, so those two calls point the folders at this device
// first.

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/bridge/MainController_Bridge.h"
#include "Common/bridge/developer/DeveloperBridge.h"
#include "cloud/BridgeCloudEngine.h"

namespace cloudtest {

/// Owns the bridge before the engine interface that uses it.
struct BridgeHolder {
    explicit BridgeHolder(const std::filesystem::path& folder) {
        for (const char* dir : {"support", "docs/userdata", "cache"}) {
            std::filesystem::create_directories(folder / dir);
        }
        bridge = std::make_unique<MainController_Bridge>();
        bridge->init_path_names((folder / "support").string(), (folder / "docs").string(),
                                (folder / "cache").string());
        DeveloperBridge(*bridge).openMarksStore();
    }
    std::unique_ptr<MainController_Bridge> bridge;
};

class EngineDevice final : private BridgeHolder, public BridgeCloudEngine {
public:
    explicit EngineDevice(std::filesystem::path folder)
        : BridgeHolder(folder), BridgeCloudEngine(*bridge), folder_(std::move(folder)) {}

    MainController_Bridge& mainBridge() { return *bridge; }

    /// A mark made and saved on this device as the mark editor does: made
    /// for a point, then saved active.
    std::string createMark(int32_t dbid, double lat, double lng, const std::string& name) {
        const std::string id = bridge->mark_createmark(dbid, lat, lng, name);
        bridge->mark_save(id, dbid, 1, lat, lng, "favorite", "red", name, "", 0);
        return id;
    }
    void rename(const std::string& id, const std::string& edited) {
        mark_save(id, mark_dbid(id), mark_active(id), mark_lat(id), mark_lng(id), mark_group(id), mark_color(id),
                  mark_name(id), edited, mark_elevoff(id));
    }
    /// Unmarks (the mark stays, inactive) as the marks list's delete does.
    void remove(const std::string& id) {
        mark_save(id, mark_dbid(id), 0, mark_lat(id), mark_lng(id), mark_group(id), mark_color(id), mark_name(id),
                  "", mark_elevoff(id));
    }
    /// Waits until the clock has passed the mark's last local change, so
    /// that the next change anywhere is later by the marks' own time.
    void waitPastEdit(const std::string& id) {
        const int64_t edited = mark_editedat(id);
        while (std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() <= edited) {
            std::this_thread::yield();
        }
    }
    /// Active marks by display name (what the marks list shows).
    std::vector<std::string> displayNames() {
        std::vector<std::string> names;
        for (const auto& id : allIds()) {
            if (mark_active(id) != 0) {
                names.push_back(mark_editedname(id).empty() ? mark_name(id) : mark_editedname(id));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> allIds() {
        auto ids = mark_idsBySource(0);
        const auto synced = mark_idsBySource(1);
        ids.insert(ids.end(), synced.begin(), synced.end());
        return ids;
    }
    int source(const std::string& id) {
        const auto synced = mark_idsBySource(1);
        return std::find(synced.begin(), synced.end(), id) != synced.end() ? 1 : 0;
    }
    /// The date the next fetch starts from.
    std::string lastCloudSync() { return bridge->mark_cloudsyncstart(); }

    int statsDone = 0;

    void mark_cloudnewlyloggedin(const std::string& account) override {
        use();
        BridgeCloudEngine::mark_cloudnewlyloggedin(account);
    }
    void mark_cloudloggedout() override {
        use();
        BridgeCloudEngine::mark_cloudloggedout();
    }
    void mark_cloudaccountdeleted() override {
        use();
        BridgeCloudEngine::mark_cloudaccountdeleted();
    }
    void stats_cloudsyncdone() override {
        ++statsDone;
        BridgeCloudEngine::stats_cloudsyncdone();
    }

private:
    void use() {
        bridge->init_path_names((folder_ / "support").string(), (folder_ / "docs").string(),
                                (folder_ / "cache").string());
    }

    std::filesystem::path folder_;
};

}  // namespace cloudtest
