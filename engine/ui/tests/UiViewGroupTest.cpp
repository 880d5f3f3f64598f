// Widget groups: first-added child wins, capture, fades reach the children,
// dirty from grandchildren, child lookups, drawing skips hidden children.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"

namespace {

using uitest::JournalView;
using uitest::journalBox;
using Journal = std::vector<std::string>;

// Both boxes cover {15, 15}: the test below gets b at this same point once a is hidden. So it is
// the order of adding that decides here, and b's empty journal shows that one touch reaches one
// child.
TEST(UiViewGroup, FirstAddedChildTakesOverlappingTouches) {
    Journal journal;
    JournalView<UiViewGroup> group(journal, {0, 0}, UiView::Absolute, {100, 100}, "g");
    group.addChild(journalBox(journal, "a", 0, 0));
    group.addChild(journalBox(journal, "b", 10, 10));
    group.layout();
    EXPECT_TRUE(group.touchDown({15, 15}));
    EXPECT_EQ(group.capturedChild->name, "a");
    EXPECT_TRUE(group.touchUp({15, 15}));
    EXPECT_EQ(journal, (Journal{"a:down", "a:click 0"}));
    EXPECT_EQ(group.capturedChild->name, "a") << "kept until the next touch-down";

    journal.clear();
    // This point misses both boxes, so the touch-down must also reset the capture left over from
    // a. If it stayed, the release would go to a and the journal would lack the group's click.
    EXPECT_TRUE(group.touchDown({80, 80}));  // the group's own area
    EXPECT_EQ(group.capturedChild, nullptr);
    EXPECT_TRUE(group.pressed);
    group.touchUp({81, 81});
    EXPECT_EQ(journal, (Journal{"g:down", "g:click 0"}));
}

TEST(UiViewGroup, HiddenChildrenAreSkippedForTouches) {
    Journal journal;
    UiViewGroup group({0, 0}, UiView::Absolute, {100, 100}, "g");
    auto a = journalBox(journal, "a", 0, 0);
    auto b = journalBox(journal, "b", 10, 10);
    group.addChild(a);
    group.addChild(b);
    // A duration of 0 applies the alpha at once, so no update is needed before the touch.
    a->fadeTo(false, 0, 0);
    EXPECT_TRUE(group.touchDown({15, 15}));
    EXPECT_EQ(group.capturedChild, b);
}

TEST(UiViewGroup, HideFadesChildrenWithTheGroup) {
    Journal journal;
    UiViewGroup group({0, 0}, UiView::Absolute, {100, 100}, "g");
    auto a = journalBox(journal, "a", 0, 0);
    group.addChild(a);
    group.hide(0.3f);
    // The first update only starts the fade, so the second one brings it to 0.1 of 0.3 s. The
    // alphas are thus compared in mid-fade and not at the full value.
    group.update(0.1);
    group.update(0.1);
    EXPECT_FLOAT_EQ(a->alpha, group.alpha) << "children end each frame at the group's alpha";
    // The child now has a fade of its own against the group's. Four more frames take the group to
    // 0.5 s, well past its 0.3 s, and it must still end hidden.
    a->show(0.1f);  // re-shown during the fade
    for (int i = 0; i < 4; ++i)
        group.update(0.1);
    EXPECT_FALSE(group.isVisible());
}

TEST(UiViewGroup, DirtyFromGrandchildrenAndLookups) {
    Journal journal;
    UiViewGroup outer({0, 0}, UiView::Absolute, {100, 100}, "outer");
    auto inner = std::make_shared<UiViewGroup>(PointF{0, 0}, UiView::Absolute, SizeF{50, 50}, "x");
    auto grandchild = journalBox(journal, "y", 0, 0);
    inner->addChild(grandchild);
    outer.addChild(inner);
    // Clearing first makes sure that the flag seen below can only come from the grandchild. The
    // clearing has to go down both levels as well, which the last dirty check confirms.
    outer.clearDirty();
    EXPECT_FALSE(outer.isDirty());
    grandchild->markDirty();
    EXPECT_TRUE(outer.isDirty());
    outer.clearDirty();
    EXPECT_FALSE(grandchild->isDirty());

    EXPECT_EQ(outer.findChild("x"), inner);
    EXPECT_EQ(outer.findChild("y"), nullptr) << "grandchildren are not searched";
}

TEST(UiViewGroup, DepthsAndViewIdsReachChildren) {
    Journal journal;
    UiViewGroup group({0, 0}, UiView::Absolute, {100, 100}, "g");
    auto a = journalBox(journal, "a", 0, 0);
    // The child is added before the setters run, so this covers passing values on to present
    // children and not to ones added later.
    group.addChild(a);
    group.setZIndex(0.3f);
    group.setViewIds(21, 22);
    EXPECT_FLOAT_EQ(a->zIndex, 0.3f);
    EXPECT_EQ(a->foregroundViewId, 21);
    EXPECT_EQ(a->backgroundViewId, 22);
    EXPECT_FLOAT_EQ(group.zIndex, 0.3f);
}

}  // namespace
