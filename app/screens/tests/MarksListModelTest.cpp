#include <gtest/gtest.h>

#include "FakeMarksEngine.h"
#include "screens/ExportChoiceModel.h"

namespace {

struct Recorder {
    std::vector<std::string> events;
    std::vector<Mark> edited;
    std::function<void()> syncDone;
    std::function<void()> answer;  ///< the pending question's yes
    MarksListModel::Ui ui() {
        return {[this](const Mark& mark) { edited.push_back(mark); events.push_back("edit " + mark.objectId); },
                [this] { events.push_back("panorama"); },
                [this] { events.push_back("dismiss choice"); },
                [this](const std::string& path) { events.push_back("share " + path); },
                [this](const std::string& path) { events.push_back("failed " + path); },
                [this](std::function<void()> done) {
                    events.push_back("sync");
                    syncDone = std::move(done);
                },
                [this](const Mark& mark, std::function<void()> confirmed) {
                    events.push_back("delete? " + mark.objectId);
                    answer = std::move(confirmed);
                },
                [this](const Mark& mark, std::function<void()> edit) {
                    events.push_back("exists " + mark.objectId);
                    answer = std::move(edit);
                }};
    }
};

FakeMarksEngine seeded() {
    FakeMarksEngine engine;
    engine.add(FakeMarksEngine::make("h1", "Chalet", "home"));
    engine.add(FakeMarksEngine::make("s1", "Piz Palu", "star"));
    engine.add(FakeMarksEngine::make("f1", "Matterhorn", "favorite"));
    engine.add(FakeMarksEngine::make("s2", "Monte Rosa", "star"));
    engine.add(FakeMarksEngine::make("x1", "Old", "bookmark", false));
    return engine;
}

/// The rows a search shows: the groups with marks and their ids.
struct ListCase {
    std::string search;
    std::vector<std::string> groups;
    std::vector<std::vector<std::string>> ids;
};

}  // namespace

TEST(MarksList, GroupsInOrderAndOnlyThoseWithMarks) {
    const std::vector<ListCase> cases{
        {"", {"favorite", "star", "home"}, {{"f1"}, {"s1", "s2"}, {"h1"}}},
        {"Mo", {"star"}, {{"s2"}}},               // a word's start
        {"Ros", {"star"}, {{"s2"}}},              // the second word's start
        {"osa", {}, {}},                          // not a start
        {"Nothing", {}, {}},
        {"Old", {}, {}},                          // inactive marks are not listed
    };
    for (const ListCase& c : cases) {
        FakeMarksEngine engine = seeded();
        Recorder recorder;
        MarksListModel list(engine, recorder.ui());
        list.reload(c.search);
        EXPECT_EQ(list.visibleGroups(), c.groups) << c.search;
        EXPECT_EQ(list.filteredMarks(), c.ids) << c.search;
        EXPECT_EQ(list.visibleGroups().size(), list.shownMarks().size());
        // Every group is asked, in order, as a prefix search.
        ASSERT_EQ(engine.searches.size(), 4u);
        EXPECT_EQ(engine.searches.front(), "favorite|" + c.search + "|prefix");
        EXPECT_EQ(engine.searches.back(), "home|" + c.search + "|prefix");
    }
    FakeMarksEngine empty;
    Recorder recorder;
    MarksListModel list(empty, recorder.ui());
    list.appear();
    EXPECT_TRUE(list.visibleGroups().empty());
    // Without the panorama the list is empty and nothing is asked.
    FakeMarksEngine gone = seeded();
    gone.present = false;
    MarksListModel none(gone, recorder.ui());
    none.appear();
    EXPECT_TRUE(none.visibleGroups().empty());
    EXPECT_TRUE(gone.searches.empty());
}

TEST(MarksList, AppearingShowsTheWholeListAgain) {
    FakeMarksEngine engine = seeded();
    Recorder recorder;
    MarksListModel list(engine, recorder.ui());
    list.reload("Piz");
    EXPECT_EQ(list.visibleGroups().size(), 1u);
    list.appear();
    EXPECT_EQ(list.visibleGroups().size(), 3u);
}

