/*
 * Feeds pointer, wheel, key and two-finger input to a GestureCanvas and compares, as strings, the
 * calls its target receives. Input is in points and the engine is called in pixels, twice as many
 * at the scale of 2 used here. Touches reach the target at once, while pans, zooms and turns
 * gather in the canvas until applyToEngine hands them over as one frame's change. The first
 * applyToEngine only takes a reference position, so the tests call frame() once before the input
 * they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shell/GestureCanvas.h"

namespace {

struct RecordingTarget : GestureTarget {
    std::vector<std::string> calls;
    double widgetTop = 1e9;  // y (pixels) below which the engine has widgets
    bool cameraMode = false;
    // %g keeps six significant digits, so small floating-point errors vanish and a result can be
    // compared as text such as "0.5".
    static std::string n(double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    void pinchZoom(double s, double d) override { calls.push_back("pinchZoom " + n(s) + " " + n(d)); }
    void rotateView(double r) override { calls.push_back("rotateView " + n(r)); }
    void moveViewDirectionByPixel(double x, double y) override {
        calls.push_back("move " + n(x) + " " + n(y));
    }
    // With widgetTop at its default of 1e9 no press in these tests lands on a widget, so the
    // canvas handles it; a test lowers the value to get widgets.
    bool renderer_view_pointInView(double, double y) override { return y >= widgetTop; }
    void renderer_view_handleTouchBegin(double x, double y) override { calls.push_back("begin " + n(x) + " " + n(y)); }
    void renderer_view_handleTouchMoved(double x, double y) override { calls.push_back("moved " + n(x) + " " + n(y)); }
    void renderer_view_handleTouchEnded(double x, double y) override { calls.push_back("ended " + n(x) + " " + n(y)); }
    void renderer_view_handleTouchLeave(double x, double y) override { calls.push_back("leave " + n(x) + " " + n(y)); }
    bool camera_mode_active() override { return cameraMode; }
};

class Gestures : public ::testing::Test {
protected:
    Gestures() : canvas(target) { canvas.setUp(640, 360, 2.0); }
    // Clears the list first, so the answer holds only what applyToEngine caused. Touches sent by
    // earlier input must be checked before calling this, or they are lost.
    std::vector<std::string> frame() {
        target.calls.clear();
        canvas.applyToEngine(1280, 720);
        return target.calls;
    }
    RecordingTarget target;
    GestureCanvas canvas;
};

TEST_F(Gestures, TheFirstFrameOnlyTakesTheReference) {
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(frame().empty());
}

TEST_F(Gestures, DragPansByTheMovementInPixels) {
    frame();
    canvas.pointerDown(100, 100, GestureCanvas::Button::Left, false);
    canvas.pointerMoved(102, 99);  // within the slop: still a tap
    canvas.pointerMoved(130, 90);
    canvas.pointerUp(130, 90);
    // The engine was offered the press and had it cancelled when the pan
    // began.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"begin 200 200", "leave 260 180"}));
    // The content follows the pointer: the offset moves 30 points left and
    // 10 down, which the engine gets in pixels (scale 2).
    EXPECT_EQ(frame(), std::vector<std::string>{"move -60 20"});
}

TEST_F(Gestures, KeyPansMoveTheViewAsTheSameDragDoes) {
    frame();
    // The arrows' pan: 30 points right and 10 up, no touch offered.
    canvas.panBy(30, -10);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(frame(), std::vector<std::string>{"move -60 20"});
    canvas.panBy(0, 60);
    canvas.panBy(0, -60);
    EXPECT_TRUE(frame().empty());
    // Keys zoom as the wheel does.
    canvas.wheel(1);
    // One step up and one step down within a frame cancel out, so no pinchZoom is sent.
    canvas.wheel(-1);
    EXPECT_TRUE(frame().empty());
}

TEST_F(Gestures, ATapInPlaceReachesTheEngineAsATouch) {
    frame();
    canvas.pointerDown(300, 40, GestureCanvas::Button::Left, false);
    canvas.pointerMoved(303, 42);
    canvas.pointerUp(303, 42);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"begin 600 80", "ended 606 84"}));
    EXPECT_TRUE(frame().empty());  // no pan
}

TEST_F(Gestures, APinchEndingAtZoomTwoGivesOneCallWithAHalf) {
    frame();
    canvas.wheel(1);
    canvas.wheel(1);
    // Each wheel step multiplies the zoom by 1.1, and two give 1.21. The drag then goes up by 200
    // * ln(2 / 1.21), about 100.5 points, which is the factor that brings the zoom to exactly 2.
    ASSERT_NEAR(canvas.zoomScale(), 1.21, 1e-12);
    canvas.pointerDown(10, 300, GestureCanvas::Button::Left, true);
    canvas.pointerMoved(10, 300 - 200 * std::log(2.0 / 1.21));
    // The release lies further up than the last move and must not zoom further. The engine gets
    // the reciprocal of the zoom, 1 / 2 = 0.5, and the canvas then returns to a zoom of 1.
    canvas.pointerUp(10, 100);
    EXPECT_EQ(frame(), std::vector<std::string>{"pinchZoom 0.5 0"});
    EXPECT_DOUBLE_EQ(canvas.zoomScale(), 1.0);
    EXPECT_TRUE(frame().empty());
}

TEST_F(Gestures, TwoRotationReportsInOneFrameAreSummed) {
    frame();
    canvas.pointerDown(100, 100, GestureCanvas::Button::Right, false);
    canvas.pointerMoved(130, 100);
    canvas.pointerMoved(160, 100);
    canvas.pointerUp(160, 100);
    // 60 points at 300 points a radian, against the gesture's turn.
    EXPECT_EQ(frame(), std::vector<std::string>{"rotateView -0.2"});
    EXPECT_TRUE(frame().empty());
}

TEST_F(Gestures, AResizeMakesTheNextPositionANewReference) {
    frame();
    canvas.resize(800, 360);
    EXPECT_TRUE(frame().empty());
    canvas.pointerDown(0, 0, GestureCanvas::Button::Left, false);
    canvas.pointerMoved(0, 20);
    target.calls.clear();
    // The 20-point drag is still pending when the frame goes from 1280x720 to 1600x720. It is
    // dropped, since a position taken at one aspect ratio cannot be compared with one at another.
    canvas.applyToEngine(1600, 720);  // a new aspect ratio: again no move
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(Gestures, APanWhilePinchingInCameraModeMovesNothingButIsRecorded) {
    frame();
    target.cameraMode = true;
    canvas.pointerDown(100, 100, GestureCanvas::Button::Left, false);
    canvas.pointerMoved(110, 100);
    canvas.wheel(1);
    target.calls.clear();
    const auto calls = frame();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("pinchZoom", 0), 0u);
    // The first 10 points were held back during the zoom but recorded, so this frame sends only
    // the step from 110 to 120: 10 points, or -20 pixels. Without the record it would be -40.
    canvas.pointerMoved(120, 100);
    EXPECT_EQ(frame(), std::vector<std::string>{"move -20 0"});  // from the recorded position
}

TEST_F(Gestures, PressesOnEngineWidgetsGoToTheEngineInPixels) {
    // This limit is in pixels while presses are in points: y = 310 becomes 620, which is below the
    // edge at 600 and so on a widget.
    target.widgetTop = 600;
    frame();
    canvas.pointerDown(320, 310, GestureCanvas::Button::Left, false);
    canvas.pointerMoved(330, 312);
    canvas.pointerUp(330, 312);
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"begin 640 620", "moved 660 624", "ended 660 624"}));
    EXPECT_TRUE(frame().empty());  // the canvas did not move
    canvas.pointerDown(320, 310, GestureCanvas::Button::Left, false);
    target.calls.clear();
    // A cancelled press ends with "leave" at its last position and not with "ended", so the widget
    // does not take it for a completed touch.
    canvas.pointerCancelled();
    EXPECT_EQ(target.calls, std::vector<std::string>{"leave 640 620"});
}

TEST_F(Gestures, TwoFingersZoomAndRotateTogether) {
    frame();
    // Both reports fall into one frame: the turns add up to 0.2 in a single call, and the second
    // report's zero leaves the zoom of the first unchanged.
    canvas.multiGesture(0.25, 0.1);
    canvas.multiGesture(0.0, 0.1);
    const auto calls = frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"pinchZoom 0.5 0", "rotateView 0.2"}));
}

}  // namespace
