// The quick settings menu: selection and checked states, sub-entry rows,
// highlights, the open column's bounds, and the panels it submits.

#include <gtest/gtest.h>

#include <cmath>

#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "gfx/RecordingBackend.h"
#include "ui/data/ThemePalette.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/widgets/UiButton.h"

namespace {

using Item = UiSettingsMenu::MenuItem;
using uitest::ScreenMetrics;
using namespace uitest::recorded;

// The icon is the name with "icon_" in front, so "sun" gives "icon_sun", which the icon checks
// below compare against. The acts flag makes an entry stand for its first sub-entry: astro sets it
// and gets no separate button for "sun", while visibility leaves it off and has a button for each
// sub-entry.
std::shared_ptr<Item> item(const char* name, bool acts = false) {
    return std::make_shared<Item>(name, std::string("icon_") + name, acts);
}

/// A menu as the base view makes it (B 80, P 20, cell 120) on a 1000 × 2000
/// screen, with four entries: "time" alone; "visibility" with two
/// sub-entries; "astro" standing for its first of three; "marks" alone.
class SettingsMenu : public ::testing::Test {
protected:
    void SetUp() override {
        menu = std::make_shared<UiSettingsMenu>(PointF{0, 0}, UiView::BottomLeft,
                                                SizeF{120, 120}, "settings", 80.0f, 20.0f);
        time = item("time");
        visibility = item("visibility");
        visibility->addSubItem(item("visibilityrange"));
        visibility->addSubItem(item("minimalelevation"));
        astro = item("astro", true);
        astro->addSubItem(item("sun"));
        astro->addSubItem(item("moon"));
        astro->addSubItem(item("grid"));
        marks = item("marks");
        menu->setItems({time, visibility, astro, marks});
        menu->layout();
        menu->toggleListeners += [this](bool open) { heard.push_back(open ? "open" : "closed"); };
        menu->selectionListeners += [this](const std::shared_ptr<Item>& chosen) {
            heard.push_back(chosen->name);
        };
    }

    /// A finger down and up at the point, then the frames that deliver the click.
    void tap(PointF point) {
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with its
        // own checks. A closed menu is hit on its toggle alone, so entries can be tapped only
        // after open().
        ASSERT_TRUE(menu->hitTest(point));
        ASSERT_TRUE(menu->touchDown(point));
        menu->touchUp(point);
        // Three frames advance the menu by just 0.05 s, so a row revealed by a tap may still be
        // fading in when this returns. The tests that go on to tap a sub-entry run another 0.31 s
        // first.
        for (int i = 0; i < 3; ++i)
            menu->update(1.0 / 60);
    }
    void tap(const std::shared_ptr<Item>& entry) { tap(entry->button->frame.centre()); }
    // Taps the toggle, so calling this on an open menu would close it. Clearing heard drops the
    // "open" event, and later checks see only what follows.
    void open() {
        tap(menu->toggleButton->frame.centre());
        heard.clear();
    }

    // Constructed before SetUp runs, so the screen size exists when the menu is laid out. The
    // expected centres rest on it, such as 1940 = 2000 − 60 for the toggle.
    ScreenMetrics metrics{1000, 2000};
    std::shared_ptr<UiSettingsMenu> menu;
    std::shared_ptr<Item> time, visibility, astro, marks;
    // Both listeners append here, so the vector also records the order of toggle and selection
    // events relative to each other.
    std::vector<std::string> heard;
};

TEST_F(SettingsMenu, ButtonsAndLayout) {
    EXPECT_EQ(menu->toggleButton->name, "sliders");
    // Points are (vertical, horizontal) with the vertical growing downwards, while sizes are
    // (width, height).
    EXPECT_EQ(menu->toggleButton->frame, RectF({1940, 60}, {120, 120}));
    // Entries stand step + gap above the toggle, then one step apart upwards.
    const float expected[] = {1600, 1680, 1760, 1840};
    // The last entry, marks, is nearest the toggle at 1940 − 80 − 20 = 1840. The first, time, ends
    // up on top at 1840 − 3 × 80 = 1600.
    const std::shared_ptr<Item> entries[] = {time, visibility, astro, marks};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i]->button->frame, RectF({expected[i], 60}, {80, 80})) << i;
        EXPECT_EQ(entries[i]->button->iconName, entries[i]->icon);
        EXPECT_FALSE(entries[i]->button->isVisible()) << "closed: entries hidden";
    }
    // Sub-entries: a row to the right, only those with buttons counted.
    EXPECT_EQ(visibility->subItems[0]->button->frame, RectF({1680, 140}, {80, 120}));
    EXPECT_EQ(visibility->subItems[1]->button->frame, RectF({1680, 220}, {80, 120}));
    EXPECT_FALSE(astro->subItems[0]->button) << "the entry stands for its first sub-entry";
    // As "sun" has no button, "moon" takes the first place in the row at 60 + 80 = 140, and "grid"
    // the next at 220.
    EXPECT_EQ(astro->subItems[1]->button->frame, RectF({1760, 140}, {80, 120}));
    EXPECT_EQ(astro->subItems[2]->button->frame, RectF({1760, 220}, {80, 120}));
    for (const auto& entry : entries)
        for (const auto& sub : entry->subItems)
            EXPECT_TRUE(!sub->button || !sub->button->isVisible()) << sub->name;
    // The toggle is first; every sub-entry button comes before its entry's.
    ASSERT_EQ(menu->children.size(), 1u + 4 + 2 + 2);
    // The order is toggle, time, the two visibility sub-entries, visibility, then astro's two,
    // astro and marks, nine in all. That puts visibility at index 4.
    EXPECT_EQ(menu->children[0], menu->toggleButton);
    EXPECT_EQ(menu->children[1], time->button);
    EXPECT_EQ(menu->children[2], visibility->subItems[0]->button);
    EXPECT_EQ(menu->children[4], visibility->button);
}

