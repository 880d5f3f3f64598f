/*
 * Holds the label atlas in memory and as a texture, and turns text into lists of glyph pointers
 * that it measures and breaks into lines. An atlas is made by choosing a font size that fits,
 * turning the drawn cells into distance fields and handing the result to upload. The text methods
 * then read only the table and font size stored there. All widths are glyph advances scaled by the
 * requested font size over the atlas font size.
 */
#include "ui/text/LabelTexture.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/DurableFile.h"
#include "base/ImageEncoding.h"
#include "core/GlyphDistanceField.h"
#include "core/ScreenViews.h"
#include "ui/text/TextCodepoints.h"

LabelTexture::~LabelTexture() {
    // Destroying needs a running graphics library, so an object that outlives its shutdown skips
    // the call.
    if (gfx::isValid(texture_) && gfx::isInitialized())
        gfx::destroy(texture_);
}

int LabelTexture::atlasSizeForScale(float scale) noexcept {
    if (scale <= 1.0f)
        return 1024;
    if (scale <= 2.0f)
        return 2048;
    return 4096;
}

float LabelTexture::chooseFontSize(int glyphCount, int maxFontSize) {
    return chooseFontSize(glyphCount, maxFontSize, currentDisplay().density);
}

float LabelTexture::chooseFontSize(int glyphCount, int maxFontSize, float s) {
    const auto atlas = static_cast<float>(atlasSizeForScale(s));
    // Glyphs per row of a square grid, rounded down: 200 glyphs give 14. A negative count is taken
    // as 0, and 0 returns the maximum size at once.
    const int k = static_cast<int>(std::floor(std::sqrt(static_cast<double>(std::max(glyphCount, 0)))));
    if (k == 0)
        return static_cast<float>(maxFontSize);
    for (int f = maxFontSize; f >= 12; --f) {
        const float ff = static_cast<float>(f);
        // Both terms grow with size and density, so a cell is about 1.358 * s * ff wide. With 400
        // glyphs, density 2 and maximum 40, k is 20 and the atlas 2048: size 38 needs about 2065
        // and fails, 37 needs about 2010 and is returned.
        const float cell = 2.0f * (s * ff * 3.5f / 24.0f) + (s * ff * 160.0f / 72.0f) * 0.48f;
        if (cell * static_cast<float>(k) < atlas)
            return ff;
    }
    // Reached when even 12 does not fit, and also when maxFontSize is below 12, as the loop then
    // never runs.
    return 12.0f;
}

void LabelTexture::upload(std::span<const std::uint8_t> bitmap, int width, int height,
                          const LabelGlyphTable& table, float fontSize) {
    // The table is copied, so glyph pointers handed out later point into this object and not into
    // the caller's table.
    table_ = table;
    atlasFontSize_ = fontSize;
    if ((width != width_ || height != height_) && !image_.empty()) {
        spdlog::debug("labeltexture: free textures");
        image_.clear();
    }
    width_ = width;
    height_ = height;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // One pass over the (up to 16 MB) atlas: copied, then padded with zeros
    // only where the bitmap is short.
    image_.assign(bitmap.begin(), bitmap.begin() + std::ptrdiff_t(std::min(bytes, bitmap.size())));
    image_.resize(bytes, 0);
    // Without a running graphics library the table and bytes are still replaced, so text can be
    // laid out with no texture.
    if (gfx::isInitialized()) {
        if (gfx::isValid(texture_))
            gfx::destroy(texture_);
        // makeRef passes a pointer and makes no copy, so image_ has to keep these bytes until the
        // library has read them.
        texture_ = gfx::createTexture2D(
            static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), false, 1,
            gfx::TextureFormat::R8, gfx::SAMPLER_U_CLAMP | gfx::SAMPLER_V_CLAMP,
            gfx::makeRef(image_.data(), static_cast<std::uint32_t>(image_.size())));
    }
    // Counted even when no texture was made, because the old table entries are gone either way.
    ++generation_;
}

void LabelTexture::makeDistanceField(std::span<std::uint8_t> bitmap, const LabelGlyphTable& table,
                                     int width, int height, float fontSize) const {
    makeDistanceField(bitmap, table, width, height, fontSize, currentDisplay().density);
}

