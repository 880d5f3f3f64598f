/*
 * Checks how a settings document is loaded from disk, read and changed by key, and saved back. The
 * fixture gives a test its own temporary folder, and small helpers put raw bytes there and read
 * them back, so results are compared byte for byte rather than through the class under test. Two
 * rules run through the cases: a failed load leaves the document in memory as it was, and a failed
 * save leaves the file on disk as it was. Failures of load and save come back as false, while a
 * value of the wrong type throws.
 */
#include "core/JsonSettingsFile.h"
#include "testsupport/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class JsonSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/jsonsettingstest.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes it, so the bytes are on disk before the path is handed to load.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return path(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

}  // namespace

TEST_F(JsonSettingsFileTest, LoadsStrictJson) {
    JsonSettingsFile file;
    ASSERT_TRUE(file.load(write("ok.json", R"({"a": true, "speed": 2, "name": "x"})")));
    EXPECT_TRUE(file.getBool("a", false));
    EXPECT_EQ(file.getFloat("speed", 0), 2.0f);  // an integer reads as float
    EXPECT_EQ(file.getString("name", ""), "x");
}

TEST_F(JsonSettingsFileTest, BadFilesKeepTheDocument) {
    const std::string bad[] = {
        "",
        "{",
        R"({"a": tru)",
        R"({"a": true} trailing)",
        "{\"a\": true /* comments are not JSON */}",
        "\xff\xfe\x00\x01",
        std::string(100000, '['),
    };
    for (const std::string& bytes : bad) {
        JsonSettingsFile file;
        file.setBool("kept", true);
        // The message is cut to 20 characters because one input is 100000 brackets long.
        EXPECT_FALSE(file.load(write("bad.json", bytes))) << bytes.substr(0, 20);
        EXPECT_TRUE(file.getBool("kept", false));
    }
    JsonSettingsFile file;
    file.setBool("kept", true);
    EXPECT_FALSE(file.load(path("missing.json")));
    EXPECT_FALSE(file.load(dir_.string()));  // a directory
    EXPECT_TRUE(file.getBool("kept", false));
}

TEST_F(JsonSettingsFileTest, DeeplyNestedFileLoadsWithoutOverflow) {
    // A parser or destructor that recursed once per level could exhaust the stack at this depth,
    // so the test covers both the load and the destruction of the document at its end.
    const int depth = 100000;
    JsonSettingsFile file;
    EXPECT_TRUE(file.load(write("deep.json", std::string(depth, '[') + std::string(depth, ']'))));
    EXPECT_FALSE(file.getBool("x", false));  // not an object: the default
}

TEST_F(JsonSettingsFileTest, GettersFallBackToTheDefault) {
    JsonSettingsFile empty;
    EXPECT_TRUE(empty.getBool("a", true));
    EXPECT_EQ(empty.getFloat("a", 1.5f), 1.5f);
    EXPECT_EQ(empty.getString("a", "d"), "d");

    // A root that is not an object is still a successful load. The getters then treat a key as
    // absent and return the default.
    JsonSettingsFile array;
    ASSERT_TRUE(array.load(write("array.json", "[1, 2]")));
    EXPECT_TRUE(array.getBool("a", true));
    EXPECT_EQ(array.getString("a", "d"), "d");

    JsonSettingsFile object;
    ASSERT_TRUE(object.load(write("object.json", R"({"other": 1})")));
    EXPECT_FALSE(object.getBool("a", false));
}

// The default stands in for an absent key, not for a present one of another type: that case
// throws, so callers reading files edited by hand must expect the exception.
TEST_F(JsonSettingsFileTest, WrongTypesRaiseTheLibraryTypeError) {
    JsonSettingsFile file;
    ASSERT_TRUE(file.load(
        write("types.json", R"({"flag": "yes", "speed": "fast", "name": 3, "list": [1]})")));
    EXPECT_THROW(file.getBool("flag", false), nlohmann::json::type_error);
    EXPECT_THROW(file.getFloat("speed", 1), nlohmann::json::type_error);
    EXPECT_THROW(file.getString("name", ""), nlohmann::json::type_error);
    EXPECT_THROW(file.getBool("list", false), nlohmann::json::type_error);

    JsonSettingsFile array;
    ASSERT_TRUE(array.load(write("array.json", "[]")));
    // Setters need a root that can hold keys. A fresh file accepts setBool, but after loading an
    // array the same call throws, although the getters tolerate that array.
    EXPECT_THROW(array.setBool("a", true), nlohmann::json::type_error);
}