TEST(SettingsMenuItems, EmptyEntriesAreDropped) {
    ScreenMetrics metrics{1000, 2000};
    UiSettingsMenu menu({0, 0}, UiView::BottomLeft, {120, 120}, "settings", 80, 20);
    auto entry = item("a");
    entry->addSubItem(nullptr);
    // This null goes straight into the vector, past addSubItem, so setItems itself has to remove
    // it from the entry.
    entry->subItems.push_back(nullptr);
    menu.setItems({nullptr, entry, nullptr});
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_TRUE(entry->subItems.empty());
    menu.layout();
    // The handlers are called directly, with no touches or frames. The click lands on the centre
    // of the entry's button, which shows that the surviving entry was laid out and can be
    // selected.
    menu.onToggled(true);
    menu.onEntryClicked({entry->button->frame.centre(), 0});
    EXPECT_EQ(menu.selectedItem, entry);
}

TEST_F(SettingsMenu, BoundsClosedAndOpen) {
    EXPECT_EQ(menu->bounds(), menu->frame);
    open();
    const RectF b = menu->bounds();
    EXPECT_FLOAT_EQ(b.size().height, 420) << "4 × 80 + 80 + 20";
    EXPECT_FLOAT_EQ(b.size().width, 120);
    EXPECT_FLOAT_EQ(b.centre().second, 60);
    // The column's bottom edge is at 2000 − 20 = 1980 and half its height is 210, so the centre is
    // 1770. The top is then 1560, equal to the top of time's button at 1600 − 40.
    EXPECT_FLOAT_EQ(b.centre().first, 1880 + 120 - 210 - 20);
    // The column covers every entry and ends a gap above the menu's bottom.
    EXPECT_FLOAT_EQ(b.top(), time->button->frame.top());
}

TEST_F(SettingsMenu, OpeningShowsEntriesAndClosedHitsOnlyTheToggle) {
    // Entries have their frames even while closed, so the same point can be tested before and
    // after opening.
    const PointF onTime = time->button->frame.centre();
    EXPECT_FALSE(menu->hitTest(onTime));
    tap(menu->toggleButton->frame.centre());
    EXPECT_EQ(heard, (std::vector<std::string>{"open"}));
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(time->button->isVisible());
    EXPECT_TRUE(menu->hitTest(onTime));
}

TEST_F(SettingsMenu, EntryWithoutSubEntriesIsCheckedAndReported) {
    open();
    tap(time);
    EXPECT_EQ(heard, (std::vector<std::string>{"time"}));
    EXPECT_TRUE(time->button->checked);
    EXPECT_EQ(menu->selectedItem, time);
    EXPECT_FALSE(menu->selectedSubItem);
    // Tapping it again keeps it checked (the tap's own flip is undone).
    tap(time);
    EXPECT_TRUE(time->button->checked);
    // Another entry unchecks it.
    tap(marks);
    EXPECT_FALSE(time->button->checked);
    EXPECT_TRUE(marks->button->checked);
}

