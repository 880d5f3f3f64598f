/*
 * Tests file size formatting, the FileManager operations and the AppPaths directories against a
 * real file system. Each fixture test gets its own scratch directory and a default logger that
 * writes into a string, so it can check the result on disk and also whether a failure was logged.
 * TearDown restores the previous logger and deletes the directory. Several tests check a shared
 * rule: empty and relative paths are refused, so nothing depends on the current directory.
 */
#include "core/FileManager.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/AppPaths.h"
#include "core/DateTime.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/filemanagertest.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        previous_ = spdlog::default_logger();
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
        // Level and text only: without a timestamp the captured log can be compared exactly.
        sink->set_pattern("[%l] %v");
        auto logger = std::make_shared<spdlog::logger>("filemanagertest", sink);
        // A new spdlog logger starts at info level, which would drop the debug message that the
        // AppPaths test expects.
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    }
    void TearDown() override {
        // The replaced logger's sink refers to log_, a member of this fixture, so it must stop
        // being the default before the fixture is destroyed.
        spdlog::set_default_logger(previous_);
        fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // when write() returns.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    std::ostringstream log_;
    std::shared_ptr<spdlog::logger> previous_;
};

// Directory listings come in no guaranteed order, so names are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FormatFileSizeTest, ThresholdsLieOneAboveRoundNumbers) {
    // A round number still belongs to the smaller unit: 1000 is 1000B and 1001 is 1.0kB. kB and MB
    // lose their decimal above 100 units, so 100000 gives 100.0kB and 100001 gives 100kB, while GB
    // keeps it, as in 123.5GB. 99999999 shows 100.0MB through rounding alone. Negative sizes are
    // printed as plain bytes, whatever their magnitude.
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1000, "1000B"},
        {1001, "1.0kB"},
        {1049, "1.0kB"},
        {100000, "100.0kB"},
        {100001, "100kB"},
        {1000000, "1000kB"},
        {1000001, "1.0MB"},
        {99999999, "100.0MB"},
        {100000000, "100.0MB"},
        {100000001, "100MB"},
        {1000000000, "1000MB"},
        {1000000001, "1.0GB"},
        {1500000000, "1.5GB"},
        {123456789012, "123.5GB"},
        {-5, "-5B"},
        {-5000000000, "-5000000000B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFileSize(c.bytes), c.text) << c.bytes;
    }
}

TEST_F(FileManagerTest, ListsNamesBySuffix) {
    write("dem.tiles", "a");
    write("met.tiles", "b");
    write("notes.txt", "c");
    EXPECT_EQ(sorted(FileManager::listFiles(dir_.string(), ".tiles")),
              (std::vector<std::string>{"dem.tiles", "met.tiles"}));
    EXPECT_EQ(sorted(FileManager::listFiles(dir_.string(), "")),
              (std::vector<std::string>{"dem.tiles", "met.tiles", "notes.txt"}));
    // A suffix longer than the names must simply not match. A missing folder, or a file in place
    // of a folder, gives an empty list too, and none of these cases is logged.
    EXPECT_TRUE(FileManager::listFiles(dir_.string(), "longer-than-every-name.tiles").empty());
    EXPECT_TRUE(FileManager::listFiles(path("missing"), "").empty());
    EXPECT_TRUE(FileManager::listFiles(path("notes.txt"), "").empty());
    EXPECT_EQ(log_.str(), "");
}

TEST_F(FileManagerTest, RemoveAndRemoveIfExists) {
    // The two calls differ for a missing path: removeIfExists() counts it as success, remove() as
    // failure.
    EXPECT_TRUE(FileManager::removeIfExists(path("missing")));
    EXPECT_FALSE(FileManager::remove(path("missing")));

    write("file.bin", "x");
    EXPECT_TRUE(FileManager::removeIfExists(path("file.bin")));
    EXPECT_FALSE(FileManager::exists(path("file.bin")));

    ASSERT_TRUE(FileManager::createDirectory(path("tree/inner")));
    write("tree/inner/a.tiles", "a");
    // Removes a folder together with its contents.
    EXPECT_TRUE(FileManager::remove(path("tree")));
    EXPECT_FALSE(FileManager::exists(path("tree")));
}

