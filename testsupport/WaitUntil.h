#pragma once

#include <chrono>
#include <thread>

/// How much longer than written a test's time limits run: the factor in
/// ORVANTA_TEST_TIME_SCALE (e.g. 5 for sanitizer builds), 1 when unset or
/// below 1.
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
