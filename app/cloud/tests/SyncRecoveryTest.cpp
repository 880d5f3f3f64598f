// The sync scenarios after a backend out of reach, a missed logout, a server
// that died amid the uploads (briefly and for long), pages of long names, an
// open list and answers of marks that cannot be read: each counts the marks on
// both devices and on the backend.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackendTestSupport.h"
#include "FaultProxy.h"
#include "SyncDevice.h"
#include "SyncScenarios.h"
#include "base/BuildTree.h"
#include "shell/RegisterLocalizations.h"

using namespace cloudtest;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::minutes kSyncPeriod{BackendController::kSyncMinutes};

/// Runs what a device asked for by this way: "refresh" (the marks list's
/// Refresh), "retry" (the soonest timer, the back-off's) or "timer" (the
/// 15-minute synchronisation).
bool ask(SyncDevice& device, const std::string& way) {
    if (way == "refresh") {
        return device.sync();
    }
    const auto soonest = device.ui.soonest();
    return soonest && device.ui.fire(way == "retry" ? *soonest : std::chrono::milliseconds(kSyncPeriod));
}

/// A device of `account`, signed up and ended with `marks` marks not sent,
/// started again with the route up and the backend away (a proxy that
/// refuses every connection): its stored session waits to be confirmed.
struct StartedWhileAway {
    StartedWhileAway(BackendServer& server, const std::filesystem::path& deviceFolder,
                     const std::string& account, int marks)
        : proxy(server.url()) {
        {
            SyncDevice first(server, deviceFolder);
            if (!first.signUp(account)) {
                return;
            }
            first.afterLogin();
            userId = first.client->currentUser()->objectId;
            for (int i = 0; i < marks; ++i) {
                first.engine.createMark(1 + i, 46.0 + i * 0.1, 8.0 + i * 0.1,
                                        "made before the restart " + std::to_string(i));
            }
        }
        proxy.setMode(FaultProxy::Mode::Refuse);
        again.emplace(server, deviceFolder, proxy.url());
    }
    /// Asks the backend about the stored session, in vain.
    void restore() {
        ASSERT_FALSE(userId.empty()) << "the sign-up failed";
        again->controller->restoreSession();
        ASSERT_TRUE(pumpUntil(again->ui, [this] { return settled(); }));
    }
    bool settled() { return again->client->pending() == 0 && again->ui.empty(); }

    std::string userId;
    FaultProxy proxy;
    std::optional<SyncDevice> again;
};

TEST_F(SyncScenarios, AStoredSessionTheBackendCouldNotConfirmIsAskedAgainUntilItAnswers) {
    for (const std::string way : {"refresh", "retry", "timer"}) {
        SCOPED_TRACE(way);
        const std::string account = uniqueEmail("restart");
        const auto base = folder / way;
        StartedWhileAway away(*server, base / "a", account, 2);
        ASSERT_NO_FATAL_FAILURE(away.restore());
        SyncDevice& again = *away.again;
        FaultProxy& proxy = away.proxy;
        const std::string& userId = away.userId;
        const auto settled = [&] { return away.settled(); };
        EXPECT_TRUE(again.client->hasUnconfirmedSession());
        // Asked again, ever later, while the backend stays away.
        const auto firstDelay = again.ui.soonest();
        ASSERT_TRUE(firstDelay);
        EXPECT_LT(*firstDelay, kSyncPeriod);
        ASSERT_TRUE(again.ui.fire(*firstDelay));
        ASSERT_TRUE(pumpUntil(again.ui, settled));
        EXPECT_FALSE(again.client->currentUser());
        ASSERT_TRUE(again.ui.soonest());
        EXPECT_GT(*again.ui.soonest(), *firstDelay);
        EXPECT_EQ(unsent(again), 2);
        EXPECT_EQ(serverCount(userId), 0);

        proxy.setMode(FaultProxy::Mode::Pass);
        ASSERT_TRUE(ask(again, way));
        ASSERT_TRUE(pumpUntil(again.ui, [&] {
            return again.client->currentUser() && !again.controller->markSyncInProgress() && unsent(again) == 0;
        }, 60s));
        EXPECT_EQ(inStep(again), 2);
        EXPECT_EQ(serverCount(userId), 2);
        SyncDevice other(*server, base / "b");
        ASSERT_TRUE(other.logIn(account));
        other.afterLogin();
        EXPECT_EQ(inStep(other), 2);
        // Nothing waits for the backend any more: only the sync timer is left.
        ASSERT_TRUE(pumpUntil(again.ui, settled));
        EXPECT_EQ(again.ui.soonest(), std::optional<std::chrono::milliseconds>(kSyncPeriod));
    }
}

