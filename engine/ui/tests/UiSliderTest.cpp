// Sliders: value models, drags and flings, arrow repeat, the tick-label cache.

#include <gtest/gtest.h>

#include <cmath>

#include "WidgetTestSupport.h"
#include "astro/AstroManager.h"
#include "astro/TimeZoneProvider.h"
#include "core/Localization.h"
#include "core/EngineSettings.h"
#include "core/LruCache.h"
#include "ui/widgets/DragTracker.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderModels.h"

namespace {

using uitest::ScreenMetrics;

/// Restores the settings the models write.
class SliderModels : public ::testing::Test {
protected:
    // These settings are shared by the process, so values left by one test would change the
    // starting position of the models in the next.
    void TearDown() override {
        EngineSettings::distanceUnit.set(0);
        EngineSettings::visibilityRange.set(312474.5625f);
        EngineSettings::minimalElevation.set(0);
        EngineSettings::fovCorrection.set(1.0f);
    }
};

TEST_F(SliderModels, VisibilityRangeCube) {
    UiSliderMCVisibilityRange model;
    // The checked values fit the maximum times (0.25 + 0.75·p)³: at 0 the factor is 1/64, giving
    // 4882.4, and at 0.5 it is 0.625³. The lower end is therefore above zero.
    EXPECT_NEAR(model.rangeAt(0), 4882.4, 0.1);
    EXPECT_NEAR(model.rangeAt(1), 312474.56, 0.01);
    EXPECT_NEAR(model.rangeAt(0.5), 312474.5625 * 0.625 * 0.625 * 0.625, 1e-6);
    model.setPosition(0.5);
    // The position is worked back from the stored range through the inverse of the cube, hence a
    // tolerance instead of an exact match.
    EXPECT_NEAR(model.position(), 0.5, 1e-6);
    // Observers stay registered for the process: count through a shared counter.
    auto calls = std::make_shared<int>(0);
    // The lambda owns a share of the counter, because the observer may be called long after this
    // test's locals are gone.
    EngineSettings::visibilityRange.observe([calls](const float&) { ++*calls; });
    model.setPosition(0.5);
    EXPECT_EQ(*calls, 0) << "an unchanged value calls nobody";
    model.reset();
    EXPECT_FLOAT_EQ(EngineSettings::visibilityRange.get(), 312474.56f);
}

TEST_F(SliderModels, MinimalElevationMetricAndImperial) {
    UiSliderMCMinimalElevation model;
    struct Case {
        int unit, divisions;
        double step, range;
    } const cases[] = {{0, 5, 0.05, 10000}, {1, 6, 1.0 / 15, 9144.000000000344}};
    for (const auto& c : cases) {
        // One model serves both units, so it has to look up the unit on each call instead of
        // keeping the one it was built with.
        EngineSettings::distanceUnit.set(c.unit);
        EXPECT_EQ(model.divisions(), c.divisions);
        // The metric step is 0.05 × 10000 = 500, four to a division of 2000. The imperial step is
        // a fifteenth of 9144, or 609.6, with divisions of 1524.
        EXPECT_DOUBLE_EQ(model.step(), c.step);
        EXPECT_DOUBLE_EQ(model.range(), c.range);
    }
    EngineSettings::distanceUnit.set(1);
    model.setPosition(1.0 / 6);
    // The stored value is cut to a whole number. The range lies a hair above 9144, so a sixth of
    // it comes out just over 1524 and is not cut to 1523.
    EXPECT_EQ(EngineSettings::minimalElevation.get(), 1524) << "one imperial tick";
    model.setPosition(1.0 / 15);
    EXPECT_EQ(EngineSettings::minimalElevation.get(), 609) << "one imperial step, truncated";
    EngineSettings::distanceUnit.set(0);
    model.setPosition(0.9999);
    EXPECT_EQ(EngineSettings::minimalElevation.get(), 9999);
}

TEST_F(SliderModels, FieldOfViewCorrectionClampsThroughTheSlider) {
    auto model = std::make_shared<UiSliderMCFovCorrection>([] { return 1.0f; });
    // The correction runs from 0.5 to 1.5 over the slider, so a factor of 1 sits in the middle.
    EXPECT_DOUBLE_EQ(model->position(), 0.5);
    EXPECT_EQ(model->tickLabel(0.5), "57°");
    // The callback returns an angle of 1 radian, which is 57.296 degrees; the value text keeps one
    // decimal while the tick label drops it.
    EXPECT_EQ(model->valueText(), "57.3°");
    UiSlider slider({0, 0}, UiView::Absolute, {300, 40}, "slider", 0);
    slider.setModel(model);
    // Position 2.0 lies beyond the end and is limited to 1 before it reaches the model, so the
    // setting stops at 1.5; −1.0 likewise ends at 0.5.
    slider.setPosition(true, 2.0, 0);
    EXPECT_FLOAT_EQ(EngineSettings::fovCorrection.get(), 1.5f);
    slider.setPosition(true, -1.0, 0);
    EXPECT_FLOAT_EQ(EngineSettings::fovCorrection.get(), 0.5f);
}

TEST(UiSliderMCDate, WrapsAndLabelsMonthsCyclically) {
    AstroManager astro([]() -> TimeZoneProvider* { return nullptr; });
    UiSliderMCDate model(astro);
    EXPECT_TRUE(model.wraps());
    // Position −0.1 is 1.2 months before the start of the year and takes the last month's label;
    // 1.0 is one full turn and takes the first month's again.
    EXPECT_EQ(model.tickLabel(-0.1), localizedString("month_shrt_11"));
    EXPECT_EQ(model.tickLabel(1.0), localizedString("month_shrt_0"));
    JulianDate date;
    date.set(2023, 3, 1, 12, 0, 0, true);
    astro.setDate(date);
    // By 1 March 59 days have passed; counting from 1 and adding half a day for noon gives 60.5 /
    // 365.
    EXPECT_NEAR(model.position(), (1 + 31 + 28 + 0.5) / 365.0, 1e-9) << "1 January starts at 1";
    // Half of 365 is 182.5. January to June have 181 days in 2023, so day 182 is 1 July and the
    // remaining half day is 12 o'clock.
    model.setPosition(0.5);
    // Choosing a position pins the date, and reset below hands it back to the running clock.
    EXPECT_FALSE(astro.usesNow());
    const auto fields = astro.date().get();
    EXPECT_EQ(fields.year, 2023);
    EXPECT_EQ(fields.month, 7);
    EXPECT_EQ(fields.day, 1) << "day 182 of 2023";
    EXPECT_EQ(fields.hour, 12);
    model.reset();
    EXPECT_TRUE(astro.usesNow());
    astro.stop();
}

TEST(DragTracker, FlingDecays) {
    DragTracker drag;
    drag.begin(100);
    for (int i = 1; i <= 10; ++i) {
        drag.move(100 - 20.0f * i);
        // Movement towards smaller coordinates comes out as a positive step. The update returns
        // what was moved since the last one, 20 pixels here.
        EXPECT_FLOAT_EQ(drag.update(0), 20.0f);
    }
    const float fling = drag.end(-100);
    EXPECT_TRUE(drag.flinging);
    EXPECT_NEAR(fling, 0.8f * drag.velocity, 1e-4);
    float previous = fling;
    int frames = 0;
    for (; frames < 200; ++frames) {
        const float step = drag.update(1.0 / 60);
        // The zero step that ends the fling is left out of the comparisons below, which hold just
        // for the decaying steps.
        if (step == 0)
            break;
        EXPECT_LT(std::fabs(step), std::fabs(previous));
        // The fling decays with a time constant of 325 ms, so a frame of 1/60 s keeps about 95 %
        // of the step before it.
        EXPECT_NEAR(step, fling * std::exp(-(frames + 1) / 60.0 * 1000 / 325), 1e-3);
        previous = step;
    }
    EXPECT_FALSE(drag.flinging);
    // A fling that stopped at once would pass the loop without proving anything, so a minimum
    // length is required.
    EXPECT_GT(frames, 5);
    // The step that was replaced by zero would have been at most half a pixel, which is where the
    // fling is cut off.
    EXPECT_LE(std::fabs(fling * std::exp(-(frames + 1) / 60.0 * 1000 / 325)), 0.5);

    DragTracker slow;
    slow.begin(0);
    slow.move(1);
    slow.update(0.016);
    slow.end(1);
    EXPECT_FALSE(slow.flinging) << "a smoothed velocity of 10 or less does not fling";
    EXPECT_EQ(DragTracker().end(42), 42) << "no drag: nothing changes";
}

TEST(LruCache, SixtyFifthLabelEvictsTheLeastRecentlyUsed) {
    LruCache<std::string, int> cache(64);
    for (int i = 0; i < 64; ++i)
        cache.put("t" + std::to_string(i), i);
    EXPECT_EQ(cache.get("t0"), 0);  // refreshes t0
    // Asking whether a key exists must not refresh it: if it did, t2 would be evicted below
    // instead of t1.
    EXPECT_TRUE(cache.exists("t1"));
    cache.put("t64", 64);
    EXPECT_FALSE(cache.exists("t1"));
    EXPECT_TRUE(cache.exists("t0"));
    EXPECT_THROW(cache.get("t1"), std::range_error);
    // Writing to a key that is present replaces its value and evicts nothing, so the size stays at
    // 64.
    cache.put("t0", 100);
    EXPECT_EQ(cache.size(), 64u);
    EXPECT_EQ(cache.get("t0"), 100);
}

TEST_F(SliderModels, DragOfOneTickSpacingMovesOneTick) {
    ScreenMetrics metrics(1000, 1000);
    UiSlider slider({0, 0}, UiView::Absolute, {600, 40}, "slider", 0);
    slider.layout();
    slider.setModel(std::make_shared<UiSliderMCVisibilityRange>());
    // Starting at 0.2 keeps the result, 0.4, inside the slider's range, so no limit hides a wrong
    // distance.
    slider.setPosition(false, 0.2, 0);
    const double start = slider.sliderPosition;
    ASSERT_TRUE(slider.touchDown({20, 300}));
    // For this 600 pixel slider 75 pixels are one tick, a fifth of the whole range.
    slider.touchMove({20, 300 - 75});  // towards smaller coordinates
    slider.update(0.1);
    EXPECT_NEAR(slider.sliderPosition, start + 1.0 / 5, 1e-6);
}

TEST_F(SliderModels, HeldArrowRepeatsFasterOverTime) {
    ScreenMetrics metrics(1000, 1000);
    UiSlider slider({0, 0}, UiView::Absolute, {600, 40}, "slider", 0);
    slider.layout();
    slider.setModel(std::make_shared<UiSliderMCVisibilityRange>());
    // Starting at the bottom leaves the full range for the climb; a slider stopped at its end
    // would look like a slower rate.
    slider.setPosition(false, 0.0, 0);
    const PointF arrow = slider.stepUpButton->frame.centre();
    // The press goes to the slider, which has to pass it on to the arrow button and keep it held.
    ASSERT_TRUE(slider.touchDown(arrow));
    std::vector<double> positions;
    for (int i = 0; i < 30; ++i) {  // 3 s
        slider.update(0.1);
        positions.push_back(slider.sliderPosition);
    }
    // Entry i is taken after (i + 1) × 0.1 s, so entries 9 and 10 span 1.0 to 1.1 s. Dividing by
    // the frame time and then by the step size of 0.05 turns the distance into steps per second.
    const double perSecondAt1 = (positions[10] - positions[9]) / 0.1 / 0.05;
    const double perSecondAt25 = (positions[25] - positions[24]) / 0.1 / 0.05;
    EXPECT_NEAR(perSecondAt1, 4 * 1.0, 0.5) << "about 4 steps per second at 1 s";
    EXPECT_NEAR(perSecondAt25, 8, 1e-6) << "8 steps per second from 2 s on";
}

TEST(UiSlider, NoModelNoValue) {
    UiSlider slider({0, 0}, UiView::Absolute, {600, 40}, "slider", 1);
    EXPECT_EQ(slider.titleText(), "");
    EXPECT_EQ(slider.valueText(), "");
    slider.stepUp();
    // Without a model there is no step size, so stepUp leaves the slider in its initial middle
    // position.
    EXPECT_DOUBLE_EQ(slider.sliderPosition, 0.5);
    EXPECT_FLOAT_EQ(slider.stepUpButton->iconRotation, -float(M_PI) / 2);
}

}  // namespace

namespace {

TEST(WidgetLifetime, ChildrenThatOutliveTheirParentCallNothing) {
    std::shared_ptr<UiButton> arrow;
    std::shared_ptr<UiButton> close;
    {
        auto slider = std::make_shared<UiSlider>(PointF{0, 0}, UiView::Absolute, SizeF{600, 40},
                                                 "slider", 0);
        slider->setModel(std::make_shared<UiSliderMCVisibilityRange>());
        // This shared pointer and the one for the dialog's button keep the children alive after
        // the block has destroyed their parents, while the listeners installed by those parents
        // are still attached.
        arrow = slider->stepUpButton;
        auto dialog = std::make_shared<UiAlertDialog>("t", "b", "", false);
        close = dialog->addButton("close", true);
    }
    for (const auto& button : {arrow, close}) {
        button->layout();
        const PointF c = button->frame.centre();
        ASSERT_TRUE(button->touchDown(c));
        button->touchUp(c);
        button->update(0.1);  // the click reaches a listener whose owner is gone
    }
    // The test has no value to compare: reaching this point without touching a destroyed owner is
    // the result.
    SUCCEED();
}

}  // namespace
