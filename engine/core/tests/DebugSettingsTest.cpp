/*
 * Checks how the debug settings are loaded from and saved to a small JSON file, and which
 * observers hear of a change. The settings are static and shared by the whole program, so the
 * fixture puts them back to their defaults and empties the event list before each test. A test
 * then writes a file, loads it and compares the recorded events, the values and the log lines.
 * Loading switches debug mode off first and on again only if the file asks for it, which explains
 * many of the expected event lists.
 */
#include "core/DebugSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/LogCapture.h"

namespace fs = std::filesystem;

namespace {

/// Observers cannot be removed, so the tests register one recorder per value
/// once for the whole program and clear what it saw before each case.
std::vector<std::string>& events() {
    // The observers keep a reference to this list, so it has to live as long as the program; a
    // list inside the fixture would leave them dangling after the first test.
    static std::vector<std::string> list;
    return list;
}

void recordChanges() {
    // The initialiser of a local static runs once, so later calls register nothing. A second set
    // of observers would record each change twice.
    static const bool registered = [] {
        auto& e = events();
        DebugSettings::debugMode.observe(
            [&e](bool v) { e.push_back(std::string("debug=") + (v ? "1" : "0")); });
        DebugSettings::useTextureArray.observe(
            [&e](bool v) { e.push_back(std::string("texturearray=") + (v ? "1" : "0")); });
        DebugSettings::postProcessing.observe(
            [&e](PostProcessing v) { e.push_back(std::string("postproc=") + v._to_string()); });
        DebugSettings::mapTileSource.observe(
            [&e](MapTileSource v) { e.push_back(std::string("mapsource=") + v._to_string()); });
        DebugSettings::showCameraView.observe(
            [&e](bool v) { e.push_back(std::string("cameraview=") + (v ? "1" : "0")); });
        DebugSettings::showJoystick.observe(
            [&e](bool v) { e.push_back(std::string("joystick=") + (v ? "1" : "0")); });
        DebugSettings::showMapTileInfo.observe(
            [&e](bool v) { e.push_back(std::string("maptileinfo=") + (v ? "1" : "0")); });
        return true;
    }();
    (void)registered;
}

using Events = std::vector<std::string>;

class DebugSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        recordChanges();
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/debugsettingstest.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        resetValues();
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// Every case starts from the defaults.
    static void resetValues() {
        DebugSettings::debugMode.set(false);
        DebugSettings::useTextureArray.set(true);
        DebugSettings::postProcessing.set(PostProcessing::Default);
        DebugSettings::mapTileSource.set(MapTileSource::None);
        DebugSettings::showCameraView.set(false);
        DebugSettings::showJoystick.set(false);
        DebugSettings::travelSpeed = 1.0f;
        DebugSettings::showCpuLoad = false;
        DebugSettings::showMapTileInfo.set(false);
        DebugSettings::cheatCodePrefix().clear();
        DebugSettings::cheatCodeWord().clear();
        // Comes last, because the set calls above notify the observers themselves whenever they
        // change a value.
        events().clear();
    }

