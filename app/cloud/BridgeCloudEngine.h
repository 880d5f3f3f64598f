/*
 * Adapts MainController_Bridge to the CloudEngine interface, so that account code can be written
 * against CloudEngine alone. A call passes its arguments to the bridge in the same order and hands
 * back the bridge's result unchanged. The adapter stores nothing but the reference to the bridge:
 * no value is cached here, and reading two properties of a mark means two calls into the bridge.
 */
#pragma once

#include "Common/bridge/MainController_Bridge.h"
#include "cloud/CloudEngine.h"

/// The account code's engine interface over the engine bridge: each call is
/// the bridge's call of the same name, on the UI thread.
class BridgeCloudEngine : public CloudEngine {
public:
    // explicit keeps a bridge from being converted to an engine by accident; the adapter itself
    // needs no set-up after construction.
    explicit BridgeCloudEngine(MainController_Bridge& bridge) : bridge_(bridge) {}

    bool mark_exists(const std::string& id) override { return bridge_.mark_exists(id); }
    int32_t mark_dbid(const std::string& id) override { return bridge_.mark_dbid(id); }
    int32_t mark_active(const std::string& id) override { return bridge_.mark_active(id); }
    double mark_lat(const std::string& id) override { return bridge_.mark_lat(id); }
    double mark_lng(const std::string& id) override { return bridge_.mark_lng(id); }
    std::string mark_group(const std::string& id) override { return bridge_.mark_group(id); }
    std::string mark_color(const std::string& id) override { return bridge_.mark_color(id); }
    int32_t mark_colorhex(const std::string& id) override { return bridge_.mark_colorhex(id); }
    std::string mark_name(const std::string& id) override { return bridge_.mark_name(id); }
    std::string mark_editedname(const std::string& id) override { return bridge_.mark_editedname(id); }
    int32_t mark_elevoff(const std::string& id) override { return bridge_.mark_elevoff(id); }
    std::string mark_latlngstr(const std::string& id) override { return bridge_.mark_latlngstr(id); }
    // A result of 0 (never changed) is passed on as it is, so callers have to handle it.
    int64_t mark_editedat(const std::string& id) override { return bridge_.mark_editedat(id); }
    // Neighbouring parameters share types (dbid and active, lat and lng, the four texts), so a
    // swapped pair would still compile; keep the order equal to the interface's and the bridge's.
    void mark_save(const std::string& id, int32_t dbid, int32_t active, double lat, double lng,
                   const std::string& group, const std::string& color, const std::string& name,
                   const std::string& editedname, int32_t elevoff) override {
        bridge_.mark_save(id, dbid, active, lat, lng, group, color, name, editedname, elevoff);
    }
    bool mark_localstorageready() override { return bridge_.mark_localstorageready(); }
    bool mark_shouldsync() override { return bridge_.mark_shouldsync(); }
    bool stats_shouldsync() override { return bridge_.stats_shouldsync(); }
    std::string mark_cloudsyncstart() override { return bridge_.mark_cloudsyncstart(); }
    // The date text is neither parsed nor checked here.
    void mark_cloudsyncdone(const std::string& date) override { bridge_.mark_cloudsyncdone(date); }
    // Takes the fields of mark_save, followed by the createdat and updatedat texts; those two
    // could be swapped unnoticed as well.
    void mark_createOrUpdate(const std::string& id, int32_t dbid, int32_t active, double lat, double lng,
                             const std::string& group, const std::string& color, const std::string& name,
                             const std::string& editedname, int32_t elevoff, const std::string& createdat,
                             const std::string& updatedat) override {
        bridge_.mark_createOrUpdate(id, dbid, active, lat, lng, group, color, name, editedname, elevoff, createdat,
                                    updatedat);
    }
    std::vector<std::string> mark_idsBySource(int source) override { return bridge_.mark_idsBySource(source); }
    void mark_updateId(const std::string& oldId, const std::string& newId) override {
        bridge_.mark_updateId(oldId, newId);
    }
    void mark_updateSource(const std::string& id, int source) override { bridge_.mark_updateSource(id, source); }
    void mark_cloudnewlyloggedin(const std::string& account) override { bridge_.mark_cloudnewlyloggedin(account); }
    void mark_cloudloggedout() override { bridge_.mark_cloudloggedout(); }
    void mark_cloudaccountdeleted() override { bridge_.mark_cloudaccountdeleted(); }
    std::string stats_getorcreatedeviceid() override { return bridge_.stats_getorcreatedeviceid(); }
    void stats_cloudsyncdone() override { bridge_.stats_cloudsyncdone(); }
    // Collecting and reading the two results are separate calls; nothing here ties them together,
    // so their order is up to the caller.
    void photobrowser_collectStats(const std::string& folder) override { bridge_.photobrowser_collectStats(folder); }
    int32_t photobrowser_statsPhotosCount() override { return bridge_.photobrowser_statsPhotosCount(); }
    int64_t photobrowser_statsPhotosSize() override { return bridge_.photobrowser_statsPhotosSize(); }
    void handleCheatcode(const std::string& text) override { bridge_.handleCheatcode(text); }

private:
    // Not owned: the bridge must outlive this object.
    MainController_Bridge& bridge_;
};
