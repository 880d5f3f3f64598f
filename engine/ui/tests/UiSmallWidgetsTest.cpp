// Labels, the animated toast, the progress bar, the joystick, the image view,
// the sprite and the grid-point helpers.

#include <gtest/gtest.h>

#include <numbers>

#include "WidgetTestSupport.h"
#include "ui/widgets/UiImageView.h"
#include "ui/widgets/UiJoystick.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressBar.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

using uitest::ScreenMetrics;
using uitest::TestRoot;

// Checks the small widgets by calling them directly and stepping their time with update, mostly in
// fixed frames, so no window is needed. The fading widgets are first put at alpha 0 and then
// shown, and alpha is read at moments chosen between the fade in, the hold and the fade out.
// Others are checked through the state they expose: the fill of the bar, the deflection of the
// joystick, the angle of the sprite. The first and last tests cover plain functions, a font size
// table and grid-point helpers.
TEST(WidgetMetrics, FontSizeTables) {
    struct Case {
        int style;
        float sizes[3];
    } const cases[] = {{1, {12, 12, 14}}, {2, {9, 9, 11}}, {3, {17.5f, 17.5f, 19.5f}},
                       {0, {14.5f, 16.5f, 18.5f}}, {7, {14.5f, 16.5f, 18.5f}}};
    // Styles 0 and 7 have equal rows: a style without sizes of its own gets the general ones,
    // which grow by 2 per setting.
    for (const auto& c : cases)
        for (int setting = 0; setting < 3; ++setting)
            EXPECT_FLOAT_EQ(widgets::fontSizeForStyle(c.style, setting), c.sizes[setting])
                << "style " << c.style << ", setting " << setting;
}

TEST(UiLabel, SameTextKeepsTheRunAndTouchesPassThrough) {
    UiLabel label({0, 0}, UiView::Absolute, {100, 20}, "l", 0, 1);
    label.layout();
    // Clearing the flag first makes sure that a dirty label afterwards is due to setText alone.
    label.clearDirty();
    label.setText("abc");
    EXPECT_TRUE(label.isDirty());
    label.clearDirty();
    label.setText("abc");
    EXPECT_FALSE(label.isDirty());
    // The point lies inside the label, so the refusal comes from the label itself and not from its
    // bounds.
    EXPECT_FALSE(label.hitTest({10, 10}));

    TestRoot root;
    std::vector<std::string> journal;
    auto below = uitest::journalBox(journal, "below", 0, 0, 50);
    root.addView(below);
    root.addView(std::make_shared<UiLabel>(PointF{0, 0}, UiView::Absolute, SizeF{50, 50}, "l", 0, 1));
    EXPECT_TRUE(root.touchBegan({10, 10}));
    // The label was added last and covers the box, yet the box below receives the touch.
    EXPECT_EQ(root.touchCapture(), below);
}

// Frames that take seconds (terrain arriving on a slow display) do not pass
// over a message before it was drawn: it is seen in the frames after.
TEST(UiAnimatedLabel, LongFramesDoNotSkipTheToast) {
    UiAnimatedLabel toast({0, 0}, UiView::Absolute, {100, 20}, "hint", 0, 1);
    toast.fadeTo(false, 0, 0);
    toast.showText("updated", 2.5f, 0.25f);
    toast.update(3.0);
    // The fade in needs a second update here, and it must end at full alpha although the frame is
    // far longer than the fade.
    toast.update(3.0);
    ASSERT_FLOAT_EQ(toast.alpha, 1.0f) << "faded in";
    // These frames add up to 9 s, well over the 2.5 s hold, so a long frame cannot be counted in
    // full against it.
    for (int frame = 0; frame < 3; ++frame) {
        toast.update(3.0);
        EXPECT_FLOAT_EQ(toast.alpha, 1.0f) << "a long frame does not end it at once";
    }
    // Eighty frames of 0.05 s make 4 s, enough for the hold and the fade out once time is counted
    // normally again.
    for (int i = 0; i < 80; ++i)
        toast.update(0.05);
    EXPECT_FLOAT_EQ(toast.alpha, 0.0f) << "gone after its time in ordinary frames";
}

TEST(UiAnimatedLabel, ToastFadesInHoldsAndFadesOut) {
    UiAnimatedLabel toast({0, 0}, UiView::Absolute, {100, 20}, "hint", 0, 1);
    toast.fadeTo(false, 0, 0);
    toast.showText("hello", 3.0f, 0.25f);
    EXPECT_EQ(toast.text, "hello");
    double t = 0;
    const double dt = 0.05;
    // The lambda carries t on between calls, so its argument is the time since showText and not a
    // length.
    auto run = [&](double until) {
        while (t < until - 1e-9) {
            toast.update(dt);
            t += dt;
        }
    };
    run(0.35);
    EXPECT_FLOAT_EQ(toast.alpha, 1.0f) << "faded in";
    // The hold starts after the 0.25 s fade in: 3.25 s have been used up here and the toast is
    // still at full alpha.
    run(3.3);
    EXPECT_FLOAT_EQ(toast.alpha, 1.0f) << "held";
    run(3.6);
    EXPECT_GT(toast.alpha, 0.0f);
    EXPECT_LT(toast.alpha, 1.0f);
    run(4.0);
    EXPECT_FLOAT_EQ(toast.alpha, 0.0f);

    // A new toast while the last one fades out restarts the hold.
    toast.fadeTo(false, 0.5f, 0);
    toast.showText("again", 3.0f, 0.25f);
    // Half a second would have let the earlier fade out take effect; full alpha shows that the new
    // toast replaced it.
    for (int i = 0; i < 10; ++i)
        toast.update(0.05);
    EXPECT_FLOAT_EQ(toast.alpha, 1.0f);
    toast.hide(0.2f);
    // Hiding by hand also cancels the scheduled fade out and the waiting state, so nothing left
    // over acts on the label later.
    EXPECT_FALSE(toast.outFade.isActive());
    EXPECT_FALSE(toast.waitingForShow);
}

