#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// FreeType faces by family name through fontconfig, with a per-character
/// fallback: a character the main face lacks is drawn with the face
/// fontconfig names for it (Hebrew, Arabic, CJK ...). One face per file.
class FontFaces {
public:
    FontFaces();
    ~FontFaces();
    FontFaces(const FontFaces&) = delete;
    FontFaces& operator=(const FontFaces&) = delete;

    /// The file fontconfig picks for a family name (may be a close match).
    static std::string findFile(const std::string& family);
    /// The file of a face that has the character, or empty.
    static std::string findFileFor(const std::string& family, std::uint32_t codepoint);

    /// A face opened from a file (cached); null when it cannot be opened.
    FT_Face open(const std::string& path);
    /// The face to draw `codepoint` with: `primary` when it has it, else a
    /// fallback face for the family, else `primary`.
    FT_Face faceFor(FT_Face primary, const std::string& family, std::uint32_t codepoint);

private:
    FT_Library library_ = nullptr;
    std::map<std::string, FT_Face> faces_;
    std::map<std::uint32_t, FT_Face> fallbacks_;
};
