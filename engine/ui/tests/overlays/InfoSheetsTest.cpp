// The peak and viewpoint info sheets with their share, link and sun-and-moon
// rows: titles and mark buttons, button 2 by mode, the rows' placement and
// visibility, and what the rows submit to the recording back end.

#include <gtest/gtest.h>

#include <cmath>

#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/ViewPoint.h"
#include "gfx/RecordingBackend.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/data/ThemePalette.h"
#include "ui/sheets/UiAstroLabels.h"
#include "ui/sheets/UiCoordinatesShare.h"
#include "ui/sheets/UiOnlineReferences.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"

namespace {

using uitest::ScreenMetrics;

// Titles carry the invisible left-to-right mark before the height and a six-per-em space before
// the unit. A title with a plain space looks the same in a failure message but does not compare
// equal.
const std::string kMark = "\u200e";
const std::string kSpace = "\u2006";

// A POI at a fixed place whose elevation fills both height arguments. The links bits are 1 for
// Wikipedia, 2 for OpenStreetMap and 4 for GeoNames, so 5 gives the first and the last.
std::shared_ptr<POI> makePoi(const std::string& name, int16_t elevation, uint8_t links = 0,
                             uint32_t id = 42) {
    return std::make_shared<POI>(id, WorldMeters(1.0e7, 2.0e7), PointF{100, 200}, name,
                                 "CH", elevation, elevation, 0, links);
}

// The 42 is the default id of makePoi, so mark and POI agree unless a test passes another id. The
// active flag is set afterwards because the constructor call does not take it.
std::shared_ptr<POIMark> makeMark(const std::string& name, const std::string& edited,
                                  POIMarkGroup group, const std::string& colour, bool active) {
    auto mark = std::make_shared<POIMark>("m1", 42, LatLng(46.0, 7.8), group, colour, name,
                                          edited, 0);
    mark->setActive(active);
    return mark;
}

// The sheets read process-wide settings, so this fixture sets them before a test builds its views
// and puts them back afterwards. Layout metrics and the vertex texture flag return to their saved
// values, debug mode and distance unit to fixed ones.
class InfoSheets : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = layoutMetrics();
        // Button size 80 and padding 20 stand behind most of the numbers expected below, for
        // example the share row's height of 0.5 * 80 + 20 = 60.
        layoutMetrics() = {80, 20};
        savedVertex_ = DeviceInfo::instance().supportsVertexTexture;
        uitest::registerSheetCaptions();
    }
    void TearDown() override {
        layoutMetrics() = saved_;
        DeviceInfo::instance().supportsVertexTexture = savedVertex_;
        // Reset here as well as in the test that turns it on, so that a test which ends early does
        // not leave debug texts in the titles and lines of the next one.
        DebugSettings::debugMode.set(false);
        EngineSettings::distanceUnit.set(0);
    }
    // The default of 20 steps of 0.05 s makes one second, which outlasts the 0.3 s slides used
    // below. Checks on settled positions and alphas come after this call.
    static void frames(UiView& view, int count = 20) {
        for (int i = 0; i < count; ++i)
            view.update(0.05);
    }

    // At 400 pixels the viewpoint sheet stacks sun and moon in two rows. Tests that need a wide
    // screen build a second ScreenMetrics of their own.
    ScreenMetrics metrics_{400, 800};
    LayoutMetrics saved_;
    bool savedVertex_ = true;
};

// ---- peak sheet ----------------------------------------------------------------------------

TEST_F(InfoSheets, PeakSheetTitleAndMarkButton) {
    // Kept as a reference because the buttons hold pointers to palette entries and the checks
    // compare addresses. The entries of a copied palette would never match.
    const auto& palette = themePalette();
    // The edited name replaces the POI's name only when the mark is active and the edited name is
    // not empty. An inactive mark counts as no mark: outlined flag and foreground colour.
    struct Case {
        const char* what;
        std::shared_ptr<POIMark> mark;
        std::string title;
        std::string icon;
        const Color* colour;
    } const cases[] = {
        {"no mark", nullptr, "Dom " + kMark + "4545" + kSpace + "m", "flag_outlined",
         &palette.sheetForeground},
        {"inactive mark with an edited name",
         makeMark("Dom", "My Dom", POIMarkGroup::Star, "pink", false),
         "Dom " + kMark + "4545" + kSpace + "m", "flag_outlined", &palette.sheetForeground},
        {"active mark with an edited name",
         makeMark("Dom", "My Dom", POIMarkGroup::Star, "pink", true),
         "My Dom " + kMark + "4545" + kSpace + "m", "mark_star", &palette.markPink},
        {"active mark without edited name",
         makeMark("Dom", "", POIMarkGroup::Home, "blue", true),
         "Dom " + kMark + "4545" + kSpace + "m", "mark_home", &palette.markBlue},
    };
    for (const auto& c : cases) {
        // A new sheet for each case, so that no title, icon or colour from the previous case can
        // make a check pass.
        auto sheet = std::make_shared<UiPeakInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                       SizeF{80, 120}, "peakinfo");
        auto poi = makePoi("Dom", 4545);
        // The mark goes onto the POI before showPoi, since the sheet takes it from there; the next
        // test hands it to the sheet directly.
        poi->setMark(c.mark);
        sheet->showPoi(poi, "12.3 km, 45.0°", "CH", LatLng(46.09, 7.86), 1);
        EXPECT_EQ(sheet->titleLabel()->text, c.title) << c.what;
        EXPECT_EQ(sheet->button1()->iconName, c.icon) << c.what;
        EXPECT_EQ(sheet->button1()->color, c.colour) << c.what;
    }
}

