// Two devices (two engine stores) on one account against the test backend.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "BackendTestSupport.h"
#include "FaultProxy.h"
#include "SyncDevice.h"
#include "SyncScenarios.h"
#include "cloud/CloudController.h"
#include "cloud/CloudLog.h"

using namespace cloudtest;
using Json = nlohmann::json;

namespace {

// B starts with an empty store and learns of the marks from the backend alone, so equal ids, names
// and places on both devices cover the whole way up and down.
TEST_F(SyncScenarios, MarksMadeOnOneDeviceAppearOnTheOther) {
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    const std::string local = a.engine.createMark(101, 47.1399, 9.5215, "Drei Schwestern");
    a.engine.createMark(-1, 47.0612, 9.5589, "Falknis");
    ASSERT_TRUE(a.sync());
    // The device's own ids were replaced by the backend's, now in step.
    EXPECT_FALSE(a.engine.mark_exists(local));
    // Source 0 lists the marks still to be sent, source 1 those in step with the backend.
    EXPECT_TRUE(a.engine.mark_idsBySource(0).empty());
    EXPECT_EQ(a.engine.mark_idsBySource(1).size(), 2u);

    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(b.logIn(email));
    b.afterLogin();
    EXPECT_EQ(b.engine.displayNames(), (std::vector<std::string>{"Drei Schwestern", "Falknis"}));
    auto idsA = a.engine.mark_idsBySource(1);
    auto idsB = b.engine.mark_idsBySource(1);
    // Sorted because the two engines need not list the same ids in the same order.
    std::sort(idsA.begin(), idsA.end());
    std::sort(idsB.begin(), idsB.end());
    EXPECT_EQ(idsA, idsB);
    // The engine stored the server's date as the start of the next fetch.
    EXPECT_TRUE(backendjson::parseDateText(b.engine.lastCloudSync())) << b.engine.lastCloudSync();
    for (const auto& id : idsB) {
        // A tolerance of 0 asks for exactly equal numbers: the place must come through the backend
        // unrounded.
        EXPECT_NEAR(b.engine.mark_lat(id), a.engine.mark_lat(id), 0);
        EXPECT_NEAR(b.engine.mark_lng(id), a.engine.mark_lng(id), 0);
    }
}

// Both devices rename the same synced mark without hearing of each other. Three rounds settle it:
// A's puts its edit on the backend, B's meets that edit, keeps its own later one and uploads it,
// and A's second round fetches B's.
TEST_F(SyncScenarios, EditsOnBothSidesSettleToTheNewest) {
    SyncDevice a(*server, folder / "a");
    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    a.engine.createMark(7, 46.5, 8.0, "Gipfel");
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.logIn(email));
    b.afterLogin();
    const std::string id = a.engine.mark_idsBySource(1).at(0);

    a.engine.rename(id, "edited on A");
    b.engine.rename(id, "edited on B, later");
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.sync());  // B's change, not yet uploaded, wins over A's copy
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(a.engine.displayNames(), (std::vector<std::string>{"edited on B, later"}));
    EXPECT_EQ(b.engine.displayNames(), (std::vector<std::string>{"edited on B, later"}));
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"edited on B, later"}));
}

TEST_F(SyncScenarios, SecondOfThreeUploadsFailsAndTheRestGoNextRound) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    a.engine.createMark(1, 46.1, 8.1, "one");
    a.engine.createMark(2, 46.2, 8.2, "two");
    a.engine.createMark(3, 46.3, 8.3, "three");
    // The upload order is the engine's; fail whichever goes second.
    const auto order = a.engine.mark_idsBySource(0);
    ASSERT_EQ(order.size(), 3u);
    proxy.failNth("/functions/markCreateOrUpdate", 2);
    // sync() is true for a round that ended in a failure too: it says that the callback ran, not
    // that the marks went up.
    ASSERT_TRUE(a.sync());
    EXPECT_FALSE(a.controller->markSyncInProgress());
    EXPECT_FALSE(a.engine.mark_exists(order[0]));  // took the backend's id
    // Of three uploads the first is in step, and both the failed one and the one behind it still
    // wait: a failure of this kind ends the round's uploads, whereas a mark the backend refuses is
    // passed over.
    EXPECT_EQ(a.engine.mark_idsBySource(1).size(), 1u);
    const auto waiting = a.engine.mark_idsBySource(0);
    EXPECT_EQ(std::set<std::string>(waiting.begin(), waiting.end()), (std::set<std::string>{order[1], order[2]}));
    EXPECT_TRUE(logged("backendcontroller: creating mark failed: "));

    ASSERT_TRUE(a.sync());
    EXPECT_TRUE(a.engine.mark_idsBySource(0).empty());
    EXPECT_EQ(a.engine.mark_idsBySource(1).size(), 3u);
    // The names come sorted, not in the order of creation: "three" stands before "two".
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"one", "three", "two"}));
}

