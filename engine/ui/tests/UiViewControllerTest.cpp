// The widget tree root: last-added view wins, taps, the dialog stack with its
// depths and removal, lookups, leave, and close modes of dialogs.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "WidgetTestSupport.h"
#include "ui/widgets/UiDialog.h"

namespace {

using uitest::JournalView;
using uitest::journalBox;
using uitest::ScreenMetrics;
using uitest::TestRoot;
using Journal = std::vector<std::string>;

// Tests the root of the widget tree by feeding it touches, hovers, wheel turns and frames and
// reading two journals: what the views received and what the root's own listeners heard. A touch
// first looks for a view under it, and that view then captures it until the release or leave;
// touches that no view takes go to the root's listeners, which is also where taps are recognised.
// Dialogs sit in a stack of their own and are dropped by update once a hide has finished.
// RootEvents collects the listener calls in order, so a test can compare whole sequences.
struct RootEvents {
    Journal log;
    // The listeners keep a pointer to this object, so it has to outlive the root; the tests
    // declare it before the root for that reason.
    void attach(TestRoot& root) {
        root.touchBeganListeners += [this](PointF) { log.push_back("began"); };
        root.touchMovedListeners += [this](PointF) { log.push_back("moved"); };
        root.touchEndedListeners += [this](PointF) { log.push_back("ended"); };
        root.touchLeaveListeners += [this](PointF) { log.push_back("leave"); };
        root.tapListeners += [this](PointF) { log.push_back("tap"); };
    }
};

TEST(UiViewController, LastAddedViewTakesTheTouchUnlessHidden) {
    ScreenMetrics metrics(200, 200);
    Journal journal;
    TestRoot root;
    auto a = journalBox(journal, "a", 0, 0);
    auto b = journalBox(journal, "b", 10, 10);
    root.addView(a);
    root.addView(b);
    // The point lies in both boxes, so the order of adding decides.
    EXPECT_TRUE(root.touchBegan({15, 15}));
    EXPECT_EQ(root.touchCapture(), b);
    EXPECT_TRUE(root.touchEnded({15, 15}));
    // Alpha 0 is enough to take b out of hit testing; it is still in the tree, and the touch falls
    // through to a.
    b->fadeTo(false, 0, 0);
    EXPECT_TRUE(root.touchBegan({15, 15}));
    EXPECT_EQ(root.touchCapture(), a);
    EXPECT_TRUE(root.pointInView({15, 15}));
    EXPECT_FALSE(root.pointInView({150, 150}));
}

TEST(UiViewController, ReleaseOutsideAPressedViewIsConsumed) {
    ScreenMetrics metrics(200, 200);
    Journal journal;
    RootEvents events;
    TestRoot root;
    events.attach(root);
    root.addView(journalBox(journal, "a", 0, 0));
    root.touchBegan({5, 5});
    // The result is true although the point is outside the view: the press was captured, so its
    // release belongs to that view too.
    EXPECT_TRUE(root.touchEnded({100, 100}));
    // The root's listeners hear neither press nor release, so whatever lies behind the widgets
    // does not react to a touch they handled.
    EXPECT_TRUE(events.log.empty());
    EXPECT_EQ(journal, (Journal{"a:down", "a:upoutside"}));
}

TEST(UiViewController, TapLimits) {
    // Density 2: the distance limit is 20 pixels.
    ScreenMetrics metrics(400, 400, 2.0f);
    struct Case {
        double seconds;
        float movedPoints;
        bool tap;
    } const cases[] = {{0.15, 5, true}, {0.25, 5, false}, {0.15, 12, false}, {0.19, 9.9f, true}};
    // The rows lie on either side of both limits: 12 points are 24 pixels and too far, 9.9 points
    // are 19.8 and still a tap, while 0.19 s is short enough and 0.25 s is not.
    for (const auto& c : cases) {
        RootEvents events;
        TestRoot root;
        events.attach(root);
        root.now = 10;
        EXPECT_FALSE(root.touchBegan({100, 100}));
        root.now += c.seconds;
        // The false results mean that no view took the touch. The factor 2 turns points into
        // pixels at this density.
        EXPECT_FALSE(root.touchEnded({100, 100 + c.movedPoints * 2}));
        const Journal expected =
            c.tap ? Journal{"began", "ended", "tap"} : Journal{"began", "ended"};
        EXPECT_EQ(events.log, expected) << c.seconds << " s, " << c.movedPoints << " points";
    }
}

// A press and release stamped by the window are told a tap by their own
// times, however long the frames between handling them took; without both
// stamps the clock decides.
TEST(UiViewController, EventTimesDecideTheTapOverTheClock) {
    ScreenMetrics metrics(400, 400, 2.0f);
    struct Case {
        std::optional<double> down, up;
        double handledApart;
        bool tap;
    } const cases[] = {
        {100.0, 100.05, 0.9, true},   // a click handled around a slow frame
        {100.0, 100.5, 0.01, false},  // a hold handled at once
        {100.0, std::nullopt, 0.9, false},
        {std::nullopt, 100.05, 0.05, true},
    };
    for (const auto& c : cases) {
        RootEvents events;
        TestRoot root;
        events.attach(root);
        root.now = 10;
        root.touchBegan({100, 100}, c.down);
        // This moves the root's clock only; the stamps passed with the touches stay as given. In
        // the first row the clock says 0.9 s but the stamps say 0.05 s, and the tap counts. With
        // one stamp missing, 0.9 s on the clock is no tap and 0.05 s is one.
        root.now += c.handledApart;
        root.touchEnded({100, 100}, c.up);
        EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "tap"), c.tap ? 1 : 0)
            << "handled " << c.handledApart << " s apart";
    }
}

