// The panorama's round controls, pointers and the camera debug map: their
// timelines and what they submit, read back from the recording back end.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "gfx/RecordingBackend.h"
#include "render/PanoramaCamera.h"
#include "ui/data/ThemePalette.h"
#include "ui/overlays/UiCameraView.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/overlays/UiGps.h"
#include "ui/overlays/UiShowMe.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/widgets/UiLabel.h"

namespace {

using uitest::ScreenMetrics;
using uitest::TestWidgetGraphics;
using Draws = std::vector<gfx::recording::RecordedDraw>;

constexpr float kPi = std::numbers::pi_v<float>;
// Step of the simulated clock, in seconds. Timelines advance only by what the tests pass to
// update, so a wait of 0.5 s is 30 updates and no real time is involved.
constexpr double kFrame = 1.0 / 60.0;

// Adds two things to the recording fixture: an atlas with the sprites these controls draw, and
// helpers that render one frame of a widget and decode its recorded draws. A test lays the widget
// out, drives it with touches or updates, then compares its getters with what it submitted. Points
// are pairs with the vertical coordinate first and the horizontal one second, while x() and y()
// read the usual axes of a model matrix.
class PanoramaControls : public uitest::RecordingWidgetTest {
protected:
    // The shutter and GPS tests pass "snapshot" and "gps" as widget names, which are also names of
    // frames here. A control that draws a further sprite needs its frame added to this list before
    // its draws can be counted.
    const char* spriteFrames() const override {
        return R"({"frames": {
            "circle40": {"frame": {"x": 0, "y": 0, "w": 40, "h": 40}},
            "circle40shadow": {"frame": {"x": 0, "y": 40, "w": 30, "h": 30}},
            "circle80": {"frame": {"x": 40, "y": 0, "w": 80, "h": 80}},
            "circle80shadow": {"frame": {"x": 120, "y": 0, "w": 60, "h": 60}},
            "angle": {"frame": {"x": 0, "y": 80, "w": 28, "h": 28}},
            "snapshot": {"frame": {"x": 30, "y": 80, "w": 32, "h": 32}},
            "gps": {"frame": {"x": 62, "y": 80, "w": 32, "h": 32}},
            "show_me_large": {"frame": {"x": 94, "y": 80, "w": 40, "h": 40}},
            "mapmarker": {"frame": {"x": 134, "y": 80, "w": 32, "h": 32}}}})";
    }

    /// Sprites of both passes of one frame, background view then foreground view.
    std::pair<Draws, Draws> spritesOf(UiView& view) {
        // Drawing only submits; gfx::frame() has to close the frame before lastFrame() can return
        // these draws. The lists are handed back as copies, so a test may keep one result while it
        // renders again.
        view.drawSprites(graphics->spriteRenderer, nullptr);
        gfx::frame();
        const auto* frame = gfx::recording::lastFrame();
        // A view that received nothing may be absent from the frame. It is turned into an empty
        // list, so tests can check for "draws nothing" with empty() instead of handling a null
        // pointer.
        auto of = [&](gfx::ViewId id) {
            const auto* v = frame ? frame->findView(id) : nullptr;
            return v ? v->draws : Draws{};
        };
        return {of(view.backgroundViewId), of(view.foregroundViewId)};
    }
    // The model matrix is stored column by column, so elements 12, 13 and 14 hold the translation:
    // the sprite's position in pixels and its depth.
    static float x(const gfx::recording::RecordedDraw& d) { return d.model[12]; }
    static float y(const gfx::recording::RecordedDraw& d) { return d.model[13]; }
    static float z(const gfx::recording::RecordedDraw& d) { return d.model[14]; }
    // Takes the angle from the first column of the matrix, which a positive scale leaves
    // unchanged. The result is in radians and lies between −π and π, so it can only be compared
    // directly with angles below half a turn.
    static float rotation(const gfx::recording::RecordedDraw& d) {
        return std::atan2(d.model[1], d.model[0]);
    }
    // at() throws when the draw set no u_color, so a missing uniform fails the test instead of
    // reading as black.
    static std::vector<float> colour(const gfx::recording::RecordedDraw& d) {
        return d.uniforms.at("u_color");
    }
    // Adding 1/60 repeatedly does not land exactly on the requested time. The 1e-9 margin keeps a
    // sum that falls just short from causing one more frame: 0.75 s gives 45 updates, not 46.
    static void run(UiView& view, double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += kFrame)
            view.update(kFrame);
    }

};