TEST_F(SyncScenarios, ALogoutTheBackendMissedIsSentAgainWithoutANewConnection) {
    for (const std::string way : {"refresh", "retry", "timer"}) {
        SCOPED_TRACE(way);
        const std::string account = uniqueEmail("logout");
        const auto base = folder / way;
        FaultProxy proxy(server->url());
        SyncDevice a(*server, base / "a", proxy.url());
        ASSERT_TRUE(a.signUp(account));
        a.afterLogin();
        const std::string userId = a.client->currentUser()->objectId;
        a.engine.createMark(1, 46.0, 8.0, "first");
        a.engine.createMark(2, 46.1, 8.1, "second");
        ASSERT_TRUE(a.sync());
        SyncDevice b(*server, base / "b");
        ASSERT_TRUE(b.logIn(account));
        b.afterLogin();
        const std::string token = storedToken(base / "a");
        ASSERT_FALSE(token.empty());

        proxy.setMode(FaultProxy::Mode::Refuse);
        a.client->logOut();
        const auto ended = base / "a" / "session.ended";
        ASSERT_TRUE(pumpUntil(a.ui, [&] {
            return a.client->pending() == 0 && a.ui.empty() && std::filesystem::exists(ended);
        }));
        EXPECT_TRUE(whoHolds(token).contains("objectId"));  // the backend was not told
        // The backend is back; the route never went down.
        proxy.setMode(FaultProxy::Mode::Pass);
        ASSERT_TRUE(ask(a, way));
        ASSERT_TRUE(pumpUntil(a.ui, [&] {
            return a.client->pending() == 0 && a.ui.empty() && !std::filesystem::exists(ended);
        }));
        EXPECT_EQ(whoHolds(token).value("code", 0), 209);
        // That session alone ended: the marks stay on the device and the
        // backend, and the other device goes on.
        EXPECT_EQ(a.engine.displayNames(), (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(serverCount(userId), 2);
        b.engine.createMark(3, 46.2, 8.2, "after the logout");
        ASSERT_TRUE(b.sync());
        EXPECT_EQ(inStep(b), 3);
        EXPECT_EQ(serverCount(userId), 3);
    }
}

/// A device behind a fault proxy whose first sync of `marks` new marks is
/// cut off by the shared server dying before upload `killedAt`; the server
/// is started again at the end whatever becomes of the test.
class CutOffUploads {
public:
    CutOffUploads(BackendServer& server, const std::filesystem::path& folder)
        : server_(server), proxy_(server.url()), a(server, folder / "a", proxy_.url()) {}
    ~CutOffUploads() {
        if (stopped_) {
            server_.startServer();
        }
    }
    /// Signs `email` up, makes the marks and syncs them until the crash
    /// ends the sync.
    void crashAmidUploads(const std::string& email, int marks, int killedAt) {
        ASSERT_TRUE(a.signUp(email));
        a.afterLogin();
        userId = a.client->currentUser()->objectId;
        for (int i = 0; i < marks; ++i) {
            a.engine.createMark(100 + i, 46.0 + i * 0.01, 8.0, "mark " + std::to_string(i));
        }
        proxy_.beforeNth("/functions/markCreateOrUpdate", killedAt, [this] { stopped_ = server_.stopServer(); });
        a.controller->sync();  // as the timer or a new connection starts it
        ASSERT_TRUE(pumpUntil(a.ui, [this] { return settled(); }, 60s));
        ASSERT_TRUE(stopped_);
    }
    bool settled() {
        return !a.controller->markSyncInProgress() && a.client->pending() == 0 && a.ui.empty();
    }
    bool startServer() {
        stopped_ = !server_.startServer();
        return !stopped_;
    }

private:
    BackendServer& server_;
    FaultProxy proxy_;
    std::atomic<bool> stopped_{false};

public:
    SyncDevice a;
    std::string userId;
};

// The server dies in the middle of the uploads: the marks not yet sent go up
// on the back-off's timer soon after it is back, without a Refresh and
// without waiting for the 15-minute synchronisation.
TEST_F(SyncScenarios, UploadsCutOffByAServerCrashGoUpSoonAfterItIsBack) {
    constexpr int kMarks = 40;
    constexpr int kKilledAt = 13;  // the upload the server dies before
    CutOffUploads crash(*server, folder);
    ASSERT_NO_FATAL_FAILURE(crash.crashAmidUploads(email, kMarks, kKilledAt));
    SyncDevice& a = crash.a;
    const auto settled = [&] { return crash.settled(); };
    EXPECT_EQ(unsent(a), kMarks - kKilledAt + 1);
    EXPECT_EQ(serverCount(crash.userId), kKilledAt - 1);

    // While the server is away the back-off asks again.
    const auto first = a.ui.soonest();
    ASSERT_TRUE(first);
    ASSERT_LT(*first, kSyncPeriod);
    ASSERT_TRUE(a.ui.fire(*first));
    ASSERT_TRUE(pumpUntil(a.ui, settled, 60s));
    EXPECT_EQ(unsent(a), kMarks - kKilledAt + 1);

    // Back: the next attempt comes within a minute and sends them all.
    ASSERT_TRUE(crash.startServer());
    const auto next = a.ui.soonest();
    ASSERT_TRUE(next);
    EXPECT_LE(*next, std::chrono::milliseconds(1min));
    ASSERT_TRUE(a.ui.fire(*next));
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return settled() && unsent(a) == 0; }, 120s));
    EXPECT_EQ(inStep(a), kMarks);
    EXPECT_EQ(serverCount(crash.userId), kMarks);
    // Nothing waits for the backend any more: only the sync timer is left.
    EXPECT_EQ(a.ui.soonest(), std::optional<std::chrono::milliseconds>(kSyncPeriod));
}