TEST(UiViewController, DialogDepthsFollowTheStack) {
    ScreenMetrics metrics(400, 400);
    TestRoot root;
    std::vector<std::shared_ptr<UiDialog>> dialogs;
    for (int i = 0; i < 3; ++i) {
        dialogs.push_back(std::make_shared<UiDialog>(PointF{0, 0}, UiView::Centre, SizeF{100, 100},
                                                     "d" + std::to_string(i), true, true));
        root.presentDialog(dialogs.back(), 0.25f);
    }
    // The oldest dialog has depth 0.9 and each later one is 0.1 less.
    EXPECT_FLOAT_EQ(dialogs[0]->zIndex, 0.9f);
    EXPECT_FLOAT_EQ(dialogs[1]->zIndex, 0.8f);
    EXPECT_FLOAT_EQ(dialogs[2]->zIndex, float(0.9 - 0.1 - 0.1));
    // A presented dialog begins at 0.01 instead of 0, so it does not count as hidden while its
    // fade in has yet to run.
    EXPECT_FLOAT_EQ(dialogs[2]->alpha, 0.01f);
    EXPECT_TRUE(dialogs[2]->fade.isActive());

    // Four frames make 0.4 s, longer than the 0.25 s fade.
    for (int i = 0; i < 4; ++i)
        root.update(0.1);
    EXPECT_FLOAT_EQ(dialogs[2]->alpha, 1.0f);
    // The first one goes: hidden, listed until the update that takes it to 0.
    dialogs[0]->hide(0.2f);
    // The mark for removal is set by hide at once, but the dialog leaves the stack later, when its
    // fade has ended.
    EXPECT_TRUE(dialogs[0]->removeWhenHidden());
    for (int i = 0; i < 2; ++i) {
        root.update(0.1);
        EXPECT_EQ(root.dialogStack().size(), 3u) << i;
    }
    root.update(0.1);
    ASSERT_EQ(root.dialogStack().size(), 2u);
    // A finished dialog has to leave the list of all views as well as the stack, or the root would
    // go on owning it.
    EXPECT_EQ(root.allViews().size(), 2u);
    auto fourth = std::make_shared<UiDialog>(PointF{0, 0}, UiView::Centre, SizeF{100, 100}, "d3",
                                             true, true);
    root.presentDialog(fourth, 0.25f);
    // With the first dialog gone the others have moved up: 0.8 became 0.9 and 0.7 became 0.8, so
    // the newcomer gets 0.7 again and depths do not run down as dialogs come and go.
    EXPECT_FLOAT_EQ(dialogs[1]->zIndex, 0.9f);
    EXPECT_FLOAT_EQ(dialogs[2]->zIndex, 0.8f);
    EXPECT_FLOAT_EQ(fourth->zIndex, float(0.9 - 0.1 - 0.1));
    EXPECT_TRUE(root.drawnViews().empty()) << "dialogs are never in the draw list";

    // Presented again while it fades out: moved to the top, listed once, and
    // not dropped when its old fade would have ended.
    dialogs[1]->hide(0.2f);
    // One frame lets the fade out begin, so the dialog is presented again while it is marked for
    // removal.
    root.update(0.1);
    root.presentDialog(dialogs[1], 0.25f);
    const auto& stack = root.dialogStack();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack.back(), dialogs[1]);
    // The same object is moved, not added a second time; a second entry would update it twice in a
    // frame.
    EXPECT_EQ(std::count(root.allViews().begin(), root.allViews().end(), dialogs[1]), 1);
    for (int i = 0; i < 4; ++i)
        root.update(0.1);
    // The 0.4 s that passed are longer than the old 0.2 s fade, so a removal mark left standing
    // would have dropped the dialog by now.
    EXPECT_EQ(root.dialogStack().size(), 3u);
    EXPECT_FLOAT_EQ(dialogs[1]->alpha, 1.0f);
}

