#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/gfx.h"
#include "ui/text/LabelGlyph.h"

/// The glyph atlas all engine text is drawn from: a square R8 texture holding a
/// signed distance image of every character that may be needed, with the table
/// saying where each one sits. Turns UTF-8 text into glyph runs in visual order
/// and measures and breaks them into lines. UI thread only.
///
/// Every upload replaces the table, so runs built before it point at freed
/// entries: run owners keep the `generation` they built against and rebuild
/// when it changed.
class LabelTexture {
public:
    LabelTexture() = default;
    virtual ~LabelTexture();
    LabelTexture(const LabelTexture&) = delete;
    LabelTexture& operator=(const LabelTexture&) = delete;

    struct Measure {
        float width = 0;
        float fontSize = 0;
        float spacing = 0;
    };
    struct RunWidth {
        float width = 0;
        float atlasFontSize = 0;
    };
    struct Lines {
        float width = 0;
        float height = 0;
    };

    /// 1024 up to scale 1, 2048 up to 2, else 4096.
    static int atlasSizeForScale(float scale) noexcept;
    /// The largest font size up to maxFontSize (down to 12) whose cells fit
    /// the atlas of the current display density for this many glyphs.
    static float chooseFontSize(int glyphCount, int maxFontSize);
    /// The same for an explicit density.
    static float chooseFontSize(int glyphCount, int maxFontSize, float density);

    /// Takes over a drawn atlas: table, font size, bitmap (width x height bytes,
    /// rows top first) and a new texture. Bumps the generation.
    void upload(std::span<const std::uint8_t> bitmap, int width, int height,
                const LabelGlyphTable& table, float fontSize);
    /// Turns every glyph cell of the bitmap into a signed distance field, in
    /// place; cells reaching outside the bitmap are clipped.
    static void makeDistanceField(std::span<std::uint8_t> bitmap, const LabelGlyphTable& table,
                                  int width, int height, float fontSize, float density);
    void makeDistanceField(std::span<std::uint8_t> bitmap, const LabelGlyphTable& table,
                           int width, int height, float fontSize) const;

    /// The entry, or the fallback glyph when absent. Never null.
    const LabelGlyph* findGlyph(std::uint32_t codepoint) const;
    void glyphsForText(std::string_view text, GlyphRun& run) const;
    /// Like glyphsForText, shortened with three full stops when wider than maxWidth.
    void glyphsForTextElided(std::string_view text, float maxWidth, GlyphRun& run,
                             float fontSize) const;
    Measure measureText(const GlyphRun& run, bool letterSpacing, float fontSize) const;
    RunWidth runWidth(GlyphRun::const_iterator first, GlyphRun::const_iterator last,
                      float fontSize) const;
    /// Breaks the run into lines no wider than maxWidth (a glyph wider than the
    /// line gets a line of its own); widest line and total height.
    Lines layoutLines(const GlyphRun& run, int& lineCount, float fontSize, float maxWidth) const;
    /// End of the line starting at first; skipBreak says the glyph at the end
    /// (a newline or the space broken at) is not drawn. Always ends after
    /// first when glyphs remain.
    std::size_t nextLineEnd(const GlyphRun& run, std::size_t first, bool& skipBreak,
                            float fontSize, float maxWidth) const;
    /// Writes the atlas as a grey PNG with every cell outlined in grey 128.
    void saveDebugPng(const std::string& path) const;

    gfx::TextureHandle texture() const noexcept { return texture_; }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    float atlasFontSize() const noexcept { return atlasFontSize_; }
    float lineHeight() const noexcept { return table_.lineHeight; }
    const LabelGlyphTable& table() const noexcept { return table_; }
    /// The atlas bytes of the last upload (empty before).
    const std::vector<std::uint8_t>& image() const noexcept { return image_; }
    /// Counts uploads; glyph runs are valid only for the generation they were
    /// built in.
    std::uint64_t generation() const noexcept { return generation_; }

private:
    std::vector<std::uint32_t> visualCodepoints(std::string_view text) const;

    std::vector<std::uint8_t> image_;
    gfx::TextureHandle texture_;
    LabelGlyphTable table_;
    float atlasFontSize_ = 40.0f;
    int width_ = 1;
    int height_ = 1;
    std::uint64_t generation_ = 0;
};
