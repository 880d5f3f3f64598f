// What the widgets submit, read back from the recording back end: the
// nine-patch pieces, the stencil word, icon placement, dialog separators and
// the fixed draw passes of the tree root.

#include <gtest/gtest.h>

#include <cmath>

#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "gfx/RecordingBackend.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"

namespace {

using uitest::ScreenMetrics;
using uitest::TestRoot;
using uitest::TestWidgetGraphics;

// Expected values in these tests follow from the frame sizes below: a 40-pixel circle gives caps
// and corners of 20, the 60-pixel shadow an inset of 15. Changing a size here means recomputing
// them.
class WidgetDraws : public uitest::RecordingWidgetTest {
protected:
    const char* spriteFrames() const override {
        return R"({"frames": {
            "circle40": {"frame": {"x": 0, "y": 0, "w": 40, "h": 40}},
            "circle80": {"frame": {"x": 40, "y": 0, "w": 80, "h": 80}},
            "circle80shadow": {"frame": {"x": 120, "y": 0, "w": 60, "h": 60}},
            "angle": {"frame": {"x": 0, "y": 80, "w": 28, "h": 28}}}})";
    }

    // Each call ends the frame, so it has to come once after the drawing it checks; a second call
    // would read the next frame.
    std::vector<gfx::recording::RecordedDraw> drawsOf(gfx::ViewId view) {
        return uitest::recordedDraws(view);
    }
    static float x(const gfx::recording::RecordedDraw& d) { return d.model[12]; }
    static float y(const gfx::recording::RecordedDraw& d) { return d.model[13]; }
    // The length of the matrix axis is taken rather than its first entry, so the size also holds
    // for a rotated quad, whose first entry may be 0.
    static float width(const gfx::recording::RecordedDraw& d) {
        return std::hypot(d.model[0], d.model[1]);
    }
    static float height(const gfx::recording::RecordedDraw& d) {
        return std::hypot(d.model[4], d.model[5]);
    }
};

TEST_F(WidgetDraws, HorizontalPillPieces) {
    auto& r = graphics->spriteRenderer;
    const Sprite& circle = sprites->find("circle40");
    // A cap is half of the 40-pixel frame, so its centre lies 10 inside the end: for length 100,
    // 100 / 2 - 10 = 40, and 100 - 2 * 20 = 60 is left for the middle. At length 40 the caps meet
    // and the middle has width 0, but it is still submitted as a third draw.
    struct Case {
        float length;
        float capOffset, middleWidth;
    } const cases[] = {{40, 10, 0}, {100, 40, 60}, {300, 140, 260}};
    for (const auto& c : cases) {
        // The centre is given vertical first, so 50 comes back as y and 200 as x; the last
        // argument is the depth, read back from entry 14.
        shapes::drawPillH(r, 16, circle, {50, 200}, false, c.length, 1.0f, 0.5f);
        const auto draws = drawsOf(16);
        ASSERT_EQ(draws.size(), 3u);
        EXPECT_FLOAT_EQ(x(draws[0]), 200 - c.capOffset) << c.length;
        EXPECT_FLOAT_EQ(x(draws[1]), 200 + c.capOffset) << c.length;
        EXPECT_FLOAT_EQ(width(draws[0]), 20) << "half a frame";
        EXPECT_FLOAT_EQ(width(draws[2]), c.middleWidth) << c.length;
        EXPECT_FLOAT_EQ(height(draws[2]), 40);
        for (const auto& d : draws) {
            EXPECT_FLOAT_EQ(y(d), 50);
            EXPECT_FLOAT_EQ(d.model[14], 0.5f);
            EXPECT_EQ(d.frontStencil, 0u);
        }
        // The caps touch the middle: cap inner edge = middle edge.
        EXPECT_FLOAT_EQ(x(draws[0]) + width(draws[0]) / 2, 200 - width(draws[2]) / 2);
    }
}

TEST_F(WidgetDraws, StencilledPiecesTestForOne) {
    shapes::drawPillShadowH(graphics->spriteRenderer, 16, sprites->find("circle80shadow"), {50, 200},
                            true, 200, 1.0f, 0.5f);
    // The call passed true for the stencil, and every one of the pieces has to carry the test; one
    // without it would be drawn outside the masked area.
    const auto draws = drawsOf(16);
    ASSERT_EQ(draws.size(), 6u) << "four corners, two edges";
    for (const auto& d : draws)
        EXPECT_EQ(d.frontStencil, shapes::kStencilEqualOne);
}

