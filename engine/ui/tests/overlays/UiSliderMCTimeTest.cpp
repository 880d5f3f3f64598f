// The time-of-day slider model: hour ticks in local time, halves rounded
// away from zero, the value texts, and the astro date it moves.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "UiTestSupport.h"

#include "astro/AstroManager.h"
#include "astro/JulianDateFormat.h"
#include "core/Localization.h"
#include "astro/TimeZoneProvider.h"
#include "core/ViewPoint.h"
#include "testsupport/Skip.h"
#include "ui/menu/UiSliderMCTime.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderModels.h"

namespace {

TEST(UiSliderMCTime, LocalHourTable) {
    // Julian days begin at noon UTC. Values are multiples of 1/16 day so
    // that the half hours are exact.
    struct Case {
        double julianDay, offsetHours;
        int hour;
    } const cases[] = {
        {2451545.0, 0, 12},
        {2451545.0, 1, 13},
        {2451545.0625, 0, 14},      // 13:30 labels 14
        {2451544.9375, 0, 11},      // 10:30 labels 11
        {-0.5625, 0, 22},           // −1:30 rounds to −2, not −1
        {-1.0 / 16, 0, 11},         // 10:30 on the previous day
        {2451545.0, -14, 22},       // negative local hour wraps
        {2451545.5, -5, 19},        // midnight UTC, five hours west
        {2451545.5, -5.5, 19},      // 18:30 labels 19
        {2451545.5, 5.5, 6},        // 05:30 labels 6
        {2451545.25, 9.75, 4},      // 18:00 UTC + 9:45 = 03:45 the next day
    };
    for (const auto& c : cases) {
        const int hour = UiSliderMCTime::localHour(c.julianDay, c.offsetHours);
        EXPECT_EQ(hour, c.hour) << c.julianDay << " " << c.offsetHours;
    }
    for (double day = -3; day < 3; day += 1.0 / 48)
        for (double offset = -12; offset <= 14; offset += 0.5) {
            const int hour = UiSliderMCTime::localHour(day, offset);
            EXPECT_GE(hour, 0);
            EXPECT_LT(hour, 24);
        }
}

/// Local hours and "HH:MM" times that Python's datetime gives for Julian days
/// with UTC offsets: the hour rounded to the nearest, a half hour upwards.
TEST(UiSliderMCTime, LocalTimesMatchPythonDatetime) {
    std::vector<std::pair<double, double>> cases;
    for (int i = 0; i < 60; ++i) {
        // Whole minutes plus 20 s, so that no time lies on a minute boundary.
        const double minutes = double((i * 7919) % 1440) + 20.0 / 60;
        const double offsets[] = {0, 1, -5, 5.5, -9.5, 12.75, -12, 14};
        cases.emplace_back(2451544.5 + i * 97 + minutes / 1440, offsets[i % 8]);
    }
    const std::string script =
        "import sys,datetime\n"
        "base=datetime.datetime(2000,1,1,12)\n"
        "for a in sys.argv[1:]:\n"
        " jd,off=map(float,a.split(','))\n"
        " t=base+datetime.timedelta(days=jd-2451545.0,hours=off)\n"
        " h=(t.hour+(1 if t.minute*60+t.second>=1800 else 0))%24\n"
        " print(h,t.strftime('%H:%M'))\n";
    const std::string path = testing::TempDir() + "local_time_reference.py";
    std::ofstream(path) << script;
    std::string command = uitest::python() + " " + path;
    for (const auto& [jd, offset] : cases) {
        std::ostringstream arg;
        arg.precision(17);
        arg << " " << jd << "," << offset;
        command += arg.str();
    }
    const auto result = uitest::run(command + " 2>/dev/null");
    if (!result.ok)
        ORVANTA_SKIP() << "no python3";
    std::istringstream lines(result.output);
    for (const auto& [jd, offset] : cases) {
        int hour = -1;
        std::string time;
        ASSERT_TRUE(lines >> hour >> time);
        EXPECT_EQ(UiSliderMCTime::localHour(jd, offset), hour) << jd << " " << offset;
        EXPECT_EQ(formatJulianTime(false, jd + offset / 24), time) << jd << " " << offset;
    }
}

/// A zone one hour ahead of UTC in winter and two from April to October.
class SummerTimeZone final : public TimeZoneProvider {
public:
    void setPosition(const LatLng&) override {}
    void requestUtcOffset(const JulianDate& date, Callback& callback) override {
        callback.onUtcOffset(offset(date));
    }
    std::optional<double> utcOffsetAt(const LatLng&, const JulianDate& date) const override {
        return offset(date);
    }
    static double offset(const JulianDate& date) {
        const auto month = date.get().month;
        return month >= 4 && month <= 10 ? 2 : 1;
    }
};

TEST(UiSliderMCTime, TheTextTakesTheOffsetOfItsOwnDateNotOfThePreviousOne) {
    SummerTimeZone zone;
    AstroManager astro{[&zone]() -> TimeZoneProvider* { return &zone; }};
    astro.stop();  // the passes run here, one at a time
    astro.setViewpoint(std::make_shared<ViewPoint>("Vaduz", 1, 47.13935, 9.52447), 455);
    JulianDate june;
    june.set(2024, 6, 21.0, 19.0, 0.0, 0.0, true);
    astro.setDate(june);
    astro.runOnce();
    ASSERT_EQ(astro.utcOffset(), 2.0);
    // December, told before the next pass: 17:05 UTC is 18:05 there.
    JulianDate december;
    december.set(2026, 12, 16.0, 17.0, 5.0, 0.0, true);
    astro.setDate(december);
    const double local = december.julianDay() + 1.0 / 24;
    EXPECT_EQ(UiSliderMCTime(astro).valueText(), "18:05 (" + formatJulianDate(true, false, local) + ")");
    EXPECT_EQ(UiSliderMCDate(astro).valueText(),
              formatJulianDate(true, false, local) + " (" + formatJulianTime(false, local) + ")");
}

class TimeModel : public ::testing::Test {
protected:
    void TearDown() override { astro.stop(); }
    AstroManager astro{[]() -> TimeZoneProvider* { return nullptr; }};
};

TEST_F(TimeModel, Answers) {
    UiSliderMCTime model(astro);
    EXPECT_EQ(model.kind(), 3);
    EXPECT_EQ(model.divisions(), 24);
    EXPECT_DOUBLE_EQ(model.step(), 1.0 / 144);
    EXPECT_TRUE(model.wraps());
    EXPECT_EQ(model.hasSubTicks(), 1);
    EXPECT_EQ(model.toPosition(123), 0);
    EXPECT_EQ(model.toValue(-5), 0);
    EXPECT_EQ(model.title(), localizedString("astro_time"));
    EXPECT_EQ(model.tickLabel(2451545.0), "12:00") << "no leading zero";
    EXPECT_EQ(model.tickLabel(2451544.8), "7:00");
}

TEST_F(TimeModel, SetValueFixesTheDateAndResetFollowsTheClock) {
    UiSliderMCTime model(astro);
    model.setPosition(2451545.25);
    EXPECT_FALSE(astro.usesNow());
    EXPECT_DOUBLE_EQ(model.position(), 2451545.25);
    // 2000-01-01 18:00 UTC.
    EXPECT_EQ(model.valueText(), "18:00 (" + formatJulianDate(true, false, 2451545.25) + ")");
    EXPECT_NE(model.valueText().find("2000"), std::string::npos);
    model.reset();
    EXPECT_TRUE(astro.usesNow());
    EXPECT_EQ(model.valueText().rfind(localizedString("astro_now") + " (", 0), 0u);
    const double now = JulianDate::now().julianDay();
    EXPECT_NEAR(model.position(), now, 1.0 / 1440) << "jumps to the current time";
}

TEST_F(TimeModel, SliderDragsOneHourPerTick) {
    auto model = std::make_shared<UiSliderMCTime>(astro);
    model->setPosition(2451545.0);
    UiSlider slider({0, 0}, UiView::Absolute, {600, 80}, "slider", 0);
    slider.setModel(model);
    EXPECT_DOUBLE_EQ(slider.sliderPosition, 2451545.0);
    slider.stepUp();
    EXPECT_NEAR(astro.date().julianDay(), 2451545.0 + 10.0 / 1440, 1e-8) << "10 minutes";
    slider.setPosition(true, 2451544.0, 0);
    EXPECT_DOUBLE_EQ(astro.date().julianDay(), 2451544.0) << "never clamped to 0..1";
}

}  // namespace
