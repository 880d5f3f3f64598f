// Bottom sheets: widths and button placement, taps between peek and open,
// drag limits and the settle thresholds.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiSheet.h"

namespace {

using uitest::ScreenMetrics;

// Tests a bottom sheet on a simulated screen with fixed metrics and a clock that the tests move by
// hand. A test sets the screen size first, builds a sheet with makeSheet, shows it and runs
// settleFrames until it rests; then it touches the sheet and lets it settle again. Animation time
// comes from update, while the time between press and release comes from now, so the two advance
// separately. Points hold the vertical coordinate first, and a smaller value is higher on the
// screen.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The metrics are shared by the whole process, so the old values are copied before being
        // overwritten and put back in TearDown; otherwise later tests would measure with 44 and 8.
        saved_ = layoutMetrics();
        layoutMetrics() = {44, 8};
    }
    void TearDown() override { layoutMetrics() = saved_; }

    std::shared_ptr<UiSheet> makeSheet(int sections) {
        auto sheet = std::make_shared<UiSheet>(PointF{0, 0}, UiView::BottomCentre, SizeF{100, 100},
                                               "sheet");
        for (int i = 0; i < sections; ++i)
            sheet->addTextSection("row " + std::to_string(i));
        // The sheet reads the fixture's now through this callback, so it must not be used after
        // the fixture is gone.
        sheet->setClock([this] { return now; });
        sheet->layout();
        return sheet;
    }
    static void settleFrames(UiSheet& sheet) {
        // Thirty frames of 0.05 s give 1.5 s of animation; now stays where it is.
        for (int i = 0; i < 30; ++i)
            sheet.update(0.05);
    }
    /// Drags from the sheet's top area by `dy` pixels and releases after 1 s.
    void drag(UiSheet& sheet, float dy) {
        const PointF start{sheet.frame.top() + 5, sheet.frame.centre().second};
        // A failing ASSERT leaves just this helper, and the calling test carries on.
        ASSERT_TRUE(sheet.touchDown(start));
        sheet.touchMove({start.first + dy / 2, start.second});
        sheet.touchMove({start.first + dy, start.second});
        now += 1;
        sheet.touchUp({start.first + dy, start.second});
    }

    double now = 100;
    LayoutMetrics saved_;
};

TEST_F(SheetTest, NarrowAndWideScreens) {
    {
        ScreenMetrics narrow(400, 800);
        auto sheet = makeSheet(2);
        EXPECT_FLOAT_EQ(sheet->sheetWidth(), 400);
        // The two 44 high rows and three gaps of 8 make 112.
        EXPECT_FLOAT_EQ(sheet->collapsedHeight(), 2 * 44 + 3 * 8);
        sheet->show(0);
        settleFrames(*sheet);
        EXPECT_FLOAT_EQ(sheet->button1()->frame.centre().second, sheet->button2()->frame.centre().second)
            << "stacked";
    }
    {
        ScreenMetrics wide(1000, 800, 1.0f, 0, 20);
        auto sheet = makeSheet(2);
        // The side margins would leave 1000 − 120 = 880, so the limit of 600 decides.
        EXPECT_FLOAT_EQ(sheet->sheetWidth(), std::min(600.0f, 1000 - 2 * (44 + 16.0f)));
        EXPECT_FLOAT_EQ(sheet->collapsedHeight(), 20 + 44 + 16);
        // The sum is 112, against a collapsed height of 80, so there is something left to open and
        // the sheet rests at its peek.
        EXPECT_FLOAT_EQ(sheet->fullHeight(), 2 * 8 + 24 + 2 * 26 + 20);
        sheet->show(0);
        settleFrames(*sheet);
        EXPECT_FLOAT_EQ(sheet->visibleFraction(), sheet->peekFraction());
        EXPECT_FLOAT_EQ(sheet->button1()->frame.centre().first, sheet->button2()->frame.centre().first)
            << "side by side";
        EXPECT_FLOAT_EQ(sheet->frame.centre().second, 500);
    }
}