// A long outage: the server dies amid the uploads and stays away for many
// attempts; marks made meanwhile wait with the rest. The attempts are the
// back-off's timers fired one after another, so the outage's length is the
// sum of their delays, not time spent. Once it is back, the wait for the
// next attempt and the uploads together stay within a minute.
TEST_F(SyncScenarios, MarksMadeDuringALongOutageGoUpWithinAMinuteOfTheReturn) {
    constexpr int kMarks = 60;
    constexpr int kKilledAt = 21;
    constexpr int kMadeWhileAway = 5;
    constexpr int kAttemptsWhileAway = 8;
    CutOffUploads crash(*server, folder);
    ASSERT_NO_FATAL_FAILURE(crash.crashAmidUploads(email, kMarks, kKilledAt));
    SyncDevice& a = crash.a;
    const auto settled = [&] { return crash.settled(); };
    for (int i = 0; i < kMadeWhileAway; ++i) {
        const std::string id = a.engine.createMark(300 + i, 47.0 + i * 0.01, 9.0, "made while away " + std::to_string(i));
        a.controller->uploadChangedMark(id);
        ASSERT_TRUE(pumpUntil(a.ui, settled));
    }
    const int waiting = kMarks - kKilledAt + 1 + kMadeWhileAway;
    EXPECT_EQ(unsent(a), waiting);

    // Away for many attempts (past where a doubling wait reaches minutes):
    // every one fails, nothing is lost, and the wait never grows long.
    std::chrono::milliseconds away{0};
    for (int attempt = 0; attempt < kAttemptsWhileAway; ++attempt) {
        const auto next = a.ui.soonest();
        ASSERT_TRUE(next);
        EXPECT_LE(*next, std::chrono::milliseconds(BackendController::kUnsentMarksRetry)) << "attempt " << attempt;
        away += *next;
        ASSERT_TRUE(a.ui.fire(*next));
        ASSERT_TRUE(pumpUntil(a.ui, settled, 60s));
        EXPECT_EQ(unsent(a), waiting);
    }
    EXPECT_GT(away, std::chrono::milliseconds(3min));
    EXPECT_EQ(serverCount(crash.userId), kKilledAt - 1);

    // Back just after a failed attempt, the worst moment: the next attempt
    // and the uploads fit in the minute that follows.
    ASSERT_TRUE(crash.startServer());
    const auto wait = a.ui.soonest();
    ASSERT_TRUE(wait);
    ASSERT_LT(*wait, std::chrono::milliseconds(1min));
    ASSERT_TRUE(a.ui.fire(*wait));
    ASSERT_TRUE(pumpUntil(a.ui, [&] { return settled() && unsent(a) == 0; },
                          std::chrono::milliseconds(1min) - *wait));
    // Every mark once on the server (none doubled) and in step on the device.
    EXPECT_EQ(inStep(a), kMarks + kMadeWhileAway);
    EXPECT_EQ(serverCount(crash.userId), kMarks + kMadeWhileAway);
    EXPECT_EQ(a.ui.soonest(), std::optional<std::chrono::milliseconds>(kSyncPeriod));
}

