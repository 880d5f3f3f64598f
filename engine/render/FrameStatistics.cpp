/*
 * Keeps the last frames' timings in a fixed ring and averages the whole ring into one line of
 * text. Ticks are divided by their timer's frequency on entry, so records hold seconds and only
 * the text turns them into milliseconds.
 */
#include "render/FrameStatistics.h"

#include <algorithm>

#include <fmt/format.h>

FrameStatistics::FrameStatistics(int32_t capacity)
    : samples_(static_cast<std::size_t>(std::max(capacity, 1))) {}

void FrameStatistics::addSample(double frameTime) { addSample(frameTime, *gfx::getStats()); }

void FrameStatistics::addSample(double frameTime, const gfx::Stats& stats) {
    // Once the ring is full the oldest record is overwritten: with 4 records, the fifth sample
    // (count_ 4) lands at index 0.
    Sample& s = samples_[static_cast<std::size_t>(count_) % samples_.size()];
    s.frameTime = frameTime;
    s.cpuTime = static_cast<double>(stats.cpuTimeEnd - stats.cpuTimeBegin) /
                static_cast<double>(stats.cpuTimerFreq);
    s.gpuTime = static_cast<double>(stats.gpuTimeEnd - stats.gpuTimeBegin) /
                static_cast<double>(stats.gpuTimerFreq);
    ++count_;
}

std::string FrameStatistics::text(bool shortForm) const {
    Sample sum;
    for (const Sample& s : samples_) {
        sum.frameTime += s.frameTime;
        sum.cpuTime += s.cpuTime;
        sum.gpuTime += s.gpuTime;
    }
    // Divides by the capacity, not count_.
    const double n = static_cast<double>(samples_.size());
    const double cpuMs = sum.cpuTime / n * 1000.0;
    const double gpuMs = sum.gpuTime / n * 1000.0;
    if (shortForm) {
        return fmt::format("cpu:{:.2f}ms gpu:{:.2f}ms", cpuMs, gpuMs);
    }
    return fmt::format("fps:{:.0f} cpu:{:.2f}ms gpu:{:.2f}ms", 1.0 / (sum.frameTime / n), cpuMs,
                       gpuMs);
}
