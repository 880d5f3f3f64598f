#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/DateTime.h"
#include "core/EngineComponents.h"
#include "core/LocalHistoryStorage.h"
#include "core/ObserverList.h"
#include "poi/CloudManager.h"
#include "poi/LocalStorage.h"
#include "poi/POIMarkManager.h"

/// The engine's side of the account synchronisation: the marks database,
/// the marks in memory, the dates of the last synchronisations, whether one
/// is due, what one changed, and the device id of the usage statistics.
///
/// The POI worker opens the storage lazily and links marks; every hook runs
/// on the UI thread. The clock is injected so the windows can be tested.
class CloudManagerApp final : public CloudManager, public CloudManagerInterface {
public:
    static constexpr double kMarkSyncWindow = 3600.0;
    static constexpr double kStatsSyncWindow = 2628000.0;

    using Clock = std::function<DateTime()>;

    explicit CloudManagerApp(Clock clock = &DateTime::now);
    ~CloudManagerApp() override;

    // CloudManager (POI worker).
    void initLocalStorage() override;
    bool isLocalStorageReady() const override { return localStorageReady_.load(); }
    void linkMarksToPois(const LocalPlaneTables& tables, const WorldMeters& observer,
                         std::vector<std::shared_ptr<POI>>& pois, float radius) override;

    // Hooks of the bridge (UI thread).
    /// `account`: the object id of the account now logged in (empty when
    /// unknown: the unsent marks then stay as they are).
    void newlyLoggedIn(const std::string& account = "");
    /// The account logged out (or its session ended): the marks on the
    /// device stay its own, and a mark made before the next login goes to
    /// whoever logs in then.
    void loggedOut();
    void accountDeleted();
    std::string markSyncStart();
    void markSyncDone(const std::string& date);
    bool shouldSyncMarks();
    bool shouldSyncStats();
    void statsSyncDone();
    std::string deviceId();
    /// Closes the marks store, runs `work` (which may remove its file) and
    /// opens the store again when it was open, reloading the marks: nothing
    /// writes into a file that is gone.
    void withStoreClosed(const std::function<void()>& work);

    POIMarkManager& markManager() noexcept { return markManager_; }
    LocalStorage& localStorage() noexcept { return localStorage_; }

    // Engine root.
    ObserverList<bool>& localStorageReadyListeners() override { return readyListeners_; }
    ObserverList<int>& marksChangedListeners() override { return changedListeners_; }
    ObserverList<std::shared_ptr<POIMark>>& markCreatedOrUpdatedListeners() override {
        return markManager_.markChangedListeners;
    }
    ObserverList<std::shared_ptr<POI>>& markPoiAddedListeners() override {
        return markManager_.poiCreatedListeners;
    }
    bool isMarkActive(const POIMark& mark) const override { return mark.isActive(); }
    std::string markObjectId(const POIMark& mark) const override { return mark.objectId(); }

private:
    bool isDue(const std::string& stored, double window, const char* skippedText);
    /// Opens the marks store when the engine has not done so yet.
    void openStoreIfClosed();

    Clock clock_;
    LocalStorage localStorage_;
    LocalHistoryStorage historyStorage_;
    POIMarkManager markManager_;
    std::atomic<bool> localStorageReady_{false};
    ObserverList<bool> readyListeners_;
    ObserverList<int> changedListeners_;
};
