#pragma once

#include <functional>

#include "core/TimedAnimation.h"
#include "core/VectorTypes.h"

class PanoramaCamera;

/// Zoom and centre offset of a panorama whose renderer has no background
/// image of its own to zoom into (the live screen): the visible window of
/// the camera, moved at once or glided with the engine's eased animation.
/// The camera holds the values; this holds only the running movements, so
/// it may serve whichever screen is active.
class DemoViewWindow {
public:
    static constexpr float kMinZoom = 0.2f;
    static constexpr float kMaxZoom = 1.0f;

    /// Zoom clamped to 0.2..1 (the visible fraction of the full view);
    /// nothing when it is the current zoom. Not positive seconds apply at once.
    void setZoom(PanoramaCamera& camera, float zoom, float seconds);
    /// Centre of the window in fractions of the full view, kept inside it.
    /// Not positive seconds apply at once and stop a running glide.
    void setCenterOffset(PanoramaCamera& camera, Vec2f offset, float seconds);
    /// One frame of both movements; `redraw` is called when the view changed.
    void step(PanoramaCamera& camera, float seconds, const std::function<void()>& redraw);

    static float zoomOf(const PanoramaCamera& camera);

    const TimedAnimation<float>& zoomAnimation() const noexcept { return zoom_; }
    const TimedAnimation<Vec2f>& centerOffsetAnimation() const noexcept { return offset_; }

private:
    static bool applyZoom(PanoramaCamera& camera, float zoom);
    static bool applyCenterOffset(PanoramaCamera& camera, Vec2f requested);

    TimedAnimation<float> zoom_{"zoom"};
    TimedAnimation<Vec2f> offset_{"centerOffset"};
};
