#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// What the account code needs of the engine: its marks, the bookkeeping of
/// the synchronisation, the photo statistics and the hidden-mode words. The
/// application implements it over the engine bridge; every call happens on
/// the UI thread.
class CloudEngine {
public:
    virtual ~CloudEngine() = default;

    // Marks.
    virtual bool mark_exists(const std::string& id) = 0;
    virtual int32_t mark_dbid(const std::string& id) = 0;
    virtual int32_t mark_active(const std::string& id) = 0;
    virtual double mark_lat(const std::string& id) = 0;
    virtual double mark_lng(const std::string& id) = 0;
    virtual std::string mark_group(const std::string& id) = 0;
    virtual std::string mark_color(const std::string& id) = 0;
    virtual int32_t mark_colorhex(const std::string& id) = 0;
    virtual std::string mark_name(const std::string& id) = 0;
    virtual std::string mark_editedname(const std::string& id) = 0;
    virtual int32_t mark_elevoff(const std::string& id) = 0;
    virtual std::string mark_latlngstr(const std::string& id) = 0;
    /// When the mark was last changed on this device (ms since 1970); 0: never.
    virtual int64_t mark_editedat(const std::string& id) = 0;
    virtual void mark_save(const std::string& id, int32_t dbid, int32_t active, double lat, double lng,
                           const std::string& group, const std::string& color, const std::string& name,
                           const std::string& editedname, int32_t elevoff) = 0;

    // Synchronisation bookkeeping.
    virtual bool mark_localstorageready() = 0;
    virtual bool mark_shouldsync() = 0;
    virtual bool stats_shouldsync() = 0;
    virtual std::string mark_cloudsyncstart() = 0;
    virtual void mark_cloudsyncdone(const std::string& date) = 0;
    virtual void mark_createOrUpdate(const std::string& id, int32_t dbid, int32_t active, double lat,
                                     double lng, const std::string& group, const std::string& color,
                                     const std::string& name, const std::string& editedname,
                                     int32_t elevoff, const std::string& createdat,
                                     const std::string& updatedat) = 0;
    virtual std::vector<std::string> mark_idsBySource(int source) = 0;
    virtual void mark_updateId(const std::string& oldId, const std::string& newId) = 0;
    virtual void mark_updateSource(const std::string& id, int source) = 0;
    /// `account`: the object id of the user now logged in.
    virtual void mark_cloudnewlyloggedin(const std::string& account) = 0;
    /// Nobody is logged in any more (a logout, or a session the backend ended).
    virtual void mark_cloudloggedout() = 0;
    virtual void mark_cloudaccountdeleted() = 0;

    // Statistics.
    virtual std::string stats_getorcreatedeviceid() = 0;
    virtual void stats_cloudsyncdone() = 0;
    virtual void photobrowser_collectStats(const std::string& folder) = 0;
    virtual int32_t photobrowser_statsPhotosCount() = 0;
    virtual int64_t photobrowser_statsPhotosSize() = 0;

    // Hidden mode.
    virtual void handleCheatcode(const std::string& text) = 0;
};