// Started while the backend is away, with nothing to send: the attempts to
// confirm the stored session grow apart. A mark made then shortens the wait,
// and goes up within a minute of the backend's return.
TEST_F(SyncScenarios, AMarkMadeWhileTheStoredSessionWaitsGoesUpWithinAMinuteOfTheReturn) {
    StartedWhileAway away(*server, folder / "a", email, 0);
    ASSERT_NO_FATAL_FAILURE(away.restore());
    SyncDevice& again = *away.again;
    const auto settled = [&] { return away.settled(); };
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto next = again.ui.soonest();
        ASSERT_TRUE(next);
        ASSERT_TRUE(again.ui.fire(*next));
        ASSERT_TRUE(pumpUntil(again.ui, settled));
    }
    ASSERT_TRUE(again.client->hasUnconfirmedSession());
    ASSERT_GT(*again.ui.soonest(), std::chrono::milliseconds(BackendController::kUnsentMarksRetry));

    const std::string id = again.engine.createMark(1, 46.0, 8.0, "made while away");
    again.controller->uploadChangedMark(id);
    ASSERT_TRUE(pumpUntil(again.ui, settled));
    const auto wait = again.ui.soonest();
    ASSERT_TRUE(wait);
    EXPECT_LE(*wait, std::chrono::milliseconds(BackendController::kUnsentMarksRetry));

    away.proxy.setMode(FaultProxy::Mode::Pass);
    ASSERT_TRUE(again.ui.fire(*wait));
    ASSERT_TRUE(pumpUntil(again.ui, [&] {
        return again.client->currentUser() && !again.controller->markSyncInProgress() && unsent(again) == 0;
    }, std::chrono::milliseconds(1min) - *wait));
    EXPECT_EQ(inStep(again), 1);
    EXPECT_EQ(serverCount(away.userId), 1);
}

TEST_F(SyncScenarios, APageOfLongNamesFitsTheAnswer) {
    constexpr int kMarks = 400;
    SyncDevice a(*server, folder / "a");
    std::string userId, seed;
    ASSERT_NO_FATAL_FAILURE(signUpWithSeed(a, userId, seed));
    // 127 characters as a person counts them, each a letter under 128
    // combining keycaps: 16,383 UTF-16 units and 48,895 bytes a name, what
    // the editor and the backend take; 400 of them pass the answer's bound.
    std::string name;
    for (int character = 0; character < 127; ++character) {
        name += "a";
        for (int mark = 0; mark < 128; ++mark) name += "\xE2\x83\xA3";
    }
    ASSERT_TRUE(insertCopies(seed, kMarks, "long", 4, "repeat('a' || repeat(U&'\\20E3', 128), 127)"));
    ASSERT_EQ(serverCount(userId), kMarks + 1);

    SyncDevice b(*server, folder / "b");
    ASSERT_TRUE(b.logIn(email));
    LoginController::notifyLoggedIn(b.controller.get());
    ASSERT_TRUE(pumpUntil(b.ui, [&] { return !b.controller->markSyncInProgress(); }, std::chrono::minutes(4)));
    EXPECT_TRUE(b.controller->lastSyncProblem().empty()) << b.controller->lastSyncProblem();
    EXPECT_EQ(inStep(b), kMarks + 1);
    EXPECT_EQ(unsent(b), 0);
    EXPECT_TRUE(b.engine.mark_name("long0400") == name);  // (not printed: 48,895 bytes)
    ASSERT_TRUE(a.sync());
    EXPECT_TRUE(a.controller->lastSyncProblem().empty()) << a.controller->lastSyncProblem();
    EXPECT_EQ(inStep(a), kMarks + 1);
    EXPECT_EQ(serverCount(userId), kMarks + 1);
}