TEST_F(InfoSheets, PeakSheetMarkChangesLater) {
    auto sheet = std::make_shared<UiPeakInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                   SizeF{80, 120}, "peakinfo");
    auto poi = makePoi("Dom", 4545);
    sheet->showPoi(poi, "d", "", LatLng(46.09, 7.86), 0);
    // Clears what showPoi marked dirty, so that the check on button 1 below speaks for setMark.
    sheet->clearDirty();
    sheet->setMark(makeMark("Dom", "Top", POIMarkGroup::Favorite, "green", true));
    EXPECT_EQ(sheet->titleLabel()->text, "Top " + kMark + "4545" + kSpace + "m");
    EXPECT_EQ(sheet->button1()->iconName, "mark_favorite");
    EXPECT_TRUE(sheet->button1()->isDirty());
    // Taking the mark away must bring back the POI's own name, so the sheet cannot simply
    // overwrite that name with the edited one.
    sheet->setMark(nullptr);
    EXPECT_EQ(sheet->titleLabel()->text, "Dom " + kMark + "4545" + kSpace + "m");
    EXPECT_EQ(sheet->button1()->iconName, "flag_outlined");
}

TEST_F(InfoSheets, PeakSheetDetailLineAndCoordinates) {
    auto sheet = std::make_shared<UiPeakInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                   SizeF{80, 120}, "peakinfo");
    sheet->showPoi(makePoi("Dom", 4545), "12.3 km, 45.0°", "Switzerland", LatLng(46.5, 7.25), 0);
    EXPECT_EQ(sheet->detailsLabel()->text, "12.3 km, 45.0°, Switzerland");
    // The expected text comes from the same toString call, so this checks which position is shown
    // and with which argument, not how coordinates are formatted.
    EXPECT_EQ(sheet->coordinatesLabel()->text, LatLng(46.5, 7.25).toString(1));
    EXPECT_EQ(sheet->coordinatesCaption()->text, "Coordinates");
    EXPECT_EQ(sheet->referencesCaption()->text, "Online references");
    EXPECT_EQ(sheet->coordinatesShare()->sharedPosition().latitude, 46.5);

    // A default LatLng is invalid. The second call reuses the sheet, so the empty coordinates line
    // also proves that the earlier text was cleared.
    sheet->showPoi(makePoi("Dom", 4545), "12.3 km, 45.0°", "", LatLng(), 0);
    EXPECT_EQ(sheet->detailsLabel()->text, "12.3 km, 45.0°") << "no trailing comma";
    EXPECT_EQ(sheet->coordinatesLabel()->text, "") << "an invalid position shows nothing";
}

// Mode 0 fades button 2 out but leaves its icon: after {2, 0} it still holds "eye" at alpha 0.
// Modes 1 and 2 choose an icon, and the other modes tried, 3 and 7, show the button with the icon
// it already had. Without vertex textures mode 1 gives "walk" instead of "bird".
TEST_F(InfoSheets, PeakSheetButtonTwoByMode) {
    struct Case {
        bool vertexTextures;
        std::vector<unsigned> modes;
        std::string icon;
        float alpha;
    } const cases[] = {
        {true, {1}, "bird", 1}, {false, {1}, "walk", 1}, {true, {2}, "eye", 1},
        {true, {0}, "bird", 0}, {true, {2, 3}, "eye", 1}, {true, {2, 7}, "eye", 1},
        {true, {2, 0}, "eye", 0}, {true, {0, 1}, "bird", 1},
    };
    for (const auto& c : cases) {
        // Set before the sheet is built and shown, because the icon for mode 1 depends on it.
        // TearDown restores the device's value.
        DeviceInfo::instance().supportsVertexTexture = c.vertexTextures;
        auto sheet = std::make_shared<UiPeakInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                       SizeF{80, 120}, "peakinfo");
        for (unsigned mode : c.modes) {
            sheet->showPoi(makePoi("A", 100), "d", "", LatLng(46, 7), mode);
            // Lets the fade of this mode finish before the next mode starts, so the alpha checked
            // at the end is settled at 0 or 1.
            frames(*sheet);
        }
        EXPECT_EQ(sheet->button2()->iconName, c.icon) << c.modes.back();
        EXPECT_FLOAT_EQ(sheet->button2()->alpha, c.alpha) << c.modes.back();
        EXPECT_EQ(sheet->button2()->isVisible(), c.alpha > 0) << c.modes.back();
    }
}

