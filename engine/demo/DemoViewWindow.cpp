/*
 * Sets the zoom and centre offset of a panorama camera, at once or over time. A setter given a
 * positive time only starts an animation, and `step` has to be called every frame to carry it to
 * the camera. Both ways end in the same apply functions, which keep the offset within the room the
 * zoom leaves.
 */
#include "demo/DemoViewWindow.h"

#include <algorithm>

#include "render/PanoramaCamera.h"

float DemoViewWindow::zoomOf(const PanoramaCamera& camera) {
    return camera.zoomScale().y;
}

bool DemoViewWindow::applyZoom(PanoramaCamera& camera, float zoom) {
    if (zoomOf(camera) == zoom && camera.zoomScale().x == zoom)
        return false;
    camera.setZoomScale(Vec2f(zoom, zoom));
    // A narrower window leaves less room to move its centre.
    applyCenterOffset(camera, camera.centerOffset());
    return true;
}

bool DemoViewWindow::applyCenterOffset(PanoramaCamera& camera, Vec2f requested) {
    const Vec2f zoom = camera.zoomScale();
    // A zoom of 0.5 allows offsets from -0.25 to 0.25; at 1 or above the centre cannot move.
    const float lx = std::max(0.0f, (1.0f - zoom.x) / 2.0f);
    const float ly = std::max(0.0f, (1.0f - zoom.y) / 2.0f);
    const Vec2f offset(std::clamp(requested.x, -lx, lx), std::clamp(requested.y, -ly, ly));
    if (offset == camera.centerOffset())
        return false;
    camera.setCenterOffset(offset);
    return true;
}

void DemoViewWindow::setZoom(PanoramaCamera& camera, float zoom, float seconds) {
    const float target = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (target == zoomOf(camera))
        return;
    if (seconds > 0.0f) {
        zoom_.start(zoomOf(camera), target, seconds);
        return;
    }
    // A running animation would overwrite the new value at the next `step`.
    zoom_.stop();
    applyZoom(camera, target);
}

void DemoViewWindow::setCenterOffset(PanoramaCamera& camera, Vec2f offset, float seconds) {
    if (seconds > 0.0f) {
        offset_.start(camera.centerOffset(), offset, seconds);
        return;
    }
    offset_.stop();
    applyCenterOffset(camera, offset);
}

void DemoViewWindow::step(PanoramaCamera& camera, float seconds,
                          const std::function<void()>& redraw) {
    bool changed = false;
    // Zoom goes first, so that the offset is limited by this frame's zoom.
    if (zoom_.step(seconds))
        changed |= applyZoom(camera, zoom_.value());
    if (offset_.step(seconds))
        changed |= applyCenterOffset(camera, offset_.value());
    if (changed && redraw)
        redraw();
}
