#include "HeadlessLabelAtlas.h"

#include <spdlog/spdlog.h>

#include <string_view>

#include "core/MainApp.h"
#include "os/linux/GlyphDrawer.h"
#include "render/GraphicsContext.h"
#include "ui/text/LabelTexture.h"

bool handleLabelAtlasCommand(MainApp& app, const std::string& command) {
    constexpr std::string_view kRedraw = "labeltexture redraw";
    if (command.rfind(kRedraw, 0) != 0)
        return false;
    auto* graphics = dynamic_cast<GraphicsContext*>(app.graphicsContext());
    if (!graphics || !graphics->labelTexture())
        return true;
    float fontSize = 24.0f;
    try {
        fontSize = std::stof(command.substr(kRedraw.size()));
    } catch (const std::exception&) {
        spdlog::warn("headless: no font size in '{}'", command);
    }
    static GlyphDrawer drawer;
    drawer.drawLabelTexture(*graphics->labelTexture(), graphics->labelGlyphs(), [] {}, "",
                            fontSize);
    spdlog::info("headless: label atlas of {} characters at {}",
                 graphics->labelGlyphs().textCount(), fontSize);
    return true;
}
