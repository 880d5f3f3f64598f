/*
 * Numbers glyphs in the order they are first added; adding a code point again returns the stored
 * glyph and uses no index.
 */
#include "ui/text/LabelGlyph.h"

const LabelGlyph& LabelGlyph::newline() {
    static const LabelGlyph glyph{0, 0, 0, 0, 0, 0, 0, 0, 0, kNewlineIndex};
    return glyph;
}

const LabelGlyph& LabelGlyphTable::add(std::uint32_t codepoint, LabelGlyph glyph) {
    if (auto it = glyphs.find(codepoint); it != glyphs.end())
        return it->second;
    glyph.index = glyphCount++;
    if (codepoint == 0x20)
        spaceIndex = glyph.index;
    // The left-to-right mark keeps its index, but its other fields become zero.
    if (codepoint == 0x200e)
        glyph = LabelGlyph{0, 0, 0, 0, 0, 0, 0, 0, 0, glyph.index};
    if (glyph.index == 0)
        fallbackGlyph = glyph;
    return glyphs.emplace(codepoint, glyph).first->second;
}
