// The widget base: anchored origins with insets, fades, touches, long press,
// state listeners.

#include <gtest/gtest.h>

#include <cmath>

#include "WidgetTestSupport.h"
#include "ui/widgets/UiView.h"
#include "ui/widgets/UiViewGroup.h"

namespace {

using uitest::JournalView;
using uitest::ScreenMetrics;

// Vertical comes first, as in the PointF these values are compared with, while SizeF holds the
// width first.
struct AnchorCase {
    const char* code;
    float v, h;  // expected top-left corner
};

TEST(UiView, AnchoredOriginsWithInsets) {
    // 1000 x 500 display, insets top 10, bottom 20, left 30, right 40; view
    // 100 x 40 at position (5, 7).
    ScreenMetrics metrics(1000, 500, 1.0f, 10, 20, 30, 40);
    // Positions count inwards from the anchored edge, and that edge's inset is added on top: for
    // "br", 500 - 5 - 40 - 20 = 435 down and 1000 - 7 - 100 - 40 = 853 across. A centred axis
    // ignores the insets and adds the position to the middle, as in 5 + (500 - 40) / 2 = 235.
    const AnchorCase cases[] = {
        {"tl", 10 + 5, 30 + 7},   {"tc", 10 + 5, 7 + 450},   {"tr", 10 + 5, 1000 - 7 - 100 - 40},
        {"cl", 5 + 230, 30 + 7},  {"cc", 5 + 230, 7 + 450},  {"cr", 5 + 230, 1000 - 7 - 100 - 40},
        {"bl", 500 - 5 - 40 - 20, 37}, {"bc", 500 - 5 - 40 - 20, 457},
        {"br", 500 - 5 - 40 - 20, 1000 - 7 - 100 - 40},
    };
    for (const auto& c : cases) {
        UiView view({5, 7}, UiView::parseAnchor(c.code), {100, 40}, "v");
        const PointF origin = view.anchoredOrigin();
        EXPECT_FLOAT_EQ(origin.first, c.v) << c.code;
        EXPECT_FLOAT_EQ(origin.second, c.h) << c.code;
    }
    // An absolute view takes its position as it stands, although the insets are still in force.
    UiView absolute({5, 7}, UiView::Absolute, {100, 40}, "abs");
    EXPECT_EQ(absolute.anchoredOrigin(), PointF(5, 7));
}

TEST(UiView, BottomRightOnAPhoneDisplay) {
    ScreenMetrics metrics(1170, 2532, 3.0f, 0, 34, 0, 0);
    UiView view({10, 20}, UiView::parseAnchor("br"), {100, 40}, "br");
    // 2532 - 10 - 40 - 34 = 2448 down and 1170 - 20 - 100 = 1050 across. Neither the position nor
    // the inset is multiplied by the 3.0. Half the size, 20 and 50, then leads to the frame's
    // centre.
    EXPECT_EQ(view.anchoredOrigin(), PointF(2448, 1050));
    view.layout();
    EXPECT_EQ(view.frame.centre(), PointF(2468, 1100));
    EXPECT_TRUE(view.isDirty());

    // These metrics replace the ones still in scope. All four insets differ, so a centre at
    // exactly half of 500 and 1000 shows that none of them shifts it.
    ScreenMetrics centred(1000, 500, 1.0f, 50, 60, 70, 80);
    UiView cc({0, 0}, UiView::Centre, {100, 40}, "cc");
    cc.layout();
    EXPECT_EQ(cc.frame.centre(), PointF(250, 500));
}

// Text that matches no code falls back to 4, the centre. "Br" giving 4 instead of 8 shows that
// case matters.
TEST(UiView, ParseAnchorIsExact) {
    EXPECT_EQ(UiView::parseAnchor("br"), 8u);
    EXPECT_EQ(UiView::parseAnchor("tl"), 0u);
    for (const char* text : {"CC", "xx", "", "cc", "Br"})
        EXPECT_EQ(UiView::parseAnchor(text), 4u) << text;
}

TEST(UiView, ClipSpaceTakesHorizontalFirst) {
    ScreenMetrics metrics(200, 100);
    // Across, 50 / 200 * 2 - 1 = -0.5; down, the axis is flipped, 1 - 25 / 100 * 2 = 0.5. With the
    // two swapped the first value would be -0.75, so the unequal display sides are needed.
    const auto clip = UiView::toClipSpace({50, 25});  // h = 50, v = 25
    EXPECT_FLOAT_EQ(clip[0], -0.5f);
    EXPECT_FLOAT_EQ(clip[1], 0.5f);
}

TEST(UiView, HideFadesAfterAnUnadvancedFirstFrame) {
    UiView view({0, 0}, UiView::Absolute, {10, 10}, "v");
    int finished = 0;
    // Adding the flag counts only fades that report true, so one that was cut short would not
    // raise the count.
    view.fade.finished() += [&](bool done) { finished += done; };
    view.hide(0.3f);
    view.update(0.1);  // the start frame does not advance
    EXPECT_FLOAT_EQ(view.alpha, 1.0f);
    view.update(0.1);
    EXPECT_GT(view.alpha, 0.0f);
    EXPECT_LT(view.alpha, 1.0f);
    view.update(0.1);
    // The fade has counted 0.2 s so far. The extra 0.01 takes it to 0.31 s, so rounding in the sum
    // cannot leave it just short of the end.
    view.update(0.11);
    EXPECT_FLOAT_EQ(view.alpha, 0.0f) << "past 0.3 s";
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(view.isVisible());
    view.update(0.1);
    EXPECT_EQ(finished, 1);
}

TEST(UiView, ShowTwiceStartsOneFadeAndHideReversesIt) {
    UiView view({0, 0}, UiView::Absolute, {10, 10}, "v");
    view.fadeTo(false, 0.0f, 0.0f);
    view.show(0.25f);
    view.update(0.05);
    view.update(0.1);
    const float midway = view.alpha;
    const float elapsed = view.fade.elapsed();
    view.show(0.25f);  // already fading in: nothing happens
    EXPECT_FLOAT_EQ(view.fade.elapsed(), elapsed);
    // The reversal has to start from the alpha reached so far; starting from 1 would make the view
    // flash.
    view.hide(0.4f);
    EXPECT_FLOAT_EQ(view.fade.from(), midway);
    EXPECT_FLOAT_EQ(view.fade.to(), 0.0f);
    // One update is enough to fall below midway here, whereas a fade started from rest holds its
    // first value for a frame.
    view.update(0.1);
    EXPECT_LT(view.alpha, midway);
}

TEST(UiView, HidingAtOnceEndsAFadeIn) {
    UiView view({0, 0}, UiView::Absolute, {10, 10}, "v");
    view.fadeTo(false, 0.0f, 0.0f);
    view.show(0.25f);
    view.update(0.05);
    view.update(0.05);
    // Setting the alpha alone would not do: a fade-in left active would raise it again during the
    // five updates below, which last longer than its 0.25 s.
    view.hide(0);
    EXPECT_FLOAT_EQ(view.alpha, 0.0f);
    EXPECT_FALSE(view.fade.isActive());
    for (int i = 0; i < 5; ++i)
        view.update(0.1);
    EXPECT_FLOAT_EQ(view.alpha, 0.0f) << "the fade-in does not come back";
    // The same through a group: its children's fades end too.
    UiViewGroup group({0, 0}, UiView::Absolute, {10, 10}, "g");
    auto child = std::make_shared<UiView>(PointF{0, 0}, UiView::Absolute, SizeF{5, 5}, "c");
    group.addChild(child);
    // The first argument forces the change even where the alpha is already equal.
    group.fadeTo(true, 0.0f, 0.0f);
    group.show(0.25f);
    group.update(0.05);
    group.update(0.05);
    group.hide(0);
    for (int i = 0; i < 5; ++i)
        group.update(0.1);
    EXPECT_FALSE(group.isVisible());
    // The child is asked separately because it has its own alpha and fade, which could outlive the
    // group's.
    EXPECT_FALSE(child->isVisible());
}

TEST(UiView, ShowOnAVisibleViewRestartsAFlatFade) {
    UiView view({0, 0}, UiView::Absolute, {10, 10}, "v");
    view.clearDirty();
    // The fade runs from 1 to 1. It is active and marks the view dirty, yet the alpha never moves;
    // only a view already fading in ignores the call.
    view.show(0.25f);
    EXPECT_TRUE(view.fade.isActive());
    EXPECT_TRUE(view.isDirty());
    view.update(0.1);
    EXPECT_FLOAT_EQ(view.alpha, 1.0f);
}

TEST(UiView, ImmediateFadeSetsAlphaAndDirty) {
    UiView view({0, 0}, UiView::Absolute, {10, 10}, "v");
    view.clearDirty();
    view.fadeTo(false, 1.0f, 0.0f);
    EXPECT_FALSE(view.isDirty()) << "same alpha, not forced";
    view.fadeTo(false, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(view.alpha, 0.5f);
    EXPECT_TRUE(view.isDirty());
    EXPECT_FALSE(view.fade.isActive());
}

TEST(UiView, LongPressFiresOnceInTheFrameThatPassesThreeSeconds) {
    std::vector<std::string> journal;
    JournalView<> view(journal, {0, 0}, UiView::Absolute, {10, 10}, "v");
    view.layout();
    ASSERT_TRUE(view.touchDown({5, 5}));
    // Steps of 0.125 add up exactly in binary, so frame 24 lands on 3.0 s precisely. Nothing fires
    // there, which makes the limit a strict "more than".
    for (int i = 0; i < 24; ++i) {  // 3.0 s
        view.update(0.125);
        EXPECT_EQ(journal.size(), 1u) << "frame " << i;
    }
    view.update(0.125);  // 3.0 → 3.125
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1], "v:longpress");
    // With these, 28 updates of 0.125 s have passed, hence the 3500 milliseconds in the click. A
    // long press neither repeats nor suppresses the click on release.
    for (int i = 0; i < 3; ++i)
        view.update(0.125);
    EXPECT_TRUE(view.touchUp({5, 5}));
    EXPECT_EQ(journal, (std::vector<std::string>{"v:down", "v:longpress", "v:click 3500"}));
}