TEST(MarksList, AChangedStoreIsReadAgainForTheSameSearch) {
    FakeMarksEngine engine = seeded();
    Recorder recorder;
    MarksListModel list(engine, recorder.ui());
    list.reload("Piz");
    ASSERT_EQ(list.filteredMarks(), (std::vector<std::vector<std::string>>{{"s1"}}));
    // A synchronisation added a mark behind the list.
    engine.add(FakeMarksEngine::make("s3", "Piz Bernina", "star"));
    list.storeChanged();
    EXPECT_EQ(list.filteredMarks(), (std::vector<std::vector<std::string>>{{"s1", "s3"}}));
    ASSERT_EQ(list.shownMarks().size(), 1u);
    ASSERT_EQ(list.shownMarks()[0].size(), 2u);
    EXPECT_EQ(list.shownMarks()[0][1]->displayName(), "Piz Bernina");
}

TEST(MarksList, BackFromTheEditorTheSearchStays) {
    FakeMarksEngine engine = seeded();
    Recorder recorder;
    MarksListModel list(engine, recorder.ui());
    list.reload("Piz");
    list.editRow(0, 0);
    ASSERT_EQ(recorder.edited.size(), 1u);
    // Saved under a new name that still matches, and a second match added.
    Mark saved = recorder.edited.front();
    saved.editedname = "Piz Palue";
    engine.saveMark(saved);
    engine.add(FakeMarksEngine::make("s3", "Piz Bernina", "star"));
    list.markEditDidFinish(saved);
    EXPECT_EQ(engine.handled, (std::vector<std::string>{"mark createdorupdated s1"}));
    EXPECT_EQ(list.visibleGroups(), (std::vector<std::string>{"star"}));
    EXPECT_EQ(list.filteredMarks(), (std::vector<std::vector<std::string>>{{"s1", "s3"}}));
    EXPECT_EQ(engine.searches.back(), "home|Piz|prefix");
}

TEST(MarksList, TapZonesAfterTheInsetShift) {
    // The go-to image at x 300..328, y 12..40 of the cell.
    const CellRect gotoImage{300, 12, 28, 28};
    struct Case {
        float x, y, inset;
        bool jumps;
    };
    const std::vector<Case> cases{
        {314, 26, 0, true},     // on the image
        {280, 26, 0, true},     // 20 points left of it
        {279, 26, 0, false},    // 21 points left
        {348, 26, 0, true},     // 20 points right
        {349, 26, 0, false},
        {314, -8, 0, true},     // 20 above
        {314, 61, 0, false},    // 21 below
        {330, 26, 40, true},    // the inset moves the tap left onto the image
        {300, 26, 40, false},   // 260 after the shift: more than 20 away
        {360, 26, 40, true},    // 320: on it
        {100, 26, 0, false},
    };
    for (const Case& c : cases) {
        FakeMarksEngine engine = seeded();
        Recorder recorder;
        MarksListModel list(engine, recorder.ui());
        list.appear();
        list.tapRow(0, 0, gotoImage, c.x, c.y, c.inset);
        if (c.jumps) {
            ASSERT_EQ(engine.loaded.size(), 1u) << c.x << "," << c.y;
            EXPECT_EQ(recorder.events, (std::vector<std::string>{"panorama"}));
        } else {
            EXPECT_TRUE(engine.loaded.empty()) << c.x << "," << c.y;
            EXPECT_EQ(recorder.events, (std::vector<std::string>{"edit f1"}));
        }
    }
}

