// A stranger against the loopback backend, with curl and without the master
// key: guessing, look-ups, sessions, roles, new fields, explain, large
// bodies, files, other sign-in providers, look-alike addresses. The
// backend is this test's own (it wears the limits out), with low limits set
// through its settings.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BackendTestSupport.h"
#include "base/BuildTree.h"
#include "testsupport/Skip.h"

using namespace cloudtest;
using Json = nlohmann::json;

namespace {

struct Reply {
    int status = 0;
    Json body;
};

// The backend's per-address limits for this test: low, in a short window
// that still holds all the calls a count needs on a loaded machine (a login
// may take a quarter of a second then). The logins and sign-ups (look-ups)
// of the tests before the throttle rows stay below the limits.
constexpr int kWindowSeconds = 20;
constexpr int kLogins = 25;
constexpr int kLookups = 30;
constexpr int kResetMails = 3;

class BackendAttack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = BackendServer::startOwn({{"ORVANTA_RATE_WINDOW_SECONDS", std::to_string(kWindowSeconds)},
                                           {"ORVANTA_LOGINS_PER_WINDOW", std::to_string(kLogins)},
                                           {"ORVANTA_LOOKUPS_PER_WINDOW", std::to_string(kLookups)},
                                           {"ORVANTA_RESET_MAILS_PER_WINDOW", std::to_string(kResetMails)}})
                      .release();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_ == nullptr) {
            ORVANTA_SKIP() << "the test backend cannot run here (PostgreSQL 15 or parse-server missing)";
        }
        body_ = scratch(std::string("attack-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
                "body.json";
    }

    /// One request as curl makes it: the application id (public) and
    /// optionally a session and more headers; the body from a file, so that
    /// it may be large (a GET too, when given); the path as written, dot
    /// segments and all.
    Reply call(const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& session = "", const std::vector<std::string>& headers = {}) {
        // A file of its own for each call: calls may overlap.
        const std::string file = body_.string() + "." + std::to_string(++calls_);
        std::ofstream(file, std::ios::binary) << body;
        std::vector<std::string> argv{"curl", "-s", "-g", "--path-as-is", "-m", "60", "-X", method, "-H",
                                      "X-Parse-Application-Id: " + server_->appId(), "-H",
                                      "Content-Type: application/json", "-w", "\n%{http_code}"};
        if (!session.empty()) {
            argv.insert(argv.end(), {"-H", "X-Parse-Session-Token: " + session});
        }
        for (const std::string& header : headers) {
            argv.insert(argv.end(), {"-H", header});
        }
        if (method != "GET" || !body.empty()) {
            argv.insert(argv.end(), {"--data-binary", "@" + file});
        }
        argv.push_back(server_->url() + path);
        std::string out;
        EXPECT_EQ(run(argv, &out), 0) << path;
        std::filesystem::remove(file);
        Reply reply;
        const auto newline = out.rfind('\n');
        if (newline == std::string::npos) {
            return reply;
        }
        reply.status = std::atoi(out.c_str() + newline + 1);
        reply.body = Json::parse(out.substr(0, newline), nullptr, false);
        return reply;
    }
    static int code(const Reply& reply) { return reply.body.is_object() ? reply.body.value("code", 0) : 0; }
    static std::string error(const Reply& reply) {
        return reply.body.is_object() ? reply.body.value("error", "") : std::string();
    }

    /// Wears the route's limit out with this request (so that the next call
    /// let through opens a window of its own); false when it never refuses.
    bool wearOut(const std::function<Reply()>& request) {
        for (int i = 0; i < 200; ++i) {
            if (request().status == 429) {
                return true;
            }
        }
        return false;
    }
    bool wearOut(const std::string& method, const std::string& path, const std::string& body) {
        return wearOut([&] { return call(method, path, body); });
    }
    /// Calls until the answer is no longer "too many requests" (the window
    /// has passed), a few times a second; that answer, or the last refusal
    /// when the time is up.
    Reply onceTheWindowPasses(const std::function<Reply()>& request) {
        Reply reply = request();
        waitUntil([&] {
            if (reply.status == 429) {
                reply = request();
            }
            return reply.status != 429;
        }, std::chrono::seconds(4 * kWindowSeconds), std::chrono::milliseconds(250));
        return reply;
    }
    Reply callOnceTheWindowPasses(const std::string& method, const std::string& path, const std::string& body) {
        return onceTheWindowPasses([&] { return call(method, path, body); });
    }

    using Variants = std::vector<std::pair<std::string, std::function<Reply()>>>;
    /// In a window of its own opened by `plain`, the variants in turn use up
    /// the rest of the route's limit: each is let through until then, and
    /// afterwards the plain request and every variant are refused. A variant
    /// the limit did not count would leave the plain request one more.
    void expectCountedTogether(const std::function<Reply()>& plain, const Variants& variants, int limit) {
        ASSERT_TRUE(wearOut(plain));
        ASSERT_NE(onceTheWindowPasses(plain).status, 429);
        for (int i = 1; i < limit; ++i) {
            const auto& [name, variant] = variants[static_cast<std::size_t>(i - 1) % variants.size()];
            EXPECT_NE(variant().status, 429) << name << ", call " << i + 1 << " of " << limit;
        }
        EXPECT_EQ(plain().status, 429);
        for (const auto& [name, variant] : variants) {
            EXPECT_EQ(variant().status, 429) << name;
        }
    }
    /// A batch of the requests ({method, path, body}, the path with the mount).
    Reply batch(const std::vector<Json>& requests, const std::string& session = "",
                const std::vector<std::string>& headers = {}) {
        return call("POST", "/batch", Json{{"requests", requests}}.dump(), session, headers);
    }
    static Json inside(const std::string& method, const std::string& path, const Json& body) {
        return Json{{"method", method}, {"path", "/parse" + path}, {"body", body}};
    }

    /// A new account; its session token. A sign-up is a look-up: after a
    /// row that used the look-ups up it waits for the next window.
    std::string signUp(const std::string& email, const std::string& password = "secret1") {
        const Reply reply = onceTheWindowPasses([&] { return signUpAs(email, password); });
        EXPECT_EQ(reply.status, 201) << reply.body.dump();
        return reply.body.is_object() ? reply.body.value("sessionToken", "") : "";
    }
    Reply signUpAs(const std::string& email, const std::string& password = "secret1") {
        return call("POST", "/users", Json{{"username", email}, {"email", email}, {"password", password}}.dump());
    }
    /// The sessions the database holds for the account of this user name.
    int sessionsOf(const std::string& username) {
        std::string count;
        EXPECT_TRUE(server_->sql("SELECT count(*) FROM \"_Session\" s JOIN \"_User\" u ON s.\"user\" = "
                                 "u.\"objectId\" WHERE u.username = '" + username + "'",
                                 &count));
        return std::atoi(count.c_str());
    }

    static BackendServer* server_;
    std::filesystem::path body_;
    std::atomic<int> calls_{0};
};