TEST_F(WidgetDraws, RoundedRectangleNinePatch) {
    const Sprite& circle = sprites->find("circle40");
    // The centre is vertical first but the size is width first: the box runs from 100 to 300
    // across and from 50 to 150 down. A 20-pixel corner is therefore centred at 110 and 60.
    shapes::drawRoundedRect(graphics->spriteRenderer, 16, circle, {100, 200}, {200, 100}, 1.0f, 0.5f);
    const auto d = drawsOf(16);
    ASSERT_EQ(d.size(), 9u);
    // Corners: quarters of 20 x 20 with their outer edges on the box.
    const float corners[4][2] = {{110, 60}, {290, 60}, {110, 140}, {290, 140}};
    // The top edge is submitted as draw 2, between the upper and lower corners, so the corners are
    // not consecutive. The checks rely on this order, with the left edge at 6 and the body at 8.
    const int cornerIndex[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(x(d[cornerIndex[i]]), corners[i][0]) << i;
        EXPECT_FLOAT_EQ(y(d[cornerIndex[i]]), corners[i][1]) << i;
        EXPECT_FLOAT_EQ(width(d[cornerIndex[i]]), 20);
    }
    // 200 - 2 * 20 = 160 across, and below 100 - 2 * 20 = 60 down.
    EXPECT_FLOAT_EQ(width(d[2]), 160) << "top edge between the corners";
    EXPECT_FLOAT_EQ(height(d[2]), 20);
    EXPECT_FLOAT_EQ(height(d[6]), 60) << "left edge between the corners";
    EXPECT_FLOAT_EQ(width(d[8]), 160) << "body";
    EXPECT_FLOAT_EQ(height(d[8]), 60);
}

TEST_F(WidgetDraws, CircleShadowCornersAreInsetByAQuarterFrame) {
    const Sprite& shadow = sprites->find("circle80shadow");  // 60 x 60
    shapes::drawCircleShadow(graphics->spriteRenderer, 16, shadow, {100, 100}, {90, 90}, 1.0f, 0.5f);
    const auto d = drawsOf(16);
    ASSERT_EQ(d.size(), 4u);
    // The box runs from 55 to 145. A quarter of the 60-pixel frame is 15, which puts the centres
    // at 70 and 130. The order is clockwise from the top left, and each quad is a full frame wide,
    // so the four meet at 100.
    const float expected[4][2] = {{70, 70}, {130, 70}, {130, 130}, {70, 130}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(x(d[i]), expected[i][0], 1e-4) << i;
        EXPECT_NEAR(y(d[i]), expected[i][1], 1e-4) << i;
    }
    // Rotated by 0, 90, 180, 270 degrees: the quad's x axis turns clockwise.
    EXPECT_NEAR(d[1].model[1], 60, 1e-4);
    // The x axis goes through (60, 0), (0, 60), (-60, 0) and (0, -60), with y pointing down. The
    // tolerance absorbs the rounding of the rotation.
    EXPECT_NEAR(d[2].model[0], -60, 1e-4);
    EXPECT_NEAR(d[3].model[1], -60, 1e-4);
}

TEST_F(WidgetDraws, IconBeforeTextSitsLeftOfCentre) {
    ScreenMetrics metrics(1000, 1000, 3.0f);
    UiButton button({0, 0}, UiView::Absolute, {300, 100}, "angle", false, 0.0f);
    button.layout();
    // The text fields are set by hand because no text is prepared here, and the icon is placed
    // from them.
    button.textPlacement = 2;
    button.textWidth = 60;
    button.drawSprites(graphics->spriteRenderer, nullptr);
    const auto icons = drawsOf(17);
    ASSERT_EQ(icons.size(), 1u);
    // The button's middle is at 150 and the icon's centre 45 to its left. At 28 wide, the angle
    // frame's own width, the icon covers 91 to 119.
    EXPECT_FLOAT_EQ(x(icons[0]), 150 - 45);
    EXPECT_FLOAT_EQ(button.iconWidth, 28);
}

TEST_F(WidgetDraws, AlertSeparators) {
    ScreenMetrics metrics(1000, 1000);
    for (int buttons : {1, 3}) {
        UiAlertDialog dialog({0, 0}, UiView::Centre, {300, 200}, "d", true, true);
        for (int i = 0; i < buttons; ++i)
            dialog.createButton("b", false);
        dialog.layout();
        dialog.drawLines(graphics->lines, nullptr);
        const auto draws = drawsOf(22);
        ASSERT_EQ(draws.size(), 1u);
        // Each line is a quad of 6 indices and all share one draw: 6 for one button, 18 for three,
        // that is one row line and two dividers.
        EXPECT_EQ(draws[0].numIndices, 6u * buttons) << "one row line and n − 1 dividers";
    }
    // Without buttons there is no row to set apart, so not even an empty draw may be submitted.
    UiAlertDialog none({0, 0}, UiView::Centre, {300, 200}, "d", true, true);
    none.drawLines(graphics->lines, nullptr);
    EXPECT_TRUE(drawsOf(22).empty());
}

