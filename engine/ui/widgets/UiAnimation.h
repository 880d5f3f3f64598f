#pragma once

#include "core/ObserverList.h"
#include "core/TimedAnimation.h"

/// The widgets' listener list: callbacks of one argument, called in the order
/// they were added. Empty callbacks are never stored.
template <typename T>
using ListenerList = ObserverList<T>;

/// The animated scalar of the widgets: the engine's eased animation record of
/// one float. Fades, highlights and slides read its cosine-eased `value()`;
/// progress bars, delayed fade-outs and timers read `linearValue`.
using UiAnimation = TimedAnimation<float>;

/// from + (to − from)·progress, without easing.
inline float linearValue(const UiAnimation& animation) noexcept {
    return blendValues(animation.from(), animation.to(), animation.progress());
}
