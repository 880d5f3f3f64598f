#include "poi/CloudManagerApp.h"

#include <spdlog/spdlog.h>

CloudManagerApp::CloudManagerApp(Clock clock)
    : clock_(std::move(clock)), markManager_(localStorage_.marksStorage()) {}

CloudManagerApp::~CloudManagerApp() = default;

void CloudManagerApp::initLocalStorage() {
    if (!localStorage_.open())
        return;
    markManager_.load();
    localStorageReady_.store(true);
    readyListeners_.fire(true);
}

void CloudManagerApp::openStoreIfClosed() {
    if (!localStorageReady_.load())
        localStorage_.open();
}

void CloudManagerApp::linkMarksToPois(const LocalPlaneTables& tables, const WorldMeters& observer,
                                      std::vector<std::shared_ptr<POI>>& pois, float) {
    markManager_.linkToPois(tables, observer, pois);
}

void CloudManagerApp::withStoreClosed(const std::function<void()>& work) {
    const bool wasOpen = localStorageReady_.exchange(false);
    markManager_.storageClosed();
    localStorage_.close();
    work();
    if (wasOpen) {
        initLocalStorage();
        changedListeners_.fire(0);
    }
}

void CloudManagerApp::newlyLoggedIn(const std::string& account) {
    spdlog::debug("cloudmanager: newly logged in");
    // A login before the engine opened its store must still forget the last
    // account's marks and dates: they are on disk, not yet in memory.
    openStoreIfClosed();
    auto marks = localStorage_.marksStorage();
    // Unsent marks belong to the account they were made under: another
    // account logging in does not get them; they come back with theirs.
    const std::string previous = localStorage_.markAccount();
    if (!account.empty() && !previous.empty() && previous != account)
        marks->holdUnsentMarks(previous);
    // After a logout: the marks of the account that logged out likewise; a
    // mark made while nobody was logged in belongs to this account.
    if (!account.empty())
        marks->holdOthersUnsentMarks(account);
    localStorage_.setLastCloudSync("");
    localStorage_.setLastLocalSync("");
    localStorage_.setLastStatsSync("");
    marks->deleteMarksBySource(1);
    if (!account.empty()) {
        marks->restoreHeldMarks(account);
        localStorage_.setMarkAccount(account);
    }
    initLocalStorage();
    changedListeners_.fire(1);
}

void CloudManagerApp::loggedOut() {
    openStoreIfClosed();
    const std::string account = localStorage_.markAccount();
    if (account.empty())
        return;
    spdlog::debug("cloudmanager: logged out");
    // The marks stay on the device as they are, still the account's; what is
    // made from now on is nobody's until somebody logs in.
    localStorage_.marksStorage()->noteOwner(account);
    localStorage_.setMarkAccount("");
}

void CloudManagerApp::accountDeleted() {
    spdlog::debug("cloudmanager: account deleted");
    // Likewise the marks of a deleted account become local ones even when
    // the store was not open yet: the next login would otherwise drop them.
    openStoreIfClosed();
    localStorage_.setLastCloudSync("");
    localStorage_.setLastLocalSync("");
    localStorage_.setLastStatsSync("");
    localStorage_.marksStorage()->updateAllMarksSource(0);
    // Local marks now, for whoever logs in next.
    localStorage_.setMarkAccount("");
    initLocalStorage();
}

std::string CloudManagerApp::markSyncStart() {
    const std::string date = localStorageReady_.load() ? localStorage_.lastCloudSync() : "";
    markManager_.resetCounters();
    spdlog::debug("cloudmanager: cloud sync start, date: {}", date);
    return date;
}

void CloudManagerApp::markSyncDone(const std::string& date) {
    if (localStorageReady_.load() && !date.empty()) {
        localStorage_.setLastCloudSync(date);
        localStorage_.setLastLocalSync(clock_().toString());
    }
    spdlog::debug("cloudmanager: cloud marks sync done. lastupdated: {}", date);
    const int created = markManager_.logCounters();
    changedListeners_.fire(created);
}

bool CloudManagerApp::isDue(const std::string& stored, double window, const char* skippedText) {
    const auto last = DateTime::fromString(stored);
    if (!last)
        return true;
    const double seconds =
        static_cast<double>(clock_().microseconds() - last->microseconds()) / 1000000.0;
    if (seconds > window)
        return true;
    spdlog::debug("{}{}", skippedText, last->toString());
    return false;
}

bool CloudManagerApp::shouldSyncMarks() {
    if (!localStorageReady_.load())
        return false;
    return isDue(localStorage_.lastLocalSync(), kMarkSyncWindow,
                 "cloudmanager: mark sync skipped, last sync date ");
}

bool CloudManagerApp::shouldSyncStats() {
    if (!localStorageReady_.load())
        return false;
    return isDue(localStorage_.lastStatsSync(), kStatsSyncWindow,
                 "cloudmanager: stats sync skipped, last sync date ");
}

void CloudManagerApp::statsSyncDone() {
    if (!localStorageReady_.load())
        return;
    localStorage_.setLastStatsSync(clock_().toString());
    spdlog::debug("cloudmanager: cloud stats sync done");
}

std::string CloudManagerApp::deviceId() {
    return localStorageReady_.load() ? localStorage_.getOrCreateDeviceId() : std::string();
}
