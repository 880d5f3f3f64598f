/*
 * Runs SideMenuModel, the logic behind a menu of 23 rows, against a host that writes each request
 * into a log. A settings action changes the host's Settings, then asks the host to save them and
 * either push them to the engine or apply the theme. Choosing a row calls an opener or, for some
 * rows, waits until the menu has closed. The host stores such callbacks without running them, so a
 * test must call dismissed() or runLaterTasks() itself to let the waiting work happen.
 */
#include <gtest/gtest.h>

#include <map>

#include "screens/SideMenuModel.h"
#include "shell/Settings.h"
#include "shell/UserDefaults.h"

namespace {

/// The window as the menu sees it, recording what the menu asks of it.
class RecordingHost : public SideMenuHost {
public:
    RecordingHost() : stored(defaults, true) {}
    // Null while present is false, which is how the menu learns that there are no settings to read
    // or change.
    Settings* settings() override { return present ? &stored : nullptr; }
    void saveSettings() override { log.push_back("save"); }
    void applySettingsToEngine() override { log.push_back("push"); }
    void applyTheme(std::uint32_t theme) override { log.push_back("theme " + std::to_string(theme)); }
    // The callback is kept and not run, so a test can look at the state between the request to
    // close and the closed menu.
    void dismissMenu(std::function<void()> then) override {
        log.push_back("dismiss");
        dismissed = std::move(then);
    }
    void runLater(std::chrono::milliseconds delay, std::function<void()> task) override {
        log.push_back("later " + std::to_string(delay.count()));
        later.push_back(std::move(task));
    }
    bool networkConnected() override { return online; }
    void checkDataMigration() override { log.push_back("update"); }
    void displayCompassCalibrationPopup() override { log.push_back("compass"); }

    void runLaterTasks() {
        // The tasks are moved out before they run, because a task may call runLater() again.
        // Adding to the vector being looped over could invalidate the loop; this way a new task
        // waits for the next call.
        auto tasks = std::move(later);
        later.clear();
        for (auto& task : tasks)
            task();
    }

    // Must stay declared above stored: members are built in this order, and stored takes defaults
    // in its constructor.
    UserDefaults defaults;
    Settings stored;
    bool present = true;
    bool online = true;
    std::vector<std::string> log;
    std::vector<std::function<void()>> later;
    std::function<void()> dismissed;
};

std::size_t rowOf(const std::string& key) {
    const auto& rows = SideMenuModel::rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == key)
            return i;
    // An unknown key gives an index one past the last row, which matches no real row.
    return rows.size();
}

}  // namespace

TEST(SideMenu, TwentyThreeRowsWithThreeGroupHeaders) {
    const auto& rows = SideMenuModel::rows();
    ASSERT_EQ(rows.size(), 23u);
    std::vector<std::size_t> headers;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == SideMenuModel::Kind::Group)
            headers.push_back(i);
    // The header positions are fixed numbers that other tests here pass to toggleSection(), so
    // inserting a row means changing those too.
    EXPECT_EQ(headers, (std::vector<std::size_t>{1, 8, 20}));
    // Every row belongs to the nearest header above it.
    std::string group;
    // Row 0 stands above the first header and belongs to no group, so the walk starts at 1, where
    // the first header sets the group.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].kind == SideMenuModel::Kind::Group)
            group = rows[i].group;
        EXPECT_EQ(rows[i].group, group) << i;
    }
    EXPECT_EQ(rows[4].key, "mymarks");
    EXPECT_EQ(rows[17].key, "update");
    EXPECT_EQ(rows[21].key, "info_help_manual");
}

TEST(SideMenu, ThemeStepsCyclicallyAndGoesThroughTheThemeOnly) {
    struct Case {
        std::uint32_t start;
        std::vector<int> steps;
        std::vector<std::uint32_t> seen;
    };
    // There are three themes, 0 to 2, and stepping wraps both ways. Going back from 0 needs care
    // because the value is unsigned: 0 - 1 becomes 4294967295, and that modulo 3 is 0, not the 2
    // expected here.
    const std::vector<Case> cases{
        {0, {+1, +1, +1}, {1, 2, 0}},
        {0, {-1}, {2}},
        {1, {-1, -1}, {0, 2}},
        {2, {+1}, {0}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        host.stored.theme = c.start;
        SideMenuModel menu(host, {});
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Cleared before each step, so the comparison below sees this step's requests alone
            // and also fails on an extra one.
            host.log.clear();
            c.steps[i] > 0 ? menu.themeNext() : menu.themePrev();
            EXPECT_EQ(host.stored.theme, c.seen[i]);
            // Stored, then the theme applied; never pushed with the settings.
            EXPECT_EQ(host.log, (std::vector<std::string>{"save", "theme " + std::to_string(c.seen[i])}));
        }
    }
    RecordingHost host;
    host.stored.theme = 0;
    SideMenuModel menu(host, {});
    menu.themeNext();
    EXPECT_EQ(menu.themeKey(), "preferences_dark");
}