TEST_F(SyncScenarios, AnEditMadeAfterTheUploadIsNotOverwrittenByItsEcho) {
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    a.engine.createMark(5, 46.0, 7.9, "first name");
    ASSERT_TRUE(a.sync());
    const std::string id = a.engine.mark_idsBySource(1).at(0);
    a.engine.rename(id, "second name");
    // The next fetch brings the first upload back (it is newer than the date
    // of the fetch before it); the local edit stays and goes up.
    ASSERT_TRUE(a.sync());
    EXPECT_TRUE(logged("keeping the local change of " + id));
    EXPECT_EQ(a.engine.displayNames(), (std::vector<std::string>{"second name"}));
    // The kept edit was also uploaded in the same round, which is why the mark is back in step and
    // not waiting for another sync.
    EXPECT_EQ(a.engine.source(id), 1);
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"second name"}));
}

// The answer to a single upload may bring the backend's id, but it must not mark as sent a name
// that changed after the request left. Were the mark put in step here, "after" would stay on this
// device.
TEST_F(SyncScenarios, AMarkEditedWhileItsSingleUploadIsAnsweredStaysToBeSent) {
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    const std::string local = a.engine.createMark(9, 46.4, 8.4, "before");
    a.controller->uploadChangedMark(local);
    // The queue has not been pumped since the upload began, so the answer cannot have been handled
    // yet, however fast the backend is.
    a.engine.rename(local, "after");  // before the answer is in
    // Both conditions are needed: no request outstanding, and no work left in the queue that an
    // answer put there.
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return a.client->pending() == 0 && a.ui.empty(); }));
    ASSERT_EQ(a.engine.mark_idsBySource(0).size(), 1u);  // renamed to the backend id, still to be sent
    EXPECT_FALSE(a.engine.mark_exists(local));
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"after"}));
}

TEST_F(SyncScenarios, AccountDeletionKeepsTheMarksAsLocalOnesAndLogsOut) {
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    a.engine.createMark(1, 46.1, 8.1, "kept");
    a.engine.createMark(2, 46.2, 8.2, "kept too");
    ASSERT_TRUE(a.sync());
    ASSERT_EQ(a.engine.mark_idsBySource(1).size(), 2u);
    // The backend must confirm the deletion before the marks are turned into local ones; if it
    // fails, the test stops here with the marks still in step.
    ASSERT_TRUE(a.finish([&](LoginController::Done done) { LoginController::userDelete(*a.client, done); }));
    a.engine.mark_cloudaccountdeleted();
    a.client->logOut();
    EXPECT_FALSE(a.client->currentUser());
    EXPECT_TRUE(a.engine.mark_idsBySource(1).empty());
    // Both marks moved from source 1 to source 0, so an account used later on this device could
    // take them.
    EXPECT_EQ(a.engine.mark_idsBySource(0).size(), 2u);
    EXPECT_EQ(a.engine.displayNames(), (std::vector<std::string>{"kept", "kept too"}));
    // The account is gone from the backend.
    EXPECT_FALSE(a.logIn(email));
}

TEST_F(SyncScenarios, OnlyOneMarkSyncRunsAtATime) {
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    bool first = false, second = false;
    a.controller->syncMarksFromList([&] { first = true; });
    EXPECT_TRUE(a.controller->markSyncInProgress());
    // Nothing pumps the queue between the two calls. The second callback must therefore run inside
    // its own call, while the first has to wait for the round it belongs to.
    a.controller->syncMarksFromList([&] { second = true; });
    EXPECT_TRUE(second);  // refused at once, its refresh ended
    EXPECT_FALSE(first);
    EXPECT_TRUE(logged("backendcontroller: Sync is already in progess"));
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return first; }));
    EXPECT_FALSE(a.controller->markSyncInProgress());
}

