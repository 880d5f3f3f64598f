// Label text from tiles, marks and photos' sidecars: UTF-8 to code points,
// the bidirectional visual order, glyph runs, elision and line layout. Every
// line break makes progress and no line is wider than allowed unless it
// holds a single glyph.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "base/Utf8Text.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"
#include "ui/text/TextCodepoints.h"

namespace {

/// A small atlas: Latin letters, a space, a full stop, Hebrew and Arabic
/// letters (right to left), a wide glyph and the replacement character.
const LabelTexture& atlas() {
    static const LabelTexture* texture = [] {
        auto* t = new LabelTexture;
        LabelGlyphTable table;
        for (std::uint32_t cp : {0x20u, 0x2eu, 0x41u, 0x61u, 0x5d0u, 0x627u, 0x57u, 0xfffdu, 0x0au})
            table.add(cp, LabelGlyph{0, 0, 4, 4, 0, 4, 4, 0, cp == 0x57u ? 90.0f : 8.0f, 0});
        t->upload(std::vector<std::uint8_t>(16), 4, 4, table, 20);
        return t;
    }();
    return *texture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    if (size < 1)
        return 0;
    // The first byte picks the width of a line; the rest is the text.
    const float maxWidth = 5.0f + static_cast<float>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::uint32_t> codepoints = toCodepoints(text);
    if (codepoints.size() > text.size())
        std::abort();  // more characters than bytes
    std::vector<std::uint32_t> counted(text.size() + 1);
    if (toCodepoints(text, counted.data()) != codepoints.size())
        std::abort();  // the two decoders disagree
    const std::vector<std::uint32_t> visual = bidiVisualOrder(codepoints);
    if (visual.size() != codepoints.size())
        std::abort();  // the visual order keeps every character
    std::string encoded;
    for (const std::uint32_t cp : codepoints) {
        if (!validUnicodeCodepoint(cp))
            std::abort();  // not a character the repair lets through
        encoded += utf8Of(cp);
    }
    std::string repaired = validUnicodeText(text);
    std::erase(repaired, '\0');
    if (encoded != repaired)
        std::abort();  // the labels read the text as every other path does

    GlyphSet set(true);
    set.addText(text);
    (void)set.countMissing(text);

    const LabelTexture& texture = atlas();
    GlyphRun run;
    texture.glyphsForText(text, run);
    int lines = 0;
    (void)texture.layoutLines(run, lines, 20, maxWidth);
    if (lines < 0 || static_cast<std::size_t>(lines) > run.size() + 1)
        std::abort();
    std::size_t first = 0;
    while (first < run.size()) {
        bool skipBreak = false;
        const std::size_t end = texture.nextLineEnd(run, first, skipBreak, 20, maxWidth);
        // The caller steps over a break (newline or the space broken at).
        const std::size_t next = skipBreak ? end + 1 : end;
        if (next <= first || end > run.size())
            std::abort();  // no progress, or beyond the run
        float width = 0;
        for (std::size_t i = first; i < end; ++i)
            width += run[i]->advance;  // the atlas's font size is the one asked for
        if (width > maxWidth && end - first > 1)
            std::abort();  // a line of several glyphs wider than allowed
        first = next;
    }
    GlyphRun elided;
    texture.glyphsForTextElided(text, maxWidth, elided, 20);
    (void)texture.measureText(elided, true, 20);
    return 0;
}
