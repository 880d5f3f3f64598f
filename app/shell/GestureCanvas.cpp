#include "shell/GestureCanvas.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinZoom = 0.01, kMaxZoom = 10.0;
/// Points of Ctrl-drag for a zoom of e (about 2.7 times).
constexpr double kPinchPoints = 200.0;
/// Points of right-drag for one radian of rotation.
constexpr double kRotatePoints = 300.0;
constexpr double kWheelStep = 1.1;
}  // namespace

void GestureCanvas::setUp(double viewWidth, double viewHeight, double screenScale) {
    width_ = viewWidth;
    height_ = viewHeight;
    scale_ = screenScale > 0 ? screenScale : 1.0;
    zoom_ = 1.0;
    offsetX_ = kContentSize / 2;
    offsetY_ = (kContentSize - viewHeight) / 2;
    lastX_ = lastY_ = kNone;
}

void GestureCanvas::resize(double viewWidth, double viewHeight) {
    width_ = viewWidth;
    height_ = viewHeight;
    lastX_ = lastY_ = kNone;
}

void GestureCanvas::pointerDown(double x, double y, Button button, bool ctrl) {
    pointerX_ = startX_ = x;
    pointerY_ = startY_ = y;
    if (mode_ != Mode::None)
        return;
    if (target_.renderer_view_pointInView(x * scale_, y * scale_)) {
        mode_ = Mode::EngineTouch;
        target_.renderer_view_handleTouchBegin(x * scale_, y * scale_);
        return;
    }
    if (button == Button::Right) {
        mode_ = Mode::Rotate;
        gestureRotation_ = 0;
        lastrotation_ = 0;  // the gesture began
    } else if (ctrl) {
        mode_ = Mode::Pinch;
    } else {
        mode_ = Mode::Pan;
        tapPending_ = true;
        target_.renderer_view_handleTouchBegin(x * scale_, y * scale_);
    }
}

void GestureCanvas::pointerMoved(double x, double y) {
    const double dx = x - pointerX_, dy = y - pointerY_;
    pointerX_ = x;
    pointerY_ = y;
    switch (mode_) {
    case Mode::EngineTouch:
        target_.renderer_view_handleTouchMoved(x * scale_, y * scale_);
        break;
    case Mode::Pan:
        if (tapPending_) {
            if (std::hypot(x - startX_, y - startY_) <= kTapSlop)
                break;
            // The pan begins: the engine's touch is cancelled, and the pan
            // takes the whole way from the press.
            tapPending_ = false;
            target_.renderer_view_handleTouchLeave(x * scale_, y * scale_);
            offsetX_ = std::clamp(offsetX_ - (x - startX_) + dx, 0.0, kContentSize - width_);
            offsetY_ = std::clamp(offsetY_ - (y - startY_) + dy, 0.0, kContentSize - height_);
        }
        // Content follows the pointer, so the offset moves against it; it
        // stays inside the content.
        offsetX_ = std::clamp(offsetX_ - dx, 0.0, kContentSize - width_);
        offsetY_ = std::clamp(offsetY_ - dy, 0.0, kContentSize - height_);
        break;
    case Mode::Pinch:
        zoom_ = std::clamp(zoom_ * std::exp(-dy / kPinchPoints), kMinZoom, kMaxZoom);
        break;
    case Mode::Rotate:
        rotationChanged((x - startX_) / kRotatePoints);
        break;
    case Mode::None:
        break;
    }
}

void GestureCanvas::rotationChanged(double rotation) {
    rotationGestureValue_ += lastrotation_ - rotation;
    lastrotation_ = rotation;
}

void GestureCanvas::pointerUp(double x, double y) {
    if (mode_ == Mode::EngineTouch || tapPending_)
        target_.renderer_view_handleTouchEnded(x * scale_, y * scale_);
    tapPending_ = false;
    mode_ = Mode::None;
}

void GestureCanvas::pointerCancelled() {
    if (mode_ == Mode::EngineTouch || tapPending_)
        target_.renderer_view_handleTouchLeave(pointerX_ * scale_, pointerY_ * scale_);
    tapPending_ = false;
    mode_ = Mode::None;
}

void GestureCanvas::wheel(double clicks) {
    zoom_ = std::clamp(zoom_ * std::pow(kWheelStep, clicks), kMinZoom, kMaxZoom);
}

void GestureCanvas::panBy(double dx, double dy) {
    offsetX_ = std::clamp(offsetX_ - dx, 0.0, kContentSize - width_);
    offsetY_ = std::clamp(offsetY_ - dy, 0.0, kContentSize - height_);
}

void GestureCanvas::multiGesture(double distanceChange, double turnRadians) {
    // A two-finger gesture takes over from the one-finger pan it began as.
    if (mode_ == Mode::EngineTouch || tapPending_)
        target_.renderer_view_handleTouchLeave(pointerX_ * scale_, pointerY_ * scale_);
    tapPending_ = false;
    if (mode_ != Mode::Pinch) {
        mode_ = Mode::Pinch;
        gestureRotation_ = 0;
        lastrotation_ = 0;
    }
    zoom_ = std::clamp(zoom_ * (1.0 + distanceChange * 4.0), kMinZoom, kMaxZoom);
    gestureRotation_ -= turnRadians;
    rotationChanged(gestureRotation_);
}

void GestureCanvas::applyToEngine(double drawableWidth, double drawableHeight, bool cameraZooming) {
    const double zoom = zoom_;
    if (zoom != 1.0) {
        target_.pinchZoom(1.0 / zoom, 0.0);
        zoom_ = 1.0;
    }
    if (rotationGestureValue_ != 0.0) {
        target_.rotateView(rotationGestureValue_);
        rotationGestureValue_ = 0.0;
    }
    // The canvas zooms about its centre, so the centre's content position
    // (the value a scroll view keeps as offset plus half the view, divided
    // by the zoom) does not move with the zoom.
    const double x = scale_ * (offsetX_ + width_ / 2);
    const double y = scale_ * (offsetY_ + (height_ - kContentSize) / 2);
    if (x != lastX_ || y != lastY_) {
        const double ratio = drawableHeight > 0 ? drawableWidth / drawableHeight : 0.0;
        const bool zooming = zoom != 1.0 || cameraZooming;
        if (lastX_ != kNone && lastDisplayRatio_ == ratio &&
            !(target_.camera_mode_active() && zooming))
            target_.moveViewDirectionByPixel(x - lastX_, y - lastY_);
        lastDisplayRatio_ = ratio;
        lastX_ = x;
        lastY_ = y;
    }
}
