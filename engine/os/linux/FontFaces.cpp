/*
 * Asks fontconfig for font files and opens them with FreeType, remembering opened faces by path
 * and fallback choices by character. A lookup tries the primary face, then the remembered choice,
 * and only then runs a fontconfig match and opens the file it names. The faces handed out belong
 * to this object and are closed with it.
 */
#include "os/linux/FontFaces.h"

#include <fontconfig/fontconfig.h>
#include <spdlog/spdlog.h>

namespace {
// Consumes the pattern: it is destroyed here, so callers must not use it afterwards.
std::string match(FcPattern* pattern) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    // The string belongs to `found`, so it is copied before that pattern is destroyed.
    if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (found)
        FcPatternDestroy(found);
    FcPatternDestroy(pattern);
    return path;
}
}  // namespace

FontFaces::FontFaces() {
    if (FT_Init_FreeType(&library_) != 0) {
        spdlog::error("glyphdrawer: freetype cannot start");
        library_ = nullptr;
    }
}

FontFaces::~FontFaces() {
    // Faces go first: FT_Done_FreeType also destroys its library's faces, and closing them
    // afterwards would touch freed memory.
    for (auto& [path, face] : faces_)
        FT_Done_Face(face);
    if (library_)
        FT_Done_FreeType(library_);
}

std::string FontFaces::findFile(const std::string& family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    return pattern ? match(pattern) : std::string();
}

std::string FontFaces::findFileFor(const std::string& family, std::uint32_t codepoint) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern)
        return {};
    FcCharSet* charset = FcCharSetCreate();
    FcCharSetAddChar(charset, codepoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcCharSetDestroy(charset);
    return match(pattern);
}

FT_Face FontFaces::open(const std::string& path) {
    if (path.empty() || !library_)
        return nullptr;
    if (auto it = faces_.find(path); it != faces_.end())
        return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
        spdlog::error("glyphdrawer: cannot open font '{}'", path);
        return nullptr;
    }
    faces_.emplace(path, face);
    return face;
}

FT_Face FontFaces::faceFor(FT_Face primary, const std::string& family, std::uint32_t codepoint) {
    if (primary && FT_Get_Char_Index(primary, codepoint) != 0)
        return primary;
    if (auto it = fallbacks_.find(codepoint); it != fallbacks_.end())
        return it->second;
    FT_Face face = open(findFileFor(family, codepoint));
    // The match may still lack the character (glyph index 0); the primary then stands in.
    if (!face || FT_Get_Char_Index(face, codepoint) == 0)
        face = primary;
    // Misses are remembered too, sparing another match.
    fallbacks_.emplace(codepoint, face);
    return face;
}
