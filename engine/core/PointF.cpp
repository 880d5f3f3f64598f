/*
 * Gives a float pair's text form, its length and the azimuths derived from its components.
 */
#include "core/PointF.h"

#include <cmath>

#include <fmt/format.h>

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

std::string PointF::toString() const {
    return fmt::format("{:f}/{:f}", second, first);
}

float PointF::length() const noexcept {
    return std::sqrt(first * first + second * second);
}

int PointF::azimuthUnits() const noexcept {
    const float angle = std::atan2(first, second);
    if (std::isnan(angle)) {
        return 0;
    }
    const long units = std::lround(angle * 16384.0f / (2.0f * kPi));
    // 20480 is a full turn plus a quarter, which keeps the dividend positive: north gives -4096 +
    // 20480 = 16384, hence 0.
    return static_cast<int>((units + 20480) % 0x4000);
}

float PointF::azimuth() const noexcept {
    return std::atan2(first, second) + kPi / 2.0f;
}