TEST_F(InfoSheets, PeakSheetWithoutPoiAndAfterHide) {
    auto sheet = std::make_shared<UiPeakInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                   SizeF{80, 120}, "peakinfo");
    // Flags 5 ask for Wikipedia and GeoNames, which leaves OpenStreetMap as the hidden link. No
    // frame runs before the checks, so the links must be right at once.
    sheet->showPoi(makePoi("Dom", 4545, 5), "d", "", LatLng(46, 7), 1);
    // Sliding in shows the sheet's sections at once; the hidden link stays hidden.
    EXPECT_TRUE(sheet->onlineReferences()->wikipediaButton()->isVisible());
    EXPECT_FALSE(sheet->onlineReferences()->osmButton()->isVisible());
    const std::string title = sheet->titleLabel()->text;
    // A null POI is accepted: the title stays, while the link flags drop to 0 and the placeholder
    // takes the place of the links.
    sheet->showPoi(nullptr, "d", "", LatLng(46, 7), 1);
    EXPECT_EQ(sheet->titleLabel()->text, title) << "an empty POI keeps the title";
    EXPECT_EQ(sheet->onlineReferences()->referenceFlags(), 0);
    EXPECT_TRUE(sheet->onlineReferences()->emptyLabel()->isVisible());

    sheet->showPoi(makePoi("Dom", 4545), "d", "", LatLng(46, 7), 1);
    frames(*sheet);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(sheet->poi());
    // The sheet lets go of its POI as soon as hide is called, but is checked for being invisible
    // only after the slide had its frames. Code running during the slide must cope with a null
    // poi().
    sheet->hide(0.3f);
    EXPECT_FALSE(sheet->poi());
    frames(*sheet);
    EXPECT_FALSE(sheet->isVisible());
}

// The indices used here fix the order of the sections, so a section added in between shifts them
// and needs this test changed too.
TEST_F(InfoSheets, PeakSheetSectionsAndHeights) {
    auto sheet = std::make_shared<UiPeakInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                   SizeF{80, 120}, "peakinfo");
    ASSERT_EQ(sheet->sections.size(), 6u);
    EXPECT_EQ(sheet->sections[0]->name, "sheetdetails");
    EXPECT_EQ(sheet->sections[2]->name, "sheetcoordinates_label");
    EXPECT_EQ(sheet->sections[3]->name, "sheetcoordinates_share");
    EXPECT_EQ(sheet->sections[5]->name, "onlinereferences");
    // Half a button plus one padding: 0.5 * 80 + 20 = 60.
    EXPECT_FLOAT_EQ(sheet->sections[3]->frame.size().height, 0.5f * 80 + 20);
    EXPECT_FLOAT_EQ(sheet->sections[5]->frame.size().height, 24);
    sheet->showPoi(makePoi("Dom", 4545), "d", "", LatLng(46, 7), 1);
    frames(*sheet);
    // Sections stack top to bottom in the order of adding.
    for (std::size_t i = 1; i < sheet->sections.size(); ++i)
        EXPECT_NEAR(sheet->sections[i]->frame.top(), sheet->sections[i - 1]->frame.bottom(), 1e-3)
            << i;
    // The share row's buttons moved with the row.
    const auto row = sheet->coordinatesShare();
    // The buttons have frames of their own in screen coordinates, not relative to the row, so
    // moving the row must lay them out again. The first coordinate of a centre is the vertical
    // one.
    EXPECT_FLOAT_EQ(row->copyButton()->frame.centre().first, row->frame.centre().first);
}

// ---- share row and link row ----------------------------------------------------------------

TEST_F(InfoSheets, ShareRowButtonsFromTheLeftEdge) {
    // Button centres measured from the row's left edge. The first lies half a button in and the
    // steps are 110, 55 and 165, which is 1.375 times the size; the padding is a quarter of the
    // size in each case.
    struct Case {
        float size, padding;
        float copy, gpx, kml;
    } const cases[] = {{80, 20, 40, 150, 260}, {40, 10, 20, 75, 130}, {120, 30, 60, 225, 390}};
    for (const auto& c : cases) {
        // Must precede the row's construction, since the buttons are expected to have this size
        // and layout() does not change it.
        layoutMetrics() = {c.size, c.padding};
        UiCoordinatesShare row({0, 0}, UiView::Centre, {0, 0.5f * c.size + c.padding}, "share");
        // The centre is given as vertical, then horizontal, but the size as width, then height.
        // The left edge is therefore 300 - 400 / 2 = 100, the base of the sums below.
        row.frame = RectF({500, 300}, {400, 0.5f * c.size + c.padding});
        row.layout();
        EXPECT_FLOAT_EQ(row.copyButton()->frame.centre().second, 100 + c.copy) << c.size;
        EXPECT_FLOAT_EQ(row.gpxButton()->frame.centre().second, 100 + c.gpx) << c.size;
        EXPECT_FLOAT_EQ(row.kmlButton()->frame.centre().second, 100 + c.kml) << c.size;
        for (const auto& b : {row.copyButton(), row.gpxButton(), row.kmlButton()}) {
            EXPECT_FLOAT_EQ(b->frame.centre().first, 500);
            EXPECT_FLOAT_EQ(b->frame.size().width, c.size) << "sizes stay";
            EXPECT_EQ(b->iconName, b->name);
            EXPECT_EQ(b->discSprite, "circle40");
        }
    }
}

