// The screen controller's reactions to the quick menu, the value slider, its
// date/time button and the mark filter, with real widgets on a live screen.

#include <gtest/gtest.h>

#include "ControllerFixture.h"
#include "astro/AstroManager.h"
#include "core/EngineSettings.h"
#include "poi/POI.h"
#include "poi/POIManagerApp.h"
#include "poi/POIMark.h"
#include "testsupport/LogCapture.h"
#include "ui/data/ThemePalette.h"
#include "ui/menu/UiMarkFilter.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/DateTimePicker.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSlider.h"

namespace {

using controllertest::ControllerTest;
using Item = UiSettingsMenu::MenuItem;

// Supplies a real AstroManager, so tests can move the date and watch the widgets react. Its time
// zone source returns null, which means no test depends on a zone lookup.
class AstroFactory : public controllertest::Factory {
public:
    std::shared_ptr<AstroManagerInterface> createAstroManager(Main&) override {
        auto astro =
            std::make_shared<AstroManager>([]() -> TimeZoneProvider* { return nullptr; });
        // A raw pointer for the tests only. The returned shared_ptr holds the ownership, so this
        // pointer is valid just as long as that owner keeps the manager.
        components->astro = astro.get();
        return astro;
    }
};

/// The menu widgets as the base view makes them (B 80, P 20) on the live
/// controller of a 1000 × 600 screen, attached to the controller.
class MenuHandlers : public ControllerTest {
protected:
    std::shared_ptr<controllertest::Factory> makeFactory() override {
        return std::make_shared<AstroFactory>();
    }
    // The base part must run first, because the last steps here attach the widgets to its live
    // controller. Texts are registered as "T:" plus the key, so an expected message shows both
    // which key was picked and that it went through localization.
    void SetUp() override {
        ControllerTest::SetUp();
        for (const char* key : {"mark_filter", "mark_nofilter", "mark_group_favorite",
                                "mark_group_bookmark", "astro_time", "visibilityrange"})
            localizationRegister(key, std::string("T:") + key);
        localizationRegister("mark_filterby", "T:by {0}!");
        // The same 80 and 20 are passed to the menu and the mark filter below; keep the three
        // places in step.
        BaseView::setLayoutValues(80, 20);
        view = std::make_shared<BaseView>(nullptr);
        w.view = view.get();
        w.settingsMenu = std::make_shared<UiSettingsMenu>(PointF{0, 0}, UiView::BottomLeft,
                                                          SizeF{120, 120}, "settings", 80, 20);
        // Tests address entries by index: items[0] is time, items[1] visibility with range as
        // sub-entry 0 and elevation as sub-entry 1, items[2] marks. Reordering them breaks those
        // tests.
        auto visibility = std::make_shared<Item>("visibility", "visibility", false);
        visibility->addSubItem(std::make_shared<Item>("visibilityrange", "range", false));
        visibility->addSubItem(std::make_shared<Item>("minimalelevation", "elevation", false));
        w.settingsMenu->setItems({std::make_shared<Item>("time", "time", false), visibility,
                                  std::make_shared<Item>("marks", "marks", false)});
        w.slider = std::make_shared<UiSlider>(PointF{0, 0}, UiView::BottomCentre,
                                              SizeF{480, 120}, "slider", 0);
        w.dateTimeButton = std::make_shared<UiButton>(PointF{0, 0}, UiView::BottomCentre,
                                                      SizeF{120, 120}, "datetime", false, 0.0f);
        w.markFilter = std::make_shared<UiMarkFilter>(PointF{0, 0}, UiView::BottomCentre,
                                                      SizeF{120, 120}, "markfilter", 80, 20);
        // All three start hidden, so a later target of 1 can only come from the handler under
        // test. The explicit conversions are needed because a braced list takes its element type
        // from elements that all agree.
        for (const std::shared_ptr<UiView>& hidden : {std::shared_ptr<UiView>(w.slider),
                                                     std::shared_ptr<UiView>(w.dateTimeButton),
                                                     std::shared_ptr<UiView>(w.markFilter)})
            hidden->hide(0);
        for (const std::shared_ptr<UiView>& widget :
             {std::shared_ptr<UiView>(w.settingsMenu), std::shared_ptr<UiView>(w.slider),
              std::shared_ptr<UiView>(w.dateTimeButton), std::shared_ptr<UiView>(w.markFilter)}) {
            widget->layout();
            view->addView(widget);
        }
        live_->attachMenuWidgets(w);
        // Every test adds one more observer. Each writes to the vector of its own fixture, so a
        // change of the mask appears once in the running test's record and not once per earlier
        // test.
        EngineSettings::markGroupFilter.observe(
            [heard = filterSettings](const int& mask) { heard->push_back(mask); });
    }
    // The settings are static and outlive the fixture. Without this reset a mask of 5 left by one
    // test would change the messages and highlights the next one expects. These are the values for
    // which HighlightsFollowTheSettings expects no highlight.
    void TearDown() override {
        EngineSettings::markGroupFilter.set(0);
        EngineSettings::visibilityRange.set(312474.5625f);
        EngineSettings::minimalElevation.set(0);
        ControllerTest::TearDown();
    }
    // Advances the view in steps of 0.05 s, so fades progress as they would over real frames. For
    // 0.5 s that is ten or eleven updates, as rounding in the summed time decides.
    void frames(double seconds) {
        for (double t = 0; t < seconds; t += 0.05)
            view->update(0.05);
    }
    // Takes the recorded lines and empties the record, so each call returns only what was added
    // since the previous one; tests also call it just to discard earlier lines. The clear is
    // needed because a moved-from vector has no guaranteed content.
    std::vector<std::string> dialogLines() {
        auto lines = std::move(dialogs_->lines);
        dialogs_->lines.clear();
        return lines;
    }
    /// The hide/show a widget was last told: its fade target, or its alpha.
    static float target(const UiView& view) {
        // Right after a handler call a fade has barely begun and alpha still holds a value near
        // the old one. The fade's end value tells at once what was decided, without running
        // frames.
        return view.fade.isActive() ? view.fade.to() : view.alpha;
    }
    AstroManager& astro() { return *components()->astro; }

