// Replacing a file durably: the new bytes whole, or the old file whole and
// nothing left beside it.

#include "base/DurableFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "testsupport/FileSizeLimit.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

// Gives each test a fresh folder of its own. The tests compare names() with the exact set of files
// they expect, which is how a temporary file left behind by a write, copy or move comes to light.
class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "durablefile-XXXXXX").string();
        // mkdtemp puts the unique name into the pattern's own characters, so it needs writable
        // storage, and dir_ can be taken from the string only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::string& file, const std::string& text) {
        // The unnamed stream is closed at the end of this statement, so the bytes have left its
        // buffer before the caller goes on.
        std::ofstream(file, std::ios::binary) << text;
    }
    /// The names in the folder, sub-folders included.
    std::set<std::string> names() const {
        std::set<std::string> out;
        // The iterator lists a link to a folder by its own name but does not descend into it, so
        // files behind such a link are not listed twice.
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            out.insert(entry.path().lexically_relative(dir_).string());
        return out;
    }

    fs::path dir_;
};

namespace {

// Covers the mode a written file ends up with: a new file follows the umask, a replaced one keeps
// its old mode, and the owner-only option overrides both with 0600.
TEST_F(DurableFileTest, WritesNewAndReplacesOldFilesWhole) {
    // The umask can only be read by setting it, so it is changed for a moment and put back by the
    // next line. With a mask of 022 the expected 0666 & ~mask is 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const struct {
        const char* what;
        const char* name;
        const char* old;  // nullptr: no file before
        mode_t oldMode;   // 0: as created
        std::string bytes;
        // In the braces below, the first flag asks for an owner-only file and the second for
        // missing folders to be made.
        DurableWriteOptions options;
        mode_t mode;
    } cases[] = {
        {"new file", "new.bin", nullptr, 0, "abc", {}, 0666 & ~mask},
        {"longer than the old", "grow.bin", "a", 0, std::string(100000, 'x'), {}, 0666 & ~mask},
        {"shorter than the old", "shrink.bin", "an older and longer file", 0, "a", {}, 0666 & ~mask},
        {"empty", "empty.bin", "old", 0, "", {}, 0666 & ~mask},
        {"owner only", "secret", "old", 0, "token\n", {true, false}, 0600},
        {"owner only over a shared file", "shared", "old", 0664, "token\n", {true, false}, 0600},
        {"a private file stays private", "private.gpx", "old", 0600, "new", {}, 0600},
        {"the replaced file's mode stays", "script", "old", 0750, "new", {}, 0750},
        {"missing folders made", "one/two/deep.json", nullptr, 0, "{}", {false, true}, 0666 & ~mask},
    };
    for (const auto& c : cases) {
        if (c.old)
            write(path(c.name), c.old);
        // Set explicitly after the file is made, because the umask does not touch permissions set
        // this way: 0664 would otherwise lose its group write bit under a mask of 022.
        if (c.oldMode)
            fs::permissions(path(c.name), static_cast<fs::perms>(c.oldMode));
        std::string error;
        EXPECT_TRUE(writeFileDurably(path(c.name), c.bytes, &error, c.options)) << c.what << ": " << error;
        EXPECT_EQ(read(path(c.name)), c.bytes) << c.what;
        struct stat info {};
        // read() cannot tell an empty file from a missing one, so for the empty case this is what
        // shows that the file exists.
        ASSERT_EQ(::stat(path(c.name).c_str(), &info), 0) << c.what;
        // st_mode also carries the file type; the mask leaves the permission bits, so 0100600
        // compares as 0600.
        EXPECT_EQ(info.st_mode & 0777, c.mode) << c.what;
    }
    // Nothing but the files themselves is left.
    EXPECT_EQ(names(), (std::set<std::string>{"new.bin", "grow.bin", "shrink.bin", "empty.bin", "secret",
                                              "shared", "private.gpx", "script", "one", "one/two",
                                              "one/two/deep.json"}));
}