void LabelTexture::makeDistanceField(std::span<std::uint8_t> bitmap, const LabelGlyphTable& table,
                                     int width, int height, float fontSize, float s) {
    float maxW = 0, maxH = 0;
    for (const auto& [cp, g] : table.glyphs) {
        maxW = std::max(maxW, g.x1 - g.x0);
        maxH = std::max(maxH, g.y1 - g.y0);
    }
    // One generator serves all cells, so it is sized for the widest and the tallest, with the same
    // 2s columns added as for each cell below. Its third argument is the term chooseFontSize adds
    // twice per cell: 7 for font size 24 at density 2.
    GlyphDistanceField generator(static_cast<int>(std::ceil(2.0f * s + maxW)),
                                 static_cast<int>(std::ceil(maxH)), fontSize * 3.5f / 24.0f * s,
                                 0.25f);
    std::vector<GlyphDistanceField::Rect> cells;
    cells.reserve(table.glyphs.size());
    for (const auto& [cp, g] : table.glyphs) {
        const int x = std::max(0, static_cast<int>(std::lround(g.x0)));
        const int y = std::max(0, static_cast<int>(std::lround(g.y0)));
        // Cells of an overflowing atlas lie partly or wholly outside it: the
        // clipped size never goes below zero.
        int w = static_cast<int>(std::ceil(2.0f * s + (g.x1 - g.x0)));
        int h = static_cast<int>(std::ceil(g.y1 - g.y0));
        // In a 1024 wide atlas a cell at x 1020 that wants 30 columns keeps 4, and one at x 1030
        // gets 0 and is left out of the list.
        w = std::max(0, std::min(w, width - x));
        h = std::max(0, std::min(h, height - y));
        w = std::min(w, generator.width());
        h = std::min(h, generator.height());
        if (w > 0 && h > 0)
            cells.push_back({x, y, w, h});
    }
    // Every cell is transformed from the drawn coverage, never from a
    // neighbour's distance bytes, top to bottom and left to right, so that
    // shared pixels end as the later cell has them whatever the table's
    // order. A cell's region reaches 2s columns into the next cell of its
    // row: it leaves those to that cell, which then reads them as drawn.
    // Other shared pixels (not from the drawer's packing) are read from a
    // copy of the coverage.
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    std::vector<int> written(cells.size());
    bool readCopy = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& a = cells[i];
        written[i] = a.width;
        // The cells are sorted by top, so the search can stop at the first one that starts below
        // this cell.
        for (std::size_t j = i + 1; j < cells.size() && cells[j].top < a.top + a.height; ++j) {
            const auto& b = cells[j];
            if (b.left >= a.left + a.width || b.left + b.width <= a.left)
                continue;
            // Only the next cell of the same row can shorten what this one writes: a cell at 10
            // with width 34 before a neighbour at 40 writes 30 columns. Any other overlap calls
            // for the copy.
            if (j == i + 1 && b.top == a.top && b.left > a.left)
                written[i] = b.left - a.left;
            else
                readCopy = true;
        }
    }
    std::vector<std::uint8_t> copy;
    if (readCopy)
        copy.assign(bitmap.begin(), bitmap.end());
    // Without the copy, input and output are the same memory. That works only because the cells
    // run in sorted order and leave their neighbour's columns untouched.
    const std::span<const std::uint8_t> coverage =
        readCopy ? std::span<const std::uint8_t>(copy) : std::span<const std::uint8_t>(bitmap);
    for (std::size_t i = 0; i < cells.size(); ++i)
        generator.transform(coverage, bitmap, cells[i], width, written[i]);
}

const LabelGlyph* LabelTexture::findGlyph(std::uint32_t codepoint) const {
    auto it = table_.glyphs.find(codepoint);
    return it == table_.glyphs.end() ? &table_.fallbackGlyph : &it->second;
}

std::vector<std::uint32_t> LabelTexture::visualCodepoints(std::string_view text) const {
    // Reordering works on whole code points, so the text has to be decoded first.
    return bidiVisualOrder(toCodepoints(text));
}

void LabelTexture::glyphsForText(std::string_view text, GlyphRun& run) const {
    run.clear();
    // With no glyphs loaded the run stays empty; otherwise every character would become the blank
    // default fallback.
    if (table_.glyphs.empty())
        return;
    // A line feed becomes the shared newline glyph, whose index nextLineEnd looks for.
    for (std::uint32_t cp : visualCodepoints(text))
        run.push_back(cp == 0x0a ? &LabelGlyph::newline() : findGlyph(cp));
}

void LabelTexture::glyphsForTextElided(std::string_view text, float maxWidth, GlyphRun& run,
                                       float fontSize) const {
    run.clear();
    if (table_.glyphs.empty())
        return;
    const float q = fontSize / atlasFontSize_;
    float sum = 0;
    for (std::uint32_t cp : visualCodepoints(text)) {
        // A line feed gets no special treatment here; it is looked up like any other code point.
        const LabelGlyph* glyph = findGlyph(cp);
        sum += q * glyph->advance;
        // The glyph that overflows is not added and the one before it is removed to make room for
        // the dots. With advances of 10 at equal font sizes and maxWidth 35, "abcdef" overflows at
        // "d" and becomes "ab...".
        if (sum > maxWidth) {
            if (!run.empty())
                run.pop_back();
            const LabelGlyph* dot = findGlyph('.');
            run.insert(run.end(), 3, dot);
            return;
        }
        run.push_back(glyph);
    }
}