// ---- shutter ----------------------------------------------------------------------------------

TEST_F(PanoramaControls, ShutterIconSwingsThroughZeroAndRestsAt135Degrees) {
    ScreenMetrics metrics(400, 300);
    auto shutter = std::make_shared<UiSnapshotButton>(PointF{0, 0}, UiView::Centre, SizeF{120, 120},
                                                      "snapshot");
    shutter->layout();
    EXPECT_EQ(shutter->iconAngle(), 0) << "before the first swing";
    shutter->startAnimation();
    // The first update after startAnimation() only sets the start of the timeline, so the angle is
    // still that of time 0. The waits below are counted from this tick.
    shutter->update(kFrame);  // the starting tick
    EXPECT_NEAR(shutter->iconAngle(), UiSnapshotButton::kSwing, 1e-5) << "the swing starts at 135°";
    run(*shutter, 0.75);
    EXPECT_NEAR(shutter->iconAngle(), 0, 0.02) << "half way the icon is upright";
    // Now 1.25 s into a swing whose middle is at 0.75 s: the icon has passed upright and is
    // turning away again, but has not reached the resting angle.
    run(*shutter, 0.5);
    const float late = shutter->iconAngle();
    EXPECT_GT(late, 1.0f);
    EXPECT_LT(late, UiSnapshotButton::kSwing);
    // The total of 1.75 s lies past the end of the swing at 1.5 s, so the animation reports
    // Finished and the angle must be the exact end value.
    run(*shutter, 0.5);
    EXPECT_EQ(shutter->turn().state(), UiAnimation::Finished);
    EXPECT_FLOAT_EQ(shutter->iconAngle(), UiSnapshotButton::kSwing) << "rests at 135°";

    // Starting while it runs begins again from the start of the swing.
    shutter->startAnimation();
    shutter->update(kFrame);
    run(*shutter, 0.6);
    // Taken 0.6 s into the second swing, when the icon is well on its way to upright. If the
    // restart were ignored, the next reading would be near this value and not back at 135°, which
    // the last comparison rules out.
    const float midway = shutter->iconAngle();
    shutter->startAnimation();
    shutter->update(kFrame);
    EXPECT_NEAR(shutter->iconAngle(), UiSnapshotButton::kSwing, 1e-5);
    EXPECT_GT(shutter->iconAngle(), midway);
}

TEST_F(PanoramaControls, ShutterDrawsDiscShadowAndTurnedIcon) {
    ScreenMetrics metrics(400, 300);
    auto shutter = std::make_shared<UiSnapshotButton>(PointF{0, 0}, UiView::Centre, SizeF{120, 120},
                                                      "snapshot");
    shutter->layout();
    shutter->startAnimation();
    shutter->update(kFrame);
    run(*shutter, 0.3);
    // The background list is in submission order: index 0 is the disc and 1 to 4 are the shadow
    // corners. The disc sits at the centre of the 400 by 300 screen, and disc and shadow use
    // different depth offsets from the widget's own zIndex.
    const auto [back, front] = spritesOf(*shutter);
    ASSERT_EQ(back.size(), 5u) << "the disc and four shadow corners";
    EXPECT_FLOAT_EQ(x(back[0]), 200);
    EXPECT_FLOAT_EQ(y(back[0]), 150);
    EXPECT_FLOAT_EQ(z(back[0]), shutter->zIndex + 0.01f);
    EXPECT_FLOAT_EQ(z(back[1]), shutter->zIndex + 0.03f);
    EXPECT_NEAR(colour(back[0])[3], 0.95f, 1e-6);
    ASSERT_EQ(front.size(), 1u);
    // Only the size of the turn is compared, so the test does not fix its direction. The check
    // below makes sure that the angle is clearly not zero; otherwise an icon that never turned
    // would pass as well.
    EXPECT_NEAR(std::fabs(rotation(front[0])), shutter->iconAngle(), 1e-4);
    EXPECT_GT(shutter->iconAngle(), 0.1f);
}