TEST(UiViewController, FindViewLayoutAndAnimating) {
    ScreenMetrics metrics(400, 400);
    Journal journal;
    TestRoot root;
    auto group = std::make_shared<UiViewGroup>(PointF{0, 0}, UiView::Absolute, SizeF{50, 50}, "g");
    group->addChild(journalBox(journal, "inner", 0, 0));
    root.addView(group);
    EXPECT_EQ(root.findView("g"), group);
    // The search goes down into groups, so a nested view is found by name without going through
    // its parent.
    EXPECT_EQ(root.findView("inner"), group->children[0]);
    EXPECT_EQ(root.findView("nothing"), nullptr);

    root.layoutViews();
    EXPECT_EQ(root.layouts, 1);
    // After a layout the root reports that there is something to draw, which is what asks for the
    // next frame.
    EXPECT_TRUE(root.isAnimating());
    root.draw(nullptr, nullptr);  // no graphics: nothing drawn, nothing cleared
    EXPECT_TRUE(root.isAnimating());
}

TEST(UiViewController, LeaveReachesAllViewsThenListeners) {
    ScreenMetrics metrics(400, 400);
    Journal journal;
    RootEvents events;
    TestRoot root;
    events.attach(root);
    root.addView(journalBox(journal, "a", 0, 0));
    root.addView(journalBox(journal, "b", 100, 100));
    EXPECT_FALSE(root.touchLeave({5, 5})) << "nothing captured";
    EXPECT_EQ(events.log, (Journal{"leave"}));
    root.touchBegan({5, 5});
    EXPECT_TRUE(root.touchLeave({5, 5}));
    // The captured view ends its press when the pointer leaves, here with a click because the
    // point is still inside it. The second box, which had no press, notes nothing.
    EXPECT_EQ(journal, (Journal{"a:down", "a:click 0"}));
    // Unlike a press or release, a leave reaches the root's listeners even when a view had
    // captured the touch.
    EXPECT_EQ(events.log, (Journal{"leave", "leave"}));
    // The leave has also ended the capture, so this move goes to the listeners and no longer to
    // the box.
    EXPECT_FALSE(root.touchMoved({1, 1}));
    EXPECT_EQ(events.log.back(), "moved");
}

TEST(UiViewController, HoverAndWheel) {
    ScreenMetrics metrics(400, 400);
    Journal journal;
    TestRoot root;
    root.addView(journalBox(journal, "a", 0, 0));
    std::vector<float> deltas;
    root.scrollWheelListeners += [&](const std::pair<float, PointF>& e) { deltas.push_back(e.first); };
    EXPECT_TRUE(root.mouseMoved({5, 5}));
    EXPECT_FALSE(root.mouseMoved({300, 300}));
    // The wheel turns above the box, but the box does not use it, so the delta reaches the root's
    // listeners unchanged and the result is false.
    EXPECT_FALSE(root.scrollWheel({5, 5}, -2.5f));
    EXPECT_EQ(deltas, (std::vector<float>{-2.5f}));
    // The move at (300, 300) is over no view and adds no entry.
    EXPECT_EQ(journal, (Journal{"a:hover"}));
}

