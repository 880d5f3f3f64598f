// The mark filter: its items per mark group, the row's layout, counts, and
// the masks its listeners hear while toggles change.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "ui/menu/UiMarkFilter.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"

namespace {

using uitest::ScreenMetrics;

/// A filter as the base view makes it (B 80, P 20, 120 square at the
/// bottom centre) on a 1000 × 2000 screen, then widened to 500 and filled.
class MarkFilter : public ::testing::Test {
protected:
    // The listener is attached last, so heard holds only what a test itself triggers.
    void SetUp() override {
        filter = std::make_shared<UiMarkFilter>(PointF{0, 0}, UiView::BottomCentre,
                                                SizeF{120, 120}, "markfilter", 80.0f, 20.0f);
        filter->setSize({500, 120});
        filter->setItems(UiMarkFilter::makeFilterItems());
        filter->filterListeners += [this](int mask) { heard.push_back(mask); };
    }
    // Index i belongs to group bit 1 << i, so toggle(2) is group 4. The button exists only once
    // setItems has run.
    std::shared_ptr<UiToggleButton> toggle(int i) { return filter->items[i]->button; }

    // Declared before the filter, so it is destroyed after it and the screen size outlasts the
    // widgets.
    ScreenMetrics metrics{1000, 2000};
    std::shared_ptr<UiMarkFilter> filter;
    std::vector<int> heard;
};

// Fresh items carry only a group bit and a name. Their button and label are made by setItems,
// which is why the second half looks at the fixture's filter instead.
TEST_F(MarkFilter, ItemsPerGroup) {
    const auto items = UiMarkFilter::makeFilterItems();
    ASSERT_EQ(items.size(), 4u);
    const std::pair<std::uint32_t, const char*> expected[] = {
        {1, "mark_favorite"}, {2, "mark_star"}, {4, "mark_bookmark"}, {8, "mark_home"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->group, expected[i].first);
        EXPECT_EQ(items[i]->name, expected[i].second);
        EXPECT_FALSE(items[i]->button);
        EXPECT_FALSE(items[i]->label);
    }
    EXPECT_TRUE(filter->hasItems());
    EXPECT_EQ(toggle(2)->name, "mark_bookmark");
    EXPECT_EQ(toggle(2)->iconName, "mark_bookmark");
    EXPECT_EQ(filter->items[3]->label->name, "label_mark_home");
}

TEST_F(MarkFilter, RowLayout) {
    const PointF c = filter->frame.centre();
    // Points are row first, then column: 2000 - 120 / 2 = 1940 and 1000 / 2 = 500.
    EXPECT_EQ(c, (PointF{1940, 500}));
    // Row width (80 + 20) × 4 + 20 = 420, toggles 60, 160, 260, 360 from its left end.
    const float left = 500 - 210;
    const float offsets[] = {60, 160, 260, 360};
    for (int i = 0; i < 4; ++i) {
        // The toggle centres fall on columns 350, 450, 550 and 650. Each frame is 80 + 2 × 20 =
        // 120 wide, so neighbours 100 apart overlap by 20.
        EXPECT_EQ(toggle(i)->frame, RectF({1940, left + offsets[i]}, {120, 120})) << i;
        EXPECT_EQ(filter->items[i]->label->frame.centre(),
                  (PointF{1950, left + offsets[i] + 80 - 14})) << i;
    }
    EXPECT_EQ(filter->resetButton->frame.centre(), (PointF{1940 - 96, 500}));
    EXPECT_EQ(filter->resetButton->name, "reset");
}

// A second setItems must leave the filter as it is, or the user's checked toggles and the counts
// would be lost.
TEST_F(MarkFilter, SetItemsOnlyOnce) {
    filter->setCount(4, 3);
    toggle(1)->checked = true;
    const auto first = toggle(0);
    filter->setItems(UiMarkFilter::makeFilterItems());
    EXPECT_EQ(toggle(0), first);
    EXPECT_TRUE(toggle(1)->checked);
    EXPECT_EQ(filter->items[2]->label->text, "3");
    // The reset button, plus a toggle and a label for each of the four items; filling twice would
    // leave more.
    EXPECT_EQ(filter->children.size(), 1u + 8);
}

TEST_F(MarkFilter, Counts) {
    const std::pair<int, const char*> cases[] = {{0, "0"}, {12, "12"}, {-1, ""}, {7, "7"}};
    for (const auto& [count, text] : cases) {
        // The first argument is the group bit, not an index: group 2 is items[1]. The cases share
        // one label, so -1 has to clear the "12" left by the case before it.
        filter->setCount(2, count);
        EXPECT_EQ(filter->items[1]->label->text, text) << count;
    }
    EXPECT_EQ(filter->items[0]->label->text, "") << "other groups untouched";
}

// Each case starts from the state the one before it left. Toggles change in ascending order and
// each change is reported at once, so going from 5 to 2 is heard as 4 (1 cleared), 6 (2 set) and 2
// (4 cleared). Setting the same mask again is silent.
TEST_F(MarkFilter, SetFilterMaskReportsEveryChange) {
    struct Case {
        int mask;
        std::vector<int> heard;
        bool checked[4];
        int stored;
    } const cases[] = {
        {5, {1, 5}, {true, false, true, false}, 5},
        {5, {}, {true, false, true, false}, 5},
        {2, {4, 6, 2}, {false, true, false, false}, 2},
        {16 | 8, {0, 8}, {false, false, false, true}, 24},
        {0, {0}, {false, false, false, false}, 0},
    };
    for (const auto& c : cases) {
        heard.clear();
        filter->setFilterMask(c.mask);
        EXPECT_EQ(heard, c.heard) << c.mask;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(toggle(i)->checked, c.checked[i]) << c.mask << " item " << i;
            EXPECT_EQ(toggle(i)->state, c.checked[i] ? 1 : 0);
        }
        // In the fourth case listeners hear 8, the bits that have toggles, while the stored mask
        // is 16 + 8 = 24.
        EXPECT_EQ(filter->mask, c.stored) << "bits without a toggle are kept";
    }
}