TEST_F(SyncScenarios, StatisticsAreRecordedOnlyWhenTheBackendHasThem) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    ASSERT_TRUE(a.signUp(email));
    // Set only after the sign-up, which needs real answers.
    proxy.setMode(FaultProxy::Mode::Status500);
    bool finished = false;
    a.controller->syncStats([&] { finished = true; });
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return finished; }));
    // The callback runs after a failure too, so its coming says nothing about success; the
    // engine's count does.
    EXPECT_EQ(a.engine.statsDone, 0);
    EXPECT_FALSE(a.controller->statsSyncInProgress());
    EXPECT_TRUE(a.engine.stats_shouldsync());  // still due

    proxy.setMode(FaultProxy::Mode::Pass);
    // Without this reset the wait below would end at once on the first run's result, and the count
    // would be read too early.
    finished = false;
    a.controller->syncStats([&] { finished = true; });
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return finished; }));
    EXPECT_EQ(a.engine.statsDone, 1);
    EXPECT_FALSE(a.engine.stats_shouldsync());
}

TEST_F(SyncScenarios, BackendNumbersOutsideTheEnginesRangeAreSkippedNotTruncated) {
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    Mark big;
    // With an empty id the backend creates the mark and chooses the id, which the callback keeps
    // for the SQL statement below.
    big.objectId = "";
    big.name = "too high";
    big.active = 1;
    std::string bigId;
    // Sent past the engine of A, straight through the client, so the mark exists on the backend
    // but in neither device's store. The callback takes bigId by reference, which holds because
    // finish() waits for it, and copies done.
    ASSERT_TRUE(a.finish([&](LoginController::Done done) {
        CloudController::markCreateOrUpdate(*a.client, big, [&, done](auto stored, const std::string& m, bool) {
            bigId = stored ? stored->objectId : "";
            done(stored.has_value(), m);
        });
    }));
    // The backend's functions take only what fits; older records may not.
    ASSERT_TRUE(server->sql("UPDATE \"Mark\" SET elevoff = 3000000000 WHERE \"objectId\" = '" + bigId + "'"));
    // An ordinary mark beside the unusable one: it has to reach B, so skipping a record must not
    // make the rounds of A or B fail.
    a.engine.createMark(4, 46.0, 8.0, "fine");
    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(b.logIn(email));
    b.afterLogin();
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.sync());
    EXPECT_EQ(b.engine.displayNames(), (std::vector<std::string>{"fine"}));
    // The number is past 2,147,483,647, the most a signed 32-bit integer holds; cut to 32 bits,
    // 3,000,000,000 would turn into -1,294,967,296. The log gathers the lines of both devices, so
    // either may have written this one.
    EXPECT_TRUE(logged("has a number out of range; skipped"));
}

// The scenario table: each row counts the marks on both devices and on the
// backend.

TEST_F(SyncScenarios, ARefusedMarkDoesNotHoldBackTheOnesAfterIt) {
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    const std::string userId = a.client->currentUser()->objectId;
    // Latitudes end at 90, so 95 is a place the backend will not take, and it will refuse it again
    // in every round.
    const std::string refused = a.engine.createMark(1, 95.0, 8.0, "beyond the pole");
    // 127 characters as a person counts them, 11 UTF-16 units each: what
    // the mark editor lets through, the backend takes.
    std::string family;
    // Each pass adds three emoji held together by two zero-width joiners, drawn as one character:
    // 18 bytes of UTF-8, or 8 UTF-16 units. The whole name has 127 such characters in 2,286 bytes,
    // so a limit counted in bytes or units would treat it quite differently from one counted in
    // characters.
    for (int i = 0; i < 127; ++i) family += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    a.engine.createMark(2, 46.2, 8.2, family);
    a.engine.createMark(3, 46.3, 8.3, "fine");
    ASSERT_TRUE(a.sync());
    EXPECT_TRUE(logged("backendcontroller: mark refused: "));
    // The problem text names the mark, so the person can tell which one to correct.
    EXPECT_NE(a.controller->lastSyncProblem().find("beyond the pole"), std::string::npos)
        << a.controller->lastSyncProblem();
    // The id is still the device's own, as the backend never gave it another.
    EXPECT_EQ(a.engine.mark_idsBySource(0), std::vector<std::string>{refused});  // kept, still unsent
    EXPECT_EQ(inStep(a), 2);
    EXPECT_EQ(serverCount(userId), 2);
    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(b.logIn(email));
    b.afterLogin();
    EXPECT_EQ(b.engine.displayNames(), (std::vector<std::string>{"fine", family}));

    // The next round refuses it again and says so again; the rest stays.
    ASSERT_TRUE(a.sync());
    EXPECT_FALSE(a.controller->lastSyncProblem().empty());
    EXPECT_EQ(unsent(a), 1);
    EXPECT_EQ(serverCount(userId), 2);
}