TEST(UiProgressBar, RisesAnimatedAndFallsAtOnce) {
    UiProgressBar bar({0, 0}, UiView::Absolute, {100, 10}, "progress");
    bar.setProgress(0.5f);
    EXPECT_TRUE(bar.isAnimating());
    bar.update(0.016);
    // The first update just starts the animation and the second, longer than its 0.01 s, completes
    // it.
    bar.update(0.016);
    EXPECT_FLOAT_EQ(linearValue(bar.fill), 0.5f);
    EXPECT_FALSE(bar.isAnimating());
    bar.setProgress(0.3f);
    EXPECT_FLOAT_EQ(linearValue(bar.fill), 0.3f) << "falling values jump";
    EXPECT_FALSE(bar.isAnimating());
    bar.setProgress(0.8f);
    EXPECT_TRUE(bar.isAnimating());
    bar.update(0.016);
    EXPECT_FLOAT_EQ(linearValue(bar.fill), 0.3f) << "the start frame does not move";
    bar.update(0.016);
    EXPECT_FLOAT_EQ(linearValue(bar.fill), 0.8f) << "0.01 s later it is full";

    bar.fadeTo(false, 0, 0);
    bar.show(0.2f);
    // Showing a hidden bar drops both the target and the fill, so an old value is never seen
    // running back to zero.
    EXPECT_FLOAT_EQ(bar.target, 0.0f) << "shown from hidden: empty again";
    EXPECT_FLOAT_EQ(linearValue(bar.fill), 0.0f);
}

TEST(UiJoystick, DeflectionWithDeadZone) {
    UiJoystick pad({0, 0}, UiView::Absolute, {200, 100}, "joystick");
    pad.layout();  // centre (50, 100)
    struct Case {
        PointF touch;
        float horizontal, vertical;
    } const cases[] = {
        {{50, 90}, 0.0f, 0.0f},      // 0.05·w left: inside the dead zone
        {{50, 0}, 0.9f, 0.0f},       // left edge
        {{0, 100}, 0.0f, 0.9f},      // top edge
        {{100, 200}, -0.9f, -0.9f},  // bottom-right corner
        {{50, 50}, 0.4f, 0.0f},
    };
    // The offset from the centre is taken as a share of the side, doubled and reduced by 0.1, with
    // left and up positive. A touch at 50 is 50 pixels left of 100, a share of 0.25, which gives 2
    // × 0.25 − 0.1 = 0.4; an edge gives 0.9, and a share of 0.05 gives 0.
    for (const auto& c : cases) {
        ASSERT_TRUE(pad.touchDown(c.touch));
        EXPECT_NEAR(pad.deflection[0], c.horizontal, 1e-6);
        EXPECT_NEAR(pad.deflection[1], c.vertical, 1e-6);
        pad.touchUp(c.touch);
        // Letting go returns the stick to exactly zero, so this check needs no tolerance.
        EXPECT_EQ(pad.deflection, (std::array<float, 2>{0, 0}));
    }
}

TEST(UiImageView, ShowImageHoldsThenFadesOut) {
    UiImageView image({0, 0}, UiView::Absolute, {100, 100}, "image");
    image.fadeTo(false, 0, 0);
    image.showImage("", 2.0f, 0.25f);
    double t = 0;
    while (t < 2.3) {
        image.update(0.05);
        t += 0.05;
    }
    // By now the 0.25 s fade in and the 2 s hold are just over, and the fade out has not yet
    // lowered the alpha.
    EXPECT_FLOAT_EQ(image.alpha, 1.0f);
    while (t < 2.9) {
        image.update(0.05);
        t += 0.05;
    }
    EXPECT_FLOAT_EQ(image.alpha, 0.0f);
}

TEST(UiSprite, SpinsAtOneAndAHalfRadiansPerSecond) {
    UiSprite sprite({0, 0}, UiView::Absolute, {10, 10}, "spinner");
    EXPECT_EQ(sprite.spriteName, "spinner");
    sprite.rotating = true;
    for (int i = 0; i < 10; ++i)
        sprite.update(0.5);
    // Ten frames of 0.5 s at 1.5 rad/s make 7.5 rad, which is kept within one turn as about 1.217.
    EXPECT_NEAR(sprite.angle, std::fmod(7.5, 2 * std::numbers::pi), 1e-4);
    sprite.show(0.1f);
    EXPECT_EQ(sprite.angle, 0.0f);
}

TEST(GridPoint, Helpers) {
    // The second coordinate is written first.
    EXPECT_EQ(formatGridIndex({3, 7}), "7/3");
    EXPECT_EQ(manhattanLength({-3, 4}), 7);
    EXPECT_FLOAT_EQ(gridPointLength({-3, 4}), 5.0f);
}

}  // namespace