TEST(MarksList, AJumpLoadsTheMarksPlaceWithItsOffset) {
    struct Case {
        std::int64_t elevoff;
        float expected;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {-5, 0}, {30, 30}}) {
        FakeMarksEngine engine;
        Mark mark = FakeMarksEngine::make("a", "Name", "star");
        mark.editedname = "Edited";
        mark.elevoff = c.elevoff;
        mark.location = {45.25, 7.125};
        engine.add(mark);
        Recorder recorder;
        MarksListModel list(engine, recorder.ui());
        list.appear();
        list.tapRow(0, 0, {0, 0, 10, 10}, 5, 5, 0);
        ASSERT_EQ(engine.loaded.size(), 1u);
        const shell::ViewPoint& viewpoint = engine.loaded[0];
        EXPECT_EQ(viewpoint.name, "Edited");
        EXPECT_EQ(viewpoint.source, 0u);
        EXPECT_DOUBLE_EQ(viewpoint.latitude, 45.25);
        EXPECT_DOUBLE_EQ(viewpoint.longitude, 7.125);
        EXPECT_EQ(viewpoint.elevation, 0.0f);
        EXPECT_EQ(viewpoint.elevationOffset, c.expected);
        EXPECT_EQ(viewpoint.horizaccuracy, -1.0f);
        EXPECT_EQ(engine.logs.back(), "app: selected " + viewpoint.description());
    }
}

TEST(MarksList, DeleteMakesTheMarkInactiveDrainsTheCommandsAndRebuildsForTheSearch) {
    FakeMarksEngine engine = seeded();
    Recorder recorder;
    MarksListModel list(engine, recorder.ui());
    list.reload("M");  // Matterhorn and Monte Rosa
    list.deleteRow(0, 0);  // Matterhorn, the only favorite
    // Nothing happens before the user confirms.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"delete? f1"}));
    EXPECT_EQ(engine.marks.at("f1").active, 1);
    EXPECT_TRUE(engine.handled.empty());
    recorder.events.clear();
    recorder.answer();
    EXPECT_EQ(engine.marks.at("f1").active, 0);
    EXPECT_EQ(engine.handled, (std::vector<std::string>{"mark createdorupdated f1"}));
    EXPECT_TRUE(engine.queue.empty());
    // The field still reads the search: the rows match it, without the
    // favorites' section.
    EXPECT_EQ(list.visibleGroups(), (std::vector<std::string>{"star"}));
    EXPECT_EQ(list.filteredMarks(), (std::vector<std::vector<std::string>>{{"s2"}}));
    EXPECT_EQ(engine.searches.back(), "home|M|prefix");
    EXPECT_TRUE(recorder.events.empty());
    // A row beyond the list does nothing.
    list.deleteRow(7, 0);
    EXPECT_EQ(engine.handled.size(), 1u);
}

TEST(MarksList, AddOpensTheEditorOnANewInactiveMark) {
    FakeMarksEngine engine = seeded();
    Recorder recorder;
    MarksListModel list(engine, recorder.ui());
    list.addMark();
    ASSERT_EQ(recorder.edited.size(), 1u);
    EXPECT_EQ(recorder.edited[0].name, "Here");
    engine.canCreate = false;
    list.addMark();
    EXPECT_EQ(recorder.edited.size(), 1u);
    engine.present = false;
    engine.canCreate = true;
    list.addMark();
    EXPECT_EQ(recorder.edited.size(), 1u);
}

TEST(MarksList, DeleteAnsweredLateActsOnTheAskedMarkOnly) {
    FakeMarksEngine engine = seeded();
    Recorder recorder;
    MarksListModel list(engine, recorder.ui());
    list.appear();
    list.deleteRow(1, 0);  // Piz Palu, first of the stars
    // The list changes while the question is open: still Piz Palu goes.
    engine.add(FakeMarksEngine::make("s0", "Alphubel", "star"));
    list.appear();
    recorder.answer();
    EXPECT_EQ(engine.marks.at("s1").active, 0);
    EXPECT_EQ(engine.marks.at("s0").active, 1);
    EXPECT_EQ(engine.marks.at("s2").active, 1);
    // A second yes for a mark already gone changes nothing more.
    recorder.answer();
    EXPECT_EQ(engine.handled.size(), 1u);
}