TEST_F(InfoSheets, LinkRowShowsTheFlaggedLinks) {
    // The placeholder depends on the whole flag value being 0, not on whether a link shows: 8 has
    // no known link bit, so neither links nor placeholder appear. Unknown bits beside known ones,
    // as in 0xff, do no harm.
    struct Case {
        uint8_t flags;
        bool wikipedia, osm, geonames, placeholder;
    } const cases[] = {
        {0, false, false, false, true},  {1, true, false, false, false},
        {5, true, false, true, false},   {7, true, true, true, false},
        {8, false, false, false, false}, {0xff, true, true, true, false},
    };
    UiOnlineReferences row({0, 0}, UiView::Centre, {0, 24}, "onlinereferences");
    row.frame = RectF({700, 250}, {300, 24});
    // No text pass runs in this test, so the widths that the links would measure there are set by
    // hand. The positions below are computed from them.
    row.wikipediaButton()->textWidth = 70;
    row.osmButton()->textWidth = 110;
    row.geonamesButton()->textWidth = 80;
    for (const auto& c : cases) {
        // Visibility is checked without an update in between, so the change may not wait for a
        // fade. The same row runs through all cases, which also tests hiding links that were
        // shown.
        row.setReferenceFlags(c.flags);
        EXPECT_EQ(row.wikipediaButton()->isVisible(), c.wikipedia) << int(c.flags);
        EXPECT_EQ(row.osmButton()->isVisible(), c.osm) << int(c.flags);
        EXPECT_EQ(row.geonamesButton()->isVisible(), c.geonames) << int(c.flags);
        EXPECT_EQ(row.emptyLabel()->isVisible(), c.placeholder) << int(c.flags);
    }
    // 5: Wikipedia from the left edge, GeoNames after two paddings, no room
    // kept for the hidden link.
    row.setReferenceFlags(5);
    // The row's left edge is 250 - 300 / 2 = 100. Wikipedia ends at 100 + 70 = 170, and GeoNames
    // starts 40 pixels further at 210.
    EXPECT_FLOAT_EQ(row.wikipediaButton()->frame.left(), 100);
    EXPECT_FLOAT_EQ(row.wikipediaButton()->frame.right(), 170);
    EXPECT_FLOAT_EQ(row.geonamesButton()->frame.left(), 170 + 2 * 20);
    EXPECT_FLOAT_EQ(row.geonamesButton()->frame.centre().first, 700);
}

