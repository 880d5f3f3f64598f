// Alert dialogs: capped widths, button names and row, closing buttons.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSprite.h"

namespace {

using uitest::ScreenMetrics;
using uitest::TestRoot;

// The 800 asked for does not fit a screen 300 wide, so the width is capped at 300 - 36 = 264. At
// scale 2 the 82 points are 164 pixels, which leaves 100 for each label.
TEST(UiAlertDialog, WidthIsCappedAndLabelsAre82PointsNarrower) {
    ScreenMetrics metrics(300, 600, 2.0f);
    UiAlertDialog dialog({0, 0}, UiView::Centre, {800, 400}, "d", true, true);
    EXPECT_FLOAT_EQ(dialog.cappedWidth(), 300 - 36);
    // The label frames are only read after the layout, which sets their widths.
    dialog.layout();
    EXPECT_FLOAT_EQ(dialog.title->frame.size().width, 300 - 36 - 164);
    EXPECT_FLOAT_EQ(dialog.text->frame.size().width, 300 - 36 - 164);
}

// The three buttons divide the dialog's width of 300 evenly, 100 each. Their names end in the
// index in order of creation, counted from 0.
TEST(UiAlertDialog, ButtonsAreNamedInOrderAndShareTheRow) {
    ScreenMetrics metrics(1000, 1000);
    UiAlertDialog dialog({0, 0}, UiView::Centre, {300, 200}, "d", true, true);
    for (const char* label : {"a", "b", "c"})
        dialog.createButton(label, false);
    dialog.layout();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.buttons[i]->name, "infodialogbutton" + std::to_string(i));
        EXPECT_FLOAT_EQ(dialog.buttons[i]->frame.size().width, 100);
        EXPECT_FLOAT_EQ(dialog.buttons[i]->frame.size().height, 44);
        EXPECT_EQ(dialog.buttons[i]->textPlacement, 1u);
    }
    // Every button here was created with false, so none is registered as closing the dialog.
    EXPECT_TRUE(dialog.closingButtons.empty());
}

// Presses the closing button twice, then follows the dialog until the root lets go of it.
TEST(UiAlertDialog, ClosingButtonClosesOnceWithoutCloseListeners) {
    ScreenMetrics metrics(1000, 1000);
    TestRoot root;
    auto dialog = std::make_shared<UiAlertDialog>("Title", "Body", "exclamation", true);
    EXPECT_EQ(dialog->name, "hintdialog");
    EXPECT_EQ(dialog->icon->spriteName, "exclamation");
    auto close = dialog->addButton("close", true);
    int closeListeners = 0, clicks = 0;
    dialog->closeListeners += [&](bool) { ++closeListeners; };
    close->clickListeners += [&](const UiView::TouchEvent&) { ++clicks; };
    root.presentDialog(dialog, 0);
    // Placed by hand after presenting, so the presses at (600, 500) hit the button wherever the
    // dialog had put it.
    close->setSize({100, 44});
    close->setCentre({600, 500});
    // The second round must find the button disabled. The update belongs in the loop because a
    // click is delivered by the update after the release.
    for (int i = 0; i < 2; ++i) {
        root.touchBegan({600, 500});
        root.touchEnded({600, 500});
        root.update(0.05);
    }
    EXPECT_EQ(clicks, 1) << "disabled from the first click on";
    EXPECT_FALSE(close->enabled);
    // Closing through a button does not call the close listeners; only the button's own click
    // listener runs.
    EXPECT_EQ(closeListeners, 0);
    EXPECT_TRUE(dialog->removeWhenHidden());
    // The weak pointer watches the dialog without keeping it alive. Both of the test's own
    // references are dropped next, so the expiry at the end shows that nothing else still holds
    // it.
    std::weak_ptr<UiAlertDialog> weak = dialog;
    dialog.reset();
    close.reset();
    // Twelve frames, 0.6 s in all, let the dialog finish hiding and leave the stack.
    for (int i = 0; i < 12; ++i)
        root.update(0.05);
    EXPECT_TRUE(root.dialogStack().empty());
    EXPECT_TRUE(weak.expired()) << "the root held the last reference";
}

}  // namespace

namespace {

/// The frame loop of an idle window: a frame draws when the update left the
/// tree animating, and the loop sleeps once the drawn tree is still.
struct IdleLoop {
    // Held by reference, so the root must outlive the loop.
    uitest::TestRoot& root;
    // What the last drawn frame showed, which can lag behind the dialog stack: it changes only
    // when a frame is drawn.
    bool dialogShown = true;

    /// Runs frames of `seconds` until the loop sleeps (at most `limit`).
    int runUntilIdle(double seconds, int limit = 100) {
        for (int frame = 1; frame <= limit; ++frame) {
            root.update(seconds);
            // Sleeping here skips the draw, so a change made by this last update would stay off
            // the screen and dialogShown would keep its old value.
            if (!root.isAnimating())
                return frame;
            // The draw: the picture shows what is listed now, clean.
            dialogShown = !root.dialogStack().empty();
            // Cleared before the second check, so that changes already in the picture do not keep
            // the loop awake.
            for (const auto& view : root.allViews())
                view->clearDirty();
            root.draw(nullptr, nullptr);
            if (!root.isAnimating())
                return frame;
        }
        return limit;
    }
};

}  // namespace

// The stack alone is not enough here: a dialog taken off it by an update that no draw follows
// would still be visible on the sleeping screen.
TEST(UiAlertDialog, AClosedDialogIsDrawnAwayBeforeTheLoopSleeps) {
    ScreenMetrics metrics(1000, 1000);
    TestRoot root;
    auto dialog = std::make_shared<UiAlertDialog>("Title", "Body", "exclamation", true);
    auto close = dialog->addButton("close", true);
    root.presentDialog(dialog, 0);
    close->setSize({100, 44});
    close->setCentre({600, 500});
    IdleLoop loop{root};
    // Lets the dialog finish appearing first, so the click meets a loop that has gone idle.
    loop.runUntilIdle(0.05);
    ASSERT_EQ(root.dialogStack().size(), 1u);
    // One click, the pointer left where it is: no further input comes.
    root.touchBegan({600, 500});
    root.touchEnded({600, 500});
    // Only the click can wake the loop now, and the closing has to keep it awake until a frame
    // without the dialog is drawn.
    const int frames = loop.runUntilIdle(0.05);
    EXPECT_TRUE(root.dialogStack().empty()) << "the loop slept after " << frames << " frames, the dialog at alpha "
                                            << dialog->alpha;
    EXPECT_FALSE(loop.dialogShown) << "the last drawn frame still shows the dialog";
}
