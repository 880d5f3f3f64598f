// Glyph runs, measuring, elision and line breaking on a small hand-made table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "core/CommandQueue.h"
#include "core/ScreenViews.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelCharset.h"
#include "ui/text/LabelTexture.h"

namespace {

/// A table where every glyph advances 10 atlas pixels at font size 20, except
/// "W" (100); space first so that it is the fallback.
LabelGlyphTable table() {
    LabelGlyphTable t;
    auto add = [&](std::uint32_t cp, float advance) {
        LabelGlyph g;
        g.x0 = 1;
        g.y0 = 1;
        g.x1 = 9;
        g.y1 = 9;
        g.advance = advance;
        t.add(cp, g);
    };
    add(' ', 10);
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz.0123456789"))
        add(static_cast<std::uint8_t>(c), 10);
    add('W', 100);
    // Given a real advance and box on purpose, so that the table test can see the upload set both
    // to zero.
    add(0x200e, 10);
    return t;
}

class LabelTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        setScreenDensity(1.0f);
        // A blank bitmap is enough, because these tests read glyph metrics and not pixels.
        std::vector<std::uint8_t> bitmap(64 * 64, 0);
        atlas.upload(bitmap, 64, 64, table(), 20.0f);
    }
    // Turns a run back into characters by comparing glyph addresses with the atlas table, so it
    // works only for runs made by this atlas. The fallback is a separate copy of the space glyph
    // and is printed as a space.
    std::string text(const GlyphRun& run) {
        std::string out;
        for (const LabelGlyph* g : run) {
            if (g->index == LabelGlyph::kNewlineIndex) {
                out += '\n';
                continue;
            }
            for (const auto& [cp, e] : atlas.table().glyphs)
                if (&e == g || (g == &atlas.table().fallbackGlyph && cp == ' '))
                    out += static_cast<char>(cp);
        }
        return out;
    }
    LabelTexture atlas;
};

TEST_F(LabelTextureTest, TableAddsSpaceMarkAndFallback) {
    const auto& t = atlas.table();
    EXPECT_EQ(t.spaceIndex, 0);
    EXPECT_EQ(t.fallbackGlyph.index, 0);
    const LabelGlyph* mark = atlas.findGlyph(0x200e);
    EXPECT_EQ(mark->advance, 0);
    EXPECT_EQ(mark->x1, 0);
    EXPECT_GT(mark->index, 0);
    // A character that is not in the table yields the address of the shared fallback, not null.
    EXPECT_EQ(atlas.findGlyph(0x4e2d), &t.fallbackGlyph);
    EXPECT_EQ(atlas.generation(), 1u);
}

TEST_F(LabelTextureTest, NewlineGlyphAndLines) {
    GlyphRun run;
    atlas.glyphsForText("ab\ncd", run);
    // The line break takes a place in the run as a glyph with index -10 and no advance, so five
    // characters give five entries.
    ASSERT_EQ(run.size(), 5u);
    EXPECT_EQ(run[2]->index, -10);
    EXPECT_EQ(run[2]->advance, 0);
    int lines = 0;
    auto size = atlas.layoutLines(run, lines, 20, 1000);
    EXPECT_EQ(lines, 2);
    // The wider of the two lines has two glyphs of 10 pixels, and the height is two lines of 20 *
    // 1.33 = 26.6.
    EXPECT_FLOAT_EQ(size.width, 20);
    EXPECT_FLOAT_EQ(size.height, 2 * 20 * 1.33f);
}

TEST_F(LabelTextureTest, BreaksAtSpacesAndDropsThem) {
    GlyphRun run;
    atlas.glyphsForText("abc def ghi", run);
    std::vector<std::pair<std::size_t, bool>> ends;
    std::size_t first = 0;
    while (first < run.size()) {
        bool skip = false;
        // At 10 pixels a glyph, 45 pixels hold four. The first line therefore ends at the space at
        // index 3, and the skip flag makes the next one start at 4, after that space.
        std::size_t end = atlas.nextLineEnd(run, first, skip, 20, 45);
        ends.emplace_back(end, skip);
        first = skip ? end + 1 : end;
    }
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0], std::make_pair(std::size_t(3), true));
    EXPECT_EQ(ends[1], std::make_pair(std::size_t(7), true));
    EXPECT_EQ(ends[2], std::make_pair(std::size_t(11), false));
}

TEST_F(LabelTextureTest, GlyphWiderThanTheLineStillAdvances) {
    GlyphRun run;
    atlas.glyphsForText("WWa", run);
    int lines = 0;
    atlas.layoutLines(run, lines, 20, 50);
    // Each "W" is 100 pixels wide on a line of 50 and still gets a line of its own, which keeps a
    // caller's loop moving forward.
    EXPECT_EQ(lines, 3);
    // Starts as true so that the check below proves the call clears it.
    bool skip = true;
    EXPECT_EQ(atlas.nextLineEnd(run, 0, skip, 20, 50), 1u);
    EXPECT_FALSE(skip);
    EXPECT_EQ(atlas.nextLineEnd(run, 3, skip, 20, 50), 3u);
}