BackendServer* BackendAttack::server_ = nullptr;

// The same stranger against the shared backend, whose limits are far above
// what one test asks: for rows of requests that the low limits would refuse.
class BackendUnthrottled : public BackendAttack {
protected:
    static void SetUpTestSuite() { server_ = BackendServer::get(); }
    static void TearDownTestSuite() { server_ = nullptr; }
};

// Before the guessing: its logins count against the same per-minute limit.
TEST_F(BackendAttack, SessionsAreBoundedPerUser) {
    const std::string email = uniqueEmail("sessions");
    signUp(email);
    for (int i = 0; i < 14; ++i) {
        ASSERT_EQ(call("POST", "/login", Json{{"username", email}, {"password", "secret1"}}.dump()).status, 200);
    }
    EXPECT_LE(sessionsOf(email), 10);
    std::string days;
    ASSERT_TRUE(server_->sql("SELECT max(extract(day from \"expiresAt\" - now()))::int FROM \"_Session\"", &days));
    EXPECT_LE(std::atoi(days.c_str()), 30);
}

// Sessions come from logins only: no other route writes the session class,
// however it is written, inside a batch or not. The account's sessions are
// counted in the database before and after each attempt.
TEST_F(BackendAttack, NoRouteButALoginMakesSessions) {
    const std::string email = uniqueEmail("minter");
    const std::string session = signUp(email);
    ASSERT_EQ(sessionsOf(email), 1);
    std::string own;
    ASSERT_TRUE(server_->sql("SELECT s.\"objectId\" FROM \"_Session\" s JOIN \"_User\" u ON s.\"user\" = "
                             "u.\"objectId\" WHERE u.username = '" + email + "'",
                             &own));
    own = own.substr(0, own.find('\n'));
    const Json none = Json::object();
    const Variants attempts{
        {"the class", [&] { return call("POST", "/classes/_Session", "{}", session); }},
        {"capitals, trailing slash", [&] { return call("POST", "/CLASSES/_Session/", "{}", session); }},
        {"query string", [&] { return call("POST", "/classes/_Session?x=1", "{}", session); }},
        {"doubled slash, dot segment", [&] { return call("POST", "//x/../classes/_Session", "{}", session); }},
        {"the sessions route", [&] { return call("POST", "/sessions?x=1", "{}", session); }},
        {"the upgrade", [&] { return call("POST", "/upgradeToRevocableSession", "{}", session); }},
        {"an update named in the body",
         [&] { return call("POST", "/classes/_Session/" + own, R"({"_method":"PUT","installationId":"x"})", session); }},
        {"a deletion", [&] { return call("DELETE", "/sessions/" + own, "", session); }},
        {"a batch of 40", [&] { return batch(std::vector<Json>(40, inside("POST", "/classes/_Session", none)), session); }},
        {"in a batch, capitals and a query string",
         [&] { return batch({inside("POST", "/CLASSES/_Session/?x=1", none)}, session); }},
        {"in a batch, GET named in the body",
         [&] { return batch({inside("POST", "/classes/_Session", Json{{"_method", "GET"}})}, session); }},
        {"in a batch, the upgrade",
         [&] { return batch({inside("POST", "/upgradeToRevocableSession", none)}, session); }},
    };
    for (const auto& [name, attempt] : attempts) {
        const int before = sessionsOf(email);
        const Reply reply = attempt();
        EXPECT_EQ(reply.status, 403) << name << ": " << reply.body.dump();
        EXPECT_EQ(reply.body.dump().find("sessionToken"), std::string::npos) << name;
        EXPECT_EQ(sessionsOf(email), before) << name;
    }
    // The login's session is the only one, and a logout ends it.
    EXPECT_EQ(sessionsOf(email), 1);
    EXPECT_EQ(call("POST", "/logout", "{}", session).status, 200);
    EXPECT_EQ(sessionsOf(email), 0);
}

// Only the true master key is the master key: a wrong one, however near,
// makes an ordinary client's request, which makes no sessions either.
TEST_F(BackendAttack, AWrongMasterKeyIsNoMasterKey) {
    const std::string email = uniqueEmail("keyless");
    const std::string session = signUp(email);
    const std::string key = server_->value("ORVANTA_MASTER_KEY");
    ASSERT_GT(key.size(), 8u);
    std::string lastChanged = key;
    lastChanged.back() = lastChanged.back() == '0' ? '1' : '0';
    const Json none = Json::object();
    for (const std::string& wrong : {std::string("wrong"), lastChanged, key.substr(0, key.size() - 1), key + "0"}) {
        const std::vector<std::string> header{"X-Parse-Master-Key: " + wrong};
        const Variants attempts{
            {"the sessions route", [&] { return call("POST", "/sessions", "{}", session, header); }},
            {"the class", [&] { return call("POST", "/classes/_Session", "{}", session, header); }},
            {"the upgrade", [&] { return call("POST", "/upgradeToRevocableSession", "{}", session, header); }},
            {"a batch of 10",
             [&] { return batch(std::vector<Json>(10, inside("POST", "/sessions", none)), session, header); }},
        };
        for (const auto& [name, attempt] : attempts) {
            const int before = sessionsOf(email);
            const Reply reply = attempt();
            EXPECT_EQ(reply.status, 403) << name << " with " << wrong << ": " << reply.body.dump();
            EXPECT_EQ(sessionsOf(email), before) << name << " with " << wrong;
        }
    }
    EXPECT_EQ(sessionsOf(email), 1);
    // The true key is let through.
    const Reply master = call("POST", "/sessions", "{}", "", {"X-Parse-Master-Key: " + key});
    EXPECT_EQ(master.status, 201) << master.body.dump();
}

// Five wrong passwords lock an account for a while, the right password
// refused too; all its answers are those of an address without an account,
// so that they tell nobody which addresses have one.
TEST_F(BackendAttack, GuessingLocksTheAccountAndTheAnswersTellNothing) {
    // A window of its own: the logins below fit in it.
    const auto sprayed = [] { return Json{{"username", uniqueEmail("sprayed")}, {"password", "x"}}.dump(); };
    ASSERT_TRUE(wearOut([&] { return call("POST", "/login", sprayed()); }));
    ASSERT_NE(onceTheWindowPasses([&] { return call("POST", "/login", sprayed()); }).status, 429);
    const std::string known = uniqueEmail("guessed");
    signUp(known);
    const std::string unknown = uniqueEmail("nobody");
    const auto answers = [&](const std::string& email) {
        const auto login = [&](const std::string& password) {
            return Json{{"username", email}, {"password", password}};
        };
        std::vector<std::string> seen;
        const auto note = [&](const Reply& reply) {
            seen.push_back(std::to_string(reply.status) + " " + reply.body.dump());
        };
        for (int i = 0; i < 5; ++i) {
            note(call("POST", "/login", login("guess01").dump()));
        }
        note(call("POST", "/login", login("guess02").dump()));
        note(call("POST", "/login", login("secret1").dump()));
        note(batch({inside("POST", "/login", login("secret1"))}));
        note(call("GET", "/verifyPassword?username=" + email + "&password=secret1"));
        return seen;
    };
    const std::vector<std::string> ofKnown = answers(known);
    EXPECT_EQ(ofKnown, answers(unknown));
    // The lockout holds: the right password is refused as a wrong one.
    const std::string wrongLogin = Json{{"code", 101}, {"error", "Invalid username/password."}}.dump();
    ASSERT_EQ(ofKnown.size(), 9u);
    EXPECT_EQ(ofKnown[6], "404 " + wrongLogin);
    EXPECT_EQ(ofKnown[7], "200 " + Json::array({Json{{"error", Json::parse(wrongLogin)}}}).dump());
}