TEST_F(SyncScenarios, AnOpenListIsToldWhenASyncChangedItsStore) {
    FaultProxy proxy(server->url());
    SyncDevice e(*server, folder / "e");
    SyncDevice f(*server, folder / "f", proxy.url());
    ASSERT_TRUE(e.signUp(email));
    e.afterLogin();
    const std::string userId = e.client->currentUser()->objectId;
    e.engine.createMark(7, 46.5, 8.0, "Gipfel");
    ASSERT_TRUE(e.sync());
    ASSERT_TRUE(f.logIn(email));
    f.afterLogin();
    const std::string id = e.engine.mark_idsBySource(1).at(0);
    // F's open list shows what it read from the store when last told.
    std::vector<std::string> shown = f.engine.displayNames();
    int told = 0;
    f.controller->observeMarks([&] {
        ++told;
        shown = f.engine.displayNames();
        return true;
    });
    ASSERT_EQ(shown, std::vector<std::string>{"Gipfel"});

    // F renames it offline, E deletes it later, F reconnects.
    goOffline(f, proxy);
    f.engine.rename(id, "renamed offline");
    changed(f, id);
    f.engine.waitPastEdit(id);
    e.engine.remove(id);
    ASSERT_TRUE(e.sync());
    comeOnline(f, proxy);
    ASSERT_TRUE(pumpUntil(f.ui, [&] { return told > 0 && !f.controller->markSyncInProgress(); }, 60s));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(f.engine.displayNames().empty());
    EXPECT_TRUE(e.engine.displayNames().empty());
    EXPECT_EQ(serverCount(userId), 0);

    // The answer to an upload gives a new mark the backend's id: told too.
    const int before = told;
    const std::string local = f.engine.createMark(8, 46.6, 8.1, "made on F");
    f.controller->uploadChangedMark(local);
    ASSERT_TRUE(pumpUntil(f.ui, [&] { return told > before; }));
    EXPECT_FALSE(f.engine.mark_exists(local));
    EXPECT_EQ(shown, std::vector<std::string>{"made on F"});
    EXPECT_EQ(serverCount(userId), 1);
    ASSERT_TRUE(e.sync());
    EXPECT_EQ(e.engine.displayNames(), std::vector<std::string>{"made on F"});
}


// An answer to the marks' query that is no list of marks, or holds a mark
// that cannot be read: the sync fails, keeps none of it, and says what
// failed in the person's words (never "Success").
TEST_F(SyncScenarios, AMalformedAnswerOfMarksSaysWhatFailed) {
    const struct {
        const char* name;
        const char* answer;
        const char* failure;  // the key of the text that names it
    } cases[] = {
        {"an object", R"({"result":{"className":"Mark","objectId":"m1"}})", "marks_sync_no_list"},
        {"a text", R"({"result":"Success"})", "marks_sync_no_list"},
        {"a mark without its place",
         R"({"result":[{"__type":"Object","className":"Mark","objectId":"m1","dbid":1,"active":1,"elevoff":0}]})",
         "marks_sync_unreadable_mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultProxy proxy(server->url());
        SyncDevice a(*server, folder / c.name, proxy.url());
        // The English texts, registered with the engine as the window does.
        const LocalizedStrings english =
            LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"), "en");
        for (const char* key : {"marks_sync_failed", c.failure})
            a.engine.mainBridge().localization_register(key, english.text(key));
        ASSERT_TRUE(a.signUp(uniqueEmail("malformed")));
        a.afterLogin();
        a.engine.createMark(1, 46.0, 8.0, "kept here");
        const int asked = proxy.count("/functions/markFindNewerThan");
        proxy.answerNth("/functions/markFindNewerThan", 1, c.answer);
        ASSERT_TRUE(a.sync());
        const std::string problem = a.controller->lastSyncProblem();
        EXPECT_EQ(problem, english.text("marks_sync_failed") + " " + english.text(c.failure));
        EXPECT_NE(english.text(c.failure), c.failure);  // a text of the table, not the bare key
        EXPECT_EQ(problem.find("Success"), std::string::npos) << problem;
        EXPECT_EQ(proxy.count("/functions/markFindNewerThan"), asked + 1);  // no page after it
        EXPECT_EQ(a.engine.displayNames(), std::vector<std::string>{"kept here"});
    }
}

}  // namespace
