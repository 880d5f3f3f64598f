// The backend client against the real test backend on loopback: accounts,
// sessions, typed values and the external login.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "BackendTestSupport.h"
#include "SilentListener.h"
#include "cloud/BackendClient.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudText.h"
#include "cloud/LoginController.h"
#include "cloud/Mark.h"
#include "cloud/CloudController.h"
#include "testsupport/Skip.h"

using namespace cloudtest;
using Json = nlohmann::json;

namespace {

// The outcome of one login operation as a test sees it. record() makes the callback that fills it,
// wait() runs the operation until finished turns true, and the test then reads ok and message. A
// callback that never came leaves the defaults, which read as a failure.
struct Call {
    bool finished = false;
    bool ok = false;
    std::string message;
};

// The returned callback refers to call and does not copy it, so call has to stay alive until the
// callback has run. wait() does this by keeping it on its own stack while it pumps.
LoginController::Done record(Call& call) {
    return [&call](bool ok, const std::string& message) {
        call.finished = true;
        call.ok = ok;
        call.message = message;
    };
}

// Each test gets its own client, session folder and scheduler. The client reports through
// callbacks, so a test has to pump ui, by way of wait(), function() or pumpUntil(), before it
// looks at a result.
class BackendClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A null server means that the backend cannot run on this machine. The check has to stand
        // before server->config(), the first use of the pointer.
        server = BackendServer::get();
        if (server == nullptr) {
            ORVANTA_SKIP() << "the test backend cannot run here (PostgreSQL 15 or parse-server missing)";
        }
        // The running test's name goes into the folder, so that one test's session file is not
        // restored by another.
        folder = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        client = std::make_unique<BackendClient>(server->config(folder / "session"), ui);
    }

    // Turns a callback operation into a plain call: start gets the callback to hand on, and the
    // result comes back once it has run. EXPECT is used because gtest's ASSERT macros need a
    // function returning void; after a timeout the returned Call still has ok false, so the
    // caller's own check fails too.
    Call wait(const std::function<void(LoginController::Done)>& start) {
        Call call;
        start(record(call));
        EXPECT_TRUE(pumpUntil(ui, [&] { return call.finished; }));
        return call;
    }

    // Calls a cloud function and waits for it. On success the second half of the pair is empty.
    // The answer is copied inside the callback, because r is only a reference to the client's
    // value.
    std::pair<Json, std::optional<BackendError>> function(const std::string& name, const Json& params) {
        bool finished = false;
        Json result;
        std::optional<BackendError> error;
        client->callFunction(name, params, [&](const Json& r, std::optional<BackendError> e) {
            result = r;
            error = e;
            finished = true;
        });
        EXPECT_TRUE(pumpUntil(ui, [&] { return finished; }));
        return {result, error};
    }

    // Not owned: the fixture never deletes it.
    BackendServer* server = nullptr;
    std::filesystem::path folder;
    // Declared before client, which is constructed with it: members are destroyed in reverse
    // order, so the client goes first and never outlives its scheduler.
    cloudtest::ManualScheduler ui;
    std::unique_ptr<BackendClient> client;
};