TEST_F(WidgetDraws, RootPassesAndDirtyFlags) {
    ScreenMetrics metrics(400, 400);
    TestRoot root(graphics.get());
    auto label = std::make_shared<UiLabel>(PointF{10, 10}, UiView::Absolute, SizeF{200, 30}, "l", 0, 1);
    label->setText("Eiger");
    label->backgroundMode = 1;
    root.addView(label);
    auto hidden = std::make_shared<UiLabel>(PointF{50, 10}, UiView::Absolute, SizeF{200, 30}, "h", 0, 1);
    hidden->setText("hidden");
    // Hidden before it is added and given a text, this label would add to the counts below if any
    // pass failed to skip it.
    hidden->fadeTo(false, 0, 0);
    root.addView(hidden);
    root.layoutViews();
    EXPECT_TRUE(root.isAnimating());

    // A draw that cannot happen yet has to keep the dirty state. If it were cleared here, nothing
    // would ask for the first real frame.
    graphics->initialised = false;
    root.draw(nullptr, nullptr);
    EXPECT_TRUE(root.isAnimating()) << "nothing drawn before the graphics exist";

    graphics->initialised = true;
    root.draw(nullptr, nullptr);
    EXPECT_FALSE(root.isAnimating());
    EXPECT_FALSE(label->glyphRun.empty()) << "prepared before drawing";
    EXPECT_TRUE(hidden->glyphRun.empty()) << "hidden views are skipped";
    // The frame is ended by hand because several views of the same frame are read; the helper
    // would end another one with each call.
    gfx::frame();
    const auto* frame = gfx::recording::lastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->findView(14), nullptr) << "view 14 is touched";
    ASSERT_NE(frame->findView(16), nullptr);
    EXPECT_EQ(frame->findView(16)->draws.size(), 3u) << "the label's pill";
    ASSERT_NE(frame->findView(17), nullptr);
    EXPECT_EQ(frame->findView(17)->draws.size(), 1u) << "the label's text";
}

TEST_F(WidgetDraws, LabelBackgroundsFollowTheLineCount) {
    ScreenMetrics metrics(1000, 1000);
    struct Case {
        const char* text;
        int lines;
        // Each word takes a line of its own at this width. One or two lines still get the pill,
        // and the third switches to the nine-piece panel.
        std::size_t pieces;  // 3: a pill, 9: a rounded panel
    } const cases[] = {{"aaaa", 1, 3}, {"aaaa bbbb", 2, 3}, {"aaaa bbbb cccc", 3, 9}};
    for (const auto& c : cases) {
        UiLabel label({0, 0}, UiView::Absolute, {50, 30}, "l", 0, 1);
        label.layout();
        label.setMultiline(true);
        label.backgroundMode = 1;
        label.setText(c.text);
        // Preparing does the wrapping and sets the line count and text height, so it has to follow
        // the text and the multiline flag and come before the drawing.
        label.prepareText(*labels, nullptr);
        EXPECT_EQ(label.lineCount, c.lines) << c.text;
        label.drawSprites(graphics->spriteRenderer, nullptr);
        const auto draws = drawsOf(16);
        ASSERT_EQ(draws.size(), c.pieces) << c.text;
        if (c.pieces == 9) {
            // Panel height textHeight + L / 2 + 10 points: its left edge strip
            // spans it less the two corners.
            const float l = label.lineHeight();
            // 14.5 * 36 / 29 is 18, so k is 18 / 80 = 0.225, and the last term of h is 0.775 * 20
            // = 15.5. The two corners taken off below are 40 each, half of the 80-pixel circle.
            const float k = (14.5f * 36 / 29) / 80;
            const float h = label.textHeight + l / 2 + 10 + (1 - k) * 80 / 4;
            EXPECT_NEAR(height(draws[6]), h - 80, 1e-3);
        }
    }
    UiLabel empty({0, 0}, UiView::Absolute, {50, 30}, "e", 0, 1);
    empty.backgroundMode = 1;
    empty.prepareText(*labels, nullptr);
    empty.drawSprites(graphics->spriteRenderer, nullptr);
    EXPECT_TRUE(drawsOf(16).empty()) << "an empty text draws no background";
}

TEST_F(WidgetDraws, NarrowSingleLineLabelIsElided) {
    ScreenMetrics metrics(1000, 1000);
    UiLabel label({0, 0}, UiView::Absolute, {40, 30}, "l", 0, 1);
    label.layout();
    label.setText("abcdefghijkl");
    label.prepareText(*labels, nullptr);
    // This has to stop the test on a short run, since size() - 3 is unsigned and would wrap round
    // to a huge index.
    ASSERT_GE(label.glyphRun.size(), 3u);
    const auto* dot = labels->findGlyph('.');
    // The run holds pointers into the atlas's glyph table, so identity is compared. The last and
    // third last being dots marks the ellipsis, and a size below 12 shows that letters were
    // dropped for it.
    EXPECT_EQ(label.glyphRun.back(), dot);
    EXPECT_EQ(label.glyphRun[label.glyphRun.size() - 3], dot);
    EXPECT_LT(label.glyphRun.size(), 12u);
    // A new atlas upload makes the run stale; the next pass rebuilds it
    // against the new table.
    LabelGlyphTable table;
    for (std::uint32_t cp = 0x20; cp < 0x7f; ++cp)
        table.add(cp, LabelGlyph{0, 0, 10, 10, 0, 10, 10, 0, 10, 0});
    // The new table has the same metrics, so only the upload itself can tell the label to rebuild.
    // Pointers fetched earlier, such as dot, belong to the old table, which is why 'a' is looked
    // up afresh.
    labels->upload(std::vector<std::uint8_t>(64 * 64), 64, 64, table, 20);
    label.prepareText(*labels, nullptr);
    EXPECT_EQ(label.glyphRun.front(), labels->findGlyph('a'));
}

}  // namespace