// Guessing across accounts: one address gets only so many logins in a
// window, wrong or right; after the window the right password works.
TEST_F(BackendAttack, GuessingFromOneAddressIsThrottled) {
    const std::string email = uniqueEmail("patient");
    signUp(email);
    const std::string rightLogin = Json{{"username", email}, {"password", "secret1"}}.dump();
    // Start in a fresh window, so that the count below is this test's own.
    ASSERT_TRUE(wearOut("POST", "/login", Json{{"username", uniqueEmail("sprayed")}, {"password", "x"}}.dump()));
    ASSERT_EQ(callOnceTheWindowPasses("POST", "/login", rightLogin).status, 200);
    int refusedAfter = 0;
    for (int i = 1; i <= kLogins + 5 && refusedAfter == 0; ++i) {
        const Reply reply =
            call("POST", "/login", Json{{"username", uniqueEmail("sprayed")}, {"password", "guess01"}}.dump());
        if (reply.status == 429) {
            EXPECT_EQ(code(reply), 100) << reply.body.dump();
            refusedAfter = i;
        } else {
            EXPECT_EQ(code(reply), 101) << reply.body.dump();
        }
    }
    // The right login above counted too: the limit, and no more, got through.
    EXPECT_EQ(refusedAfter, kLogins);
    // The right password is refused as well while the window lasts.
    EXPECT_EQ(call("POST", "/login", rightLogin).status, 429);
    // The account itself is not locked: the wrong guesses were for others.
    const Reply later = callOnceTheWindowPasses("POST", "/login", rightLogin);
    EXPECT_EQ(later.status, 200) << later.body.dump();
    EXPECT_FALSE(later.body.value("sessionToken", "").empty());
}

TEST_F(BackendAttack, ExistenceChecksAreThrottled) {
    const std::string known = uniqueEmail("known");
    signUp(known);
    const std::string probe = Json{{"email", known}}.dump();
    ASSERT_TRUE(wearOut("POST", "/functions/userExists", probe));
    ASSERT_EQ(callOnceTheWindowPasses("POST", "/functions/userExists", probe).status, 200);
    int answered = 1;
    int refused = 0;
    for (int i = 0; i < kLookups + 5; ++i) {
        const Reply reply = call("POST", "/functions/userExists", Json{{"email", uniqueEmail("probe")}}.dump());
        answered += reply.status == 200 ? 1 : 0;
        refused += reply.status == 429 ? 1 : 0;
    }
    // 1 + kLookups + 5 asked within the window: kLookups answered.
    EXPECT_EQ(answered, kLookups);
    EXPECT_EQ(refused, 6);
    const Reply later = callOnceTheWindowPasses("POST", "/functions/userExists", probe);
    EXPECT_EQ(later.status, 200) << later.body.dump();
}

// Forms of one address that a person cannot tell apart make no second
// account, whatever the API is sent; the form the program sends finds the
// one account, and an account stored in another form before stays
// reachable. After the look-up throttle row: its sign-ups are look-ups and
// fit in the window that row leaves.
TEST_F(BackendAttack, LookAlikeAddressesMakeNoSecondAccount) {
    const std::string marker = "alike" + std::to_string(getpid());
    // "josé.alike<pid>.k@example.org", as the program sends it (NFC, lower case).
    const std::string email = "jos\xC3\xA9." + marker + ".k@example.org";
    ASSERT_FALSE(signUp(email).empty());
    const Variants alikes{
        {"decomposed", [&] { return signUpAs("jose\xCC\x81." + marker + ".k@example.org"); }},
        {"full-width letters",
         [&] { return signUpAs("\xEF\xBD\x8A\xEF\xBD\x8F\xEF\xBD\x93\xC3\xA9." + marker + ".k@example.org"); }},
        {"capitals", [&] { return signUpAs("JOS\xC3\x89." + marker + ".K@EXAMPLE.ORG"); }},
        {"blanks around", [&] { return signUpAs("  " + email + " "); }},
        {"the root's dot", [&] { return signUpAs(email + "."); }},
        {"the Kelvin sign", [&] { return signUpAs("jos\xC3\xA9." + marker + ".\xE2\x84\xAA@example.org"); }},
    };
    for (const auto& [name, alike] : alikes) {
        const Reply reply = alike();
        EXPECT_TRUE(code(reply) == 202 || code(reply) == 203) << name << ": " << reply.body.dump();
    }
    // Characters nobody sees are refused, in a new address too.
    for (const std::string& invisible : {std::string("\xE2\x80\x8B"), std::string("\xC2\xAD"), std::string("\xEF\xBB\xBF")}) {
        for (const std::string& address : {"jos\xC3\xA9" + invisible + "." + marker + ".k@example.org",
                                           "new" + invisible + "." + marker + "@example.org"}) {
            const Reply reply = signUpAs(address);
            EXPECT_EQ(code(reply), 125) << address << ": " << reply.body.dump();
        }
    }
    std::string accounts;
    ASSERT_TRUE(server_->sql("SELECT count(*) FROM \"_User\" WHERE username ILIKE '%" + marker + "%'", &accounts));
    EXPECT_EQ(accounts, "1\n");
    // The address as the program sends it, and a look-alike, find the account.
    for (const std::string& asked : {email, "jose\xCC\x81." + marker + ".K@example.org"}) {
        const Reply reply = call("POST", "/functions/userExists", Json{{"email", asked}}.dump());
        EXPECT_EQ(reply.body, Json({{"result", true}})) << asked;
    }
    EXPECT_EQ(call("POST", "/login", Json{{"username", email}, {"password", "secret1"}}.dump()).status, 200);

    // An account kept in another form before: it logs in as it is stored,
    // and a profile saved with its addresses unchanged keeps them.
    const std::string older = "Older." + marker + "@Example.org";
    const std::string session = signUp(uniqueEmail("older"));
    const std::string id = call("GET", "/users/me", "", session).body.value("objectId", "");
    ASSERT_TRUE(server_->sql("UPDATE \"_User\" SET username = '" + older + "', email = '" + older +
                             "' WHERE \"objectId\" = '" + id + "'"));
    EXPECT_EQ(call("POST", "/login", Json{{"username", older}, {"password", "secret1"}}.dump()).status, 200);
    const Reply saved = call("PUT", "/users/" + id,
                             Json{{"username", older}, {"email", older}, {"nickname", "Older"}}.dump(), session);
    EXPECT_EQ(saved.status, 200) << saved.body.dump();
    std::string stored;
    ASSERT_TRUE(server_->sql("SELECT username || ' ' || email FROM \"_User\" WHERE \"objectId\" = '" + id + "'",
                             &stored));
    EXPECT_EQ(stored, older + " " + older + "\n");
}