    std::string write(const std::string& json) const {
        const std::string path = (dir_ / "debugconfig.json").string();
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << json;
        return path;
    }
    std::string read() const {
        std::ifstream in(dir_ / "debugconfig.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

}  // namespace

TEST_F(DebugSettingsTest, DebugKeyAloneSetsTheDefaultsTellingOnlyChangedValues) {
    DebugSettings::useTextureArray.set(false);
    DebugSettings::postProcessing.set(PostProcessing::Slope);
    DebugSettings::travelSpeed = 3.0f;
    DebugSettings::showCpuLoad = true;
    // Drops the events of the preparation above, leaving only those caused by load.
    events().clear();

    LogCapture log;
    const std::string path = write(R"({"#debug#": true})");
    DebugSettings::load(path);
    // Order counts, as does what is missing: the map source already had its default and gives no
    // event, and the travel speed and CPU load are plain variables without observers.
    EXPECT_EQ(events(), (Events{"debug=1", "texturearray=1", "postproc=Default"}));
    EXPECT_TRUE(DebugSettings::useTextureArray.get());
    EXPECT_EQ(DebugSettings::postProcessing.get(), PostProcessing::Default);
    EXPECT_EQ(DebugSettings::mapTileSource.get(), MapTileSource::None);
    EXPECT_EQ(DebugSettings::travelSpeed, 1.0f);
    EXPECT_FALSE(DebugSettings::showCpuLoad);
    EXPECT_EQ(DebugSettings::path(), path);
    EXPECT_EQ(log.lines(), (Events{"[D] debug: load settings " + path}));
}

TEST_F(DebugSettingsTest, WithoutTheDebugKeyNothingElseChanges) {
    DebugSettings::debugMode.set(true);
    events().clear();
    DebugSettings::load(write(
        R"({"texturearray": false, "postproc": "slope", "joystick": true, "cpuload": true})"));
    // The file holds valid values for other settings, but without its debug key they are not
    // applied.
    EXPECT_EQ(events(), (Events{"debug=0"}));
    EXPECT_TRUE(DebugSettings::useTextureArray.get());
    EXPECT_FALSE(DebugSettings::showCpuLoad);
}

TEST_F(DebugSettingsTest, EnumNamesIgnoreCase) {
    DebugSettings::load(write(
        R"({"#debug#": true, "postproc": "SLOPE", "mapsource": "staticimage", "travelspeed": 2})"));
    EXPECT_EQ(DebugSettings::postProcessing.get(), PostProcessing::Slope);
    EXPECT_EQ(DebugSettings::mapTileSource.get(), MapTileSource::StaticImage);
    EXPECT_EQ(DebugSettings::travelSpeed, 2.0f);  // an integer reads as float
}

TEST_F(DebugSettingsTest, UnknownEnumNameSkipsBothEnumsOnly) {
    DebugSettings::postProcessing.set(PostProcessing::Shadow);
    DebugSettings::mapTileSource.set(MapTileSource::OrvantaOvt);
    events().clear();
    // The two enums are handled together: the bad postproc name also holds back the valid
    // mapsource, while the two flags after them are still read.
    DebugSettings::load(write(R"({"#debug#": true, "postproc": "NoSuchMode",
        "mapsource": "StaticImage", "cameraview": true, "maptileinfo": true})"));
    EXPECT_EQ(events(), (Events{"debug=1", "cameraview=1", "maptileinfo=1"}));
    EXPECT_EQ(DebugSettings::postProcessing.get(), PostProcessing::Shadow);
    EXPECT_EQ(DebugSettings::mapTileSource.get(), MapTileSource::OrvantaOvt);

    // A valid post-processing name with a bad map source sets the former.
    events().clear();
    DebugSettings::load(write(R"({"#debug#": true, "postproc": "hatching",
        "mapsource": "Static", "cameraview": true, "maptileinfo": true})"));
    // Debug mode was on from the first load, so it goes off and on again. The two flags are
    // already true and stay silent, and the post-processing name is applied before the map source
    // is found to be bad.
    EXPECT_EQ(events(), (Events{"debug=0", "debug=1", "postproc=Hatching"}));
    EXPECT_EQ(DebugSettings::mapTileSource.get(), MapTileSource::OrvantaOvt);
}

TEST_F(DebugSettingsTest, LoadingTwiceOnlyTogglesDebugMode) {
    const std::string path = write(R"({"#debug#": true, "joystick": true, "postproc": "Depth"})");
    DebugSettings::load(path);
    EXPECT_EQ(events(), (Events{"debug=1", "postproc=Depth", "joystick=1"}));
    events().clear();
    DebugSettings::load(path);
    // The file's other values are already in force, so the second load reports only the switch off
    // and on.
    EXPECT_EQ(events(), (Events{"debug=0", "debug=1"}));
}

TEST_F(DebugSettingsTest, SavesTheFileLayout) {
    const std::string path = (dir_ / "debugconfig.json").string();
    DebugSettings::load(path);  // missing: remembers the path, debug mode off
    EXPECT_FALSE(fs::exists(path));
    DebugSettings::save();
    // Keys are in alphabetical order without spaces, and one newline ends the file. The debug key
    // is absent while debug mode is off.
    EXPECT_EQ(read(),
              R"({"cameraview":false,"cpuload":false,"joystick":false,"mapsource":"None",)"
              R"("maptileinfo":false,"postproc":"Default","texturearray":true,"travelspeed":1.0})"
              "\n");

    DebugSettings::debugMode.set(true);
    DebugSettings::postProcessing.set(PostProcessing::IsoLines);
    DebugSettings::travelSpeed = 1.1f;
    DebugSettings::showCpuLoad = true;
    LogCapture log;
    DebugSettings::save();
    EXPECT_EQ(log.lines(), (Events{"[D] debug: save settings '" + path + "'"}));
    // The speed is written as a double: 1.1f is really about 1.100000023841858, and those digits
    // read back as the same float.
    EXPECT_EQ(read(), R"({"#debug#":true,"cameraview":false,"cpuload":true,"joystick":false,)"
                      R"("mapsource":"None","maptileinfo":false,"postproc":"IsoLines",)"
                      R"("texturearray":true,"travelspeed":1.100000023841858})"
                      "\n");

    // Round trip.
    DebugSettings::postProcessing.set(PostProcessing::Default);
    DebugSettings::travelSpeed = 1.0f;
    DebugSettings::load(path);
    EXPECT_TRUE(DebugSettings::debugMode.get());
    EXPECT_EQ(DebugSettings::postProcessing.get(), PostProcessing::IsoLines);
    EXPECT_EQ(DebugSettings::travelSpeed, 1.1f);

    // Saved with debug mode off, the file turns it off.
    DebugSettings::debugMode.set(false);
    DebugSettings::save();
    // Off is stored by leaving the key out, not by writing false; load takes the missing key as
    // off.
    EXPECT_EQ(read().find("#debug#"), std::string::npos);
    DebugSettings::debugMode.set(true);
    DebugSettings::load(path);
    EXPECT_FALSE(DebugSettings::debugMode.get());
}

TEST_F(DebugSettingsTest, MissingFileTurnsDebugModeOffSilently) {
    DebugSettings::debugMode.set(true);
    events().clear();
    LogCapture log;
    DebugSettings::load((dir_ / "missing.json").string());
    EXPECT_EQ(events(), (Events{"debug=0"}));
    // A missing file is a normal case, so no error line is expected, unlike for a malformed one.
    EXPECT_EQ(log.count("[E]"), 0);
}

TEST_F(DebugSettingsTest, MalformedFilesTurnDebugModeOffAndChangeNothingElse) {
    // The later entries are valid JSON with one value of the wrong type. Several also carry a
    // correct joystick value, which shows that a single bad value rejects the whole file.
    const char* files[] = {
        "",
        "{",
        R"({"#debug#": true, "joystick": tr)",
        "\x01\x02\xff",
        "[true]",  // not an object: the defaults
        R"({"#debug#": "yes"})",
        R"({"#debug#": 1})",
        R"({"#debug#": true, "joystick": true, "texturearray": "no"})",
        R"({"#debug#": true, "joystick": true, "travelspeed": "fast"})",
        R"({"#debug#": true, "joystick": true, "postproc": 3})",
        R"({"#debug#": true, "joystick": true, "maptileinfo": null})",
        R"({"#debug#": true, "joystick": true, "cheatword": ["a"]})",
    };
    for (const char* json : files) {
        resetValues();
        // Debug mode has to be on beforehand, or turning it off would leave no event to check.
        DebugSettings::debugMode.set(true);
        events().clear();
        LogCapture log;
        const std::string path = write(json);
        DebugSettings::load(path);
        // No debug=1 follows, even for files whose debug key is a proper true: nothing from a
        // rejected file takes effect.
        EXPECT_EQ(events(), (Events{"debug=0"})) << json;
        EXPECT_FALSE(DebugSettings::showJoystick.get()) << json;
        EXPECT_TRUE(DebugSettings::useTextureArray.get()) << json;
        EXPECT_EQ(DebugSettings::travelSpeed, 1.0f) << json;
        // A top-level array is no error for load, only a file without settings, so no failure line
        // is expected for it.
        if (std::string(json) != "[true]") {
            EXPECT_EQ(log.count("[E] settings: load settings from '" + path + "' failed."), 1)
                << json;
        }
    }
}

TEST_F(DebugSettingsTest, FailedSaveIsLoggedAndKeepsTheValues) {
    // The directory gone is never created, so load finds no file and save can't create one.
    const std::string path = (dir_ / "gone" / "debugconfig.json").string();
    DebugSettings::load(path);
    DebugSettings::showJoystick.set(true);
    LogCapture log;
    DebugSettings::save();
    // A failed save is logged at the debug level, while a failed load is logged as an error.
    EXPECT_EQ(log.count("[D] debug: save settings to '" + path + "' failed."), 1);
    EXPECT_TRUE(DebugSettings::showJoystick.get());
}

TEST_F(DebugSettingsTest, CheatCodeWordsAreSettingsWithoutBuiltInDefault) {
    // Nothing built in: the switch stays disabled until the file names words.
    EXPECT_EQ(DebugSettings::cheatCodePrefix(), "");
    EXPECT_EQ(DebugSettings::cheatCodeWord(), "");

    const std::string path = write(R"({"cheatprefix": "abc", "cheatword": "fghij"})");
    DebugSettings::load(path);  // read while debug mode is off
    EXPECT_EQ(DebugSettings::cheatCodePrefix(), "abc");
    EXPECT_EQ(DebugSettings::cheatCodeWord(), "fghij");
    EXPECT_FALSE(DebugSettings::debugMode.get());

    // The save writes over the file just loaded, so the words cleared next can only come back from
    // what save wrote.
    DebugSettings::save();  // kept when the developer dialog saves
    DebugSettings::cheatCodePrefix().clear();
    DebugSettings::cheatCodeWord().clear();
    DebugSettings::load(path);
    EXPECT_EQ(DebugSettings::cheatCodePrefix(), "abc");
    EXPECT_EQ(DebugSettings::cheatCodeWord(), "fghij");

    DebugSettings::load(write("{}"));
    // Words absent from the file are emptied by load, not kept from the previous one.
    EXPECT_EQ(DebugSettings::cheatCodePrefix(), "");
    DebugSettings::save();
    // Empty words are left out of the file, so neither key appears after the save.
    EXPECT_EQ(read().find("cheat"), std::string::npos);
}
