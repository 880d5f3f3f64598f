/*
 * Exercises the marks, sync and device id calls of the bridge on a real store in a scratch folder,
 * without any graphics. The fixture builds the bridge with a factory whose cloud manager reads a
 * shared counter as its clock, so tests move time by assigning to it. SetUp only prepares the
 * folders; a test that needs the store calls ready() first, and the tests of the closed state
 * leave it out. Results are read back through the bridge, and in one case by the sqlite3 program.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <sstream>

#include "BridgeTestSupport.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/factory/AppComponentFactory.h"
#include "core/DateTime.h"
#include "poi/CloudManagerApp.h"
#include "testsupport/Skip.h"

namespace {

/// The application's factory with the cloud manager's clock in the test's hand.
class ClockedFactory : public AppComponentFactory {
public:
    explicit ClockedFactory(std::shared_ptr<std::atomic<std::int64_t>> seconds)
        : seconds_(std::move(seconds)) {}
    std::shared_ptr<CloudManagerInterface> createCloudManager(Main&) override {
        // The lambda captures this local copy and not the factory itself, so the clock stays valid
        // even if the cloud manager outlives the factory.
        auto seconds = seconds_;
        auto cloud = std::make_shared<CloudManagerApp>([seconds] {
            return DateTime(DateTime::TimePoint(std::chrono::seconds(seconds->load())));
        });
        // This raw pointer owns nothing; the returned shared pointer keeps the manager alive.
        components_->cloud = cloud.get();
        return cloud;
    }

private:
    std::shared_ptr<std::atomic<std::int64_t>> seconds_;
};

constexpr std::int64_t kStart = 1'800'000'000;  // 2027-01-15 08:00:00 UTC

class BridgeMarks : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = bridgetest::scratch("marks");
        bridge = std::make_unique<MainController_Bridge>(std::make_shared<ClockedFactory>(clock));
        bridge->init_path_names(root + "/support", root + "/documents", root + "/caches");
        for (const auto& dir : bridge->paths_to_init())
            std::filesystem::create_directories(dir);
    }
    // Opens the store: the login call has to come first, as mark_localstorageready still answers
    // false right after SetUp.
    void ready() {
        bridge->mark_cloudnewlyloggedin();
        ASSERT_TRUE(bridge->mark_localstorageready());
    }

    std::shared_ptr<std::atomic<std::int64_t>> clock =
        std::make_shared<std::atomic<std::int64_t>>(kStart);
    std::unique_ptr<MainController_Bridge> bridge;
};

}  // namespace

// A closed store answers "not due" to both sync questions, while an open one without dates answers
// "due", as the clock test shows. Asking whether the storage is ready does not open it.
TEST_F(BridgeMarks, NothingBeforeTheStorageIsReady) {
    EXPECT_FALSE(bridge->mark_localstorageready());
    EXPECT_FALSE(bridge->mark_shouldsync());  // even with no date stored
    EXPECT_FALSE(bridge->stats_shouldsync());
    EXPECT_EQ(bridge->stats_getorcreatedeviceid(), "");
    EXPECT_EQ(bridge->mark_cloudsyncstart(), "");
    EXPECT_EQ(bridge->mark_singleMarkIdBySource(0), "");
    EXPECT_TRUE(bridge->mark_idsBySource(0).empty());
}

TEST_F(BridgeMarks, UnknownIdsGiveTheNothingValues) {
    ready();
    for (const std::string id : {"nope", "", "x' OR '1'='1"}) {
        EXPECT_FALSE(bridge->mark_exists(id));
        EXPECT_EQ(bridge->mark_dbid(id), -1);
        EXPECT_EQ(bridge->mark_active(id), 0);
        // The lowest double stands for "no coordinate", because 0 would be a real place on the
        // equator or the prime meridian.
        EXPECT_EQ(bridge->mark_lat(id), std::numeric_limits<double>::lowest());
        EXPECT_EQ(bridge->mark_lng(id), std::numeric_limits<double>::lowest());
        EXPECT_EQ(bridge->mark_latlngstr(id), "");
        EXPECT_EQ(bridge->mark_group(id), "favorite");
        EXPECT_EQ(bridge->mark_color(id), "black");
        // 3355443 is 0x333333, so the colour named black is in fact a dark grey.
        EXPECT_EQ(bridge->mark_colorhex(id), 3355443);
        EXPECT_EQ(bridge->mark_name(id), "");
        EXPECT_EQ(bridge->mark_editedname(id), "");
        EXPECT_EQ(bridge->mark_elevoff(id), 0);
    }
    EXPECT_FALSE(bridge->mark_idofdbid(12345).has_value());
    // Saving an unknown id changes nothing.
    bridge->mark_save("nope", 1, 1, 47, 9, "home", "pink", "n", "e", 3);
    EXPECT_FALSE(bridge->mark_exists("nope"));
    EXPECT_TRUE(bridge->mark_idsBySource(0).empty());
}

TEST_F(BridgeMarks, SyncGatesWithTheClock) {
    ready();
    EXPECT_TRUE(bridge->mark_shouldsync());  // no date stored
    EXPECT_TRUE(bridge->stats_shouldsync());
    // The gate counts from the clock at this call and not from the date handed in, which lies 60 s
    // earlier. Counted from that date, the 3600 s case below would already be 3660 s and due. The
    // date itself is only kept and given back by mark_cloudsyncstart.
    bridge->mark_cloudsyncdone("2027-01-15T07:59:00.000Z");
    EXPECT_EQ(bridge->mark_cloudsyncstart(), "2027-01-15T07:59:00.000Z");
    const struct {
        std::int64_t after;
        bool due;
    } marks[] = {{0, false}, {3599, false}, {3600, false}, {3601, true}, {100000, true}};
    // The limit is exclusive: exactly 3600 s is not yet due, 3601 s is.
    for (const auto& c : marks) {
        *clock = kStart + c.after;
        EXPECT_EQ(bridge->mark_shouldsync(), c.due) << c.after;
    }
    // An empty date stores nothing: the gate still counts from the last round.
    *clock = kStart + 10;
    bridge->mark_cloudsyncdone("");
    *clock = kStart + 3601;
    // Had the empty date restarted the count at kStart + 10, only 3591 s would have passed and the
    // gate would still be shut.
    EXPECT_TRUE(bridge->mark_shouldsync());
    EXPECT_EQ(bridge->mark_cloudsyncstart(), "2027-01-15T07:59:00.000Z");

    *clock = kStart;
    bridge->stats_cloudsyncdone();
    *clock = kStart + 2628000;
    // The statistics have their own, longer interval with the same exclusive limit: 2,628,000 s is
    // 30 days and 10 hours.
    EXPECT_FALSE(bridge->stats_shouldsync());
    *clock = kStart + 2628001;
    EXPECT_TRUE(bridge->stats_shouldsync());
    // A new login clears the dates: both rounds are due again.
    *clock = kStart;
    // Stored at the present clock reading, so no time has passed and only the login can make the
    // round due.
    bridge->mark_cloudsyncdone("2027-01-15T08:00:00.000Z");
    bridge->mark_cloudnewlyloggedin();
    EXPECT_TRUE(bridge->mark_shouldsync());
    EXPECT_EQ(bridge->mark_cloudsyncstart(), "");
}

TEST_F(BridgeMarks, DeviceIdIsStableAndStaysOutOfTheLog) {
    std::ostringstream captured;
    auto previous = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>(
        "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured));
    logger->set_level(spdlog::level::info);
    // The capture is installed before the store opens, so messages from the opening are searched
    // for the id as well. The old logger must be back before the test ends, because the sink
    // writes to a stream on this stack.
    spdlog::set_default_logger(logger);
    ready();
    const std::string id = bridge->stats_getorcreatedeviceid();
    spdlog::set_default_logger(previous);
    ASSERT_EQ(id.size(), 12u);
    EXPECT_EQ(id.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
              std::string::npos);
    EXPECT_EQ(bridge->stats_getorcreatedeviceid(), id);
    EXPECT_EQ(captured.str().find(id), std::string::npos) << captured.str();
    // The same marks database keeps the id across engines and logins.
    bridge->mark_cloudnewlyloggedin();
    EXPECT_EQ(bridge->stats_getorcreatedeviceid(), id);
}

TEST_F(BridgeMarks, CreateSaveSearchAndRekey) {
    ready();
    const std::string id = bridge->mark_createmark(-1, 47.05, 9.5, "Falknis");
    // rfind with position 0 is a test for the prefix; ten more characters follow it.
    ASSERT_EQ(id.rfind("new#", 0), 0u);
    EXPECT_EQ(id.size(), 14u);
    EXPECT_TRUE(bridge->mark_exists(id));
    EXPECT_EQ(bridge->mark_active(id), 0);
    EXPECT_TRUE(bridge->mark_idsBySource(0).empty());  // not stored until saved
    // The group is given as HOME and read back as home, so its case is normalised. No source is
    // set to 0 here, yet the mark is then listed under source 0, which is thus the default of a
    // new mark.
    bridge->mark_save(id, -1, 1, 47.0512345678901, 9.5123456789012, "HOME", "pink", "Falknis",
                      "My Falknis", 12);
    EXPECT_EQ(bridge->mark_idsBySource(0), std::vector<std::string>{id});
    EXPECT_EQ(bridge->mark_group(id), "home");
    EXPECT_EQ(bridge->mark_color(id), "pink");
    EXPECT_EQ(bridge->mark_elevoff(id), 12);
    EXPECT_EQ(bridge->mark_lat(id), 47.0512345678901);  // doubles end to end
    EXPECT_EQ(bridge->mark_lng(id), 9.5123456789012);
    EXPECT_EQ(bridge->mark_searchbygroup("Home", "", false), std::vector<std::string>{id});
    // The last argument lets an unfinished word match: "falk" finds Falknis with it and nothing
    // without it.
    EXPECT_EQ(bridge->mark_searchbygroup("home", "falk", true), std::vector<std::string>{id});
    EXPECT_TRUE(bridge->mark_searchbygroup("home", "falk", false).empty());
    EXPECT_TRUE(bridge->mark_searchbygroup("no such group", "", false).empty());  // favourites
    // Search texts are plain characters: no operator, quote or bracket
    // changes the statement, and none ends in an exception.
    for (const std::string text : {"\"", "\"(", "' OR 1=1 --", "falk*", "NEAR", "a OR b", ")"})
        for (bool wildcard : {false, true})
            EXPECT_NO_THROW(bridge->mark_searchbygroup("home", text, wildcard)) << text;
    EXPECT_EQ(bridge->mark_searchbygroup("home", "my falknis", false), std::vector<std::string>{id});
    // As an operator, OR would find the mark through "falknis" alone; the empty result shows that
    // it is taken as a word to be found.
    EXPECT_TRUE(bridge->mark_searchbygroup("home", "falknis OR xyz", false).empty());

    // A backend id with quotes is a value, never part of a statement.
    const std::string backend = "x'); DROP TABLE Marks; --";
    // The id changes first, so the source has to be set under the new id; the old one no longer
    // leads to the mark.
    bridge->mark_updateId(id, backend);
    bridge->mark_updateSource(backend, 1);
    EXPECT_EQ(bridge->mark_idsBySource(1), std::vector<std::string>{backend});
    EXPECT_EQ(bridge->mark_singleMarkIdBySource(1), backend);
    EXPECT_FALSE(bridge->mark_exists(id));
}

TEST_F(BridgeMarks, TheStoreIsClosedWhileItsFileIsDeletedAndOpenedAfreshAfter) {
    ready();
    const std::string old = bridge->mark_createmark(-1, 46.5, 8.0, "Old");
    bridge->mark_save(old, -1, 1, 46.5, 8.0, "star", "green", "Old", "Old", 0);
    ASSERT_TRUE(bridge->mark_exists(old));
    const std::string path = bridge->mark_filename();
    ASSERT_TRUE(std::filesystem::exists(path));
    // Starts as true, so the false expected below also proves that the callback ran.
    bool openDuringWork = true;
    bridge->mark_withStoreClosed([&] {
        openDuringWork = bridge->mark_localstorageready();
        // SQLite may keep a write-ahead log and its index beside the database, and these must go
        // with it. Removing a file that does not exist is no error here.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
    });
    EXPECT_FALSE(openDuringWork);
    // Open again, on a new, empty file: the old mark is gone from memory too.
    EXPECT_TRUE(bridge->mark_localstorageready());
    EXPECT_FALSE(bridge->mark_exists(old));
    EXPECT_TRUE(bridge->mark_searchbygroup("star", "", true).empty());
    // A mark saved now lands in the new file, which another reader sees.
    const std::string fresh = bridge->mark_createmark(-1, 47.0, 9.0, "Fresh");
    bridge->mark_save(fresh, -1, 1, 47.0, 9.0, "home", "blue", "Fresh", "Fresh", 0);
    EXPECT_TRUE(bridge->mark_exists(fresh));
    if (!bridgetest::hasProgram("sqlite3"))
        ORVANTA_SKIP() << "no sqlite3 program";
    // The single row also shows that the old mark was not written into the new file.
    EXPECT_EQ(bridgetest::run({"sqlite3", path, "SELECT name FROM Marks;"}, ""), "Fresh\n");
}

// The store is opened again afterwards only if it was open before. Here ready() was not called, so
// the work runs and the store stays closed.
TEST_F(BridgeMarks, WorkWithAClosedStoreThatWasNeverOpenLeavesItClosed) {
    bool ran = false;
    bridge->mark_withStoreClosed([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(bridge->mark_localstorageready());
}
