// A file that replaces another on a full disk: the write fails, the person
// is told so, and the file that was there stays whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "FileOffer.h"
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

/// Save as, from the offer of an exported file, onto `target`; what the
/// person is told. With `full` the disk is full for the copy.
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
    }
    const auto shown = toasts.visible();
    return shown.empty() ? std::string() : shown.back();
}

/// A site where a file replaces another: the files there before (each must
/// be as it was after the failure, and nothing beside them), what the site
/// does on a full disk, and the start of what the person is told.
struct Site {
    const char* what;
    std::map<std::string, std::string> before;
    std::function<std::string(const fs::path& folder)> replace;
    const char* told;
};

TEST_F(ReplaceOnFullDisk, TheOldFileStaysWholeAndTheFailureIsTold) {
    if (!FileSizeLimit(32 * 1024).active())
        ORVANTA_SKIP() << "no file-size limit can be set here";
    const std::string exported(100000, 'n');
    const Site sites[] = {
        {"Save as onto an existing file",
         {{"marks.gpx", exported}, {"copy.gpx", "old"}},
         [](const fs::path& folder) { return saveAs(folder / "marks.gpx", folder / "copy.gpx", true); },
         "Not saved: cannot write "},
        {"the favourites brought back from their backup",
         {{"favorites.plist.bak", std::string(100000, 'f')}},
         [](const fs::path& folder) {
             MarksFiles engine(folder);
             InfoPageModel page(engine, InfoPageModel::Content::About, "1");
             const FileSizeLimit full(32 * 1024);
             page.deleteLocalMarks();
             return std::string();
         },
         ""},
        {"a file moved over another",
         {{"new.json", std::string(100000, 'm')}, {"moved.json", "old"}},
         [](const fs::path& folder) {
             const FileSizeLimit full(32 * 1024);
             return FileUtils::moveFile((folder / "new.json").string(), (folder / "moved.json").string())
                        ? std::string("moved")
                        : std::string("not moved");
         },
         "not moved"},
    };
    for (const Site& site : sites) {
        std::set<std::string> files;
        for (const auto& [name, bytes] : site.before) {
            writeFile(folder / name, bytes);
            files.insert(name);
        }
        const std::string told = site.replace(folder);
        EXPECT_EQ(told.rfind(site.told, 0), 0u) << site.what << ": " << told;
        for (const auto& [name, bytes] : site.before)
            EXPECT_TRUE(readFile(folder / name) == bytes) << site.what << ": " << name << " changed";
        // Nothing cut off is left beside them.
        EXPECT_EQ(names(), files) << site.what;
        for (const auto& name : files)
            fs::remove(folder / name);
    }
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

}  // namespace