// Follows one account through registration, restoring by a second client, logging out and logging
// in again. The address is typed in capitals both times, while the account is expected in lower
// case.
TEST_F(BackendClientTest, RegisterLogInCurrentUserAndLogOut) {
    const std::string email = uniqueEmail("anna.muster");
    std::string upper = email;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(upper, email);
    // The account's language is taken from the environment: "de_CH.UTF-8" has to arrive as "de" in
    // the restored user below. wait() returns only after the sign-up has finished, so the variable
    // is set for the whole operation.
    setenv("LANG", "de_CH.UTF-8", 1);
    auto made = wait([&](auto done) { LoginController::signUp(*client, upper, "secret1", "Anna", done); });
    unsetenv("LANG");
    ASSERT_TRUE(made.ok) << made.message;
    ASSERT_TRUE(client->currentUser());
    EXPECT_EQ(client->currentUser()->username, email);

    // A second client restores the session from the file and asks the backend.
    cloudtest::ManualScheduler otherUi;
    // Built on the same session file as client, but with its own scheduler, so its callbacks need
    // otherUi to be pumped and not ui.
    BackendClient restored(server->config(folder / "session"), otherUi);
    bool restoredDone = false;
    restored.restoreSession([&](std::optional<BackendError> error) {
        EXPECT_FALSE(error);
        restoredDone = true;
    });
    ASSERT_TRUE(pumpUntil(otherUi, [&] { return restoredDone; }));
    // The nickname and language are not in the session file, so finding them here shows that the
    // user record was fetched and not just the token accepted.
    ASSERT_TRUE(restored.currentUser());
    EXPECT_EQ(restored.currentUser()->username, email);
    EXPECT_EQ(restored.currentUser()->email, email);
    EXPECT_EQ(restored.currentUser()->nickname, "Anna");
    EXPECT_EQ(restored.currentUser()->lang, "de");

    // The token file is the owner's alone and holds no more than the token.
    struct stat info {};
    ASSERT_EQ(stat((folder / "session").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: a regular file's 0100600
    // becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Nothing is pumped before the next two checks: the user and the session file have to be gone
    // when logOut() returns, whatever the backend answers later.
    client->logOut();
    EXPECT_FALSE(client->currentUser());
    EXPECT_FALSE(std::filesystem::exists(folder / "session"));

    auto login = wait([&](auto done) { LoginController::logIn(*client, upper, "secret1", done); });
    EXPECT_TRUE(login.ok) << login.message;
    ASSERT_TRUE(client->currentUser());
    EXPECT_EQ(client->currentUser()->nickname, "Anna");
}

TEST_F(BackendClientTest, WrongPasswordAndTakenNamesReportTheBackendsErrors) {
    const std::string email = uniqueEmail("taken");
    ASSERT_TRUE(wait([&](auto done) { LoginController::signUp(*client, email, "secret1", "T", done); }).ok);
    client->logOut();

    // Both variables are shared by the login and the two sign-ups below, which is why finished is
    // set back before each further request.
    std::optional<BackendError> error;
    bool finished = false;
    // Calls the client directly, because LoginController's callback passes on only a text and this
    // test needs the numeric code.
    client->logIn(email, "wrong-password", [&](auto user, auto e) {
        EXPECT_FALSE(user);
        error = e;
        finished = true;
    });
    ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
    ASSERT_TRUE(error);
    // Parse answers a wrong password with 101, its "object not found" code, the same as for an
    // unknown user.
    EXPECT_EQ(error->code, 101);
    EXPECT_FALSE(client->currentUser());

    // The same user name (202), and another name with the same e-mail (203).
    for (const auto& [username, code] : {std::pair{email, 202}, {"other." + email, 203}}) {
        BackendUser user;
        user.username = username;
        // The address is taken in both rounds. In the first the user name is taken as well, and
        // the name's code 202 has to win; in the second only the address collides, which leaves
        // 203.
        user.email = email;
        // Without this the pump would return at once and the checks would read the previous
        // request's error.
        finished = false;
        client->signUp(user, "secret1", [&](std::optional<BackendError> e) {
            error = e;
            finished = true;
        });
        ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, code) << username;
    }

    Call exists;
    // This callback has a third argument, so record() does not fit. ok and found are folded into
    // one flag, since a failed request and an unknown user both fail the test. Nobody is logged in
    // at this point.
    LoginController::userExists(*client, email, [&](bool ok, const std::string&, bool found) {
        exists.finished = true;
        exists.ok = ok && found;
    });
    ASSERT_TRUE(pumpUntil(ui, [&] { return exists.finished; }));
    EXPECT_TRUE(exists.ok);
}

TEST_F(BackendClientTest, PasswordResetAndLoginReachTheAccountOfAnyFormOfItsAddress) {
    const std::string email = uniqueEmail("reset");
    ASSERT_TRUE(wait([&](auto done) { LoginController::signUp(*client, email, "secret1", "R", done); }).ok);
    // Reads the whole mail file anew at each call, one JSON object a line, and counts the mails to
    // this account. A file that does not exist yet counts as 0. Mails to other addresses are
    // skipped, so other tests' entries do not disturb the count.
    const auto mailsTo = [&] {
        std::ifstream mails(server->mailFile());
        std::string line;
        int count = 0;
        while (std::getline(mails, line)) {
            const Json mail = Json::parse(line);
            // Compared exactly with the lower-case address: a mail sent to the address as typed
            // would not be counted.
            if (mail.value("to", "") == email) {
                ++count;
                EXPECT_EQ(mail.value("kind", ""), "passwordReset");
                EXPECT_NE(mail.value("link", "").find("request_password_reset?token="), std::string::npos);
            }
        }
        return count;
    };
    // Typed with blanks, capitals and the root's dot, as in lower case: one
    // mail each, to the address the account is stored under.
    std::string capitals = email;
    // Only the first three characters are raised, which leaves an address in mixed case.
    std::transform(capitals.begin(), capitals.begin() + 3, capitals.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    int expected = 0;
    for (const std::string& typed : {"  " + capitals + ". ", email}) {
        auto reset = wait([&](auto done) { LoginController::requestPasswordReset(*client, typed, done); });
        ASSERT_TRUE(reset.ok) << typed << ": " << reset.message;
        // The total has to be 1 after the first form and 2 after the second, so a missing mail and
        // a doubled one both fail. The file is read straight after the answer, so the mail has to
        // be written by then.
        EXPECT_EQ(mailsTo(), ++expected) << typed;
    }
    // A login typed the same way reaches the account too.
    client->logOut();
    const auto login = wait([&](auto done) { LoginController::logIn(*client, " " + capitals, "secret1", done); });
    ASSERT_TRUE(login.ok) << login.message;
    ASSERT_TRUE(client->currentUser());
    EXPECT_EQ(client->currentUser()->email, email);
}

// Stores one mark with values that are easily damaged on the way, compares what comes back, and
// then uses the backend's own times to search for it.
TEST_F(BackendClientTest, GeoPointsAndDatesSurviveTheRoundTrip) {
    ASSERT_TRUE(
        wait([&](auto done) { LoginController::signUp(*client, uniqueEmail("geo"), "secret1", "G", done); }).ok);
    Mark mark;
    mark.objectId = "new#roundtrip";
    // The many decimals make any rounding visible, as the comparison below is exact. The second
    // value lies beyond 90, the highest latitude, so swapped coordinates would not be a valid
    // point.
    mark.location = {-33.856800079345703, 151.21530151367188};
    // The largest signed 32-bit number; elevoff below takes the smallest.
    mark.dbid = 2147483647;
    mark.active = 1;
    mark.group = "star";
    mark.color = "blue";
    // A letter outside ASCII here and quotation marks in the next field test the encoding and
    // escaping of the request and the answer.
    mark.name = "Üetliberg";
    mark.editedname = "Gipfel \"Nord\"";
    mark.elevoff = -2147483648LL;
    std::optional<Mark> stored;
    bool finished = false;
    CloudController::markCreateOrUpdate(*client, mark, [&](std::optional<Mark> m, const std::string& message, bool) {
        EXPECT_TRUE(m) << message;
        stored = m;
        finished = true;
    });
    ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
    ASSERT_TRUE(stored);
    // The local id is not kept: the stored mark comes back under another one.
    EXPECT_NE(stored->objectId, mark.objectId);
    EXPECT_EQ(stored->location, mark.location);
    EXPECT_EQ(stored->dbid, mark.dbid);
    EXPECT_EQ(stored->elevoff, mark.elevoff);
    EXPECT_EQ(stored->name, mark.name);
    EXPECT_EQ(stored->editedname, mark.editedname);
    // Both times are dereferenced further down, so the test has to stop here if one is missing.
    ASSERT_TRUE(stored->createdAt && stored->updatedAt);

    auto [now, error] = function("dateNow", Json::object());
    ASSERT_FALSE(error);
    const auto serverDate = backendjson::asDate(now);
    ASSERT_TRUE(serverDate);
    // Both times come from the server, so a wrong clock on the device cannot upset the comparison.
    EXPECT_GE(serverDate->time, stored->updatedAt->time);

    // Asking from a second before the creation finds it; from the server's
    // present, nothing.
    const std::string before =
        backendjson::Date{stored->createdAt->time - std::chrono::seconds(1)}.text();
    finished = false;
    std::optional<std::vector<Mark>> found;
    CloudController::findMarksNewerThan(*client, before, [&](auto marks, const std::string&, auto date) {
        found = marks;
        EXPECT_TRUE(date);
        finished = true;
    });
    ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
    ASSERT_TRUE(found);
    // Exactly one, because the account was made for this test and has stored a single mark.
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().location, mark.location);
    EXPECT_EQ(found->front().createdAt, stored->createdAt);

    finished = false;
    // One second past the server's time is later than the mark's last change, so the mark must not
    // be found.
    CloudController::findMarksNewerThan(*client, backendjson::Date{serverDate->time + std::chrono::seconds(1)}.text(),
                                        [&](auto marks, const std::string&, auto) {
                                            found = marks;
                                            finished = true;
                                        });
    ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
    // An answered search without hits gives an empty list. A missing list would mean that the
    // search itself failed, so the two are checked apart.
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
}

// One user stores a mark, then a second user tries to change and to read it, and at last the same
// reading is tried without a session.
TEST_F(BackendClientTest, CloudCodeActsOnlyForTheSessionsUser) {
    ASSERT_TRUE(
        wait([&](auto done) { LoginController::signUp(*client, uniqueEmail("owner"), "secret1", "O", done); }).ok);
    Mark mark;
    mark.objectId = "";
    mark.name = "Mine";
    mark.active = 1;
    std::optional<Mark> stored;
    bool finished = false;
    CloudController::markCreateOrUpdate(*client, mark, [&](std::optional<Mark> m, const std::string&, bool) {
        stored = m;
        finished = true;
    });
    ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
    ASSERT_TRUE(stored);
    // The answer carries the owner as a pointer, never a session.
    client->logOut();

    ASSERT_TRUE(
        wait([&](auto done) { LoginController::signUp(*client, uniqueEmail("intruder"), "secret1", "I", done); }).ok);
    // The copy keeps the first user's objectId, so saving it addresses that user's mark and does
    // not create a new one.
    Mark theirs = *stored;
    theirs.name = "Taken over";
    std::string message;
    finished = false;
    CloudController::markCreateOrUpdate(*client, theirs, [&](std::optional<Mark> m, const std::string& text, bool refused) {
        EXPECT_FALSE(m);
        EXPECT_TRUE(refused);  // not a failed connection: sending it again changes nothing
        message = text;
        finished = true;
    });
    ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
    // The person reads the tables' text; the backend's words are logged.
    EXPECT_EQ(message, cloudText("backend_refused"));

    // Nor can the other user read it, through the function or the class.
    auto [list, error] = function("markFindNewerThan", Json{{"date", ""}});
    // Reading is not refused: the call succeeds and merely finds nothing that belongs to this
    // user.
    ASSERT_FALSE(error);
    EXPECT_TRUE(list.is_array() && list.empty());

    // Without a session the functions refuse.
    client->logOut();
    // The same call with the same parameters as before, so the missing session alone turns the
    // empty list into an error.
    auto [nothing, refused] = function("markFindNewerThan", Json{{"date", ""}});
    ASSERT_TRUE(refused);  // the backend's validation error
    EXPECT_EQ(refused->code, 142);
}

TEST_F(BackendClientTest, ExternalLoginThroughTheTestProviderAndItsRefusals) {
    const std::string google = server->value("ORVANTA_GOOGLE_CLIENT_ID");
    // The process id gives each run its own account, and the ending keeps this test apart from the
    // next one, which uses "x2". Process 4711, for example, gives "g4711x1".
    const std::string subject = "g" + std::to_string(getpid()) + "x1";
    const std::string email = uniqueEmail("google");
    // The token names the subject and the audience it was issued for. Both have to match what the
    // login sends and the backend expects, as the refused tokens below show.
    const std::string token = server->signToken("google", subject, google, email);

    auto login = wait([&](auto done) {
        LoginController::logInWithProvider(*client, "google", {{"id", subject}, {"id_token", token}},
                                           LoginController::ExternalProfile{email, "Gina"}, done);
    });
    ASSERT_TRUE(login.ok) << login.message;
    ASSERT_TRUE(client->currentUser());
    // The backend names the account; the record is completed from the profile.
    EXPECT_NE(client->currentUser()->username, email);
    EXPECT_EQ(client->currentUser()->email, email);
    EXPECT_EQ(client->currentUser()->nickname, "Gina");
    // Only its presence is checked, as this test does not set LANG.
    EXPECT_TRUE(client->currentUser()->lang);
    client->logOut();

    // A second login keeps the record as it is (no profile overwrite).
    auto again = wait([&](auto done) {
        LoginController::logInWithProvider(*client, "google", {{"id", subject}, {"id_token", token}},
                                           LoginController::ExternalProfile{"other@example.org", "Other"}, done);
    });
    ASSERT_TRUE(again.ok);
    // The second login offered another address and nickname, so the old values show that the
    // stored record won.
    EXPECT_EQ(client->currentUser()->email, email);
    EXPECT_EQ(client->currentUser()->nickname, "Gina");
    client->logOut();

    // Tokens for another subject, another audience or expired are refused.
    for (const std::string& bad : {server->signToken("google", "someone-else", google),
                                   server->signToken("google", subject, "another-client"),
                                   server->signToken("google", subject, google, "", -10),
                                   token.substr(0, token.size() - 2) + "xx"}) {
        // The id stays the right one in all four rounds, so the token alone is the reason for the
        // refusal. The last one is the good token with its final two characters replaced.
        auto refused = wait([&](auto done) {
            LoginController::logInWithProvider(*client, "google", {{"id", subject}, {"id_token", bad}}, std::nullopt,
                                               done);
        });
        EXPECT_FALSE(refused.ok);
        // rfind with position 0 asks whether the message begins with the text; more detail may
        // follow it.
        EXPECT_EQ(refused.message.rfind(cloudText("account_external_login_failed"), 0), 0u) << refused.message;
        EXPECT_FALSE(client->currentUser());
    }

    // Apple's data travels as "token" and "id".
    const std::string apple = server->value("ORVANTA_APPLE_CLIENT_ID");
    const std::string appleToken = server->signToken("apple", "a.001", apple);
    // Apple's login is tried without a profile, which must not stop it from succeeding.
    auto appleLogin = wait([&](auto done) {
        LoginController::logInWithProvider(*client, "apple", {{"id", "a.001"}, {"token", appleToken}}, std::nullopt,
                                           done);
    });
    EXPECT_TRUE(appleLogin.ok) << appleLogin.message;
}

TEST_F(BackendClientTest, AGoogleProfileWithoutAnEmailStillNamesTheAccount) {
    const std::string google = server->value("ORVANTA_GOOGLE_CLIENT_ID");
    const std::string subject = "g" + std::to_string(getpid()) + "x2";
    const std::string token = server->signToken("google", subject, google);
    // Both logins use the same id and token and differ only in the profile, so they reach the same
    // account.
    const auto logIn = [&](std::optional<LoginController::ExternalProfile> profile) {
        return wait([&](auto done) {
            LoginController::logInWithProvider(*client, "google", {{"id", subject}, {"id_token", token}},
                                               profile, done);
        });
    };
    auto login = logIn(LoginController::ExternalProfile{"", "Gus"});
    ASSERT_TRUE(login.ok) << login.message;
    ASSERT_TRUE(client->currentUser());
    // The address stays empty and is not filled with a made-up one, while the nickname and the
    // language are still saved.
    EXPECT_EQ(client->currentUser()->email, "");
    EXPECT_EQ(client->currentUser()->nickname, "Gus");
    EXPECT_TRUE(client->currentUser()->lang);
    client->logOut();

    // The backend kept them: a login without a profile reads them back.
    auto again = logIn(std::nullopt);
    ASSERT_TRUE(again.ok) << again.message;
    ASSERT_TRUE(client->currentUser());
    EXPECT_EQ(client->currentUser()->nickname, "Gus");
    EXPECT_TRUE(client->currentUser()->lang);
    client->logOut();
}

TEST_F(BackendClientTest, ASessionRevokedOnTheServerLogsOut) {
    ASSERT_TRUE(
        wait([&](auto done) { LoginController::signUp(*client, uniqueEmail("revoked"), "secret1", "V", done); }).ok);
    // Another client with the same session logs out: the backend drops it.
    cloudtest::ManualScheduler otherUi;
    // Restoring from the same file gives this client the same session as client, so logging it out
    // ends the session for both.
    BackendClient other(server->config(folder / "session"), otherUi);
    bool restored = false;
    other.restoreSession([&](auto) { restored = true; });
    ASSERT_TRUE(pumpUntil(otherUi, [&] { return restored; }));
    other.logOut();
    // logOut() returns before the backend has answered. Waiting until no request is pending makes
    // sure that the session is gone there; otherwise dateNow below could still arrive in time and
    // succeed.
    ASSERT_TRUE(pumpUntil(otherUi, [&] { return other.pending() == 0; }));

    // client has not been told anything yet and learns of the lost session from this answer. The
    // error has to reach the caller, and the client has to drop its user as well.
    auto [result, error] = function("dateNow", Json::object());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, BackendError::kInvalidSession);
    EXPECT_FALSE(client->currentUser());
}