// Logins, password checks (a challenge's too) and reset mails read an
// address by the rule its account was stored under: capitals and the root's
// dot reach it by every route, a wrong password still fails. Each call
// waits out a window a throttle row may have used up.
TEST_F(BackendAttack, AnyFormOfAnAddressReachesItsAccountByEveryRoute) {
    const std::string email = uniqueEmail("forms");
    ASSERT_FALSE(signUp(email).empty());
    std::string capitals = email;
    std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    capitals += ".";
    const Json login{{"username", capitals}, {"password", "secret1"}};
    const std::string query = "?username=" + capitals + "&password=secret1";
    const Variants routes{
        {"login", [&] { return call("POST", "/login", login.dump()); }},
        {"login by its e-mail field",
         [&] { return call("POST", "/login", Json{{"email", capitals}, {"password", "secret1"}}.dump()); }},
        {"login in the query", [&] { return call("GET", "/login" + query); }},
        {"verifyPassword", [&] { return call("GET", "/verifyPassword" + query); }},
        {"verifyPassword posted", [&] { return call("POST", "/verifyPassword", login.dump()); }},
    };
    for (const auto& [name, route] : routes) {
        const Reply reply = onceTheWindowPasses(route);
        EXPECT_EQ(reply.status, 200) << name << ": " << reply.body.dump();
        EXPECT_EQ(reply.body.value("username", ""), email) << name;
    }
    const Reply batched = onceTheWindowPasses([&] { return batch({inside("POST", "/login", login)}); });
    EXPECT_TRUE(batched.body.is_array() && batched.body.at(0).contains("success")) << batched.body.dump();
    // A challenge checks the password as a login does.
    const Reply challenged = onceTheWindowPasses([&] {
        Json challenge = login;
        challenge["challengeData"] = {{"google", Json::object()}};
        return call("POST", "/challenge", challenge.dump());
    });
    EXPECT_EQ(challenged.status, 200) << challenged.body.dump();
    const Reply wrong = onceTheWindowPasses(
        [&] { return call("POST", "/login", Json{{"username", capitals}, {"password", "wrong12"}}.dump()); });
    EXPECT_EQ(code(wrong), 101) << wrong.body.dump();

    const Reply reset = callOnceTheWindowPasses("POST", "/requestPasswordReset", Json{{"email", capitals}}.dump());
    EXPECT_EQ(reset.status, 200) << reset.body.dump();
    std::ifstream mails(server_->mailFile());
    int sent = 0;
    for (std::string line; std::getline(mails, line);) {
        const Json mail = Json::parse(line, nullptr, false);
        sent += mail.is_object() && mail.value("kind", "") == "passwordReset" && mail.value("to", "") == email;
    }
    EXPECT_EQ(sent, 1);
}

TEST_F(BackendAttack, ResetMailsAreThrottled) {
    const std::string email = uniqueEmail("forgetful");
    signUp(email);
    const std::string ask = Json{{"email", email}}.dump();
    ASSERT_TRUE(wearOut("POST", "/requestPasswordReset", Json{{"email", uniqueEmail("someone")}}.dump()));
    ASSERT_EQ(callOnceTheWindowPasses("POST", "/requestPasswordReset", ask).status, 200);
    int refused = 0;
    for (int i = 0; i < kResetMails + 3; ++i) {
        refused += call("POST", "/requestPasswordReset", ask).status == 429 ? 1 : 0;
    }
    EXPECT_EQ(refused, 4);
    // Only the mails that were let through went out.
    std::ifstream mails(server_->mailFile());
    int sent = 0;
    for (std::string line; std::getline(mails, line);) {
        const Json mail = Json::parse(line, nullptr, false);
        sent += mail.is_object() && mail.value("kind", "") == "passwordReset" && mail.value("to", "") == email;
    }
    EXPECT_EQ(sent, kResetMails);
}

TEST_F(BackendAttack, PasswordsFollowTheClientsRule) {
    for (const std::string password : {"x", "five5", "has space", "tab\tin1"}) {
        const std::string email = uniqueEmail("weak");
        const Reply reply =
            call("POST", "/users", Json{{"username", email}, {"email", email}, {"password", password}}.dump());
        EXPECT_EQ(code(reply), 142) << password << ": " << reply.body.dump();
    }
    // Six characters as a person counts them, whatever their bytes.
    EXPECT_FALSE(signUp(uniqueEmail("fine"), "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC").empty());
}

TEST_F(BackendAttack, NoRolesInstallationsClassesOrFieldsFromClients) {
    const std::string session = signUp(uniqueEmail("maker"));
    for (const std::string& token : {std::string(), session}) {
        SCOPED_TRACE(token.empty() ? "anonymous" : "with a session");
        EXPECT_EQ(code(call("POST", "/roles", R"({"name":"admin","ACL":{}})", token)), 119);
        EXPECT_EQ(code(call("POST", "/classes/_Role", R"({"name":"admins","ACL":{}})", token)), 119);
        EXPECT_EQ(code(call("POST", "/installations", R"({"deviceType":"ios","installationId":"a1b2"})", token)),
                  119);
        EXPECT_NE(call("POST", "/classes/Invented", R"({"x":1})", token).status, 201);
        EXPECT_EQ(code(call("POST", "/classes/Mark", R"({"name":"forged"})", token)), 119);
        // Sessions are listed to nobody: without a session the server says so.
        EXPECT_EQ(code(call("GET", "/classes/_Session", "", token)), token.empty() ? 209 : 119);
        EXPECT_NE(call("POST", "/sessions", "{}", token).status, 201);
        EXPECT_NE(call("POST", "/sessions/", "{}", token).status, 201);
        EXPECT_NE(call("PUT", "//Sessions", R"({"_method":"POST"})", token).status, 201);
    }
    // A user's own record takes the known fields, no new ones.
    const Reply me = call("GET", "/users/me", "", session);
    ASSERT_EQ(me.status, 200);
    const std::string id = me.body.value("objectId", "");
    EXPECT_EQ(call("PUT", "/users/" + id, R"({"nickname":"Maker"})", session).status, 200);
    EXPECT_EQ(code(call("PUT", "/users/" + id, R"({"invented":"field"})", session)), 119);
    const std::string email = uniqueEmail("extra");
    EXPECT_EQ(code(call("POST", "/users",
                        Json{{"username", email}, {"email", email}, {"password", "secret1"}, {"extra", 1}}.dump())),
              119);
    // Nobody lists the users.
    EXPECT_EQ(code(call("GET", "/classes/_User", "", session)), 119);
    std::string columns;
    ASSERT_TRUE(server_->sql("SELECT count(*) FROM information_schema.columns WHERE table_name = '_User' AND "
                             "column_name IN ('invented', 'extra')",
                             &columns));
    EXPECT_EQ(columns, "0\n");
}

