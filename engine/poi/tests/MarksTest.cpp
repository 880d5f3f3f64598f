/*
 * Follows marks from the plain model through the SQLite store and the manager to the sync with an
 * account. Storage tests call freshDocuments first, because the database path comes from the
 * global AppPaths, and then open a LocalStorage or let CloudManagerApp do it. Source 0 stands for
 * a mark not yet sent and 1 for one the backend knows; a mark made here has an id starting with
 * "new#" until updateId gives it the backend's. The manager keeps marks in memory and writes them
 * to the store, so a test that writes to the store directly must reload before the manager sees
 * the change.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <sqlite3.h>

#include "PoiTestSupport.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/EngineSettings.h"
#include "core/LocalPlaneTables.h"
#include "poi/CloudManagerApp.h"
#include "poi/LocalStorage.h"
#include "poi/Nanoid.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "poi/POIMarkManager.h"

namespace {

/// A documents folder with its "userdata" directory.
void freshDocuments(const std::string& name) {
    // Each test passes a name of its own, so no database is shared between them. Must be called
    // before any storage is opened.
    const std::string root = poitest::scratch(name);
    std::filesystem::create_directories(root + "/docs/userdata");
    std::filesystem::create_directories(root + "/cache");
    AppPaths::set(root, root + "/docs", root + "/cache");
}

/// A clock the test moves.
struct FakeClock {
    // An arbitrary but fixed start; only the time that passes matters.
    DateTime::TimePoint now = DateTime::TimePoint(std::chrono::seconds(1800000000));
    // The sync test wraps this in a lambda that captures the clock by reference. Handing over the
    // clock itself would copy it, and advance() would no longer reach the manager.
    DateTime operator()() const { return DateTime(now); }
    void advance(int seconds) { now += std::chrono::seconds(seconds); }
};

}  // namespace

TEST(MarkModel, Defaults) {
    const POIMark mark;
    // The bare prefix of local ids, without the random part.
    EXPECT_EQ(mark.objectId(), "new#");
    EXPECT_EQ(mark.dbid(), -1);
    EXPECT_FALSE(mark.isActive());
    EXPECT_FALSE(mark.latLng().isValid());
    EXPECT_EQ(mark.group(), 0);
    EXPECT_EQ(mark.colorName(), "black");
    EXPECT_EQ(mark.colorId(), MarkColor::Black);
}

// An edited name equal to the name is dropped, but the comparison uses the texts as they stand. "
// Alp " differs from "Alp", so it is kept and only then trimmed, although both end up the same. An
// inactive mark loses its edited name in any case.
TEST(MarkModel, NormalizeComparesBeforeTrimming) {
    struct Case {
        std::string name, edited;
        bool active;
        std::string nameAfter, editedAfter;
    };
    for (const Case& c :
         {Case{"Alp", "Alp", true, "Alp", ""}, Case{"Alp", " Alp ", true, "Alp", "Alp"},
          Case{"Alp", "Hut", false, "Alp", ""}, Case{" Alp\t", "Hut\n", true, "Alp", "Hut"}}) {
        POIMark mark("x", 1, LatLng(1, 2), POIMarkGroup::Star, "pink", c.name, c.edited, 0);
        mark.setActive(c.active);
        mark.setEditedName(c.edited);
        mark.normalize();
        EXPECT_EQ(mark.name(), c.nameAfter);
        EXPECT_EQ(mark.editedName(), c.editedAfter) << "'" << c.edited << "'";
    }
}

TEST(MarkModel, GroupsNamesIconsAndColours) {
    // Case does not matter, and an unknown name falls back to group 1, the favorite.
    EXPECT_EQ(POIMark::groupFromName("STAR"), 2);
    for (const char* other : {"stars", "", "boat"})
        EXPECT_EQ(POIMark::groupFromName(other), 1) << other;
    // 0 is no group, 3 combines two of them and 16 is past the last, so each gets the fallback
    // name.
    for (int group : {0, 3, 16})
        EXPECT_EQ(POIMark::groupName(group), "favorite");
    EXPECT_EQ(POIMark::groupIconFor(0), "flag");
    EXPECT_EQ(POIMark::markerSymbol(0), "marker");
    EXPECT_EQ(POIMark::markerSymbol(8), "triangle");
    // Groups are bits: 5 is 1 + 4, favorite and bookmark.
    EXPECT_EQ(POIMark::groupNames(5), (std::vector<std::string>{"favorite", "bookmark"}));
    POIMark mark;
    // The name is kept as given, but the lookup of the colour respects case, so "Pink" is drawn as
    // black.
    mark.setColor("Pink");
    EXPECT_EQ(mark.colorName(), "Pink");
    EXPECT_EQ(mark.colorId(), MarkColor::Black);
    // Black depends on the global theme: dark grey on light, white on dark. The theme is set back
    // to light below so that later tests don't inherit the dark one.
    EngineSettings::theme = Theme::Light;
    EXPECT_EQ(mark.color().toHexString(), "#333333");
    EXPECT_EQ(mark.color().toArgb32(), 0xff333333u);
    EngineSettings::theme = Theme::Dark;
    EXPECT_EQ(mark.color().toHexString(), "#ffffff");
    EngineSettings::theme = Theme::Light;
    mark.setColor("blue");
    EXPECT_EQ(mark.color().toHexString(), "#00c1f6");
}

TEST(MarkModel, TextsAndStats) {
    POIMark mark("id1", 5, LatLng(46.5, 7.25), POIMarkGroup::Home, "green", "Alp", "", 12);
    EXPECT_EQ(mark.toString(), "id1, 5, active, " + LatLng(46.5, 7.25).toString(1) +
                                   ", Home, green, Alp, , eo: 12m");
    // An offset of zero leaves the whole "eo" part out of the text.
    mark.setElevationOffset(0);
    EXPECT_EQ(mark.toString().find(", eo:"), std::string::npos);
    // With neither a name nor an edited name, the mark is shown by its coordinates.
    POIMark free("id2", -1, LatLng(46.5, 7.25), POIMarkGroup::Star, "black", "", "", 0);
    EXPECT_EQ(free.displayName(), LatLng(46.5, 7.25).toString(EngineSettings::coordinateFormat));
    POIMarkStats stats;
    // -1 means that nothing has been counted yet. The first add has to replace it, not add to it:
    // two adds give 2, not 1.
    EXPECT_EQ(stats.count(2), -1);
    EXPECT_EQ(stats.toString(), "Favorite: -1, Star: -1, Bookmark: -1, Home: -1, ");
    stats.add(2);
    stats.add(2);
    EXPECT_EQ(stats.count(2), 2);
}

TEST(Nanoid, LengthAndAlphabet) {
    const std::string id = nanoid(12);
    EXPECT_EQ(id.size(), 12u);
    // Finds the first character outside the alphabet; npos means there is none.
    EXPECT_EQ(id.find_first_not_of(kNanoidAlphabet), std::string::npos);
    EXPECT_NE(nanoid(12), id);
}

TEST(MarksStorage, FirstStartCreatesThenLoads) {
    freshDocuments("marks-open");
    poitest::LogCapture log;
    {
        // The inner block closes the first store, so the second one finds a finished file and logs
        // a load instead of a creation.
        LocalStorage storage;
        EXPECT_TRUE(storage.open());
        EXPECT_EQ(storage.lastLocalSync(), "");
    }
    LocalStorage again;
    EXPECT_TRUE(again.open());
    const std::string path = LocalStorage::databaseFileName();
    EXPECT_TRUE(log.contains("localstorage: create marks db '" + path + "'"));
    EXPECT_TRUE(log.contains("localstorage: load marks db '" + path + "'"));
}

TEST(MarksStorage, ADamagedFileIsLeftUntouchedAndNotWrittenOn) {
    // A marks file whose settings index is out of step with its table: a
    // setting written into it reads back as something else.
    freshDocuments("marks-damaged");
    const std::string path = LocalStorage::databaseFileName();
    std::filesystem::copy_file(buildtree::sourceDir() +
                                   "/engine/poi/fuzz/regressions/marks_database/"
                                   "index-out-of-step-with-table.db",
                               path);
    // Reads in binary mode, so that the comparison covers every byte of the file.
    const auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    poitest::LogCapture log;
    {
        LocalStorage storage;
        // A failed open leaves an object that can still be called: the writes below return false
        // instead of reaching the file.
        EXPECT_FALSE(storage.open());
        EXPECT_FALSE(storage.setLastLocalSync("2026-12-15T10:00:00Z"));
        const POIMark mark("m1", 1, LatLng(47, 9), POIMarkGroup::Star, "black", "Alp", "", 0);
        EXPECT_FALSE(storage.marksStorage()->createMark(mark, 0));
    }
    EXPECT_TRUE(log.contains("localstorage: marks db '" + path + "' is damaged"));
    // Compared after the store is destroyed, so a write made while closing would show up as well.
    EXPECT_EQ(bytes(), before);
}

TEST(MarksStorage, TheFileAndItsLogAreTheOwnersAlone) {
    freshDocuments("marks-mode");
    // Even a file an older version left readable by others.
    std::ofstream(LocalStorage::databaseFileName()).close();
    // Starts with 0644, readable by everybody; opening the store has to reduce it to 0600.
    std::filesystem::permissions(LocalStorage::databaseFileName(), std::filesystem::perms(0644));
    LocalStorage storage;
    ASSERT_TRUE(storage.open());
    // The write makes SQLite create the -wal and -shm files next to the database. They are checked
    // while the store is still open, since the last connection to close normally removes them.
    storage.marksStorage()->createMark(POIMark("new#mode000001", 1, LatLng(46, 8), POIMarkGroup::Star, "black",
                                               "Mode", "", 0),
                                       0);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string path = LocalStorage::databaseFileName() + suffix;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << path;
    }
}

TEST(MarksStorage, LocalChangesRecordWhenTheyWereMade) {
    freshDocuments("marks-edited");
    LocalStorage storage;
    ASSERT_TRUE(storage.open());
    auto marks = storage.marksStorage();
    const POIMark mark("new#edit000001", 1, LatLng(46, 8), POIMarkGroup::Star, "black", "Edit", "", 0);
    // Milliseconds since the epoch, the unit editedAt uses.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The second argument is the source: 0 for a change made here, which gets a time.
    marks->createMark(mark, 0);
    const int64_t created = marks->editedAt("new#edit000001");
    EXPECT_GE(created, before);
    // What the backend sends is not a change made here.
    const POIMark theirs("cloud00001", 2, LatLng(46, 8), POIMarkGroup::Star, "black", "Theirs", "", 0);
    marks->createMark(theirs, 1);
    // 0 means no local change is recorded, as for an unknown id.
    EXPECT_EQ(marks->editedAt("cloud00001"), 0);
    // The time follows the mark to the backend's id.
    marks->updateMarkId("new#edit000001", "cloud00002");
    EXPECT_EQ(marks->editedAt("cloud00002"), created);
    EXPECT_EQ(marks->editedAt("new#edit000001"), 0);
}

TEST(CloudSync, UnsentMarksStayWithTheirAccount) {
    freshDocuments("marks-accounts");
    CloudManagerApp cloud;
    cloud.initLocalStorage();
    auto storage = cloud.localStorage().marksStorage();
    // Everything stored from here on belongs to this account.
    cloud.newlyLoggedIn("carol");
    storage->createMark(POIMark("new#carol00001", 1, LatLng(46, 8), POIMarkGroup::Star, "black", "Carol's", "", 0),
                        0);
    // Remembered to show later that setting the mark aside and bringing it back keeps the time of
    // the edit.
    const int64_t edited = storage->editedAt("new#carol00001");
    storage->createMark(POIMark("cloudcarol", 2, LatLng(46, 8), POIMarkGroup::Star, "black", "Synced", "", 0), 1);

    // A different account: the synced mark is removed, since the backend still has it, and the
    // unsent one is set aside under its owner.
    cloud.newlyLoggedIn("dave");
    EXPECT_TRUE(storage->markIdsBySource(0).empty());
    EXPECT_TRUE(storage->markIdsBySource(1).empty());
    EXPECT_FALSE(cloud.markManager().exists("new#carol00001"));

    // Carol again (after Dave's marks): hers are back, unsent, with their time.
    storage->createMark(POIMark("new#dave000001", 3, LatLng(46, 8), POIMarkGroup::Star, "black", "Dave's", "", 0), 0);
    cloud.newlyLoggedIn("carol");
    // Only her own unsent mark is back. The synced one does not return from the local file and
    // would have to come with the next sync.
    EXPECT_EQ(storage->markIdsBySource(0), std::vector<std::string>{"new#carol00001"});
    EXPECT_TRUE(cloud.markManager().exists("new#carol00001"));
    EXPECT_EQ(storage->editedAt("new#carol00001"), edited);
    cloud.newlyLoggedIn("dave");
    EXPECT_EQ(storage->markIdsBySource(0), std::vector<std::string>{"new#dave000001"});

    // The same account again keeps them; after an account deletion the local
    // marks go with whoever logs in next.
    cloud.newlyLoggedIn("dave");
    EXPECT_EQ(storage->markIdsBySource(0), std::vector<std::string>{"new#dave000001"});
    // After this the unsent mark has no owner any more, so the next login, whoever it is, takes it
    // over instead of having it set aside.
    cloud.accountDeleted();
    cloud.newlyLoggedIn("erin");
    EXPECT_EQ(storage->markIdsBySource(0), std::vector<std::string>{"new#dave000001"});
}

// A store that was never opened logs the database error and answers with an empty result, so
// callers need no check of their own.
TEST(MarksStorage, ClosedStoreAnswersEmpty) {
    LocalStorage storage;
    poitest::LogCapture log;
    EXPECT_TRUE(storage.marksStorage()->getMarkIds(0, "x", true).empty());
    EXPECT_TRUE(log.contains("poimarklocalstorage getmarkids: 1000:"));
    EXPECT_EQ(storage.deviceId(), "");
}

TEST(MarksStorage, QuotesAndSearchesAreBound) {
    freshDocuments("marks-search");
    LocalStorage storage;
    ASSERT_TRUE(storage.open());
    auto& marks = *storage.marksStorage();
    // The edited name is set again after the active flag, so that the row holds exactly the values
    // given. A failing ASSERT leaves only this lambda, not the test.
    const auto add = [&](const std::string& id, POIMarkGroup group, const std::string& name,
                         const std::string& edited, bool active) {
        POIMark mark(id, 1, LatLng(47, 9), group, "black", name, edited, 0);
        mark.setActive(active);
        mark.setEditedName(edited);
        ASSERT_TRUE(marks.createMark(mark, 0));
    };
    add("h1", POIMarkGroup::Home, "Zuhause", "", true);
    add("s1", POIMarkGroup::Star, "Piz d'Err", "", true);
    add("f2", POIMarkGroup::Favorite, "Säntis", "", true);
    add("f1", POIMarkGroup::Favorite, "Alp", "Buin Hütte", true);
    add("o'id", POIMarkGroup::Bookmark, "Buin", "", false);
    // Sorted by group, favorites first and homes last, then by the name shown: f1 goes by its
    // edited name "Buin Hütte" and so comes before "Säntis". The inactive bookmark is missing.
    EXPECT_EQ(marks.getMarkIds(0, "", false), (std::vector<std::string>{"f1", "f2", "s1", "h1"}));
    // With the wildcard "bui" matches the start of a word; without it, as in the next check, it
    // would have to be the whole word.
    EXPECT_EQ(marks.getMarkIds(0, "bui", true), (std::vector<std::string>{"f1"}));
    EXPECT_EQ(marks.getMarkIds(0, "bui", false), (std::vector<std::string>{}));
    // Group 2 limits the search to stars, and the quote is part of the search text.
    EXPECT_EQ(marks.getMarkIds(2, "d'Err", false), (std::vector<std::string>{"s1"}));
    // Not a valid full-text query, which gives no rows instead of an error.
    EXPECT_EQ(marks.getMarkIds(0, "\"(", true), (std::vector<std::string>{}));
    EXPECT_TRUE(marks.existsMark("o'id"));
    EXPECT_TRUE(marks.updateMarkSource("o'id", 1));
    EXPECT_EQ(marks.singleMarkIdBySource(1), "o'id");
    // Put into the SQL text, this id would end the string and make the condition true for every
    // row. Bound as a value it is only an odd id, and the other four rows keep their source.
    EXPECT_TRUE(marks.updateMarkId("o'id", "x' OR '1'='1"));
    EXPECT_EQ(marks.markIdsBySource(1), (std::vector<std::string>{"x' OR '1'='1"}));
    EXPECT_EQ(marks.markIdsBySource(0).size(), 4u);
    // Unlike the id search, this returns inactive marks as well, hence five.
    const auto loaded = marks.getMarks();
    ASSERT_EQ(loaded.size(), 5u);
    for (const auto& mark : loaded) {
        if (mark->objectId() == "x' OR '1'='1") {
            EXPECT_FALSE(mark->isActive());
        }
        if (mark->objectId() == "f1") {
            EXPECT_EQ(mark->editedName(), "Buin Hütte");
        }
    }
}

// The full-text table finds a mark by its id's words, then the exact id: ids
// that share words, differ in case only, hold quotes or have no word at all
// each reach their own row alone.
TEST(MarksStorage, EveryIdReachesItsOwnRowAlone) {
    freshDocuments("marks-ids");
    LocalStorage storage;
    ASSERT_TRUE(storage.open());
    auto& marks = *storage.marksStorage();
    const std::vector<std::string> ids{"abc", "ABC", "abc-def", "def abc", "abc\"def", "\"", "-", "", "--",
                                       "Gr\xC3\xBCn", "bulk000001", "bulk0000010"};
    for (const auto& id : ids) {
        // The name repeats the id, so the words of an id occur in a second column too and must not
        // lead to the wrong row.
        ASSERT_TRUE(marks.createMark(POIMark(id, 1, LatLng(47, 9), POIMarkGroup::Favorite, "black", id, "", 0), 0))
            << id;
    }
    for (const auto& id : ids) {
        SCOPED_TRACE("id '" + id + "'");
        EXPECT_TRUE(marks.existsMark(id));
        ASSERT_TRUE(marks.updateMarkSource(id, 1));
        // Every other mark has source 0, so a row changed by mistake would appear in this list.
        EXPECT_EQ(marks.markIdsBySource(1), std::vector<std::string>{id});
        POIMark renamed(id, 2, LatLng(46, 8), POIMarkGroup::Star, "red", "renamed", "", 0);
        // Writes source 0 back together with the new fields.
        ASSERT_TRUE(marks.updateMark(renamed, 0));
        int named = 0;
        for (const auto& mark : marks.getMarks()) named += mark->name() == "renamed" ? 1 : 0;
        // Exactly one row may carry the new name; a match on shared words alone would rename
        // several.
        EXPECT_EQ(named, 1);
        // Each round uses the same target id, which works only because the row is deleted at the
        // end of the round.
        ASSERT_TRUE(marks.updateMarkId(id, "moved"));
        EXPECT_FALSE(marks.existsMark(id));
        ASSERT_TRUE(marks.deleteMark("moved"));
        EXPECT_FALSE(marks.existsMark("moved"));
    }
    // Every round removed its own row and no other, so nothing is left over.
    EXPECT_TRUE(marks.getMarks().empty());
    EXPECT_FALSE(marks.existsMark("never there"));
}

TEST(MarksManager, SaveCreateLinkAndRename) {
    freshDocuments("marks-manager");
    CloudManagerApp cloud;
    POIMarkManager& manager = cloud.markManager();
    // Counts saved marks, while the list below collects the points made for free marks; an edit
    // must raise only the first.
    int changed = 0;
    std::vector<std::shared_ptr<POI>> created;
    manager.markChangedListeners.add([&](const auto&) { ++changed; });
    manager.poiCreatedListeners.add([&](const auto& poi) { created.push_back(poi); });

    // Before the storage is ready nothing is stored and no listener called.
    auto early = std::make_shared<POIMark>("early", 3, LatLng(47, 9), POIMarkGroup::Home, "green",
                                           "E", "", 0);
    manager.saveMark(early);
    EXPECT_EQ(changed, 0);

    cloud.initLocalStorage();
    ASSERT_TRUE(cloud.isLocalStorageReady());

    // A free mark at a picked place.
    const WorldMeters observer = latLngToMeters(LatLng(47.0, 9.5));
    // -1 in place of a database id makes this a free mark, one not tied to a known POI.
    auto point = createMarkPoi(-1, LatLng(47.01, 9.51), "", observer);
    EXPECT_EQ(point->type(), 255u);
    // Attaches a mark with a new id but stores nothing; it stays inactive until saveFields.
    manager.createMarkForPoi(point);
    const auto mark = point->mark();
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->objectId().rfind("new#", 0), 0u);
    // Four characters of prefix and ten random ones.
    EXPECT_EQ(mark->objectId().size(), 14u);
    EXPECT_FALSE(mark->isActive());
    // The first save makes the mark active, stores it and announces a new point; the second one
    // below only reports a change.
    manager.saveFields(mark->objectId(), -1, true, LatLng(47.01, 9.51), "star", "pink", "",
                       "Rastplatz", 0);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]->name(), "Rastplatz");
    manager.saveFields(mark->objectId(), -1, true, LatLng(47.01, 9.51), "star", "pink", "",
                       "Rastplatz 2", 0);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(created.size(), 1u);
    // Saved here and not yet uploaded, so the mark has source 0.
    EXPECT_EQ(manager.idsBySource(0), std::vector<std::string>{mark->objectId()});

    // Linking a fresh list: the free mark becomes a point of its own.
    RectDataSet grids;
    grids.setLocation(LatLng(47.0, 9.5));
    std::vector<std::shared_ptr<POI>> pois{poitest::poiAt(3, 0, 1000, 100)};
    // A mark the manager does not know, as left by an earlier link; linking has to clear it.
    pois[0]->setMark(std::make_shared<POIMark>());
    manager.linkToPois(grids.tables(), observer, pois);
    // The free mark has no entry in the list, so a point is appended for it.
    ASSERT_EQ(pois.size(), 2u);
    EXPECT_EQ(pois[0]->mark(), nullptr);
    EXPECT_EQ(pois[1]->name(), "Rastplatz 2");
    // 0.01 degrees of latitude are about 1112 m, and north is negative in the first coordinate.
    EXPECT_NEAR(pois[1]->position().first, -1112.0f, 15.0f);

    // The upload confirmed under a backend id.
    const std::string oldId = mark->objectId();
    // The id changes first, so the source has to be set under the new one.
    manager.updateId(oldId, "srv123");
    manager.updateSource("srv123", 1);
    EXPECT_TRUE(manager.idsBySource(0).empty());
    EXPECT_EQ(manager.singleIdBySource(1), "srv123");
    EXPECT_FALSE(manager.exists(oldId));
    // A known mark gives its colour with full alpha in the top byte; the fallback for an unknown
    // id has no alpha.
    EXPECT_EQ(manager.colorHex("srv123"), 0xfff40f75u);
    EXPECT_EQ(manager.colorHex("unknown"), 0x333333u);
}

/// Makes every later write of the marks table fail, as a full disk or a
/// broken file would, through a second connection to the same file (on the
/// table that holds the rows of the full-text table).
void refuseMarkWrites() {
    // Triggers are part of the database file, so the connection the store already holds obeys them
    // too.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(LocalStorage::databaseFileName().c_str(), &db), SQLITE_OK);
    // SQLite allows no triggers on a virtual table, hence the content table behind it. Deletes are
    // not blocked.
    for (const char* sql :
         {"CREATE TRIGGER refuse_insert BEFORE INSERT ON Marks_content BEGIN SELECT RAISE(ABORT,'disk "
          "full'); END;",
          "CREATE TRIGGER refuse_update BEFORE UPDATE ON Marks_content BEGIN SELECT RAISE(ABORT,'disk "
          "full'); END;"}) {
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
}

TEST(MarksManager, AMarkTheDatabaseRefusedIsNotReportedAsSaved) {
    freshDocuments("marks-refused");
    CloudManagerApp cloud;
    cloud.initLocalStorage();
    POIMarkManager& manager = cloud.markManager();
    std::vector<std::string> reported;
    int created = 0;
    manager.markChangedListeners.add([&](const auto& mark) { reported.push_back(mark->objectId()); });
    manager.poiCreatedListeners.add([&](const auto&) { ++created; });

    auto stored = std::make_shared<POIMark>("stored", 3, LatLng(47, 9), POIMarkGroup::Home,
                                            "green", "Stored", "", 0);
    // Has to happen before the triggers exist, so that the later save of this mark is an update
    // and not an insert.
    ASSERT_TRUE(manager.saveMark(stored));
    refuseMarkWrites();

    // A new free mark (insert) and an edit of a stored one (update).
    auto point = createMarkPoi(-1, LatLng(47.01, 9.51), "", latLngToMeters(LatLng(47, 9.5)));
    manager.createMarkForPoi(point);
    const std::string freeId = point->mark()->objectId();
    // Starts after the successful save and catches only the messages of the two refused writes.
    poitest::LogCapture log;
    manager.saveFields(freeId, -1, true, LatLng(47.01, 9.51), "star", "pink", "", "Rast", 0);
    // Changes the object in memory only; the save below is the one the database turns down.
    stored->setEditedName("Renamed");
    EXPECT_FALSE(manager.saveMark(stored));
    // The single entry comes from the first save. A listener called for a refused write would add
    // another.
    EXPECT_EQ(reported, std::vector<std::string>{"stored"});
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(log.contains("poimarkmanager: mark '" + freeId + "' not saved"));
    EXPECT_TRUE(log.contains("poimarkmanager: mark 'stored' not saved"));
}

TEST(MarksManager, EveryFreeMarkHasItsOwnStablePointId) {
    freshDocuments("marks-free-ids");
    CloudManagerApp cloud;
    cloud.initLocalStorage();
    POIMarkManager& manager = cloud.markManager();
    const WorldMeters observer = latLngToMeters(LatLng(47.0, 9.5));
    std::vector<std::shared_ptr<POI>> created;
    manager.poiCreatedListeners.add([&](const auto& poi) { created.push_back(poi); });
    for (int i = 0; i < 3; ++i) {
        // Steps of 0.01 degrees keep the three marks at places of their own.
        const LatLng at(47.01 + 0.01 * i, 9.51);
        auto point = createMarkPoi(-1, at, "", observer);
        manager.createMarkForPoi(point);
        manager.saveFields(point->mark()->objectId(), -1, true, at, "star", "pink", "",
                           "Free " + std::to_string(i), 0);
    }
    ASSERT_EQ(created.size(), 3u);
    RectDataSet grids;
    grids.setLocation(LatLng(47.0, 9.5));
    // Links into an empty list each time, so every point in it comes from a free mark, and maps
    // its name to its id.
    const auto link = [&] {
        std::vector<std::shared_ptr<POI>> pois;
        manager.linkToPois(grids.tables(), observer, pois);
        std::map<std::string, uint32_t> ids;
        for (const auto& poi : pois)
            ids[poi->name()] = poi->id();
        return ids;
    };
    const auto first = link();
    ASSERT_EQ(first.size(), 3u);
    std::set<uint32_t> distinct;
    for (const auto& [name, id] : first) {
        // Read as a signed number the id is below -1, so it can be confused neither with the "no
        // id" value -1 nor with a positive id.
        EXPECT_LT(static_cast<int32_t>(id), -1) << name;
        distinct.insert(id);
    }
    // A set drops duplicates, so three entries mean three different ids.
    EXPECT_EQ(distinct.size(), 3u);
    // The points handed out at the first save carry the same ids.
    for (const auto& poi : created)
        EXPECT_EQ(poi->id(), first.at(poi->name())) << poi->name();
    // The same ids after a reload from the database.
    manager.load();
    // The ids must not depend on the order of creation or on anything held only in memory.
    EXPECT_EQ(link(), first);
}

TEST(CloudSync, ScriptedCycle) {
    freshDocuments("cloud-sync");
    FakeClock clock;
    std::string deviceId;
    {
        CloudManagerApp cloud([&] { return clock(); });
        // Without storage no sync is due and the start date and device id are empty.
        EXPECT_FALSE(cloud.shouldSyncMarks());
        EXPECT_FALSE(cloud.shouldSyncStats());
        EXPECT_EQ(cloud.markSyncStart(), "");
        EXPECT_EQ(cloud.deviceId(), "");

        int ready = 0;
        std::vector<int> changes;
        cloud.localStorageReadyListeners().add([&](bool) { ++ready; });
        cloud.marksChangedListeners().add([&](int n) { changes.push_back(n); });
        cloud.initLocalStorage();
        EXPECT_EQ(ready, 1);
        POIMarkManager& marks = cloud.markManager();

        // A local mark waiting for upload.
        auto local = std::make_shared<POIMark>("new#local00001", 7, LatLng(47, 9),
                                               POIMarkGroup::Favorite, "black", "Mine", "", 0);
        // The sync below updates this mark, which separates updates from creations in the counts.
        marks.createOrUpdate("seed", 1, true, LatLng(1, 1), "home", "black", "Seed", "", 0, "", "");
        // Goes straight to the store, past the manager, as a mark left over from an earlier run
        // would.
        cloud.localStorage().marksStorage()->createMark(*local, 0);

        EXPECT_TRUE(cloud.shouldSyncMarks());
        poitest::LogCapture log;
        // No sync has been completed yet, so there is no date to start from.
        EXPECT_EQ(cloud.markSyncStart(), "");
        for (int i = 0; i < 3; ++i)
            marks.createOrUpdate("srv" + std::to_string(i), i, true, LatLng(46, 8), "star", "blue",
                                 "P" + std::to_string(i), "", 0, "c", "u");
        marks.createOrUpdate("seed", 1, true, LatLng(1, 1), "home", "black", "Seed 2", "", 0, "",
                             "");
        // Sent as inactive, the way a deleted mark arrives; it still counts as an update.
        marks.createOrUpdate("srv0", 0, false, LatLng(46, 8), "star", "blue", "P0", "", 0, "", "");
        // Stores the backend's date as the start of the next sync and reports the result.
        cloud.markSyncDone("2026-12-14T20:00:00.000Z");
        EXPECT_TRUE(log.contains("poimarkmanager: created: 3, updated: 2"));
        // One call for the whole batch, none for the single marks.
        EXPECT_EQ(changes, std::vector<int>{3});

        // Upload of the local mark, re-keyed by the backend.
        EXPECT_EQ(marks.idsBySource(0), std::vector<std::string>{"new#local00001"});
        // Brings the mark written past the manager into memory before it gets its new id.
        marks.load();
        marks.updateId("new#local00001", "srvL");
        marks.updateSource("srvL", 1);
        EXPECT_TRUE(marks.idsBySource(0).empty());

        EXPECT_FALSE(cloud.shouldSyncMarks());
        EXPECT_TRUE(log.contains("cloudmanager: mark sync skipped, last sync date "));
        // Exactly an hour is not enough; the sync becomes due one second later.
        clock.advance(3600);
        EXPECT_FALSE(cloud.shouldSyncMarks());
        clock.advance(1);
        EXPECT_TRUE(cloud.shouldSyncMarks());
        EXPECT_EQ(cloud.markSyncStart(), "2026-12-14T20:00:00.000Z");
        // An empty date stands for a sync that did not succeed, so the next one stays due without
        // waiting for an hour.
        cloud.markSyncDone("");
        EXPECT_TRUE(cloud.shouldSyncMarks());

        EXPECT_TRUE(cloud.shouldSyncStats());
        cloud.statsSyncDone();
        EXPECT_FALSE(cloud.shouldSyncStats());
        // Kept to compare with the id after the restart at the end.
        deviceId = cloud.deviceId();
        EXPECT_EQ(deviceId.size(), 12u);

        // Another user signs in: the account's marks go, the unsent stay.
        auto unsent = std::make_shared<POIMark>("new#unsent0001", 9, LatLng(47, 9),
                                                POIMarkGroup::Star, "black", "Unsent", "", 0);
        // Source 0, so the login below must not remove it, unlike the four marks with source 1.
        cloud.localStorage().marksStorage()->createMark(*unsent, 0);
        changes.clear();
        cloud.newlyLoggedIn();
        // The ready listeners are called again, because the contents of the store were replaced.
        EXPECT_EQ(ready, 2);
        EXPECT_EQ(changes, std::vector<int>{1});
        EXPECT_EQ(marks.idsBySource(1), std::vector<std::string>{});
        EXPECT_EQ(marks.idsBySource(0), std::vector<std::string>{"new#unsent0001"});
        // Both syncs are due at once although the clock has not moved: their dates belonged to the
        // previous user.
        EXPECT_TRUE(cloud.shouldSyncMarks());
        EXPECT_TRUE(cloud.shouldSyncStats());

        // Account deletion: every mark is local again.
        marks.updateSource("new#unsent0001", 1);
        changes.clear();
        cloud.accountDeleted();
        // The marks themselves stay the same, so only the ready listeners hear of it.
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(ready, 3);
        EXPECT_EQ(marks.idsBySource(0), std::vector<std::string>{"new#unsent0001"});
    }
    CloudManagerApp restarted([&] { return clock(); });
    restarted.initLocalStorage();
    // The first manager is gone by now, so the id can only come from the settings in the database.
    EXPECT_EQ(restarted.deviceId(), deviceId);
}