TEST_F(MarkFilter, ResetReportsIntermediateAndFinalMasks) {
    filter->onReset();
    EXPECT_EQ(heard, (std::vector<int>{0})) << "nothing checked: 0 once";
    filter->setFilterMask(5);
    heard.clear();
    filter->onReset();
    // Clearing group 1 reports 4, clearing group 4 reports 0, and the reset then reports a final 0
    // of its own. With nothing checked only that last one remains.
    EXPECT_EQ(heard, (std::vector<int>{4, 0, 0}));
    EXPECT_EQ(filter->mask, 0);
}

TEST_F(MarkFilter, TapsOnTogglesAndReset) {
    filter->show(0);
    const auto tap = [&](const std::shared_ptr<UiView>& view) {
        const PointF p = view->frame.centre();
        // A failed assertion here leaves only the lambda; the test itself goes on with the next
        // tap.
        ASSERT_TRUE(filter->touchDown(p));
        filter->touchUp(p);
        for (int i = 0; i < 3; ++i)
            filter->update(1.0 / 60);
    };
    tap(toggle(3));
    tap(toggle(1));
    EXPECT_EQ(heard, (std::vector<int>{8, 10}));
    tap(filter->resetButton);
    // The reset clears group 2 first, leaving 8, then group 8, leaving 0, and closes with its own
    // 0.
    EXPECT_EQ(heard, (std::vector<int>{8, 10, 8, 0, 0}));
    EXPECT_FALSE(toggle(1)->checked);
}

TEST(MarkFilterEmpty, WorksWithoutItems) {
    ScreenMetrics metrics{1000, 2000};
    UiMarkFilter filter({0, 0}, UiView::BottomCentre, {120, 120}, "markfilter", 80, 20);
    std::vector<int> heard;
    filter.filterListeners += [&](int mask) { heard.push_back(mask); };
    EXPECT_FALSE(filter.hasItems());
    filter.setCount(1, 5);
    // With no toggles to change, the mask is stored but nobody is told; the single 0 heard below
    // comes from onReset.
    filter.setFilterMask(3);
    EXPECT_EQ(filter.mask, 3);
    filter.layout();
    filter.onReset();
    EXPECT_EQ(heard, (std::vector<int>{0}));
    auto star = std::make_shared<UiMarkFilter::FilterItem>(2, "mark_star");
    // The filter still counts as unfilled here, so these items are accepted. The star's button is
    // created by this call and can then follow the mask.
    filter.setItems({nullptr, star});
    ASSERT_EQ(filter.items.size(), 1u) << "empty items dropped";
    filter.setFilterMask(2);
    EXPECT_TRUE(star->button->checked);
}

}  // namespace
