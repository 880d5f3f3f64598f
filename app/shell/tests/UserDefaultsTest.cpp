// The settings store on disk: defaults, round trip, a corrupt or truncated
// file, a folder that cannot be written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/Settings.h"
#include "shell/UserDefaults.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

class UserDefaultsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("orvanta-defaults-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.json").string();
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::string read(const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path dir;
    std::string path;
};

TEST_F(UserDefaultsFile, FirstStartGivesTheDefaults) {
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.problem().empty());
    const Settings settings(defaults, true);
    EXPECT_EQ(settings.theme, 2u);
    EXPECT_EQ(settings.projection, 0u);
    EXPECT_EQ(settings.distanceUnit, 0u);
    EXPECT_EQ(settings.fontSize, 0u);
    EXPECT_EQ(settings.coordinateFormat, 1u);
    EXPECT_TRUE(settings.showElevations);
    EXPECT_TRUE(settings.showSun);
    EXPECT_FALSE(settings.showMoon);
    EXPECT_FALSE(settings.showCoordinateGrid);
    EXPECT_FLOAT_EQ(settings.fovcorrection, 1.0f);
    EXPECT_FALSE(settings.writeLogFile);
    EXPECT_EQ(settings.sortOrder, 0);
    EXPECT_EQ(Settings(defaults, false).distanceUnit, 1u);  // the locale's unit
    EXPECT_FALSE(fs::exists(path));                          // nothing written yet
}

TEST_F(UserDefaultsFile, SavedSettingsComeBackAfterARestart) {
    {
        UserDefaults defaults(path);
        Settings settings(defaults, true);
        settings.theme = 1;
        settings.projection = 1;
        settings.distanceUnit = 1;
        settings.fontSize = 2;
        settings.coordinateFormat = 0;
        settings.showElevations = false;
        settings.showSun = false;
        settings.showMoon = true;
        settings.showCoordinateGrid = true;
        settings.fovcorrection = 1.3f;  // only in memory: save does not store it
        settings.save(defaults);
    }
    // The file is plain JSON that other programs read.
    const std::string text = read(path);
    EXPECT_NE(text.find("\"settings.theme\": 1"), std::string::npos) << text;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    UserDefaults defaults(path);
    const Settings settings(defaults, true);  // a stored unit wins over the locale
    EXPECT_EQ(settings.theme, 1u);
    EXPECT_EQ(settings.projection, 1u);
    EXPECT_EQ(settings.distanceUnit, 1u);
    EXPECT_EQ(settings.fontSize, 2u);
    EXPECT_EQ(settings.coordinateFormat, 0u);
    EXPECT_FALSE(settings.showElevations);
    EXPECT_FALSE(settings.showSun);
    EXPECT_TRUE(settings.showMoon);
    EXPECT_TRUE(settings.showCoordinateGrid);
    EXPECT_FLOAT_EQ(settings.fovcorrection, 1.0f);
    // No temporary file is left beside the store.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(UserDefaultsFile, DatesRoundTripToTheSecond) {
    const auto when = UserDefaults::Clock::from_time_t(1714568709);  // 2024-05-01 13:05:09Z
    UserDefaults(path).setDate("updatereminder.nextrun", when);
    EXPECT_NE(read(path).find("2024-05-01T13:05:09Z"), std::string::npos);
    EXPECT_EQ(UserDefaults(path).date("updatereminder.nextrun"), when);
}

