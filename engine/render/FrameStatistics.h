#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx.h"

/// A small ring of per-frame timings: the frame time handed in by the
/// renderer's frame step and the CPU and GPU times of the last rendered frame
/// as the graphics layer measured them. Fed only while frame statistics are
/// switched on; printed by the diagnostics.
class FrameStatistics {
public:
    struct Sample {
        double frameTime = 0.0;
        double cpuTime = 0.0;
        double gpuTime = 0.0;
    };

    /// `capacity` records (at least 1), all zero.
    explicit FrameStatistics(int32_t capacity);

    /// Records the frame time with the graphics layer's times of the last frame.
    void addSample(double frameTime);
    /// The same with explicit graphics statistics.
    void addSample(double frameTime, const gfx::Stats& stats);

    /// Averages over all records (records not yet written count as zero).
    /// Short: "cpu:{:.2f}ms gpu:{:.2f}ms"; long: "fps:{:.0f} " before that,
    /// the rate being 1 / the average frame time ("inf" before any sample).
    std::string text(bool shortForm) const;

    int32_t capacity() const noexcept { return static_cast<int32_t>(samples_.size()); }
    int32_t count() const noexcept { return count_; }
    const std::vector<Sample>& samples() const noexcept { return samples_; }

private:
    std::vector<Sample> samples_;
    int32_t count_ = 0;
};