    // Owns the view; w.view is only a raw pointer to it.
    std::shared_ptr<BaseView> view;
    ScreenMenuWidgets w;
    // Setting observers live as long as the process: they share the record.
    std::shared_ptr<std::vector<int>> filterSettings = std::make_shared<std::vector<int>>();
};

// The two "time" rows differ only in the screen size, so the button's visibility there depends on
// the room and not on the entry.
TEST_F(MenuHandlers, SliderEntriesChooseTheModelAndTheDateTimeButton) {
    struct Case {
        const char* id;
        int kind;
        int width, height;
        float dateTime;
    } const cases[] = {
        {"time", 3, 1000, 600, 1.0f},             // room beside the slider: 60 px
        {"date", 2, 1000, 600, 1.0f},
        {"visibilityrange", 4, 1000, 600, 0.0f},  // not an astro scale: hidden despite room
        {"minimalelevation", 5, 1000, 600, 0.0f},
        {"time", 3, 700, 1200, 0.0f},             // portrait: 160 px short
    };
    for (const auto& c : cases) {
        // The size must be set before the pick, since the handler decides about the button during
        // the call.
        screenDisplay().setDimensions(c.width, c.height);
        // Shown on purpose: a target of 0 afterwards proves that the handler hid the filter.
        w.markFilter->show(0);
        dialogLines();
        live_->onMenuItem(c.id);
        ASSERT_TRUE(w.slider->currentModel()) << c.id;
        EXPECT_EQ(w.slider->currentModel()->kind(), c.kind) << c.id;
        EXPECT_EQ(target(*w.slider), 1.0f) << c.id;
        EXPECT_EQ(target(*w.markFilter), 0.0f) << c.id;
        EXPECT_EQ(target(*w.dateTimeButton), c.dateTime) << c.id << " " << c.width;
        const auto lines = dialogLines();
        ASSERT_FALSE(lines.empty());
        // The expected hint is built from the slider's own title and value, so the test holds for
        // every model without repeating its wording.
        EXPECT_EQ(lines.back(), "hint " + w.slider->titleText() + "|" + w.slider->valueText() + " 2.5");
        // Lets the fades end, so the next row starts from settled widgets.
        frames(0.5);
    }
}

TEST_F(MenuHandlers, MarksBuildTheFilterOnceAndShowTheStoredMask) {
    w.slider->show(0);
    live_->onMenuItem("marks");
    EXPECT_EQ(target(*w.markFilter), 1.0f);
    EXPECT_EQ(target(*w.slider), 0.0f);
    EXPECT_EQ(target(*w.dateTimeButton), 0.0f);
    // One item per mark group. The item index is the bit number in the mask, so items[2] stands
    // for the value 4.
    ASSERT_EQ(w.markFilter->items.size(), 4u);
    const auto first = w.markFilter->items[0]->button;
    EXPECT_EQ(dialogLines().back(), "message T:mark_filter 2.5") << "mask 0";
    // Changed through the setting and not through the filter, so the next pick has to take the
    // mask from the store. 5 is 1 + 4, bits 0 and 2: favorite and bookmark, the two names in the
    // message below.
    EngineSettings::markGroupFilter.set(5);
    live_->onMenuItem("marks");
    EXPECT_EQ(w.markFilter->items[0]->button, first) << "built once";
    // A second build would add more children, even if the item list itself looked right.
    EXPECT_EQ(w.markFilter->children.size(), 1u + 8);
    EXPECT_EQ(w.markFilter->mask, 5);
    EXPECT_TRUE(w.markFilter->items[2]->button->checked);
    EXPECT_EQ(dialogLines().back(), "message T:by T:mark_group_favorite | T:mark_group_bookmark! 2.5");
    // Showing the stored mask must not write a different one back.
    EXPECT_EQ(EngineSettings::markGroupFilter.get(), 5);
}

TEST_F(MenuHandlers, FilterCallbackStoresTheMaskAndAlwaysShowsAMessage) {
    live_->onMenuItem("marks");
    dialogLines();
    // Drops whatever opening the filter may have recorded, so only the tap counts.
    filterSettings->clear();
    // A tap on the bookmark toggle reaches the setting through the filter.
    w.markFilter->items[2]->button->onClick(w.markFilter->items[2]->button->frame.centre(), 0.1);
    // Bit 2 alone: 1 << 2 is 4.
    EXPECT_EQ(EngineSettings::markGroupFilter.get(), 4);
    EXPECT_EQ(*filterSettings, (std::vector<int>{4}));
    EXPECT_EQ(dialogLines().back(), "message T:by T:mark_group_bookmark! 2.5");
    // The same mask again: no observer is called, the message still shows.
    live_->setMarkFilter(4);
    EXPECT_EQ(*filterSettings, (std::vector<int>{4}));
    EXPECT_EQ(dialogLines().size(), 1u);
    w.markFilter->onReset();
    EXPECT_EQ(EngineSettings::markGroupFilter.get(), 0);
    EXPECT_EQ(dialogLines().back(), "message T:mark_nofilter 2.5") << "not mark_filter";
}

// Goes through the menu's own click events instead of calling onMenuItem, so it covers the binding
// made by attachMenuWidgets.
TEST_F(MenuHandlers, MenuSelectionReachesTheController) {
    auto& menu = *w.settingsMenu;
    live_->attachMenuWidgets(w);  // the same widgets again bind nothing twice
    menu.onToggled(true);
    dialogLines();
    menu.onEntryClicked({menu.items[2]->button->frame.centre(), 0.1});
    // The whole list is compared: a callback bound twice would give the message twice.
    EXPECT_EQ(dialogLines(), (std::vector<std::string>{"message T:mark_filter 2.5"}));
    EXPECT_EQ(target(*w.markFilter), 1.0f);
    EXPECT_TRUE(w.markFilter->hasItems());
    menu.onEntryClicked({menu.items[0]->button->frame.centre(), 0.1});
    EXPECT_EQ(w.slider->currentModel()->kind(), 3);
    EXPECT_EQ(target(*w.markFilter), 0.0f);
}

TEST_F(MenuHandlers, UnknownEntryClosesEverything) {
    // Must exist before the call whose warning it is to count.
    LogCapture log;
    w.slider->show(0);
    w.markFilter->show(0);
    w.dateTimeButton->show(0);
    live_->onMenuItem("compass");
    EXPECT_EQ(log.count("[W] unknown menu compass"), 1);
    for (const UiView* v : {static_cast<UiView*>(w.slider.get()), static_cast<UiView*>(w.markFilter.get()),
                            static_cast<UiView*>(w.dateTimeButton.get())})
        EXPECT_EQ(target(*v), 0.0f) << v->name;
}

TEST_F(MenuHandlers, HighlightsFollowTheSettings) {
    const auto& palette = themePalette();
    auto& menu = *w.settingsMenu;
    // With sub left at -1 the entry itself is checked, otherwise its sub-entry. An entry without a
    // button counts as not highlighted. The comparison is by address: the button has to point at
    // the palette's attention colour, an equal colour elsewhere would not do.
    const auto pink = [&](int entry, int sub = -1) {
        const auto& item = sub < 0 ? menu.items[entry] : menu.items[entry]->subItems[sub];
        return item->button && item->button->color == &palette.attention;
    };
    // A range 1 below 312474.5625 gives no highlight, 1.0625 below does, so tiny deviations are
    // ignored; both values are exact as floats. The visibility entry lights up when either
    // sub-entry does, the toggle when anything does. The last row repeats the first to show that
    // highlights also go away.
    struct Case {
        float range;
        int elevation, mask;
        bool toggle, visibility, range_, elevation_, marks;
    } const cases[] = {
        {312474.5625f, 0, 0, false, false, false, false, false},
        {312473.5625f, 0, 0, false, false, false, false, false},
        {312473.5f, 0, 0, true, true, true, false, false},
        {312474.5625f, 1, 0, true, true, false, true, false},
        {312474.5625f, 0, 8, true, false, false, false, true},
        {312474.5625f, 0, 0, false, false, false, false, false},
    };
    // Settings carry over from row to row, so each row sets all three.
    for (const auto& c : cases) {
        // Through the settings' observers.
        EngineSettings::visibilityRange.set(c.range);
        EngineSettings::minimalElevation.set(c.elevation);
        EngineSettings::markGroupFilter.set(c.mask);
        EXPECT_EQ(menu.toggleButton->color == &palette.attention, c.toggle) << c.range;
        EXPECT_EQ(pink(1), c.visibility) << c.range << " " << c.elevation;
        EXPECT_EQ(pink(1, 0), c.range_) << c.range;
        EXPECT_EQ(pink(1, 1), c.elevation_) << c.elevation;
        EXPECT_EQ(pink(2), c.marks) << c.mask;
    }
}

TEST_F(MenuHandlers, SliderHintsExceptForAstroScales) {
    live_->onMenuItem("visibilityrange");
    frames(0.5);
    dialogLines();
    w.slider->stepDown();
    EXPECT_EQ(dialogLines().size(), 1u) << "value hint for the visibility range";
    live_->onMenuItem("time");
    frames(0.5);
    dialogLines();
    // Moving the slider changes the astro date, whose listener gives the hint. A second hint from
    // the slider itself would make two lines.
    w.slider->setPosition(true, w.slider->sliderPosition + 0.5, 0);
    const auto lines = dialogLines();
    // The hint comes from the astro date's listener, once.
    ASSERT_EQ(lines.size(), 1u);
    // A search for the text at position 0 only, that is, a prefix test; the value after the bar
    // depends on the current time.
    EXPECT_EQ(lines[0].rfind("hint T:astro_time|", 0), 0u);
    w.slider->resetToDefault();
    EXPECT_TRUE(astro().usesNow());
    EXPECT_EQ(dialogLines().back().rfind("hint T:astro_time|", 0), 0u) << "reset hint";
}

TEST_F(MenuHandlers, AstroDateMovesAVisibleTimeSlider) {
    astro().setJulianDay(2451540.0);
    EXPECT_TRUE(dialogLines().empty()) << "a slider without a scale shows no hint";
    live_->onMenuItem("time");
    frames(0.5);
    astro().setJulianDay(2451545.25);
    // The time scale uses the Julian day itself as its position, without an offset.
    EXPECT_DOUBLE_EQ(w.slider->sliderPosition, 2451545.25);
    live_->onMenuItem("visibilityrange");
    frames(0.5);
    const double position = w.slider->sliderPosition;
    astro().setJulianDay(2451546.0);
    EXPECT_DOUBLE_EQ(w.slider->sliderPosition, position) << "other scales stay";
}

TEST_F(MenuHandlers, DateTimePickerAboveTheSlider) {
    live_->onDateTimeButton();
    EXPECT_TRUE(view->dialogStack().empty()) << "no model, no picker";
    live_->onMenuItem("visibilityrange");
    live_->onDateTimeButton();
    EXPECT_TRUE(view->dialogStack().empty()) << "not an astro scale";
    live_->onMenuItem("date");
    // An offset other than zero shows that the picker follows the slider: x becomes 30 + 120 =
    // 150. Assigning the field does not recompute the frame, so layout has to run before the edges
    // are compared.
    w.slider->position = {30, 12};
    live_->onDateTimeButton();
    ASSERT_EQ(view->dialogStack().size(), 1u);
    auto picker = std::dynamic_pointer_cast<DateTimePicker>(view->dialogStack()[0]);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->anchor, UiView::BottomCentre);
    EXPECT_EQ(picker->closeMode, UiDialog::OutsideTapOrState);
    const float pickerWidth = DateTimePicker::pickerWidth().first;
    EXPECT_FLOAT_EQ(picker->position.first, 30 + 120) << "a cell above the slider";
    EXPECT_FLOAT_EQ(picker->position.second, 12 - 240 + pickerWidth / 2);
    // Left edges line up.
    w.slider->layout();
    EXPECT_FLOAT_EQ(picker->frame.left(), w.slider->frame.left());
}

