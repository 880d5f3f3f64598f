/*
 * Grows a set of characters, picks a font size for the resulting number of glyphs and queues a
 * redraw command carrying that size. The set is always updated before the size is chosen, so the
 * new characters count towards it. Screen redraws allow sizes up to 24, exports up to 48.
 */
#include "ui/text/LabelCharset.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/CommandQueue.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"

namespace labelcharset {

namespace {
constexpr int kScreenMaxFontSize = 24;
constexpr int kExportMaxFontSize = 48;

int glyphCount(const GlyphSet& set) {
    return static_cast<int>(set.textCount() + set.iconCount());
}
}  // namespace

std::string fontSizeText(float fontSize) {
    return fmt::format("{:.6f}", fontSize);
}

bool requestRedraw(GlyphSet& contextSet, const GlyphSet& wanted, CommandQueue& commands,
                   std::string_view suffix) {
    const std::string wantedText = wanted.allText();
    const int missing = contextSet.countMissing(wantedText);
    if (missing < 1) {
        spdlog::info("labeltexture: skip generation of label texture");
        return false;
    }
    // Icons count towards the limit too. With 900 text characters and 12 icons, 112 missing ones
    // make exactly 1024 and are simply added, while 113 trigger the reset. Characters that are
    // neither defaults nor wanted are then dropped.
    if (static_cast<std::size_t>(missing + glyphCount(contextSet)) > GlyphSet::kMaxCharacters)
        contextSet.reset(true);
    contextSet.addText(wantedText);
    const float f = LabelTexture::chooseFontSize(glyphCount(contextSet), kScreenMaxFontSize);
    spdlog::info("labeltexture: generate new label texture. nr of chars: {}{}",
                  contextSet.textCount(), suffix);
    commands.pushText("labeltexture redraw", fontSizeText(f), true);
    return true;
}

// Unlike requestRedraw, this queues the command even when no character is new, and it does not
// apply the size limit.
void requestReload(GlyphSet& contextSet, std::string_view charsetText, CommandQueue& commands) {
    contextSet.addText(charsetText);
    const float f = LabelTexture::chooseFontSize(glyphCount(contextSet), kScreenMaxFontSize);
    commands.pushText("labeltexture redraw", fontSizeText(f), true);
    spdlog::debug("labeltexture: reload characters {}", contextSet.textCount());
}

void requestHiresRedraw(GlyphSet& snapshotSet, std::string_view labelTexts,
                        CommandQueue& commands) {
    snapshotSet.reset(true);
    snapshotSet.addText(labelTexts);
    spdlog::debug("snapshotcontroller: created hiresfile {}", snapshotSet.debugText());
    const float f = LabelTexture::chooseFontSize(glyphCount(snapshotSet), kExportMaxFontSize);
    commands.pushText("labelhirestexture redraw", fontSizeText(f));
}

}  // namespace labelcharset