// ---- elevation offset ---------------------------------------------------------------------------

TEST_F(PanoramaControls, ElevationOffsetValueFromTheFinger) {
    // Height 400 centred at 500: a quarter of the height is 100 px.
    const struct {
        float finger, value;
    } cases[] = {
        {500, 0},     {490, 0},     {510, 0},     // within 2.5 % of the height: dead zone
        {489, 0.01f}, {450, 0.4f},  {400, 0.9f},  // above the centre: positive
        {300, 0.9f},  {550, -0.4f}, {600, -0.9f}, {900, -0.9f},
    };
    // The table follows from three steps: limit the distance to a quarter of the height, divide by
    // that quarter, then take off the dead zone's 0.1. A finger at 450 gives 50 / 100 − 0.1 = 0.4.
    // One at 300 is limited to 100 px and gives 0.9, the most a finger can reach. Subtracting the
    // dead zone keeps the value continuous at its edge: 11 px gives 0.01.
    for (const auto& c : cases)
        EXPECT_NEAR(UiElevationOffset::valueAt(500, c.finger, 400), c.value, 1e-5) << c.finger;
    // The distance is measured relative to the height, so a height of zero needs its own answer;
    // it must be 0 and not a division by zero.
    EXPECT_EQ(UiElevationOffset::valueAt(500, 100, 0), 0) << "no height, no value";
}

// Follows one full cycle: touch, drag, hold, release, collapse. The value and the length have
// separate timing: the value reacts to the finger at once, while the length runs on its own
// timeline and needs updates.
TEST_F(PanoramaControls, ElevationOffsetTouchExpandsReleaseZeroesAndCollapsesLater) {
    ScreenMetrics metrics(400, 800);
    const float b = 80;
    auto control = std::make_shared<UiElevationOffset>(PointF{0, 0}, UiView::Centre,
                                                       SizeF{120, 4 * b}, "elevationoffset", b);
    control->layout();
    const PointF c = control->frame.centre();
    EXPECT_FLOAT_EQ(control->bodyLength(), 1.5f * b) << "collapsed";

    // The frame is 320 px high, so a finger 100 px above the centre is past the quarter of 80 px
    // and gives the limit 0.9. It is also outside the collapsed body, which reaches only 60 px up,
    // so the whole frame has to accept the touch.
    ASSERT_TRUE(control->touchDown({c.first - 100, c.second}));
    EXPECT_NEAR(control->value(), 0.9f, 1e-6) << "a quarter of the height above";
    // 40 px below the centre is half of the 80 px quarter: 0.5 less the dead zone's 0.1, negative
    // because it is below.
    control->touchMove({c.first + 40, c.second});
    EXPECT_NEAR(control->value(), -0.4f, 1e-5);
    run(*control, 0.25);
    EXPECT_EQ(control->expansion(), 1.0f) << "grown in 0.2 s";
    EXPECT_FLOAT_EQ(control->bodyLength(), 4 * b);
    // Longer than the 2.5 s after which a released control has collapsed, so this shows that the
    // countdown does not run while a finger is down.
    run(*control, 3);
    EXPECT_EQ(control->expansion(), 1.0f) << "stays grown while held";

    control->touchUp({c.first + 40, c.second});
    EXPECT_EQ(control->value(), 0) << "released: back to 0 at once";
    // The three waits add up from the release: 0.95 s is still inside the hold, 1.7 s is in the
    // middle of the shrinking, and 2.6 s is just after its end. The hold reads 0.99 and not 1,
    // because the collapse timeline is already running.
    run(*control, 0.95);
    EXPECT_NEAR(control->expansion(), 0.99f, 1e-6) << "full length for a second";
    run(*control, 0.75);
    EXPECT_GT(control->expansion(), 0.2f);
    EXPECT_LT(control->expansion(), 0.8f);
    run(*control, 0.9);
    EXPECT_EQ(control->expansion(), 0) << "collapsed 2.5 s after release";

    // A release outside also zeroes the value.
    control->touchDown({c.first - 60, c.second});
    EXPECT_GT(control->value(), 0);
    control->touchUp({c.first - 1000, c.second});
    EXPECT_EQ(control->value(), 0);
    // Demo mode drives it directly, clamped.
    control->setValue(3);
    EXPECT_EQ(control->value(), 1);
    control->reset();
    EXPECT_EQ(control->value(), 0);
}

