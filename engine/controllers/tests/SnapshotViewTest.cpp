// The photo screen's widget tree: its own buttons on the common overlay,
// their corners and first looks, the top-left column or row, the quick-menu
// entries, and the bridge between the widgets and the controller's state.

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "controllers/SnapshotView.h"
#include "core/DeviceInfo.h"
#include "core/ScreenViews.h"
#include "ui/data/ThemePalette.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/widgets/UiButton.h"

namespace {

/// A phone at screen scale 3: B = 120, P = 30, S = 180, S' = 150.
struct SnapshotTree : ::testing::Test {
    void SetUp() override {
        savedDisplay_ = screenDisplay();
        savedButton_ = BaseView::buttonSize();
        savedPadding_ = BaseView::buttonPadding();
        BaseView::setLayoutValues(120.0f, 30.0f);
        display(1170, 2532);
        DeviceInfo::instance().supportsVertexTexture = true;
        view.init();
    }
    void TearDown() override {
        // The next test finds the screen as it was (tests run in any order).
        BaseView::setLayoutValues(savedButton_, savedPadding_);
        DeviceInfo::instance().supportsVertexTexture = true;
        screenDisplay() = savedDisplay_;
    }
    Display savedDisplay_;
    float savedButton_ = 80.0f, savedPadding_ = 20.0f;
    static void display(int width, int height) {
        screenDisplay().setDimensions(width, height);
        setScreenDensity(3.0f);
    }
    static void click(UiButton& button) { button.clickListeners.fire(UiView::TouchEvent{}); }
    /// What a user's press does to a toggle: flips it and tells its listeners.
    static void press(UiButton& toggle) {
        toggle.checked = !toggle.checked;
        toggle.toggleListeners.fire(toggle.checked);
    }

