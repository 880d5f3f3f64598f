// A recorded touch session drives a widget tree end to end: taps, a button
// click, a long press, drags on empty space and on a slider, the wheel, and
// a press slid off a button, with the listener calls in order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "WidgetTestSupport.h"
#include "base/BuildTree.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderMC.h"

namespace {

using uitest::ScreenMetrics;
using uitest::TestRoot;

// One line of the recording. The time is absolute on the root's clock, not a gap since the
// previous event, and delta stays 0 except for the wheel.
struct TouchEvent {
    double seconds;
    std::string kind;
    PointF point;
    float delta = 0;
};

// Reads lines of the form "seconds kind x y", with a delta as fifth field for the wheel. A file
// that cannot be opened gives an empty list, which the test's check of the event count catches.
std::vector<TouchEvent> readRecording(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<TouchEvent> events;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        TouchEvent e;
        fields >> e.seconds >> e.kind >> e.point.first >> e.point.second;
        if (e.kind == "wheel")
            fields >> e.delta;
        // One check covers all the reads above, since a stream that failed once stays failed.
        // Reaching the end of the line right after the last number is not a failure.
        if (fields.fail())
            throw std::runtime_error("bad touch line: " + line);
        events.push_back(e);
    }
    return events;
}

/// A scale of ten ticks that only remembers where it was set.
class TenTicks : public UiSliderMC {
public:
    int kind() const override { return 4; }
    // Ten divisions of 0.1 cover the positions from 0 to 1.
    int divisions() const override { return 10; }
    double position() override { return value; }
    double step() const override { return 0.1; }
    void reset() override { value = 0.5; }
    double toPosition(double) const override { return 0; }
    double toValue(double) const override { return 0; }
    std::string tickLabel(double p) const override { return std::to_string(int(p * 10)); }
    // Without wrapping, a fling has an end to stop at.
    bool wraps() const override { return false; }
    // At 20 pixels per tick, a drag of 40 pixels is two ticks, or 0.2 in position.
    double tickSpacing() const override { return 20; }
    int hasSubTicks() const override { return 0; }
    // Stores p without limiting it, so the final 1.0 in the test comes from the slider and not
    // from this model.
    void setPosition(double p) override { value = p; }
    std::string title() const override { return "ten"; }
    std::string valueText() const override { return tickLabel(value); }
    double value = 0.5;
};

// All listeners write into one log, so the test can compare the order of calls across widgets and
// not just their number.
TEST(TouchReplay, RecordedSessionDrivesTheTree) {
    ScreenMetrics metrics(400, 400);
    TestRoot root;
    std::vector<std::string> log;
    // Coordinates are cut to whole pixels to keep the entries easy to compare.
    const auto note = [&log](std::string what, PointF p) {
        log.push_back(what + " " + std::to_string(int(p.first)) + "," + std::to_string(int(p.second)));
    };
    root.touchBeganListeners += [&](PointF p) { note("began", p); };
    root.touchMovedListeners += [&](PointF p) { note("moved", p); };
    root.touchEndedListeners += [&](PointF p) { note("ended", p); };
    root.tapListeners += [&](PointF p) { note("tap", p); };
    root.scrollWheelListeners += [&](const std::pair<float, PointF>& e) {
        note("wheel " + std::to_string(int(e.first)), e.second);
    };

    auto button = std::make_shared<UiButton>(PointF{20, 20}, UiView::TopLeft, SizeF{80, 40}, "ok",
                                             false, 0.0f);
    button->clickListeners += [&](const UiView::TouchEvent& e) {
        // Tenths of a second, cut off: a hold of 3.25 s is logged as 32.
        note("click " + std::to_string(int(e.holdSeconds * 10)), e.point);
    };
    button->longPressListeners += [&](bool) { log.push_back("longpress"); };
    root.addView(button);
    auto slider = std::make_shared<UiSlider>(PointF{180, 100}, UiView::TopLeft, SizeF{200, 40},
                                             "slider", 0);
    auto model = std::make_shared<TenTicks>();
    slider->setModel(model);
    // Adding 0.5 rounds to the nearest hundredth, so a position a hair below 0.7 is still logged
    // as 70.
    slider->valueChanged += [&](double p) { log.push_back("value " + std::to_string(int(p * 100 + 0.5))); };
    root.addView(slider);
    root.layoutViews();

    const auto events = readRecording(std::filesystem::path(buildtree::sourceDir()) /
                                      "engine/ui/tests/data/touches.txt");
    ASSERT_EQ(events.size(), 18u);
    constexpr double kFrame = 0.05;
    for (const auto& e : events) {
        // Runs the whole frames that fit before the event, as a live window would, so that holds
        // and flings get their updates. The small tolerance matters because sums of 0.05 drift:
        // three of them come out slightly above 0.15 and would lose the frame due at that time.
        while (root.now + kFrame <= e.seconds + 1e-9) {
            root.now += kFrame;
            root.update(kFrame);
        }
        // The event then happens at its exact recorded time, even between two frames, which keeps
        // the hold times exact.
        root.now = e.seconds;
        if (e.kind == "began")
            root.touchBegan(e.point);
        else if (e.kind == "moved")
            root.touchMoved(e.point);
        else if (e.kind == "ended")
            root.touchEnded(e.point);
        else if (e.kind == "wheel")
            root.scrollWheel(e.point, e.delta);
    }
    // Forty frames of 0.05 s give the fling two seconds.
    for (int i = 0; i < 40; ++i)  // let the slider's fling run out
        root.update(kFrame);

    // The slider moved by the drag (towards smaller coordinates raises the
    // value: 40 pixels are two ticks), then on by the fling after the release.
    std::vector<std::string> values;
    // How many value entries there are depends on how many frames the fling lasts, so they are set
    // apart; the other entries are compared as one complete list, where an extra call fails too.
    std::vector<std::string> rest;
    for (const auto& entry : log)
        (entry.rfind("value ", 0) == 0 ? values : rest).push_back(entry);
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "began 300,300", "ended 302,303", "tap 302,303",  // a tap on empty space
                        "click 1 42,61",                                  // the button, next update
                        "longpress", "click 32 40,60",                    // held 3.25 s
                        "began 300,100", "moved 300,130", "moved 300,180", "ended 300,180",
                        "wheel -3 300,300",
                    }))
        << "the press slid off the button reports nothing";
    // One value from the drag and at least one from the fling; this also guards the access to the
    // first entry.
    ASSERT_GE(values.size(), 2u);
    // The start at 0.5 plus two ticks of 0.1.
    EXPECT_EQ(values[0], "value 70");
    EXPECT_GT(model->value, 0.7) << "the fling carries on after the release";
    EXPECT_DOUBLE_EQ(model->value, 1.0) << "and stops at the end of the scale";
    EXPECT_FALSE(slider->drag.flinging);
}

}  // namespace