TEST_F(UserDefaultsFile, DatesTheClockCannotHoldReadAsNoDate) {
    // Year 4048 (65590250400 s), 9999 and one second past the clock's end
    // once overflowed the conversion and were written back as 1816 or 1677.
    const char* dates[] = {"4048-07-18T00:00:00Z", "9999-12-31T23:59:59Z",
                           "2262-04-11T23:47:17Z", "2200-01-01T00:00:00Z",
                           "1677-09-21T00:12:43Z", "1899-12-31T23:59:59Z"};
    for (const char* date : dates) {
        std::ofstream(path) << R"({"updatereminder.nextrun": {"date": ")" << date << R"("}})";
        EXPECT_FALSE(UserDefaults(path).date("updatereminder.nextrun")) << date;
    }
    const std::pair<const char*, std::time_t> kept[] = {
        {"1900-01-01T00:00:00Z", -2208988800}, {"2199-12-31T23:59:59Z", 7258118399}};
    for (const auto& [date, seconds] : kept) {
        std::ofstream(path) << R"({"updatereminder.nextrun": {"date": ")" << date << R"("}})";
        EXPECT_EQ(UserDefaults(path).date("updatereminder.nextrun"),
                  UserDefaults::Clock::from_time_t(seconds))
            << date;
    }
}

TEST_F(UserDefaultsFile, NumbersOutsideTheirRangeAreNotUsed) {
    std::ofstream(path) << R"({"a": 9223372036854775807, "b": 18446744073709551615,
        "c": -5, "d": 1e300, "e": 0.75, "settings.fovcorrection": 1e300,
        "settings.textsize": 4294967296})";
    const UserDefaults defaults(path);
    EXPECT_EQ(defaults.integer("a"), INT64_MAX);
    EXPECT_FALSE(defaults.integer("a", 0, 999));
    EXPECT_FALSE(defaults.integer("b")) << "beyond the signed range";
    EXPECT_FALSE(defaults.integer("c", 0, 10));
    EXPECT_EQ(defaults.integer("c", -5, 10), -5);
    EXPECT_FALSE(defaults.number("d", -1.0e6, 1.0e6));
    EXPECT_EQ(defaults.number("e", 0.5, 1.5), 0.75);
    const Settings settings(defaults, true);
    EXPECT_FLOAT_EQ(settings.fovcorrection, 1.0f);
    EXPECT_EQ(settings.fontSize, 0u);
}

TEST_F(UserDefaultsFile, InvalidUtf8TextIsStoredReplacedAndTheFileStaysReadable) {
    // A link's name "%FF" once aborted the program when the store was written.
    {
        UserDefaults defaults(path);
        defaults.setText("viewpoint.name", "\xFF");
        defaults.setText("other", "a\xC3" "b\xE2\x82");
        EXPECT_EQ(defaults.text("viewpoint.name"), "\xEF\xBF\xBD");
        EXPECT_TRUE(defaults.problem().empty()) << defaults.problem();
    }
    const UserDefaults again(path);
    EXPECT_EQ(again.text("viewpoint.name"), "\xEF\xBF\xBD");
    EXPECT_EQ(again.text("other"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // A raw value with bad bytes (as a hand-planted one) is written replaced too.
    UserDefaults raw(path);
    raw.setRaw("planted", std::string("x\x80"));
    EXPECT_TRUE(raw.synchronize());
    EXPECT_EQ(UserDefaults(path).text("planted"), "x\xEF\xBF\xBD");
}

class CorruptFile : public UserDefaultsFile, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorruptFile, IsKeptAndTheDefaultsAreUsed) {
    std::ofstream(path) << GetParam();
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.problem().empty());
    EXPECT_NE(defaults.problem().find("defaults"), std::string::npos);
    EXPECT_EQ(read(path + ".corrupt"), GetParam());  // the user's file is not lost
    EXPECT_EQ(Settings(defaults, true).theme, 2u);
    defaults.setInteger("settings.theme", 0);  // and the store works again
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).integer("settings.theme"), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, CorruptFile,
                         ::testing::Values("{\"settings.theme\": 1, \"settings.proj",  // truncated
                                           "\xff\xfe garbage", "[1, 2, 3]", "null"));