TEST(SideMenu, FontSizeStepsAndCommitsLaterWithTheButtonsDisabled) {
    struct Case {
        std::uint32_t start;
        int step;
        std::uint32_t expected;
        const char* key;
    };
    for (const Case& c : std::vector<Case>{{0, -1, 2, "preferences_font_large"},
                                           {2, +1, 0, "preferences_font_small"},
                                           {1, +1, 2, "preferences_font_large"},
                                           {1, -1, 0, "preferences_font_small"}}) {
        RecordingHost host;
        host.stored.fontSize = c.start;
        SideMenuModel menu(host, {});
        c.step > 0 ? menu.fontNext() : menu.fontPrev();
        EXPECT_EQ(host.stored.fontSize, c.expected);
        EXPECT_EQ(menu.fontKey(), c.key);
        // Nothing stored or pushed yet; the buttons wait for the commit.
        EXPECT_EQ(host.log, (std::vector<std::string>{"later 50"}));
        EXPECT_FALSE(menu.fontButtonsEnabled());
        // A second step before the commit changes nothing.
        menu.fontNext();
        EXPECT_EQ(host.stored.fontSize, c.expected);
        // Plays the 50 ms as over: the commit saves, pushes and frees the buttons.
        host.runLaterTasks();
        // One "later 50" although two steps were tried, so the ignored step did not schedule a
        // second commit.
        EXPECT_EQ(host.log, (std::vector<std::string>{"later 50", "save", "push"}));
        EXPECT_TRUE(menu.fontButtonsEnabled());
    }
}

TEST(SideMenu, ChoicesAndTogglesStoreAndPushEveryTime) {
    RecordingHost host;
    host.stored.distanceUnit = 0;
    host.stored.coordinateFormat = 1;
    host.stored.showElevations = true;
    host.stored.showSun = true;
    host.stored.showMoon = false;
    host.stored.showCoordinateGrid = false;
    SideMenuModel menu(host, {});
    // For both choices the stored 0 is what true selects: unit 0 is metric and format 0 is
    // degrees. The menu therefore starts with metric on and, with format 1, degrees off.
    EXPECT_TRUE(menu.metricSelected());
    EXPECT_FALSE(menu.degreesSelected());

    struct Step {
        std::function<void()> act;
        std::function<bool()> check;
    };
    // The steps share one host and build on each other. The grid starts off, so its first toggle
    // turns it on and the second turns it off again.
    const std::vector<Step> steps{
        {[&] { menu.chooseUnits(false); }, [&] { return host.stored.distanceUnit == 1 && !menu.metricSelected(); }},
        // The selected button again: the same value stored and pushed again.
        {[&] { menu.chooseUnits(false); }, [&] { return host.stored.distanceUnit == 1; }},
        {[&] { menu.chooseCoordinateFormat(true); }, [&] { return host.stored.coordinateFormat == 0; }},
        {[&] { menu.chooseElevations(false); }, [&] { return !host.stored.showElevations; }},
        {[&] { menu.toggleSun(); }, [&] { return !host.stored.showSun && !menu.sunSelected(); }},
        {[&] { menu.toggleMoon(); }, [&] { return host.stored.showMoon && menu.moonSelected(); }},
        {[&] { menu.toggleGrid(); }, [&] { return host.stored.showCoordinateGrid; }},
        {[&] { menu.toggleGrid(); }, [&] { return !host.stored.showCoordinateGrid; }},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        host.log.clear();
        steps[i].act();
        EXPECT_TRUE(steps[i].check()) << i;
        EXPECT_EQ(host.log, (std::vector<std::string>{"save", "push"})) << i;
    }
}