/// One row per close mode: what a tap outside, a tap inside on a child and a
/// drag from inside to outside do.
TEST(UiDialog, CloseModes) {
    ScreenMetrics metrics(400, 400);
    struct Case {
        int mode;
        bool outsideCloses, outsideReachesBelow, childGetsTap, insideCloses;
    } const cases[] = {
        {UiDialog::OutsideTap, true, false, true, false},
        {UiDialog::AnyTap, true, false, false, true},
        {UiDialog::OutsideTapOrState, true, false, true, false},
        {UiDialog::Modal, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Journal journal;
        TestRoot root;
        auto below = journalBox(journal, "below", 0, 0, 50);
        root.addView(below);
        auto dialog = std::make_shared<UiDialog>(PointF{0, 0}, UiView::Centre, SizeF{100, 100},
                                                 "dialog", true, true);
        dialog->closeMode = c.mode;
        auto button = journalBox(journal, "button", 0, 0, 20);
        dialog->addChild(button);
        int closes = 0;
        dialog->closeListeners += [&](bool) { ++closes; };
        root.presentDialog(dialog, 0.25f);
        // The dialog covers 150 to 250 in both directions, so (200, 200) hits this child and (10,
        // 10) is outside the dialog but within the box below.
        button->setCentre({200, 200});  // the dialog's centre

        root.touchBegan({10, 10});
        root.touchEnded({10, 10});
        EXPECT_EQ(closes, c.outsideCloses ? 1 : 0);
        // The empty check guards the access to the first entry: when the dialog swallows the
        // outside tap, nothing is written. A modal dialog lets that tap through to the view below
        // and stays open.
        EXPECT_EQ(!journal.empty() && journal[0] == "below:down", c.outsideReachesBelow);

        journal.clear();
        closes = 0;
        // The outside tap may have started to close the dialog. No update has run, so it is still
        // in the stack, and setting alpha to 1 makes it ready for the next touch.
        dialog->fadeTo(false, 1, 0);
        root.touchBegan({200, 200});
        root.touchEnded({200, 200});
        // In AnyTap mode the dialog takes the tap itself and the button sees neither press nor
        // click; in the other modes the button gets both and the dialog stays open.
        EXPECT_EQ(journal == (Journal{"button:down", "button:click 0"}), c.childGetsTap);
        EXPECT_EQ(closes, c.insideCloses ? 1 : 0);

        journal.clear();
        closes = 0;
        root.touchBegan({200, 200});
        root.touchMoved({10, 10});
        root.touchEnded({10, 10});
        // For AnyTap a press that began inside closes the dialog wherever it ends. The other modes
        // look at where the press began, so letting go outside does not count as an outside tap.
        EXPECT_EQ(closes, c.mode == UiDialog::AnyTap ? 1 : 0) << "a drag out does not close";
    }
}

TEST(UiDialog, RootStateOneClosesOnlyStateDialogs) {
    ScreenMetrics metrics(400, 400);
    TestRoot root;
    auto picker = std::make_shared<UiDialog>(PointF{0, 0}, UiView::Centre, SizeF{100, 100}, "p",
                                             false, true);
    picker->closeMode = UiDialog::OutsideTapOrState;
    auto modal = std::make_shared<UiDialog>(PointF{0, 0}, UiView::Centre, SizeF{100, 100}, "m",
                                            false, true);
    root.presentDialog(picker, 0);
    // This dialog keeps its default close mode and lies on top of the picker, so the state has to
    // reach dialogs further down the stack as well.
    root.presentDialog(modal, 0);
    int closes = 0;
    picker->closeListeners += [&](bool) { ++closes; };
    root.setState(2);
    // State 2 leaves the picker open; of the two states tried here, 1 is the one that closes it.
    EXPECT_EQ(closes, 0);
    root.setState(1);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(picker->removeWhenHidden());
    EXPECT_FALSE(modal->removeWhenHidden());
}

TEST(UiViewController, ViewRemovedDuringItsOwnCallbackIsSafe) {
    ScreenMetrics metrics(400, 400);
    TestRoot root;
    Journal journal;
    auto a = journalBox(journal, "a", 0, 0);
    root.addView(a);
    std::weak_ptr<UiView> weak = a;
    // The listener is stored in the view, so a shared pointer to the view inside it would keep the
    // view alive for good; the weak one is locked for the length of the removal.
    a->stateListeners += [&root, weak](int) {
        if (auto self = weak.lock())
            root.removeView(self);
    };
    // With the local pointer gone, the root owns the view, and removing it in the callback takes
    // away its last lasting owner while setState is still on the stack.
    a.reset();
    root.findView("a")->setState(1);  // removes itself while notifying
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(root.allViews().empty());
}

}  // namespace
