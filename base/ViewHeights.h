#pragma once

#include <cmath>
#include <optional>

/// The heights a viewpoint carries, in metres, as the elevation-offset
/// control keeps the eye: an offset above the terrain of at most 20000 m and
/// a ground elevation within ±20000 m. Links, stored viewpoints and the
/// "viewpoint changed" text all read their heights through these, so that
/// whatever a viewpoint writes reads back.
namespace viewheights {

constexpr float kMinOffset = 2.0f;
constexpr float kMaxOffset = 20000.0f;
constexpr float kMaxElevation = 20000.0f;

/// An offset read from outside: at most kMaxOffset (a higher one is taken as
/// the highest, as the control does); none when it is no finite number. No
/// minimum here: the renderer raises the eye to kMinOffset.
inline std::optional<float> offset(double metres) {
    if (!std::isfinite(metres))
        return std::nullopt;
    return static_cast<float>(std::fmin(metres, static_cast<double>(kMaxOffset)));
}

/// An elevation read from outside: none beyond ±kMaxElevation (no ground
/// lies there) or when it is no finite number.
inline std::optional<float> elevation(double metres) {
    if (!(std::fabs(metres) <= static_cast<double>(kMaxElevation)))
        return std::nullopt;
    return static_cast<float>(metres);
}

}  // namespace viewheights
