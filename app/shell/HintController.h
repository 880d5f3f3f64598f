#pragma once

#include <chrono>
#include <functional>

class UserDefaults;

/// The update reminder: every 45 days the user is offered to look for new
/// terrain data. The date of the next offer lives under
/// "updatereminder.nextrun".
class HintController {
public:
    using Clock = std::chrono::system_clock;

    /// Whether the offer is due now. The first decision only starts the
    /// period; a due offer without network stays due.
    static bool isUpdateCheckDue(UserDefaults& defaults, Clock::time_point now,
                                 const std::function<bool()>& connected);
    static void scheduleNextUpdateCheck(UserDefaults& defaults, Clock::time_point now);

    static constexpr std::chrono::hours kPeriod{45 * 24};
};

/// The question whether to migrate data of the older tile layout.
class DataMigration {
public:
    using Clock = std::chrono::system_clock;

    /// True when the start-up question is to be asked now: always when
    /// `checkAskDate` is false, otherwise unless "Later" was answered less
    /// than five days ago ("Migration: Ask later" goes to standard output).
    static bool shouldAsk(const UserDefaults& defaults, bool checkAskDate, Clock::time_point now);
    /// "Later": records the date at start-up only.
    static void rememberAskDate(UserDefaults& defaults, bool checkAskDate, Clock::time_point now);

    static constexpr std::chrono::hours kQuietPeriod{5 * 24};
};
