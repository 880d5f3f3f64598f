/*
 * Exercises a viewpoint history kept in an SQLite file. The storage opens its file at the first
 * operation that needs it. Adding a viewpoint compares it with the newest entry: a close one
 * overwrites that row, a distant one is appended. Tests act through the storage and then often
 * read the table over a second connection, so they see what was really stored and not a value
 * cached in memory. Database errors are logged and answered with neutral results, zero entries or
 * an invalid viewpoint, and are not thrown to the caller.
 */
#include "core/LocalHistoryStorage.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/AppPaths.h"
#include "core/DateTime.h"
#include "core/Geodesy.h"
#include "testsupport/LogCapture.h"

namespace fs = std::filesystem;

namespace {

class LocalHistoryStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. The folder is removed before it
        // is created because a crashed run may have left one under the same name.
        dir = fs::temp_directory_path() /
              ("orvanta_history_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "history_v1.0.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    struct Row {
        double lat, lng;
        std::string name;
        int elev, off, source;
        std::string date;
    };
    // Reads through a connection of its own while the storage may still be open, so a change shows
    // up here after it has been committed. ROWID order is the order of insertion, and a row
    // updated in place keeps its position. The table must already exist, otherwise the query
    // throws.
    std::vector<Row> rows() const {
        CppSQLite3DB db;
        db.open(path);
        std::vector<Row> out;
        for (auto q = db.execQuery("SELECT lat,lng,name,elev,off,source,date FROM Viewpoints "
                                   "ORDER BY ROWID;");
             !q.eof(); q.nextRow()) {
            // The field indexes follow the column order of the SELECT above; change both together.
            out.push_back({q.getFloatField(0), q.getFloatField(1), q.getStringField(2),
                           q.getIntField(3), q.getIntField(4), q.getIntField(5),
                           q.getStringField(6)});
        }
        return out;
    }
    static std::shared_ptr<ViewPoint> place(const char* name, const LatLng& at, float elevation,
                                            float offset, int source) {
        auto vp = std::make_shared<ViewPoint>(name, 1, at.latitude, at.longitude, offset);
        vp->setElevation(elevation);
        vp->setSource(source);
        return vp;
    }

    fs::path dir;
    std::string path;
    // Base point of the tests. Other places are given as a distance in metres and a bearing from
    // here, which decides whether an add replaces or appends.
    const LatLng a{47.3508, 8.4908};
};

TEST_F(LocalHistoryStorageTest, FreshInstallCreatesTheFileAndIsEmpty) {
    LogCapture log;
    LocalHistoryStorage storage(path);
    EXPECT_FALSE(fs::exists(path));  // no file access before the first operation
    EXPECT_EQ(storage.count(), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(log.contains("[I] localstorage: create history db '" + path + "'"));
    // An index outside the stored rows, negative ones included, gives an invalid viewpoint with no
    // name instead of an error.
    const ViewPoint none = storage.viewpointAt(0);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.name(), "");
    EXPECT_FALSE(storage.viewpointAt(-1).isValid());
}

TEST_F(LocalHistoryStorageTest, NearbyViewpointReplacesTheNewestEntry) {
    LocalHistoryStorage storage(path);
    storage.addViewpoint(place("A", a, 800, 5, ViewPointSource::GPS));
    // 500 m is under the replacement distance of about 1 km, so the second add must update the row
    // of the first.
    const LatLng near = destinationPoint(a, 500, 30);
    storage.addViewpoint(place("B", near, 900.7f, 3, ViewPointSource::Map));
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    // Exact comparison is intended: coordinates are stored as doubles and must come back without
    // rounding.
    EXPECT_EQ(r[0].lat, near.latitude);
    EXPECT_EQ(r[0].lng, near.longitude);
    EXPECT_EQ(r[0].name, "B");
    // Elevation is kept as an integer and truncated: 900.7 becomes 900, not 901.
    EXPECT_EQ(r[0].elev, 900);
    EXPECT_EQ(r[0].off, 5);  // A's offset, source and date stay
    EXPECT_EQ(r[0].source, ViewPointSource::GPS);
    EXPECT_TRUE(DateTime::fromString(r[0].date)) << r[0].date;
    EXPECT_EQ(storage.lastViewpoint().name(), "B");
}

TEST_F(LocalHistoryStorageTest, DistantViewpointAddsAnEntry) {
    LocalHistoryStorage storage(path);
    storage.addViewpoint(place("A", a, 800, 5, ViewPointSource::GPS));
    // 5 km is beyond the replacement distance, so this adds a second row and leaves the first
    // unchanged.
    storage.addViewpoint(place("B", destinationPoint(a, 5000, 100), 0, 2, 0));
    EXPECT_EQ(storage.count(), 2);
    const ViewPoint first = storage.viewpointAt(0);
    EXPECT_EQ(first.name(), "A");
    EXPECT_EQ(first.latLng(), a);
    EXPECT_EQ(first.elevation(), 800.0f);
    EXPECT_EQ(first.elevationOffset(), 5.0f);
    EXPECT_EQ(first.source(), ViewPointSource::GPS);
    EXPECT_EQ(first.horizAccuracy(), -1.0f);
    EXPECT_EQ(storage.viewpointAt(1).name(), "B");
    // Valid indexes run from 0 to count() - 1, oldest first.
    EXPECT_FALSE(storage.viewpointAt(2).isValid());
}

TEST_F(LocalHistoryStorageTest, AfterReopeningANearbyViewpointUpdatesTheNewestRow) {
    {
        // The block destroys this storage before the file is opened again below, so the second one
        // can know the newest entry from the database alone.
        LocalHistoryStorage storage(path);
        storage.addViewpoint(place("Old", destinationPoint(a, 50000, 0), 100, 2, 0));
        storage.addViewpoint(place("A", a, 800, 5, 0));
    }
    LogCapture log;
    LocalHistoryStorage reopened(path);
    // This is the first operation after reopening. The newest row has to be loaded before
    // distances are compared, otherwise the viewpoint 300 m away would be appended as a third row.
    reopened.addViewpoint(place("A2", destinationPoint(a, 300, 200), 810, 2, 0));
    EXPECT_TRUE(log.contains("[I] localstorage: load history db '" + path + "'"));
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "Old");  // untouched
    EXPECT_EQ(r[1].name, "A2");
    EXPECT_EQ(r[1].elev, 810);
    EXPECT_EQ(reopened.lastViewpoint().name(), "A2");
}

