// The panorama screens' widget trees: what the common base and the live
// screen create (names, order, depths, view ids, which start hidden and
// which are left out of the tree), how they are laid out for a screen, and
// what the view states close.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LabelTestSupport.h"
#include "astro/AstroManager.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "ui/dialogs/UiHintValuesLabel.h"
#include "ui/dialogs/UiImageAdjustmentHint.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/menu/UiMarkFilter.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/overlays/UiCameraView.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/overlays/UiGps.h"
#include "ui/overlays/UiShowMe.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiImageView.h"
#include "ui/widgets/UiJoystick.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressPopup.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderModels.h"

using namespace labeltest;

namespace {

/// A phone at screen scale 3: B = 120, P = 30, D = 180, ρ = 3.
struct TreeFixture : ::testing::Test {
    // Views read the layout values, the display size and the device flag while they are built, so
    // these are set before a test creates one. A test that needs other values has to change them
    // before init().
    void SetUp() override {
        BaseView::setLayoutValues(120.0f, 30.0f);
        useDisplay(1170, 2532, 3.0f);
        DeviceInfo::instance().supportsVertexTexture = true;
    }
    // The layout values, the font size and the vertex texture flag are shared by the whole
    // process. They are put back here so that a test which changes them does not affect those that
    // run after it.
    void TearDown() override {
        BaseView::setLayoutValues(80.0f, 20.0f);
        EngineSettings::fontSize = 0;
        DeviceInfo::instance().supportsVertexTexture = true;
    }
    std::vector<std::string> attachedNames(const UiViewController& view) const {
        std::vector<std::string> names;
        for (const auto& widget : view.allViews())
            names.push_back(widget->name);
        return names;
    }
    // Looks for the same object and not for an equal name, so a different widget that happens to
    // have that name does not count.
    bool attached(const UiViewController& view, const std::shared_ptr<UiView>& widget) const {
        const auto& all = view.allViews();
        return std::find(all.begin(), all.end(), widget) != all.end();
    }
};

TEST_F(TreeFixture, LiveTreeIsBuiltInDrawingOrder) {
    LiveView view(nullptr);
    view.init();
    // Labels, the common controls, the live screen's own, then the info views.
    const std::vector<std::string> expected = {
        "PeakLabels", "PoiAmenities", "viewpoint", "viewpointdebug", "binoculars", "grid",
        "elevationoffset", "compass", "joystick", "cameraview", "settings", "slider", "datetime",
        "markfilter", "sunmoon", "menu", "camera", "snapshot", "reset", "compasscalibration",
        "viewangle", "thumbnail", "horizon", "gps", "showme", "viewpointinfo", "peakinfo",
        "progress", "cameraadjustment", "hint", "hintvalues"};
    // Comparing the whole list checks the order and the exact set at once. A widget that is added,
    // dropped or moved in the tree fails here, and the list above has to be changed with it.
    EXPECT_EQ(attachedNames(view), expected);
    // The zoom buttons and the logo are made but not drawn by the tree.
    ASSERT_TRUE(view.plusButton && view.minusButton && view.logoButton);
    EXPECT_FALSE(attached(view, view.plusButton));
    EXPECT_FALSE(attached(view, view.minusButton));
    EXPECT_FALSE(attached(view, view.logoButton));
    EXPECT_EQ(view.logoButton->name, "orvanta_xsmall");
}

TEST_F(TreeFixture, WidgetsStartAsTheirTablesSay) {
    LiveView view(nullptr);
    view.init();
    struct Case {
        std::shared_ptr<UiView> widget;
        bool visible;
        float depth;
        int viewId;  // -1: the toolkit default
    };
    // One row for each widget with the state it must have straight after init(), before any layout
    // call or update. Rows with view id −1 check only visibility and depth.
    const Case cases[] = {
        {view.viewpointDebugLabel, true, 0.5f, 21},
        {view.binoculars, false, 0.55f, 21},
        {view.coordinateGrid, false, 0.5f, -1},
        {view.compass, true, 0.5f, -1},
        {view.joystick, false, 0.5f, -1},
        {view.slider, false, 0.4f, 21},
        {view.dateTimeButton, false, 0.5f, -1},
        {view.progressPopup, false, 0.35f, 21},
        {view.cameraAdjustmentHint, false, 0.3f, 21},
        {view.hintLabel, false, 0.3f, 21},
        {view.hintValues, false, 0.3f, 21},
        {view.sunMoonOverlay, false, 0.9f, -1},
        {view.menuButton, true, 0.5f, -1},
        {view.cameraToggle, true, 0.5f, -1},
        {view.resetButton, false, 0.5f, -1},
        {view.calibrationButton, false, 0.5f, -1},
        {view.viewAngleButton, false, 0.5f, -1},
        {view.thumbnail, false, 0.5f, -1},
        {view.horizon, true, 0.5f, -1},
        {view.viewpointLabel, true, 0.5f, -1},
        {view.elevationOffset, true, 0.5f, -1},
        {view.cameraView, true, 0.5f, -1},
        {view.settingsMenu, true, 0.5f, -1},
        {view.markFilter, false, 0.4f, 21},
        {view.peakInfoSheet, false, 0.4f, 21},
        {view.shutterButton, false, 0.5f, -1},
        {view.gps, true, 0.5f, -1},
        {view.showMe, false, 0.4f, 21},
        {view.viewpointSheet, false, 0.4f, 21},
    };
    // Both members refer to one sheet, so it has a single row in the table and a change made
    // through either member shows in the other.
    EXPECT_EQ(view.viewpointInfoSheet, view.viewpointSheet);
    for (const Case& c : cases) {
        // Stops the test before a missing widget is dereferenced for its name in the trace below.
        ASSERT_TRUE(c.widget);
        SCOPED_TRACE(c.widget->name);
        EXPECT_EQ(c.widget->isVisible(), c.visible);
        EXPECT_FLOAT_EQ(c.widget->zIndex, c.depth);
        // Widgets with an id of their own use it for both passes, so their background and
        // foreground are submitted to the same view.
        if (c.viewId >= 0) {
            EXPECT_EQ(c.widget->foregroundViewId, c.viewId);
            EXPECT_EQ(c.widget->backgroundViewId, c.viewId);
        }
    }
    EXPECT_EQ(view.resetButton->shape, 1u);
    EXPECT_EQ(view.menuButton->shape, 0u);
    EXPECT_FALSE(view.hintLabel->multiline);
    EXPECT_TRUE(view.hintLabel->shadowed);
}

TEST_F(TreeFixture, SizesFollowTheButtonCell) {
    LiveView view(nullptr);
    view.init();
    // Compass: a cell with room for its text line, 12 points at font sizes 0 and 1.
    EXPECT_FLOAT_EQ(view.compass->frame.size().width, 180.0f);
    EXPECT_FLOAT_EQ(view.compass->frame.size().height, 180.0f + 12.0f * 3.0f * 1.2f);
    EXPECT_FLOAT_EQ(view.joystick->frame.size().width, 270.0f);
    EXPECT_FLOAT_EQ(view.binoculars->frame.size().width, 480.0f);
    EXPECT_FLOAT_EQ(view.horizon->frame.size().width, 18.0f);
    EXPECT_FLOAT_EQ(view.horizon->frame.size().height, 384.0f);
    EXPECT_FLOAT_EQ(view.menuButton->frame.size().width, 180.0f);
    // Positions hold the vertical offset first, so this is the distance between the two rows: two
    // steps of button and padding, 300 px, less the cell of 180, which leaves 120 px.
    EXPECT_FLOAT_EQ(view.viewAngleButton->position.first - view.resetButton->position.first,
                    2 * 150.0f - 180.0f);

    // The text size is read while the tree is built, so it needs a new view. 14 points give 50.4
    // px of text height, 7.2 px more than before.
    EngineSettings::fontSize = 2;
    LiveView larger(nullptr);
    larger.init();
    EXPECT_FLOAT_EQ(larger.compass->frame.size().height, 180.0f + 14.0f * 3.0f * 1.2f);
}

// The compass's text stands on its frame's bottom edge; the icons (32
// points) of the buttons under the compass start below it, at either text
// size, on a phone and in a desktop window.
TEST_F(TreeFixture, TheIconsUnderTheCompassClearItsText) {
    struct Case {
        float button, padding, density;
        int fontSize;
    };
    for (const Case c : {Case{120, 30, 3, 0}, Case{120, 30, 3, 2}, Case{40, 10, 1, 0},
                         Case{40, 10, 1, 2}}) {
        SCOPED_TRACE("density " + std::to_string(c.density) + ", font size " +
                     std::to_string(c.fontSize));
        // Layout values, display and font size all have to be in place before the view is built,
        // because its sizes are derived from them. Each case replaces what SetUp set.
        BaseView::setLayoutValues(c.button, c.padding);
        useDisplay(c.density == 1 ? 480 : 1170, c.density == 1 ? 360 : 2532, c.density);
        EngineSettings::fontSize = c.fontSize;
        LiveView view(nullptr);
        view.init();
        view.layoutViews();
        const RectF compass = view.compass->frame;
        // Makes sure that the compass really has its extra height. Without it the frame's lower
        // edge would no longer stand for the end of the text, and the checks below would prove
        // nothing.
        ASSERT_GT(compass.size().height, compass.size().width) << "room for the text line";
        for (const auto& below : {view.resetButton, view.calibrationButton, view.viewAngleButton}) {
            SCOPED_TRACE(below->name);
            // The icon is centred in its button and 32 points high, so its top is 16 points above
            // the centre: 48 px at density 3. The button frames themselves may overlap the
            // compass; only the icons must stay clear of it.
            const float iconTop = below->frame.centre().first - 16.0f * c.density;
            EXPECT_GE(iconTop, compass.bottom() - 0.01f);
            EXPECT_NEAR(below->frame.right(), compass.right(), 0.01f) << "in the compass's column";
            // The view angle button stands a row further down, so it only has to clear the text.
            // The other two must also start within 4 points of it, 12 px at density 3, which
            // catches a layout that clears the text by leaving a large gap.
            if (below != view.viewAngleButton) {
                EXPECT_LT(iconTop - compass.bottom(), 4.0f * c.density) << "no lower than needed";
            }
        }
    }
}

TEST_F(TreeFixture, WithoutVertexTexturesTheJoystickStaysOutOfTheTree) {
    // The flag decides during init() whether the two controls join the tree, so it has to be
    // changed before that call.
    DeviceInfo::instance().supportsVertexTexture = false;
    LiveView view(nullptr);
    view.init();
    // Both controls are still created without the feature; only their place in the tree is
    // missing. Code that uses these members therefore does not meet a null pointer on such
    // devices.
    ASSERT_TRUE(view.joystick && view.elevationOffset);
    EXPECT_FALSE(attached(view, view.joystick));
    EXPECT_FALSE(attached(view, view.elevationOffset));
}

TEST_F(TreeFixture, LiveMenuEntriesFollowTheVertexTextureSupport) {
    // Flattens the menu to one string per entry with its sub-entries after slashes, so that
    // "date/date/time" is the entry date with the children date and time.
    const auto names = [](const LiveView& view) {
        std::vector<std::string> out;
        for (const auto& item : view.settingsMenu->items) {
            std::string entry = item->name;
            for (const auto& sub : item->subItems)
                entry += "/" + sub->name;
            out.push_back(entry);
        }
        return out;
    };
    LiveView withTextures(nullptr);
    withTextures.init();
    EXPECT_EQ(names(withTextures),
              (std::vector<std::string>{"date/date/time",
                                        "visibilityrange/visibilityrange/minimalelevation",
                                        "marks"}));
    EXPECT_EQ(withTextures.settingsMenu->items[1]->icon, "eye");
    EXPECT_EQ(withTextures.settingsMenu->items[2]->icon, "flag_outlined");
    DeviceInfo::instance().supportsVertexTexture = false;
    LiveView without(nullptr);
    without.init();
    // Without vertex textures the visibility range is left out. Its group would then hold a single
    // child, so the minimal elevation stands directly in the menu in place of the group.
    EXPECT_EQ(names(without), (std::vector<std::string>{"date/date/time", "minimalelevation", "marks"}));
}

TEST_F(TreeFixture, PortraitLayout) {
    LiveView view(nullptr);
    view.init();
    view.layoutViews();
    // The portrait width of 1170 less a cell of 180 on each side gives 810.
    EXPECT_FLOAT_EQ(view.progressPopup->frame.size().width, 810.0f);
    EXPECT_FLOAT_EQ(view.slider->frame.size().width, 810.0f);
    EXPECT_FLOAT_EQ(view.viewpointDebugLabel->frame.size().width, 780.0f);
    EXPECT_FLOAT_EQ(view.hintLabel->frame.size().width, 708.0f);
    EXPECT_FLOAT_EQ(view.hintValues->position.first, 555.0f);
    EXPECT_FLOAT_EQ(view.cameraAdjustmentHint->frame.size().width, 708.0f);
    // The offset is half of the 810 px slider, 405, plus a gap of 2.4 paddings, 72 px, so the
    // button moves along with the slider's width.
    EXPECT_FLOAT_EQ(view.dateTimeButton->position.second, -(2.4f * 30.0f + 405.0f));
    // A tall screen stacks the minus button under the plus button and the
    // camera button under the menu button.
    EXPECT_EQ(view.minusButton->position, PointF(150.0f, 0.0f));
    EXPECT_EQ(view.cameraToggle->position, PointF(150.0f, 0.0f));
}

TEST_F(TreeFixture, ShortLandscapePutsTheSecondButtonsBeside) {
    // Half the height is 480, not above 3 (B + P) + P = 480: beside.
    useDisplay(2532, 960, 3.0f);
    LiveView view(nullptr);
    view.init();
    view.layoutViews();
    EXPECT_EQ(view.minusButton->position, PointF(0.0f, 150.0f));
    EXPECT_EQ(view.cameraToggle->position, PointF(0.0f, 150.0f));
    // The slider keeps wider margins than the progress pop-up in landscape.
    EXPECT_LE(view.slider->frame.size().width, view.progressPopup->frame.size().width);
}

TEST_F(TreeFixture, StackingThresholdIsStrict) {
    // Half the height exactly 3 (B + P) + P = 480: not above, so beside.
    BaseViewLayout atLimit{1000.0f, 960.0f, 3.0f, 120.0f, 30.0f, false};
    EXPECT_FALSE(atLimit.zoomButtonsStacked(0.0f));
    BaseViewLayout above{1000.0f, 962.0f, 3.0f, 120.0f, 30.0f, false};
    // Half of 962 is 481, one pixel above the limit of 480, which is enough to stack the buttons.
    // The argument takes room away, so a value of 2 in the next check uses up that pixel and they
    // go side by side again.
    EXPECT_TRUE(above.zoomButtonsStacked(0.0f));
    EXPECT_FALSE(above.zoomButtonsStacked(2.0f));
}

TEST_F(TreeFixture, DateTimeButtonNeedsRoomAndATimeScale) {
    // The date model is built on this object, so it is declared outside the loop and outlives each
    // of the views. No time zone provider is needed for these cases.
    AstroManager astro([]() -> TimeZoneProvider* { return nullptr; });
    struct Case {
        int width, height;
        bool sliderShown;
        bool timeModel;
        bool expected;
    };
    // Landscape 2532 px: X = min(1500, 2532 - 2 (150 + 240)) = 1500, free
    // = 2532 - 1500 - 2 (90 + 240) = 372 > 0. Portrait 1170 px: no room.
    const Case cases[] = {
        {2532, 1170, true, true, true},
        {2532, 1170, false, true, false},
        {2532, 1170, true, false, false},
        {1170, 2532, true, true, false},
    };
    for (const Case& c : cases) {
        useDisplay(c.width, c.height, 3.0f);
        LiveView view(nullptr);
        view.init();
        if (c.timeModel)
            view.slider->setModel(std::make_shared<UiSliderMCDate>(astro));
        else
            view.slider->setModel(std::make_shared<UiSliderMCFovCorrection>([] { return 1.0f; }));
        // The fade has length 0 and no update runs before the check, so the button must be decided
        // from the slider's state as it is at that moment.
        view.slider->fadeTo(true, c.sliderShown ? 1.0f : 0.0f, 0.0f);
        view.updateDateTimeButton();
        EXPECT_EQ(view.dateTimeButton->isVisible(), c.expected)
            << c.width << "x" << c.height << " shown " << c.sliderShown << " time "
            << c.timeModel;
    }
}

TEST_F(TreeFixture, StatesCloseWhatTheyShould) {
    LiveView view(nullptr);
    view.init();
    auto poi = poiAt(1, 0.0f, -0.5f);
    // Opens the selection, the slider with a model and the other closable widgets. It runs again
    // before each state, because the state before has closed part of them and an "is closed" check
    // proves something only for a widget that was open.
    const auto open = [&] {
        view.poiManager()->select(poi, true);
        view.slider->setModel(std::make_shared<UiSliderMCFovCorrection>([] { return 1.0f; }));
        // The members have different types, and a braced list in a range loop needs one common
        // type, so each is converted to the base pointer.
        for (const std::shared_ptr<UiView>& widget :
             {std::shared_ptr<UiView>(view.slider), std::shared_ptr<UiView>(view.binoculars),
              std::shared_ptr<UiView>(view.thumbnail), std::shared_ptr<UiView>(view.showMe),
              std::shared_ptr<UiView>(view.markFilter)})
            widget->fadeTo(true, 1.0f, 0.0f);
    };
    // A fade's first frame only starts its clock.
    const auto settle = [&] {
        view.update(0.0);
        view.update(1.0);
    };

    open();
    view.setState(1);  // the device turned: the sliders close, the rest stays
    settle();
    EXPECT_EQ(view.poiManager()->selectedPOI(), poi);
    EXPECT_FALSE(view.slider->isVisible());
    // Closing the slider also has to release its model, so that nothing goes on changing a value
    // through a slider that is no longer shown.
    EXPECT_EQ(view.slider->currentModel(), nullptr);
    EXPECT_TRUE(view.binoculars->isVisible());
    EXPECT_TRUE(view.thumbnail->isVisible());
    EXPECT_TRUE(view.showMe->isVisible());
    // The mark filter closes together with the slider, although the selection, the lens, the
    // thumbnail and the pointer stay open in this state.
    EXPECT_FALSE(view.markFilter->isVisible());

    open();
    view.setState(3);  // close everything
    settle();
    EXPECT_EQ(view.poiManager()->selectedPOI(), nullptr);
    EXPECT_FALSE(view.slider->isVisible());
    EXPECT_FALSE(view.binoculars->isVisible());
    EXPECT_FALSE(view.thumbnail->isVisible());
    EXPECT_FALSE(view.showMe->isVisible());

    open();
    view.setState(0);  // the ordinary state keeps the slider, drops the selection
    settle();
    // The slider is the difference from the close-everything state: it survives here, while the
    // selection and the lens are closed in both.
    EXPECT_TRUE(view.slider->isVisible());
    EXPECT_EQ(view.poiManager()->selectedPOI(), nullptr);
    EXPECT_FALSE(view.binoculars->isVisible());
}

TEST_F(TreeFixture, LensOpensAndClosesWithTheWidget) {
    LiveView view(nullptr);
    view.init();
    EXPECT_FALSE(view.binoculars->binoculars.visible());
    // The lens inside the widget has to count as visible as soon as show() is called, before any
    // update, so that it is already drawn during the fade in.
    view.binoculars->show(0.01f);
    EXPECT_TRUE(view.binoculars->binoculars.visible());
    view.update(0.0);  // a fade's first frame only starts its clock
    view.update(0.1);
    // 0.1 s is far beyond the fade of 0.01 s, so the lens must have reached exactly its full
    // opacity and not gone past it.
    EXPECT_FLOAT_EQ(view.binoculars->binoculars.alpha, 1.0f);
    view.binoculars->hide(0.1f);
    view.update(0.0);
    EXPECT_TRUE(view.binoculars->binoculars.visible()) << "fading out";
    // The hiding fade lasts 0.1 s, so this step ends it. The lens may close only now: closing it
    // in hide() itself would make it vanish at once instead of fading out.
    view.update(0.2);
    EXPECT_FALSE(view.binoculars->binoculars.visible());
}

}  // namespace
