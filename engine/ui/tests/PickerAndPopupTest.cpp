// The date and time picker's shifts and the progress popup's deferred hide.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "astro/AstroManager.h"
#include "astro/TimeZoneProvider.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/widgets/DateTimePicker.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressBar.h"
#include "ui/widgets/UiProgressPopup.h"

namespace {

using uitest::ScreenMetrics;

// Layout metrics are a process-wide value, so the fixture copies them and puts them back;
// otherwise the fixed 44 and 8 would leak into later tests that lay out widgets.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = layoutMetrics();
        layoutMetrics() = {44, 8};
        JulianDate date;
        date.set(2024, 1, 31, 10, 30, 0, true);
        astro.setDate(date);
    }
    void TearDown() override {
        astro.stop();
        layoutMetrics() = saved_;
    }
    /// Clicks arrow i: press, release inside, one update for the click.
    static void click(DateTimePicker& picker, int i) {
        // Reads the arrow's frame, so the picker has to be laid out before the first click.
        const PointF p = picker.arrows[i]->frame.centre();
        // A failed ASSERT leaves only this helper, not the calling test, so the caller's
        // expectations still run.
        ASSERT_TRUE(picker.touchDown(p));
        picker.touchUp(p);
        picker.update(0.016);
    }

    // The lookup yields a null provider, so no time zone enters the shifts and hours compare
    // directly.
    AstroManager astro{[]() -> TimeZoneProvider* { return nullptr; }};
    LayoutMetrics saved_;
};

/// Each arrow's shift of 2024-01-31 10:30 (UTC, no offset).
TEST_F(PickerTest, ArrowShifts) {
    ScreenMetrics metrics(800, 800);
    // Listed even arrows step forward and odd ones back: 0 and 1 move the hour, 2 and 3 the
    // minute, 5 the month, 6 and 7 the day, 8 and 9 a century, 10 and 11 a year. Starting on 31
    // January makes arrow 6 roll into February and arrow 5 cross into the previous year.
    struct Case {
        int arrow;
        std::int64_t year, month, day, hour, minute;
    } const cases[] = {
        {0, 2024, 1, 31, 11, 30},  {1, 2024, 1, 31, 9, 30},  {2, 2024, 1, 31, 10, 31},
        {3, 2024, 1, 31, 10, 29},  {5, 2023, 12, 31, 10, 30}, {6, 2024, 2, 1, 10, 30},
        {7, 2024, 1, 30, 10, 30},  {8, 2124, 1, 31, 10, 30}, {9, 1924, 1, 31, 10, 30},
        {10, 2025, 1, 31, 10, 30}, {11, 2023, 1, 31, 10, 30},
    };
    for (const auto& c : cases) {
        JulianDate date;
        date.set(2024, 1, 31, 10, 30, 0, true);
        // Restores the start date for each case, since the manager is shared and the shifts would
        // otherwise add up.
        astro.setDate(date);
        auto picker = std::make_shared<DateTimePicker>(astro, PointF{0, 0}, UiView::BottomCentre);
        picker->layout();
        click(*picker, c.arrow);
        const auto f = astro.date().get();
        EXPECT_EQ(std::vector<std::int64_t>({f.year, f.month, f.day, f.hour, f.minute}),
                  std::vector<std::int64_t>({c.year, c.month, c.day, c.hour, c.minute}))
            << "arrow " << c.arrow;
        EXPECT_FALSE(astro.usesNow());
    }
}

TEST_F(PickerTest, ListenersRunBeforeTheRowsAndUnchangedRowsStayClean) {
    ScreenMetrics metrics(800, 800);
    auto picker = std::make_shared<DateTimePicker>(astro, PointF{0, 0}, UiView::BottomCentre);
    picker->layout();
    EXPECT_EQ(picker->closeMode, UiDialog::OutsideTapOrState);
    EXPECT_TRUE(picker->hardShadow);
    std::string timeSeenByListener;
    picker->dateChanged += [&](bool) { timeSeenByListener = picker->timeLabel->text; };
    // Drops the dirty marks left by construction and layout, so the later isDirty checks see only
    // what the click caused.
    picker->clearDirty();
    click(*picker, 2);  // + 1 minute
    EXPECT_EQ(timeSeenByListener, "10:30") << "the listeners run before the refresh";
    EXPECT_EQ(picker->timeLabel->text, "10:31");
    EXPECT_FALSE(picker->monthDayLabel->isDirty());
    EXPECT_FALSE(picker->yearLabel->isDirty());
    EXPECT_EQ(picker->yearLabel->text, "2024");
}