LabelTexture::Measure LabelTexture::measureText(const GlyphRun& run, bool letterSpacing,
                                                float fontSize) const {
    // The spacing is added after every glyph, the last one included: 2 per glyph for font size 20
    // at density 2.
    const float d = letterSpacing ? 0.05f * fontSize * currentDisplay().density : 0.0f;
    float width = 0;
    for (const LabelGlyph* g : run)
        width += g->advance * fontSize / atlasFontSize_ + d;
    return {width, fontSize, d};
}

LabelTexture::RunWidth LabelTexture::runWidth(GlyphRun::const_iterator first,
                                              GlyphRun::const_iterator last,
                                              float fontSize) const {
    // Sums part of a run, last excluded, and leaves out letter spacing.
    float width = 0;
    for (auto it = first; it != last; ++it)
        width += (*it)->advance * fontSize / atlasFontSize_;
    return {width, atlasFontSize_};
}

std::size_t LabelTexture::nextLineEnd(const GlyphRun& run, std::size_t first, bool& skipBreak,
                                      float fontSize, float maxWidth) const {
    skipBreak = false;
    if (first >= run.size())
        return first;
    const float q = fontSize / atlasFontSize_;
    float sum = 0;
    // While lastSpace equals first, no usable space has been seen; a space in the first position
    // counts as none.
    std::size_t lastSpace = first;
    for (std::size_t i = first; i < run.size(); ++i) {
        const LabelGlyph* g = run[i];
        if (g->index == table_.spaceIndex && g != &LabelGlyph::newline())
            lastSpace = i;
        // Tested before the width, so a newline never overflows a line. A newline at first gives
        // an empty line that ends at first, and the caller gets past it only by honouring
        // skipBreak.
        if (g->index == LabelGlyph::kNewlineIndex) {
            skipBreak = true;
            return i;
        }
        sum += q * g->advance;
        if (sum > maxWidth) {
            if (lastSpace == first) {
                // A glyph wider than the whole line still gets a line of its
                // own, so that callers always advance.
                return i > first ? i : i + 1;
            }
            // With advances of 10 and maxWidth 45, "ab cd" overflows at "d": the line ends at
            // index 2 and the next one starts at 3, without the space.
            skipBreak = true;
            return lastSpace;
        }
    }
    return run.size();
}

LabelTexture::Lines LabelTexture::layoutLines(const GlyphRun& run, int& lineCount, float fontSize,
                                              float maxWidth) const {
    lineCount = 0;
    Lines result;
    const float q = fontSize / atlasFontSize_;
    const float lineStep = fontSize * 1.33f * currentDisplay().density;
    std::size_t begin = 0;
    while (begin < run.size()) {
        bool skip = false;
        const std::size_t end = nextLineEnd(run, begin, skip, fontSize, maxWidth);
        float width = 0;
        for (std::size_t i = begin; i < end; ++i)
            width += q * run[i]->advance;
        ++lineCount;
        result.width = std::max(result.width, width);
        result.height += lineStep;
        // Stepping over the break glyph guarantees progress on empty lines. A newline at the very
        // end therefore adds no further line, while two newlines alone count as two.
        begin = skip ? end + 1 : end;
    }
    return result;
}

void LabelTexture::saveDebugPng(const std::string& path) const {
    spdlog::debug("labeltexture: save debug png: {}", path);
    if (image_.empty())
        return;
    // The outlines go into a copy, since image_ backs both image() and the texture upload.
    std::vector<std::uint8_t> copy = image_;
    // The bounds test lets cells that reach outside the atlas be outlined without writing past the
    // copy.
    auto set = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            copy[static_cast<std::size_t>(y) * width_ + x] = 128;
    };
    for (const auto& [cp, g] : table_.glyphs) {
        const int x0 = std::max(0, static_cast<int>(std::lround(g.x0)));
        const int y0 = std::max(0, static_cast<int>(std::lround(g.y0)));
        const int w = static_cast<int>(std::ceil(g.x1 - g.x0));
        const int h = static_cast<int>(std::ceil(g.y1 - g.y0));
        if (w <= 0 || h <= 0)
            continue;
        for (int x = x0; x < x0 + w; ++x) {
            set(x, y0);
            set(x, y0 + h - 1);
        }
        for (int y = y0; y < y0 + h; ++y) {
            set(x0, y);
            set(x0 + w - 1, y);
        }
    }
    std::string error;
    const std::string png = encodePng(copy.data(), width_, height_, 1, width_);
    if (png.empty())
        spdlog::debug("labeltexture: {}: cannot encode the png", path);
    else if (!writeFileDurably(path, png, &error))
        spdlog::debug("labeltexture: {}", error);
}