TEST_F(PanoramaControls, ElevationOffsetChevronsFollowTheValueAndSpread) {
    ScreenMetrics metrics(400, 800, 2.0f);
    const float b = 80, h = 320, d = 2;
    auto control = std::make_shared<UiElevationOffset>(PointF{0, 0}, UiView::Centre, SizeF{120, h},
                                                       "elevationoffset", b);
    control->layout();
    const float cv = control->frame.centre().first;
    // Renders a frame and returns the vertical positions of the two chevrons, upper one first. The
    // count is checked with EXPECT because ASSERT cannot be used in a lambda that returns a value;
    // at() then throws if a sprite is missing.
    auto chevrons = [&] {
        const auto front = spritesOf(*control).second;
        EXPECT_EQ(front.size(), 2u);
        return std::pair{y(front.at(0)), y(front.at(1))};
    };
    auto [up, down] = chevrons();
    EXPECT_FLOAT_EQ(up, cv - 14 * d);
    EXPECT_FLOAT_EQ(down, cv + 14 * d);
    // At density 2 a value of 0.5 moves both chevrons by 15.18 × 2 × 0.5 = 15.18 px. Their
    // distance from each other stays at 56 px, so the value shifts the pair and only the expansion
    // spreads it.
    control->setValue(0.5f);
    std::tie(up, down) = chevrons();
    EXPECT_FLOAT_EQ(up, cv - 14 * d - 15.18f * d * 0.5f) << "both move up with a positive value";
    EXPECT_FLOAT_EQ(down, cv + 14 * d - 15.18f * d * 0.5f);
    // The value goes back to 0 first, so that any movement measured below comes from the expansion
    // alone.
    control->setValue(0);
    control->expand();
    run(*control, 0.3);
    // Without a finger the collapse is due at once: it holds 0.99 for a second.
    const float a = control->expansion();
    EXPECT_NEAR(a, 0.99f, 1e-6);
    std::tie(up, down) = chevrons();
    // With these sizes the spread is ((320 − 120) / 2 − 28) × 0.66 = 47.52 px at full length. It
    // is scaled by the expansion of 0.99, so each chevron moves about 47 px outwards.
    const float spread = ((h - 1.5f * b) / 2 - 14 * d) * 0.66f;
    EXPECT_FLOAT_EQ(up, cv - 14 * d - spread * a);
    EXPECT_FLOAT_EQ(down, cv + 14 * d + spread * a);
    const auto front = spritesOf(*control).second;
    EXPECT_NEAR(rotation(front[0]), -kPi / 2, 1e-5) << "the upper one points up";
    EXPECT_NEAR(rotation(front[1]), kPi / 2, 1e-5);
}

// ---- GPS ----------------------------------------------------------------------------------------

