#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

/// Waits until `done()` holds, looking every millisecond. The limit is only
/// there so a broken test ends: it is generous, and ORVANTA_TEST_TIME_SCALE
/// (a factor, e.g. 5 for sanitizer builds) stretches it further. True when
/// the condition held.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    double scale = 1.0;
    if (const char* text = std::getenv("ORVANTA_TEST_TIME_SCALE"))
        if (const double value = std::atof(text); value >= 1.0)
            scale = value;
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::milliseconds>(limit * scale);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
