/*
 * Checks where files are put, how photo and export names are chosen, and how files are moved and
 * sizes written, using real files in a temporary directory. The fixture points XDG_DATA_HOME into
 * that directory for the length of a test, so photo names resolve below it. The last photo number
 * lives in the defaults under "photoid"; nextPhotoFile reads it, takes the next free number and
 * stores that back, which is why the tests check the name and the stored value together.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "shell/FileNames.h"
#include "shell/FileUtils.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

class FileNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("orvanta-files-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        // getenv answers null for an unset variable, and a std::string must not be built from
        // null. Unset and empty are both kept as "", so TearDown unsets the variable in either
        // case.
        saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    }
    void TearDown() override {
        if (saved.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
        fs::remove_all(home);
    }
    fs::path home;
    std::string saved;
    UserDefaults defaults;
};

TEST_F(FileNamesTest, FoldersFollowTheXdgVariables) {
    EXPECT_EQ(FileNames::documentsDirectory(), (home / "data/orvanta/documents").string());
    EXPECT_EQ(FileNames::photosDirectory(), (home / "data/orvanta/documents/photos").string());
    setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: the default below $HOME
    EXPECT_EQ(FileNames::applicationSupportDirectory(),
              std::string(getenv("HOME")) + "/.local/share/orvanta/support");
}

TEST_F(FileNamesTest, PhotoNumbersStartAtOneAndSkipTakenFiles) {
    EXPECT_EQ(fs::path(FileNames::nextPhotoFile(defaults)).filename(), "OV_00001.jpg");
    EXPECT_EQ(defaults.integer("photoid"), 1);
    // From a stored 7 the next number would be 8, but 8 and 9 are taken on disk, so the search
    // ends at 10 and stores 10, not 8. Numbers are padded to five digits, and a longer one such as
    // 123456 is written in full.
    defaults.setInteger("photoid", 7);
    std::ofstream(FileNames::photoFile(8)) << "x";
    std::ofstream(FileNames::photoFile(9)) << "x";
    EXPECT_EQ(fs::path(FileNames::nextPhotoFile(defaults)).filename(), "OV_00010.jpg");
    EXPECT_EQ(defaults.integer("photoid"), 10);
    EXPECT_EQ(fs::path(FileNames::photoFile(123456)).filename(), "OV_123456.jpg");
}

TEST_F(FileNamesTest, APhotoNumberOutsideItsRangeCountsFromOne) {
    // "photoid": 9223372036854775807 once overflowed into
    // OV_-9223372036854775808.jpg.
    for (const long long stored : {LLONG_MAX, FileNames::kMaxPhotoId + 1, -3LL}) {
        defaults.setInteger("photoid", stored);
        const std::string file = FileNames::nextPhotoFile(defaults);
        EXPECT_EQ(fs::path(file).filename(), "OV_00001.jpg") << stored;
        EXPECT_EQ(defaults.integer("photoid"), 1);
        // Whatever lies under that name is removed, so that number 1 is free again for the next
        // stored value; a taken number would be skipped and the name would be OV_00002.jpg.
        fs::remove(file);
    }
    // The largest allowed number is itself in range, but its successor is not, so counting starts
    // again at 1.
    defaults.setInteger("photoid", FileNames::kMaxPhotoId);
    EXPECT_EQ(fs::path(FileNames::nextPhotoFile(defaults)).filename(), "OV_00001.jpg");
}

TEST_F(FileNamesTest, TwoSnapshotsAtOnceNeverShareAFile) {
    std::set<std::string> names;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                // Called outside the lock so that the threads really overlap in it; the lock
                // guards only the set, which is not made for concurrent inserts.
                const std::string name = FileNames::nextPhotoFile(defaults);
                std::lock_guard<std::mutex> guard(lock);
                names.insert(name);
            }
        });
    for (auto& thread : threads)
        thread.join();
    // 8 threads with 20 names each make 160. The set drops duplicates, so a full 160 means that no
    // name was given twice, and a stored number of 160 means that none was skipped.
    EXPECT_EQ(names.size(), 160u);
    EXPECT_EQ(defaults.integer("photoid"), 160);
}

TEST_F(FileNamesTest, ThumbnailCreatesThePhotosFolderOnce) {
    const std::string thumbnail = FileNames::snapshotThumbnailFile();
    EXPECT_TRUE(fs::is_directory(fs::path(thumbnail).parent_path()));
    // The extra file would vanish if the second call removed and made the folder again, so its
    // survival shows that an existing folder is left as it is.
    std::ofstream(fs::path(thumbnail).parent_path() / "keep.txt") << "x";
    FileNames::snapshotThumbnailFile();
    EXPECT_TRUE(fs::exists(fs::path(thumbnail).parent_path() / "keep.txt"));
}

TEST_F(FileNamesTest, ExportNamesUseTheTwentyFourHourClockAndNeverCollide) {
    // The expected names are in local time, so the zone is fixed to UTC; tzset makes the C library
    // take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    const auto at = std::chrono::system_clock::from_time_t(1714568709);  // 13:05:09 UTC
    const std::string first = FileNames::temporaryExportFile("gpx", at, home.string());
    // The same instant, extension and folder give the same base name, and the second call must
    // answer with "-2" although the test itself wrote no file under the first name.
    const std::string second = FileNames::temporaryExportFile("gpx", at, home.string());
    EXPECT_EQ(fs::path(first).filename(), "2024-05-01-130509.gpx");
    EXPECT_EQ(fs::path(second).filename(), "2024-05-01-130509-2.gpx");
    // 01:05:09 does not meet 13:05:09 any more.
    const auto night = std::chrono::system_clock::from_time_t(1714568709 - 12 * 3600);
    EXPECT_EQ(fs::path(FileNames::temporaryExportFile("gpx", night, home.string())).filename(),
              "2024-05-01-010509.gpx");
    unsetenv("TZ");
    tzset();
}

TEST_F(FileNamesTest, FileUtilsReplaceAndTolerateMissingFiles) {
    const fs::path a = home / "a.txt", b = home / "b.txt";
    // Nothing exists at this path yet: deleting a missing file counts as success, since the wanted
    // state is already there. Making a folder twice, further down, succeeds for the same reason.
    EXPECT_TRUE(FileUtils::deleteFile(a.string()));
    std::ofstream(a) << "new";
    std::ofstream(b) << "old";
    EXPECT_TRUE(FileUtils::moveFile(a.string(), b.string()));
    std::ifstream in(b);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(FileUtils::createDirectory((home / "x/y/z").string()));
    EXPECT_TRUE(FileUtils::createDirectory((home / "x/y/z").string()));
    fs::create_directories(home / "dir");
    std::ofstream(a) << "x";
    EXPECT_FALSE(FileUtils::moveFile(a.string(), (home / "dir").string()));  // a folder stays
}

// A move answers success only when the file is where it was asked to go
// and its old name is gone: onto another name of the same file (a hard
// link) the old name goes; a link is moved as the link; the file onto
// itself, or a link onto the file it leads to, is refused and changes
// nothing.
TEST_F(FileNamesTest, FileUtilsMoveWhatWasAskedOrSaySo) {
    const auto read = [](const fs::path& file) {
        std::ifstream in(file);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    const fs::path a = home / "a.txt", b = home / "b.txt", link = home / "link.txt",
                   moved = home / "moved.txt";
    // Each case builds its files with make, moves source to destination, compares the answer with
    // moves, and then lets check look at what is on disk.
    const struct {
        const char* what;
        std::function<void()> make;
        fs::path source, destination;
        bool moves;
        std::function<void()> check;
    } cases[] = {
        {"onto a hard link of itself",
         [&] {
             std::ofstream(a) << "photo";
             fs::create_hard_link(a, b);
         },
         a, b, true,
         [&] {
             EXPECT_FALSE(fs::exists(a));
             EXPECT_EQ(read(b), "photo");
             // POSIX rename does nothing and still reports success when both names are links to
             // the same file, so the old name would stay. The count falling from 2 to 1 shows that
             // it really went.
             EXPECT_EQ(fs::hard_link_count(b), 1u);
         }},
        {"a link",
         [&] {
             std::ofstream(a) << "photo";
             fs::create_symlink("a.txt", link);
         },
         link, moved, true,
         [&] {
             // symlink_status looks at the link itself; a plain exists would follow it and say
             // nothing about whether the old link name is gone.
             EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
             EXPECT_TRUE(fs::is_symlink(moved));
             EXPECT_EQ(fs::read_symlink(moved), "a.txt");
             EXPECT_EQ(read(a), "photo");
         }},
        {"onto itself", [&] { std::ofstream(a) << "photo"; }, a, a, false,
         [&] { EXPECT_EQ(read(a), "photo"); }},
        {"a link onto the file it leads to",
         [&] {
             std::ofstream(a) << "photo";
             fs::create_symlink("a.txt", link);
         },
         link, a, false,
         [&] {
             EXPECT_TRUE(fs::is_symlink(link));
             // Had the link replaced the file, a.txt would be a link to its own name and the
             // photo's content would be lost.
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(a)));
             EXPECT_EQ(read(a), "photo");
         }},
        {"a file onto a link to itself",
         [&] {
             std::ofstream(a) << "photo";
             fs::create_symlink("a.txt", link);
         },
         a, link, false,
         [&] {
             EXPECT_TRUE(fs::is_symlink(link));
             EXPECT_EQ(read(a), "photo");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share these four names, so each starts without them. fs::remove takes a link
        // away without touching its target and accepts a missing name.
        for (const fs::path& name : {a, b, link, moved})
            fs::remove(name);
        c.make();
        EXPECT_EQ(FileUtils::moveFile(c.source.string(), c.destination.string()), c.moves);
        c.check();
    }
}

// A unit is left only when its limit is passed: 1000 stays in bytes and 1001 becomes 1.0kB, just
// as 1000000 is still 1000.0kB. The rounded form drops the decimal, so 1500 gives 2kB.
TEST(Formatter, WritesDecimalUnits) {
    EXPECT_EQ(Formatter::byteSize(1000), "1000B");
    EXPECT_EQ(Formatter::byteSize(1001), "1.0kB");
    EXPECT_EQ(Formatter::byteSize(1000000), "1000.0kB");
    EXPECT_EQ(Formatter::byteSize(1000001), "1.0MB");
    EXPECT_EQ(Formatter::byteSize(1500000000), "1.5GB");
    EXPECT_EQ(Formatter::byteSizeRounded(1500), "2kB");
    EXPECT_EQ(Formatter::byteSizeRounded(999), "999B");
}

}  // namespace