TEST_F(PanoramaControls, GpsButtonLooksAndTurnsByPositioning) {
    ScreenMetrics metrics(400, 300);
    auto gps = std::make_shared<UiGpsButton>(PointF{0, 0}, UiView::Centre, SizeF{120, 120}, "gps");
    gps->layout();
    const Color accentBack = themePalette().accentBackground;
    // Rendered before any positioning state is set, so this is the idle look: a disc with four
    // shadow corners behind an icon that is not turned.
    auto [back, front] = spritesOf(*gps);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_NEAR(colour(back[0])[0], themePalette().controlBackground.r, 1e-6)
        << "idle: control colour";
    EXPECT_NEAR(colour(back[0])[3], 0.95f, 1e-6);
    EXPECT_EQ(rotation(front.at(0)), 0);

    gps->setPositioning(UiGpsButton::Searching);
    // The first update starts the turning and the half second after it makes the angle large
    // enough to measure. The recorded rotation is compared with its sign, which works only while
    // the angle is below π.
    gps->update(kFrame);
    run(*gps, 0.5);
    std::tie(back, front) = spritesOf(*gps);
    EXPECT_NEAR(colour(back[0])[0], accentBack.r, 1e-6) << "searching: accent background";
    EXPECT_NEAR(colour(back[0])[2], accentBack.b, 1e-6);
    EXPECT_NEAR(colour(front[0])[2], themePalette().accent.b, 1e-6) << "icon in the accent colour";
    EXPECT_NEAR(rotation(front[0]), gps->iconAngle(), 1e-4) << "the turning icon";
    EXPECT_GT(gps->iconAngle(), 0.5f);
}

TEST_F(PanoramaControls, GpsGroupKeepsButtonAndToastInsideItself) {
    ScreenMetrics metrics(400, 800, 2.0f);
    const float f = 12 * 2;
    // The group is higher than the button by 1.2 toast heights. With a toast of 12 points at
    // density 2 that is 28.8 px, so the group measures 120 by 148.8 px and its top is at 780 −
    // 148.8 = 631.2.
    const float w = 120;
    auto group =
        std::make_shared<UiGps>(PointF{20, 20}, UiView::BottomRight, SizeF{w, w + 1.2f * f}, "gps");
    group->layout();
    ASSERT_EQ(group->children.size(), 2u);
    EXPECT_EQ(group->button()->name, "gps");
    EXPECT_EQ(group->accuracyLabel()->name, "gpsaccuaracy");
    EXPECT_FLOAT_EQ(UiGps::toastHeight(), f);
    const RectF& g = group->frame;
    EXPECT_FLOAT_EQ(g.right(), 380);
    EXPECT_FLOAT_EQ(g.bottom(), 780);
    const RectF& button = group->button()->frame;
    EXPECT_FLOAT_EQ(button.right(), g.right());
    EXPECT_FLOAT_EQ(button.bottom(), g.bottom());
    EXPECT_FLOAT_EQ(button.size().width, w);
    EXPECT_FLOAT_EQ(button.size().height, w);
    const RectF& toast = group->accuracyLabel()->frame;
    // This puts the toast's lower edge at 631.2 + 36 = 667.2, slightly past the button's top at
    // 660. The two frames therefore overlap by 7.2 px, and the next check compares the toast's
    // centre, not its lower edge, with the button.
    EXPECT_FLOAT_EQ(toast.bottom(), g.top() + 1.5f * f) << "above the button";
    EXPECT_LT(toast.centre().first, button.top()) << "the toast stands above the disc";
    EXPECT_GE(toast.top(), g.top());
    // A tap on the button reaches it through the group.
    EXPECT_TRUE(group->touchDown(button.centre()));
    EXPECT_EQ(group->capturedChild, group->button());
}

// ---- show-me pointer ----------------------------------------------------------------------------