TEST_F(LocalHistoryStorageTest, ReopenRestoresTheLastViewpointAsStored) {
    {
        LocalHistoryStorage storage(path);
        storage.addViewpoint(place("Low", a, 432.9f, 1.0f, ViewPointSource::Favorites));
    }
    LocalHistoryStorage reopened(path);
    EXPECT_EQ(reopened.count(), 1);
    const ViewPoint& last = reopened.lastViewpoint();
    EXPECT_EQ(last.name(), "Low");
    EXPECT_EQ(last.elevationOffset(), 1.0f);  // no 2 m minimum when reading rows
    // 432.9 was truncated when stored; the fraction is lost and the reopened value is 432.
    EXPECT_EQ(last.elevation(), 432.0f);
    EXPECT_EQ(last.source(), ViewPointSource::Favorites);
    EXPECT_EQ(reopened.viewpointAt(0).elevationOffset(), 1.0f);
}

TEST_F(LocalHistoryStorageTest, NamesAreBoundNotInterpolated) {
    LocalHistoryStorage storage(path);
    const char* name = "x'); DROP TABLE Viewpoints; --";
    storage.addViewpoint(place(name, a, 0, 2, 0));
    // 100 m from the first place, so it replaces that row and a single one remains. Double quotes
    // are stored as single ones, but apostrophes are kept, so the statement depends on bound
    // parameters to stay intact.
    storage.addViewpoint(place("O'Brien's \"hill\"", destinationPoint(a, 100, 0), 0, 2, 0));
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, "O'Brien's 'hill'");
    storage.addViewpoint(place(name, destinationPoint(a, 9000, 0), 0, 2, 0));
    // A semicolon becomes a space, which together with the space after it gives the two spaces
    // expected here.
    EXPECT_EQ(storage.viewpointAt(1).name(), "x')  DROP TABLE Viewpoints  --");
}