TEST_F(BackendAttack, ExplainIsForTheMasterKeyOnly) {
    const std::string session = signUp(uniqueEmail("explainer"));
    EXPECT_EQ(code(call("GET", "/classes/_User?explain=true", "")), 102);
    EXPECT_EQ(code(call("GET", "/classes/_User?explain=true", "", session)), 102);
}

TEST_F(BackendAttack, LargeAndDeepBodiesAreRefusedBeforeTheyCost) {
    const std::string session = signUp(uniqueEmail("bodies"));
    const std::string large = R"({"email":")" + std::string(2 << 20, 'a') + R"("})";
    Reply reply = call("POST", "/functions/userExists", large);
    EXPECT_EQ(reply.status, 413);
    reply = call("POST", "/functions/markFindNewerThan", R"({"date":"","pad":")" + std::string(100000, 'b') + R"("})",
                 session);
    EXPECT_EQ(reply.status, 413);
    const std::string deep = R"({"date":)" + std::string(20000, '[') + std::string(20000, ']') + "}";
    reply = call("POST", "/functions/markFindNewerThan", deep, session);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(code(reply), 107);
    // Still serving.
    EXPECT_EQ(call("POST", "/functions/dateNow", "{}", session).status, 200);
}

TEST_F(BackendAttack, CloudCodeTakesOnlyWhatTheClientCanSend) {
    const std::string session = signUp(uniqueEmail("values"));
    const Json good{{"id", ""},          {"dbid", 1},      {"active", 1},         {"lat", 46.5},
                    {"lng", 8.0},        {"group", "star"}, {"color", "blue"},     {"name", "Gipfel"},
                    {"editedname", ""}, {"elevoff", 0}};
    EXPECT_EQ(call("POST", "/functions/markCreateOrUpdate", good.dump(), session).status, 200);
    const std::vector<std::pair<std::string, Json>> bad{
        {"active", 7},          {"elevoff", -1099511627776LL}, {"dbid", 4294967296LL},       {"lat", 95.0},
        {"lng", -181.0},        {"name", std::string(1025, 'n')}, {"editedat", "yesterday"}, {"editedat", "2999-01-01T00:00:00.000Z"},
        {"name", std::string("a\0b", 3)}, {"group", std::string("a\0b", 3)}};
    for (const auto& [key, value] : bad) {
        Json params = good;
        params[key] = value;
        EXPECT_EQ(code(call("POST", "/functions/markCreateOrUpdate", params.dump(), session)), 142) << key;
    }
    for (const Json& stats : {Json{{"deviceid", "d1"}, {"photossize", -1}, {"photoscount", 1}},
                              Json{{"deviceid", std::string("d\0", 2)}, {"photossize", 1}, {"photoscount", 1}},
                              Json{{"deviceid", "d1"}, {"photossize", 1}, {"photoscount", -1}},
                              Json{{"deviceid", "d1"}, {"photossize", 1}, {"photoscount", 4294967296LL}}}) {
        EXPECT_EQ(code(call("POST", "/functions/deviceUpdateStats", stats.dump(), session)), 142) << stats.dump();
    }
}

// A device that gave up on an upload's answer sends the mark again while the
// first is still being stored; uploads of one mark that overlap (here in one
// batch, which the server runs side by side) store it once.
TEST_F(BackendAttack, OverlappingUploadsOfOneMarkStoreItOnce) {
    const std::string session = signUp(uniqueEmail("overlap"));
    const std::string localId = "new#overlap-1";
    std::vector<Json> uploads;
    for (int i = 0; i < 6; ++i) {
        uploads.push_back(inside("POST", "/functions/markCreateOrUpdate",
                                 Json{{"id", localId}, {"dbid", 1}, {"active", 1}, {"lat", 46.5}, {"lng", 8.0},
                                      {"group", "star"}, {"color", "blue"}, {"name", "Gipfel " + std::to_string(i)},
                                      {"editedname", ""}, {"elevoff", 0}}));
    }
    const Reply reply = batch(uploads, session);
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    std::set<std::string> ids;
    for (const Json& answer : reply.body) {
        ASSERT_TRUE(answer.contains("success")) << answer.dump();
        ids.insert(answer["success"]["result"].value("objectId", ""));
    }
    EXPECT_EQ(ids.size(), 1u);
    std::string count;
    ASSERT_TRUE(server_->sql("SELECT count(*) FROM \"Mark\" WHERE localid = '" + localId + "'", &count));
    EXPECT_EQ(std::atoi(count.c_str()), 1);
}

// The requests inside a batch go through the same guard as those outside.
TEST_F(BackendAttack, BatchesMakeNoSessions) {
    const std::string email = uniqueEmail("batcher");
    const std::string session = signUp(email);
    const auto sessions = [&] { return sessionsOf(email); };
    ASSERT_EQ(sessions(), 1);
    const Json none = Json::object();
    const std::vector<Json> makers{
        inside("POST", "/sessions", none),
        inside("post", "//Sessions/", none),
        inside("POST", "/x/../sessions?y=1", none),
        inside("POST", "/upgradeToRevocableSession", none),
        inside("POST", "/batch", Json{{"requests", {inside("POST", "/sessions", none)}}}),
    };
    for (const Json& maker : makers) {
        const Reply reply = batch(std::vector<Json>(50, maker), session);
        EXPECT_EQ(reply.status, 403) << maker.dump() << ": " << reply.body.dump();
        EXPECT_EQ(reply.body.dump().find("sessionToken"), std::string::npos) << maker.dump();
    }
    // Nor does the upgrade of a session on its own.
    EXPECT_EQ(code(call("POST", "/upgradeToRevocableSession", "{}", session)), 119);
    EXPECT_EQ(sessions(), 1);
    // A batch of what the client may do still works.
    const Reply fine = batch({inside("POST", "/functions/dateNow", none)}, session);
    EXPECT_EQ(fine.status, 200) << fine.body.dump();
}

TEST_F(BackendAttack, BodiesAndQueriesOfReadsAreBoundedAndShallowToo) {
    const std::string session = signUp(uniqueEmail("reader"));
    const std::string deep = R"({"where":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    for (const std::string& token : {std::string(), session}) {
        SCOPED_TRACE(token.empty() ? "anonymous" : "with a session");
        Reply reply = call("GET", "/classes/Mark", deep, token);
        EXPECT_EQ(reply.status, 400) << reply.body.dump();
        EXPECT_EQ(code(reply), 107);
        reply = call("GET", "/users/me", R"({"pad":")" + std::string(2 << 20, 'a') + R"("})", token);
        EXPECT_EQ(reply.status, 413);
        reply = call("GET", "/classes/Mark?where=" + std::string(5000, '[') + std::string(5000, ']'), "", token);
        EXPECT_EQ(reply.status, 400) << reply.body.dump();
        EXPECT_EQ(code(reply), 107);
    }
    // Still serving, reads with a small body too.
    EXPECT_EQ(call("GET", "/users/me", "{}", session).status, 200);
    EXPECT_EQ(call("POST", "/functions/dateNow", "{}", session).status, 200);
}