TEST(UiProgressPopup, HideWaitsForTheBar) {
    ScreenMetrics metrics(800, 800);
    auto popup = std::make_shared<UiProgressPopup>(PointF{0, 0}, UiView::BottomCentre,
                                                   SizeF{300, 60}, "progress", 0.4f);
    popup->layout();
    // Starts from fully transparent, so that the following show is a real appearance and not a
    // repeat on a visible popup.
    popup->fadeTo(false, 0, 0);
    popup->show(0.25f);
    // Twenty steps of 0.05 s make one second, well past the 0.25 given to show, so the icon clock
    // has time to advance.
    for (int i = 0; i < 20; ++i)
        popup->update(0.05);
    EXPECT_GT(popup->shownSeconds(), 0.0);

    popup->setProgress(1.0f);
    // The new progress value keeps the bar busy, so an unforced hide is only remembered until the
    // bar is idle.
    popup->hideWhenIdle(false, 0.4f);
    EXPECT_TRUE(popup->isHidePending());
    popup->update(0.016);  // the bar starts
    EXPECT_TRUE(popup->isHidePending());
    EXPECT_FALSE(popup->fade.isActive());
    popup->update(0.016);  // the bar reaches full and goes idle
    popup->update(0.016);  // the hide starts
    EXPECT_FALSE(popup->isHidePending());
    EXPECT_FLOAT_EQ(popup->fade.to(), 0.0f);
    EXPECT_FLOAT_EQ(popup->fade.duration(), 0.4f);
    EXPECT_FLOAT_EQ(linearValue(popup->bar->fill), 1.0f) << "seen full before fading";

    // Showing again while visible keeps the icon clock but cancels a pending hide.
    popup->fadeTo(false, 1, 0);
    // Ends the fade at once, leaving the popup visible and at rest for the repeated show.
    popup->fade.stop();
    const double shown = popup->shownSeconds();
    popup->setProgress(0.5f);
    popup->setProgress(0.9f);
    popup->hideWhenIdle(false, 0.4f);
    popup->show(0.25f);
    EXPECT_FALSE(popup->isHidePending());
    // No update runs between the two readings, so exact equality proves that show did not restart
    // the clock.
    EXPECT_EQ(popup->shownSeconds(), shown);

    popup->setProgress(0.95f);
    popup->hideWhenIdle(true, 0.3f);
    EXPECT_FLOAT_EQ(popup->fade.duration(), 0.3f) << "forced: hides at once";

    // While fading the icon clock stands still (from the frame after the start).
    popup->update(0.05);
    const double before = popup->shownSeconds();
    popup->update(0.05);
    popup->update(0.05);
    EXPECT_EQ(popup->shownSeconds(), before);
}

TEST(UiProgressPopup, CrossCancels) {
    ScreenMetrics metrics(800, 800);
    auto popup = std::make_shared<UiProgressPopup>(PointF{0, 0}, UiView::BottomCentre,
                                                   SizeF{44, 60}, "progress", 0.4f);
    // Built 44 wide and widened before layout, so the cross must follow the new right edge.
    popup->setSize({300, 60});
    popup->layout();
    int cancels = 0;
    popup->cancelListeners += [&](bool) { ++cancels; };
    const PointF cross = popup->cancelButton->frame.centre();
    // A PointF holds the vertical coordinate first, so second is x.
    EXPECT_NEAR(cross.second, popup->frame.right() - 22, 1e-3);
    ASSERT_TRUE(popup->touchDown(cross));
    popup->touchUp(cross);
    popup->update(0.016);
    EXPECT_EQ(cancels, 1);
}

}  // namespace