TEST_F(SettingsMenu, EntryWithSubEntriesIsShownUnchecked) {
    open();
    tap(visibility);
    EXPECT_EQ(heard, (std::vector<std::string>{"visibility"}));
    // Tapping an entry of this kind reports it and opens its row, but the check mark is left to
    // the sub-entries.
    EXPECT_FALSE(visibility->button->checked);
    for (const auto& sub : visibility->subItems) {
        ASSERT_TRUE(sub->button) << "all sub-entries have buttons";
        // Compares the fade's target rather than the current alpha, because only the tap's 0.05 s
        // have passed.
        EXPECT_EQ(sub->button->fade.to(), 1.0f) << "fading in";
    }
    // Runs the fade to its end, so that the alpha checked next is exactly 1.
    menu->update(0.3);
    menu->update(0.01);
    EXPECT_FLOAT_EQ(visibility->subItems[1]->button->alpha, 1.0f);
    tap(visibility->subItems[1]->button->frame.centre());
    EXPECT_EQ(heard.back(), "minimalelevation");
    EXPECT_EQ(menu->selectedItem, visibility);
    EXPECT_EQ(menu->selectedSubItem, visibility->subItems[1]);
    EXPECT_TRUE(visibility->subItems[1]->button->checked);
    EXPECT_FALSE(visibility->subItems[0]->button->checked);
    // Choosing another entry hides this row at once.
    tap(time);
    EXPECT_FALSE(visibility->subItems[0]->button->isVisible());
    EXPECT_FALSE(visibility->subItems[1]->button->isVisible());
    EXPECT_FALSE(visibility->subItems[1]->button->checked);
}

TEST_F(SettingsMenu, EntryStandingForItsFirstSubEntry) {
    open();
    tap(astro);
    EXPECT_EQ(heard, (std::vector<std::string>{"astro"}));
    EXPECT_TRUE(astro->button->checked);
    EXPECT_EQ(astro->button->iconName, "icon_sun") << "shows the first sub-entry's icon";
    EXPECT_EQ(astro->subItems[1]->button->fade.to(), 1.0f);
    EXPECT_EQ(astro->subItems[2]->button->fade.to(), 1.0f);
    menu->update(0.3);
    menu->update(0.01);
    tap(astro->subItems[1]->button->frame.centre());
    EXPECT_EQ(heard.back(), "moon");
    // Choosing "moon" moves the check mark from the entry to the sub-entry, but the entry's icon
    // stays that of "sun" and does not follow the choice.
    EXPECT_FALSE(astro->button->checked);
    EXPECT_TRUE(astro->subItems[1]->button->checked);
    EXPECT_FALSE(astro->subItems[2]->button->checked);
    EXPECT_EQ(astro->button->iconName, "icon_sun");
    // Another entry takes its own icon back to the astro entry.
    tap(time);
    EXPECT_EQ(astro->button->iconName, "icon_astro");
}

TEST_F(SettingsMenu, TouchOnNoButtonClearsTheSelectionSilently) {
    open();
    tap(visibility);
    menu->update(0.3);
    menu->update(0.01);
    // Cleared so that an empty vector afterwards proves no listener was called. The entry button
    // spans 60 ± 40 across, that is 20 to 100, and the column spans 0 to 120, so the 10 used below
    // misses the button but not the column.
    heard.clear();
    // Inside the open column, in the margin beside the entry buttons.
    menu->onEntryClicked({{1680, 10}, 0.1});
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(menu->selectedItem);
    EXPECT_FALSE(visibility->subItems[0]->button->isVisible());
    EXPECT_FALSE(visibility->subItems[1]->button->isVisible());
}

