// The user's marks and the hooks of the cloud synchronisation. Unknown ids
// answer the fixed "nothing" values; without the engine's cloud manager every
// method answers them too.

#include <spdlog/spdlog.h>

#include <limits>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/AppComponents.h"
#include "controllers/ScreenController.h"
#include "core/MainApp.h"
#include "core/ReadOnlyStores.h"
#include "core/WorldMeters.h"
#include "poi/CloudManagerApp.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "poi/POIMarkManager.h"

namespace {

// The result points into the cloud manager, which keeps ownership. Callers fetch it anew in each
// method and test it for null.
POIMarkManager* marksOf(const AppComponents& components) {
    return components.cloud ? &components.cloud->markManager() : nullptr;
}

// lowest() is the most negative double, about -1.8e308, far outside the range of any latitude or
// longitude. It cannot be mistaken for a real position, as 0.0 could; min() would be a tiny
// positive number.
constexpr double kNoCoordinate = std::numeric_limits<double>::lowest();

}  // namespace

// ---- reading -------------------------------------------------------------------------------

bool MainController_Bridge::mark_exists(const std::string& objectId) {
    // Not used by name afterwards: the shared pointer keeps the engine root alive until the method
    // returns. The other mark methods do the same.
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks && marks->exists(objectId);
}

std::int32_t MainController_Bridge::mark_dbid(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    // -1 is the answer without a mark manager; an unknown id is left to the manager's own dbid().
    return marks ? marks->dbid(objectId) : -1;
}

std::int32_t MainController_Bridge::mark_active(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->isActive(objectId) : 0;
}

double MainController_Bridge::mark_lat(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    // Latitude and longitude are fetched by separate calls, each with its own lookup, so a mark
    // moved between them can yield a mixed pair.
    return marks ? marks->latLng(objectId).latitude : kNoCoordinate;
}

double MainController_Bridge::mark_lng(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->latLng(objectId).longitude : kNoCoordinate;
}

std::string MainController_Bridge::mark_latlngstr(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->latLngText(objectId) : std::string();
}

std::string MainController_Bridge::mark_group(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    // Without a manager, group number 0 is put through the same naming function, so the answer is
    // still a regular group name and not an empty string.
    return POIMark::groupName(marks ? marks->group(objectId) : 0);
}

std::string MainController_Bridge::mark_color(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->colorName(objectId) : std::string("black");
}

std::int32_t MainController_Bridge::mark_colorhex(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    // 3355443 is 0x333333. The colour leaves the bridge as a signed number, so a reader that wants
    // the hexadecimal form should format its bits, not its decimal value.
    return static_cast<std::int32_t>(marks ? marks->colorHex(objectId) : 3355443u);
}

std::string MainController_Bridge::mark_name(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->name(objectId) : std::string();
}

std::string MainController_Bridge::mark_editedname(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->editedName(objectId) : std::string();
}

std::int32_t MainController_Bridge::mark_elevoff(const std::string& objectId) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->elevationOffset(objectId) : 0;
}

// ---- finding -------------------------------------------------------------------------------

std::vector<std::string> MainController_Bridge::mark_searchbygroup(const std::string& group,
                                                                   const std::string& search,
                                                                   bool wildcard) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    if (!marks)
        return {};
    // The group arrives by name and is turned into the number that the manager searches by, the
    // reverse of what mark_group does.
    return marks->searchByGroup(static_cast<std::int32_t>(POIMark::groupFromName(group)), search,
                                wildcard);
}

// nullopt separates "no such mark" from a mark whose object id is an empty string.
BridgeString MainController_Bridge::mark_idofdbid(std::int32_t dbid) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    const auto mark = marks ? marks->findByDbid(dbid) : nullptr;
    if (!mark)
        return std::nullopt;
    return mark->objectId();
}

// Answers with one id as text, while mark_idsBySource below returns the full list; without a
// manager they give an empty string and an empty list.
std::string MainController_Bridge::mark_singleMarkIdBySource(std::int32_t source) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->singleIdBySource(source) : std::string();
}

std::vector<std::string> MainController_Bridge::mark_idsBySource(std::int32_t source) {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks ? marks->idsBySource(source) : std::vector<std::string>();
}

bool MainController_Bridge::mark_localstorageready() {
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    return marks && marks->isLocalStorageReady();
}

// This and the message below come from static functions, so they work without the engine root and
// without the cloud manager.
bool MainController_Bridge::stores_takerefusedwrite() { return ReadOnlyStores::takeRefusedWrite(); }

std::string MainController_Bridge::stores_readonlymessage() { return ReadOnlyStores::message(); }

// ---- changing ------------------------------------------------------------------------------

void MainController_Bridge::mark_updateId(const std::string& oldId, const std::string& newId) {
    const auto main = _mainCtrl();
    if (auto* marks = marksOf(*components_))
        marks->updateId(oldId, newId);
}

void MainController_Bridge::mark_updateSource(const std::string& objectId, std::int32_t source) {
    const auto main = _mainCtrl();
    if (auto* marks = marksOf(*components_))
        marks->updateSource(objectId, source);
}

void MainController_Bridge::mark_createOrUpdate(
    const std::string& objectId, std::int32_t dbid, std::int32_t active, double lat, double lng,
    const std::string& group, const std::string& color, const std::string& name,
    const std::string& editedname, std::int32_t elevoff, const std::string& createdat,
    const std::string& updatedat) {
    const auto main = _mainCtrl();
    // Any value of `active` other than 0 counts as true, so 2 and -1 do as well. The two dates are
    // passed on as text, without a check here.
    if (auto* marks = marksOf(*components_))
        marks->createOrUpdate(objectId, dbid, active != 0, LatLng(lat, lng), group, color, name,
                              editedname, elevoff, createdat, updatedat);
}

