// The demo overlay: caption style and placement, the pointer's glide, and
// what each kind submits, read back from the recording back end.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "gfx/RecordingBackend.h"
#include "ui/data/ThemePalette.h"
#include "ui/overlays/UiDemoVisuals.h"
#include "ui/widgets/UiLabel.h"

namespace {

using uitest::ScreenMetrics;
using Draws = std::vector<gfx::recording::RecordedDraw>;

using uitest::recorded::height;
using uitest::recorded::width;
using uitest::recorded::x;
using uitest::recorded::y;

// Checks the demo overlay without a window. A visual is built and laid out, given a kind and a
// caption, moved, and then its state is read directly or its sprite draws are taken from the
// recording back end. Points hold the vertical coordinate first and the horizontal second, while
// draws are read as x and y, so the expectations swap the two. The screen metrics are set before
// the visual is built, because its centre and its caption width follow from them.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr gfx::ViewId kView = 21;

class DemoVisuals : public uitest::RecordingWidgets {
protected:
    const char* spriteFrames() const override {
        // Expected widths depend on these frame sizes: the arrow is 96 wide, a quarter of the tap
        // ring 60, and the logo 64, which is drawn 80 wide after its factor of 1.25.
        return R"({"frames": {
            "arrow_large": {"frame": {"x": 0, "y": 0, "w": 96, "h": 48}},
            "circle80shadow": {"frame": {"x": 100, "y": 0, "w": 60, "h": 60}},
            "square": {"frame": {"x": 0, "y": 60, "w": 16, "h": 16}},
            "orvanta_small": {"frame": {"x": 20, "y": 60, "w": 64, "h": 64}}}})";
    }

    /// A visual of 80 × 136 pixels centred on the screen at depth 0.3.
    std::shared_ptr<UiDemoVisuals> makeVisual() {
        auto visual = std::make_shared<UiDemoVisuals>(PointF{0, 0}, UiView::Centre,
                                                      SizeF{80, 136}, "demovisuals_arrow");
        // Both view ids are the same, so reading this one view finds the draws of either.
        visual->setViewIds(kView, kView);
        visual->setZIndex(0.3f);
        visual->layout();
        return visual;
    }
    // The tests call this in loops and expect exact counts, so a call has to yield its own draws
    // alone, without those of the call before.
    Draws draw(UiDemoVisuals& visual) {
        visual.drawSprites(graphics->spriteRenderer, nullptr);
        return drawsOf(kView);
    }
    // Element 14 of the column-major matrix is the translation in z, which is the sprite's depth.
    static float z(const gfx::recording::RecordedDraw& d) { return d.model[14]; }
    static float alphaOf(const gfx::recording::RecordedDraw& d) {
        return d.uniforms.at("u_color").at(3);
    }
};

// The style changes between 25 and 26 bytes: up to 25 gives style 3, from 26 on style 0. Accented
// letters take two bytes in UTF-8 and so reach the limit with half as many characters.
TEST_F(DemoVisuals, CaptionStyleFollowsTheLengthInBytes) {
    ScreenMetrics metrics(800, 600);
    auto visual = makeVisual();
    struct Case {
        std::string text;
        int style;
    } const cases[] = {
        {std::string(25, 'a'), 3},
        {std::string(26, 'a'), 0},
        {"", 3},
        // 13 two-byte letters: 13 characters but 26 bytes.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9",
         0},
    };
    for (const auto& c : cases) {
        // One visual goes through the cases with styles 3, 0, 3, 0, so a style kept from the
        // previous text would show.
        visual->setText(UiDemoVisuals::Arrow, c.text);
        EXPECT_EQ(visual->caption()->fontStyle, c.style) << c.text.size() << " bytes";
        EXPECT_EQ(visual->caption()->text, c.text);
    }
    EXPECT_EQ(visual->caption()->name, "text");
    EXPECT_FALSE(visual->caption()->multiline) << "one run, not wrapped";
    // The caption holds a pointer to its colour, so the address of the palette entry is compared
    // and not the colour's value.
    EXPECT_EQ(visual->caption()->color, &themePalette().attention);
}

