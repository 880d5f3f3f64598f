/*
 * Turns a glyph set into an atlas in three passes: each character is measured and rendered into
 * its own coverage buffer, the buffers are packed row by row into one square bitmap, and bitmap
 * and table go to the target. Measuring comes first because the row breaks need the widest cell of
 * text and icons together. Text is placed before icons, and both share one cursor and one table. A
 * missing font or a full atlas does not stop the drawing: the glyphs still get table entries, and
 * the problem is logged.
 */
#include "os/linux/GlyphDrawer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "base/BuildTree.h"
#include "base/DurableFile.h"
#include "core/ScreenViews.h"
#include "core/Stopwatch.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"

namespace {

/// One character measured (pixels at the point size) with its coverage.
struct CharMetrics {
    double width = 0, height = 0;
    double ascent = 0, descent = 0;
    double imageX = 0, imageY = 0, imageW = 0, imageH = 0;
    std::vector<std::uint8_t> coverage;  ///< imageW x imageH, rows top first
};

struct Cursor {
    float x = 0, y = 0, rowHeight = 0, maxCellWidth = 0;
};

/// Sets each face to the point size once: setting a size runs the font's
/// hinting set-up program again, which cost more than rendering the glyph.
class FaceSizes {
public:
    // FreeType takes sizes in 1/64 point, so 48 becomes 3072. At the 72 dpi passed below, one
    // point is one pixel.
    explicit FaceSizes(float pointSize)
        : size_(static_cast<FT_F26Dot6>(std::lround(pointSize * 64.0f))) {}
    void apply(FT_Face face) {
        if (std::find(sized_.begin(), sized_.end(), face) != sized_.end())
            return;
        FT_Set_Char_Size(face, 0, size_, 72, 72);
        sized_.push_back(face);
    }

private:
    FT_F26Dot6 size_;
    std::vector<FT_Face> sized_;
};

// Fills in as much as succeeds: a null face leaves all zeros, a failed load leaves only the line
// metrics, and a failed render leaves no ink. The caller places the result in each case.
CharMetrics measure(FT_Face face, std::uint32_t codepoint, FaceSizes& sizes) {
    CharMetrics m;
    if (!face)
        return m;
    sizes.apply(face);
    const auto& sm = face->size->metrics;
    // Size metrics are in 1/64 pixel. FreeType's descender is normally negative, so its sign is
    // flipped to give a depth.
    m.height = sm.height / 64.0;
    m.ascent = sm.ascender / 64.0;
    m.descent = -sm.descender / 64.0;
    if (FT_Load_Char(face, codepoint, FT_LOAD_DEFAULT) != 0)
        return m;
    m.width = face->glyph->advance.x / 64.0;
    // A zero advance is replaced by a quarter of the line height: height 48 gives width 12.
    if (m.width == 0)
        m.width = m.height * 0.25;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return m;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    m.imageW = bitmap.width;
    m.imageH = bitmap.rows;
    if (bitmap.width == 0 || bitmap.rows == 0)
        return m;
    m.imageX = face->glyph->bitmap_left;
    // Lower edge of the ink relative to the baseline, y up: a top of 15 with 20 rows gives -5, so
    // the ink reaches 5 pixels below. The cast keeps the subtraction signed.
    m.imageY = face->glyph->bitmap_top - static_cast<int>(bitmap.rows);
    m.coverage.resize(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // Rows in FreeType's buffer are pitch bytes apart, which may be more than the width.
        // Copying row by row packs them tightly, as blit expects.
        const std::uint8_t* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::copy_n(src, bitmap.width, m.coverage.begin() + static_cast<std::ptrdiff_t>(row) * bitmap.width);
    }
    return m;
}

/// Puts the ink with its top-left corner at (x, y), upright. Clipped to the
/// bitmap: cells of an overflowing atlas lose what lies outside. Placed inks
/// never share a pixel and the bitmap starts blank, so rows are copied.
void blit(std::vector<std::uint8_t>& bitmap, int size, const CharMetrics& m, int x, int y) {
    const int w = static_cast<int>(m.imageW);
    const int h = static_cast<int>(m.imageH);
    // Ranges are in ink coordinates. With size 1024, x 1020 and ink 10 wide, columns 0 to 3 are
    // copied; with x -3, copying starts at column 3.
    const int firstCol = std::max(0, -x), endCol = std::min(w, size - x);
    const int firstRow = std::max(0, -y), endRow = std::min(h, size - y);
    // std::copy must not get a reversed range. Rows need no such check, as the loop below simply
    // does not run.
    if (firstCol >= endCol)
        return;
    for (int row = firstRow; row < endRow; ++row) {
        const std::uint8_t* src = m.coverage.data() + static_cast<std::size_t>(row) * w;
        std::uint8_t* dst = bitmap.data() + static_cast<std::size_t>(y + row) * size + x;
        std::copy(src + firstCol, src + endCol, dst + firstCol);
    }
}

}  // namespace