// Every limit counts its route however it is written, and inside batches.

TEST_F(BackendAttack, PasswordChecksShareTheLoginLimitWhateverThePath) {
    const auto guess = [] { return Json{{"username", uniqueEmail("sprayed")}, {"password", "guess01"}}; };
    const auto query = [](const Json& login) {
        return "username=" + login["username"].get<std::string>() + "&password=guess01";
    };
    const Variants variants{
        {"query string", [&] { return call("POST", "/login?x=1", guess().dump()); }},
        {"GET with the login in the query", [&] { return call("GET", "/login?" + query(guess())); }},
        {"trailing slash", [&] { return call("POST", "/login/", guess().dump()); }},
        {"doubled slash, capitals", [&] { return call("POST", "//LOGIN", guess().dump()); }},
        {"dot segment", [&] { return call("POST", "/x/../login", guess().dump()); }},
        {"in a batch", [&] { return batch({inside("POST", "/login?y=2", guess())}); }},
        {"verifyPassword by GET", [&] { return call("GET", "/verifyPassword?" + query(guess())); }},
        {"verifyPassword by POST", [&] { return call("POST", "/verifyPassword?z=3", guess().dump()); }},
        {"challenge", [&] {
             Json body = guess();
             body["challengeData"] = Json{{"google", Json::object()}};
             return call("POST", "/challenge", body.dump());
         }},
    };
    expectCountedTogether([&] { return call("POST", "/login", guess().dump()); }, variants, kLogins);
    // A batch holds no more than the limit allows either.
    EXPECT_EQ(onceTheWindowPasses([&] { return call("POST", "/login", guess().dump()); }).status, 404);
    EXPECT_EQ(batch(std::vector<Json>(kLogins, inside("POST", "/login", guess()))).status, 429);
}

TEST_F(BackendAttack, AddressLookupsShareTheirLimitWhateverTheRoute) {
    const std::string known = uniqueEmail("looked.up");
    signUp(known);
    const std::string own = uniqueEmail("prober");
    const std::string session = signUp(own);
    const std::string id = call("GET", "/users/me", "", session).body.value("objectId", "");
    ASSERT_FALSE(id.empty());
    const std::string probe = Json{{"email", known}}.dump();
    const Variants variants{
        {"query string", [&] { return call("POST", "/functions/userExists?x=1", probe); }},
        {"trailing slash", [&] { return call("POST", "/functions/userExists/", probe); }},
        {"in a batch", [&] { return batch({inside("POST", "/functions/userExists", Json{{"email", known}})}); }},
        {"own e-mail changed to it", [&] { return call("PUT", "/users/" + id, probe, session); }},
        {"own e-mail changed through me", [&] { return call("PUT", "/users/me?x=1", probe, session); }},
        {"own user name changed to it",
         [&] { return call("PUT", "/users/" + id, Json{{"username", known}}.dump(), session); }},
        {"own e-mail kept, user name changed to it",
         [&] { return call("PUT", "/users/" + id, Json{{"username", known}, {"email", own}}.dump(), session); }},
        {"change named in the body",
         [&] { return call("POST", "/users/" + id, Json{{"_method", "PUT"}, {"email", known}}.dump(), session); }},
        {"change through the class",
         [&] { return call("PUT", "/classes/_User/" + id, probe, session); }},
        {"change in a batch",
         [&] { return batch({inside("PUT", "/users/" + id, Json{{"email", known}})}, session); }},
    };
    expectCountedTogether([&] { return call("POST", "/functions/userExists", probe); }, variants, kLookups);
}

TEST_F(BackendAttack, ResetMailsShareTheirLimitWhateverThePath) {
    const std::string email = uniqueEmail("mailed");
    signUp(email);
    const std::string ask = Json{{"email", email}}.dump();
    const Variants variants{
        {"query string", [&] { return call("POST", "/requestPasswordReset?x=1", ask); }},
        {"in a batch", [&] { return batch({inside("POST", "/requestPasswordReset", Json{{"email", email}})}); }},
        {"verification mail", [&] { return call("POST", "/verificationEmailRequest", ask); }},
    };
    expectCountedTogether([&] { return call("POST", "/requestPasswordReset", ask); }, variants, kResetMails);
}

// A profile saved again and again, its addresses sent along unchanged as
// the client sends them, asks about nobody: no save is refused.
TEST_F(BackendAttack, ProfileSavesWithTheirOwnAddressesAreNotLimited) {
    const std::string email = uniqueEmail("saver");
    const std::string session = signUp(email);
    const std::string id = call("GET", "/users/me", "", session).body.value("objectId", "");
    ASSERT_FALSE(id.empty());
    int saved = 0;
    const auto save = [&] {
        return Json{{"username", email}, {"email", email}, {"nickname", "Saver " + std::to_string(++saved)}};
    };
    const Variants saves{
        {"by id", [&] { return call("PUT", "/users/" + id, save().dump(), session); }},
        {"named in the body",
         [&] {
             Json body = save();
             body["_method"] = "PUT";
             return call("POST", "/users/" + id, body.dump(), session);
         }},
        {"in a batch", [&] { return batch({inside("PUT", "/users/" + id, save())}, session); }},
    };
    for (int i = 0; i < 2 * kLookups; ++i) {
        const auto& [name, request] = saves[static_cast<std::size_t>(i) % saves.size()];
        const Reply reply = request();
        EXPECT_EQ(reply.status, 200) << name << ", save " << i + 1 << ": " << reply.body.dump();
    }
    EXPECT_EQ(call("GET", "/users/me", "", session).body.value("nickname", ""), "Saver " + std::to_string(saved));
}

// Last of the tests that sign up: it uses the look-up limit up. A sign-up
// tells whether its address is taken as plainly as the question does, so
// both count against one limit.
TEST_F(BackendAttack, SignUpsOfTakenAddressesShareTheLookUpLimitWhateverThePath) {
    const std::string taken = uniqueEmail("taken");
    signUp(taken);
    const Json again{{"username", taken}, {"email", taken}, {"password", "secret1"}};
    const Variants variants{
        {"query string", [&] { return call("POST", "/users?x=1", again.dump()); }},
        {"capitals, trailing slash", [&] { return call("POST", "/Users/", again.dump()); }},
        {"through the class", [&] { return call("POST", "/classes/_User", again.dump()); }},
        {"in a batch", [&] { return batch({inside("POST", "/users", again)}); }},
        {"asked", [&] { return call("POST", "/functions/userExists", Json{{"email", taken}}.dump()); }},
        {"asked in a batch",
         [&] { return batch({inside("POST", "/functions/userExists", Json{{"email", taken}})}); }},
    };
    expectCountedTogether([&] { return call("POST", "/users", again.dump()); }, variants, kLookups);
}

