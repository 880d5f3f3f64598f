/*
 * Draws the label characters with the system's fonts into the graphics context's atlas textures.
 * One function answers the engine's redraw command for the normal atlas, another fills the
 * high-resolution one for a given glyph set. Both read the font size from text and share one
 * GlyphDrawer. The last function gives the developer dialog its font files.
 */
#include "HeadlessLabelAtlas.h"

#include <spdlog/spdlog.h>

#include <string_view>

#include "core/MainApp.h"
#include "os/linux/FontFaces.h"
#include "os/linux/GlyphDrawer.h"
#include "render/GraphicsContext.h"
#include "ui/imgui/UiDeveloperDialog.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"

namespace {

// Text without a number and a number out of range both throw in std::stof and end in the fallback.
float fontSizeOr(const std::string& text, float fallback) {
    try {
        return std::stof(text);
    } catch (const std::exception&) {
        spdlog::warn("headless: no font size in '{}'", text);
        return fallback;
    }
}

// Made at the first use and kept until the program ends.
GlyphDrawer& glyphDrawer() {
    static GlyphDrawer drawer;
    return drawer;
}

}  // namespace

void drawHiresLabelAtlas(MainApp& app, const GlyphSet& glyphs, const std::string& fontSizeText) {
    // The cast gives null for another kind of context or none, and then nothing is drawn.
    auto* graphics = dynamic_cast<GraphicsContext*>(app.graphicsContext());
    if (!graphics)
        return;
    // Made only once; later calls draw into the same texture.
    if (!graphics->hiresLabelTexture())
        graphics->setHiresLabelTexture(std::make_shared<LabelTexture>());
    const float fontSize = fontSizeOr(fontSizeText, 24.0f);
    glyphDrawer().drawLabelTexture(*graphics->hiresLabelTexture(), glyphs, [] {}, "", fontSize);
    spdlog::info("headless: export label atlas of {} characters at {}", glyphs.textCount(),
                 fontSize);
}

bool handleLabelAtlasCommand(MainApp& app, const std::string& command) {
    constexpr std::string_view kRedraw = "labeltexture redraw";
    if (command.rfind(kRedraw, 0) != 0)
        return false;
    auto* graphics = dynamic_cast<GraphicsContext*>(app.graphicsContext());
    // Still true, because the command was recognised even though there is no atlas to draw into.
    if (!graphics || !graphics->labelTexture())
        return true;
    // "labeltexture redraw 32" leaves " 32", whose leading space std::stof skips; with nothing
    // after the command the size is 24.
    const float fontSize = fontSizeOr(command.substr(kRedraw.size()), 24.0f);
    glyphDrawer().drawLabelTexture(*graphics->labelTexture(), graphics->labelGlyphs(), [] {}, "",
                            fontSize);
    spdlog::info("headless: label atlas of {} characters at {}",
                 graphics->labelGlyphs().textCount(), fontSize);
    return true;
}

void installDeveloperDialogFonts() {
    // The order matters: text face, monospace face, icon face.
    UiDeveloperDialog::setFonts({FontFaces::findFile("Noto Sans"), FontFaces::findFile("monospace"),
                                 GlyphDrawer::defaultIconFontPath()});
}
