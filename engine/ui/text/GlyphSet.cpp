/*
 * Collects the distinct characters an atlas needs, each stored with its UTF-8 form so that the
 * whole set can be written out as one string. Text is decoded, put in visual order and added one
 * code point at a time, while icons go into a map of their own. Resetting empties only the text
 * map.
 */
#include "ui/text/GlyphSet.h"

#include "ui/text/TextCodepoints.h"

#include "base/Utf8Text.h"

#include <fmt/format.h>

namespace {
/// Printable ASCII and ten others, in the order they are added.
std::u32string defaultCharacters() {
    std::u32string s;
    for (char32_t c = 0x20; c <= 0x2d; ++c)
        s += c;
    s += U'\u00b1';
    for (char32_t c = 0x2e; c <= 0x7d; ++c)
        s += c;
    // The tilde, 0x7e, is added here because the loop above stops at 0x7d.
    s += U"\u00c2\u007e\u00b0\u2022\u2026\u2191\u2193\u2006\u0394\u200e";
    return s;
}
}  // namespace

GlyphSet::GlyphSet(bool withDefaults) {
    reset(withDefaults);
}

void GlyphSet::reset(bool withDefaults) {
    text_.clear();
    if (!withDefaults)
        return;
    std::string utf8;
    for (char32_t c : defaultCharacters())
        utf8 += utf8Of(c);
    addText(utf8);
    addIconCodepoints();
}

bool GlyphSet::addText(std::string_view text) {
    bool added = false;
    for (std::uint32_t cp : bidiVisualOrder(toCodepoints(text))) {
        // This filter keeps icons out of the text map; addCodepoint does not check for them. The
        // call must stand left of ||, or adding would stop after the first new character.
        if (cp != 0 && !isIcon(cp))
            added = addCodepoint(cp) || added;
    }
    return added;
}

bool GlyphSet::addCodepoint(std::uint32_t codepoint) {
    if (codepoint == 0 || !validUnicodeCodepoint(codepoint) || text_.contains(codepoint))
        return false;
    text_.emplace(codepoint, utf8Of(codepoint));
    return true;
}

bool GlyphSet::addIconCodepoint(std::uint32_t codepoint) {
    if (codepoint == 0 || icons_.contains(codepoint))
        return false;
    icons_.emplace(codepoint, utf8Of(codepoint));
    return true;
}

void GlyphSet::addIconCodepoints() {
    for (std::uint32_t cp = kFirstIcon; cp <= kLastIcon; ++cp)
        addIconCodepoint(cp);
}

int GlyphSet::countMissing(std::string_view text) const {
    int missing = 0;
    for (std::uint32_t cp : toCodepoints(text)) {
        if (cp != 0 && !isIcon(cp) && !text_.contains(cp))
            ++missing;
    }
    return missing;
}

std::string GlyphSet::allText() const {
    // Hash map order is unspecified, so two equal sets may give different strings.
    std::string out;
    for (const auto& [cp, utf8] : text_)
        out += utf8;
    return out;
}

std::string GlyphSet::debugText() const {
    return fmt::format("std: {}, icomoon: {}", text_.size(), icons_.size());
}
