/*
 * Runs PeakDirectoryModel against an in-memory engine and a hand-run UI queue. A test gets a model
 * from make(), calls viewDidAppear() to start the migration, build or listing, then runs the
 * queue, because the build posts its interface steps there instead of performing them. The engine
 * and navigation fakes log requests, so tests can check order as well as results. Where the build
 * has a thread of its own, a condition variable holds it inside insertPois, and the queue is
 * drained once more after the join.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "PeakListFakes.h"
#include "screens/PeakDirectoryModel.h"
#include "shell/RegisterLocalizations.h"
#include "testsupport/WaitUntil.h"

namespace {

using screenstest::FakeMarks;

struct Tile {
    std::int64_t hash;
    std::vector<std::pair<std::int32_t, std::string>> peaks;
};

/// The engine's search database: rows, a complete mark, installed tiles.
class FakeDirectory : public FakeMarks<PeakDirectoryEngine> {
public:
    bool present = true, migrate = false;
    std::vector<Tile> tiles;
    std::map<std::int32_t, std::string> rows;
    bool complete = false;
    std::vector<std::string> log;
    std::vector<shell::ViewPoint> viewpoints;
    /// Called inside insertPois (the build's thread), before the rows land.
    std::function<void(std::size_t)> duringInsert;
    // Counts insertPois calls. The hook receives the value before the increment, so the first tile
    // of a fresh engine is 0.
    std::size_t inserted = 0;
    std::size_t limit = 1000;

    bool available() override { return present; }
    bool shouldMigrate() override { return migrate; }
    void checkDataMigration() override { calls.push_back("checkDataMigration"); }
    // Rows without the mark still call for a build, which is how an interrupted one is noticed.
    // With no tiles the rows stay empty, so this stays true even after databaseComplete().
    bool mustcreateDatabase() override { return rows.empty() || !complete; }
    void clearDatabase() override {
        rows.clear();
        complete = false;
        calls.push_back("clear");
    }
    std::vector<std::int64_t> allInstalledMetTiles() override {
        std::vector<std::int64_t> hashes;
        for (const Tile& t : tiles)
            hashes.push_back(t.hash);
        return hashes;
    }
    std::int32_t insertPois(std::int64_t hash) override {
        // Runs on the caller's thread, so a hook that blocks stops the build here, with this tile
        // neither counted nor stored.
        if (duringInsert)
            duringInsert(inserted);
        ++inserted;
        for (const Tile& t : tiles)
            if (t.hash == hash)
                for (const auto& [id, name] : t.peaks)
                    rows[id] = name;
        return 1;
    }
    void databaseComplete() override { complete = true; }
    // Case-sensitive prefix match: rfind from position 0 can only match at the start. The map is
    // ordered, so ids come out ascending, and the lowest ones survive the limit.
    std::vector<std::int64_t> searchPOIIds(const std::string& text, bool) override {
        std::vector<std::int64_t> ids;
        for (const auto& [id, name] : rows)
            if ((text.empty() || name.rfind(text, 0) == 0) && ids.size() < limit)
                ids.push_back(id);
        return ids;
    }
    std::size_t searchLimit() override { return limit; }
    // An unknown id returns the default row without setting found. The other values derive from
    // the id so that tests can predict them: id 3 gives latitude 27.93 and elevation 6003.
    PeakRow searchPOI(std::int32_t id) override {
        PeakRow row;
        const auto found = rows.find(id);
        if (found == rows.end())
            return row;
        row.found = true;
        row.dbid = id;
        row.name = found->second;
        row.latitude = 27.9 + id * 0.01;
        row.longitude = 86.8;
        row.elevation = 6000 + id;
        return row;
    }
    void startLoadingViewpoint(const shell::ViewPoint& viewpoint) override {
        viewpoints.push_back(viewpoint);
        calls.push_back("viewpoint");
    }
    void logInfo(const std::string& text) override { log.push_back(text); }
};

/// The UI thread's queue, run by hand; the background runs inline or on a
/// real thread.
struct Queues {
    // Guards ui only, which a build thread fills while the test thread empties it.
    std::mutex mutex;
    std::deque<std::function<void()>> ui;
    std::vector<std::thread> threads;
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex);
        ui.push_back(std::move(task));
    }
    // Moves the front task out under the lock but runs it after release: a task that posts another
    // would otherwise lock the same non-recursive mutex twice.
    bool runOne() {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex);
            if (ui.empty())
                return false;
            task = std::move(ui.front());
            ui.pop_front();
        }
        task();
        return true;
    }
    // Returns at the first empty queue, so it does not wait for steps a running build has yet to
    // post.
    void runAll() {
        while (runOne()) {
        }
    }
    // Destroying a joinable std::thread ends the program. A test that joins the threads itself
    // must also clear the vector, since a second join throws.
    ~Queues() {
        for (auto& t : threads)
            t.join();
    }
};

class PeakDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three tiles with five peaks: the source of the quarters and the row count of 5 expected
        // below.
        engine.tiles = {{11, {{1, "Cho Oyu"}, {2, "Gokyo Ri"}}}, {12, {{3, "Ama Dablam"}}},
                        {13, {{4, "Lhotse"}, {5, "Island Peak"}}}};
    }
    // Unthreaded, the build has finished by the time the model's call to background returns. Its
    // posted steps wait in queues either way.
    std::shared_ptr<PeakDirectoryModel> make(bool threaded = false) {
        PeakDirectoryModel::RunInBackground background;
        if (threaded)
            background = [this](std::function<void()> work) { queues.threads.emplace_back(std::move(work)); };
        else
            background = [](std::function<void()> work) { work(); };
        return PeakDirectoryModel::create(engine, strings, background,
                                          [this](std::function<void()> task) { queues.post(std::move(task)); },
                                          navigation.navigation());
    }

    // Declared before queues, so it is destroyed after ~Queues has joined any build thread still
    // using it.
    FakeDirectory engine;
    LocalizedStrings strings;
    Queues queues;
    screenstest::RecordedNavigation navigation;
};

TEST_F(PeakDirectoryTest, TheFirstOpeningBuildsWithProgressThenListsAllPeaks) {
    auto directory = make();
    EXPECT_EQ(directory->title(), "all_peaks");
    EXPECT_EQ(directory->progressTitle(), "searchdb_updating");
    directory->viewDidAppear();
    // The build ran; its interface steps wait on the UI queue, in order.
    std::vector<double> seen;
    std::vector<bool> shown;
    while (queues.runOne()) {
        // Sampled after each step. The build is already over, so progress written by the build
        // itself, not by its posted steps, would read 3/4 from the start.
        const auto p = directory->progress();
        seen.push_back(p.progress);
        shown.push_back(p.alertShown);
    }
    // Five steps: one shows the alert, one for each of the three tiles moves the bar, and the last
    // hides the alert.
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, false}));
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_DOUBLE_EQ(seen[1], 1.0 / 4);
    EXPECT_DOUBLE_EQ(seen[2], 2.0 / 4);
    EXPECT_DOUBLE_EQ(seen[3], 3.0 / 4) << "the bar never reaches 1";
    EXPECT_EQ(engine.log, (std::vector<std::string>{"app: load 11", "app: load 12", "app: load 13",
                                                    "app: all done."}));
    EXPECT_TRUE(engine.complete);
    EXPECT_EQ(directory->rowCount(), 5u);
    EXPECT_FALSE(directory->progress().running);

    // The next opening finds a finished database and only lists.
    engine.calls.clear();
    auto next = make();
    next->viewDidAppear();
    // Nothing posted and no call recorded means that neither a build nor a migration was started.
    EXPECT_TRUE(queues.ui.empty());
    EXPECT_EQ(next->rowCount(), 5u);
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(PeakDirectoryTest, AListCutAtTheLimitSaysSo) {
    engine.tiles.push_back({14, {{6, "Lobuche"}, {7, "Lingtren"}}});
    engine.limit = 3;
    auto directory = make();
    directory->viewDidAppear();
    queues.runAll();
    struct Case {
        std::string search;
        std::size_t rows;
        std::string note;
    };
    // Seven peaks are stored and the limit is 3. Exactly three names start with "L", yet that
    // counts as cut, because an answer as long as the limit cannot show whether more would follow.
    // "Lo" matches Lobuche alone.
    for (const Case& c : {Case{"", 3, "all_peaks_cut"}, Case{"L", 3, "all_peaks_cut_search"},
                          Case{"Lo", 1, ""}, Case{"Nup", 0, ""}}) {
        directory->setSearchText(c.search);
        EXPECT_EQ(directory->rowCount(), c.rows) << c.search;
        EXPECT_EQ(directory->cut(), !c.note.empty()) << c.search;
        EXPECT_EQ(directory->cutNote(), c.note) << c.search;
    }
    // Below the limit the whole list is there and nothing is said.
    engine.limit = 1000;
    // The search text is still "Nup", which matches nothing, so seven rows show that this call
    // ignores it.
    directory->showAllPeaks();
    EXPECT_EQ(directory->rowCount(), 7u);
    EXPECT_FALSE(directory->cut());
}

TEST_F(PeakDirectoryTest, ABuildCutOffAfterOneTileIsBuiltAgain) {
    // The last run ended after the first tile: one row, no complete mark.
    engine.insertPois(11);
    // Forgets the direct call above, so that 3 below means the new build read every tile,
    // including tile 11 again.
    engine.inserted = 0;
    ASSERT_EQ(engine.rows.size(), 2u);
    auto directory = make();
    directory->viewDidAppear();
    queues.runAll();
    EXPECT_EQ(engine.calls.front(), "clear");
    EXPECT_EQ(engine.inserted, 3u);
    EXPECT_TRUE(engine.complete);
    EXPECT_EQ(directory->rowCount(), 5u);
}

TEST_F(PeakDirectoryTest, AppearingMigratesBuildsOrLists) {
    // The migrate flag wins whatever the complete mark says; without it, the mark chooses between
    // building and listing.
    const struct {
        bool migrate, complete;
        const char* expected;
    } cases[] = {{true, true, "pop checkDataMigration"},
                 {true, false, "pop checkDataMigration"},
                 {false, false, "build"},
                 {false, true, "list"}};
    for (const auto& c : cases) {
        engine.rows = {{1, "Cho Oyu"}};
        engine.complete = c.complete;
        engine.migrate = c.migrate;
        engine.calls.clear();
        navigation.log.clear();
        auto directory = make();
        // "Cho Oyu" does not start with "Lho", so in the list case a filtered list would be empty.
        directory->setSearchText("Lho");
        directory->viewDidAppear();
        queues.runAll();
        std::string got;
        // Navigation entries go first, then engine calls. The logs are separate, so the joined
        // text does not prove which of the two came first.
        for (const auto& n : navigation.log)
            got += n + " ";
        for (const auto& call : engine.calls)
            got += call + " ";
        if (!got.empty())
            got.pop_back();
        // A plain listing records nothing, and a build records only its "clear", so both are
        // renamed to match the table.
        if (got.empty())
            got = "list";
        if (got == "clear")
            got = "build";
        EXPECT_EQ(got, c.expected) << c.migrate << c.complete;
        if (!c.migrate) {
            EXPECT_GE(directory->rowCount(), 1u) << "all peaks, whatever the search bar holds";
        }
    }
}

TEST_F(PeakDirectoryTest, WithoutTilesTheAlertComesAndGoesAndTheListIsEmpty) {
    engine.tiles.clear();
    auto directory = make();
    directory->viewDidAppear();
    // Only the first step is run, to catch the alert before the closing step hides it.
    queues.runOne();
    EXPECT_TRUE(directory->progress().alertShown);
    queues.runAll();
    EXPECT_FALSE(directory->progress().alertShown);
    EXPECT_EQ(directory->rowCount(), 0u);
}

TEST_F(PeakDirectoryTest, TheUiReadsTheBuildsProgressWhileItRuns) {
    // The build on a thread of its own; the UI thread reads its state and
    // runs its posted steps meanwhile (the progress sits behind a lock).
    std::mutex gate;
    std::condition_variable turn;
    std::size_t allowed = 0;
    // Tile k passes once allowed exceeds k: allowed = 1 frees tile 0 and stops the build at tile
    // 1.
    engine.duringInsert = [&](std::size_t tile) {
        std::unique_lock lock(gate);
        turn.wait(lock, [&] { return allowed > tile; });
    };
    auto directory = make(true);
    directory->viewDidAppear();
    EXPECT_TRUE(directory->progress().running);
    // Each tile's step is posted before the tile is read: with the build held
    // at tile k the bar shows (k + 1) / (n + 1).
    for (std::size_t tile = 0; tile < 3; ++tile) {
        // The queue must be run inside the wait, since the bar moves only when a posted step runs
        // on this thread.
        waitUntil([&] {
            queues.runAll();
            return directory->progress().progress >= (tile + 1) / 4.0 - 1e-9;
        });
        EXPECT_DOUBLE_EQ(directory->progress().progress, (tile + 1) / 4.0);
        EXPECT_TRUE(directory->progress().alertShown);
        {
            std::lock_guard lock(gate);
            // Changed under the lock so that the build cannot miss the notification between
            // testing the condition and going to sleep.
            allowed = tile + 1;
        }
        turn.notify_all();
    }
    // Joining first ensures that the build's last steps are queued before the final runAll().
    for (auto& t : queues.threads)
        t.join();
    queues.threads.clear();
    queues.runAll();
    EXPECT_FALSE(directory->progress().running);
    EXPECT_EQ(directory->rowCount(), 5u);
}

TEST_F(PeakDirectoryTest, ASecondScreenDoesNotBuildOverARunningBuild) {
    std::mutex gate;
    std::condition_variable turn;
    bool go = false;
    engine.duringInsert = [&](std::size_t) {
        std::unique_lock lock(gate);
        turn.wait(lock, [&] { return go; });
    };
    auto first = make(true);
    first->viewDidAppear();
    auto second = make(true);
    second->viewDidAppear();
    // The first build is held at the gate, so the database is still incomplete, and the second
    // screen must nevertheless not start its own.
    EXPECT_FALSE(second->progress().running);
    {
        std::lock_guard lock(gate);
        go = true;
    }
    turn.notify_all();
    for (auto& t : queues.threads)
        t.join();
    queues.threads.clear();
    queues.runAll();
    // One clear and three inserts add up to a single build.
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "clear"), 1);
    EXPECT_EQ(engine.inserted, 3u);
    EXPECT_EQ(first->rowCount(), 5u);
}

TEST_F(PeakDirectoryTest, GoToLoadsAViewpointOnThePeakThenCloses) {
    engine.rows = {{3, "Ama Dablam"}};
    engine.complete = true;
    auto directory = make();
    directory->viewDidAppear();
    directory->tap(0, PeakRowZone::GoTo);
    ASSERT_EQ(engine.viewpoints.size(), 1u);
    const shell::ViewPoint& v = engine.viewpoints[0];
    EXPECT_EQ(v.name, "Ama Dablam");
    EXPECT_EQ(v.source, 2u);
    EXPECT_DOUBLE_EQ(v.latitude, 27.93);
    EXPECT_DOUBLE_EQ(v.longitude, 86.8);
    EXPECT_FLOAT_EQ(v.elevation, 6003.0f);
    EXPECT_EQ(navigation.log, std::vector<std::string>{"pop"});

    // The peak has no mark yet, so one is created, with the fake's id "new#3", and the editor
    // opens on it.
    directory->tap(0, PeakRowZone::Group);
    EXPECT_EQ(navigation.log.back(), "edit new#3");
    // Plays the editor closing; the model's callback then drains the engine's commands.
    navigation.editorFinished.back()();
    EXPECT_EQ(engine.calls.back(), "drain");

    engine.present = false;
    navigation.log.clear();
    directory->tap(0, PeakRowZone::GoTo);
    EXPECT_TRUE(navigation.log.empty()) << "nothing happens without the engine";
}

}  // namespace
