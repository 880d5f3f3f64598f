// The timelines of the pop-up hints and the hint controller: fades, holds,
// swing cycles, the delayed check and its 15-minute repeat.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs/HintController.h"
#include "ui/dialogs/UiHintValuesLabel.h"
#include "ui/dialogs/UiImageAdjustmentHint.h"

namespace {

constexpr double kFrame = 1.0 / 60;

/// Runs frames of 1/60 s up to `seconds` in total.
template <typename View>
void run(View& view, double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += kFrame)
        view.update(kFrame);
}

TEST(HintValuesLabel, FadesInHoldsAndFadesOut) {
    auto label = std::make_shared<UiHintValuesLabel>(PointF{0, 0}, UiView::parseAnchor("cc"), SizeF{200, 40}, "hintvalues");
    int finished = 0;
    label->finished() += [&](bool done) { finished += done ? 1 : 0; };
    EXPECT_EQ(label->alpha, 0);
    label->show("Eye height", "2 m", 2.0f, 0.25f);
    // Time after show -> alpha: in 0.25 s, then 2 s fully shown, then 0.4 s
    // of cosine fade (each step a frame or two late: the hold starts on the
    // frame after alpha reached 1).
    const struct {
        double at;
        float alpha, tolerance;
    } timeline[] = {{0.10, 0.35f, 0.2f}, {0.30, 1, 0},     {1.5, 1, 0},     {2.25, 1, 0},
                    {2.52, 0.5f, 0.2f}, {2.75, 0, 1e-6f}, {4.0, 0, 1e-6f}};
    double t = 0;
    for (const auto& step : timeline) {
        run(*label, step.at - t);
        t = step.at;
        EXPECT_NEAR(label->alpha, step.alpha, step.tolerance) << "at " << step.at << " s";
    }
    EXPECT_EQ(finished, 1);
}

TEST(HintValuesLabel, AShowDuringTheHoldStartsItAgain) {
    auto label = std::make_shared<UiHintValuesLabel>(PointF{0, 0}, UiView::parseAnchor("cc"), SizeF{200, 40}, "hintvalues");
    label->show("a", "", 2.0f, 0.25f);
    run(*label, 1.3);
    label->show("b", "", 2.0f, 0.25f);
    run(*label, 1.9);
    EXPECT_EQ(label->alpha, 1) << "a fresh 2 s hold";
    run(*label, 0.8);
    EXPECT_EQ(label->alpha, 0);
    // Hidden during the hold, a later show starts from the beginning.
    label->show("c", "", 2.0f, 0.25f);
    run(*label, 1.0);
    label->hide(0.0f);
    EXPECT_FALSE(label->waitingForFadeIn());
    label->show("c", "", 2.0f, 0.25f);
    run(*label, 2.2);
    EXPECT_EQ(label->alpha, 1);
    EXPECT_FALSE(label->hitTest({0, 0}));
}

/// Seconds from full alpha until the hint starts hiding itself.
double secondsUntilHidden(UiImageAdjustmentHint& hint) {
    run(hint, 0.3);  // the fade-in
    EXPECT_EQ(hint.alpha, 1);
    double t = 0;
    while (hint.alpha == 1 && t < 20) {
        hint.update(kFrame);
        t += kFrame;
    }
    return t;
}

TEST(ImageAdjustmentHint, HidesAfterItsSwingCycles) {
    const struct {
        bool single, rotation;
        double seconds;
    } cases[] = {{false, false, 3.43}, {false, true, 5.14}, {true, false, 1.71}, {true, true, 3.43}};
    for (const auto& c : cases) {
        auto hint = std::make_shared<UiImageAdjustmentHint>(PointF{0, 0}, UiView::parseAnchor("cc"), SizeF{100, 100},
                                                            "cameraadjustment");
        hint->fadeTo(true, 0, 0);
        hint->setWithRotation(c.rotation);
        hint->show("Drag to align", c.single, false, 0.25f);
        EXPECT_NEAR(secondsUntilHidden(*hint), c.seconds, 0.03)
            << "single " << c.single << ", rotation " << c.rotation;
    }
    // Still: it never hides by itself.
    auto still = std::make_shared<UiImageAdjustmentHint>(PointF{0, 0}, UiView::parseAnchor("cc"), SizeF{100, 100}, "h");
    still->fadeTo(true, 0, 0);
    still->show("", false, true, 0.25f);
    EXPECT_GE(secondsUntilHidden(*still), 20);
    EXPECT_EQ(still->textLabel()->alpha, 0) << "an empty text leaves the label invisible";
}

TEST(ImageAdjustmentHint, SwingGoesUpDownAndBack) {
    const double pi = 3.14159265358979323846;
    const struct {
        double phase;
        float value;
    } cases[] = {{0, 0}, {pi, 1}, {1.5 * pi, 0}, {2 * pi, -1}, {3 * pi, 0}, {-pi, -1}};
    for (const auto& c : cases)
        EXPECT_NEAR(UiImageAdjustmentHint::swing(c.phase), c.value, 1e-6) << c.phase;
}

struct FakeEngine {
    bool live = true;
    bool capturing = false;
    bool demo = false;
    double clock = 1000;
    std::vector<std::string> commands;
    HintController::Engine engine() {
        return {[this] { return live; }, [this] { return capturing; }, [this] { return demo; },
                [this](const std::string& c) { commands.push_back(c); }, [this] { return clock; }};
    }
};

TEST(HintController, FiresOnlyAfterTheDelayIsExceeded) {
    FakeEngine f;
    HintController hints(f.engine());
    hints.arm(10);
    for (int i = 0; i < 4; ++i)
        hints.update(2.5);  // exactly 10 s
    EXPECT_TRUE(f.commands.empty());
    hints.update(0.001);
    EXPECT_EQ(f.commands, std::vector<std::string>{"display hint"});
    EXPECT_FALSE(hints.armed());
    hints.update(100);
    EXPECT_EQ(f.commands.size(), 1u) << "one check per arming";
    hints.arm(10);
    hints.hideHint();  // the application pauses
    hints.update(20);
    EXPECT_EQ(f.commands.size(), 1u);
}

TEST(HintController, DisplaysAtMostOncePerFifteenMinutes) {
    FakeEngine f;
    HintController hints(f.engine());
    hints.checkHint();
    EXPECT_EQ(f.commands.size(), 1u);
    const struct {
        double advance;
        bool live, capturing, demo;
        std::size_t commands;
    } steps[] = {{899, true, false, false, 1},   // too soon
                 {1, false, false, false, 1},    // 900 s, but the snapshot screen is active
                 {0, true, true, false, 1},      // the camera runs
                 {0, true, false, true, 1},      // demo mode
                 {0, true, false, false, 2},     // 900 s: again
                 {899.9, true, false, false, 2}, // the wait restarted
                 {0.1, true, false, false, 3}};
    for (const auto& s : steps) {
        f.clock += s.advance;
        f.live = s.live;
        f.capturing = s.capturing;
        f.demo = s.demo;
        hints.checkHint();
        EXPECT_EQ(f.commands.size(), s.commands) << "at " << f.clock;
    }
}

}  // namespace
