#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/linux/FontFaces.h"

class GlyphSet;
class LabelTexture;

/// The platform half of the label atlas: renders every character of a glyph
/// set with FreeType into a square 8-bit coverage bitmap, packs the characters
/// in rows sorted by ink height, records each cell in the glyph table, and hands
/// bitmap and table to the label atlas (distance field, then upload). Runs
/// synchronously on the UI thread when the shell answers "labeltexture redraw".
class GlyphDrawer {
public:
    struct Fonts {
        /// fontconfig family of the text font; characters it lacks come from
        /// the face fontconfig offers for them.
        std::string textFamily = "Noto Sans";
        /// The project's icon font (U+E900..U+E90B); empty = built-in path.
        std::string iconFontPath;
    };

    GlyphDrawer();
    explicit GlyphDrawer(Fonts fonts);

    /// Draws the set into the target at the font size. With a debug file name
    /// also writes the atlas PNG there and the glyph table to name + ".csv".
    /// The completion runs last; an empty one throws std::bad_function_call.
    void drawLabelTexture(LabelTexture& target, const GlyphSet& set,
                          const std::function<void()>& completion,
                          const std::string& debugFileName, float fontSize);

    /// Where the build put the icon font.
    static std::string defaultIconFontPath();

private:
    Fonts fonts_;
    FontFaces faces_;
    FT_Face textFace_ = nullptr;
};
