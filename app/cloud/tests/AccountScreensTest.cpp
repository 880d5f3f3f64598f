// The account screens' models against the test backend: the chooser's
// paths, the e-mail login and registration, the logged-in and edit screens,
// and the Google sign-in through the test authorisation server.

#include <gtest/gtest.h>

#include "BackendTestSupport.h"
#include "CloudFakes.h"
#include "SyncDevice.h"
#include "cloud/AccountScreens.h"
#include "cloud/GoogleSignIn.h"
#include "cloud/CloudText.h"
#include "cloud/Validators.h"
#include "testsupport/Skip.h"

using namespace cloudtest;

namespace {

// Writes each navigation as one line of text, in the order it happens, so a test can compare the
// last step or wait for the list to grow. The address of a segue is kept exactly as handed over, a
// trailing blank included.
struct RecordingNavigator : AccountNavigator {
    void switchTo(const std::string& screen) override { steps.push_back("switch " + screen); }
    void push(const std::string& screen) override { steps.push_back("push " + screen); }
    void performSegue(const std::string& segue, const std::string& email) override {
        steps.push_back(segue + " " + email);
    }
    void openUrl(const std::string& url) override { steps.push_back("open " + url); }
    std::vector<std::string> steps;
};

// Gives each test a device of its own on the test backend. Models built from context() show their
// alerts in `presenter` and their screen changes in `navigator`; the tests press a button, run the
// device's queue with pump() and then read these two recordings.
class AccountScreens : public ::testing::Test {
protected:
    void SetUp() override {
        server = BackendServer::get();
        if (server == nullptr) {
            ORVANTA_SKIP() << "the test backend cannot run here (PostgreSQL 15 or parse-server missing)";
        }
        // The folder carries the running test's name, which keeps the tests of this fixture out of
        // each other's files.
        device = std::make_unique<SyncDevice>(
            *server, scratch(std::string("screens-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }

    AccountContext context() {
        return AccountContext{*device->client, device->controller.get(), presenter, navigator, device->ui};
    }
    bool pump(const std::function<bool()>& done) { return pumpUntil(device->ui, done); }
    // Empty while no alert was shown, so it can stand in a wait condition or a failure text before
    // the first one.
    std::string lastMessage() const { return presenter.alerts.empty() ? "" : presenter.alerts.back()->message; }

    BackendServer* server = nullptr;
    std::unique_ptr<SyncDevice> device;
    RecordingPresenter presenter;
    RecordingNavigator navigator;
};

TEST_F(AccountScreens, ChooserTakesThePathByWhetherTheAddressHasAnAccount) {
    const std::string email = uniqueEmail("chooser");
    ASSERT_TRUE(device->signUp(email));
    // Signing up leaves the device logged in; the chooser is tried without a session.
    device->client->logOut();

    AccountLoginModel chooser(context(), nullptr, "https://orvanta.example/terms");
    EXPECT_FALSE(chooser.continueAppleVisible());
    // The button follows the address as it is sent: blanks around it (a
    // pasted address) do not count, a text that is no address disables it.
    for (const auto& [text, enabled] : std::vector<std::pair<std::string, bool>>{
             {email, true}, {email + " ", true}, {"\t " + email + "\n", true}, {"anna@", false}, {" ", false}}) {
        chooser.textDidChange(text);
        EXPECT_EQ(chooser.continueEmailEnabled(), enabled) << "[" << text << "]";
    }

    // Typed with capitals and a blank: looked up lower-cased and trimmed,
    // handed on as typed.
    std::string typed = email;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold.
    typed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
    typed += " ";
    chooser.textDidChange(typed);
    chooser.continueEmailPressed();
    // Checked before the queue runs: the press alone marks the button as busy, and the answer then
    // brings the step and ends the loading.
    EXPECT_TRUE(chooser.continueEmailLoading());
    ASSERT_TRUE(pump([&] { return !navigator.steps.empty(); }));
    EXPECT_FALSE(chooser.continueEmailLoading());
    EXPECT_EQ(navigator.steps.back(), std::string(AccountLoginModel::kSegueToLogin) + " " + typed);

    chooser.textDidChange(uniqueEmail("newcomer"));
    chooser.continueEmailPressed();
    // The step of the first look-up is still in the list, so the second one is there when the size
    // reaches 2.
    ASSERT_TRUE(pump([&] { return navigator.steps.size() == 2; }));
    // `rfind` with position 0 tests for a prefix: only the segue's name is compared, not the new
    // address after it.
    EXPECT_EQ(navigator.steps.back().rfind(AccountLoginModel::kSegueToRegister, 0), 0u);

    // Input errors, in their order; nothing is sent.
    const std::vector<std::pair<std::optional<std::string>, std::string>> refusals{
        {std::nullopt, "account_email_enter"}, {" \n", "account_email_enter"}, {"anna@", "account_email_invalid"}};
    // An absent text and one of blanks only both ask for an address; "anna@" holds something, so
    // it is called invalid instead. These alerts have an empty title, unlike the refused login
    // below, which is titled as an error.
    for (const auto& [text, key] : refusals) {
        chooser.textDidChange(text);
        chooser.continueEmailPressed();
        EXPECT_EQ(lastMessage(), cloudText(key));
        EXPECT_EQ(presenter.alerts.back()->title, "");
    }
    // The queue was not run since the refusals, so a request sent by one of them would still be
    // counted here.
    EXPECT_EQ(device->client->pending(), 0u);
    chooser.termsOfServicePressed();
    EXPECT_EQ(navigator.steps.back(), "open https://orvanta.example/terms");
}

// An account kept in another spelling (as a server before the address rule
// stored it) is reached from the screens typed as stored and typed in lower
// case: the chooser leads to the login, which logs in, and the reset mails
// the stored address.
TEST_F(AccountScreens, AnAccountKeptInAnotherSpellingIsReachedTypedAsStoredOrInLowerCase) {
    const std::string fresh = uniqueEmail("Alt");
    // Keeps the unique part before the "@" and puts a domain with a capital behind it, so both
    // halves of the address differ from their lower-case form.
    const std::string stored = fresh.substr(0, fresh.find('@')) + "@Beispiel.test";
    ASSERT_TRUE(device->signUp(stored));
    // Read before logging out, as there is no current user afterwards; the id finds the row to
    // rewrite and later proves which account was logged in.
    const std::string id = device->client->currentUser()->objectId;
    device->client->logOut();
    ASSERT_TRUE(server->sql("UPDATE \"_User\" SET username = '" + stored + "', email = '" + stored +
                            "' WHERE \"objectId\" = '" + id + "'"));
    // Counts the mails to exactly the stored spelling; one sent to the lower-case form would not
    // count. The file holds one JSON object per line, and a file that does not exist yet gives 0.
    const auto mailsTo = [&] {
        std::ifstream mails(server->mailFile());
        std::string line;
        int count = 0;
        while (std::getline(mails, line)) {
            count += nlohmann::json::parse(line).value("to", "") == stored ? 1 : 0;
        }
        return count;
    };
    int mails = mailsTo();
    for (const std::string& typed : {stored, Validators::lower(stored) + " "}) {
        SCOPED_TRACE(typed);
        // Emptied in each round, so that a size of 2 further down means the chooser's step and
        // then the login's.
        navigator.steps.clear();
        AccountLoginModel chooser(context(), nullptr, "https://orvanta.example/terms");
        chooser.textDidChange(typed);
        EXPECT_TRUE(chooser.continueEmailEnabled());
        chooser.continueEmailPressed();
        ASSERT_TRUE(pump([&] { return !navigator.steps.empty(); }));
        EXPECT_EQ(navigator.steps.back(), std::string(AccountLoginModel::kSegueToLogin) + " " + typed);

        // The login screen gets the address as the chooser hands it on, which in the second round
        // means lower case with a trailing blank.
        AccountLoginEmailModel login(context(), typed);
        login.forgotPasswordPressed();
        ASSERT_TRUE(pump([&] { return lastMessage() == cloudText("account_check_emails"); })) << lastMessage();
        // Without this the second round's wait would be met at once by the first round's message,
        // before its own mail was sent.
        presenter.alerts.clear();
        // The expected count goes up by one per round: exactly one more mail, neither none nor
        // two.
        EXPECT_EQ(mailsTo(), ++mails);
        login.passwordText = "secret1";
        login.loginPressed();
        ASSERT_TRUE(pump([&] { return navigator.steps.size() == 2; }));
        EXPECT_EQ(navigator.steps.back(), "switch AccountLoggedinController") << lastMessage();
        ASSERT_TRUE(device->client->currentUser());
        // The same id shows that the old account was reached and no second one was made; the
        // address keeps its stored capitals.
        EXPECT_EQ(device->client->currentUser()->objectId, id);
        EXPECT_EQ(device->client->currentUser()->email, stored);
        device->client->logOut();
    }
}

TEST_F(AccountScreens, EmailLoginEnablesOnThePasswordRuleAndSwitchesToTheLoggedInScreen) {
    const std::string email = uniqueEmail("login");
    ASSERT_TRUE(device->signUp(email));
    device->client->logOut();
    AccountLoginEmailModel login(context(), email);
    // "12345" is one character short of six; "sec et1" has seven but holds a blank. Setting the
    // text changes nothing by itself here, the test reports it through textDidChange().
    for (const auto& [password, enabled] :
         std::vector<std::pair<std::string, bool>>{{"12345", false}, {"secret1", true}, {"sec et1", false}}) {
        login.passwordText = password;
        login.textDidChange();
        EXPECT_EQ(login.loginEnabled(), enabled) << password;
    }
    // loginPressed() checks the password itself, whatever the button's state: an empty one is
    // asked for, a malformed one is called invalid.
    login.passwordText = "";
    login.loginPressed();
    EXPECT_EQ(lastMessage(), cloudText("account_password_enter"));
    login.passwordText = "sec et1";
    login.loginPressed();
    EXPECT_EQ(lastMessage(), cloudText("account_password_invalid"));

    login.passwordText = "wrong-one";
    login.loginPressed();
    // Waits for the end of the loading and not for a step, since a refused login leads to no other
    // screen.
    ASSERT_TRUE(pump([&] { return !login.loginLoading(); }));
    EXPECT_EQ(presenter.alerts.back()->title, cloudText("error"));
    // The screen says what to do, as for an account locked after many.
    EXPECT_EQ(lastMessage(), cloudText("account_login_failed"));
    EXPECT_FALSE(device->client->currentUser());

    login.passwordText = "secret1";
    login.loginPressed();
    ASSERT_TRUE(pump([&] { return !navigator.steps.empty(); }));
    EXPECT_EQ(navigator.steps.back(), "switch AccountLoggedinController");
    EXPECT_TRUE(device->client->currentUser());

    // A reset mail for the address as the screen holds it.
    login.forgotPasswordPressed();
    // The last message so far is the one of the failed login, so this wait can only be met by a
    // new alert.
    ASSERT_TRUE(pump([&] { return lastMessage() == cloudText("account_check_emails"); }));
}

TEST_F(AccountScreens, RegistrationChecksTheNameFirstAndAsksForTheTerms) {
    const std::string email = uniqueEmail("register");
    AccountRegisterEmailModel form(context(), email, "https://orvanta.example/terms");
    // Blanks alone do not disable the button, which opens on the good password; the name is
    // checked only when registering.
    form.nameText = "   ";
    form.passwordText = "secret1";
    form.textDidChange();
    EXPECT_TRUE(form.registerEnabled());
    form.registerUser();
    EXPECT_EQ(lastMessage(), cloudText("account_nickname_enter"));

    form.nameText = " Anna ";
    form.registerUser();
    ASSERT_EQ(presenter.alerts.back()->message, cloudText("account_termsandconditions_signup"));
    // Answering no drops the registration: no request is pending and no screen changes. The form
    // stays usable, and the next press asks for the terms again.
    ASSERT_TRUE(presenter.alerts.back()->choose(cloudText("no")));
    EXPECT_EQ(device->client->pending(), 0u);
    EXPECT_TRUE(navigator.steps.empty());

    form.registerUser();
    ASSERT_TRUE(presenter.alerts.back()->choose(cloudText("yes")));
    ASSERT_TRUE(pump([&] { return !navigator.steps.empty(); }));
    EXPECT_EQ(navigator.steps.back(), "switch AccountLoggedinController");
    ASSERT_TRUE(device->client->currentUser());
    // The name was typed as " Anna " and is kept without the blanks around it.
    EXPECT_EQ(device->client->currentUser()->nickname, "Anna");
    // The labels are filled while the model is built from the logged-in user; no further call is
    // needed.
    AccountLoggedinModel loggedIn(context());
    EXPECT_EQ(loggedIn.usernameLabel, "Anna");
    EXPECT_EQ(loggedIn.emailLabel, email);
}

TEST_F(AccountScreens, EditScreenSavesTheNameAndKeepsAnAddressThatOnlyDiffersInCase) {
    const std::string email = uniqueEmail("edit");
    ASSERT_TRUE(device->signUp(email));
    AccountEditModel edit(context());
    EXPECT_FALSE(edit.islinkedwithauth());
    std::string upper = email;
    // Every letter is turned into a capital, so the new address differs from the account's in case
    // alone.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    edit.emailText = upper;
    edit.nameText = "  ";
    edit.savePressed();
    EXPECT_EQ(lastMessage(), cloudText("account_nickname_enter"));
    edit.nameText = "New Name";
    edit.savePressed();
    ASSERT_TRUE(pump([&] { return !navigator.steps.empty(); }));
    EXPECT_EQ(navigator.steps.back(), "switch AccountLoggedinController");

    // A second device logs in afresh, so the name and address it shows come from the backend and
    // not from what the first device remembers. The address is still the one signed up with, not
    // the capitals typed into the edit screen.
    SyncDevice other(*server, scratch("screens-edit-other"));
    ASSERT_TRUE(other.logIn(email));
    EXPECT_EQ(other.client->currentUser()->nickname, "New Name");
    EXPECT_EQ(other.client->currentUser()->email, email);

    edit.resetPasswordPressed();
    // The button to change the password is disabled once the reset was asked for, which serves as
    // the sign that the answer is in.
    ASSERT_TRUE(pump([&] { return !edit.changePasswordEnabled(); }));
    EXPECT_EQ(lastMessage(), cloudText("account_check_emails"));
}

TEST_F(AccountScreens, DeletionNeedsTwoYesAnswers) {
    const std::string email = uniqueEmail("delete");
    ASSERT_TRUE(device->signUp(email));
    AccountEditModel edit(context());
    edit.deleteAccountPressed();
    ASSERT_TRUE(presenter.alerts.back()->choose(cloudText("no")));
    // A first yes only raises the second question. A no at either question leaves the account, the
    // session and the backend untouched.
    edit.deleteAccountPressed();
    ASSERT_TRUE(presenter.alerts.back()->choose(cloudText("yes")));
    EXPECT_EQ(presenter.alerts.back()->message, cloudText("account_question_delete2"));
    ASSERT_TRUE(presenter.alerts.back()->choose(cloudText("no")));
    EXPECT_EQ(device->client->pending(), 0u);
    EXPECT_TRUE(device->client->currentUser());

    edit.deleteAccountPressed();
    // Each yes is given to the newest alert: the first answer adds the second question, so
    // `back()` has to be read again.
    presenter.alerts.back()->choose(cloudText("yes"));
    presenter.alerts.back()->choose(cloudText("yes"));
    ASSERT_TRUE(pump([&] { return !navigator.steps.empty(); }));
    EXPECT_EQ(navigator.steps.back(), "switch AccountNotLoggedinController");
    EXPECT_FALSE(device->client->currentUser());
    // Logging in again fails, which shows that the account is gone from the backend and not merely
    // logged out on this device.
    EXPECT_FALSE(device->logIn(email));
}

TEST_F(AccountScreens, GoogleSignInThroughTheBrowserWithPkce) {
    GoogleSignIn::Config config;
    config.clientId = server->value("ORVANTA_GOOGLE_CLIENT_ID");
    config.authUrl = server->value("ORVANTA_OAUTH_URL") + "/authorize";
    config.tokenUrl = server->value("ORVANTA_OAUTH_URL") + "/token";
    // The test authorisation server signs in the address given as the hint, which is why the new
    // user's e-mail is compared with it below.
    config.loginHint = uniqueEmail("browser");
    config.wait = std::chrono::seconds(30);
    // The "browser" follows the consent page's redirect to the loopback
    // listener, as the desktop's browser would.
    std::vector<std::thread> browsers;
    GoogleSignIn google(config, device->ui, [&](const std::string& url) {
        // The request runs on a thread of its own because the redirect ends at a listener in this
        // process while the test goes on pumping the queue. The address is captured by value, as
        // the reference may not outlive the callback.
        browsers.emplace_back([url] { run({"curl", "-s", "-L", "-o", "/dev/null", url}); });
        return true;
    });
    AccountLoginModel chooser(context(), &google, "https://orvanta.example/terms");
    chooser.continueWithGoogle();
    // An alert ends the wait too, so a failed sign-in is reported with its message instead of
    // running into the time limit.
    ASSERT_TRUE(pump([&] { return !navigator.steps.empty() || !presenter.alerts.empty(); }));
    for (auto& browser : browsers) browser.join();
    ASSERT_TRUE(presenter.alerts.empty()) << lastMessage();
    EXPECT_EQ(navigator.steps.back(), "switch AccountLoggedinController");
    ASSERT_TRUE(device->client->currentUser());
    EXPECT_EQ(device->client->currentUser()->email, config.loginHint);
    AccountEditModel edit(context());
    // An account made through Google counts as linked: the edit screen then hides the e-mail field
    // and the password change, whereas the account signed up with a password above is not linked.
    EXPECT_TRUE(edit.islinkedwithauth());
    EXPECT_TRUE(edit.emailFieldHidden());
    EXPECT_TRUE(edit.changePasswordHidden());
}

TEST_F(AccountScreens, GoogleResultsWithoutTokenOrIdFail) {
    // No result at all, one with only its first field and one with only its second: each is
    // refused with the same message.
    for (const auto& result :
         {std::optional<GoogleSignInResult>(), std::optional<GoogleSignInResult>(GoogleSignInResult{"t", {}, {}}),
          std::optional<GoogleSignInResult>(GoogleSignInResult{{}, "id", {}})}) {
        // The callback runs before handleSignInResult returns, so nothing is pumped. Were it not
        // called, the message would stay empty and the comparison would fail.
        std::string message;
        GoogleLoginController::handleSignInResult(*device->client, result, std::nullopt,
                                                  [&](bool ok, const std::string& text) {
                                                      EXPECT_FALSE(ok);
                                                      message = text;
                                                  });
        EXPECT_EQ(message, cloudText("google_signin_failed"));
    }
    // The sign-in's own words go to the log, the person reads the tables'.
    std::string message;
    // The reason "cancelled" is passed in but must not reach the person: the callback gets the
    // same general text as above.
    GoogleLoginController::handleSignInResult(*device->client, std::nullopt, std::string("cancelled"),
                                              [&](bool, const std::string& text) { message = text; });
    EXPECT_EQ(message, cloudText("google_signin_failed"));
}

}  // namespace