// The eased share of the way is (1 − cos(πt)) / 2, with t the elapsed part of the duration. Over
// 100 pixels that gives 14.64 at a quarter, 50 at half and 85.36 at three quarters.
TEST_F(DemoVisuals, PointerGlidesWithCosineEasing) {
    ScreenMetrics metrics(800, 600);
    auto visual = makeVisual();
    bool finished = false;
    visual->movement().finished().add([&](bool done) { finished = done; });
    visual->moveTo({0, 100}, 1.0f);
    // Frame steps of 0.25 s: the first frame only starts the clock.
    const float expected[] = {0.0f, 14.644661f, 50.0f, 85.355339f, 100.0f};
    for (float value : expected) {
        // Cleared before each update, so the flag checked below was set by this very frame,
        // including the first one, in which the offset is still 0.
        visual->clearDirty();
        visual->update(0.25);
        EXPECT_NEAR(visual->offset().second, value, 1e-3);
        EXPECT_EQ(visual->offset().first, 0.0f);
        EXPECT_TRUE(visual->isDirty());
    }
    EXPECT_FALSE(finished) << "elapsed 1.0 is not past the duration yet";
    // The glide ends only when the elapsed time exceeds the duration: the fifth update stands at
    // exactly 1.0 s, and this sixth one reaches 1.25 s and fires the listener.
    visual->update(0.25);
    EXPECT_TRUE(finished);
    EXPECT_EQ(visual->offset(), (PointF{0, 100}));
    EXPECT_EQ(visual->movement().state(), TimedAnimation<PointF>::Finished);
}

// With zero seconds the offset is set directly and the animation stays idle. A target equal to the
// current offset starts nothing whatever the duration, even a negative one.
TEST_F(DemoVisuals, MoveToTheCurrentOffsetDoesNothingAndZeroSecondsJumps) {
    ScreenMetrics metrics(800, 600);
    auto visual = makeVisual();
    visual->moveTo({10, 20}, 0.0f);
    EXPECT_EQ(visual->offset(), (PointF{10, 20})) << "at once";
    EXPECT_EQ(visual->movement().state(), TimedAnimation<PointF>::Idle);
    visual->moveTo({10, 20}, 2.0f);
    EXPECT_EQ(visual->movement().state(), TimedAnimation<PointF>::Idle) << "not restarted";
    visual->moveTo({10, 20}, -1.0f);
    EXPECT_EQ(visual->offset(), (PointF{10, 20}));
}

TEST_F(DemoVisuals, NewCaptionPutsThePointerBackToTheCentre) {
    ScreenMetrics metrics(800, 600);
    auto visual = makeVisual();
    visual->moveTo({30, 40}, 0.0f);
    visual->moveTo({60, 80}, 1.0f);
    // An update of zero seconds starts the clock and the next one takes the glide to its middle,
    // so the caption changes while the pointer is on its way.
    visual->update(0.0);
    visual->update(0.5);
    visual->setText(UiDemoVisuals::Tap, "");
    EXPECT_EQ(visual->offset(), (PointF{0, 0}));
    visual->update(0.25);
    EXPECT_EQ(visual->offset(), (PointF{0, 0})) << "the old glide no longer moves it";
    EXPECT_EQ(visual->kind(), UiDemoVisuals::Tap);
    EXPECT_EQ(visual->pointer(), (PointF{300, 400}));
}

// The offset is in pixels and is not scaled by the density: the pointer lies at 300 − 20 = 280
// down and 400 + 10 = 410 across. The caption's distances are in points, so density 2 turns 38
// into 76 and 26 into 52.
TEST_F(DemoVisuals, ArrowAndCaptionSitOppositeAroundThePointer) {
    ScreenMetrics metrics(800, 600, 2.0f);
    auto visual = makeVisual();  // 80 × 136 pixels: h − w = 56
    visual->setText(UiDemoVisuals::Arrow, "Peak");
    visual->moveTo({-20, 10}, 0.0f);
    const PointF p{280, 410};
    struct Case {
        float angle;
        float arrowX, arrowY;
        float captionV, captionH;
    } const cases[] = {
        // Angle 0: the arrow above the pointer, the caption 38 points below.
        {0.0f, 410, 280 - 56, 280 + 76, 410},
        // A quarter turn: the arrow to the right, the caption 26 points left.
        {kPi / 2, 410 + 56, 280, 280, 410 - 52},
        {kPi, 410, 280 + 56, 280 - 76, 410},
    };
    for (const auto& c : cases) {
        visual->setAngle(c.angle);
        visual->update(0.0);
        EXPECT_NEAR(visual->caption()->frame.centre().first, c.captionV, 1e-3) << c.angle;
        EXPECT_NEAR(visual->caption()->frame.centre().second, c.captionH, 1e-3) << c.angle;
        visual->alpha = 0.5f;
        const auto draws = draw(*visual);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NEAR(x(draws[0]), c.arrowX, 1e-3);
        EXPECT_NEAR(y(draws[0]), c.arrowY, 1e-3);
        EXPECT_FLOAT_EQ(z(draws[0]), 0.3f);
        EXPECT_NEAR(width(draws[0]), 96, 1e-3);
        // The sprite points along −x: turned by angle − π/2 it points back
        // at the pointer.
        const float tipX = x(draws[0]) - draws[0].model[0] / 2;
        // Elements 0 and 1 are the sprite's width axis, so half of it back from the centre is the
        // tip. The centre lies 56 pixels from the pointer and half the arrow is 48, leaving 8.
        // Turned the wrong way, this end would be 104 away.
        const float tipY = y(draws[0]) - draws[0].model[1] / 2;
        EXPECT_LT(std::hypot(tipX - p.second, tipY - p.first), 56 - 48 + 1e-3);
        // The alpha goes into the fourth component alone; the colour parts below keep their full
        // values at half alpha, so they are not premultiplied.
        EXPECT_FLOAT_EQ(alphaOf(draws[0]), 0.5f);
        EXPECT_NEAR(draws[0].uniforms.at("u_color")[0], 244.0f / 255, 1e-5);
        EXPECT_NEAR(draws[0].uniforms.at("u_color")[1], 15.0f / 255, 1e-5);
        EXPECT_NEAR(draws[0].uniforms.at("u_color")[2], 117.0f / 255, 1e-5);
    }
}

