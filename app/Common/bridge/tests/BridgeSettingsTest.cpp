/*
 * Drives the bridge the way a shell would and checks the effect in the engine's settings, the
 * device record, the astronomy manager or the bridge's own getters. The fixture gives each test a
 * new bridge with its paths set to an emptied scratch folder. Settings and device record are
 * reached through static access and outlive a bridge, so the tests compare with the value they
 * find, and several put a value back after changing it.
 */
#include <gtest/gtest.h>

#include "BridgeTestPeer.h"
#include "BridgeTestSupport.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "astro/AstroManager.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/MainApp.h"

namespace {

class BridgeSettings : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = bridgetest::scratch("settings");
        bridge.init_path_names(root + "/support", root + "/documents", root + "/caches");
    }
    AstroManager& astro() {
        // The bridge itself does not offer the manager, so the test peer fetches it. The engine
        // must hold an AstroManager here, because a failed cast would give a null pointer to
        // dereference.
        return *dynamic_cast<AstroManager*>(BridgeTestPeer::engine(bridge)->astroManager());
    }
    MainController_Bridge bridge;
};

}  // namespace

TEST_F(BridgeSettings, ObserversHearOnlyChanges) {
    int sun = 0, fov = 0, orientation = 0;
    EngineSettings::showSun.observe([&sun](const bool&) { ++sun; });
    EngineSettings::fovCorrection.observe([&fov](const float&) { ++fov; });
    DeviceInfo::instance().deviceOrientation.observe(
        [&orientation](const DeviceOrientation&) { ++orientation; });
    // Starts from whatever value is stored: writing it again must stay silent, and the two flips
    // that follow count one call each and end on the starting value.
    const bool shown = EngineSettings::showSun.get();
    bridge.settings_showSun(shown);
    EXPECT_EQ(sun, 0);
    bridge.settings_showSun(!shown);
    EXPECT_EQ(sun, 1);
    bridge.settings_showSun(shown);
    EXPECT_EQ(sun, 2);

    bridge.settings_fovCorrection(1.0f);
    // The count is taken after the first write of 1.0, since that write may or may not have been a
    // change. Only the repeated write must leave it alone.
    const int before = fov;
    bridge.settings_fovCorrection(1.0f);
    EXPECT_EQ(fov, before);
    bridge.settings_fovCorrection(1.07f);
    EXPECT_EQ(bridge.settings_fovCorrection(), 1.07f);
    bridge.settings_fovCorrection(1.0f);

    // The bridge takes the orientation as an unsigned 64 bit code, so the enum goes through a
    // signed 32 bit value first. A negative enumerator would be sign-extended by the second cast.
    const auto current = static_cast<std::uint64_t>(
        static_cast<std::int32_t>(DeviceInfo::instance().deviceOrientation.get()));
    bridge.device_orientation(current);
    EXPECT_EQ(orientation, 0);
    // Picks a code that surely differs from the current one: 3, or 1 when the current one is
    // already 3.
    bridge.device_orientation(current == 3 ? 1 : 3);
    EXPECT_EQ(orientation, 1);
    bridge.device_orientation(current);

    bridge.settings_coordinateFormat(2);
    EXPECT_EQ(EngineSettings::coordinateFormat.get(), 2);
    bridge.settings_coordinateFormat(1);
    EXPECT_EQ(bridge.settings_dataformat(),
              static_cast<std::uint64_t>(static_cast<std::int32_t>(EngineSettings::dataFormat.get())));
}

TEST_F(BridgeSettings, TextsAndDevice) {
    bridge.localization_register("bridge_test_key", "first");
    bridge.localization_register("bridge_test_key", "second");
    EXPECT_EQ(localizedString("bridge_test_key"), "second");
    bridge.settings_versionInfo("9.8.7 (654)");
    EXPECT_EQ(EngineSettings::versionInfo(), "9.8.7 (654)");
    bridge.initDevice(false, true, 123456789);
    EXPECT_FALSE(DeviceInfo::instance().supportsSnapshot);
    EXPECT_EQ(DeviceInfo::instance().totalMemory, 123456789u);
    EXPECT_TRUE(DeviceInfo::instance().deviceInitialized);
    // The first call turned snapshots off in the shared device record; this one turns them on
    // again.
    bridge.initDevice(true, true, 0);
    const auto paths = bridge.paths_to_init();
    ASSERT_FALSE(paths.empty());
    EXPECT_NE(paths.back().find("/documents/userdata"), std::string::npos);
    EXPECT_NE(bridge.mark_filename().find("/documents/userdata/data_v1.0.db"), std::string::npos);
}