TEST_F(SyncScenarios, AnOfflineEditGoesUpWhenTheConnectionReturns) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    a.engine.createMark(1, 46.1, 8.1, "synced");
    ASSERT_TRUE(a.sync());
    const std::string id = a.engine.mark_idsBySource(1).at(0);
    goOffline(a, proxy);
    a.engine.rename(id, "renamed offline");
    changed(a, id);
    changed(a, a.engine.createMark(2, 46.2, 8.2, "made offline"));
    // So the upload on reconnecting cannot be the by-product of a fetch that had come due; the
    // unsent marks themselves must cause it.
    EXPECT_FALSE(a.engine.mark_shouldsync());  // synced minutes ago: the hourly fetch is not due
    // The back-off asks the backend meanwhile, in vain: nothing is lost.
    const auto attempt = a.ui.soonest();
    ASSERT_TRUE(attempt);
    ASSERT_TRUE(a.ui.fire(*attempt));
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return a.client->pending() == 0 && !a.controller->markSyncInProgress(); }));
    EXPECT_GT(proxy.count("/functions/dateNow"), 0);
    EXPECT_FALSE(a.controller->connected());
    EXPECT_EQ(unsent(a), 2);
    // comeOnline() opens the proxy before it tells the controller of the route, so the sync that
    // the news starts finds a backend that answers.
    comeOnline(a, proxy);
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return !a.controller->markSyncInProgress() && unsent(a) == 0; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(inStep(a), 2);
    EXPECT_EQ(serverCount(a.client->currentUser()->objectId), 2);
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"made offline", "renamed offline"}));

    // Likewise the 15-minute timer sends what changed meanwhile.
    a.engine.rename(id, "renamed later");
    // The controller was not told of this rename, as changed() was not called; the timer's round
    // has to find the mark in the store by itself.
    ASSERT_TRUE(a.ui.fire());
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return !a.controller->markSyncInProgress() && unsent(a) == 0; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"made offline", "renamed later"}));
}

// A backend the monitor does not see (an address of the machine's own
// interface that no route of the main table covers): its answers are what
// tells that it is reached. Marks go up while it answers; when it stops, the
// device is offline and the back-off asks it again, and its answer alone
// sends what waited.
TEST_F(SyncScenarios, ABackendTheMonitorDoesNotSeeIsOnlineWhileItAnswers) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    // Takes back the "path up" that the device's constructor reported. No later line reports a
    // path, so each change of connected() below comes from the backend's answers or their absence.
    a.controller->onPathUpdate(false, "no default route and no route to the backend");
    EXPECT_FALSE(a.controller->connected());
    ASSERT_TRUE(a.signUp(email));
    EXPECT_TRUE(a.controller->connected());
    a.afterLogin();
    const std::string userId = a.client->currentUser()->objectId;
    changed(a, a.engine.createMark(1, 46.1, 8.1, "made without a route"));
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return a.client->pending() == 0 && unsent(a) == 0; }));
    EXPECT_EQ(serverCount(userId), 1);

    proxy.setMode(FaultProxy::Mode::Refuse);
    changed(a, a.engine.createMark(2, 46.2, 8.2, "made while it is away"));
    // The refused upload is what tells the device that it is offline: the monitor's view has not
    // changed.
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return a.client->pending() == 0 && a.ui.empty(); }));
    EXPECT_FALSE(a.controller->connected());
    EXPECT_EQ(unsent(a), 1);

    proxy.setMode(FaultProxy::Mode::Pass);
    // A timer still waits although ui.empty() was true just before: empty() does not count timers,
    // and a test runs them by firing them.
    const auto wait = a.ui.soonest();
    ASSERT_TRUE(wait);
    // While a mark is unsent the wait is capped, so the return of a backend the monitor cannot
    // report is noticed soon.
    EXPECT_LE(*wait, std::chrono::milliseconds(BackendController::kUnsentMarksRetry));
    ASSERT_TRUE(a.ui.fire(*wait));
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return !a.controller->markSyncInProgress() && unsent(a) == 0; },
                          std::chrono::seconds(60)));
    EXPECT_TRUE(a.controller->connected());
    EXPECT_EQ(serverCount(userId), 2);
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"made while it is away", "made without a route"}));
}

