#pragma once

#include <chrono>
#include <thread>

/// How much longer than written a test's time limits run: the factor in
/// ORVANTA_TEST_TIME_SCALE (e.g. 5 for sanitizer builds), 1 when unset. It
/// is a positive decimal number up to 1000 (3, 2.5), and a factor below 1
/// counts as 1; anything else throws std::invalid_argument naming the
/// variable. The other readers keep the same rule: testsupport/time_scale.sh
/// (shell), testsupport/time_scale.py (Python), cmake/OrvantaTimeScale.cmake
/// (CTest).
double testTimeScale();

/// Waits until `done()` holds, looking every `every` (a millisecond unless
/// the look itself costs, e.g. a request to a server). The limit is only
/// there so a broken test ends: it is generous, and the test time scale
/// stretches it further. True when the condition held.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30),
               std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::milliseconds>(limit * testTimeScale());
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(every);
    }
    return true;
}