TEST_F(FileManagerTest, WritesWholeFilesOrLeavesTheOldOne) {
    // The explicit length keeps the zero byte in the middle; without it the string would end after
    // "a".
    const std::string bytes("a\0b", 3);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ASSERT_TRUE(FileManager::writeFile(path("new.bin"), data, bytes.size()));
    EXPECT_EQ(read("new.bin"), bytes);
    write("old.bin", "an older and longer file");
    // One byte replaces 24, so this fails if the tail of the old content survives.
    ASSERT_TRUE(FileManager::writeFile(path("old.bin"), data, 1));
    EXPECT_EQ(read("old.bin"), "a");
    // A null pointer is accepted when the size is 0, and the file is still created.
    ASSERT_TRUE(FileManager::writeFile(path("empty.bin"), nullptr, 0));
    EXPECT_EQ(fs::file_size(path("empty.bin")), 0u);

    // A folder in the way or a missing parent: false, and nothing left over.
    ASSERT_TRUE(FileManager::createDirectory(path("folder")));
    EXPECT_FALSE(FileManager::writeFile(path("folder"), data, bytes.size()));
    EXPECT_TRUE(fs::is_directory(path("folder")));
    EXPECT_FALSE(FileManager::writeFile(path("missing/x.bin"), data, bytes.size()));
    EXPECT_FALSE(FileManager::writeFile("relative.bin", data, bytes.size()));
    // Looks for temporary files that the failed writes may have left in the scratch directory;
    // subfolders are not searched.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

TEST_F(FileManagerTest, AWriteFollowsNothingPlacedBesideTheFile) {
    // A link where a writer with a fixed temporary name would write: the
    // file it points at stays as it is.
    write("victim.bin", "victim");
    fs::create_symlink(path("victim.bin"), path("tile.bin.part"));
    const std::string bytes = "tile";
    ASSERT_TRUE(FileManager::writeFile(path("tile.bin"), reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size()));
    EXPECT_EQ(read("tile.bin"), "tile");
    EXPECT_EQ(read("victim.bin"), "victim");
}

TEST_F(FileManagerTest, CreatesMissingParents) {
    const std::string deep = path("one/two/three");
    EXPECT_TRUE(FileManager::createDirectory(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    // A directory that already exists counts as success and logs nothing.
    EXPECT_TRUE(FileManager::createDirectory(deep));
    EXPECT_EQ(log_.str(), "");

    write("plain", "x");
    // A regular file in the way is a failure, both as the target and as a parent of it.
    EXPECT_FALSE(FileManager::createDirectory(path("plain")));
    EXPECT_FALSE(FileManager::createDirectory(path("plain/below")));
    EXPECT_NE(log_.str().find("[error] filemanager: error creating directory: "), std::string::npos)
        << log_.str();
}

TEST_F(FileManagerTest, SizesAndDates) {
    write("five", "12345");
    EXPECT_EQ(FileManager::fileSize(path("five")), 5);
    // 0 also stands for a missing file, so a caller that must tell it from an empty one needs
    // exists().
    EXPECT_EQ(FileManager::fileSize(path("missing")), 0);
    EXPECT_FALSE(FileManager::creationDate(path("missing")));
    // procfs records no birth time.
    EXPECT_FALSE(FileManager::creationDate("/proc/self/stat"));
}

TEST_F(FileManagerTest, ANewFileWasBornNowInWholeSeconds) {
    write("five", "12345");
    const auto born = FileManager::creationDate(path("five"));
    // Not every file system stores a birth time, and without one there is nothing to compare.
    if (!born)
        ORVANTA_SKIP_MACHINE() << "the file system of " << path("") << " records no birth times";
    // Both times are cut to whole seconds, and a gap of up to 60 either way is accepted, so a slow
    // machine does not fail the test.
    EXPECT_LE(std::abs(born->microseconds() / 1000000 - DateTime::now().microseconds() / 1000000),
              60);
    EXPECT_EQ(born->microseconds() % 1000000, 0);
}

TEST_F(FileManagerTest, ExcludeFromBackupNeedsAnExistingPath) {
    // A missing path is reported by the return value alone; the log stays empty.
    EXPECT_FALSE(FileManager::excludeFromBackup(path("missing")));
    EXPECT_EQ(log_.str(), "");
    write("five", "12345");
    EXPECT_TRUE(FileManager::excludeFromBackup(path("five")));
}

TEST_F(FileManagerTest, RefusesEmptyAndRelativePaths) {
    // Run inside the scratch directory so that a relative path, if it were
    // used, would show up here.
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    write("victim", "keep me");
    // "victim" really exists in the current directory, so a relative path that got through would
    // succeed and fail these expectations.
    for (const std::string bad : {"", "victim", "./victim", "userdata/debugconfig.json"}) {
        EXPECT_FALSE(FileManager::exists(bad)) << bad;
        EXPECT_FALSE(FileManager::remove(bad)) << bad;
        EXPECT_FALSE(FileManager::removeIfExists(bad)) << bad;
        // With an empty base this would become "/sub", an absolute path, which is not the case
        // being tested.
        if (!bad.empty()) {
            EXPECT_FALSE(FileManager::createDirectory(bad + "/sub")) << bad;
        }
        EXPECT_FALSE(FileManager::createDirectory(bad)) << bad;
        EXPECT_EQ(FileManager::fileSize(bad), 0) << bad;
        EXPECT_FALSE(FileManager::creationDate(bad)) << bad;
        EXPECT_FALSE(FileManager::excludeFromBackup(bad)) << bad;
        EXPECT_TRUE(FileManager::listFiles(bad, "").empty()) << bad;
    }
    EXPECT_TRUE(FileManager::listFiles("", "").empty());
    EXPECT_TRUE(FileManager::listFiles(".", "").empty());
    // Leaves the scratch directory before TearDown deletes it; the checks below use absolute
    // paths.
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "victim"));
    EXPECT_FALSE(fs::exists(dir_ / "userdata"));
    EXPECT_FALSE(fs::exists(dir_ / "victim" / "sub"));
}

TEST_F(FileManagerTest, AppPathsLogsAndRefusesRelativeDirectories) {
    // The directories are process-wide, so they are kept here and set again at the end.
    const std::string app = AppPaths::applicationDirectory();
    const std::string doc = AppPaths::documentDirectory();
    const std::string cache = AppPaths::cacheDirectory();

    AppPaths::set("/data/app", "/data/doc", "/data/cache");
    EXPECT_EQ(AppPaths::applicationDirectory(), "/data/app");
    EXPECT_EQ(AppPaths::documentDirectory(), "/data/doc");
    EXPECT_EQ(AppPaths::cacheDirectory(), "/data/cache");
    // The whole log is compared, so a successful set() must write exactly this one message. The
    // last newline is the one the logger adds.
    EXPECT_EQ(log_.str(),
              "[debug] paths:\napplication: /data/app\ndocument: /data/doc\n"
              "cache:       /data/cache\n");

    log_.str("");
    // Each directory is judged by itself: the relative and the empty one become empty strings,
    // while the valid cache directory is kept.
    AppPaths::set("relative/app", "", "/data/cache");
    EXPECT_EQ(AppPaths::applicationDirectory(), "");
    EXPECT_EQ(AppPaths::documentDirectory(), "");
    EXPECT_EQ(AppPaths::cacheDirectory(), "/data/cache");
    EXPECT_NE(log_.str().find("[error] paths: refusing application directory 'relative/app'"),
              std::string::npos);
    EXPECT_NE(log_.str().find("[error] paths: refusing document directory ''"), std::string::npos);
    // A path built on a refused base is refused in turn, instead of landing
    // at the file-system root.
    EXPECT_EQ(AppPaths::applicationPath("/ovtiles"), "");
    EXPECT_EQ(AppPaths::documentPath("/userdata"), "");
    EXPECT_EQ(AppPaths::cachePath("/searchdb_v1.db"), "/data/cache/searchdb_v1.db");
    // The refused base has become an empty path, which createDirectory() refuses as well, so no
    // folder appears at the root.
    EXPECT_FALSE(FileManager::createDirectory(AppPaths::applicationPath("/ovtiles")));
    EXPECT_FALSE(fs::exists("/ovtiles"));

    AppPaths::set(app, doc, cache);
}
