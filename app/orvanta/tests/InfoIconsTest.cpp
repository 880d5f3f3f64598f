// The icons the info page's rows name (the manual's hint pictures, the
// about page's mail, review and privacy rows) are in the sprite atlas the
// build draws, at every screen scale, and each shows something.

#include <gtest/gtest.h>

#include <set>

#include "AtlasIcons.h"
#include "screens/InfoPageModel.h"
#include "shell/Settings.h"
#include "shell/UserDefaults.h"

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

}  // namespace

TEST(InfoIcons, EveryIconARowNamesIsInTheAtlas) {
    const std::set<std::string> names = namedIcons();
    ASSERT_EQ(names.size(), 23u);  // the 20 hints, mail, review and privacy
    for (const char* base : {"textureatlas050", "textureatlas100", "textureatlas150"}) {
        AtlasIcons icons;
        ASSERT_TRUE(icons.load(std::string(ORVANTA_BINARY_DIR) + "/resources/textures", base))
            << base << ": the atlas is built with the test";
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