TEST_F(InfoSheets, LinksNeverShowHalfFaded) {
    UiOnlineReferences row({0, 0}, UiView::Centre, {0, 24}, "onlinereferences");
    row.setReferenceFlags(1);
    row.wikipediaButton()->fadeTo(true, 0.0f, 1.0f);  // a slow fade left running
    // Leaves the one-second fade to 0 partly done, so the next call meets a link that is neither
    // fully shown nor hidden.
    row.update(0.1);
    row.setReferenceFlags(3);
    // These 0.5 s still fall within the old fade's second. A fade that was not cancelled would
    // pull the Wikipedia link below 1 here.
    for (int i = 0; i < 5; ++i) {
        row.update(0.1);
        EXPECT_FLOAT_EQ(row.wikipediaButton()->alpha, 1.0f) << i;
        EXPECT_FLOAT_EQ(row.osmButton()->alpha, 1.0f) << i;
        EXPECT_FLOAT_EQ(row.geonamesButton()->alpha, 0.0f) << i;
    }
    // The sheet's slide shows its sections at full opacity; hidden links stay hidden.
    row.fadeTo(false, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(row.geonamesButton()->alpha, 0.0f);
    // The placeholder is hidden because the flags are still 3, and the fade of the whole row must
    // not bring it back.
    EXPECT_FLOAT_EQ(row.emptyLabel()->alpha, 0.0f);
}

TEST_F(InfoSheets, LinkButtonsAreTextLinks) {
    UiOnlineReferences row({0, 0}, UiView::Centre, {0, 24}, "onlinereferences");
    const auto& palette = themePalette();
    const std::pair<std::shared_ptr<UiButton>, const char*> links[] = {
        {row.wikipediaButton(), "Wikipedia"},
        {row.osmButton(), "Openstreetmap"},
        {row.geonamesButton(), "Geonames"}};
    // The colours are compared as addresses of palette entries, so a button holding its own copy
    // of the same colour fails.
    for (const auto& [button, text] : links) {
        EXPECT_EQ(button->text, text);
        EXPECT_EQ(button->textPlacement, 4u);
        EXPECT_EQ(button->color, &palette.accent);
        EXPECT_EQ(button->accentColor, &palette.accentPressed);
    }
    EXPECT_EQ(row.emptyLabel()->text, "-");
}

// ---- viewpoint sheet -----------------------------------------------------------------------

TEST_F(InfoSheets, ViewpointSheetTitleElevationAndMark) {
    const auto& palette = themePalette();
    // An own elevation of 0 counts as unknown and gives way to the fallback, and a fallback of -1
    // means no height at all. Other values are cut towards zero: 1234.7 shows 1234 and -28.6 shows
    // -28, not -29.
    struct Case {
        const char* what;
        float elevation, fallback;
        std::shared_ptr<POIMark> mark;
        std::string title, icon;
        const Color* colour;
    } const cases[] = {
        {"elevation 0 takes the fallback", 0, 1234.7f, nullptr,
         "Hut " + kMark + "1234" + kSpace + "m", "flag_outlined", &palette.sheetForeground},
        {"own elevation wins", 2001.9f, 1234.7f, nullptr,
         "Hut " + kMark + "2001" + kSpace + "m", "flag_outlined", &palette.sheetForeground},
        {"active mark", 2000, -1, makeMark("Hut", "Home hut", POIMarkGroup::Home, "yellow", true),
         "Home hut " + kMark + "2000" + kSpace + "m", "mark_home", &palette.markYellow},
        {"inactive mark", 2000, -1,
         makeMark("Hut", "Home hut", POIMarkGroup::Home, "yellow", false),
         "Hut " + kMark + "2000" + kSpace + "m", "flag_outlined", &palette.sheetForeground},
        // The journey passes -1 when it has no elevation: no "-1 m" then.
        {"elevation 0 and no fallback", 0, -1, nullptr, "Hut", "flag_outlined",
         &palette.sheetForeground},
        {"no fallback under an active mark", 0, -1,
         makeMark("Hut", "Home hut", POIMarkGroup::Home, "yellow", true), "Home hut", "mark_home",
         &palette.markYellow},
        {"a fallback of 0 is a height", 0, 0, nullptr, "Hut " + kMark + "0" + kSpace + "m",
         "flag_outlined", &palette.sheetForeground},
        {"below sea level", -28.6f, -1, nullptr, "Hut " + kMark + "-28" + kSpace + "m",
         "flag_outlined", &palette.sheetForeground},
    };
    for (const auto& c : cases) {
        UiViewpointInfoSheet sheet({0, 0}, UiView::BottomCentre, {80, 120}, "viewpointinfo", true);
        auto viewpoint = std::make_shared<ViewPoint>("Hut", 1, 46.5, 7.5);
        viewpoint->setElevation(c.elevation);
        auto poi = makePoi("Hut", 2000);
        // The mark belongs to the POI, not to the viewpoint, so the sheet must be given both to
        // show an edited name.
        poi->setMark(c.mark);
        sheet.showViewpoint(viewpoint, poi, {"↑06:00, ↓18:00", "↑20:00, ↓07:00, 50.0%"}, 0,
                            c.fallback);
        EXPECT_EQ(sheet.titleLabel()->text, c.title) << c.what;
        EXPECT_EQ(sheet.button1()->iconName, c.icon) << c.what;
        EXPECT_EQ(sheet.button1()->color, c.colour) << c.what;
    }
}

TEST_F(InfoSheets, ViewpointSheetHeightInFeet) {
    // Unit 1 gives heights in feet; TearDown sets it back to 0 for the tests that expect metres.
    EngineSettings::distanceUnit.set(1);
    UiViewpointInfoSheet sheet({0, 0}, UiView::BottomCentre, {80, 120}, "viewpointinfo", false);
    auto viewpoint = std::make_shared<ViewPoint>("Hut", 1, 46.5, 7.5);
    sheet.showViewpoint(viewpoint, nullptr, {}, 0, 1000.9f);
    // The height is cut to whole metres before it is converted: 1000 m is 3280.84 ft, shown as
    // 3281. Converting 1000.9 m directly would give about 3284.
    EXPECT_EQ(sheet.titleLabel()->text, "Hut " + kMark + "3281" + kSpace + "ft");
}

TEST_F(InfoSheets, ViewpointSheetButtonTwoAndTexts) {
    UiViewpointInfoSheet sheet({0, 0}, UiView::BottomCentre, {80, 120}, "viewpointinfo", true);
    auto viewpoint = std::make_shared<ViewPoint>("Hut", 1, 46.5, 7.5);
    const AstroRiseSetTexts astro{"↑06:00, ↓18:00", "↑20:00, ↓07:00 +1d, 50.0%"};
    struct Case {
        // Unlike on the peak sheet, mode 0 does not hide button 2 but gives it "share". The
        // unknown mode 5 keeps the icon set before.
        std::vector<unsigned> modes;
        const char* icon;
    } const cases[] = {{{0}, "share"}, {{1}, "edit"}, {{1, 0}, "share"}, {{1, 5}, "edit"}};
    for (const auto& c : cases) {
        for (unsigned mode : c.modes) {
            // Hidden by force before each call, so the alpha of 1 must come from showViewpoint
            // itself, and without any frame in between.
            sheet.button2()->fadeTo(true, 0.0f, 0.0f);
            sheet.showViewpoint(viewpoint, nullptr, astro, mode, -1);
            EXPECT_FLOAT_EQ(sheet.button2()->alpha, 1.0f) << "always visible";
        }
        EXPECT_EQ(sheet.button2()->iconName, c.icon);
    }
    EXPECT_EQ(sheet.astroCaption()->text, "Sun / Moon");
    EXPECT_EQ(sheet.astroLabels()->sunRow()->text, astro.sun);
    EXPECT_EQ(sheet.astroLabels()->moonRow()->text, astro.moon);
    EXPECT_EQ(sheet.coordinatesLabel()->text, viewpoint->latLng().toString(1));
    EXPECT_EQ(sheet.coordinatesShare()->sharedPosition().longitude, 7.5);
}

TEST_F(InfoSheets, ViewpointSheetDebugIdAndEmptyViewpoint) {
    UiViewpointInfoSheet sheet({0, 0}, UiView::BottomCentre, {80, 120}, "viewpointinfo", true);
    auto viewpoint = std::make_shared<ViewPoint>("Hut", 1, 46.5, 7.5);
    DebugSettings::debugMode.set(true);
    // The POI gets an id other than the default, which shows that the debug suffix is taken from
    // the POI.
    sheet.showViewpoint(viewpoint, makePoi("Hut", 2000, 0, 777), {}, 0, -1);
    const std::string line = sheet.coordinatesLabel()->text;
    EXPECT_EQ(line, viewpoint->latLng().toString(1) + ", close id:777");
    // Switched off before the null viewpoint is shown. The line must still carry the id
    // afterwards, which proves that it was left alone and not built again.
    DebugSettings::debugMode.set(false);

    sheet.showViewpoint(nullptr, nullptr, {}, 0, -1);
    EXPECT_EQ(sheet.titleLabel()->text, "") << "no viewpoint empties the title";
    EXPECT_EQ(sheet.coordinatesLabel()->text, line) << "the coordinates line stays";
    EXPECT_EQ(sheet.coordinatesShare()->sharedPosition().latitude, 46.5);
    // Without a viewpoint a mark only changes button 1.
    sheet.setMark(makeMark("X", "", POIMarkGroup::Star, "pink", true));
    EXPECT_EQ(sheet.titleLabel()->text, "");
    EXPECT_EQ(sheet.button1()->iconName, "mark_star");
}

TEST_F(InfoSheets, ViewpointSheetHideKeepsThePoi) {
    UiViewpointInfoSheet sheet({0, 0}, UiView::BottomCentre, {80, 120}, "viewpointinfo", true);
    sheet.showViewpoint(std::make_shared<ViewPoint>("Hut", 1, 46.5, 7.5), makePoi("Hut", 2000),
                        {}, 0, -1);
    // hide drops the viewpoint but keeps the POI, unlike the peak sheet, whose poi() is null right
    // after hide.
    sheet.hide(0.3f);
    EXPECT_FALSE(sheet.viewpoint());
    EXPECT_TRUE(sheet.poi());
}

// With false as the last constructor argument the sun and moon section is never made, so the
// accessors return null and callers must test them.
TEST_F(InfoSheets, SnapshotViewpointSheetHasNoAstronomy) {
    ScreenMetrics wide(1000, 800);
    UiViewpointInfoSheet sheet({0, 0}, UiView::BottomCentre, {80, 120}, "viewpointinfo", false);
    EXPECT_FALSE(sheet.astroLabels());
    EXPECT_FALSE(sheet.astroCaption());
    EXPECT_EQ(sheet.sections.size(), 3u);
    // The astronomy texts are passed on purpose: a sheet without these rows has to ignore them.
    sheet.showViewpoint(std::make_shared<ViewPoint>("Hut", 1, 46.5, 7.5), nullptr,
                        {"sun", "moon"}, 1, -1);
    frames(sheet);
    EXPECT_EQ(sheet.findChild("sheetastro"), nullptr);
    // 40 for two paddings, 24, and 110 for the three sections, of which 60 is the share row: 174
    // in all.
    EXPECT_FLOAT_EQ(sheet.fullHeight(), 2 * 20 + 24 + (26 + 24 + 60));
}

TEST_F(InfoSheets, AstroRowsFollowTheSheetWidth) {
    for (const int width : {400, 1000}) {
        // Must exist before the sheet is built and shown, as the number of rows follows from the
        // screen width. It covers the fixture's metrics until the end of this pass.
        ScreenMetrics metrics(width, 800);
        UiViewpointInfoSheet sheet({0, 0}, UiView::BottomCentre, {80, 120}, "viewpointinfo",
                                   true);
        sheet.showViewpoint(std::make_shared<ViewPoint>("Hut", 1, 46.5, 7.5), nullptr,
                            {"sun", "moon"}, 0, -1);
        frames(sheet);
        const auto rows = sheet.astroLabels();
        // 560 separates the two widths tried here; widths close to the limit are not covered.
        const bool narrow = width < 560;
        EXPECT_EQ(rows->twoRows(), narrow) << width;
        EXPECT_FLOAT_EQ(rows->frame.size().height, (narrow ? 2 : 1) * 24) << width;
        // Vertical coordinates grow downwards, so a smaller first coordinate puts the sun above
        // the moon.
        if (narrow)
            EXPECT_LT(rows->sunRow()->frame.centre().first, rows->moonRow()->frame.centre().first);
        else
            EXPECT_FLOAT_EQ(rows->sunRow()->frame.centre().first,
                            rows->moonRow()->frame.centre().first);
    }
}

// ---- sun and moon rows ---------------------------------------------------------------------

TEST_F(InfoSheets, AstroRowPlacement) {
    UiAstroLabels rows({0, 0}, UiView::Centre, {0, 24}, "sheetastro");
    EXPECT_EQ(rows.sunRow()->name, "sheetsun");
    EXPECT_EQ(rows.moonRow()->name, "sheetmoon");
    EXPECT_EQ(rows.children.front(), rows.sunRow());
    for (int setting : {0, 1, 2}) {
        // The line height grows by 4 per step, 24, 28 and 32, and setTwoRows must read the setting
        // on each call because the rows are not built again.
        EngineSettings::fontSize.set(setting);
        rows.setTwoRows(true);
        EXPECT_FLOAT_EQ(rows.frame.size().height, 2 * (24 + 4 * setting)) << setting;
        rows.setTwoRows(false);
        EXPECT_FLOAT_EQ(rows.frame.size().height, 24 + 4 * setting) << setting;
    }
    // The font size is not among the settings TearDown resets, so the test puts it back itself.
    EngineSettings::fontSize.set(0);

    rows.setTwoRows(true);
    rows.frame = RectF({400, 200}, {300, 48});
    rows.layout();
    // The 48-pixel frame around 400 starts at 376. Its two lines of 24 have their centres at 376 +
    // 12 = 388 and 376 + 36 = 412.
    EXPECT_FLOAT_EQ(rows.sunRow()->frame.centre().first, 388);
    EXPECT_FLOAT_EQ(rows.moonRow()->frame.centre().first, 412);
    EXPECT_FLOAT_EQ(rows.moonRow()->frame.size().width, 300);

    // One row: the moon starts a padding after the sun's content, which is 0
    // before the sun row ever drew a text.
    rows.setTwoRows(false);
    rows.frame = RectF({400, 200}, {300, 24});
    rows.layout();
    EXPECT_FLOAT_EQ(rows.sunRow()->frame.centre().second, 200);
    // The row's left edge is 200 - 150 = 50. The sun's content is still 0 wide, so one padding
    // brings the moon to 70.
    EXPECT_FLOAT_EQ(rows.moonRow()->frame.left(), 50 + 20);
    // The point is the exact centre of the row, so the refusal is deliberate: the labels take no
    // touches.
    EXPECT_FALSE(rows.hitTest({400, 200}));
    EXPECT_FALSE(rows.sunRow()->hitTest({400, 200}));
}

// ---- drawing -------------------------------------------------------------------------------

class AstroRowDraws : public uitest::RecordingWidgets {
protected:
    // The sun and moon sprites are narrower than circle40, so a test can tell an icon slot of 40
    // pixels from the icon's own width of 30 or 28.
    const char* spriteFrames() const override {
        return R"({"frames": {
            "circle40": {"frame": {"x": 0, "y": 0, "w": 40, "h": 40}},
            "sun": {"frame": {"x": 40, "y": 0, "w": 30, "h": 30}},
            "moon": {"frame": {"x": 70, "y": 0, "w": 28, "h": 28}}}})";
    }
    /// One frame of text preparation, sprites and text; the draws of `view`.
    std::vector<gfx::recording::RecordedDraw> drawRows(UiAstroLabels& rows, gfx::ViewId view) {
        // The text is prepared before the icons are drawn, so an icon width learnt in drawSprites
        // reaches the text layout only in the next call.
        rows.prepareText(*labels, nullptr);
        rows.drawSprites(graphics->spriteRenderer, nullptr);
        rows.drawText(graphics->text, nullptr);
        return drawsOf(view);
    }

    ScreenMetrics metrics_{400, 800};
};