TEST_F(UserDefaultsFile, AReadOnlyFolderKeepsValuesInMemoryAndSaysSo) {
    if (::geteuid() == 0)
        ORVANTA_SKIP_MACHINE() << "file permissions do not bind root (its _unprivileged test runs it as nobody)";
    UserDefaults(path).setInteger("settings.theme", 1);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.problem().empty());
    defaults.setInteger("settings.theme", 0);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_NE(defaults.problem().find("cannot be saved"), std::string::npos) << defaults.problem();
    EXPECT_EQ(defaults.integer("settings.theme"), 0);         // the program goes on with it
    EXPECT_EQ(UserDefaults(path).integer("settings.theme"), 1);  // the old file is intact
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(defaults.problem().empty());
    EXPECT_EQ(UserDefaults(path).integer("settings.theme"), 0);
}

TEST_F(UserDefaultsFile, AFolderThatCannotBeMadeKeepsValuesInMemoryAndSaysSo) {
    // Works for every user, root included: the folder's place is a file.
    std::ofstream(dir / "blocked") << "x";
    UserDefaults defaults((dir / "blocked" / "settings.json").string());
    EXPECT_TRUE(defaults.problem().empty());
    defaults.setBool("settings.showmoon", true);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_NE(defaults.problem().find("cannot be saved"), std::string::npos);
    EXPECT_EQ(defaults.boolean("settings.showmoon"), true);
    EXPECT_TRUE(Settings(defaults, true).showMoon);
}

TEST(SettingsValues, WrongKindsAndNegativeEnumsFallBack) {
    UserDefaults defaults;
    defaults.setRaw("settings.theme", "dark");
    defaults.setInteger("settings.projection", -1);
    defaults.setRaw("settings.showsun", "yes");
    defaults.setNumber("settings.fovcorrection", 1.25);
    const Settings settings(defaults, true);
    EXPECT_EQ(settings.theme, 2u);
    EXPECT_EQ(settings.projection, 0u);
    EXPECT_TRUE(settings.showSun);
    EXPECT_FLOAT_EQ(settings.fovcorrection, 1.25f);
}

struct RecordingSettingsTarget : SettingsTarget {
    std::vector<std::string> calls;
    void settings_projection(std::uint32_t v) override { calls.push_back("projection " + std::to_string(v)); }
    void settings_distanceUnit(std::uint32_t v) override { calls.push_back("distanceUnit " + std::to_string(v)); }
    void settings_fontSize(std::uint32_t v) override { calls.push_back("fontSize " + std::to_string(v)); }
    void settings_coordinateFormat(std::uint32_t v) override { calls.push_back("coordinateFormat " + std::to_string(v)); }
    void settings_showElevations(bool v) override { calls.push_back(std::string("showElevations ") + (v ? "1" : "0")); }
    void settings_showSun(bool v) override { calls.push_back(std::string("showSun ") + (v ? "1" : "0")); }
    void settings_showMoon(bool v) override { calls.push_back(std::string("showMoon ") + (v ? "1" : "0")); }
    void settings_showCoordinateGrid(bool v) override { calls.push_back(std::string("showCoordinateGrid ") + (v ? "1" : "0")); }
    void settings_fovCorrection(float v) override { calls.push_back("fovCorrection " + std::to_string(v)); }
};

TEST(SettingsValues, ApplyPushesNineValuesButNeverTheTheme) {
    UserDefaults defaults;
    Settings settings(defaults, true);
    settings.theme = 1;
    RecordingSettingsTarget target;
    settings.applyToEngine(target);
    EXPECT_EQ(target.calls, (std::vector<std::string>{
                                "projection 0", "distanceUnit 0", "fontSize 0",
                                "coordinateFormat 1", "showElevations 1", "showSun 1",
                                "showMoon 0", "showCoordinateGrid 0", "fovCorrection 1.000000"}));
    EXPECT_EQ(settings.description(),
              "theme:1, projection:0, distanceUnit:0, coordinateFormat:1, textSize:0, "
              "showElevations:true, showSun:true, showMoon:false, showCoordinateGrid:false, "
              "fovcorr:1");
}

}  // namespace