// What this backend does not offer is refused plainly, before anything is
// asked of storage or of another server: files, other sign-in providers,
// and a function's body beyond its bound inside a batch.
TEST_F(BackendAttack, FilesOtherProvidersAndLargeBatchedCallsAreRefusedPlainly) {
    const std::string session = signUp(uniqueEmail("uploader"));
    const std::string id = call("GET", "/users/me", "", session).body.value("objectId", "");
    for (const std::string path : {"/files/note.txt", "//FILES/note.txt?x=1"}) {
        const Reply upload = call("POST", path, "a note", session);
        EXPECT_EQ(upload.status, 403) << path << ": " << upload.body.dump();
        EXPECT_EQ(upload.body.dump().find("mongodb"), std::string::npos) << path;
    }
    const Json facebook{{"facebook", {{"id", "1017"}, {"access_token", "stolen"}}}};
    const Variants providers{
        {"sign-up", [&] { return call("POST", "/users", Json{{"authData", facebook}}.dump()); }},
        {"linked to an account", [&] { return call("PUT", "/users/" + id, Json{{"authData", facebook}}.dump(), session); }},
        {"challenge", [&] { return call("POST", "/challenge", Json{{"challengeData", {{"facebook", Json::object()}}}}.dump()); }},
        {"in a batch", [&] { return batch({inside("POST", "/users", Json{{"authData", facebook}})}); }},
    };
    for (const auto& [name, attempt] : providers) {
        const Reply reply = attempt();
        EXPECT_EQ(code(reply), 252) << name << ": " << reply.body.dump();
        EXPECT_EQ(reply.body.dump().find("facebook.com"), std::string::npos) << name;
    }
    const Json large{{"date", ""}, {"pad", std::string(100000, 'b')}};
    EXPECT_EQ(batch({inside("POST", "/functions/markFindNewerThan", large)}, session).status, 413);
    const Reply small = batch({inside("POST", "/functions/markFindNewerThan", Json{{"date", ""}})}, session);
    EXPECT_EQ(small.status, 200) << small.body.dump();
}

