/*
 * Covers the observable Setting type, the process-wide EngineSettings built from it, the enums
 * that can list and parse their own names, and the status text made from the settings. The first
 * tests use local settings, so their observers may capture locals by reference. The later ones
 * change shared state, so they put values back before they end; the defaults test depends on that
 * when it runs after others in the same process.
 */
#include "core/EngineSettings.h"

#include <gtest/gtest.h>

#include <memory>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Mixes the forms the name table must parse. An entry without a value continues from the one
// before it, so Third is 6; Alias repeats 5, Negative is below zero and Hex is 16.
ORVANTA_REFLECTIVE_ENUM(Sample, First, Second = 5, Third, Alias = 5, Negative = -3, Hex = 0x10);

TEST(SettingTest, ObserversRunInOrderOnlyOnChange) {
    Setting<int> setting(0);
    std::vector<std::string> calls;
    setting.observe([&](const int& v) { calls.push_back("a" + std::to_string(v)); });
    setting.observe([&](const int& v) { calls.push_back("b" + std::to_string(v)); });
    setting.set(0);
    EXPECT_TRUE(calls.empty());
    setting.set(1);
    setting.set(1);
    // Assignment takes the same path as set(): it stores the value and notifies.
    setting = 2;
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
    EXPECT_EQ(setting.get(), 2);
}

TEST(SettingTest, FloatsCompareExactly) {
    Setting<float> fov(1.0f);
    int calls = 0;
    // There is no tolerance: setting the equal 1.0 stays silent, while the small step to 1.05
    // notifies.
    fov.observe([&](const float&) { ++calls; });
    fov.set(1.0f);
    EXPECT_EQ(calls, 0);
    fov.set(1.05f);
    EXPECT_EQ(calls, 1);
}

TEST(SettingTest, ThrowingObserverStopsLaterOnesAndReachesTheCaller) {
    Setting<bool> flag(false);
    int later = 0;
    // The exception leaves set() at once, so observers registered later miss this change although
    // the new value is already stored.
    flag.observe([](const bool&) { throw std::runtime_error("observer failed"); });
    flag.observe([&](const bool&) { ++later; });
    EXPECT_THROW(flag.set(true), std::runtime_error);
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(flag.get());  // stored before the observers ran
}

TEST(SettingTest, ObserverSettingAgainSeesConsistentValues) {
    Setting<int> setting(0);
    std::vector<int> seen;
    // Setting 1 records 1, then the nested set(2) runs both observers to the end and records 2 and
    // 20. Only then does the outer call reach the second observer, which still receives 1 and
    // records 10, though get() already returns 2. The v == 1 test is what ends the recursion.
    setting.observe([&](const int& v) {
        seen.push_back(v);
        if (v == 1)
            setting.set(2);
    });
    setting.observe([&](const int& v) { seen.push_back(v * 10); });
    setting.set(1);
    EXPECT_EQ(setting.get(), 2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 20, 10}));
}

TEST(EngineSettingsTest, DefaultsAndThemeObservers) {
    EXPECT_EQ(EngineSettings::projection.get(), Projection::Perspective);
    EXPECT_EQ(EngineSettings::coordinateFormat.get(), 1);
    EXPECT_TRUE(EngineSettings::showElevations.get());
    EXPECT_TRUE(EngineSettings::showSun.get());
    EXPECT_FALSE(EngineSettings::showMoon.get());
    EXPECT_FALSE(EngineSettings::showCoordinateGrid.get());
    EXPECT_EQ(EngineSettings::visibilityRange.get(), 312474.5625f);
    EXPECT_EQ(EngineSettings::fovCorrection.get(), 1.0f);
    EXPECT_EQ(EngineSettings::dataFormat.get(), DataFormat::MercatorTiles);
    EXPECT_EQ(EngineSettings::versionInfo(), "not set");

    // The process-wide setting keeps its observers for the life of the
    // process, so they must not refer to this test's stack.
    auto calls = std::make_shared<std::vector<int>>();
    // The offsets tell the observers apart: Dark has the value 1, so the calls record 11 and then
    // 21.
    EngineSettings::theme.observe([calls](const Theme& t) { calls->push_back(10 + t); });
    EngineSettings::theme.observe([calls](const Theme& t) { calls->push_back(20 + t); });
    EngineSettings::theme.set(EngineSettings::theme.get());
    EXPECT_TRUE(calls->empty());
    EngineSettings::theme.set(Theme::Dark);
    EXPECT_EQ(*calls, (std::vector<int>{11, 21}));
    // Puts the shared theme back for other tests. This notifies both observers once more, which is
    // why the check on calls comes before it.
    EngineSettings::theme.set(Theme::Light);
}