TEST(UiView, TouchesOutsideAndReleasesOutside) {
    std::vector<std::string> journal;
    JournalView<> view(journal, {0, 0}, UiView::Absolute, {10, 10}, "v");
    view.layout();
    EXPECT_FALSE(view.touchDown({20, 20}));
    // The point is inside, but the touch-down before it missed, so there is no press to release or
    // move.
    EXPECT_FALSE(view.touchUp({5, 5}));
    EXPECT_FALSE(view.touchMove({5, 5}));
    EXPECT_TRUE(journal.empty());

    EXPECT_TRUE(view.touchDown({10, 10})) << "edges are inside";
    // Once pressed, the view also gets moves beyond its frame. Leaving ends the press with
    // "upoutside" in place of a click.
    EXPECT_TRUE(view.touchMove({12, 12}));
    EXPECT_TRUE(view.touchLeave({12, 12}));
    EXPECT_FALSE(view.pressed);
    EXPECT_EQ(journal, (std::vector<std::string>{"v:down", "v:move", "v:upoutside"}));
    EXPECT_FALSE(view.hover({30, 30}));
    EXPECT_TRUE(view.hover({3, 3}));
}

TEST(UiView, StateListenersOnlyOnChange) {
    UiView view({0, 0}, UiView::Absolute, {10, 10}, "v");
    std::vector<int> states;
    view.stateListeners += [&](int s) { states.push_back(s); };
    view.clearDirty();
    // A new view is already in state 0, so this is no change and must neither notify nor mark it
    // dirty.
    view.setState(0);
    EXPECT_FALSE(view.isDirty());
    view.setState(1);
    view.setState(7);
    EXPECT_EQ(states, (std::vector<int>{1, 7}));
    EXPECT_TRUE(view.isDirty());
    view.setState(1);
    view.alpha = 0.5f;
    // In state 1 the colour's alpha is the accent colour's, scaled by the view's own, here halved.
    EXPECT_FLOAT_EQ(view.currentColor().a, view.accentColor->a * 0.5f);
}

TEST(UiView, HiddenViewsRefuseHitTests) {
    UiView view({0, 0}, UiView::Absolute, {10, 10}, "v");
    view.layout();
    EXPECT_TRUE(view.hitTest({5, 5}));
    // Frame and point stay the same, so the alpha alone turns the hit into a miss.
    view.fadeTo(false, 0.0f, 0.0f);
    EXPECT_FALSE(view.hitTest({5, 5}));
}

}  // namespace