TEST_F(SheetTest, TapsToggleBetweenPeekAndOpen) {
    ScreenMetrics metrics(400, 800);
    auto sheet = makeSheet(6);
    sheet->show(0);
    settleFrames(*sheet);
    const PointF p{sheet->frame.top() + 5, 200};
    sheet->touchDown(p);
    now += 0.1;
    // A movement of 3 pixels within 0.1 s still counts as a tap.
    sheet->touchUp({p.first + 3, p.second});
    settleFrames(*sheet);
    EXPECT_FLOAT_EQ(sheet->visibleFraction(), 1.0f);
    // The point is read again because opening moved the sheet: with 196 pixels in view its top
    // stands at 604, so this press lands at 609.
    const PointF q{sheet->frame.top() + 5, 200};
    sheet->touchDown(q);
    now += 0.1;
    sheet->touchUp(q);
    settleFrames(*sheet);
    EXPECT_FLOAT_EQ(sheet->visibleFraction(), sheet->peekFraction());
}

TEST_F(SheetTest, DragLimits) {
    ScreenMetrics metrics(400, 800);
    auto sheet = makeSheet(6);
    sheet->show(0);
    settleFrames(*sheet);
    const float height = sheet->frame.size().height;
    const PointF start{sheet->frame.top() + 5, 200};
    sheet->touchDown(start);
    sheet->touchMove({start.first + 2000, 200});
    EXPECT_FLOAT_EQ(sheet->frame.top(), 800 - 8) << "8 points stay visible";
    // Moves are measured from the press point, not from the last move, so the same touch runs from
    // one limit to the other.
    sheet->touchMove({start.first - 2000, 200});
    EXPECT_FLOAT_EQ(sheet->frame.centre().first, 800 - height / 2) << "pinned fully open";
    // The sheet counts as expanded while the finger is still down, before any settling.
    EXPECT_TRUE(sheet->isExpanded());
    sheet->touchUp({start.first - 2000, 200});
    settleFrames(*sheet);
    sheet->hide(0);
    settleFrames(*sheet);
    EXPECT_FALSE(sheet->isVisible());
    sheet->show(0);
    settleFrames(*sheet);
    EXPECT_FLOAT_EQ(sheet->visibleFraction(), 1.0f) << "expanded sheets reopen fully";
}

/// Where a drag leaves the sheet decides where it settles.
TEST_F(SheetTest, SettleThresholds) {
    ScreenMetrics metrics(400, 800);
    struct Case {
        int sections;
        float fraction;  // visible fraction at release
        float expected;  // -1 = the peek fraction
        bool closes;
    } const cases[] = {
        // Six rows: full 196, collapsed 112 pixels; the sheet's centre stands
        // above the threshold line (800 − 112 / 2) beyond a fraction of 0.786.
        {6, 0.90f, 1.0f, false}, {6, 0.70f, -1, false}, {6, 0.45f, -1, false},
        {6, 0.35f, 0.0f, true},  {0, 0.70f, 1.0f, false}, {0, 0.60f, 0.0f, true},
    };
    for (const auto& c : cases) {
        auto sheet = makeSheet(c.sections);
        int closes = 0;
        sheet->listeners() += [&](bool) { ++closes; };
        sheet->show(0);
        settleFrames(*sheet);
        const float height = sheet->frame.size().height;
        // Without sections there is nothing beyond the collapsed height and so no separate peek:
        // such a sheet either opens fully or closes.
        if (c.sections == 0) {
            EXPECT_FLOAT_EQ(sheet->fullHeight(), sheet->collapsedHeight());
        }
        // Put the sheet where the fraction says and release there.
        const float target = 800 + height / 2 - c.fraction * height;
        // The drag takes a distance, so the current centre is subtracted; this relies on the sheet
        // following the finger pixel for pixel.
        drag(*sheet, target - sheet->frame.centre().first);
        settleFrames(*sheet);
        const float expected = c.expected < 0 ? sheet->peekFraction() : c.expected;
        EXPECT_NEAR(sheet->visibleFraction(), expected, 1e-5)
            << c.sections << " sections at " << c.fraction;
        // Showing the sheet and settling open or at the peek must not call the listener; closing
        // calls it once.
        EXPECT_EQ(closes, c.closes ? 1 : 0) << c.sections << " sections at " << c.fraction;
    }
}

}  // namespace