TEST_F(LabelTextureTest, ElisionAndMeasuring) {
    GlyphRun run;
    // The limit does not bound the elided result: "ab..." is five glyphs of 10, so 50 pixels for a
    // limit of 35, and a limit of 5 still gives the three dots. Text that fits exactly, like "abc"
    // in 30, stays whole.
    atlas.glyphsForTextElided("abcdef", 35, run, 20);
    EXPECT_EQ(text(run), "ab...");
    atlas.glyphsForTextElided("abcdef", 5, run, 20);
    EXPECT_EQ(text(run), "...");
    atlas.glyphsForTextElided("abc", 30, run, 20);
    EXPECT_EQ(text(run), "abc");
    atlas.glyphsForText("abc", run);
    // Size 40 doubles the atlas advances to 20, and the spacing is 0.05 * 40 = 2 after each glyph,
    // so the width is 60 + 6 = 66.
    auto m = atlas.measureText(run, true, 40);
    EXPECT_FLOAT_EQ(m.spacing, 0.05f * 40);
    EXPECT_FLOAT_EQ(m.width, 3 * 20 + 3 * m.spacing);
    EXPECT_FLOAT_EQ(atlas.runWidth(run.begin(), run.begin() + 2, 10).width, 10);
}

TEST_F(LabelTextureTest, RightToLeftRunsComeInVisualOrder) {
    GlyphRun run;
    // Hebrew letters are absent: every one gives the fallback, but the digits
    // keep their left-to-right order after the reordering.
    atlas.glyphsForText("\xd7\x90\xd7\x91 12", run);
    ASSERT_EQ(run.size(), 5u);
    // The digits come last in the text but first in the run, because the line reads from right to
    // left and the run is stored from left to right.
    EXPECT_EQ(run[0], atlas.findGlyph('1'));
    EXPECT_EQ(run[1], atlas.findGlyph('2'));
}

TEST(LabelTextureSizes, AtlasAndFontSizeChoice) {
    EXPECT_EQ(LabelTexture::atlasSizeForScale(1.0f), 1024);
    EXPECT_EQ(LabelTexture::atlasSizeForScale(2.0f), 2048);
    // Scale 3 gives 4096 rather than 3072, so the size stays a power of two.
    EXPECT_EQ(LabelTexture::atlasSizeForScale(3.0f), 4096);
    EXPECT_EQ(LabelTexture::chooseFontSize(400, 24, 2.0f), 24.0f);
    EXPECT_EQ(LabelTexture::chooseFontSize(0, 24, 2.0f), 24.0f);
    // The result does not go below 12, whether the wanted size is smaller or, as in the last case,
    // the first argument is very large.
    EXPECT_EQ(LabelTexture::chooseFontSize(10, 10, 2.0f), 12.0f);
    EXPECT_EQ(LabelTexture::chooseFontSize(1024, 48, 3.0f), 31.0f);
    EXPECT_EQ(LabelTexture::chooseFontSize(100000, 24, 1.0f), 12.0f);
}

TEST(LabelCharset, RedrawRequestQueuesOnceAndSkipsWhenNothingIsMissing) {
    setScreenDensity(2.0f);
    uitest::LogCapture log;
    GlyphSet context(true);
    GlyphSet wanted(true);
    wanted.addText("Dufourspitze \xc3\xa9");
    CommandQueue queue;
    EXPECT_TRUE(labelcharset::requestRedraw(context, wanted, queue, ""));
    // The first request has added the wanted characters to the context, so the same request finds
    // nothing missing and queues nothing.
    EXPECT_TRUE(labelcharset::requestRedraw(context, wanted, queue, "") == false);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.dequeue(), "labeltexture redraw 24.000000");
    EXPECT_EQ(log.count("labeltexture: skip generation of label texture"), 1);
    // The built-in set already covers the plain letters and the space, so the accented letter is
    // the one addition: 105 + 1 = 106.
    EXPECT_EQ(log.count("labeltexture: generate new label texture. nr of chars: 106"), 1);
}

TEST(LabelCharset, SetIsRebuiltBeyond1024Characters) {
    GlyphSet context(true);
    for (std::uint32_t cp = 0x4e00; context.textCount() < 1000; ++cp)
        context.addCodepoint(cp);
    GlyphSet wanted(false);
    for (std::uint32_t cp = 0x3040; cp < 0x3040 + 50; ++cp)
        wanted.addCodepoint(cp);
    CommandQueue queue;
    labelcharset::requestRedraw(context, wanted, queue);
    // 1000 characters plus 50 new ones would pass 1024, so the context starts again from its 105
    // built-in characters and takes just the 50 wanted ones. The earlier 0x4e00 range is dropped.
    EXPECT_EQ(context.textCount(), 105u + 50u);
}

}  // namespace
