// The label atlas drawn with FreeType: table layout, debug files, the summary
// log line and the generation that glyph-run owners check.

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../../ui/tests/UiTestSupport.h"
#include "base/BuildTree.h"
#include "core/CommandQueue.h"
#include "core/ScreenViews.h"
#include "os/linux/GlyphDrawer.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelCharset.h"
#include "ui/text/LabelTexture.h"

namespace {

std::filesystem::path outDir() {
    auto dir = std::filesystem::path(buildtree::binaryDir()) / "ui";
    std::filesystem::create_directories(dir);
    return dir;
}

// Checks the cell geometry at density 2, where the pad is 2 + ceil(24 * 3.5 / 24 * 2) = 9 and a
// cell without ink is 13.5 wide.
TEST(GlyphDrawer, PadAndFallbackGlyph) {
    setScreenDensity(2.0f);
    GlyphSet set(true);
    LabelTexture atlas;
    GlyphDrawer drawer;
    bool done = false;
    drawer.drawLabelTexture(atlas, set, [&] { done = true; }, "", 24.0f);
    EXPECT_TRUE(done);
    EXPECT_EQ(atlas.width(), 2048);
    const auto& table = atlas.table();
    // The 12 are the icons U+E900 to U+E90B.
    EXPECT_EQ(table.glyphCount, 105 + 12);
    // The first glyph placed has the smallest ink: a blank.
    EXPECT_EQ(table.fallbackGlyph.index, 0);
    const LabelGlyph* space = atlas.findGlyph(' ');
    const LabelGlyph* first = &table.fallbackGlyph;
    EXPECT_EQ(first->x1 - first->x0, 1.5f * 9);  // a blank's cell is 1.5 x pad (pad 9)
    EXPECT_GT(space->advance, 0);
    EXPECT_EQ(atlas.findGlyph(0x200e)->advance, 0);
    // Icons come from the project's icon font: real ink.
    const LabelGlyph* icon = atlas.findGlyph(0xe903);
    // Taking off the 1.5 pads of margin leaves the ink, which must be more than 20 pixels wide.
    EXPECT_GT(icon->x1 - icon->x0, 1.5f * 9 + 20);
    EXPECT_THROW(drawer.drawLabelTexture(atlas, set, {}, "", 24.0f), std::bad_function_call);
}

TEST(GlyphDrawer, RedrawRoundTripThroughTheCommandQueue) {
    setScreenDensity(1.0f);
    uitest::LogCapture log;
    GlyphSet contextSet(true);
    GlyphSet wanted(true);
    wanted.addText("Matterhorn 4478 m \xc3\xa9 \xd7\x94\xd7\xa8 \xd8\xac\xd8\xa8\xd9\x84 \xe4\xb8\xad");
    CommandQueue queue;
    // The set drawn below is contextSet, not wanted, so the final lookups pass only if this call
    // carried the wanted characters over.
    ASSERT_TRUE(labelcharset::requestRedraw(contextSet, wanted, queue));
    const std::string command = queue.dequeue();
    const std::string prefix = "labeltexture redraw ";
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix.
    ASSERT_EQ(command.rfind(prefix, 0), 0u);
    const float fontSize = std::stof(command.substr(prefix.size()));
    EXPECT_EQ(fontSize, 24.0f);

    LabelTexture atlas;
    GlyphRun run;
    // Nothing is drawn yet, so the text yields no glyphs.
    atlas.glyphsForText("abc", run);
    EXPECT_TRUE(run.empty());
    const auto before = atlas.generation();
    int invalidated = 0;
    const std::string debugName = (outDir() / "labelatlas.png").string();
    // A file left by an earlier run must not satisfy the checks below.
    std::filesystem::remove(debugName + ".csv");
    GlyphDrawer().drawLabelTexture(atlas, contextSet, [&] { ++invalidated; }, debugName, fontSize);
    EXPECT_EQ(invalidated, 1);
    // One drawing raises the generation by exactly one; owners of glyph runs compare it to notice
    // that their glyphs are stale.
    EXPECT_EQ(atlas.generation(), before + 1);
    EXPECT_EQ(log.count("labeltexture: created: " + std::to_string(contextSet.textCount() + 12) +
                        " glyphs, fontsize: 24, ", spdlog::level::debug), 1)
        << log.find("labeltexture: created");

    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load(debugName.c_str(), &w, &h, &n, 0);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(n, 1);
    stbi_image_free(png);
    std::ifstream csv(debugName + ".csv");
    std::string line;
    int lines = 0;
    unsigned previous = 0;
    while (std::getline(csv, line)) {
        // std::stoul stops at the first comma, which leaves the code point.
        unsigned cp = std::stoul(line);
        // Strictly ascending, so a duplicate line fails as well.
        EXPECT_TRUE(lines == 0 || cp > previous);
        previous = cp;
        ++lines;
    }
    EXPECT_EQ(lines, atlas.table().glyphCount);
    atlas.glyphsForText("\xd7\x94\xd7\xa8", run);
    // Stops here on a wrong count, since run[0] is read next.
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0], atlas.findGlyph(0x5e8));  // visual order: resh first
    EXPECT_NE(run[0], &atlas.table().fallbackGlyph);
}

TEST(GlyphDrawer, OverflowIsLoggedAsErrorAndClipped) {
    setScreenDensity(1.0f);
    uitest::LogCapture log;
    GlyphSet set(false);
    // At density 1 the pad is 1 + 7 = 8, so each cell adds 12 pixels to its ink. A grid of 30 x 30
    // cells in 1024 pixels leaves about 34 pixels each, too few for characters drawn at 48.
    for (std::uint32_t cp = 0x4e00; cp < 0x4e00 + 900; ++cp)
        set.addCodepoint(cp);
    LabelTexture atlas;
    GlyphDrawer().drawLabelTexture(atlas, set, [] {}, "", 48.0f);
    EXPECT_EQ(log.count("labeltexture: created: 900 glyphs", spdlog::level::err), 1);
    // Clipping costs pixels, not entries: glyphs outside the bitmap are still in the table.
    EXPECT_EQ(atlas.table().glyphCount, 900);
}

}  // namespace
