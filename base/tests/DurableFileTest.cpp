// Replacing a file durably: the new bytes whole, or the old file whole and
// nothing left beside it.

#include "base/DurableFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "testsupport/FileSizeLimit.h"

namespace fs = std::filesystem;

class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "durablefile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    /// The names in the folder, sub-folders included.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            out.insert(entry.path().lexically_relative(dir_).string());
        return out;
    }

    fs::path dir_;
};

namespace {

TEST_F(DurableFileTest, WritesNewAndReplacesOldFilesWhole) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const struct {
        const char* what;
        const char* name;
        const char* old;  // nullptr: no file before
        std::string bytes;
        DurableWriteOptions options;
        mode_t mode;
    } cases[] = {
        {"new file", "new.bin", nullptr, "abc", {}, 0666 & ~mask},
        {"longer than the old", "grow.bin", "a", std::string(100000, 'x'), {}, 0666 & ~mask},
        {"shorter than the old", "shrink.bin", "an older and longer file", "a", {}, 0666 & ~mask},
        {"empty", "empty.bin", "old", "", {}, 0666 & ~mask},
        {"owner only", "secret", "old", "token\n", {true, false}, 0600},
        {"missing folders made", "one/two/deep.json", nullptr, "{}", {false, true}, 0666 & ~mask},
    };
    for (const auto& c : cases) {
        if (c.old)
            write(path(c.name), c.old);
        std::string error;
        EXPECT_TRUE(writeFileDurably(path(c.name), c.bytes, &error, c.options)) << c.what << ": " << error;
        EXPECT_EQ(read(path(c.name)), c.bytes) << c.what;
        struct stat info {};
        ASSERT_EQ(::stat(path(c.name).c_str(), &info), 0) << c.what;
        EXPECT_EQ(info.st_mode & 0777, c.mode) << c.what;
    }
    // Nothing but the files themselves is left.
    EXPECT_EQ(names(), (std::set<std::string>{"new.bin", "grow.bin", "shrink.bin", "empty.bin", "secret",
                                              "one", "one/two", "one/two/deep.json"}));
}

TEST_F(DurableFileTest, AFailedWriteLeavesTheOldFileWholeAndNothingBeside) {
    const std::string big(4096, 'n');
    const struct {
        const char* what;
        const char* name;
        std::function<bool(const std::string& target, std::string& error)> replace;
        const char* reason;
    } cases[] = {
        {"disk full", "full.json",
         [&](const std::string& target, std::string& error) {
             const FileSizeLimit full(64);
             return !full.active() || writeFileDurably(target, big, &error);
         },
         "cannot write"},
        {"disk full while a library writes", "library.jpg",
         [&](const std::string& target, std::string& error) {
             const FileSizeLimit full(64);
             return !full.active() ||
                    writeFileDurablyWith(target, [&](const std::string& temporary) {
                        std::ofstream out(temporary, std::ios::binary);
                        out << big;
                        out.flush();
                        return static_cast<bool>(out);
                    }, &error);
         },
         "cannot write"},
        {"disk full while a file is copied", "copy.gpx",
         [&](const std::string& target, std::string& error) {
             write(target + ".source", std::string(200000, 'c'));
             const FileSizeLimit full(64);
             const bool copied = !full.active() || copyFileDurably(target + ".source", target, &error);
             fs::remove(target + ".source");
             return copied;
         },
         "cannot write"},
        {"the library refuses", "refused.jpg",
         [](const std::string& target, std::string& error) {
             return writeFileDurablyWith(target, [](const std::string& temporary) {
                 write(temporary, "half a pic");
                 return false;
             }, &error);
         },
         "cannot write"},
    };
    for (const auto& c : cases) {
        write(path(c.name), "old");
        std::string error;
        EXPECT_FALSE(c.replace(path(c.name), error)) << c.what;
        EXPECT_EQ(read(path(c.name)), "old") << c.what;
        EXPECT_EQ(error.rfind(std::string(c.reason) + " " + path(c.name) + ": ", 0), 0u)
            << c.what << ": " << error;
        EXPECT_EQ(names(), (std::set<std::string>{c.name})) << c.what;
        fs::remove(path(c.name));
    }
}

TEST_F(DurableFileTest, CopiesReplaceTheTargetWholeAndAnUnreadableSourceChangesNothing) {
    // Larger than one piece of the copy, and not a multiple of it.
    std::string photo(300007, '\0');
    for (std::size_t i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<char>(i * 7919 % 251);
    write(path("photo.jpg"), photo);
    write(path("copy.jpg"), "old");
    std::string error;
    ASSERT_TRUE(copyFileDurably(path("photo.jpg"), path("copy.jpg"), &error)) << error;
    EXPECT_EQ(read(path("copy.jpg")), photo);
    ASSERT_TRUE(copyFileDurably(path("photo.jpg"), path("fresh.jpg"), &error, {true, false})) << error;
    EXPECT_EQ(read(path("fresh.jpg")), photo);

    fs::create_directory(path("folder"));
    const struct {
        const char* what;
        std::string source;
        std::string reason;
    } refused[] = {
        {"missing", path("missing.jpg"), "No such file or directory"},
        {"a folder", path("folder"), "Is a directory"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(copyFileDurably(c.source, path("copy.jpg"), &error)) << c.what;
        EXPECT_EQ(error, "cannot read " + c.source + ": " + c.reason) << c.what;
        EXPECT_EQ(read(path("copy.jpg")), photo) << c.what;
    }
    EXPECT_EQ(names(), (std::set<std::string>{"photo.jpg", "copy.jpg", "fresh.jpg", "folder"}));
}

TEST_F(DurableFileTest, OnlyRegularFilesAreReplaced) {
    fs::create_directory(path("folder"));
    std::string error;
    EXPECT_FALSE(writeFileDurably(path("folder"), "x", &error));
    EXPECT_TRUE(fs::is_directory(path("folder")));
    EXPECT_EQ(error.rfind("cannot replace", 0), 0u) << error;
    // A device stays a device: nothing is even created beside it.
    EXPECT_FALSE(writeFileDurably("/dev/null", "x", &error));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A missing folder, and no name at all.
    EXPECT_FALSE(writeFileDurably(path("missing/x.bin"), "x", &error));
    EXPECT_EQ(error, "cannot create a file beside " + path("missing/x.bin") + ": No such file or directory");
    EXPECT_FALSE(writeFileDurably("", "x", &error));
    EXPECT_FALSE(writeFileDurably(path("") + "/", "x", &error));
    EXPECT_EQ(names(), (std::set<std::string>{"folder"}));
}

TEST_F(DurableFileTest, NothingAlreadyBesideTheFileIsFollowedOrOverwritten) {
    // Links at the names a fixed-name writer would use point at a file the
    // writer must never touch.
    write(path("victim"), "victim");
    for (const char* suffix : {".part", ".tmp", ".new", ".download"})
        fs::create_symlink(path("victim"), path(std::string("target") + suffix));
    ASSERT_TRUE(writeFileDurably(path("target"), "new"));
    EXPECT_EQ(read(path("target")), "new");
    EXPECT_EQ(read(path("victim")), "victim");
    EXPECT_EQ(names().size(), 6u);
}

}  // namespace