TEST_F(DemoVisuals, TapRingIsFourQuartersAroundThePointer) {
    ScreenMetrics metrics(800, 600);
    auto visual = makeVisual();
    visual->setText(UiDemoVisuals::Tap, "");
    visual->moveTo({50, -100}, 0.0f);
    const auto draws = draw(*visual);
    ASSERT_EQ(draws.size(), 4u);
    // Each 60-pixel quarter has its ring centre corner on the pointer
    // (350, 300): piece centres half a frame off in both directions.
    int quadrants[2][2] = {};
    for (const auto& d : draws) {
        EXPECT_NEAR(std::fabs(x(d) - 300), 30, 1e-3);
        EXPECT_NEAR(std::fabs(y(d) - 350), 30, 1e-3);
        // The two comparisons pick the quadrant a piece lies in. One count per cell rules out two
        // pieces on top of each other, which the distance checks alone would let through.
        ++quadrants[x(d) > 300][y(d) > 350];
        EXPECT_FLOAT_EQ(alphaOf(d), 0.65f);
        EXPECT_NEAR(width(d), 60, 1e-3);
    }
    for (auto& row : quadrants)
        for (int count : row)
            EXPECT_EQ(count, 1);
}

TEST_F(DemoVisuals, CoverKindsFillTwiceTheScreenAndIntroAndEndingAddTheLogo) {
    ScreenMetrics metrics(800, 600);
    auto visual = makeVisual();
    struct Case {
        int kind;
        std::size_t draws;
    } const cases[] = {{UiDemoVisuals::CaptionOnly, 0}, {UiDemoVisuals::Arrow, 1},
                       {UiDemoVisuals::Tap, 4},         {UiDemoVisuals::Cover, 1},
                       {UiDemoVisuals::Intro, 2},       {UiDemoVisuals::Ending, 2},
                       {UiDemoVisuals::Version, 0}};
    for (const auto& c : cases) {
        visual->setText(c.kind, "");
        const auto draws = draw(*visual);
        ASSERT_EQ(draws.size(), c.draws) << c.kind;
        // Cover, Intro and Ending are treated as one run of neighbouring values. A kind numbered
        // between them would be expected to have a cover too.
        if (c.kind < UiDemoVisuals::Cover || c.kind > UiDemoVisuals::Ending)
            continue;
        EXPECT_NEAR(width(draws[0]), 1600, 1e-2);
        EXPECT_NEAR(height(draws[0]), 1200, 1e-2);
        EXPECT_FLOAT_EQ(x(draws[0]), 400);
        EXPECT_FLOAT_EQ(y(draws[0]), 300);
        // The depths derive from the visual's own 0.3: the cover lies at 0.05 less and the logo at
        // 0.06 less, so the two never share a depth.
        EXPECT_NEAR(z(draws[0]), 0.25f, 1e-6);
        EXPECT_FLOAT_EQ(draws[0].uniforms.at("u_color")[0], 0.98f) << "light theme";
        if (c.draws == 2) {
            EXPECT_NEAR(width(draws[1]), 80, 1e-3) << "1.25 × the logo";
            EXPECT_NEAR(z(draws[1]), 0.24f, 1e-6);
            EXPECT_FLOAT_EQ(draws[1].uniforms.at("u_color")[0], 0.1f);
        }
    }
}

// The width is the smaller of 500 points and the screen's width less 134 points, and not below
// zero. At density 2, 1000 − 268 = 732; at density 1, 600 − 134 = 466, and 100 − 134 is negative
// and becomes 0.
TEST_F(DemoVisuals, CaptionWidthLeavesRoomAtTheEdges) {
    struct Case {
        int width;
        float density;
        float expected;
    } const cases[] = {{2000, 1.0f, 500}, {1000, 2.0f, 732}, {600, 1.0f, 466}, {100, 1.0f, 0}};
    for (const auto& c : cases) {
        ScreenMetrics metrics(c.width, 600, c.density);
        auto visual = makeVisual();
        EXPECT_FLOAT_EQ(visual->caption()->frame.size().width, c.expected) << c.width;
    }
}

}  // namespace
