/*
 * Tests the smaller screens and their helpers: the history list, the about and manual pages, the
 * manual's web address, one shipped text and the waiting controls. The two engine-backed models
 * get fakes that answer from plain fields and record what was asked of them. Tests change those
 * fields between calls, which also shows that a model asks its engine anew and does not keep the
 * first answer. The marks database test works on real files in a temporary folder and compares the
 * order of events with the files that are left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "base/BuildTree.h"
#include "screens/HistoryModel.h"
#include "screens/InfoPageModel.h"
#include "screens/OnlineManual.h"
#include "screens/WaitingControls.h"
#include "shell/RegisterLocalizations.h"
#include "shell/Settings.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

class FakeHistory : public HistoryEngine {
public:
    bool available() override { return present; }
    // The model has to stay below this count, since the access by index throws beyond it.
    int viewpointHistoryCount() override { return static_cast<int>(stored.size()); }
    shell::ViewPoint viewpointHistory(int index) override { return stored.at(static_cast<std::size_t>(index)); }
    void startLoadingViewpoint(const shell::ViewPoint& viewpoint) override { loaded.push_back(viewpoint); }
    void logInfo(const std::string& text) override { logs.push_back(text); }

    bool present = true;
    std::vector<shell::ViewPoint> stored, loaded;
    std::vector<std::string> logs;
};

// Entries differ only in name and latitude. The elevation values are filled in so that comparing
// whole viewpoints would also notice one that was lost.
shell::ViewPoint place(const std::string& name, double lat) {
    shell::ViewPoint viewpoint(name, 3, lat, 8.5);
    viewpoint.elevation = 1200;
    viewpoint.elevationOffset = 25;
    return viewpoint;
}

std::vector<std::string> names(const HistoryModel& model) {
    std::vector<std::string> out;
    for (const auto& viewpoint : model.history())
        out.push_back(viewpoint.name);
    return out;
}

}  // namespace

TEST(History, ListsTheLastStoredFirstAndIsEmptiedBeforeRefilling) {
    FakeHistory engine;
    int closed = 0;
    // The callback counts how often the list asks to be closed.
    HistoryModel model(engine, [&] { ++closed; });
    model.load();
    EXPECT_TRUE(model.history().empty());
    EXPECT_STREQ(HistoryModel::kTitle, "History");
    // Stored in the order A, B, C; the list has to turn them round.
    engine.stored = {place("A", 46.1), place("B", 46.2), place("C", 46.3)};
    model.load();
    EXPECT_EQ(names(model), (std::vector<std::string>{"C", "B", "A"}));
    // Shown again: the same three, not six.
    model.load();
    EXPECT_EQ(names(model), (std::vector<std::string>{"C", "B", "A"}));
    // Choosing closes the list and loads exactly that entry.
    model.select(1);
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(engine.loaded.size(), 1u);
    // Compares the whole viewpoint and not just its name, so elevation and offset have to arrive
    // as well.
    EXPECT_EQ(engine.loaded[0], place("B", 46.2));
    EXPECT_EQ(engine.logs.back(), "app: selected " + place("B", 46.2).description());
    // The list has entries 0 to 2, so 3 is one past the end: nothing more is loaded.
    model.select(3);
    EXPECT_EQ(engine.loaded.size(), 1u);
    // Loading without an engine empties the list too, so entries of an earlier load do not linger.
    engine.present = false;
    model.load();
    EXPECT_TRUE(model.history().empty());
}

namespace {

class FakeInfo : public InfoPageEngine {
public:
    // The settings are built from the defaults, so that member has to be declared first: members
    // are constructed in the order of their declaration.
    FakeInfo() : stored(defaults, true) {}
    // A null pointer is how the page learns that the panorama is not there.
    Settings* settings() override { return present ? &stored : nullptr; }
    void storeLogSetting(bool on) override { defaults.setBool("settings.writelogfile", on); }
    bool debugMode() override { return debug; }
    std::string markFilename() override { return database; }
    // Marks the moments before and after the work, so anything logged by the work lands between
    // "close" and "reopen".
    void withMarksStoreClosed(const std::function<void()>& work) override {
        events.push_back("close");
        work();
        events.push_back("reopen");
    }
    std::string favoritesFile() override { return favorites; }
    void logInfo(const std::string& text) override { events.push_back(text); }
    void logDebug(const std::string& text) override { events.push_back(text); }

    UserDefaults defaults;
    Settings stored;
    bool present = true, debug = false;
    // Both paths start out empty; a test that needs files sets them.
    std::string database, favorites;
    std::vector<std::string> events;
};

// Creates the file or replaces its content, and closes it before returning.
void touch(const std::string& path, const std::string& content = "x") { std::ofstream(path) << content; }

}  // namespace

TEST(InfoPage, SectionsRowsAndTitles) {
    FakeInfo engine;
    InfoPageModel about(engine, InfoPageModel::Content::About, InfoPageModel::versionLine("", "box", "Linux 6"));
    EXPECT_EQ(about.titleKey(), "about_feedback");
    // Four sections without debug mode; the same model shows six further down, once debug is on.
    EXPECT_EQ(about.sections(), 4);
    EXPECT_EQ(about.rows(3), 6);
    // Sections are numbered from 0, so 4 is the first one that does not exist. Out of range gives
    // no rows, the title "unknown" or a plain cell, not a failure.
    EXPECT_EQ(about.rows(4), 0);
    EXPECT_EQ(about.sectionTitle(3), "aboutorvanta");
    EXPECT_EQ(about.sectionTitle(7), "unknown");
    EXPECT_EQ(about.row(3, 3).detailsKey, std::string(InfoPageModel::kRightsHolder) + "\n\nVersion: ?\nbox, Linux 6");
    EXPECT_EQ(about.row(3, 1).link, "https://www.orvanta.example/mobile/");
    EXPECT_EQ(about.row(3, 2).button, "www.orvanta.example/about/resources/");
    EXPECT_EQ(about.row(9, 0).cell, InfoPageModel::Cell::Plain);
    // The data's sources are credited as their licences ask, and the
    // window's keys are told, in the person's language (the tables' texts
    // are checked with the tables).
    const InfoPageModel::Row credits = about.row(3, 4);
    EXPECT_EQ(credits.cell, InfoPageModel::Cell::LabelLabel);
    EXPECT_FALSE(credits.literal);
    EXPECT_EQ(credits.titleKey, "info_data");
    EXPECT_EQ(credits.detailsKey, "info_data_credits");
    const InfoPageModel::Row keys = about.row(3, 5);
    EXPECT_FALSE(keys.literal);
    EXPECT_EQ(keys.titleKey, "info_keyboard");
    EXPECT_EQ(keys.detailsKey, "info_keyboard_keys");
    // Section 3 has rows 0 to 5, so this is the row just past its end.
    EXPECT_EQ(about.row(3, 6).cell, InfoPageModel::Cell::Plain);
    // Debug mode is switched on after the page was made: the page reads it at each question, and
    // sections 4 and 5 appear.
    engine.debug = true;
    EXPECT_EQ(about.sections(), 6);
    EXPECT_EQ(about.sectionTitle(4), "Logging");
    EXPECT_TRUE(about.sectionTitleLiteral(5));
    EXPECT_EQ(about.row(5, 0).button, "Delete local marks database");

    InfoPageModel manual(engine, InfoPageModel::Content::Manual, "");
    EXPECT_EQ(manual.titleKey(), "info_help_manual");
    EXPECT_EQ(manual.sections(), 1);
    // A fatal check, as rows up to 19 are read below.
    ASSERT_EQ(manual.rows(0), 20);
    EXPECT_EQ(manual.sectionTitle(0), "");
    EXPECT_EQ(manual.row(0, 0).titleKey, "app_hints_gps_title");
    EXPECT_EQ(manual.row(0, 19).detailsKey, "app_hints_coverage_text");
    EXPECT_EQ(manual.row(0, 11).icon, "hint_marks");
}

TEST(InfoPage, TheLogSwitchFlipsTheSettingAndItsKey) {
    FakeInfo engine;
    // The logging section exists only in debug mode.
    engine.debug = true;
    InfoPageModel about(engine, InfoPageModel::Content::About, "1");
    EXPECT_EQ(about.row(4, 0).button, "Activate Logging");
    about.toggleLogging();
    // The setting in memory and its stored key have to change together. The button's text follows
    // the first, and this checks the second.
    EXPECT_EQ(engine.defaults.boolean("settings.writelogfile"), true);
    EXPECT_EQ(about.row(4, 0).button, "Deactivate Logging");
    about.toggleLogging();
    EXPECT_EQ(engine.defaults.boolean("settings.writelogfile"), false);
    EXPECT_FALSE(engine.stored.writeLogFile);
    // Without settings there is nothing to flip, so the key keeps its last value.
    engine.present = false;
    about.toggleLogging();
    EXPECT_EQ(engine.defaults.boolean("settings.writelogfile"), false);
}

TEST(InfoPage, DeletingTheMarksDatabaseClosesTheStoreAroundIt) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("orvanta-info-" + std::to_string(::getpid()));
    struct Case {
        bool favorites, backup;
        bool renamed;
    };
    // The cases are: neither file there, only the backup there, and both there. Only the second
    // may rename, since in the third the backup would replace the current favorites.
    for (const Case& c : std::vector<Case>{{false, false, false}, {false, true, true}, {true, true, false}}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A fresh engine for each case, so the event positions below count from 0.
        FakeInfo engine;
        engine.debug = true;
        engine.database = (dir / "data_v1.0.db").string();
        engine.favorites = (dir / "favoritesearth.plist").string();
        touch(engine.database);
        // The database's companion file has to go along with it, so that nothing of the old marks
        // stays beside a new database.
        touch(engine.database + "-wal");
        if (c.favorites)
            touch(engine.favorites, "current");
        if (c.backup)
            touch(engine.favorites + ".bak", "backup");
        InfoPageModel about(engine, InfoPageModel::Content::About, "1");
        about.deleteLocalMarks();
        EXPECT_FALSE(fs::exists(engine.database));
        EXPECT_FALSE(fs::exists(engine.database + "-wal"));
        // Fatal, because the next lines read the first three events by position.
        ASSERT_GE(engine.events.size(), 3u);
        EXPECT_EQ(engine.events[0], "close");
        // The deletion is reported between close and reopen, so the file goes while the store is
        // closed.
        EXPECT_EQ(engine.events[1], "app: deleted " + engine.database);
        EXPECT_EQ(engine.events[2], "reopen");
        if (c.renamed) {
            // The rename comes after the reopening and uses up the backup: the .bak file becomes
            // the favorites file.
            EXPECT_EQ(engine.events.back(), "app: rename " + engine.favorites);
            EXPECT_FALSE(fs::exists(engine.favorites + ".bak"));
        } else {
            EXPECT_EQ(engine.events.size(), 3u);
        }
        // The favorites file is there afterwards if it was before or if the backup took its place.
        // In the first case there was neither, so there is none.
        EXPECT_EQ(fs::exists(engine.favorites), c.favorites || c.backup);
        // A backup survives only where it was not needed, which is the third case.
        EXPECT_EQ(fs::exists(engine.favorites + ".bak"), c.backup && !c.renamed);
    }
    // Without the panorama, or without a path, nothing happens.
    FakeInfo gone;
    gone.present = false;
    gone.database = (dir / "kept.db").string();
    touch(gone.database);
    InfoPageModel(gone, InfoPageModel::Content::About, "1").deleteLocalMarks();
    EXPECT_TRUE(fs::exists(gone.database));
    FakeInfo nameless;
    InfoPageModel(nameless, InfoPageModel::Content::About, "1").deleteLocalMarks();
    EXPECT_TRUE(nameless.events.empty());
    fs::remove_all(dir);
}

TEST(OnlineManual, AddressesPerLanguageAndTheme) {
    struct Case {
        // The locale as the system gives it: it may carry a region, an encoding or a modifier
        // after the language, or be the plain "C".
        const char* locale;
        bool dark;
        const char* build;
        const char* address;
    };
    // A language with a manual of its own gets a path segment; English, "C", Dutch and Romansh get
    // the address without one. Chinese is split by script: CN leads to zh-Hans, TW and Hant to
    // zh-Hant. Encoding and modifier play no part, so "es_ES@euro" gives es.
    const std::vector<Case> cases{
        {"it_IT.UTF-8", false, "7", "https://h.example/it/mobile/manual/?theme=light&os=linux&appversion=7"},
        {"de_CH.UTF-8", true, "7", "https://h.example/de/mobile/manual/?theme=dark&os=linux&appversion=7"},
        {"en_GB.UTF-8", false, "7", "https://h.example/mobile/manual/?theme=light&os=linux&appversion=7"},
        {"nl", true, "12", "https://h.example/mobile/manual/?theme=dark&os=linux&appversion=12"},
        {"", false, "", "https://h.example/mobile/manual/?theme=light&os=linux&appversion=0"},
        {"C", false, "1", "https://h.example/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"ja_JP", false, "1", "https://h.example/ja/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"ko", false, "1", "https://h.example/ko/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"pt_BR.UTF-8", false, "1", "https://h.example/pt/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"es_ES@euro", false, "1", "https://h.example/es/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"fr", false, "1", "https://h.example/fr/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"zh_CN.UTF-8", false, "1", "https://h.example/zh-Hans/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"zh_TW.UTF-8", false, "1", "https://h.example/zh-Hant/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"zh-Hant", false, "1", "https://h.example/zh-Hant/mobile/manual/?theme=light&os=linux&appversion=1"},
        {"rm_CH", false, "1", "https://h.example/mobile/manual/?theme=light&os=linux&appversion=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnlineManual::address("h.example", OnlineManual::languageSegment(c.locale), c.dark, c.build),
                  c.address)
            << c.locale;
    // The phone's pages are asked for only by name.
    EXPECT_EQ(OnlineManual::address("h.example", "", false, "3", "ios"),
              "https://h.example/mobile/manual/?theme=light&os=ios&appversion=3");
}

TEST(ShippedTexts, TheDesktopsTitlesAndHints) {
    // Reads the table from the source tree, so the test checks the very text that is kept there.
    const LocalizedStrings english =
        LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", "en");
    // Shows that the table was really read before one of its texts is compared.
    ASSERT_TRUE(english.has("photos"));
    // The photo browser's title is the menu row's: "Photos".
    EXPECT_EQ(english.text("photo_editor"), "Photos");
}

TEST(WaitingControls, ProgressAlertAndLoadingButton) {
    // The last argument decides whether the alert can be cancelled: false gives a Cancel button
    // and a margin of 2, true gives no button and a margin of 12.
    ProgressAlertModel plain("Updating", "please wait", false);
    EXPECT_EQ(plain.actions(), (std::vector<std::string>{"Cancel"}));
    EXPECT_EQ(plain.bottomMargin(), 2.0f);
    EXPECT_EQ(plain.progress(), 0.0f);
    int cancelled = 0;
    // The callback is set after construction and is called once for each press.
    plain.alertControllerCancelled = [&] { ++cancelled; };
    plain.cancelPressed();
    EXPECT_EQ(cancelled, 1);
    // Progress above 1 is cut to 1; the next call shows that it may also go down again.
    plain.setProgress(1.5f);
    EXPECT_EQ(plain.progress(), 1.0f);
    plain.setProgress(0.25f);
    EXPECT_EQ(plain.progress(), 0.25f);
    ProgressAlertModel fixed("Updating", "", true);
    EXPECT_TRUE(fixed.actions().empty());
    EXPECT_EQ(fixed.bottomMargin(), 12.0f);

    LoadingButtonState button("Log in");
    // While loading, the shown title is blank and the real one is kept aside, which is how
    // hideLoading can bring it back.
    button.showLoading();
    EXPECT_TRUE(button.loading());
    EXPECT_EQ(button.title(), "");
    EXPECT_EQ(button.originalButtonText(), "Log in");
    button.hideLoading();
    EXPECT_FALSE(button.loading());
    EXPECT_EQ(button.title(), "Log in");
    // A button that had no title has none to restore: the original stays unset and is not turned
    // into an empty text.
    LoadingButtonState untitled;
    untitled.showLoading();
    untitled.hideLoading();
    EXPECT_EQ(untitled.title(), "");
    EXPECT_FALSE(untitled.originalButtonText());
}