GlyphDrawer::GlyphDrawer() : GlyphDrawer(Fonts{}) {}

GlyphDrawer::GlyphDrawer(Fonts fonts) : fonts_(std::move(fonts)) {
    if (fonts_.iconFontPath.empty())
        fonts_.iconFontPath = defaultIconFontPath();
}

std::string GlyphDrawer::defaultIconFontPath() {
    const std::string build = buildtree::binaryDir();
    // Without a build directory the path stays empty, and opening an empty path gives a null face.
    return build.empty() ? std::string() : build + "/" ORVANTA_ICON_FONT_IN_BUILD;
}

void GlyphDrawer::drawLabelTexture(LabelTexture& target, const GlyphSet& set,
                                   const std::function<void()>& completion,
                                   const std::string& debugFileName, float fontSize) {
    // Checked before any work, so that a throw leaves the target untouched.
    if (!completion)
        throw std::bad_function_call();
    Stopwatch stopwatch(true);
    const float s = currentDisplay().density;
    const float s0 = screenDisplay().density;
    const int size = LabelTexture::atlasSizeForScale(s);
    std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(size) * size, 0);
    LabelGlyphTable table;

    const float pointSize = s * fontSize;
    // The blank margin around the ink. With both densities 2 and font size 24: 2 + ceil(7) = 9.
    const int pad = static_cast<int>(s0 + std::ceil(fontSize * 3.5f / 24.0f * s));
    Cursor cursor{static_cast<float>(pad), static_cast<float>(pad), 0, 0};

    // Asking fontconfig for the family costs a match over every installed
    // font: once per drawer (the faces stay open).
    if (!textFace_)
        textFace_ = faces_.open(FontFaces::findFile(fonts_.textFamily));
    FT_Face textFace = textFace_;
    FT_Face iconFace = faces_.open(fonts_.iconFontPath);
    // Drawing goes on without the icon font: each icon then gets a cell without ink.
    if (!iconFace && !set.icons().empty())
        spdlog::error("labeltexture: no icon font at '{}'", fonts_.iconFontPath);

    std::map<std::uint32_t, CharMetrics> textMetrics, iconMetrics;
    // Made anew for each drawing, because the faces stay open between calls and may still have the
    // size of an earlier one.
    FaceSizes sizes(pointSize);
    for (const auto& [cp, utf8] : set.text()) {
        FT_Face face = faces_.faceFor(textFace, fonts_.textFamily, cp);
        textMetrics[cp] = measure(face, cp, sizes);
    }
    for (const auto& [cp, utf8] : set.icons())
        iconMetrics[cp] = measure(iconFace, cp, sizes);
    for (const auto* metrics : {&textMetrics, &iconMetrics}) {
        for (const auto& [cp, m] : *metrics)
            cursor.maxCellWidth = std::max(cursor.maxCellWidth, float(m.width) + 2.0f * pad);
    }

    const float fpad = static_cast<float>(pad);
    auto place = [&](const std::map<std::uint32_t, CharMetrics>& metrics) {
        std::vector<std::pair<std::uint32_t, const CharMetrics*>> order;
        for (const auto& [cp, m] : metrics)
            order.emplace_back(cp, &m);
        // Similar heights share a row, which wastes less space. Equal heights keep the map's code
        // point order, so the layout is repeatable.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.second->imageH < b.second->imageH;
        });
        // The previous call leaves its last row height behind, which must not stretch the first
        // row of this set.
        cursor.rowHeight = 0;
        for (const auto& [cp, m] : order) {
            // A cell is one pad before the ink and half a pad after it. With pad 9, ink 20 wide
            // and the cursor at 9, the cell spans 0 to 33.5.
            const float cellW = float(m->imageW) + 1.5f * fpad;
            const float cellH = float(m->imageH) + 1.5f * fpad;
            cursor.rowHeight = std::max(cursor.rowHeight, cellH);
            // The first glyph placed sets the line height for the whole table.
            if (table.glyphs.empty())
                table.lineHeight = float(m->height) + fpad;
            blit(bitmap, size, *m, static_cast<int>(cursor.x), static_cast<int>(cursor.y));
            LabelGlyph glyph;
            glyph.x0 = cursor.x - fpad;
            glyph.y0 = cursor.y - fpad;
            glyph.x1 = glyph.x0 + cellW;
            glyph.y1 = glyph.y0 + cellH;
            // The quad starts a pad left of the ink, just as the cell does, so both have the same
            // size.
            glyph.left = float(m->imageX) - fpad;
            // The quad box is y-up from the pen: top is the upper edge (the
            // cell's first row, a pad above the ink), bottom the lower edge,
            // so that quads wind counter-clockwise on screen and cull right.
            glyph.top = 0.33f * float(m->height) + float(m->imageY + m->imageH) + fpad;
            glyph.right = glyph.left + cellW;
            glyph.bottom = glyph.top - cellH;
            glyph.advance = float(m->width);
            table.add(cp, glyph);
            // The cursor marks the next ink, not the next cell: 9 + 33.5 + 2 rounds up to 45, so
            // the next cell starts at 36. Rounding up keeps the cursor on whole pixels for blit.
            cursor.x = std::ceil(cursor.x + cellW + 2.0f);
            // Breaks the row as soon as the widest cell would no longer fit, whatever the width of
            // the next one.
            if (static_cast<float>(size) < cursor.maxCellWidth + cursor.x) {
                cursor.x = fpad;
                cursor.y = std::ceil(cursor.y + cursor.rowHeight);
                cursor.rowHeight = 0;
            }
        }
        // Closes the last row, so that icons start below the text. If the last glyph has just
        // wrapped, the row height is 0 and nothing is added.
        cursor.x = fpad;
        cursor.y = std::ceil(cursor.y + cursor.rowHeight);
    };
    place(textMetrics);
    place(iconMetrics);
    const float usedHeight = cursor.y + cursor.rowHeight;

    target.makeDistanceField(bitmap, table, size, size, fontSize);
    target.upload(bitmap, size, size, table, fontSize);

    if (!debugFileName.empty()) {
        target.saveDebugPng(debugFileName);
        // Sorted by code point, so that the lines come out in a fixed order. The pointers refer to
        // the target's table, which must not change until the loop below ends.
        std::map<std::uint32_t, const LabelGlyph*> sorted;
        for (const auto& [cp, g] : target.table().glyphs)
            sorted.emplace(cp, &g);
        std::string csv;
        for (const auto& [cp, g] : sorted) {
            // Large enough: ten digits at most for the code point and 13 characters for each %g.
            char line[160];
            std::snprintf(line, sizeof line, "%u,%g,%g,%g,%g,%g\n", cp, g->x0, g->y0, g->x1, g->y1,
                          g->advance);
            csv += line;
        }
        std::string error;
        // A failed write is only logged; the atlas is already uploaded.
        if (!writeFileDurably(debugFileName + ".csv", csv, &error))
            spdlog::debug("glyphdrawer: {}", error);
    }

    const auto level = usedHeight > static_cast<float>(target.height()) ? spdlog::level::err
                                                                        : spdlog::level::debug;
    spdlog::log(level, "labeltexture: created: {} glyphs, fontsize: {}, {} of {} in {}",
                table.glyphCount, fontSize, usedHeight, target.height(), stopwatch.elapsedText());
    completion();
}