TEST_F(BackendAttack, TheStateFolderIsPrivateAndTheDatabaseAsksForAPassword) {
    struct stat info {};
    ASSERT_EQ(::stat(server_->stateFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 022, 0u);
    ASSERT_EQ(::stat((server_->stateFolder() / "backend.env").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    // Without the password PostgreSQL lets nobody in, not even locally.
    std::string out;
    EXPECT_NE(run({"/usr/lib/postgresql/15/bin/psql", "-w", "-h", "127.0.0.1", "-p",
                   server_->value("ORVANTA_DATABASE_PORT"), "-U", "orvanta", "-d", "orvanta", "-c", "SELECT 1"},
                  &out),
              0);
    EXPECT_TRUE(server_->sql("SELECT 1", &out));
}

// Every right-password login of overlapping ones gets its session, and the
// account still keeps only its newest ten: a login that finds an old session
// another one deleted first is no failure.
TEST_F(BackendUnthrottled, OverlappingLoginsEachGetTheirSession) {
    const std::string email = uniqueEmail("overlapping");
    ASSERT_FALSE(signUp(email).empty());
    const Json login{{"username", email}, {"password", "secret1"}};
    const Reply reply = batch(std::vector<Json>(30, inside("POST", "/login", login)));
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    ASSERT_TRUE(reply.body.is_array()) << reply.body.dump();
    EXPECT_EQ(reply.body.size(), 30u);
    std::set<std::string> sessions;
    for (const Json& answer : reply.body) {
        EXPECT_TRUE(answer.contains("success")) << answer.dump();
        if (answer.contains("success")) sessions.insert(answer["success"].value("sessionToken", ""));
    }
    sessions.erase("");
    EXPECT_EQ(sessions.size(), 30u);
    EXPECT_EQ(sessionsOf(email), 10);
}

// Among 50,000 accounts, an address typed in another case than it is stored
// in is found through the user table's indexes: ten logins, a password
// check, a reset mail and a look-up together read fewer rows of the table
// than one scan of it would. The database counts the rows read; its server
// processes hand their counts over as they end, so the test ends them (the
// backend's pools make new connections when next asked).
TEST_F(BackendUnthrottled, ACaseBlindLookUpReadsTheIndexNotTheTable) {
    constexpr int kAccounts = 50000;
    const std::string marker = "scale" + std::to_string(getpid());
    const std::string typed = marker + ".owner@example.org";
    const std::string stored = "Scale" + std::to_string(getpid()) + ".Owner@Example.org";
    const std::string session = signUp(typed);
    ASSERT_FALSE(session.empty());
    const std::string id = call("GET", "/users/me", "", session).body.value("objectId", "");
    ASSERT_TRUE(server_->sql("UPDATE \"_User\" SET username = '" + stored + "', email = '" + stored +
                             "' WHERE \"objectId\" = '" + id + "'"));
    ASSERT_TRUE(server_->sql(
        "INSERT INTO \"_User\" (\"objectId\", \"createdAt\", \"updatedAt\", username, email, _rperm, _wperm, "
        "_hashed_password) SELECT '" + marker + "-' || g, now(), now(), '" + marker + "-' || g || '@example.org', '" +
        marker + "-' || g || '@example.org', '{*}', '{}', _hashed_password FROM \"_User\", generate_series(2, " +
        std::to_string(kAccounts) + ") g WHERE \"objectId\" = '" + id + "'"));
    const auto rowsRead = [&] {
        std::string others;
        EXPECT_TRUE(server_->sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE backend_type "
                                 "= 'client backend' AND pid <> pg_backend_pid()"));
        EXPECT_TRUE(waitUntil([&] {
            return server_->sql("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' "
                                "AND pid <> pg_backend_pid()", &others) && others == "0\n";
        }, std::chrono::seconds(30), std::chrono::milliseconds(50)));
        std::string read;
        EXPECT_TRUE(server_->sql("SELECT coalesce(seq_tup_read, 0) + coalesce(idx_tup_fetch, 0) FROM "
                                 "pg_stat_user_tables WHERE relname = '_User'", &read));
        return std::atoll(read.c_str());
    };
    const long long before = rowsRead();

    const Json login{{"username", typed}, {"password", "secret1"}};
    for (int i = 0; i < 10; ++i) {
        const Reply reply = call("POST", "/login", login.dump());
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
        EXPECT_EQ(reply.body.value("username", ""), stored);
    }
    EXPECT_EQ(call("POST", "/verifyPassword", login.dump()).status, 200);
    EXPECT_EQ(call("POST", "/requestPasswordReset", Json{{"email", typed}}.dump()).status, 200);
    EXPECT_EQ(call("POST", "/functions/userExists", Json{{"email", typed}}.dump()).body, Json({{"result", true}}));
    EXPECT_LT(rowsRead() - before, kAccounts);

    ASSERT_TRUE(server_->sql("DELETE FROM \"_User\" WHERE \"objectId\" LIKE '" + marker + "-%'"));
}

// A user name or address longer than any real one (254 characters) is
// refused at once by every route that reads one, whatever it holds and
// however large the body: the rule's work on it would grow with the square
// of its length on the server's one thread. Other clients are answered
// while such requests arrive.
TEST_F(BackendUnthrottled, NamesLongerThanAnAddressAreRefusedAtOnce) {
    std::string marks;
    for (int i = 0; i < 260000; ++i) marks += "\xCC\x81\xCC\x96";  // U+0301 U+0316
    const std::vector<std::pair<std::string, std::string>> forms{
        {"a run of dots", "a@" + std::string(150000, '.') + "x"},
        {"a run of combining marks", "a@b" + marks},
        {"a megabyte", std::string(1040000, 'a') + "@example.org"},
    };
    using Attack = std::function<Reply(const std::string&)>;
    const std::vector<std::pair<std::string, Attack>> routes{
        {"login", [&](const std::string& name) {
             return call("POST", "/login", Json{{"username", name}, {"password", "secret1"}}.dump());
         }},
        {"reset", [&](const std::string& name) {
             return call("POST", "/requestPasswordReset", Json{{"email", name}}.dump());
         }},
        {"verifyPassword in a batch", [&](const std::string& name) {
             return batch({inside("POST", "/verifyPassword", Json{{"username", name}, {"password", "secret1"}})});
         }},
        {"sign-up", [&](const std::string& name) {
             return call("POST", "/users", Json{{"username", name}, {"password", "secret1"}}.dump());
         }},
    };
    std::vector<std::pair<std::string, std::future<Reply>>> attacks;
    for (const auto& [form, name] : forms) {
        for (const auto& [route, attack] : routes) {
            attacks.emplace_back(route + ", " + form, std::async(std::launch::async, attack, name));
        }
    }
    // Another client is answered while they arrive, again and again until
    // every one of them is answered.
    const auto allAnswered = [&] {
        return std::all_of(attacks.begin(), attacks.end(), [](const auto& attack) {
            return attack.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    };
    int healthChecks = 0;
    do {
        const Reply health = call("GET", "/health");
        ASSERT_EQ(health.status, 200) << health.body.dump();
        ++healthChecks;
    } while (!allAnswered());
    EXPECT_GE(healthChecks, 1);
    for (auto& [name, attack] : attacks) {
        const Reply reply = attack.get();
        EXPECT_EQ(reply.status, 400) << name << ": " << reply.body.dump();
        EXPECT_EQ(code(reply), 125) << name << ": " << reply.body.dump();
        EXPECT_NE(error(reply).find("254"), std::string::npos) << name;
    }
}

// A user name the database cannot store, or one far longer than an address
// that is no address at all, is refused plainly: never a server error,
// never stored.
TEST_F(BackendUnthrottled, UnstorableUserNamesAreRefusedPlainly) {
    const std::string marker = "unstorable" + std::to_string(getpid());
    const std::vector<std::pair<std::string, std::string>> names{
        {"a NUL byte", marker + std::string(1, '\0') + "name"},
        {"60,000 characters", marker + std::string(60000, 'n')},
    };
    for (const auto& [why, name] : names) {
        const Json challenge{
            {"username", name}, {"password", "secret1"}, {"challengeData", {{"google", Json::object()}}}};
        const std::vector<std::pair<std::string, Reply>> replies{
            {"sign-up", call("POST", "/users", Json{{"username", name}, {"password", "secret1"}}.dump())},
            {"login", call("POST", "/login", Json{{"username", name}, {"password", "secret1"}}.dump())},
            {"login in a batch",
             batch({inside("POST", "/login", Json{{"username", name}, {"password", "secret1"}})})},
            {"challenge", call("POST", "/challenge", challenge.dump())},
            {"challenge in a batch", batch({inside("POST", "/challenge", challenge)})},
        };
        for (const auto& [route, reply] : replies) {
            EXPECT_EQ(reply.status, 400) << route << ", " << why << ": " << reply.body.dump();
            EXPECT_EQ(code(reply), 125) << route << ", " << why << ": " << reply.body.dump();
            EXPECT_FALSE(error(reply).empty()) << route << ", " << why;
        }
    }
    std::string stored;
    ASSERT_TRUE(server_->sql("SELECT count(*) FROM \"_User\" WHERE username LIKE '" + marker + "%'", &stored));
    EXPECT_EQ(stored, "0\n");
}

// The page that sends a verification mail again shows its success whatever
// becomes of the request (so as not to tell who has an account); a user name
// or token the database cannot take is its failure instead, and never
// reaches the database.
TEST_F(BackendUnthrottled, TheResendPageRefusesUnstorableNames) {
    const std::string page = server_->url() + "/apps/" + server_->appId() + "/resend_verification_email";
    const auto post = [&](const std::string& form) {
        std::string out;
        EXPECT_EQ(run({"curl", "-s", "-o", "/dev/null", "-m", "60", "-w", "%{http_code} %{redirect_url}", "--data",
                       form, page},
                      &out),
                  0);
        return out;
    };
    const auto databaseRefusals = [&] {
        std::ifstream log(server_->stateFolder() / "pgrun/pg.log");
        int count = 0;
        for (std::string line; std::getline(log, line);) {
            count += line.find("invalid message format") != std::string::npos;
        }
        return count;
    };
    const std::string failure = "302 " + server_->url() + "/apps/link_send_fail.html";
    const std::string success = "302 " + server_->url() + "/apps/link_send_success.html";
    const int refusedBefore = databaseRefusals();
    for (const std::string& form : std::vector<std::string>{"username=a%00b", "token=a%00b",
                                                            "username=nobody%40example.org&token=x%00",
                                                            "username=" + std::string(255, 'n')}) {
        EXPECT_EQ(post(form), failure) << form;
    }
    EXPECT_EQ(databaseRefusals(), refusedBefore);
    EXPECT_EQ(post("username=nobody." + std::to_string(getpid()) + "%40example.org"), success);
}

TEST(BackendCtl, RefusesASymlinkedStateFolder) {
    const auto folder = scratch("backend-ctl-link");
    const auto target = folder / "target";
    std::filesystem::create_directory(target);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    const auto link = folder / "state";
    std::filesystem::create_directory_symlink(target, link);
    const std::string ctl = buildtree::sourceDir() + "/app/cloud/server/backend-ctl";
    for (const char* command : {"start", "stop", "start-server", "stop-server"}) {
        EXPECT_EQ(run({ctl, command, link.string()}), 2) << command;
    }
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::is_empty(target));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