// A's edit reaches the backend last in both passes, because A is offline until B has synced; only
// the order of the edits differs. In the first pass A edits before B and "online on B" must win,
// in the second A edits after B and "offline on A" must win. Arrival alone must not decide.
TEST_F(SyncScenarios, TheLaterEditWinsInEitherOrderOfArrival) {
    for (const bool offlineIsLater : {false, true}) {
        SCOPED_TRACE(offlineIsLater ? "the offline edit is the later one" : "the online edit is the later one");
        // A new account and new folders for each pass, so the count of one mark at the end is not
        // disturbed by the pass before.
        const std::string account = uniqueEmail("order");
        const auto base = folder / (offlineIsLater ? "later" : "earlier");
        FaultProxy proxy(server->url());
        SyncDevice a(*server, base / "a", proxy.url());
        SyncDevice b(*server, base / "b");
        ASSERT_TRUE(a.signUp(account));
        a.afterLogin();
        a.engine.createMark(7, 46.5, 8.0, "Gipfel");
        ASSERT_TRUE(a.sync());
        ASSERT_TRUE(b.logIn(account));
        b.afterLogin();
        const std::string id = a.engine.mark_idsBySource(1).at(0);

        goOffline(a, proxy);
        if (offlineIsLater) {
            b.engine.rename(id, "online on B");
            ASSERT_TRUE(b.sync());
            // The two edits must lie apart in time for one of them to be the later, hence the wait
            // between them here and in the other branch.
            b.engine.waitPastEdit(id);
            a.engine.rename(id, "offline on A");
            changed(a, id);
        } else {
            a.engine.rename(id, "offline on A");
            changed(a, id);
            a.engine.waitPastEdit(id);
            b.engine.rename(id, "online on B");
            ASSERT_TRUE(b.sync());
        }
        comeOnline(a, proxy);
        ASSERT_TRUE(pumpUntil(a.ui, [&] { return !a.controller->markSyncInProgress() && unsent(a) == 0; },
                              std::chrono::seconds(60)));
        // B synced before A was back, so it needs another round to see how the conflict ended.
        ASSERT_TRUE(b.sync());
        const std::string winner = offlineIsLater ? "offline on A" : "online on B";
        EXPECT_EQ(a.engine.displayNames(), std::vector<std::string>{winner});
        EXPECT_EQ(b.engine.displayNames(), std::vector<std::string>{winner});
        EXPECT_EQ(serverCount(b.client->currentUser()->objectId), 1);
        std::string name;
        ASSERT_TRUE(server->sql("SELECT editedname FROM \"Mark\" WHERE \"objectId\" = '" + id + "'", &name));
        // A rename is kept in editedname, beside the original name. The query's output ends its
        // single row with a line break, which the expected text has to include.
        EXPECT_EQ(name, winner + "\n");
    }
}

TEST_F(SyncScenarios, AnOlderOfflineEditDoesNotBringBackALaterDeletion) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    a.engine.createMark(7, 46.5, 8.0, "Gipfel");
    a.engine.createMark(8, 46.6, 8.1, "Grat");
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.logIn(email));
    b.afterLogin();
    const auto ids = a.engine.mark_idsBySource(1);
    // The order of the ids is not assumed: the name picks the mark to edit. "Grat" is left alone
    // by both devices and must survive.
    const std::string id = a.engine.mark_name(ids[0]) == "Gipfel" ? ids[0] : ids[1];

    goOffline(a, proxy);
    a.engine.rename(id, "edited offline");
    changed(a, id);
    // Puts the deletion clearly after the edit, though the edit will arrive at the backend after
    // the deletion.
    a.engine.waitPastEdit(id);
    b.engine.remove(id);
    ASSERT_TRUE(b.sync());
    comeOnline(a, proxy);
    // Nothing is left unsent although the edit did not survive: A gives it up for the later
    // deletion instead of sending it again in each round.
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return !a.controller->markSyncInProgress() && unsent(a) == 0; },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(b.sync());
    EXPECT_EQ(a.engine.displayNames(), std::vector<std::string>{"Grat"});
    EXPECT_EQ(b.engine.displayNames(), std::vector<std::string>{"Grat"});
    // Counts rows with active = 1, so a deleted mark that is still stored as inactive does not
    // show here.
    EXPECT_EQ(serverCount(a.client->currentUser()->objectId), 1);
    EXPECT_EQ(backendNames(), std::vector<std::string>{"Grat"});
}

