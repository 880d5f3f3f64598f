// The icons the info page's rows name (the manual's hint pictures, the
// about page's mail, review and privacy rows) are in the sprite atlas the
// build draws, at every screen scale, and each shows something; their GL
// texture goes with them.

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "AtlasIcons.h"
#include "base/BuildTree.h"
#include "base/ImageDecoding.h"
#include "screens/InfoPageModel.h"
#include "shell/Settings.h"
#include "shell/UserDefaults.h"
#include "testsupport/Skip.h"

namespace {

class DebugInfo : public InfoPageEngine {
public:
    DebugInfo() : stored(defaults, true) {}
    Settings* settings() override { return &stored; }
    void storeLogSetting(bool) override {}
    bool debugMode() override { return true; }
    std::string markFilename() override { return {}; }
    void withMarksStoreClosed(const std::function<void()>& work) override { work(); }
    std::string favoritesFile() override { return {}; }
    void logInfo(const std::string&) override {}
    void logDebug(const std::string&) override {}

    UserDefaults defaults;
    Settings stored;
};

/// Every icon a row of either content names.
std::set<std::string> namedIcons() {
    DebugInfo engine;
    std::set<std::string> names;
    for (const auto content : {InfoPageModel::Content::Manual, InfoPageModel::Content::About}) {
        const InfoPageModel page(engine, content, "1.0");
        for (int section = 0; section < page.sections(); ++section)
            for (int row = 0; row < page.rows(section); ++row)
                if (const std::string icon = page.row(section, row).icon; !icon.empty())
                    names.insert(icon);
    }
    return names;
}

/// The atlas of the build as the engine hands it over: the picture's red
/// channel (the distance field) and the frames.
BridgeSpriteAtlas builtAtlas(const std::string& base) {
    const std::string folder = buildtree::binaryDir() + "/resources/textures/";
    std::ifstream png(folder + base + ".png", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(png),
                                          std::istreambuf_iterator<char>()};
    const DecodedImage image = decodeImage(bytes);
    BridgeSpriteAtlas atlas;
    atlas.width = image.width;
    atlas.height = image.height;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        atlas.field.push_back(image.rgba[i]);
    std::ifstream json(folder + base + ".json");
    const nlohmann::json frames =
        nlohmann::json::parse(json, nullptr, false).value("frames", nlohmann::json::object());
    for (const auto& [name, entry] : frames.items()) {
        const auto& f = entry["frame"];
        atlas.frames[name] = {f.value("x", 0), f.value("y", 0), f.value("w", 0), f.value("h", 0)};
    }
    return atlas;
}

}  // namespace

TEST(InfoIcons, EveryIconARowNamesIsInTheAtlas) {
    const std::set<std::string> names = namedIcons();
    ASSERT_EQ(names.size(), 23u);  // the 20 hints, mail, review and privacy
    for (const char* base : {"textureatlas050", "textureatlas100", "textureatlas150"}) {
        AtlasIcons icons;
        ASSERT_TRUE(icons.load(builtAtlas(base))) << base << ": the atlas is built with the test";
        for (const std::string& name : names) {
            ASSERT_TRUE(icons.has(name)) << base << " lacks " << name;
            // Drawn: some of its pixels are covered, its border is not.
            const AtlasIcons::Frame f = icons.frames().at(name);
            int covered = 0, border = 0;
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x) {
                    const bool on = icons.coverage(f.x + x, f.y + y) > 128;
                    covered += on;
                    border += on && (x == 0 || y == 0 || x == f.w - 1 || y == f.h - 1);
                }
            EXPECT_GT(covered, f.w * f.h / 20) << base << ": " << name << " is nearly empty";
            EXPECT_EQ(border, 0) << base << ": " << name << " runs off its frame";
        }
    }
}

TEST(InfoIcons, AnEmptyOrShortAtlasGivesNoIcons) {
    EXPECT_FALSE(AtlasIcons().load(BridgeSpriteAtlas{}));
    BridgeSpriteAtlas shortField = builtAtlas("textureatlas050");
    shortField.field.pop_back();
    AtlasIcons icons;
    EXPECT_FALSE(icons.load(shortField));
    EXPECT_FALSE(icons.has("email"));
    EXPECT_EQ(icons.texture(), 0u);
}

// The icons' texture lives as long as they do: made once, deleted with them
// (their holders, the info pages, let go after the frame that drew them).
TEST(InfoIcons, TheTextureGoesWithTheIcons) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        ORVANTA_SKIP() << "no off-screen video: " << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window =
        SDL_CreateWindow("icons", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
        ORVANTA_SKIP() << "no OpenGL ES 3 context: " << SDL_GetError();
    }
    SDL_GL_MakeCurrent(window, context);
    GLuint made = 0;
    {
        AtlasIcons icons;
        ASSERT_TRUE(icons.load(builtAtlas("textureatlas050")));
        made = icons.texture();
        ASSERT_NE(made, 0u);
        EXPECT_EQ(icons.texture(), made) << "made again";
        EXPECT_TRUE(glIsTexture(made));
    }
    EXPECT_FALSE(glIsTexture(made)) << "the texture outlived its icons";
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