// The calendar switch of 1582: Julian up to 4 October, Gregorian from 15
// October (the published Julian days of both midnights).
TEST_F(BridgeSettings, AstronomyDateSwitchesCalendars) {
    // Julian days begin at noon, so a midnight ends in .5. The 4th and the 15th are neighbours,
    // 2299159.5 and 2299160.5, while the skipped 14th counts on in the Julian calendar and lands
    // nine days after the 15th.
    const struct {
        int year, month, day, hour, minute;
        double julianDay;
    } cases[] = {
        {1582, 10, 4, 0, 0, 2299159.5},   {1582, 10, 15, 0, 0, 2299160.5},
        {2000, 1, 1, 12, 0, 2451545.0},   {1582, 9, 30, 0, 0, 2299155.5},
        {1582, 10, 14, 0, 0, 2299169.5},  // Julian: ten days after the 4th
        {1987, 6, 19, 12, 0, 2446966.0},  {-1000, 7, 12, 12, 0, 1356001.0},
    };
    for (const auto& c : cases) {
        bridge.astro_date(c.year, c.month, c.day, c.hour, c.minute);
        EXPECT_FALSE(astro().usesNow());
        EXPECT_DOUBLE_EQ(astro().date().julianDay(), c.julianDay) << c.year << "-" << c.month
                                                                  << "-" << c.day;
    }
    // Each astro_date call above fixed the time, and this call makes the manager follow the clock
    // again.
    bridge.astro_datenow();
    EXPECT_TRUE(astro().usesNow());
}

TEST_F(BridgeSettings, ParsedCoordinatesOutsideTheGlobeAreRefused) {
    EXPECT_TRUE(bridge.parseCoords("46.5, 7.25"));
    EXPECT_EQ(bridge.parseCoordsResultLat(), 46.5);
    EXPECT_EQ(bridge.parseCoordsResultLng(), 7.25);
    // DDMM of 465 degrees and 9090.5: parsed, but no place on the globe.
    for (const char* text : {"1674000000 26100000", "91 0", "0 180.5", "-90.0001 0"}) {
        // A refusal also clears the stored result: the 46.5 and 7.25 of the successful parse above
        // must not remain readable.
        EXPECT_FALSE(bridge.parseCoords(text)) << text;
        EXPECT_EQ(bridge.parseCoordsResultLat(), 0.0);
        EXPECT_EQ(bridge.parseCoordsResultLng(), 0.0);
    }
    // The limits themselves are valid places: exactly 90 and 180 pass, where -90.0001 and 180.5
    // were refused.
    EXPECT_TRUE(bridge.parseCoords("90 S 180 W"));
    EXPECT_EQ(bridge.parseCoordsResultLat(), -90.0);
    EXPECT_EQ(bridge.parseCoordsResultLng(), -180.0);
    EXPECT_FALSE(bridge.parseCoords("46.5 deg 7.25"));
    EXPECT_EQ(bridge.parseCoordsResultLat(), 0.0);
}

TEST_F(BridgeSettings, NoScreenMeansNothingHappens) {
    // Without graphics no screen is shown: the screen methods do nothing.
    EXPECT_FALSE(bridge.renderer_view_pointInView({1, 2}));
    // These calls return nothing to compare; they pass by coming back without a screen to act on.
    bridge.renderer_view_handleTouchBegin({1, 2});
    bridge.pinchZoom(1.5, 0.0);
    bridge.setViewpointName("x");
    bridge.uicontroller_closeAll();
    bridge.handleCheatcode("word");
    bridge.show_linklookup_failed();
    EXPECT_EQ(bridge.renderer_landscapeFOV(), 0.0);
    EXPECT_EQ(bridge.mark_createofcurrentviewpoint(), "");
    EXPECT_EQ(bridge.snapshot_width(), 0);
    EXPECT_EQ(bridge.device_maxtexturesize(), 0);
    EXPECT_EQ(bridge.demoIndexNrOfProgram(), 0);
    EXPECT_EQ(bridge.demoIndexProgramName(0), "");
    EXPECT_EQ(bridge.demoIndexConfigurationName(0, 0), "");
    EXPECT_TRUE(bridge.demoProgramPrerequisitesImages().empty());
    EXPECT_EQ(bridge.photobrowser_nrOfSections(), 0);
    EXPECT_FALSE(bridge.photobrowser_sectionName(0).has_value());
    EXPECT_FALSE(bridge.photobrowser_itemImageFilename(0, 0).has_value());
    EXPECT_EQ(bridge.photobrowser_jsonImageFilename(0, 0), "");
    EXPECT_EQ(bridge.photobrowser_nrOfItems(-1), 0);
    EXPECT_FALSE(bridge.downloadController_popDownloadTask().has_value());
    // Reports success for task 7 although no task was handed out; the queue must still be empty
    // afterwards.
    bridge.downloadController_handleDownloadTaskSucceeded(7, {}, 200);
    EXPECT_FALSE(bridge.downloadController_hasDownloadTasks());
}
