#pragma once

#include <absl/container/node_hash_map.h>

#include <cstdint>
#include <vector>

/// One character of the label atlas: its cell in the atlas (pixels, origin
/// top-left, y down), the quad to draw relative to the pen (atlas pixels at the
/// atlas font size) and the pen advance.
struct LabelGlyph {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
    float advance = 0;
    std::int32_t index = 0;

    /// The index of the newline glyph.
    static constexpr std::int32_t kNewlineIndex = -10;
    /// The one newline glyph of the process: all floats 0, index −10.
    static const LabelGlyph& newline();
};

/// Glyphs in visual order: entries of the atlas table, its fallback glyph or
/// the newline glyph. Valid until the atlas is uploaded again (see
/// `LabelTexture::generation`).
using GlyphRun = std::vector<const LabelGlyph*>;

/// The table the glyph drawer fills and the label atlas keeps. Entries are
/// nodes, so pointers into the table stay put while it grows.
struct LabelGlyphTable {
    absl::node_hash_map<std::uint32_t, LabelGlyph> glyphs;
    std::int32_t glyphCount = 0;
    std::int32_t spaceIndex = 0;
    float lineHeight = 40.0f;
    LabelGlyph fallbackGlyph;

    /// Adds a glyph under its code point unless present: it takes the next
    /// index; the space records its index, the left-to-right mark gets no cell
    /// and no advance, and the first glyph becomes the fallback. Returns the
    /// stored entry.
    const LabelGlyph& add(std::uint32_t codepoint, LabelGlyph glyph);
};