TEST_F(PanoramaControls, ShowMeTextAndArrowFollowTheOffsets) {
    ScreenMetrics metrics(400, 400);
    auto pointer =
        std::make_shared<UiShowMe>(PointF{0, 0}, UiView::Centre, SizeF{100, 160}, "showme");
    pointer->layout();
    pointer->setTarget(1.0f, 0.0f, 500.0f);
    EXPECT_EQ(pointer->targetDistance(), 1) << "a distance of 0 is stored as 1";
    pointer->setTarget(1.0f, 10000.0f, 500.0f);
    // The arrow circles the centre at a radius equal to the widget's height less its width, here
    // 60 px.
    const float r = 160 - 100;
    const struct {
        float viewAzimuth;
        const char* text;
        float arrowX, arrowY;  // relative to the centre, for a level line of sight
    } cases[] = {
        {1.0f, "0°", 0, -r},            // straight ahead: arrow upright above
        {1.0f + kPi / 2, "90°", r, 0},  // the peak to the left: offset +90°
        {1.0f - kPi / 2, "90°", -r, 0},
        {1.0f + kPi - 1e-4f, "180°", r, 0},  // behind the observer, level: sideways
        {1.0f - kPi + 1e-4f, "180°", -r, 0},
        {1.0f + 2 * kPi + 0.5f, "29°", 0, 0},  // wrapped into (−π, π]
    };
    for (const auto& c : cases) {
        // Eye at the peak's height: the line of sight is level.
        pointer->update(c.viewAzimuth, 0.0f, 500.0f, 1.0f);
        EXPECT_EQ(pointer->textLabel()->text, c.text) << c.viewAzimuth;
        // The range is open at −π and closed at π, so a target exactly behind has one offset and
        // not two.
        EXPECT_LE(pointer->azimuthOffset(), kPi);
        EXPECT_GT(pointer->azimuthOffset(), -kPi);
        if (c.arrowX == 0 && c.arrowY == 0)
            continue;
        const auto front = spritesOf(*pointer).second;
        ASSERT_EQ(front.size(), 1u);
        // The screen is 400 by 400 with the widget in its centre, so subtracting 200 leaves the
        // arrow's place relative to the widget.
        EXPECT_NEAR(x(front[0]) - 200, c.arrowX, 0.05f) << c.text;
        EXPECT_NEAR(y(front[0]) - 200, c.arrowY, 0.05f) << c.text;
        // The text sits 1.3 times as far out along the same direction.
        const PointF t = pointer->textLabel()->frame.centre();
        EXPECT_NEAR(t.second - 200, 1.3f * c.arrowX, 0.05f) << c.text;
        EXPECT_NEAR(t.first - 200, 1.3f * c.arrowY, 0.05f) << c.text;
    }
    // A peak above the line of sight turns the arrow towards it (upwards).
    pointer->update(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(pointer->verticalAngle(), std::atan2(-500.0f, 10000.0f), 1e-6);
    EXPECT_FALSE(pointer->hitTest(pointer->frame.centre())) << "never takes a touch";
}

TEST_F(PanoramaControls, ShowMeSameInputsChangeNothing) {
    ScreenMetrics metrics(400, 400);
    auto pointer =
        std::make_shared<UiShowMe>(PointF{0, 0}, UiView::Centre, SizeF{100, 160}, "showme");
    pointer->layout();
    pointer->setTarget(0.3f, 2000.0f, 100.0f);
    pointer->update(0.5f, 0.1f, 200.0f, 1.0f);
    pointer->prepareText(*labels, nullptr);
    ASSERT_FALSE(pointer->textLabel()->glyphRun.empty());
    // Both flags are still set from the first update and the layout. They have to be cleared here,
    // or the checks after the second update could not tell an old change from a new one.
    pointer->clearDirty();
    pointer->textLabel()->clearDirty();
    pointer->update(0.5f, 0.1f, 200.0f, 1.0f);
    EXPECT_FALSE(pointer->isDirty());
    EXPECT_FALSE(pointer->textLabel()->isDirty());
    EXPECT_FALSE(pointer->textLabel()->glyphRun.empty()) << "the laid-out text is kept";
    // The offset is 0.5 − 0.3 = 0.2 rad, which is 11.46° and is shown rounded.
    EXPECT_EQ(pointer->textLabel()->text, "11°");
}

TEST_F(PanoramaControls, ShowMeTargetHeightSubtractsTheCurvatureDrop) {
    // The drop over 100 km is about d²/(2R) less refraction: several hundred metres.
    const float drop = 3000 - UiShowMe::targetHeight(3000, 100000);
    EXPECT_GT(drop, 500);
    EXPECT_LT(drop, 800);
    EXPECT_EQ(UiShowMe::targetHeight(3000, 0), 3000);
    EXPECT_EQ(UiShowMe::targetHeight(3000, -5), 3000) << "no negative distances";
}

// ---- viewpoint label ----------------------------------------------------------------------------

TEST_F(PanoramaControls, ViewPointLabelTakesTouchesOnlyWithTheBadge) {
    ScreenMetrics metrics(600, 400);
    auto label = std::make_shared<UiViewPointLabel>(PointF{0, 0}, UiView::Centre, SizeF{400, 40},
                                                    "viewpoint");
    label->layout();
    label->setText("Summit");
    // The text width is known only after the glyphs are laid out, and the hit area depends on it.
    // Laying out before the first hit test keeps the refusal below from being merely the result of
    // an empty label.
    label->prepareText(*labels, nullptr);
    spritesOf(*label);
    const PointF c = label->frame.centre();
    ASSERT_GT(label->textWidth, 0);
    EXPECT_EQ(label->mode(), UiViewPointLabel::Plain);
    EXPECT_FALSE(label->hitTest(c)) << "the plain label never takes a touch";

    label->setMode(UiViewPointLabel::WithBadge);
    EXPECT_TRUE(label->isDirty());
    // The hit width takes in the badge only after a frame has been drawn in the badge mode, so
    // this render must come before hitWidth() is read.
    spritesOf(*label);
    const float b = 1.2f * 40;
    EXPECT_FLOAT_EQ(label->hitWidth(), b + label->textWidth);
    // The badge is 48 px wide, so the hit area reaches 24 px beyond each side of the text. This
    // point is 19.2 px beyond it: outside the text but inside the area.
    const float justRight = c.second + label->textWidth / 2 + 0.4f * b;
    EXPECT_TRUE(label->hitTest({c.first, justRight}))
        << "right of the text, within the badge width";
    EXPECT_FALSE(label->hitTest({c.first, c.second + label->hitWidth() / 2 + 1}));
    EXPECT_FALSE(label->hitTest({c.first + 21, c.second})) << "below the widget";
    // A fade of length 0 takes effect without an update, so the very next hit test must already
    // refuse the touch.
    label->hide(0);
    EXPECT_FALSE(label->hitTest(c)) << "hidden";
}

TEST_F(PanoramaControls, ViewPointLabelPillAndBadgePlacement) {
    ScreenMetrics metrics(600, 400);
    auto label = std::make_shared<UiViewPointLabel>(PointF{0, 0}, UiView::Centre, SizeF{400, 40},
                                                    "viewpoint");
    label->layout();
    EXPECT_TRUE(spritesOf(*label).first.empty()) << "nothing without a text";
    label->setText("Summit");
    label->prepareText(*labels, nullptr);
    auto [back, front] = spritesOf(*label);
    ASSERT_EQ(back.size(), 3u) << "a pill: two caps and the middle";
    EXPECT_TRUE(front.empty()) << "no badge icon in the plain mode";
    // Index 2 is the middle piece of the pill, after its two caps. In the plain mode it is centred
    // on the 600 px wide screen.
    const float plainMiddle = x(back[2]);
    EXPECT_FLOAT_EQ(plainMiddle, 300);

    label->setMode(UiViewPointLabel::WithBadge);
    spritesOf(*label);                     // learns the badge width
    label->prepareText(*labels, nullptr);  // lays out again for the narrower room
    std::tie(back, front) = spritesOf(*label);
    ASSERT_EQ(front.size(), 1u) << "the map marker";
    ASSERT_EQ(back.size(), 1u + 4u + 3u) << "badge disc, its shadow corners, the pill";
    const float b = 1.2f * 40;
    // The disc and its four shadow corners come first, so the pill starts at index 5 and its
    // middle is at 7. Half of the 48 px badge moves it from 300 to 324, which keeps badge and text
    // centred together.
    EXPECT_FLOAT_EQ(x(back[5 + 2]), 300 + b / 2) << "the pill moves right by half the badge";
    EXPECT_LT(x(front[0]), 300 - label->textWidth / 2) << "the badge sits left of the text";
    EXPECT_FLOAT_EQ(x(front[0]), x(back[0]));
}

// ---- camera debug view ----------------------------------------------------------------------

TEST_F(PanoramaControls, CameraViewTextAndSegments) {
    ScreenMetrics metrics(800, 600);
    auto view =
        std::make_shared<UiCameraView>(PointF{0, 0}, UiView::Centre, SizeF{300, 300}, "cameraview");
    view->layout();
    PanoramaCamera camera(false);
    const std::vector<Vec2f> footprint{{0, 0}, {10000, -50000}, {-10000, -50000}};
    view->update(camera, footprint, {});
    // rfind with start position 0 can match only at the beginning, so this checks the prefix
    // without searching the rest of the text.
    EXPECT_EQ(view->text().rfind("t:0, ", 0), 0u) << view->text();
    EXPECT_NE(view->text().find(camera.toString(true)), std::string::npos);
    // Four squares with four edges each and the three edges of the triangular footprint make 19
    // segments, and the list holds two entries for each: 38.
    EXPECT_EQ(view->gridAndFootprintSegments().size(), (4u * 4u + 3u) * 2u);
    EXPECT_TRUE(view->tileSegments().empty());

    view->prepareText(*labels, nullptr);
    ASSERT_FALSE(view->glyphRun().empty());
    // The address of the laid-out glyphs is kept to show that an unchanged state is not laid out
    // again. Comparing the contents alone would miss a rebuild that produces the same glyphs.
    const auto* first = view->glyphRun().data();
    view->update(camera, footprint, {});
    EXPECT_FALSE(view->glyphRun().empty()) << "the same state keeps its layout";
    view->prepareText(*labels, nullptr);
    EXPECT_EQ(view->glyphRun().data(), first);

    // 312474.56 m map to 120 points, north up.
    const PointF c = view->frame.centre();
    // The map's second coordinate grows to the south, so a negative one must end up higher on the
    // screen, which is a smaller first coordinate. At density 1 points and pixels are the same,
    // hence the plain 120.
    const PointF east = view->toScreen({312474.56f, 0});
    EXPECT_FLOAT_EQ(east.second - c.second, 120);
    const PointF north = view->toScreen({0, -312474.56f});
    EXPECT_FLOAT_EQ(north.first - c.first, -120);
    // The zoom-8 grid: 2048 cells of a 512-sample tile's spacing.
    EXPECT_NEAR(UiCameraView::gridHalfSide(8), 313086.07, 0.01);
    // Each zoom level halves the grid, so three levels up from 8 divide its half side by 2³ = 8.
    EXPECT_NEAR(UiCameraView::gridHalfSide(11), 313086.07 / 8, 0.01);
    EXPECT_FALSE(view->hitTest(c));
}

TEST_F(PanoramaControls, CameraViewLinesHaveTheOverlaysSoftEdge) {
    ScreenMetrics metrics(800, 600, 2.0f);
    auto view =
        std::make_shared<UiCameraView>(PointF{0, 0}, UiView::Centre, SizeF{300, 300}, "cameraview");
    view->layout();
    view->update(PanoramaCamera(false), {{0, 0}, {10000, -50000}, {-10000, -50000}}, {});
    view->drawLines(graphics->lines, nullptr);
    const auto draws = drawsOf(UiCameraView::kLineView);
    // Everything with the same colour and width has to share one draw. The tile list passed to
    // update is empty, and an empty list must not submit a draw of its own.
    ASSERT_EQ(draws.size(), 1u) << "squares and footprint in one draw, no tiles";
    // Width one point (2 px at density 2), edge buffer 0.7 and gamma 0.45.
    EXPECT_EQ(draws[0].uniforms.at("u_linewidth"), (std::vector<float>{2, 0.7f, 0.45f, 0}));
    const auto& colour = draws[0].uniforms.at("u_color");
    // The colour is compared as fractions of 255. The tolerance is far below one step of 1/255,
    // about 0.004, so a colour that is off by a single step fails.
    EXPECT_NEAR(colour[1], 193 / 255.0f, 1e-4f);
    EXPECT_NEAR(colour[2], 246 / 255.0f, 1e-4f);
}

}  // namespace
