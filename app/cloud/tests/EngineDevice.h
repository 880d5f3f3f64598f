#pragma once

// One device of the sync scenarios: a real engine marks store (the engine's
// cloud manager over its SQLite database in a folder of its own), seen
// through the account code's engine interface. The engine keeps its folders
// process-wide, so every call points them at this device first.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/CloudEngine.h"
#include "core/AppPaths.h"
#include "poi/CloudManagerApp.h"
#include "poi/POIMark.h"
#include "poi/POIMarkManager.h"

namespace cloudtest {

class EngineDevice final : public CloudEngine {
public:
    explicit EngineDevice(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_ / "docs/userdata");
        std::filesystem::create_directories(folder_ / "cache");
        use();
        cloud_ = std::make_unique<CloudManagerApp>();
        cloud_->initLocalStorage();
    }

    /// A mark made and saved on this device as the mark editor does.
    std::string createMark(int32_t dbid, double lat, double lng, const std::string& name) {
        use();
        std::string suffix = std::to_string(++made_);
        suffix.insert(0, 10 - suffix.size(), 'a');
        const std::string id = "new#" + suffix;
        auto mark = std::make_shared<POIMark>(id, dbid, LatLng(lat, lng), POIMarkGroup::Favorite, "red", name, "", 0);
        // Saving a mark the manager does not hold yet stores it with source 0.
        manager().saveMark(mark);
        manager().load();
        return id;
    }
    void rename(const std::string& id, const std::string& edited) {
        mark_save(id, mark_dbid(id), mark_active(id), mark_lat(id), mark_lng(id), mark_group(id), mark_color(id),
                  mark_name(id), edited, mark_elevoff(id));
    }
    /// Active marks by display name (what the marks list shows).
    std::vector<std::string> displayNames() {
        use();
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
        for (const auto& synced : mark_idsBySource(1)) {
            if (synced == id) return 1;
        }
        return 0;
    }

    int32_t photosCount = 3;
    int64_t photosSize = 4567890;
    std::vector<std::string> cheatcodes;
    int statsDone = 0;

    // CloudEngine.
    bool mark_exists(const std::string& id) override { use(); return manager().exists(id); }
    int32_t mark_dbid(const std::string& id) override { use(); return manager().dbid(id); }
    int32_t mark_active(const std::string& id) override { use(); return manager().isActive(id); }
    double mark_lat(const std::string& id) override { use(); return manager().latLng(id).latitude; }
    double mark_lng(const std::string& id) override { use(); return manager().latLng(id).longitude; }
    std::string mark_group(const std::string& id) override { use(); return POIMark::groupName(manager().group(id)); }
    std::string mark_color(const std::string& id) override { use(); return manager().colorName(id); }
    int32_t mark_colorhex(const std::string& id) override {
        use();
        return static_cast<int32_t>(manager().colorHex(id));
    }
    std::string mark_name(const std::string& id) override { use(); return manager().name(id); }
    std::string mark_editedname(const std::string& id) override { use(); return manager().editedName(id); }
    int32_t mark_elevoff(const std::string& id) override { use(); return manager().elevationOffset(id); }
    std::string mark_latlngstr(const std::string& id) override { use(); return manager().latLngText(id); }
    void mark_save(const std::string& id, int32_t dbid, int32_t active, double lat, double lng,
                   const std::string& group, const std::string& color, const std::string& name,
                   const std::string& editedname, int32_t elevoff) override {
        use();
        manager().saveFields(id, dbid, active != 0, LatLng(lat, lng), group, color, name, editedname, elevoff);
    }
    bool mark_localstorageready() override { return cloud_->isLocalStorageReady(); }
    bool mark_shouldsync() override { use(); return cloud_->shouldSyncMarks(); }
    bool stats_shouldsync() override { use(); return cloud_->shouldSyncStats(); }
    std::string mark_cloudsyncstart() override { use(); return cloud_->markSyncStart(); }
    void mark_cloudsyncdone(const std::string& date) override { use(); cloud_->markSyncDone(date); }
    void mark_createOrUpdate(const std::string& id, int32_t dbid, int32_t active, double lat, double lng,
                             const std::string& group, const std::string& color, const std::string& name,
                             const std::string& editedname, int32_t elevoff, const std::string& createdat,
                             const std::string& updatedat) override {
        use();
        manager().createOrUpdate(id, dbid, active != 0, LatLng(lat, lng), group, color, name, editedname, elevoff,
                                 createdat, updatedat);
    }
    std::vector<std::string> mark_idsBySource(int source) override { use(); return manager().idsBySource(source); }
    void mark_updateId(const std::string& oldId, const std::string& newId) override {
        use();
        manager().updateId(oldId, newId);
    }
    void mark_updateSource(const std::string& id, int source) override { use(); manager().updateSource(id, source); }
    void mark_cloudnewlyloggedin() override { use(); cloud_->newlyLoggedIn(); }
    void mark_cloudaccountdeleted() override { use(); cloud_->accountDeleted(); }
    std::string stats_getorcreatedeviceid() override { use(); return cloud_->deviceId(); }
    void stats_cloudsyncdone() override { use(); ++statsDone; cloud_->statsSyncDone(); }
    void photobrowser_collectStats(const std::string&) override {}
    int32_t photobrowser_statsPhotosCount() override { return photosCount; }
    int64_t photobrowser_statsPhotosSize() override { return photosSize; }
    void handleCheatcode(const std::string& text) override { cheatcodes.push_back(text); }

    std::string lastCloudSync() { use(); return cloud_->localStorage().lastCloudSync(); }

private:
    void use() {
        AppPaths::set(folder_.string(), (folder_ / "docs").string(), (folder_ / "cache").string());
    }
    POIMarkManager& manager() { return cloud_->markManager(); }

    std::filesystem::path folder_;
    std::unique_ptr<CloudManagerApp> cloud_;
    int made_ = 0;
};

}  // namespace cloudtest
