/*
 * Computes how far value lies from lower to upper: linearly for base 1, exponentially otherwise.
 * Nothing is clamped, so values outside the range give factors outside 0 to 1.
 */
#include "map/util/UnitBezier.h"

namespace map::util {

float interpolationFactor(float base, float lower, float upper, float value) {
    const float difference = upper - lower;
    const float progress = value - lower;
    if (difference == 0.0f)
        return 0.0f;
    if (base == 1.0f)
        return progress / difference;
    return static_cast<float>(
        (std::pow(static_cast<double>(base), static_cast<double>(progress)) - 1.0) /
        (std::pow(static_cast<double>(base), static_cast<double>(difference)) - 1.0));
}

}  // namespace map::util