TEST_F(JsonSettingsFileTest, SavesCompactSortedWithNewline) {
    JsonSettingsFile file;
    file.setString("mapsource", "None");
    // Inserted second but written first: keys are sorted by character code, and '#' comes before
    // the letters.
    file.setBool("#debug#", true);
    file.setFloat("travelspeed", 1.1f);  // the float widened to a double
    file.setBool("cpuload", false);
    ASSERT_TRUE(file.save(path("out.json")));
    EXPECT_EQ(read("out.json"),
              "{\"#debug#\":true,\"cpuload\":false,\"mapsource\":\"None\","
              "\"travelspeed\":1.100000023841858}\n");

    file.remove("#debug#");
    // Removing an absent key does nothing and does not throw.
    file.remove("missing");
    ASSERT_TRUE(file.save(path("out.json")));  // truncates the old content
    EXPECT_EQ(read("out.json"),
              "{\"cpuload\":false,\"mapsource\":\"None\",\"travelspeed\":1.100000023841858}\n");

    JsonSettingsFile back;
    ASSERT_TRUE(back.load(path("out.json")));
    // The long decimal narrows back to exactly the float that was set, so a save and load cycle
    // does not drift.
    EXPECT_EQ(back.getFloat("travelspeed", 0), 1.1f);
}

TEST_F(JsonSettingsFileTest, SaveReportsFailedWrites) {
    JsonSettingsFile file;
    file.setBool("a", true);
    EXPECT_FALSE(file.save(path("no/such/folder/out.json")));  // cannot open
    EXPECT_FALSE(file.save(dir_.string()));                    // a directory
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(file.save("/dev/full"));  // opens, but every write fails
    }
}

TEST_F(JsonSettingsFileTest, AFailedSaveKeepsTheOldFile) {
    // The file was once truncated before writing: a failed write lost every
    // setting. A file size limit makes the write fail here.
    JsonSettingsFile file;
    file.setBool("a", true);
    ASSERT_TRUE(file.save(path("keep.json")));
    const std::string before = read("keep.json");
    file.setString("long", std::string(4096, 'x'));
    // Declared outside the block so that the result is checked after the size limit has ended.
    bool saved = true;
    {
        // The first document, {"a":true} and a newline, is 11 bytes and would fit in 64. The
        // 4096-character string does not, so this save fails partway.
        const FileSizeLimit full(64);
        // Without an active limit the save would succeed and the test would prove nothing about
        // failures.
        ASSERT_TRUE(full.active());
        saved = file.save(path("keep.json"));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(read("keep.json"), before);
    // Nothing but the file itself is left in the folder.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename(), "keep.json");
    // The same object saves once the limit is gone, so a failed save also leaves the document in
    // memory usable.
    ASSERT_TRUE(file.save(path("keep.json")));
    EXPECT_NE(read("keep.json").find(std::string(4096, 'x')), std::string::npos);
}

TEST_F(JsonSettingsFileTest, RefusesEmptyAndRelativePaths) {
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process. Up to the restore below the checks are
    // EXPECT, which carry on after a failure; an ASSERT would return early and leave later tests
    // in a deleted folder.
    fs::current_path(dir_);
    JsonSettingsFile file;
    file.setBool("a", true);
    EXPECT_FALSE(file.save(""));
    EXPECT_FALSE(file.save("debugconfig.json"));
    // The file now exists under the relative name, so the load below is refused for the form of
    // its path and not because nothing is there. Its value differs from the one in memory, which
    // would reveal a load that went through.
    write("debugconfig.json", R"({"a": false})");
    EXPECT_FALSE(file.load("debugconfig.json"));
    fs::current_path(previous);
    EXPECT_TRUE(file.getBool("a", false));
    EXPECT_EQ(read("debugconfig.json"), R"({"a": false})");
}
