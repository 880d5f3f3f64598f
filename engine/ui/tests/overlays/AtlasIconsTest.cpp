// Every sprite the widgets name is in the atlas the build draws: a name the
// atlas lacks is drawn as its default sprite (the chevron), so a missing
// icon shows as a ">" on the screen. The live screen is drawn whole, with
// its sheets, menu, mark filter and the compass hints, on the recording
// back end over the built atlas; what it asks for and misses is listed.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltAtlasSupport.h"
#include "LabelTestSupport.h"
#include "core/DeviceInfo.h"
#include "core/ViewPoint.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/labels/UiPOIAmenities.h"
#include "ui/menu/UiMarkFilter.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/sheets/SheetParts.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/views/LiveView.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiViewGroup.h"

namespace {

using uitest::showAll;

class AtlasIcons : public uitest::BuiltAtlasWidgets {
protected:
    /// A few frames of the whole tree, everything in it shown.
    void drawFrames(LiveView& view) {
        for (int i = 0; i < 3; ++i) {
            for (const auto& widget : view.allViews())
                showAll(*widget);
            view.update(0.05);
            view.draw(nullptr, nullptr);
            gfx::frame();
        }
    }
};

TEST_F(AtlasIcons, TheLiveScreenFindsEverySpriteItNames) {
    // The flag picks the travel icon of the peak sheet and the menu's entries.
    for (const bool vertexTexture : {true, false}) {
        DeviceInfo::instance().supportsVertexTexture = vertexTexture;
        LiveView view(graphics.get());
        view.init();
        view.layoutViews();

        auto poi = std::make_shared<POI>(7, WorldMeters(1.0e7, 2.0e7), PointF{0, 0}, "Cholatse",
                                         "NP", 6440, 6440, 0, 0);
        // The live screen's peak sheet travels there, the photo screen's hides the peak.
        for (const unsigned mode : {UiPeakInfoSheet::HidePeak, UiPeakInfoSheet::Travel}) {
            view.peakInfoSheet->showPoi(poi, "12.1 km, 101.0°", "Khumbu", LatLng(27.918, 86.767),
                                        mode);
            view.peakInfoSheet->animateOpen();
            drawFrames(view);
        }
        // The compass hints' dialogs.
        for (const char* icon : {"hint_compass_activate", "hint_compass_deactivate", "compass"})
            view.addView(std::make_shared<UiAlertDialog>("title", "text", icon, true));
        // The viewpoint sheet with its share, then its edit button.
        auto viewpoint = std::make_shared<ViewPoint>("Gokyo Ri", 1, 27.9617, 86.6828);
        viewpoint->setElevation(5357);
        for (const unsigned mode : {UiViewpointInfoSheet::Share, UiViewpointInfoSheet::Edit}) {
            view.viewpointSheet->showViewpoint(viewpoint, nullptr,
                                               {"↑06:12, ↓17:14", "↑23:40, ↓11:02"}, mode, -1);
            view.viewpointSheet->animateOpen();
            drawFrames(view);
        }
        // The menu open, each entry tapped in turn: an entry standing for
        // its first sub-entry shows that one's icon while selected.
        view.settingsMenu->toggleButton->checked = true;
        view.settingsMenu->onToggled(true);
        for (const auto& entry : view.settingsMenu->items) {
            view.settingsMenu->onEntryClicked({entry->button->frame.centre(), 0});
            drawFrames(view);
        }

        // Then the marks on both sheets' flag buttons.
        for (const POIMarkGroup group : markGroupOrder) {
            auto mark = std::make_shared<POIMark>("7", 1, LatLng(27.918, 86.767), group, "red",
                                                  "Cholatse", "", 0);
            view.peakInfoSheet->setMark(mark);
            view.viewpointSheet->setMark(mark);
            drawFrames(view);
        }
    }
    EXPECT_EQ(sprites->missingNames(), std::vector<std::string>{})
        << "these names draw as the atlas's default sprite";
}

TEST_F(AtlasIcons, SpritesThatNeedDataToShowAreInTheAtlas) {
    // The amenity labels cycle through these, the sun and moon mark their
    // rise and set with "arrow" and the binoculars a target's distance with
    // "singlearrow": none shows without POIs, astronomy or terrain, so they
    // are checked by name.
    std::vector<std::string> names = {"amenity_grill", "arrow", "singlearrow"};
    for (int frame = 0; frame < 4; ++frame)
        names.push_back("amenity_fire_" + std::to_string(frame));
    for (std::uint32_t id = 0; id < 3; ++id)
        for (int frame = 0; frame < 2; ++frame)
            names.push_back(UiPOIAmenities::animalSprite(id, frame));
    for (const auto& name : names)
        EXPECT_TRUE(sprites->contains(name)) << name;
}

TEST(SpritesTextureMisses, AreRecordedOnceAndOnlyForALoadedAtlas) {
    SpritesTexture atlas;
    atlas.find("anything");
    EXPECT_TRUE(atlas.missingNames().empty()) << "nothing loaded yet: nothing to report";
    ASSERT_TRUE(
        atlas.addFrames(R"({"frames": {"angle": {"frame": {"x": 0, "y": 0, "w": 28, "h": 28}},
                                               "copy": {"frame": {"x": 30, "y": 0, "w": 32, "h": 32}}}})"));
    EXPECT_EQ(atlas.find("copy").width, 32);
    const Sprite* gpx = &atlas.find("gpx");
    const Sprite* kml = &atlas.find("kml");
    EXPECT_EQ(gpx, kml) << "both get the default sprite";
    EXPECT_EQ(gpx->width, 28) << "the first added";
    atlas.find("gpx");
    EXPECT_TRUE(atlas.contains("copy"));
    EXPECT_FALSE(atlas.contains("share"));
    EXPECT_EQ(atlas.missingNames(), (std::vector<std::string>{"gpx", "kml"}));
}

}  // namespace