TEST_F(SettingsMenu, ReopeningAnnouncesTheSelectionAgain) {
    open();
    tap(visibility);
    menu->update(0.3);
    menu->update(0.01);
    tap(visibility->subItems[0]->button->frame.centre());
    heard.clear();
    tap(menu->toggleButton->frame.centre());
    EXPECT_EQ(heard, (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(time->button->isVisible());
    tap(menu->toggleButton->frame.centre());
    // The vector is not cleared between the two taps, so it lists both. The selection outlives
    // closing, and reopening reports the chosen sub-entry after "open", not the entry it belongs
    // to.
    EXPECT_EQ(heard, (std::vector<std::string>{"closed", "open", "visibilityrange"}));
    EXPECT_TRUE(visibility->subItems[0]->button->checked);
    EXPECT_TRUE(visibility->subItems[0]->button->isVisible());
    EXPECT_FALSE(astro->subItems[1]->button->isVisible());
}

TEST_F(SettingsMenu, FadeKeepsUnselectedRowsHidden) {
    open();
    tap(time);
    // With time selected, a fade-in of the whole menu must not bring up the rows of visibility or
    // astro along with the entries.
    menu->fadeTo(true, 1.0f, 0.0f);
    EXPECT_FALSE(visibility->subItems[0]->button->isVisible());
    EXPECT_FALSE(astro->subItems[1]->button->isVisible());
    EXPECT_TRUE(time->button->isVisible());
}

TEST_F(SettingsMenu, HighlightAndClear) {
    // Must stay a reference: the checks compare the addresses of palette colours, and a copy would
    // have different addresses.
    const auto& palette = themePalette();
    menu->highlight("nothing has this name");
    EXPECT_EQ(menu->toggleButton->color, &palette.attention) << "the toggle turns pink anyway";
    EXPECT_NE(time->button->color, &palette.attention);
    // Highlights add up: the sub-entry is still highlighted after the second call, and one
    // clearHighlight restores both buttons and the toggle.
    menu->highlight("minimalelevation");
    menu->highlight("visibility");
    EXPECT_EQ(visibility->button->color, &palette.attention);
    EXPECT_EQ(visibility->button->accentColor, &palette.attention);
    EXPECT_EQ(visibility->subItems[1]->button->color, &palette.attention);
    EXPECT_NE(visibility->subItems[0]->button->color, &palette.attention);
    menu->clearHighlight();
    EXPECT_EQ(menu->toggleButton->color, &palette.sheetForeground);
    for (const auto& button : {visibility->button, visibility->subItems[1]->button}) {
        EXPECT_EQ(button->color, &palette.sheetForeground);
        EXPECT_EQ(button->accentColor, &palette.accent);
    }
}

TEST_F(SettingsMenu, RedrawsTwoFramesAfterToggling) {
    open();
    menu->clearDirty();
    for (auto& child : menu->children)
        child->clearDirty();
    menu->onToggled(false);
    int dirtyFrames = 0;
    // The flag is cleared before each update, so a frame counts only when update itself marks the
    // menu. The zero step lets no time pass, and running four rounds shows that the marking stops
    // after two.
    for (int i = 0; i < 4; ++i) {
        menu->clearDirty();
        menu->update(0);
        dirtyFrames += menu->dirty ? 1 : 0;
    }
    EXPECT_EQ(dirtyFrames, 2);
}

class SettingsMenuDraws : public SettingsMenu {
protected:
    void SetUp() override {
        SettingsMenu::SetUp();
        gfx::recording::setOptions({});
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        sprites = std::make_shared<SpritesTexture>();
        ASSERT_TRUE(sprites->addFrames(R"({"frames": {
            "circle80": {"frame": {"x": 0, "y": 0, "w": 80, "h": 80}},
            "circle80shadow": {"frame": {"x": 80, "y": 0, "w": 60, "h": 60}}}})"));
        graphics = std::make_unique<uitest::TestWidgetGraphics>(sprites, std::make_shared<LabelTexture>());
    }
    // Undoes SetUp in reverse: the graphics were made after gfx::init, so they are released before
    // gfx::shutdown.
    void TearDown() override {
        graphics.reset();
        gfx::shutdown();
    }
    // Returns only the draws sent to the menu's background view. The checks below pick pieces by
    // index, so they depend on the order in which the panels are submitted.
    std::vector<gfx::recording::RecordedDraw> draw() {
        menu->drawSprites(graphics->spriteRenderer, nullptr);
        return uitest::recorded::drawsOf(menu->backgroundViewId);
    }

    std::shared_ptr<SpritesTexture> sprites;
    std::unique_ptr<uitest::TestWidgetGraphics> graphics;
};

TEST_F(SettingsMenuDraws, PanelsFollowTheSelection) {
    // The tolerance of 61 used below just covers half of the 120 high toggle. A piece centred on
    // even the nearest entry, at 1840, would be 100 away and fail.
    const auto closed = draw();
    // Closed: only the toggle's own disc and its shadow, no panel pieces.
    for (const auto& d : closed)
        EXPECT_NEAR(y(d), 1940, 61) << "nothing above the toggle";
    open();
    tap(visibility);
    const auto draws = draw();
    ASSERT_GE(draws.size(), 6u);
    // The column: caps and a middle spanning the bounds (420 long, 80 wide frame).
    const RectF column = menu->bounds();
    EXPECT_FLOAT_EQ(y(draws[2]), column.centre().first);
    // The two caps together account for 80 of the length, 40 at each end, which leaves 340 for the
    // middle.
    EXPECT_FLOAT_EQ(height(draws[2]), 420 - 80);
    EXPECT_FLOAT_EQ(draws[2].model[14], menu->zIndex + 0.01f);
    // The row: at the entry's height, 2 sub-entries + 1 step long, beginning
    // half a step left of the column centre.
    const float rowLength = 3 * 80;
    // The row runs from 60 − 40 = 20 to 260, the right edge of the second sub-entry at 220 + 40.
    // Its middle is therefore centred on 140 and 160 wide. Its depth offset of 0.02 differs from
    // the column's 0.01, which keeps the overlapping panels apart.
    EXPECT_FLOAT_EQ(y(draws[5]), 1680);
    EXPECT_FLOAT_EQ(x(draws[5]), 60 + (rowLength - 80) / 2);
    EXPECT_FLOAT_EQ(width(draws[5]), rowLength - 80);
    EXPECT_FLOAT_EQ(draws[5].model[14], menu->zIndex + 0.02f);
}

}  // namespace