TEST_F(AstroRowDraws, IconsAtTheRowStartAndEmptyRowsDrawNothing) {
    UiAstroLabels rows({0, 0}, UiView::Centre, {0, 24}, "sheetastro");
    rows.setTwoRows(true);
    rows.frame = RectF({400, 200}, {300, 48});
    rows.layout();
    EXPECT_TRUE(drawRows(rows, 17).empty()) << "no texts, no icons";

    rows.sunRow()->setText("sunrise");
    auto draws = drawRows(rows, 17);
    // Stops the test here if nothing was drawn, since front() on an empty vector is undefined.
    ASSERT_FALSE(draws.empty());
    // The first sprite is the sun's icon, centred in the icon slot.
    EXPECT_FLOAT_EQ(draws.front().model[12], 50 + 20);
    // Entries 12 and 13 of the matrix are the horizontal and vertical shift. The icon sits half a
    // 40-pixel slot after the left edge at 50, in the middle of the upper line.
    EXPECT_FLOAT_EQ(draws.front().model[13], 388);
    EXPECT_FLOAT_EQ(rows.sunRow()->iconWidth(), 40);
    EXPECT_GT(rows.sunRow()->contentWidth(), 40);
    EXPECT_FLOAT_EQ(rows.moonRow()->contentWidth(), 0) << "the moon row drew nothing";

    // The icon width became known after the first layout: the text is laid
    // out again in the narrower room.
    const float before = rows.sunRow()->contentWidth();
    // The second pass lays the text out with the icon's width known. A short text still fits, so
    // its content width must not change.
    drawRows(rows, 17);
    EXPECT_FLOAT_EQ(rows.sunRow()->contentWidth(), before);
}

}  // namespace