// A mark made while nobody is logged in is nobody's: whoever logs in next
// takes it.
TEST_F(SyncScenarios, UnsentMarksStayWithTheAccountTheyWereMadeUnder) {
    // Three marks of different standing meet on one device: carol's synced one, one she made
    // offline, and one made with nobody logged in. Dave's login takes the last and must neither
    // show nor upload carol's two. Her unsent mark waits on the device and goes up at her next
    // login, which brings her count from 1 to 2 while dave's stays at 1.
    const std::string carol = uniqueEmail("carol");
    const std::string dave = uniqueEmail("dave");
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    ASSERT_TRUE(a.signUp(carol));
    a.afterLogin();
    const std::string carolId = a.client->currentUser()->objectId;
    a.engine.createMark(1, 46.1, 8.1, "carol's synced");
    ASSERT_TRUE(a.sync());
    goOffline(a, proxy);
    changed(a, a.engine.createMark(2, 46.2, 8.2, "carol's unsent"));
    a.client->logOut();
    comeOnline(a, proxy);
    changed(a, a.engine.createMark(3, 46.3, 8.3, "made logged out"));
    // Nobody is logged in: the marks stay as they were.
    EXPECT_EQ(a.engine.displayNames(),
              (std::vector<std::string>{"carol's synced", "carol's unsent", "made logged out"}));

    ASSERT_TRUE(a.signUp(dave));
    a.afterLogin();
    const std::string daveId = a.client->currentUser()->objectId;
    ASSERT_TRUE(a.sync());
    // Carol's unsent mark is out of sight here but not lost; it comes back after her login below.
    EXPECT_EQ(a.engine.displayNames(), std::vector<std::string>{"made logged out"});
    EXPECT_EQ(unsent(a), 0);
    EXPECT_EQ(serverCount(daveId), 1);
    EXPECT_EQ(serverCount(carolId), 1);

    a.client->logOut();
    ASSERT_TRUE(a.logIn(carol));
    a.afterLogin();
    EXPECT_EQ(a.engine.displayNames(), (std::vector<std::string>{"carol's synced", "carol's unsent"}));
    EXPECT_EQ(unsent(a), 0);
    EXPECT_EQ(serverCount(carolId), 2);
    EXPECT_EQ(serverCount(daveId), 1);
    // Fresh devices know what the backend holds and nothing of A's store, so B and C confirm the
    // split of the marks independently.
    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(b.logIn(carol));
    b.afterLogin();
    EXPECT_EQ(inStep(b), 2);
    SyncDevice c(*server, folder / "c");
    ASSERT_TRUE(c.logIn(dave));
    c.afterLogin();
    EXPECT_EQ(c.engine.displayNames(), std::vector<std::string>{"made logged out"});
}

TEST_F(SyncScenarios, AFreshSyncOfFiftyThousandMarksComesInPages) {
    constexpr int kMarks = 50000;
    SyncDevice a(*server, folder / "a");
    std::string userId, seed;
    ASSERT_NO_FATAL_FAILURE(signUpWithSeed(a, userId, seed));
    // The rest straight into the database, all with the seed's update time:
    // the pages must not lose or repeat marks of one instant.
    ASSERT_TRUE(insertCopies(seed, kMarks - 1, "bulk", 6, "'bulk ' || g"));
    // The seed and its 49,999 copies.
    EXPECT_EQ(serverCount(userId), kMarks);

    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(b.logIn(email));
    // Called directly because afterLogin() waits with the default time limit, and this round is
    // given four minutes.
    LoginController::notifyLoggedIn(b.controller.get());
    // Makes sure the round has begun; otherwise the wait below could be over before anything was
    // fetched.
    ASSERT_TRUE(b.controller->markSyncInProgress());
    ASSERT_TRUE(pumpUntil(b.ui, [&] { return !b.controller->markSyncInProgress(); }, std::chrono::minutes(4)));
    EXPECT_TRUE(b.controller->lastSyncProblem().empty()) << b.controller->lastSyncProblem();
    EXPECT_EQ(inStep(b), kMarks);
    EXPECT_EQ(unsent(b), 0);
    // The last copy: the prefix "bulk" and 49999 padded to six digits. With the seed it checks
    // that neither end of the run of equal update times was dropped.
    EXPECT_TRUE(b.engine.mark_exists("bulk049999"));
    EXPECT_TRUE(b.engine.mark_exists(seed));
    EXPECT_EQ(serverCount(userId), kMarks);
    EXPECT_EQ(inStep(a), 1);  // device A has not synced since
    // A already has the seed, but the date stored by its last fetch is older than the seed's
    // upload, which came after that fetch. The copies share the seed's update time, so they count
    // as new for A too.
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(inStep(a), kMarks);
}