// Collects the log lines of a sign-up, a logout and a failed login, and then searches them all for
// the password and the session token.
TEST_F(BackendClientTest, NeitherPasswordNorTokenReachesTheLog) {
    std::vector<std::string> lines;
    cloudlog::setObserver([&](cloudlog::Level, const std::string& line) { lines.push_back(line); });
    const std::string password = "Pa55word-unique";
    ASSERT_TRUE(
        wait([&](auto done) { LoginController::signUp(*client, uniqueEmail("quiet"), password, "Q", done); }).ok);
    // The token has to be read before logOut(), which removes the file.
    std::ifstream session(folder / "session");
    std::string token;
    std::getline(session, token);
    // An empty token would be found at position 0 of every line, and the checks below would fail
    // for the wrong reason.
    ASSERT_FALSE(token.empty());
    client->logOut();
    // The result is ignored: the login is there for the lines it logs, as a failure is where a
    // password might be written out.
    wait([&](auto done) { LoginController::logIn(*client, "nobody@example.org", password, done); });
    // The observer refers to lines, so it is taken off before that vector goes out of scope.
    cloudlog::setObserver({});
    // Without a single line the loop below would check nothing and still pass.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
}

TEST(BackendAddress, AnAddressWithUserInformationGetsNothing) {
    // "http://localhost:1@<host>" once passed the loopback check by its
    // prefix, and the session token went over plain http to <host>.
    SilentListener recorder;
    // In a URL the part before the "@" is user information: "localhost" is the user, "1" the
    // password, and the real host is the recorder. The second form tries the same with the numeric
    // address and a path.
    for (const std::string& url : {"http://localhost:1@" + recorder.address(),
                                  "http://127.0.0.1:1@" + recorder.address() + "/parse"}) {
        SCOPED_TRACE(url);
        cloudtest::ManualScheduler ui;
        BackendConfig config;
        config.appId = "app";
        config.serverUrl = url;
        // Keeps the test short if a request is sent after all.
        config.timeoutSeconds = 2;
        BackendClient client(config, ui);
        bool finished = false;
        std::optional<BackendError> error;
        client.logIn("anna@example.org", "secret1",
                     [&](std::shared_ptr<BackendUser>, std::optional<BackendError> e) {
                         error = e;
                         finished = true;
                     });
        ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
        ASSERT_TRUE(error);
        // The error has two texts: message is the one shown to the person, and detail says why the
        // address was turned down.
        EXPECT_EQ(error->message, cloudText("backend_address_invalid"));
        EXPECT_NE(error->detail.find("not allowed"), std::string::npos) << error->detail;
        EXPECT_FALSE(recorder.contacted()) << "refused before connecting";
    }
}