// Makes each way of writing fail part-way, then checks the three promises: the old bytes are
// intact, the message begins with the reason and the target's path, and the target is alone in the
// folder.
TEST_F(DurableFileTest, AFailedWriteLeavesTheOldFileWholeAndNothingBeside) {
    // Far above the limit of 64 used below, while the three bytes of "old" are well under it.
    const std::string big(4096, 'n');
    const struct {
        const char* what;
        const char* name;
        std::function<bool(const std::string& target, std::string& error)> replace;
        const char* reason;
    } cases[] = {
        {"disk full", "full.json",
         [&](const std::string& target, std::string& error) {
             // The limit is a local of the lambda, so it is gone before the checks and the next
             // case write files of their own.
             const FileSizeLimit full(64);
             // Where the limit cannot be set this returns true, and the EXPECT_FALSE below then
             // fails the case instead of letting it pass untested.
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
                        // Without the flush the bytes could still wait in the stream's buffer, and
                        // the state returned below would report success before the limit was met.
                        out.flush();
                        return static_cast<bool>(out);
                    }, &error);
         },
         "cannot write"},
        {"disk full while a file is copied", "copy.gpx",
         [&](const std::string& target, std::string& error) {
             // Written before the limit is set, since 200000 bytes would run into it themselves
             // and the copy would have no full source to read.
             write(target + ".source", std::string(200000, 'c'));
             const FileSizeLimit full(64);
             const bool copied = !full.active() || copyFileDurably(target + ".source", target, &error);
             // The source lies beside the target, so it has to go before the folder is checked to
             // hold the target alone.
             fs::remove(target + ".source");
             return copied;
         },
         "cannot write"},
        {"the library refuses", "refused.jpg",
         [](const std::string& target, std::string& error) {
             return writeFileDurablyWith(target, [](const std::string& temporary) {
                 // Leaves a partly written temporary file behind on purpose: when the callback
                 // returns false, the writer must remove it and still report an error.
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
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix. What follows the colon differs between the cases and is left open.
        EXPECT_EQ(error.rfind(std::string(c.reason) + " " + path(c.name) + ": ", 0), 0u)
            << c.what << ": " << error;
        EXPECT_EQ(names(), (std::set<std::string>{c.name})) << c.what;
        fs::remove(path(c.name));
    }
}

TEST_F(DurableFileTest, CopiesReplaceTheTargetWholeAndAnUnreadableSourceChangesNothing) {
    // Larger than one piece of the copy, and not a multiple of it.
    std::string photo(300007, '\0');
    // The values repeat only every 251 bytes, starting 0, 138, 25. As 251 is an odd prime, a piece
    // of a power-of-two size that was dropped, doubled or misplaced would change the bytes that
    // are read back.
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
    // The target already holds the photo from the copy above, so a refused copy that emptied or
    // replaced it would show. The message names the source, as that is the side that failed.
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
    // The option to make missing folders is off by default, so the write stops at the first file
    // it tries to create.
    EXPECT_EQ(error, "cannot create a file beside " + path("missing/x.bin") + ": No such file or directory");
    EXPECT_FALSE(writeFileDurably("", "x", &error));
    // path("") already ends in a slash, so this path ends in two and has no file name after them.
    EXPECT_FALSE(writeFileDurably(path("") + "/", "x", &error));
    // Shows that none of the refused writes made the folder "missing" or left a temporary file.
    EXPECT_EQ(names(), (std::set<std::string>{"folder"}));
}

TEST_F(DurableFileTest, NothingAlreadyBesideTheFileIsFollowedOrOverwritten) {
    // Links at the names a fixed-name writer would use point at a file the
    // writer must never touch.
    write(path("victim"), "victim");
    // A writer that opened one of these names would follow the link and overwrite the victim,
    // whose bytes are checked below.
    for (const char* suffix : {".part", ".tmp", ".new", ".download"})
        fs::create_symlink(path("victim"), path(std::string("target") + suffix));
    ASSERT_TRUE(writeFileDurably(path("target"), "new"));
    EXPECT_EQ(read(path("target")), "new");
    EXPECT_EQ(read(path("victim")), "victim");
    // The victim, the target and the four links.
    EXPECT_EQ(names().size(), 6u);
}

// The cases run one after another on the same real file, each with bytes of its own, so a write
// that did nothing would leave the earlier text and fail.
TEST_F(DurableFileTest, ALinkIsWrittenThroughAndStays) {
    fs::create_directory(path("real"));
    write(path("real/marks.gpx"), "old");
    // Mode 0600 differs from what a new file gets under a usual umask, so a replacement that did
    // not carry the mode over would be noticed.
    fs::permissions(path("real/marks.gpx"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/marks.gpx", path("link.gpx"));  // relative, as people make them
    // An absolute link to a relative one. The relative text has to be resolved from the folder the
    // link lies in, not from the working directory.
    fs::create_symlink(path("link.gpx"), path("link-to-link.gpx"));
    write(path("photo.jpg"), "photo");
    const struct {
        const char* what;
        std::function<bool(std::string& error)> write;
        const char* bytes;
    } cases[] = {
        {"written", [&](std::string& error) { return writeFileDurably(path("link.gpx"), "new", &error); }, "new"},
        {"copied", [&](std::string& error) { return copyFileDurably(path("photo.jpg"), path("link.gpx"), &error); },
         "photo"},
        {"through two links",
         [&](std::string& error) { return writeFileDurably(path("link-to-link.gpx"), "twice", &error); }, "twice"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(c.write(error)) << c.what << ": " << error;
        EXPECT_EQ(read(path("real/marks.gpx")), c.bytes) << c.what;
        EXPECT_TRUE(fs::is_symlink(path("link.gpx"))) << c.what;
        // Compares the link's own text, so a link made anew with an absolute path would fail too.
        EXPECT_EQ(fs::read_symlink(path("link.gpx")), "real/marks.gpx") << c.what;
        EXPECT_EQ(fs::status(path("real/marks.gpx")).permissions(), fs::perms::owner_read | fs::perms::owner_write)
            << c.what;
    }
    // A link that leads to nothing, or to a folder, is refused with the reason.
    fs::create_symlink("real/gone.gpx", path("dangling.gpx"));
    fs::create_symlink("real", path("folder-link"));
    std::string error;
    EXPECT_FALSE(writeFileDurably(path("dangling.gpx"), "x", &error));
    EXPECT_EQ(error, "cannot write through the link " + path("dangling.gpx") + ": No such file or directory");
    EXPECT_FALSE(writeFileDurably(path("folder-link"), "x", &error));
    EXPECT_EQ(error, "cannot replace " + path("folder-link") + ": Is a directory");
    EXPECT_EQ(names(), (std::set<std::string>{"real", "real/marks.gpx", "link.gpx", "link-to-link.gpx",
                                              "photo.jpg", "dangling.gpx", "folder-link"}));
}

/// A folder on another file system than the test's own, where this machine
/// has one (/dev/shm is a memory file system nearly everywhere); else a
/// folder beside, where the move is a rename and the outcome the same.
fs::path otherFileSystem(const fs::path& here) {
    struct stat a {}, b {};
    // Different device numbers mean different file systems. A rename between them fails, so a move
    // has to copy the file and remove the source.
    if (::stat("/dev/shm", &a) == 0 && ::stat(here.c_str(), &b) == 0 && a.st_dev != b.st_dev &&
        ::access("/dev/shm", W_OK) == 0) {
        // This folder lies outside dir_, where TearDown does not reach, so the caller must remove
        // it.
        std::string pattern = "/dev/shm/durablefile-XXXXXX";
        if (::mkdtemp(pattern.data()))
            return pattern;
    }
    const fs::path beside = here / "beside";
    fs::create_directory(beside);
    return beside;
}

// A move carries the source's mode and time along, unlike a write, which keeps the mode of the
// file it replaces. The source is therefore 0600 and the old target 0644.
TEST_F(DurableFileTest, AMovedFileKeepsItsModeAndTimes) {
    const fs::path elsewhere = otherFileSystem(dir_);
    const struct {
        const char* what;
        fs::path folder;
    } cases[] = {{"within one file system", dir_}, {"to another file system", elsewhere}};
    for (const auto& c : cases) {
        const std::string source = path("private.json"), target = (c.folder / "moved.json").string();
        write(source, "marks");
        write(target, "old");
        ::chmod(source.c_str(), 0600);
        ::chmod(target.c_str(), 0644);
        // A time long past, which a file created during the test could not have by chance.
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09
        ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
        std::string error;
        ASSERT_TRUE(moveFileDurably(source, target, &error)) << c.what << ": " << error;
        EXPECT_EQ(error, "") << c.what;
        EXPECT_FALSE(fs::exists(source)) << c.what;
        EXPECT_EQ(read(target), "marks") << c.what;
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0) << c.what;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.what;
        EXPECT_EQ(info.st_mtim.tv_sec, 1000000000) << c.what;
        fs::remove(target);
    }
    // Has to come before the listing, because the folder may be the fallback inside dir_ and would
    // then be counted.
    fs::remove_all(elsewhere);
    EXPECT_EQ(names(), (std::set<std::string>{})) << "nothing left beside";
}

// A link is moved as the link, on one file system and across two: the same
// text leads where it led, and the file it leads to stays.
TEST_F(DurableFileTest, ALinkIsMovedAsTheLink) {
    const fs::path elsewhere = otherFileSystem(dir_);
    write(path("photo.jpg"), "pixels");
    for (const fs::path& folder : {dir_, elsewhere}) {
        // The link's text is absolute, so it leads to the same photo from whichever folder the
        // link ends up in.
        fs::create_symlink(path("photo.jpg"), path("link.jpg"));
        const std::string target = (folder / "moved.jpg").string();
        // An ordinary file waits at the target, so the move has to replace it with the link.
        write(target, "old");
        std::string error;
        ASSERT_TRUE(moveFileDurably(path("link.jpg"), target, &error)) << folder << ": " << error;
        EXPECT_EQ(error, "") << folder;
        // symlink_status looks at the link itself, so a link left behind would be found even if
        // the file it leads to were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path("link.jpg")))) << folder;
        EXPECT_TRUE(fs::is_symlink(target)) << folder;
        EXPECT_EQ(fs::read_symlink(target), path("photo.jpg")) << folder;
        EXPECT_EQ(read(path("photo.jpg")), "pixels") << folder;
        fs::remove(target);
    }
    fs::remove_all(elsewhere);
    EXPECT_EQ(names(), (std::set<std::string>{"photo.jpg"})) << "nothing left beside";
}

// A file replaced by a write, a copy or a move keeps the owner and group it
// had (a moved file its own), where the program may set them: as root here.
TEST_F(DurableFileTest, AReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0)
        ORVANTA_SKIP_MACHINE() << "only root may give a file to another user";
    const fs::path elsewhere = otherFileSystem(dir_);
    const auto owner = [](const std::string& file) {
        struct stat info {};
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // lambda has to return one.
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return std::make_pair(info.st_uid, info.st_gid);
    };
    // The ids differ from each other and from root's 0, so the result tells whether the owner came
    // from the old target, from the source or from the running program.
    const std::pair<uid_t, gid_t> theirs{4321, 4322}, moved{4331, 4332};
    const std::string target = path("shared.gpx"), source = path("source.gpx");
    const std::string across = (elsewhere / "moved.gpx").string();
    // A write and a copy are expected to keep the target's owner, while a move brings the
    // source's.
    const struct {
        const char* what;
        std::function<bool(std::string*)> replace;
        std::string file;
        std::pair<uid_t, gid_t> owner;
    } cases[] = {
        {"write", [&](std::string* e) { return writeFileDurably(target, "new", e); }, target,
         theirs},
        {"copy", [&](std::string* e) { return copyFileDurably(source, target, e); }, target,
         theirs},
        {"move across file systems",
         [&](std::string* e) { return moveFileDurably(source, across, e); }, across, moved},
    };
    for (const auto& c : cases) {
        write(c.file, "old");
        ASSERT_EQ(::chown(c.file.c_str(), theirs.first, theirs.second), 0);
        // Written again in each round, so its owner is set again too: a source made anew would
        // belong to root.
        write(source, "new");
        ASSERT_EQ(::chown(source.c_str(), moved.first, moved.second), 0);
        std::string error;
        ASSERT_TRUE(c.replace(&error)) << c.what << ": " << error;
        EXPECT_EQ(read(c.file), "new") << c.what;
        EXPECT_EQ(owner(c.file), c.owner) << c.what;
    }
    fs::remove_all(elsewhere);
}

TEST_F(DurableFileTest, AMoveWithinOneFileSystemNeedsNoRoomAndFollowsALink) {
    write(path("new.json"), std::string(100000, 'm'));
    write(path("real.json"), "old");
    fs::create_symlink("real.json", path("link.json"));
    std::string error;
    {
        // 100000 bytes are far over this limit, so a move that copied them would fail, while a
        // rename writes no file data. The block ends the limit before the later steps write again.
        const FileSizeLimit full(16);  // a full disk, where a limit can be set
        EXPECT_TRUE(moveFileDurably(path("new.json"), path("link.json"), &error)) << error;
    }
    // The bytes arrive in the file the link leads to, and the link stays. This differs from a link
    // given as the source, which is moved itself.
    EXPECT_EQ(read(path("real.json")), std::string(100000, 'm'));
    EXPECT_TRUE(fs::is_symlink(path("link.json")));
    // A folder is not replaced, and a missing source is said.
    fs::create_directory(path("folder"));
    write(path("a"), "a");
    EXPECT_FALSE(moveFileDurably(path("a"), path("folder"), &error));
    EXPECT_EQ(error, "cannot replace " + path("folder") + ": Is a directory");
    EXPECT_FALSE(moveFileDurably(path("missing"), path("b"), &error));
    EXPECT_EQ(error, "cannot move " + path("missing") + ": No such file or directory");
    // The refused move left "a" in place, the missing source made no "b", and "new.json" is gone
    // because its move succeeded.
    EXPECT_EQ(names(), (std::set<std::string>{"real.json", "link.json", "folder", "a"}));
}

}  // namespace