    SnapshotView view{nullptr};
};

TEST_F(SnapshotTree, OwnButtonsSitInTheirCornersWithTheirFirstLooks) {
    struct Case {
        std::shared_ptr<UiButton> widget;
        std::string name;
        UiView::Anchor anchor;
        PointF offset;
        std::uint32_t shape;
        bool visible;
    };
    const std::vector<Case> cases = {
        {view.backButton, "back", UiView::TopLeft, {0, 0}, 0, true},
        {view.moveToggle, "move", UiView::TopLeft, {150, 0}, 0, true},
        {view.resetButton, "reset", UiView::TopLeft, {300, 0}, 1, false},
        {view.viewpointSelectionButton, "viewpointselection", UiView::BottomLeft, {0, 0}, 0, false},
        {view.trashButton, "trash", UiView::BottomRight, {300, 0}, 1, true},
        {view.silhouetteToggle, "silhouette", UiView::BottomRight, {150, 0}, 0, true},
        {view.exportWidget, "export", UiView::BottomRight, {0, 0}, 0, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.widget) << c.name;
        EXPECT_EQ(c.widget->name, c.name);
        EXPECT_EQ(c.widget->anchor, c.anchor) << c.name;
        EXPECT_EQ(c.widget->position, c.offset) << c.name;
        EXPECT_EQ(c.widget->shape, c.shape) << c.name;
        EXPECT_FLOAT_EQ(c.widget->zIndex, 0.5f) << c.name;
        EXPECT_EQ(c.widget->frame.size().width, 180.0f) << c.name;
        EXPECT_EQ(c.widget->isVisible(), c.visible) << c.name;
    }
    EXPECT_EQ(view.backButton->iconName, "angle");
    EXPECT_FLOAT_EQ(view.backButton->iconRotation, std::numbers::pi_v<float>);
    EXPECT_EQ(view.moveToggle->selectedColor, &themePalette().accent);
    // The export button starts dimmed (palette colour 1).
    EXPECT_EQ(view.exportWidget->color, &themePalette().foregroundMuted);
    // The viewpoint sheet without astronomy, hidden, is the base's sheet.
    ASSERT_TRUE(view.viewpointSheet);
    EXPECT_EQ(view.viewpointInfoSheet, view.viewpointSheet);
    EXPECT_FALSE(view.viewpointSheet->isVisible());
    EXPECT_FLOAT_EQ(view.viewpointSheet->zIndex, 0.4f);
}

TEST_F(SnapshotTree, TopLeftButtonsFormAColumnOnATallScreenAndARowOnAShortOne) {
    view.layoutViews();
    EXPECT_EQ(view.moveToggle->position, PointF(150.0f, 0.0f));
    EXPECT_EQ(view.resetButton->position, PointF(300.0f, 0.0f));
    // Half of 960 is not above 3 (B + P) + P = 480: a row beside "back".
    display(2532, 960);
    view.layoutViews();
    EXPECT_EQ(view.moveToggle->position, PointF(0.0f, 150.0f));
    EXPECT_EQ(view.resetButton->position, PointF(0.0f, 300.0f));
}

TEST_F(SnapshotTree, QuickMenuHasTwoEntriesWithOrWithoutVertexTextures) {
    const auto entries = [](const SnapshotView& tree) {
        std::vector<std::string> out;
        for (const auto& item : tree.settingsMenu->items) {
            std::string entry = item->icon;
            for (const auto& sub : item->subItems)
                entry += "/" + sub->name;
            out.push_back(entry);
        }
        return out;
    };
    EXPECT_EQ(entries(view), (std::vector<std::string>{
                                  "eye/visibilityrange/minimalelevation", "flag_outlined"}));
    DeviceInfo::instance().supportsVertexTexture = false;
    SnapshotView without(nullptr);
    without.init();
    EXPECT_EQ(entries(without), (std::vector<std::string>{"minimalelevation", "flag_outlined"}));
}

TEST_F(SnapshotTree, WidgetEventsReachTheStateListenersOnce) {
    int backs = 0, exports = 0, moves = 0, menus = 0;
    view.back.clickListeners += [&](bool) { ++backs; };
    view.exportButton.clickListeners += [&](bool) { ++exports; };
    view.move.checkedListeners += [&](bool on) { moves += on ? 1 : -10; };
    view.quickMenu.checkedListeners += [&](bool) { ++menus; };
    click(*view.backButton);
    click(*view.exportWidget);
    press(*view.moveToggle);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(moves, 1);
    EXPECT_TRUE(view.move.checked);

    // The controller unchecks "move" silently: the widget follows without
    // telling anyone.
    view.move.setChecked(false, false);
    view.updateWidgets(0.0, false);
    EXPECT_FALSE(view.moveToggle->checked);
    EXPECT_EQ(moves, 1);

    // The menu opened by the user is reported; closed by the controller, it
    // closes on the screen without a second report.
    view.settingsMenu->toggleListeners.fire(true);
    EXPECT_TRUE(view.quickMenu.checked);
    EXPECT_EQ(menus, 1);
    view.settingsMenu->toggleButton->checked = true;
    view.quickMenu.setChecked(false, false);
    view.updateWidgets(0.0, false);
    EXPECT_FALSE(view.isMenuOpen());
    EXPECT_EQ(menus, 1);
}

TEST_F(SnapshotTree, StateShowsOnTheWidgets) {
    view.reset.show(true);
    view.trash.show(false);
    view.exportButton.state = 1;
    view.emphasizeExport();
    view.back.iconRotation = -std::numbers::pi_v<float> / 2.0f;
    view.setSilhouetteButtonColour(0);
    // The fades start on one frame and finish on the next.
    view.updateWidgets(1.0, false);
    view.updateWidgets(1.0, false);
    EXPECT_TRUE(view.resetButton->isVisible());
    EXPECT_FALSE(view.trashButton->isVisible());
    EXPECT_EQ(view.exportWidget->state, 1);
    EXPECT_EQ(view.exportWidget->color, &themePalette().foreground);
    EXPECT_FLOAT_EQ(view.backButton->iconRotation, -std::numbers::pi_v<float> / 2.0f);
    EXPECT_EQ(view.silhouetteToggle->color, &themePalette().foreground);
}

TEST_F(SnapshotTree, AnIdleTreeWithItsSheetsClosedAsksForNoPicture) {
    // The fades and slides of the first frames end, and a frame is drawn.
    for (int i = 0; i < 5; ++i)
        view.updateWidgets(1.0, false);
    for (const auto& widget : view.allViews())
        widget->clearDirty();
    // The idle window looks in a second later: nothing changed, nothing to draw.
    view.updateWidgets(1.0, false);
    std::vector<std::string> changed;
    for (const auto& widget : view.allViews())
        if (widget->isDirty())
            changed.push_back(widget->name);
    EXPECT_EQ(changed, std::vector<std::string>{});
    EXPECT_FALSE(view.animationsRunning());
}

}  // namespace
