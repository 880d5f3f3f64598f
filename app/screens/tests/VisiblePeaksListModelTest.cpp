/*
 * Runs VisiblePeaksListModel against an engine table held in memory, and checks which part of a
 * row a tap hits. A list that appears asks the engine to load, queries the ids for the current
 * text and order, and schedules a retry while the load is unfinished. Timers, navigation, shared
 * files and failed files are collected by the fixture, so a test runs a retry or finishes an
 * editor by hand. The sort order is kept outside the list, and a second list therefore starts with
 * the order of the first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "PeakListFakes.h"
#include "base/BuildTree.h"
#include "screens/VisiblePeaksListModel.h"
#include "shell/RegisterLocalizations.h"

namespace {

using screenstest::FakeMarks;

// Elevation and distance are in metres and azimuth in degrees, as the row texts built from them
// show.
struct Peak {
    std::int32_t dbid;
    std::string name;
    int elevation, distance, azimuth;
};

/// The engine's visible-peaks table in memory, with the engine's orders.
class FakeVisiblePeaks : public FakeMarks<VisiblePeaksEngine> {
public:
    bool present = true;
    std::vector<bool> loads;  ///< answers of the next loads (true when used up)
    std::vector<Peak> peaks;
    std::vector<std::string> log;
    struct Export {
        std::string path;
        std::uint64_t format;
        std::string search;
        std::int32_t sort;
    };
    std::vector<Export> exports;
    std::vector<std::int32_t> shown;
    // Counts the searches, so a test can tell a list that asked again from one that kept its old
    // ids.
    int queries = 0;
    bool writes = true;  ///< false: the file cannot be opened (nothing written)
    bool writesNothing = false;  ///< true: the file is opened and left empty

    bool available() override { return present; }
    bool loadVisiblePois() override {
        if (loads.empty())
            return true;
        const bool answer = loads.front();
        loads.erase(loads.begin());
        return answer;
    }
    std::vector<std::int64_t> visiblePOIIds(const std::string& text, bool wildcard,
                                            std::int32_t sort) override {
        ++queries;
        // Checked inside the fake, so each search of each test confirms that the list asks for
        // wildcard matching.
        EXPECT_TRUE(wildcard);
        std::vector<Peak> rows;
        // Without a search text, peaks whose name begins with a digit are left out; with one, a
        // word of the name must start with it. "3000er" is thus hidden until "3000" is typed. The
        // cast matters for names that begin with a byte above 127, since isdigit is undefined for
        // negative values.
        for (const Peak& p : peaks) {
            if (text.empty() ? std::isdigit(static_cast<unsigned char>(p.name[0])) != 0
                             : !wordStarts(p.name, text))
                continue;
            rows.push_back(p);
        }
        std::stable_sort(rows.begin(), rows.end(), [sort](const Peak& a, const Peak& b) {
            // Falling orders use the negated value, so one ascending comparison serves all five.
            // 4634 m becomes -4634 and comes before -2700.
            auto key = [sort](const Peak& p) {
                switch (sort) {
                case 1: return p.elevation;
                case 2: return -p.distance;
                case 3: return p.distance;
                case 4: return p.azimuth;
                default: return -p.elevation;
                }
            };
            // Equal keys fall back to the name. The three peaks of 2700 m therefore come out as
            // Alpha, Beta, Grand Mont whether the elevation rises or falls.
            return key(a) != key(b) ? key(a) < key(b) : a.name < b.name;
        });
        std::vector<std::int64_t> ids;
        for (const Peak& p : rows)
            ids.push_back(p.dbid);
        return ids;
    }
    // An id that is not in the table gives a row with found left unset, not an error.
    PeakRow visiblePOI(std::int32_t dbid) override {
        PeakRow row;
        for (const Peak& p : peaks)
            if (p.dbid == dbid) {
                row.found = true;
                row.dbid = dbid;
                row.name = p.name;
                row.title = p.name + " " + std::to_string(p.elevation) + "m";
                row.details = std::to_string(p.distance) + "m, " + std::to_string(p.azimuth) + "°";
            }
        return row;
    }
    void exportVisiblePois(const std::string& path, std::uint64_t format, const std::string& search,
                           std::int32_t sort) override {
        // Recorded before anything is written, so a test sees the request even when the file
        // fails. The stream creates no folders: if the caches folder is absent, the write quietly
        // leaves no file.
        exports.push_back({path, format, search, sort});
        if (writes)
            std::ofstream(path) << (writesNothing ? "" : "<gpx/>");
    }
    void displayShowMe(std::int32_t dbid) override {
        calls.push_back("showMe " + std::to_string(dbid));
    }
    void logInfo(const std::string& text) override { log.push_back(text); }

    static bool wordStarts(const std::string& name, const std::string& text) {
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
            return s;
        };
        const std::string n = lower(name), t = lower(text);
        // A match may begin at the start of the name or after a space, in upper or lower case.
        // "mon" fits "Grand Mont" at position 6 but would not fit "Salmon". compare() stops at the
        // end of the name, so a search text longer than the rest simply does not match.
        for (std::size_t at = 0; at < n.size(); ++at)
            if ((at == 0 || n[at - 1] == ' ') && n.compare(at, t.size(), t) == 0)
                return true;
        return false;
    }
};

class VisiblePeaksListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three peaks share 2700 m to bring out the order among equals, and one name starts with a
        // digit, so an unfiltered list shows four of the five.
        engine.peaks = {{1, "Monte Rosa", 4634, 90000, 210}, {2, "Grand Mont", 2700, 12000, 45},
                        {3, "Beta", 2700, 30000, 300},       {4, "3000er", 3000, 5000, 10},
                        {5, "Alpha", 2700, 8000, 120}};
    }
    std::shared_ptr<VisiblePeaksListModel> make() {
        return VisiblePeaksListModel::create(
            engine, sortOrder, strings, caches,
            [this](std::chrono::milliseconds delay, std::function<void()> run) {
                // Stands in the callback, so the three seconds are checked for each retry that any
                // test schedules.
                EXPECT_EQ(delay.count(), 3000);
                scheduled.push_back(std::move(run));
            },
            navigation.navigation(), [this](const std::string& path) { shared.push_back(path); },
            [this](const std::string& path) { failed.push_back(path); });
    }
    std::vector<std::string> names(VisiblePeaksListModel& list) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < list.rowCount(); ++i)
            out.push_back(list.row(i).name);
        return out;
    }

    FakeVisiblePeaks engine;
    // The list writes its chosen order into this variable. It belongs to the fixture and so
    // survives the list.
    std::int32_t sortOrder = 0;
    LocalizedStrings strings;
    std::vector<std::function<void()>> scheduled;
    screenstest::RecordedNavigation navigation;
    std::vector<std::string> shared, failed;
    std::string caches =
        (std::filesystem::current_path() / "screens_test" / "visible_peaks" / "caches").string();
};

TEST_F(VisiblePeaksListTest, ReloadsEveryThreeSecondsUntilFinishedAndStopsWithTheScreen) {
    // One answer for each load: the first appearance and the first retry find the engine
    // unfinished, and the second retry finds it done.
    engine.loads = {false, false, true};
    auto list = make();
    list->viewWillAppear();
    EXPECT_TRUE(list->loading());
    EXPECT_EQ(engine.log, (std::vector<std::string>{"app: created temporary search database false",
                                                    "app: reshedule"}));
    EXPECT_EQ(list->rowCount(), 4u) << "the peaks found so far show";
    ASSERT_EQ(scheduled.size(), 1u);
    // The retry is copied and the vector emptied before the call, because a retry that finds the
    // engine unfinished adds the next one to the same vector while it is still running.
    auto retry = scheduled[0];
    scheduled.clear();
    retry();
    ASSERT_EQ(scheduled.size(), 1u);
    retry = scheduled[0];
    scheduled.clear();
    retry();
    EXPECT_FALSE(list->loading()) << "the sort button replaces the spinner";
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(engine.log.back(), "app: created temporary search database true");

    // A list closed while the engine computes: its retry does nothing.
    engine.loads = {false, false};
    auto closed = make();
    closed->viewWillAppear();
    ASSERT_EQ(scheduled.size(), 1u);
    // This has to destroy the list for good. A retry holding a shared_ptr of its own would keep it
    // alive and load again, so the retry may refer to it only weakly.
    closed.reset();
    const auto logged = engine.log.size();
    scheduled[0]();
    EXPECT_EQ(engine.log.size(), logged);
    // Two answers were set and the first appearance used one; the other is still there because the
    // late retry asked for nothing.
    EXPECT_EQ(engine.loads.size(), 1u) << "no load after the screen went";
}

TEST_F(VisiblePeaksListTest, TheSortPickerSpeaksThePersonsLanguageNotKeys) {
    strings = LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", "en");
    auto list = make();
    EXPECT_EQ(list->sortHeading(), "Sort");
    EXPECT_EQ(list->sortConfirmTitle(), "Ok");
    // "sort_" begins the keys of the titles, so finding it in a title means that the locale file
    // has no text for that key.
    for (const std::string& title : list->sortTitles())
        EXPECT_EQ(title.find("sort_"), std::string::npos) << title;
    strings = LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", "de");
    EXPECT_EQ(make()->sortHeading(), "Sortieren");
}

TEST_F(VisiblePeaksListTest, TheFiveSortOrdersAndTheirPicker) {
    auto list = make();
    list->viewWillAppear();
    // No locale is loaded in this test, so texts show as their keys; the number in brackets is the
    // count of listed rows.
    EXPECT_EQ(list->title(), "visible_peaks (4)");
    EXPECT_EQ(list->sortTitles(),
              (std::vector<std::string>{"sort_elevation_down", "sort_elevation_up",
                                        "sort_distance_down", "sort_distance_up", "sort_heading"}));
    // The position in this table is the sort order. Order 2, for example, goes by falling
    // distance: 90000, 30000, 12000, 8000.
    const std::vector<std::vector<std::string>> expected = {
        {"Monte Rosa", "Alpha", "Beta", "Grand Mont"},
        {"Alpha", "Beta", "Grand Mont", "Monte Rosa"},
        {"Monte Rosa", "Beta", "Grand Mont", "Alpha"},
        {"Alpha", "Grand Mont", "Beta", "Monte Rosa"},
        {"Grand Mont", "Alpha", "Monte Rosa", "Beta"},
    };
    for (int order = 0; order < 5; ++order) {
        list->sortOrderSelected(order);
        EXPECT_EQ(sortOrder, order);
        EXPECT_EQ(names(*list), expected[order]) << "order " << order;
    }
    // Ok without moving the picker keeps the order; rows outside are ignored.
    list->sortOrderSelected(list->sortSelection());
    EXPECT_EQ(sortOrder, 4);
    // The valid orders run from 0 to 4, so these are the first values outside at either end.
    list->sortOrderSelected(5);
    list->sortOrderSelected(-1);
    EXPECT_EQ(sortOrder, 4);
    // The order outlives the screen (the settings hold it for the run).
    auto again = make();
    again->viewWillAppear();
    EXPECT_EQ(again->sortSelection(), 4);
    EXPECT_EQ(names(*again), expected[4]);
}

TEST_F(VisiblePeaksListTest, EveryChangeOfTheTextFilters) {
    auto list = make();
    list->viewWillAppear();
    list->setSearchText("mon");
    EXPECT_EQ(names(*list), (std::vector<std::string>{"Monte Rosa", "Grand Mont"}));
    EXPECT_EQ(list->title(), "visible_peaks (2)");
    list->setSearchText("m");
    EXPECT_EQ(list->rowCount(), 2u);
    // Typing lifts the rule that hides names with a leading digit; clearing the text brings it
    // back, and the count returns to four.
    list->setSearchText("3000");
    EXPECT_EQ(names(*list), std::vector<std::string>{"3000er"}) << "a typed digit finds it";
    list->setSearchText("");
    EXPECT_EQ(list->rowCount(), 4u);
}

TEST_F(VisiblePeaksListTest, ExportWritesTheListedPeaksInTheCachesFolder) {
    auto list = make();
    list->viewWillAppear();
    list->sortOrderSelected(3);
    list->setSearchText("mon");
    // Removes what an earlier run may have left. The fake cannot create the folder, so the first
    // export succeeds only if the list makes it.
    std::filesystem::remove_all(caches);
    // The format number picks the file name and is also passed on to the engine unchanged. Search
    // text and order are set to other than their defaults above, to show that they travel along.
    const struct {
        int format;
        const char* name;
    } cases[] = {{1, "pois.gpx"}, {2, "pois.kml"}, {3, "pois.json"}};
    for (const auto& c : cases) {
        const std::string path = caches + "/" + c.name;
        EXPECT_EQ(list->exportGeometries(c.format), path) << "the caches folder is made";
        ASSERT_FALSE(engine.exports.empty());
        EXPECT_EQ(engine.exports.back().path, path);
        EXPECT_EQ(engine.exports.back().format, static_cast<std::uint64_t>(c.format));
        EXPECT_EQ(engine.exports.back().search, "mon");
        EXPECT_EQ(engine.exports.back().sort, 3);
        EXPECT_EQ(shared.back(), path);
    }
    EXPECT_EQ(list->exportGeometries(0), "");
    EXPECT_EQ(list->exportGeometries(4), "");
    // Still the three from the loop: formats 0 and 4 are turned away before the engine is asked,
    // and they are not reported as failed.
    EXPECT_EQ(engine.exports.size(), 3u);
    EXPECT_TRUE(failed.empty());

    // A file the engine could not write is reported, not offered; the one
    // of the last export does not pass for it.
    engine.writes = false;
    EXPECT_EQ(list->exportGeometries(1), "");
    EXPECT_EQ(failed, std::vector<std::string>{caches + "/pois.gpx"});
    EXPECT_EQ(shared.size(), 3u);

    // An empty file (the writer opened it and wrote nothing) is no export either.
    engine.writes = true;
    engine.writesNothing = true;
    // That the file exists is not enough; it must also have content before it is offered for
    // sharing.
    EXPECT_EQ(list->exportGeometries(2), "");
    EXPECT_EQ(failed, (std::vector<std::string>{caches + "/pois.gpx", caches + "/pois.kml"}));
    EXPECT_EQ(shared.size(), 3u);
}

TEST_F(VisiblePeaksListTest, RowsShowTheMarkInItsColourOnlyWhileActive) {
    engine.markOfDbid = {{1, "m1"}, {5, "m5"}};
    // The first field says whether the mark is active. The colour splits by bytes into red, green
    // and blue: F4, 0F and 97 are 244, 15 and 151, each then divided by 255.
    engine.marks["m1"] = {true, "home", 0xF40F97};
    engine.marks["m5"] = {false, "star", 0x00C1F6};
    auto list = make();
    list->viewWillAppear();
    const PeakRow rosa = list->row(0);
    EXPECT_EQ(rosa.markId, "m1");
    EXPECT_EQ(rosa.groupImage, "mark_home");
    EXPECT_TRUE(rosa.tinted);
    EXPECT_FLOAT_EQ(rosa.red, 244 / 255.0f);
    EXPECT_FLOAT_EQ(rosa.green, 15 / 255.0f);
    EXPECT_FLOAT_EQ(rosa.blue, 151 / 255.0f);
    // Alpha is row 1 because order 0 puts the highest first and sorts the 2700 m peaks by name.
    const PeakRow alpha = list->row(1);
    EXPECT_EQ(alpha.markId, "m5") << "an inactive mark stays the row's mark";
    EXPECT_EQ(alpha.groupImage, "mark");
    EXPECT_FALSE(alpha.tinted);
    EXPECT_FALSE(list->row(2).markId);
    EXPECT_FALSE(list->row(99).found);
    // The list keeps the ids of its last search and fetches each row from the engine when asked.
    // Row 0 still holds id 1, which now finds nothing.
    engine.peaks.erase(engine.peaks.begin());
    EXPECT_FALSE(list->row(0).found) << "an id the engine lost is an empty row";
}

TEST_F(VisiblePeaksListTest, ShowMeClosesTheListFirstAndAMarkIsMadeBeforeTheEditor) {
    auto list = make();
    list->viewWillAppear();
    list->tap(0, PeakRowZone::GoTo);
    EXPECT_EQ(navigation.log, std::vector<std::string>{"pop"});
    EXPECT_EQ(engine.calls, std::vector<std::string>{"showMe 1"});
    EXPECT_EQ(engine.log.back(), "app: selected: Monte Rosa 4634m");

    engine.calls.clear();
    // Row 1 has no mark yet, so one is created for dbid 5 under the peak's name, and the editor
    // then opens on the new mark.
    list->tap(1, PeakRowZone::Group);
    EXPECT_EQ(engine.calls, std::vector<std::string>{"createMark 5 Alpha"});
    EXPECT_EQ(navigation.log.back(), "edit new#5");
    const int queries = engine.queries;
    // Closing the editor first drains the engine's pending work and then searches once more, so
    // the list reflects what was edited.
    navigation.editorFinished.back()();
    EXPECT_EQ(engine.calls.back(), "drain");
    EXPECT_EQ(engine.queries, queries + 1) << "the list is searched again";

    // A mark the engine does not make opens no editor; a tap elsewhere nothing.
    engine.createRefused = true;
    const auto before = navigation.log.size();
    list->tap(2, PeakRowZone::Group);
    list->tap(2, PeakRowZone::None);
    EXPECT_EQ(navigation.log.size(), before);
}

TEST_F(VisiblePeaksListTest, WithoutAnEngineTheListIsEmpty) {
    engine.present = false;
    auto list = make();
    list->viewWillAppear();
    EXPECT_EQ(list->rowCount(), 0u);
    // Neither a load nor a retry was logged: without an engine, the list stops before asking for
    // one.
    EXPECT_TRUE(engine.log.empty());
    EXPECT_FALSE(list->row(0).found);
}

TEST(PeakRowZones, TwentyPointsAroundEachImageTheGoToImageFirst) {
    // With 20 points added on each side, the go-to zone covers x from 280 to 344 and the group
    // zone 330 to 394, edges included. In the shared strip from 330 to 344 the go-to image wins.
    const RowRect gotoImage{300, 10, 24, 24}, groupImage{350, 10, 24, 24};
    const struct {
        // The inset shifts both images to the right. With 40, a tap at 420 counts as 380 and hits
        // the group image; without it, 420 would lie beyond 394 and hit nothing.
        float x, y, inset;
        PeakRowZone zone;
    } cases[] = {
        {312, 22, 0, PeakRowZone::GoTo},   {280, 22, 0, PeakRowZone::GoTo},
        {279.5f, 22, 0, PeakRowZone::None}, {312, -10, 0, PeakRowZone::GoTo},
        {312, -10.5f, 0, PeakRowZone::None}, {344, 22, 0, PeakRowZone::GoTo},  // in both: go-to
        {345, 22, 0, PeakRowZone::Group},  {394, 34, 0, PeakRowZone::Group},
        {394.5f, 22, 0, PeakRowZone::None}, {100, 22, 0, PeakRowZone::None},
        {340, 22, 40, PeakRowZone::GoTo},  {420, 22, 40, PeakRowZone::Group},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peakRowZone(c.x, c.y, c.inset, gotoImage, groupImage), c.zone)
            << c.x << "," << c.y << " inset " << c.inset;
}

}  // namespace
