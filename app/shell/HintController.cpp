/*
 * Decides when two recurring questions may be put to the user, from dates kept in UserDefaults and
 * a time the caller passes in. Asking about updates and rescheduling are separate calls, so a due
 * answer repeats until scheduleNextUpdateCheck moves the stored date. The migration question
 * instead stores when it was put off and counts its quiet time from there.
 */
#include "shell/HintController.h"

#include <spdlog/spdlog.h>

#include <iostream>

#include "shell/UserDefaults.h"

namespace {
constexpr const char* kNextRun = "updatereminder.nextrun";
constexpr const char* kAskDate = "datamigration.askdate";
}  // namespace

bool HintController::isUpdateCheckDue(UserDefaults& defaults, Clock::time_point now,
                                      const std::function<bool()>& connected) {
    const auto next = defaults.date(kNextRun);
    if (!next) {
        const Clock::time_point first = now + kPeriod;
        spdlog::info("app: Check for new data on {}", UserDefaults::formatDate(first));
        defaults.setDate(kNextRun, first);
        return false;
    }
    const std::string stored = UserDefaults::formatDate(*next);
    if (now > *next) {
        // An empty `connected` counts as offline. The stored date stays untouched, so the next
        // call finds the check still due.
        if (connected && connected()) {
            spdlog::info("app: Check for updates now (next check date {})", stored);
            return true;
        }
        spdlog::warn("app: Not connected to network. Do not display update question.");
        return false;
    }
    spdlog::info("app: Check date for updates not reached yet (next check date {})", stored);
    return false;
}

void HintController::scheduleNextUpdateCheck(UserDefaults& defaults, Clock::time_point now) {
    const Clock::time_point next = now + kPeriod;
    spdlog::info("app: Set next check date  {}", UserDefaults::formatDate(next));
    defaults.setDate(kNextRun, next);
}

bool DataMigration::shouldAsk(const UserDefaults& defaults, bool checkAskDate,
                              Clock::time_point now) {
    if (!checkAskDate)
        return true;
    const auto asked = defaults.date(kAskDate);
    // Put off on the 10th at noon, the question stays quiet until the 15th at noon; at that exact
    // instant the comparison fails and it is asked.
    if (asked && *asked > now - kQuietPeriod) {
        std::cout << "Migration: Ask later" << std::endl;
        return false;
    }
    return true;
}

void DataMigration::rememberAskDate(UserDefaults& defaults, bool checkAskDate,
                                    Clock::time_point now) {
    if (checkAskDate)
        defaults.setDate(kAskDate, now);
}