/// The same screen over a POI manager that holds marked peaks.
class MenuHandlersWithMarks : public MenuHandlers {
protected:
    // Derives from AstroFactory so that the astro manager is still supplied and astro() keeps
    // working.
    class Factory : public AstroFactory {
    public:
        std::shared_ptr<PoiManagerInterface> createPoiManager(MainApp&) override {
            auto pois = std::make_shared<POIManagerApp>(nullptr, nullptr);
            components->pois = pois.get();
            return pois;
        }
    };
    std::shared_ptr<controllertest::Factory> makeFactory() override {
        return std::make_shared<Factory>();
    }
    /// A peak visible from the ground with an active mark of the group.
    void addMarkedPeak(std::uint32_t id, POIMarkGroup group) {
        // Ids must differ within a test: emplace keeps the existing entry, so a second peak with
        // the same id would be dropped without notice. The id also spreads the peaks, 1000 m apart
        // in x.
        POIManager& pois = *components()->pois;
        auto poi = std::make_shared<POI>(id, WorldMeters(1000.0 * id, 2000), PointF{0, 0},
                                         "peak", "", 1000, 1000, 1, 0);
        poi->setVisibilityResult(0, 1000, PointF{0, 0}, 0);
        poi->setMark(std::make_shared<POIMark>("m" + std::to_string(id), int32_t(id),
                                               LatLng(46, 8), group, "black", "peak", "", 0));
        // The index is changed under its mutex; the peak is finished before the lock is taken.
        std::lock_guard lock(pois.poiIndexMutex());
        pois.poiIndex().emplace(int32_t(id), std::move(poi));
    }
};

TEST_F(MenuHandlersWithMarks, CountsShowOnTheFirstPick) {
    addMarkedPeak(1, POIMarkGroup::Star);
    addMarkedPeak(2, POIMarkGroup::Star);
    addMarkedPeak(3, POIMarkGroup::Home);
    // The filter only starts to fade in here; its counts must not wait for
    // the next change of the marks.
    live_->onMenuItem("marks");
    // In item order: two Star peaks give "2" at index 1, one Home peak "1" at index 3. A group
    // without marks shows an empty text, not "0".
    const char* expected[] = {"", "2", "", "1"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.markFilter->items[i]->label->text, expected[i]) << i;
    // Hidden again: counts are left alone.
    w.markFilter->hide(0);
    // If hidden counts were refreshed, this Favorite peak would turn items[0] into "1".
    addMarkedPeak(4, POIMarkGroup::Favorite);
    live_->updateMarkStats();
    EXPECT_EQ(w.markFilter->items[0]->label->text, "");
}

}  // namespace