TEST(BackendBody, InvalidUtf8IsSentReplacedInsteadOfAborting) {
    // A mark name with bytes that are no UTF-8 once aborted every sync when
    // the request body was written.
    SilentListener recorder;
    cloudtest::ManualScheduler ui;
    BackendConfig config;
    config.appId = "app";
    config.serverUrl = "http://" + recorder.address() + "/parse";
    config.timeoutSeconds = 1;
    BackendClient client(config, ui);
    bool finished = false;
    // FF never occurs in UTF-8, and C3 begins a two-byte character that does not follow. The key
    // E2 82 is a three-byte character cut short, so names are tested as well as values. How the
    // call ends does not matter here, only that it ends.
    client.callFunction("markSave", Json{{"name", "Gipfel \xFF\xC3"}, {"\xE2\x82", 1}},
                        [&](const Json&, std::optional<BackendError>) { finished = true; });
    ASSERT_TRUE(pumpUntil(ui, [&] { return finished; }));
    std::string request;
    ASSERT_TRUE(recorder.contacted(&request));
    // EF BF BD is the replacement character U+FFFD. The value gets two, one for each bad byte,
    // while the key gets a single one, because the cut-off character counts as one error. The JSON
    // library sorts its keys, so "name" comes first.
    EXPECT_NE(request.find("{\"name\":\"Gipfel \xEF\xBF\xBD\xEF\xBF\xBD\",\"\xEF\xBF\xBD\":1}"),
              std::string::npos)
        << request;
}

}  // namespace