TEST_F(LocalHistoryStorageTest, EmptyPointerIsIgnoredWithoutOpening) {
    LocalHistoryStorage storage(path);
    storage.addViewpoint(nullptr);
    EXPECT_FALSE(storage.isOpen());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(LocalHistoryStorageTest, UnnamedViewpointStoresItsCoordinateText) {
    LocalHistoryStorage storage(path);
    storage.addViewpoint(std::make_shared<ViewPoint>("", 1, a.latitude, a.longitude));
    // at() throws if no row was written, which fails the test cleanly where operator[] would be
    // undefined behaviour.
    EXPECT_EQ(rows().at(0).name, "47.35080°N, 8.49080°E");
}

TEST_F(LocalHistoryStorageTest, FailedOpenIsLoggedAndRetried) {
    // SQLite creates a missing file but not a missing folder, so the open fails with code 14,
    // SQLITE_CANTOPEN.
    const std::string missingDir = (dir / "userdata" / "history_v1.0.db").string();
    path = missingDir;
    LogCapture log;
    LocalHistoryStorage storage(path);
    EXPECT_EQ(storage.count(), 0);
    EXPECT_FALSE(storage.isOpen());
    EXPECT_TRUE(log.contains("[E] localstorage: open '" + path + "' failed. 14:"));
    storage.addViewpoint(place("A", a, 0, 2, 0));  // logged, no throw
    // 1000 is the code CppSQLite uses for errors it raises itself, as opposed to result codes from
    // SQLite.
    EXPECT_TRUE(log.contains("[E] localhistory add viewpoint: 1000:"));
    fs::create_directories(dir / "userdata");
    // Once the folder exists the next add opens the file by itself. The earlier viewpoint was
    // dropped and not queued, so the count below is 1.
    storage.addViewpoint(place("B", destinationPoint(a, 9000, 0), 0, 2, 0));
    EXPECT_TRUE(storage.isOpen());
    EXPECT_EQ(storage.count(), 1);
}

TEST_F(LocalHistoryStorageTest, GarbageFileGivesNeutralResults) {
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(4096, 'g');
    }
    LogCapture log;
    LocalHistoryStorage storage(path);
    EXPECT_EQ(storage.count(), 0);
    EXPECT_FALSE(storage.viewpointAt(0).isValid());
    storage.addViewpoint(place("A", a, 0, 2, 0));
    // SQLite does not read the header on opening, so the open succeeds and the first statement,
    // creating the tables, reports code 26, SQLITE_NOTADB.
    EXPECT_TRUE(log.contains("localHistoryStorage: create tables '" + path + "' failed. 26:"));
    EXPECT_TRUE(log.contains("[E] localhistory add viewpoint: 26:"));
}

TEST(LocalHistoryStorageDefaultTest, WithoutDocumentDirectoryNothingIsCreated) {
    // The default path comes from the application paths; when they are unset
    // the storage must not fall back to a temporary or relative database.
    // Whatever another test of the program left set is set again after.
    const std::string app = AppPaths::applicationDirectory();
    const std::string doc = AppPaths::documentDirectory();
    const std::string cache = AppPaths::cacheDirectory();
    // These paths are shared by the whole process. The checks up to the restore are EXPECT, so a
    // failed one still reaches it.
    AppPaths::set(app, "", cache);
    {
        LogCapture log;
        LocalHistoryStorage storage;
        EXPECT_EQ(storage.count(), 0);
        EXPECT_FALSE(storage.isOpen());
        EXPECT_TRUE(log.contains("[E] localstorage: open '' failed. 1000:"));
    }
    AppPaths::set(app, doc, cache);
}

}  // namespace
