#pragma once

#include <cstdint>

#include "ui/text/LabelTexture.h"

/// Identifies the atlas upload a glyph run was built against. A run points
/// into the atlas's glyph table, which every upload replaces; widgets rebuild
/// a run whose stamp no longer matches, even when the root's glyph
/// invalidation did not reach them.
struct GlyphRunStamp {
    const LabelTexture* atlas = nullptr;
    std::uint64_t generation = 0;

    static GlyphRunStamp of(const LabelTexture& labels) noexcept {
        return {&labels, labels.generation()};
    }
    friend bool operator==(const GlyphRunStamp&, const GlyphRunStamp&) = default;
};
