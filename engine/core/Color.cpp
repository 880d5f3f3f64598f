#include "core/Color.h"

#include <cmath>
#include <numbers>

Color Color::fromHue(float angle) noexcept {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;
    const float s = std::fmod(angle, kTwoPi) * 3.0f / kTwoPi;
    if (s <= 1.0f) {
        return {std::sin(s * kQuarter), 0.0f, std::cos(s * kQuarter), 1.0f};
    }
    if (s <= 2.0f) {
        return {std::cos((s - 1.0f) * kQuarter), std::sin((s - 1.0f) * kQuarter), 0.0f, 1.0f};
    }
    return {0.0f, std::cos((s - 2.0f) * kQuarter), std::sin((s - 2.0f) * kQuarter), 1.0f};
}
