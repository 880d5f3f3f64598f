// Buttons, toggles and check boxes: clicks one update after the release,
// long presses, disabled buttons, toggling, check boxes never clicking.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "ui/widgets/UiButton.h"

namespace {

using uitest::TestRoot;

// Drives UiButton, UiToggleButton and UiCheckBox through touchDown, update and touchUp, with no
// window and no real clock: time passes through the seconds given to update. Pressed builds a 40
// by 40 button, lays it out and records what its three listener lists report. A click is held back
// by touchUp until the next update, whereas a toggle is reported inside touchUp itself, so the
// order of touch calls and updates decides what a test may expect. Its listeners capture this, so
// a Pressed has to stay where it was built.
template <typename B>
struct Pressed {
    std::shared_ptr<B> button;
    std::vector<UiView::TouchEvent> clicks;
    std::vector<bool> toggles;
    int longPresses = 0;

    template <typename... Args>
    explicit Pressed(Args&&... args)
        : button(std::make_shared<B>(PointF{0, 0}, UiView::Absolute, SizeF{40, 40}, "b",
                                     std::forward<Args>(args)...)) {
        button->layout();
        button->clickListeners += [this](const UiView::TouchEvent& e) { clicks.push_back(e); };
        button->toggleListeners += [this](bool on) { toggles.push_back(on); };
        button->longPressListeners += [this](bool) { ++longPresses; };
    }
    /// Holds for `seconds` in frames of 0.1 s, then releases at `release`.
    void tap(double seconds, PointF release = {20, 20}) {
        EXPECT_TRUE(button->touchDown({20, 20}));
        // The margin absorbs rounding in the running sum: ten additions of 0.1 end just below 1,
        // which would otherwise run one frame too many. A hold of 0.3 gives three updates.
        for (double t = 0; t < seconds - 1e-9; t += 0.1)
            button->update(0.1);
        // No update follows here, so a click is still pending when tap returns and the caller has
        // to run the frame that delivers it.
        button->touchUp(release);
    }
};

TEST(UiButton, ClickReachesListenersInTheNextUpdate) {
    Pressed<UiButton> p(false, 0.0f);
    p.tap(0.3, {25, 30});
    EXPECT_TRUE(p.clicks.empty()) << "never inside the touch call";
    EXPECT_EQ(p.button->state, 0);
    p.button->update(0.016);
    ASSERT_EQ(p.clicks.size(), 1u);
    // The click carries the release point, not the press point (20, 20).
    EXPECT_EQ(p.clicks[0].point, PointF(25, 30));
    // The hold time is the sum of the update steps between press and release, 3 × 0.1 s; the 0.016
    // s frame that delivers the click is not added.
    EXPECT_NEAR(p.clicks[0].holdSeconds, 0.3, 1e-9);
    p.button->update(0.016);
    // A pending click is used up by its delivery, so a further frame reports nothing.
    EXPECT_EQ(p.clicks.size(), 1u);
}

TEST(UiButton, PressOutcomes) {
    struct Case {
        const char* what;
        bool enabled;
        double hold;
        PointF release;
        int clicks, longPresses;
    } const cases[] = {
        {"tap", true, 0.1, {20, 20}, 1, 0},
        {"hold 3.2 s", true, 3.2, {20, 20}, 1, 1},
        {"slide off", true, 0.2, {100, 100}, 0, 0},
        {"disabled", false, 3.2, {20, 20}, 0, 0},
    };
    for (const auto& c : cases) {
        Pressed<UiButton> p(false, 0.0f);
        p.button->enabled = c.enabled;
        // A disabled button still takes the touch and shows the pressed state; what it drops is
        // the click and the long press.
        EXPECT_TRUE(p.button->touchDown({20, 20}));
        EXPECT_EQ(p.button->state, 1) << c.what << ": highlighted on touch";
        for (double t = 0; t < c.hold - 1e-9; t += 0.1)
            p.button->update(0.1);
        p.button->touchUp(c.release);
        EXPECT_EQ(p.button->state, 0) << c.what;
        p.button->update(0.1);
        // The second frame would expose a click delivered twice. The count of one for the 3.2 s
        // hold also shows that a long press fires once, not in each of the remaining frames.
        p.button->update(0.1);
        EXPECT_EQ(int(p.clicks.size()), c.clicks) << c.what;
        EXPECT_EQ(p.longPresses, c.longPresses) << c.what;
    }
}

TEST(UiButton, HighlightAnimatesInAndOut) {
    Pressed<UiButton> p(false, 0.0f);
    p.button->touchDown({20, 20});
    EXPECT_FLOAT_EQ(p.button->highlight.to(), 1.0f);
    EXPECT_FLOAT_EQ(p.button->highlight.duration(), 0.1f);
    p.button->update(0.05);
    // This step alone is longer than the 0.1 s animation, so the highlight must end exactly at 1
    // and not overshoot.
    p.button->update(0.2);
    EXPECT_FLOAT_EQ(p.button->highlightValue(), 1.0f);
    p.button->touchUp({20, 20});
    EXPECT_FLOAT_EQ(p.button->highlight.to(), 0.0f);
    EXPECT_FLOAT_EQ(p.button->highlight.duration(), 0.5f);
}

TEST(UiToggleButton, TogglesOnEveryClick) {
    Pressed<UiToggleButton> p(false);
    p.button->touchDown({20, 20});
    EXPECT_EQ(p.button->state, 1);
    EXPECT_FALSE(p.button->highlight.isActive()) << "the preview of an unchecked toggle is not animated";
    p.button->touchUp({20, 20});
    EXPECT_TRUE(p.button->checked);
    EXPECT_TRUE(p.button->highlight.isActive());
    EXPECT_FLOAT_EQ(p.button->highlight.to(), 1.0f);
    EXPECT_FLOAT_EQ(p.button->highlight.duration(), 0.1f);
    // The toggle listener has already run, with no update since the release; the click checked
    // below needs one.
    EXPECT_EQ(p.toggles, (std::vector<bool>{true}));
    p.button->update(0.1);
    EXPECT_EQ(p.clicks.size(), 1u) << "an enabled toggle also clicks";

    p.tap(0.1);
    EXPECT_FALSE(p.button->checked);
    EXPECT_EQ(p.button->state, 0);
    EXPECT_EQ(p.toggles, (std::vector<bool>{true, false}));

    p.button->touchDown({20, 20});
    p.button->touchUp({100, 100});
    EXPECT_EQ(p.button->state, 0) << "released outside: back to the unchecked look";
    // The count stays at the two earlier toggles, since a release outside the button changes
    // neither checked nor the listeners' record.
    EXPECT_EQ(p.toggles.size(), 2u);
}

TEST(UiCheckBox, TogglesButNeverClicks) {
    Pressed<UiCheckBox> p;
    EXPECT_TRUE(p.button->iconOnly);
    p.tap(0.1);
    p.button->update(0.1);
    p.tap(0.1);
    // An update after each tap would deliver any pending click, so the empty list below means none
    // was made.
    p.button->update(0.1);
    EXPECT_TRUE(p.clicks.empty());
    EXPECT_EQ(p.toggles, (std::vector<bool>{true, false}));
}

TEST(UiButton, ListenerRemovingTheButtonFromTheRootIsSafe) {
    TestRoot root;
    auto button = std::make_shared<UiButton>(PointF{0, 0}, UiView::Absolute, SizeF{40, 40}, "b",
                                             false, 0.0f);
    button->layout();
    root.addView(button);
    std::weak_ptr<UiButton> weak = button;
    int clicks = 0;
    // The listener holds a weak pointer because the button owns the listener: a shared one would
    // form a cycle and the button could never expire.
    button->clickListeners += [&root, weak, &clicks](const UiView::TouchEvent&) {
        ++clicks;
        if (auto self = weak.lock())
            root.removeView(self);
    };
    // From here the root holds the last lasting reference, so removeView inside the callback
    // really gives the button up.
    button.reset();
    root.touchBegan({20, 20});
    root.touchEnded({20, 20});
    root.update(0.1);  // the click removes the button while it updates
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(weak.expired());
    root.update(0.1);
}

// The counter lives outside the block because the listener refers to it. The button is destroyed
// before any update, and its destructor must drop the waiting click rather than deliver it.
TEST(UiButton, PendingClickDiesWithTheButton) {
    int clicks = 0;
    {
        auto button = std::make_shared<UiButton>(PointF{0, 0}, UiView::Absolute, SizeF{40, 40},
                                                 "b", false, 0.0f);
        button->layout();
        button->clickListeners += [&clicks](const UiView::TouchEvent&) { ++clicks; };
        button->touchDown({20, 20});
        button->touchUp({20, 20});
    }
    EXPECT_EQ(clicks, 0);
}

}  // namespace
