// A file that replaces another from the window. On a full disk the write
// fails, the person is told so, and the file that was there stays whole.
// Save as asks first, in the person's language; a replaced file keeps its
// permissions, and a link there stays and leads to the copy.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "FileOffer.h"
#include "base/BuildTree.h"
#include "screens/InfoPageModel.h"
#include "shell/FileUtils.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/Settings.h"
#include "shell/UserDefaults.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

/// The info page's engine over a folder with a marks database and an
/// earlier favourites backup to bring back.
class MarksFiles : public InfoPageEngine {
public:
    explicit MarksFiles(fs::path folder) : folder_(std::move(folder)) {}
    Settings* settings() override { return &settings_; }
    void storeLogSetting(bool) override {}
    bool debugMode() override { return true; }
    std::string markFilename() override { return (folder_ / "marks.sqlite").string(); }
    void withMarksStoreClosed(const std::function<void()>& work) override { work(); }
    std::string favoritesFile() override { return (folder_ / "favorites.plist").string(); }
    void logInfo(const std::string&) override {}
    void logDebug(const std::string&) override {}

private:
    fs::path folder_;
    UserDefaults defaults_;
    Settings settings_{defaults_, true};
};

class ReplaceOnFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(testing::TempDir()) / ("replace-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.insert(entry.path().filename().string());
        return out;
    }

    fs::path folder;
};

/// Save as, from the offer of an exported file, onto `target`, replacing a
/// file there when asked to; what the person is told. With `full` the disk
/// is full for the copy.
std::string saveAs(const fs::path& exported, const fs::path& target, bool full) {
    AlertCenter alerts;
    Toasts toasts;
    const LocalizedStrings strings;
    FileOffer offer(alerts, toasts, strings, {});
    offer.offer(exported.string());
    EXPECT_TRUE(alerts.choose(0));  // "Save as"
    if (!alerts.front() || !alerts.front()->textField)
        return "no file name asked";
    alerts.front()->textField = target.string();
    {
        const FileSizeLimit limit(full ? 32 * 1024 : RLIM_INFINITY);
        EXPECT_TRUE(alerts.choose(1));  // "Save"
        if (alerts.front() && alerts.front()->title == "Replace " + target.filename().string() + "?") {
            EXPECT_TRUE(alerts.choose(1));  // "Replace"
        }
    }
    const auto shown = toasts.visible();
    return shown.empty() ? std::string() : shown.back();
}

TEST_F(ReplaceOnFullDisk, SaveAsLeavesTheOldFileWholeAndTellsTheFailure) {
    if (!FileSizeLimit(32 * 1024).active())
        ORVANTA_SKIP() << "no file-size limit can be set here";
    writeFile(folder / "marks.gpx", std::string(100000, 'n'));
    writeFile(folder / "copy.gpx", "old");
    const std::string told = saveAs(folder / "marks.gpx", folder / "copy.gpx", true);
    EXPECT_EQ(told.rfind("Not saved: cannot write ", 0), 0u) << told;
    EXPECT_EQ(readFile(folder / "copy.gpx"), "old");
    // Nothing cut off is left beside them.
    EXPECT_EQ(names(), (std::set<std::string>{"marks.gpx", "copy.gpx"}));
}

TEST_F(ReplaceOnFullDisk, TheFavouritesBroughtBackNeedNoRoom) {
    // Their backup is renamed, not copied: a full disk does not stop it.
    writeFile(folder / "favorites.plist.bak", std::string(100000, 'f'));
    MarksFiles engine(folder);
    InfoPageModel page(engine, InfoPageModel::Content::About, "1");
    {
        const FileSizeLimit full(32 * 1024);
        page.deleteLocalMarks();
    }
    EXPECT_EQ(readFile(folder / "favorites.plist"), std::string(100000, 'f'));
    EXPECT_EQ(names(), (std::set<std::string>{"favorites.plist"}));
}

TEST_F(ReplaceOnFullDisk, WithRoomTheFilesAreReplacedWhole) {
    writeFile(folder / "marks.gpx", std::string(100000, 'n'));
    writeFile(folder / "copy.gpx", "old");
    EXPECT_EQ(saveAs(folder / "marks.gpx", folder / "copy.gpx", false),
              "Saved as " + (folder / "copy.gpx").string());
    EXPECT_EQ(readFile(folder / "copy.gpx"), std::string(100000, 'n'));

    writeFile(folder / "favorites.plist.bak", "favourites");
    MarksFiles engine(folder);
    InfoPageModel(engine, InfoPageModel::Content::About, "1").deleteLocalMarks();
    EXPECT_EQ(readFile(folder / "favorites.plist"), "favourites");
    EXPECT_EQ(names(), (std::set<std::string>{"marks.gpx", "copy.gpx", "favorites.plist"}));
}

class SaveAsReplace : public ReplaceOnFullDisk {
protected:
    void SetUp() override {
        ReplaceOnFullDisk::SetUp();
        writeFile(folder / "marks.gpx", "exported");
    }

    /// Save as of the exported file onto `target`, up to the moment the
    /// name is confirmed; what the window shows next.
    void saveAs(const fs::path& target) {
        offer.offer((folder / "marks.gpx").string());
        ASSERT_TRUE(alerts.choose(0));  // "Save as"
        ASSERT_TRUE(alerts.front() && alerts.front()->textField);
        alerts.front()->textField = target.string();
        ASSERT_TRUE(alerts.confirm());  // Enter: "Save"
    }
    /// The front alert's title, message and buttons.
    std::vector<std::string> question() const {
        if (!alerts.front())
            return {};
        std::vector<std::string> out{alerts.front()->title, alerts.front()->message};
        for (const auto& action : alerts.front()->actions)
            out.push_back(action.title);
        return out;
    }
    std::string toast() const {
        const auto shown = toasts.visible();
        return shown.empty() ? std::string() : shown.back();
    }

