#pragma once

#include <limits>

/// The engine calls that gestures turn into (the bridge's touch and view
/// calls); coordinates are drawable pixels.
class GestureTarget {
public:
    virtual ~GestureTarget() = default;
    virtual void pinchZoom(double scale, double animationDuration) = 0;
    virtual void rotateView(double radians) = 0;
    virtual void moveViewDirectionByPixel(double deltaX, double deltaY) = 0;
    virtual bool renderer_view_pointInView(double x, double y) = 0;
    virtual void renderer_view_handleTouchBegin(double x, double y) = 0;
    virtual void renderer_view_handleTouchMoved(double x, double y) = 0;
    virtual void renderer_view_handleTouchEnded(double x, double y) = 0;
    virtual void renderer_view_handleTouchLeave(double x, double y) = 0;
    virtual bool camera_mode_active() = 0;
};

/// The gesture canvas: a very large invisible surface in front of the
/// panorama that the pointer pans, zooms and rotates. Once per frame its
/// offset, zoom and gathered rotation become engine calls (`applyToEngine`).
/// A press on one of the engine's own widgets is not the canvas's: it goes
/// to the engine as a touch until the button is released. A press elsewhere
/// is offered to the engine too (a tap on a peak's label selects it): it
/// ends as a touch when released in place, and is cancelled for the engine
/// once the pointer moves further than a few points and the pan begins.
///
/// Desktop mapping: left drag pans; the wheel and Ctrl + left drag zoom;
/// right drag rotates; one finger pans (or touches a widget), two fingers
/// zoom and rotate. Positions are window points; `screenScale` turns them
/// into drawable pixels.
class GestureCanvas {
public:
    static constexpr double kContentSize = 262144.0;
    static constexpr double kNone = std::numeric_limits<double>::infinity();
    /// Points the pointer may move before a press becomes a pan.
    static constexpr double kTapSlop = 6.0;

    enum class Button { Left, Right };

    explicit GestureCanvas(GestureTarget& target) : target_(target) {}

    /// Sets the view size (points) and scale and centres the content, as
    /// the screen's set-up does.
    void setUp(double viewWidth, double viewHeight, double screenScale);
    /// A new size: the next position is a new reference, not a move.
    void resize(double viewWidth, double viewHeight);

    void pointerDown(double x, double y, Button button, bool ctrl);
    void pointerMoved(double x, double y);
    void pointerUp(double x, double y);
    /// The pointer was taken away (window lost focus): a touch is cancelled.
    void pointerCancelled();
    /// Wheel clicks: positive zooms in.
    void wheel(double clicks);
    /// Moves the content by (dx, dy) points as a drag of the pointer does
    /// (the keyboard's arrows).
    void panBy(double dx, double dy);
    /// Two-finger movement: relative change of the fingers' distance and
    /// their turn in radians (SDL's multigesture).
    void multiGesture(double distanceChange, double turnRadians);

    /// The frame's engine calls for the gestures since the last frame.
    void applyToEngine(double drawableWidth, double drawableHeight, bool cameraZooming = false);

    double zoomScale() const { return zoom_; }
    double offsetX() const { return offsetX_; }
    double offsetY() const { return offsetY_; }
    bool touchingEngine() const { return mode_ == Mode::EngineTouch; }
    bool gestureActive() const { return mode_ != Mode::None; }

private:
    enum class Mode { None, EngineTouch, Pan, Pinch, Rotate };
    void rotationChanged(double rotation);

    GestureTarget& target_;
    double width_ = 0, height_ = 0, scale_ = 1;
    double offsetX_ = 0, offsetY_ = 0;
    double zoom_ = 1;
    double rotationGestureValue_ = 0, lastrotation_ = 0, gestureRotation_ = 0;
    double lastX_ = kNone, lastY_ = kNone, lastDisplayRatio_ = 0;
    Mode mode_ = Mode::None;
    double pointerX_ = 0, pointerY_ = 0, startX_ = 0, startY_ = 0;
    bool tapPending_ = false;
};