namespace {

class ShareRowDraws : public uitest::RecordingWidgets {
protected:
    // Discs of both sizes are in the atlas, so picking the large one would be possible and would
    // show up in the scale checked below.
    const char* spriteFrames() const override {
        return R"({"frames": {
            "circle40": {"frame": {"x": 0, "y": 0, "w": 40, "h": 40}},
            "circle40shadow": {"frame": {"x": 40, "y": 0, "w": 30, "h": 30}},
            "circle80": {"frame": {"x": 0, "y": 40, "w": 80, "h": 80}},
            "circle80shadow": {"frame": {"x": 80, "y": 40, "w": 60, "h": 60}}}})";
    }
    ScreenMetrics metrics_{400, 800};
};

TEST_F(ShareRowDraws, ShareButtonsSitOnSmallDiscs) {
    // The metrics are shared by the whole process; this test sets them before building the row and
    // resets them at its end.
    layoutMetrics() = {80, 20};
    UiCoordinatesShare row({0, 0}, UiView::Centre, {0, 60}, "share");
    row.frame = RectF({500, 300}, {400, 60});
    row.layout();
    row.drawSprites(graphics->spriteRenderer, nullptr);
    const auto draws = drawsOf(16);
    // Per button: the disc, then four shadow quadrants.
    ASSERT_EQ(draws.size(), 3u * 5u);
    // The row's left edge at 100 plus the offsets 40, 150 and 260 that
    // ShareRowButtonsFromTheLeftEdge expects for the same metrics.
    const float discCentres[] = {140, 250, 360};
    for (int i = 0; i < 3; ++i) {
        const auto& disc = draws[5 * i];
        // The length of the matrix's first column is the horizontal scale, whatever the rotation.
        // It is 40 although the button is 80 wide.
        EXPECT_FLOAT_EQ(std::hypot(disc.model[0], disc.model[1]), 40) << i;
        EXPECT_FLOAT_EQ(disc.model[12], discCentres[i]) << i;
        EXPECT_FLOAT_EQ(disc.model[13], 500) << i;
    }
    layoutMetrics() = {};
}

}  // namespace