TEST(MarksList, AddAtAPlaceWithAMarkDoesNotOfferItAsNew) {
    FakeMarksEngine engine = seeded();
    engine.viewpointMark = "f1";
    Recorder recorder;
    MarksListModel list(engine, recorder.ui());
    list.addMark();
    // Told, not opened: a save would have overwritten Matterhorn.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"exists f1"}));
    EXPECT_TRUE(recorder.edited.empty());
    // Asked for, its editor opens on the stored mark.
    recorder.answer();
    ASSERT_EQ(recorder.edited.size(), 1u);
    EXPECT_EQ(recorder.edited[0].name, "Matterhorn");
    // A deleted (inactive) mark there is offered afresh.
    engine.viewpointMark = "x1";
    recorder.events.clear();
    list.addMark();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"edit x1"}));
}

TEST(MarksList, ExportWritesMarksFilesToTheCachesAndOffersThem) {
    struct Case {
        std::size_t button;
        std::string file;
        int format;
    };
    for (const Case& c : std::vector<Case>{{0, "marks.kml", 2}, {1, "marks.gpx", 1}, {2, "marks.json", 3}}) {
        FakeMarksEngine engine = seeded();
        Recorder recorder;
        MarksListModel list(engine, recorder.ui());
        list.reload("Piz");  // the file holds every mark, whatever the list shows
        ExportChoiceModel choice([&](int number, const std::string& extension) {
            list.exportMarks(number, extension);
        });
        choice.requestExport(c.button);
        const std::string path = engine.cachesDirectory() + "/" + c.file;
        EXPECT_EQ(engine.exports, (std::vector<std::string>{path + "|" + std::to_string(c.format)}));
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"dismiss choice", "share " + path}));
    }
    // A file the engine could not write is reported, not offered, though
    // the last export left a file of that name.
    FakeMarksEngine full = seeded();
    full.writes = false;
    Recorder recorder;
    MarksListModel list(full, recorder.ui());
    list.exportMarks(1, "gpx");
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"dismiss choice", "failed " + full.cachesDirectory() + "/marks.gpx"}));
    std::filesystem::remove_all(std::filesystem::path(full.cachesDirectory()).parent_path());
    // Without a delegate the choice does nothing.
    ExportChoiceModel lonely;
    lonely.requestExport(1);
    int calls = 0;
    ExportChoiceModel counted([&](int number, const std::string& extension) {
        ++calls;
        EXPECT_EQ(number, 1);
        EXPECT_EQ(extension, "gpx");
    });
    counted.requestExport(1);
    counted.requestExport(9);
    EXPECT_EQ(calls, 1);
}

TEST(MarksList, RefreshRebuildsForTheSearchWhenTheSyncEnds) {
    const std::vector<ListCase> cases{
        {"Piz", {"star"}, {{"s1", "s3"}}},
        {"", {"favorite", "star", "home"}, {{"f1", "n"}, {"s1", "s2", "s3"}, {"h1"}}},
    };
    for (const ListCase& c : cases) {
        FakeMarksEngine engine = seeded();
        Recorder recorder;
        MarksListModel list(engine, recorder.ui());
        list.reload(c.search);
        list.refresh();
        EXPECT_TRUE(list.refreshing());
        // The sync brought a mark that matches and one that does not.
        engine.add(FakeMarksEngine::make("n", "Nordend", "favorite"));
        engine.add(FakeMarksEngine::make("s3", "Piz Bernina", "star"));
        recorder.syncDone();
        EXPECT_FALSE(list.refreshing());
        EXPECT_EQ(list.visibleGroups(), c.groups) << c.search;
        EXPECT_EQ(list.filteredMarks(), c.ids) << c.search;
    }
}

TEST(MarksList, IconColourFromTheColourNumber) {
    float red = 0, green = 0, blue = 0;
    MarksListModel::colourComponents(0x00C1F6, red, green, blue);
    EXPECT_FLOAT_EQ(red, 0.0f);
    EXPECT_FLOAT_EQ(green, 193.0f / 255.0f);
    EXPECT_FLOAT_EQ(blue, 246.0f / 255.0f);
    MarksListModel::colourComponents(0x7FFF8040, red, green, blue);  // bits above 24 ignored
    EXPECT_FLOAT_EQ(red, 1.0f);
    EXPECT_FLOAT_EQ(green, 128.0f / 255.0f);
}