// Faults: nothing is lost, and the next round completes.

TEST_F(SyncScenarios, TheServerStoppedMidSync) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    for (int i = 0; i < 3; ++i) {
        a.engine.createMark(10 + i, 46.0 + i * 0.1, 8.0, "m" + std::to_string(i));
    }
    // The stop comes before the second upload is passed on, so exactly one of the three marks is
    // stored and two stay unsent.
    proxy.beforeNth("/functions/markCreateOrUpdate", 2, [&] { server->stopServer(); });
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(a.engine.mark_idsBySource(1).size(), 1u);
    EXPECT_EQ(a.engine.mark_idsBySource(0).size(), 2u);
    // The server is shared with the other tests, so it has to run again for them as well as for
    // the next round.
    ASSERT_TRUE(server->startServer());
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(a.engine.mark_idsBySource(1).size(), 3u);
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"m0", "m1", "m2"}));
}

TEST_F(SyncScenarios, AFailedFetchKeepsTheDateAndTheMarks) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    // Taken after the first sync, so it is the date from which the next fetch will ask.
    const std::string date = a.engine.lastCloudSync();
    a.engine.createMark(1, 46.0, 8.0, "waiting");
    proxy.setMode(FaultProxy::Mode::Status500);
    ASSERT_TRUE(a.sync());
    EXPECT_FALSE(a.controller->markSyncInProgress());
    // Had the date moved on after a failed fetch, the next one would start from it and miss what
    // changed on the backend in between.
    EXPECT_EQ(a.engine.lastCloudSync(), date);
    EXPECT_EQ(a.engine.mark_idsBySource(0).size(), 1u);
    // The person reads the tables' text; the status goes to the log.
    EXPECT_TRUE(logged("HTTP status 500"));
    proxy.setMode(FaultProxy::Mode::Pass);
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(a.engine.mark_idsBySource(1).size(), 1u);
}

// The client gives up after 2 seconds while the proxy holds the exchange up for 3.5. The device
// then cannot tell whether its mark was stored and has to send it again; the backend must
// recognise the repeat.
TEST_F(SyncScenarios, AnAnswerPastTheTimeOutMakesNoDuplicate) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url(), 2);
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    a.engine.createMark(1, 46.0, 8.0, "slow");
    proxy.setSlowDelay(std::chrono::milliseconds(3500));
    // Slows the first upload alone, so the second round's attempt is answered in time.
    proxy.slowNth("/functions/markCreateOrUpdate", 1);
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(a.engine.mark_idsBySource(0).size(), 1u);  // the answer never came
    ASSERT_TRUE(a.sync());
    EXPECT_EQ(a.engine.mark_idsBySource(0).size(), 0u);
    EXPECT_EQ(a.engine.displayNames(), (std::vector<std::string>{"slow"}));
    // A second copy would appear as a second "slow" in this list.
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"slow"}));
}

TEST_F(SyncScenarios, ASessionRevokedOnTheServerLosesNothing) {
    SyncDevice a(*server, folder / "a");
    ASSERT_TRUE(a.signUp(email));
    a.afterLogin();
    a.engine.createMark(1, 46.0, 8.0, "before revocation");
    {
        // The same session, logged out elsewhere.
        cloudtest::ManualScheduler ui;
        // Reads the session file of A, so both clients hold the same session, and logging this one
        // out ends it for A on the backend while A still believes it is logged in. It has a queue
        // of its own, which keeps its callbacks apart from A's.
        BackendClient other(server->config(folder / "a" / "session"), ui);
        bool restored = false;
        other.restoreSession([&](auto) { restored = true; });
        ASSERT_TRUE(pumpUntil(ui, [&] { return restored; }));
        other.logOut();
        // Waits until the logout has been answered; otherwise the sync below could still run on a
        // live session.
        ASSERT_TRUE(pumpUntil(ui, [&] { return other.pending() == 0; }));
    }
    ASSERT_TRUE(a.sync());
    // The rejected session logs the device out, but the mark stays in its store as unsent and goes
    // up after the next login.
    EXPECT_FALSE(a.client->currentUser());
    EXPECT_EQ(a.engine.mark_idsBySource(0).size(), 1u);
    ASSERT_TRUE(a.logIn(email));
    a.afterLogin();
    EXPECT_EQ(a.engine.mark_idsBySource(1).size(), 1u);
    EXPECT_EQ(backendNames(), (std::vector<std::string>{"before revocation"}));
}