    AlertCenter alerts;
    Toasts toasts;
    LocalizedStrings strings;
    FileOffer offer{alerts, toasts, strings, {}};
};

TEST_F(SaveAsReplace, AskedFirstInEnglishAndGerman) {
    writeFile(folder / "copy.gpx", "old");
    const struct {
        const char* language;
        std::vector<std::string> question;
    } cases[] = {
        {"en",
         {"Replace copy.gpx?",
          "A file with this name already exists in " + folder.string() + ". Replacing it overwrites its contents.",
          "Cancel", "Replace"}},
        {"de",
         {"copy.gpx ersetzen?",
          "Im Ordner " + folder.string() +
              " gibt es schon eine Datei mit diesem Namen. Beim Ersetzen wird ihr Inhalt überschrieben.",
          "Abbrechen", "Ersetzen"}},
    };
    for (const auto& c : cases) {
        strings = LocalizedStrings::load(
            (fs::path(buildtree::sourceDir()) / "data" / "locales").string(), c.language);
        saveAs(folder / "copy.gpx");
        EXPECT_EQ(question(), c.question) << c.language;
        // Enter does not replace; Escape keeps the file and says nothing.
        EXPECT_FALSE(alerts.confirm()) << c.language;
        EXPECT_TRUE(alerts.cancel()) << c.language;
        EXPECT_EQ(alerts.size(), 0u) << c.language;
        EXPECT_EQ(readFile(folder / "copy.gpx"), "old") << c.language;
        EXPECT_EQ(toast(), "") << c.language;
    }
}

TEST_F(SaveAsReplace, ANewNameIsSavedWithoutAQuestion) {
    saveAs(folder / "new.gpx");
    EXPECT_EQ(alerts.size(), 0u);
    EXPECT_EQ(readFile(folder / "new.gpx"), "exported");
    EXPECT_EQ(toast(), "Saved as " + (folder / "new.gpx").string());
}

TEST_F(SaveAsReplace, AReplacedPrivateFileStaysPrivateAndALinkLeadsToTheCopy) {
    fs::create_directory(folder / "private");
    writeFile(folder / "private" / "route.gpx", "old");
    fs::permissions(folder / "private" / "route.gpx", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("private/route.gpx", folder / "route-link.gpx");
    for (const char* name : {"private/route.gpx", "route-link.gpx"}) {
        writeFile(folder / "private" / "route.gpx", "old");
        saveAs(folder / name);
        ASSERT_EQ(alerts.size(), 1u) << name << ": not asked";
        ASSERT_TRUE(alerts.choose(1)) << name;  // "Replace"
        EXPECT_EQ(toast(), "Saved as " + (folder / name).string()) << name;
        EXPECT_EQ(readFile(folder / "private" / "route.gpx"), "exported") << name;
        EXPECT_EQ(fs::status(folder / "private" / "route.gpx").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
    EXPECT_TRUE(fs::is_symlink(folder / "route-link.gpx"));
}

// What no file can replace (a folder, a link to one, a link that leads
// nowhere, a device) is refused at once with why, in the person's language:
// no question first, nothing written.
TEST_F(SaveAsReplace, FoldersAndLinksLeadingNowhereAreRefusedAtOnce) {
    fs::create_directory(folder / "trips");
    fs::create_symlink("trips", folder / "trips-link");
    fs::create_symlink("private/gone.gpx", folder / "dangling.gpx");
    const struct {
        const char* language;
        const char* folder;
        const char* nowhere;
        const char* device;
        const char* prefix;
    } languages[] = {
        {"en", "it is a folder", "it is a link that leads nowhere", "it is no ordinary file",
         "Not saved: "},
        {"de", "es ist ein Ordner", "es ist eine Verknüpfung, die ins Leere führt",
         "es ist keine gewöhnliche Datei", "Nicht gespeichert: "},
    };
    for (const auto& l : languages) {
        strings = LocalizedStrings::load(
            (fs::path(buildtree::sourceDir()) / "data" / "locales").string(), l.language);
        const struct {
            fs::path target;
            const char* reason;
        } cases[] = {
            {folder / "trips", l.folder},
            {folder / "trips-link", l.folder},
            {folder / "dangling.gpx", l.nowhere},
            {"/dev/null", l.device},
        };
        for (const auto& c : cases) {
            saveAs(c.target);
            EXPECT_EQ(alerts.size(), 0u) << c.target << ": asked";
            EXPECT_EQ(toast(), l.prefix + c.target.string() + ": " + c.reason) << l.language;
            while (alerts.cancel()) {
            }
        }
    }
    EXPECT_FALSE(fs::exists(folder / "private" / "gone.gpx"));
    EXPECT_EQ(names(), (std::set<std::string>{"marks.gpx", "trips", "trips-link", "dangling.gpx"}));
    EXPECT_TRUE(fs::is_empty(folder / "trips"));
}

// A replaced file keeps its owner and group, where the program may set
// them (as root here: the file belongs to another user).
TEST_F(SaveAsReplace, AReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0)
        ORVANTA_SKIP_MACHINE() << "only root may give a file to another user";
    writeFile(folder / "shared.gpx", "old");
    ASSERT_EQ(::chown((folder / "shared.gpx").c_str(), 4321, 4322), 0);
    saveAs(folder / "shared.gpx");
    ASSERT_TRUE(alerts.choose(1));  // "Replace"
    EXPECT_EQ(toast(), "Saved as " + (folder / "shared.gpx").string());
    EXPECT_EQ(readFile(folder / "shared.gpx"), "exported");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "shared.gpx").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

}  // namespace
