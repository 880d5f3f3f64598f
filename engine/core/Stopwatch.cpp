/*
 * Times intervals on the steady clock and words durations for display. A start stores the clock
 * reading, and both stopping and reading subtract it from the present one. Hence start() has to
 * come first: before it the stored reading is 0 and the result counts from the clock's own epoch.
 */
#include "core/Stopwatch.h"

#include <fmt/format.h>

#include <chrono>

namespace {

std::int64_t monotonicMicroseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 1000;
}

}  // namespace

Stopwatch::Stopwatch(bool startNow) {
    if (startNow) {
        start();
    }
}

void Stopwatch::start() {
    running_ = true;
    start_ = monotonicMicroseconds();
}

// Leaves the start reading in place, so a second stop measures from the same start again.
double Stopwatch::stop() {
    running_ = false;
    elapsed_ = static_cast<double>(monotonicMicroseconds() - start_) / 1000000;
    return elapsed_;
}

double Stopwatch::elapsedSeconds() const {
    return static_cast<double>(monotonicMicroseconds() - start_) / 1000000;
}

std::string Stopwatch::elapsedText() const {
    return formatDuration(elapsedSeconds());
}

std::string formatDuration(double seconds) {
    // Written so that NaN takes the first branch instead of an undefined
    // conversion to an integer.
    if (!(seconds >= 60)) {
        return fmt::format("{:.2f}s", seconds);
    }
    constexpr double kLargest = 9.0e18;  // keeps the conversion defined
    // The fraction is cut, not rounded: 3725.9 becomes 3725, shown as "1h 2m 5s".
    const auto n = static_cast<std::int64_t>(seconds < kLargest ? seconds : kLargest);
    if (n < 3600) {
        return fmt::format("{0}m {1}s", (n % 3600) / 60, n % 60);
    }
    return fmt::format("{0}h {1}m {2}s", n / 3600, (n % 3600) / 60, n % 60);
}
