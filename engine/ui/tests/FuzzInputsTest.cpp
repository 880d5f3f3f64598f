// Outside input for the drawing layer's decoders: label text from tiles and
// marks (UTF-8 to glyph runs), sprite atlas JSON and image bytes. Random
// inputs from a fixed seed, then every stored regression file in tests/fuzz.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "base/BuildTree.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"
#include "ui/text/TextCodepoints.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/SpritesTexture.h"

namespace {

/// Feeds one input to every decoder; none may throw or crash.
void feed(const std::string& bytes, const LabelTexture& atlas) {
    GlyphSet set(false);
    set.addText(bytes);
    (void)set.countMissing(bytes);
    GlyphRun run;
    atlas.glyphsForText(bytes, run);
    int lines = 0;
    atlas.layoutLines(run, lines, 20, 30);
    // Holds if each line but the last uses up at least one glyph, even one wider than the line. An
    // empty run may give at most one line.
    EXPECT_LE(static_cast<std::size_t>(lines), run.size() + 1);
    atlas.glyphsForTextElided(bytes, 25, run, 20);
    SpritesTexture sprites;
    sprites.addFrames(bytes);
    (void)sprites.find("a");
    (void)BgfxUtils::decodeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                 gfx::TextureFormat::R8);
}

// The Hebrew letter 0x5d0 advances 40 pixels at size 20, more than the width of 30 that feed lays
// out with, so inputs containing it reach the case of a glyph too wide for its line.
void fillSmallAtlas(LabelTexture& atlas) {
    LabelGlyphTable table;
    for (std::uint32_t cp : {0x20u, 0x61u, 0x2eu, 0x5d0u, 0xfffdu})
        table.add(cp, LabelGlyph{0, 0, 4, 4, 0, 4, 4, 0, cp == 0x5d0 ? 40.0f : 8.0f, 0});
    atlas.upload(std::vector<std::uint8_t>(16), 4, 4, table, 20);
}

TEST(FuzzInputs, RandomBytesNeverThrow) {
    LabelTexture atlas;
    fillSmallAtlas(atlas);
    // The standard fixes the output of mt19937 for a given seed, so the iteration number printed
    // on failure is enough to repeat an input.
    std::mt19937 random(20261214);
    // One starting point per decoder: sprite atlas JSON, mixed UTF-8 text with a line break, and
    // the PNG signature.
    const std::string seeds[] = {"{\"frames\": {\"a\": {\"frame\": {\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}}}}",
                                 "\xd7\x90 abc \xe2\x80\xa6\n\xee\xa4\x80", "\x89PNG\r\n\x1a\n"};
    for (int i = 0; i < 3000; ++i) {
        std::string bytes = seeds[i % 3];
        const int edits = 1 + static_cast<int>(random() % 6);
        // Erasing can empty the string, and the loop must stop then because the next line takes a
        // remainder by its size.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0: bytes[at] = static_cast<char>(random()); break;
                // Removes one to four bytes; near the end, erase stops at the last byte.
                case 1: bytes.erase(at, 1 + random() % 4); break;
                default: bytes.insert(at, 1, static_cast<char>(random())); break;
            }
        }
        ASSERT_NO_THROW(feed(bytes, atlas)) << i;
    }
}

TEST(FuzzInputs, StoredRegressionInputsReplay) {
    LabelTexture atlas;
    fillSmallAtlas(atlas);
    const auto dir = std::filesystem::path(buildtree::sourceDir()) / "engine/ui/tests/fuzz";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_NO_THROW(feed(bytes, atlas)) << entry.path();
        ++files;
    }
    // Guards against a pass that replayed nothing because the directory was empty.
    EXPECT_GE(files, 5);
}

}  // namespace