TEST(SideMenu, WithoutThePanoramaEverySettingsActionChangesNothing) {
    RecordingHost host;
    SideMenuModel menu(host, {});
    host.present = false;
    // Whatever the menu answers without settings is taken as the base, so the test asks for no
    // particular default, just that the actions leave it alone.
    const bool metric = menu.metricSelected(), sun = menu.sunSelected();
    const std::string theme = menu.themeKey(), font = menu.fontKey();
    menu.themeNext();
    menu.fontPrev();
    menu.chooseUnits(!metric);
    menu.toggleSun();
    menu.chooseElevations(false);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(menu.metricSelected(), metric);
    EXPECT_EQ(menu.sunSelected(), sun);
    EXPECT_EQ(menu.themeKey(), theme);
    EXPECT_EQ(menu.fontKey(), font);
    // fontPrev() must give up before it disables the buttons, since no commit was scheduled that
    // would enable them again.
    EXPECT_TRUE(menu.fontButtonsEnabled());
}

TEST(SideMenu, AtMostOneGroupIsOpen) {
    RecordingHost host;
    SideMenuModel menu(host, {});
    menu.appear();
    // Gathers the indices of the visible rows, so one comparison covers rows that should show and
    // rows that should not.
    auto visible = [&] {
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < SideMenuModel::kRowCount; ++i)
            if (menu.rowVisible(i))
                rows.push_back(i);
        return rows;
    };
    EXPECT_EQ(visible(), (std::vector<std::size_t>{0, 1, 8, 20}));
    // The argument is a row index, not a group number. Header 1 opens rows 2 to 7, up to the next
    // header at 8.
    menu.toggleSection(1);
    EXPECT_EQ(visible(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 20}));
    // Opening the settings closes the search group.
    menu.toggleSection(8);
    EXPECT_TRUE(menu.groupOpen("settings"));
    EXPECT_FALSE(menu.groupOpen("search"));
    EXPECT_TRUE(menu.rowVisible(9));
    EXPECT_FALSE(menu.rowVisible(4));
    // The open group's header closes it: none open.
    menu.toggleSection(8);
    EXPECT_EQ(visible(), (std::vector<std::size_t>{0, 1, 8, 20}));
    // A row that is not a header does nothing; showing again collapses all.
    menu.toggleSection(4);
    EXPECT_EQ(visible(), (std::vector<std::size_t>{0, 1, 8, 20}));
    menu.toggleSection(20);
    menu.appear();
    EXPECT_EQ(visible(), (std::vector<std::size_t>{0, 1, 8, 20}));
}

TEST(SideMenu, RowsActAfterTheMenuClosedAndScreenRowsNeedAnOpener) {
    RecordingHost host;
    std::vector<std::string> opened;
    SideMenuModel::Openers openers;
    // Screen openers are found by row index, and 4 is the row of "mymarks". The manual, the about
    // page and the account have openers of their own.
    openers.screens[4] = [&] { opened.push_back("marks"); };
    openers.manual = [&](bool online) { opened.push_back(online ? "online" : "offline"); };
    openers.about = [&] { opened.push_back("about"); };
    openers.account = [&] { opened.push_back("account"); };
    SideMenuModel menu(host, openers);

    // Update and compass wait for the menu to have closed.
    menu.selectRow(rowOf("update"));
    EXPECT_EQ(host.log, (std::vector<std::string>{"dismiss"}));
    host.dismissed();
    EXPECT_EQ(host.log, (std::vector<std::string>{"dismiss", "update"}));
    host.log.clear();
    menu.selectRow(rowOf("preferences_compasscalibration"));
    EXPECT_EQ(host.log, (std::vector<std::string>{"dismiss"}));
    host.dismissed();
    EXPECT_EQ(host.log.back(), "compass");

    // The manual follows the network.
    menu.selectRow(rowOf("info_help_manual"));
    // The network is asked at each tap, so the same row leads to the offline manual from here on.
    host.online = false;
    menu.selectRow(rowOf("info_help_manual"));
    menu.selectRow(rowOf("about_feedback"));
    menu.selectRow(rowOf("mymarks"));
    menu.accountPressed();
    // These openers ran without a call to dismissed(), unlike update and compass above.
    EXPECT_EQ(opened, (std::vector<std::string>{"online", "offline", "about", "marks", "account"}));

    // A screen row without an opener is disabled and does nothing.
    EXPECT_TRUE(menu.rowEnabled(rowOf("mymarks")));
    EXPECT_FALSE(menu.rowEnabled(rowOf("maps")));
    menu.selectRow(rowOf("maps"));
    EXPECT_EQ(opened.size(), 5u);
    // openers() gives access to the set the menu itself uses, so a row can be enabled after the
    // menu was built.
    menu.openers().screens[rowOf("maps")] = [&] { opened.push_back("map"); };
    EXPECT_TRUE(menu.rowEnabled(rowOf("maps")));
    menu.selectRow(rowOf("maps"));
    EXPECT_EQ(opened.back(), "map");
}