TEST_F(SyncScenarios, StartedOfflineTheStoredSessionIsConfirmedOnConnect) {
    {
        // Destroyed at the end of the block, before another device opens the same folder. It
        // leaves behind a stored session and a mark that was not sent.
        SyncDevice first(*server, folder / "a");
        ASSERT_TRUE(first.signUp(email));
        first.afterLogin();
        first.engine.createMark(1, 46.0, 8.0, "made before the restart");
    }
    FaultProxy proxy(server->url());
    SyncDevice again(*server, folder / "a", proxy.url());
    goOffline(again, proxy);
    bool restored = false;
    again.client->restoreSession([&](auto) { restored = true; });
    // The callback comes after a failed attempt as well, so this shows that the attempt is over,
    // not that it succeeded.
    ASSERT_TRUE(pumpUntil(again.ui, [&] { return restored; }));
    EXPECT_FALSE(again.client->currentUser());
    // Out of reach is not the same as rejected: the session is not used yet, but it is kept to be
    // asked about again.
    EXPECT_TRUE(again.client->hasUnconfirmedSession());
    comeOnline(again, proxy);
    // The test does not call restoreSession() a second time; the news of the connection has to
    // make the device ask again.
    ASSERT_TRUE(pumpUntil(again.ui, [&] { return again.client->currentUser() != nullptr; }));
    // The confirmed session syncs at once: the mark made before the restart
    // goes up without a Refresh.
    ASSERT_TRUE(pumpUntil(again.ui, [&] {
        return !again.controller->markSyncInProgress() && again.engine.mark_idsBySource(0).empty();
    }));
    EXPECT_EQ(again.engine.mark_idsBySource(1).size(), 1u);
    ASSERT_TRUE(again.sync());
    // Still one mark after a further round: the upload made on reconnecting was not repeated as a
    // new mark.
    EXPECT_EQ(again.engine.mark_idsBySource(1).size(), 1u);
}

TEST_F(SyncScenarios, ALogoutTheServerMissedEndsTheSessionOnceItIsBack) {
    FaultProxy proxy(server->url());
    SyncDevice a(*server, folder / "a", proxy.url());
    ASSERT_TRUE(a.signUp(email));
    // Read while the device is logged in, as the token is needed afterwards to ask the backend
    // directly whether the session still lives.
    const std::string token = storedToken(folder / "a");
    ASSERT_FALSE(token.empty());
    const auto me = [&] { return whoHolds(token); };
    goOffline(a, proxy);
    a.client->logOut();
    EXPECT_FALSE(a.client->currentUser());
    // This file exists while the backend has yet to be told of the logout, and goes once it has
    // been.
    const auto ended = folder / "a" / "session.ended";
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return a.client->pending() == 0 && std::filesystem::exists(ended); }));
    // Masking with perms::all leaves the nine read, write and execute bits. They must equal 0600,
    // so group and others cannot read a file that concerns a session still alive on the backend.
    EXPECT_EQ(std::filesystem::status(ended).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(me().contains("objectId"));  // the backend was never told

    comeOnline(a, proxy);
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return a.client->pending() == 0 && !std::filesystem::exists(ended); }));
    // 209 is Parse's code for an invalid session token; an answer without a code gives 0 and fails
    // the check.
    EXPECT_EQ(me().value("code", 0), 209);
}

TEST_F(SyncScenarios, AnAnswerLargerThanTheBoundIsRefused) {
    FaultProxy proxy(server->url());
    BackendConfig config = server->config();
    config.serverUrl = proxy.url();
    // The bound is set to 65,536 bytes for this client, which the proxy's answer in Huge mode
    // exceeds. A bare client is enough here, as no marks or engine are involved.
    config.maxAnswerBytes = 64 * 1024;
    cloudtest::ManualScheduler ui;
    BackendClient client(config, ui);
    proxy.setMode(FaultProxy::Mode::Huge);
    std::optional<BackendError> error;
    bool finished = false;
    client.callFunction("userExists", Json{{"email", "x@example.org"}}, [&](const Json&, auto e) {
        error = e;
        finished = true;
    });
    ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
    // Empty if the call had succeeded, so this must hold before the code is read.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, BackendError::kAnswerTooLarge);
}

}  // namespace