namespace {

class AstroRowLayout : public uitest::RecordingWidgets {
protected:
    // There is no sun sprite here, yet the icon width becomes 40: the slot is as wide as circle40.
    const char* spriteFrames() const override {
        return R"({"frames": {"circle40": {"frame": {"x": 0, "y": 0, "w": 40, "h": 40}}}})";
    }
    ScreenMetrics metrics_{400, 800};
};

/// The icon's width is known only once the row drew; a text that filled the
/// row without it must break again in the narrower room.
TEST_F(AstroRowLayout, NewIconWidthLaysTheTextOutAgain) {
    UiAstroLabel row({0, 0}, UiView::Centre, {0, 24}, "sheetsun", UiAstroLabel::Sun);
    row.frame = RectF({400, 200}, {300, 24});
    // One glyph is laid out first to learn its width, so the test does not depend on the font in
    // the atlas.
    row.setText("x");
    row.prepareText(*labels, nullptr);
    const float glyph = row.textWidth;
    ASSERT_GT(glyph, 0);
    // As many glyphs as fill 280 of the 300 pixels.
    row.setText(std::string(std::size_t(280 / glyph), 'x'));
    // The icon's width is still unknown, so the text has all 300 pixels and stays on one line. The
    // glyph count is rounded down, so the text is at most 280 wide, and for glyphs up to 20 pixels
    // wider than 260.
    row.prepareText(*labels, nullptr);
    EXPECT_EQ(row.lineCount, 1);
    row.drawSprites(graphics->spriteRenderer, nullptr);
    EXPECT_FLOAT_EQ(row.iconWidth(), 40);
    // Nothing sets the text anew here, so the row itself must notice that its room shrank to 300 -
    // 40 = 260 and break the line again.
    row.prepareText(*labels, nullptr);
    EXPECT_EQ(row.lineCount, 2) << "260 pixels of room are left beside the icon";
}

}  // namespace
