#pragma once

#include <cstdint>
#include <string>

/// Measures elapsed time on the monotonic clock for progress texts,
/// animations and timing logs. Belongs to one owner; not shared between
/// threads.
class Stopwatch final {
public:
    /// Stopped; started at once when `startNow` is true.
    explicit Stopwatch(bool startNow = false);

    void start();
    /// Stops and returns the seconds since the last start.
    double stop();
    /// Seconds since the last start, whether running or not.
    double elapsedSeconds() const;
    /// `formatDuration` of `elapsedSeconds`.
    std::string elapsedText() const;
    bool isRunning() const noexcept { return running_; }
    /// Seconds measured by the last stop.
    double elapsed() const noexcept { return elapsed_; }

private:
    std::int64_t start_ = 0;  // monotonic clock, microseconds
    double elapsed_ = 0;
    bool running_ = false;
};

/// Short text of a duration: "12.34s" below a minute, then "2m 5s" and
/// "1h 2m 5s" of the whole seconds (truncated).
std::string formatDuration(double seconds);