// Unlike mark_createOrUpdate it takes no dates; the other fields and their order are the same,
// including the rule that any non-zero `active` means true.
void MainController_Bridge::mark_save(const std::string& objectId, std::int32_t dbid,
                                      std::int32_t active, double lat, double lng,
                                      const std::string& group, const std::string& color,
                                      const std::string& name, const std::string& editedname,
                                      std::int32_t elevoff) {
    const auto main = _mainCtrl();
    if (auto* marks = marksOf(*components_))
        marks->saveFields(objectId, dbid, active != 0, LatLng(lat, lng), group, color, name,
                          editedname, elevoff);
}

std::string MainController_Bridge::mark_createmark(std::int32_t dbid, double lat, double lng,
                                                   const std::string& name) {
    // The POI is built before the manager is looked up, and both are tested together below. If
    // either is missing, no mark is made and the id is empty.
    const auto poi = createMarkPoi(dbid, LatLng(lat, lng), name, WorldMeters(0.0, 0.0));
    const auto main = _mainCtrl();
    auto* marks = marksOf(*components_);
    if (!marks || !poi)
        return {};
    // The call returns nothing; the new mark is read back from the POI it was made for. A POI that
    // still has no mark afterwards gives an empty id, which is how the shell learns that nothing
    // was created.
    marks->createMarkForPoi(poi);
    const auto mark = poi->mark();
    return mark ? mark->objectId() : std::string();
}

// The screen shown now supplies the id of the viewpoint mark, so the answer depends on which
// screen that is; with none, it is empty.
std::string MainController_Bridge::mark_createofcurrentviewpoint() {
    const auto main = _mainCtrl();
    const auto screen = bridge::activeScreen(*main);
    return screen ? screen->viewpointMarkId() : std::string();
}

// `work` is run either way: through the cloud manager when there is one, directly when there is no
// store to close. cloudMutex_ stays locked throughout, so cloud hooks arriving on other threads
// wait until `work` has returned. Keep `work` short for that reason, and don't let it wait for a
// thread that is inside such a hook.
void MainController_Bridge::mark_withStoreClosed(const std::function<void()>& work) {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    if (auto* cloud = components_->cloud)
        cloud->withStoreClosed(work);
    else
        work();
}

// Changes no mark; it makes the screen shown now update its POI observer, and does nothing without
// a screen.
void MainController_Bridge::mark_reloadLabels() {
    const auto main = _mainCtrl();
    if (const auto screen = bridge::activeScreen(*main))
        screen->updatePoiObserver();
}

// ---- cloud hooks ---------------------------------------------------------------------------
// A sync round may start on another thread than the UI thread: the sync
// dates have no lock of their own, so these hooks run one at a time.

void MainController_Bridge::mark_cloudnewlyloggedin(const std::string& account) {
    // The lock is taken before anything of the engine is touched and held to the end of the
    // method. A new hook that uses the sync dates needs the same first line.
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    if (auto* cloud = components_->cloud)
        cloud->newlyLoggedIn(account);
}

std::int64_t MainController_Bridge::mark_editedat(const std::string& objectId) {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    auto* cloud = components_->cloud;
    // Readiness is tested before the storage is reached, and the short-circuit keeps
    // localStorage() from being called otherwise. A result of 0 thus also covers a missing cloud
    // manager and a store that is not ready yet.
    return cloud && cloud->isLocalStorageReady() ? cloud->localStorage().marksStorage()->editedAt(objectId) : 0;
}

void MainController_Bridge::mark_cloudloggedout() {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    if (auto* cloud = components_->cloud)
        cloud->loggedOut();
}

void MainController_Bridge::mark_cloudaccountdeleted() {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    if (auto* cloud = components_->cloud)
        cloud->accountDeleted();
}

// Opens a sync round and returns the text that the cloud manager gives for it; the end of the
// round is reported separately through mark_cloudsyncdone. An empty string means that there is no
// cloud manager.
std::string MainController_Bridge::mark_cloudsyncstart() {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    auto* cloud = components_->cloud;
    return cloud ? cloud->markSyncStart() : std::string();
}

// The date is supplied by the caller and handed on as text. Without this call the manager is not
// told that the round has ended.
void MainController_Bridge::mark_cloudsyncdone(const std::string& date) {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    if (auto* cloud = components_->cloud)
        cloud->markSyncDone(date);
}

// Without a cloud manager the answer is false, so the shell starts no round that nothing could
// record. stats_shouldsync follows the same rule for the statistics.
bool MainController_Bridge::mark_shouldsync() {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    auto* cloud = components_->cloud;
    return cloud && cloud->shouldSyncMarks();
}

bool MainController_Bridge::stats_shouldsync() {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    auto* cloud = components_->cloud;
    return cloud && cloud->shouldSyncStats();
}

// The lock also matters here: two threads asking at once are served one after the other, so the
// second call starts after the first has its id. Without a cloud manager the id is empty.
std::string MainController_Bridge::stats_getorcreatedeviceid() {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    auto* cloud = components_->cloud;
    return cloud ? cloud->deviceId() : std::string();
}

// Takes no date, unlike mark_cloudsyncdone; marks and statistics are reported as finished
// independently of each other.
void MainController_Bridge::stats_cloudsyncdone() {
    std::lock_guard lock(cloudMutex_);
    const auto main = _mainCtrl();
    if (auto* cloud = components_->cloud)
        cloud->statsSyncDone();
}