TEST(ReflectiveEnumTest, NamesAndValues) {
    EXPECT_EQ(Sample::_size(), 6u);
    EXPECT_EQ(Sample::_table().values(), (std::vector<int>{0, 5, 6, 5, -3, 16}));
    EXPECT_EQ(Sample::Third, 6);
    EXPECT_EQ(Sample::Hex, 16);
    EXPECT_STREQ(Sample::_to_string(5), "Second");  // first entry with the value
    EXPECT_STREQ(Sample::_to_string(-3), "Negative");
    // No entry has the value 7, and a missing name is null rather than an empty string.
    EXPECT_EQ(Sample::_to_string(7), nullptr);
    EXPECT_STREQ(PostProcessing::_to_string(27), "Sandbox3");
    EXPECT_EQ(PostProcessing::_to_string(28), nullptr);
    EXPECT_EQ(PostProcessing::_size(), 28u);
    EXPECT_STREQ(PostProcessing::_to_string(PostProcessing::Distering2), "Distering2");
    EXPECT_STREQ(DemoLocation::_to_string(7), "Uetliberg_Island");
    EXPECT_STREQ(Theme(Theme::Dark)._to_string(), "Dark");
}

TEST(ReflectiveEnumTest, CaseInsensitiveLookupMatchesWholeNames) {
    struct Case {
        const char* text;
        bool found;
        int value;
    };
    // Case is ignored, but the length must match: a prefix, an added letter, a trailing blank and
    // the empty text all fail.
    const Case cases[] = {
        {"StaticImage", true, 5},   {"STATICIMAGE", true, 5}, {"staticimage", true, 5},
        {"none", true, 0},          {"Static", false, 0},     {"StaticImages", false, 0},
        {"StaticImage ", false, 0}, {"", false, 0},           {"StatikImage", false, 0},
        {"OSMAND", true, 4},
    };
    for (const auto& c : cases) {
        const auto lookup = MapTileSource::_from_string_nocase_nothrow(c.text);
        EXPECT_EQ(lookup.found, c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(MapTileSource::_from_string_nocase(c.text), c.value) << c.text;
        } else {
            // The throwing lookup must agree with the non-throwing one. ADD_FAILURE is reached
            // only if no exception came, and the message names the enum that was searched.
            try {
                MapTileSource::_from_string_nocase(c.text);
                ADD_FAILURE() << c.text;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "MapTileSource::_from_string_nocase: invalid argument");
            }
        }
    }
    try {
        PostProcessing::_from_string_nocase("sandbox4");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PostProcessing::_from_string_nocase: invalid argument");
    }
    EXPECT_EQ(PostProcessing::_from_string_nocase("isolines"), PostProcessing::IsoLines);
    // Only ASCII letters fold; other bytes must match exactly.
    EXPECT_FALSE(DemoLocation::_from_string_nocase_nothrow("UETLIBERG-ISLAND").found);
    EXPECT_TRUE(DemoLocation::_from_string_nocase_nothrow("UETLIBERG_ISLAND").found);
}

// The result carries a found flag beside the index, so a failed lookup need not reserve an index
// value to signal it.
TEST(ReflectiveEnumTest, IndexOfValue) {
    EXPECT_TRUE(postProcessingIndex(27).found);
    EXPECT_EQ(postProcessingIndex(27).index, 27u);
    EXPECT_FALSE(postProcessingIndex(-1).found);
    EXPECT_EQ(mapTileSourceIndex(3).index, 3u);
    EXPECT_FALSE(mapTileSourceIndex(6).found);
}

TEST(ReflectiveEnumTest, TableRejectsValuesItCannotRead) {
    // Only plain numbers are accepted as values. An expression such as 1 << 2 throws instead of
    // being stored wrongly.
    EXPECT_THROW(ReflectiveEnumTable("Bad", "A = 1 << 2, B"), std::logic_error);
    // Blanks, tabs and newlines around names and values are skipped, B continues from 3 to 4, and
    // the trailing comma adds no fourth entry.
    const ReflectiveEnumTable table("Spaced", " A\n= 3,\tB ,C=7,");
    EXPECT_EQ(table.values(), (std::vector<int>{3, 4, 7}));
    EXPECT_STREQ(table.nameAt(1), "B");
}

// A correction is printed only when it differs from its default, in a fixed order. The heading has
// a blank before its newline, which the comparison includes.
TEST(SettingsStatusTextTest, ListsOnlyChangedCorrections) {
    EngineSettings::dataFormat.set(DataFormat::LegacyTiles);
    SensorCorrections corrections;
    corrections.azimuthOffset = 2.5f;
    EngineSettings::sensorCorrections.set(corrections);
    EXPECT_EQ(settingsStatusText(),
              "settings \ndataformat:          LegacyTiles\nhack azi offset:     2.5\n");
    corrections.cameraInverted = true;
    corrections.orientationOffset = -1;
    EngineSettings::sensorCorrections.set(corrections);
    EXPECT_EQ(settingsStatusText(),
              "settings \ndataformat:          LegacyTiles\nhack azi offset:     2.5\n"
              "hack orient offset:  -1\nhack camera invert:  yes\n");
    // Resets both shared settings; with default corrections the text shrinks to the heading and
    // the data format.
    EngineSettings::sensorCorrections.set(SensorCorrections{});
    EngineSettings::dataFormat.set(DataFormat::MercatorTiles);
    EXPECT_EQ(settingsStatusText(), "settings \ndataformat:          MercatorTiles\n");
}

}  // namespace
