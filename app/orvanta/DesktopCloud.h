#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTaskScheduler.h"
#include "cloud/AccountScreens.h"
#include "cloud/Alert.h"
#include "cloud/BackendClient.h"
#include "cloud/BackendController.h"
#include "cloud/BridgeCloudEngine.h"
#include "cloud/CloudPlatform.h"
#include "cloud/Feedback.h"
#include "cloud/GoogleSignIn.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/UserDefaults.h"

class MainController_Bridge;

/// The user defaults as the account code reads and writes them.
class DesktopCloudDefaults final : public CloudDefaults {
public:
    explicit DesktopCloudDefaults(UserDefaults& defaults) : defaults_(defaults) {}
    std::optional<bool> boolean(const std::string& key) const override { return defaults_.boolean(key); }
    void setBool(const std::string& key, bool value) override { defaults_.setBool(key, value); }
    std::optional<int64_t> integer(const std::string& key) const override { return defaults_.integer(key); }
    void setInteger(const std::string& key, int64_t value) override { defaults_.setInteger(key, value); }

private:
    UserDefaults& defaults_;
};

/// The account code's alerts shown by the window's alert centre.
class DesktopAlertPresenter final : public AlertPresenter {
public:
    explicit DesktopAlertPresenter(AlertCenter& alerts) : alerts_(alerts) {}
    void present(std::shared_ptr<Alert> alert, bool animated) override;

private:
    AlertCenter& alerts_;
};

/// The accounts and the synchronisation of marks on this desktop: the
/// backend client, the backend controller over the engine bridge, the
/// network monitor, the timer, and the account screens on the window's
/// screen stack. Created by the window right after the engine bridge; every
/// completion and timer runs on the UI thread through the window's scheduler.
class DesktopCloud final : private AccountNavigator {
public:
    /// Settings keys: the backend's address and application id, the Google
    /// sign-in client, the store's host and application id.
    static constexpr const char* kServerUrlKey = "backend.serverurl";
    static constexpr const char* kAppIdKey = "backend.appid";
    static constexpr const char* kGoogleClientIdKey = "google.clientid";
    static constexpr const char* kGoogleClientSecretKey = "google.clientsecret";
    static constexpr const char* kDefaultAppId = "Tq8wZc3LpR6yHd1NbK5sVx9Gf2Mj4Ae7Ur0QoW3";
    static constexpr const char* kStoreHostKey = "store.host";
    static constexpr const char* kStoreAppIdKey = "store.appid";
    static constexpr const char* kPrivacyUrl = "https://www.orvanta.example/terms";

    struct Ui {
        AlertCenter& alerts;
        ScreenStack& screens;
        SidePanel& sidePanel;
        Toasts& toasts;
        const LocalizedStrings& strings;
        /// The window's scheduler of UI-thread work.
        UiTaskScheduler& scheduler;
        /// Wakes the window's loop from any thread.
        std::function<void()> wake;
    };

    DesktopCloud(MainController_Bridge& bridge, UserDefaults& defaults, std::string supportFolder,
                 std::string documentsFolder, Ui ui);
    ~DesktopCloud() override;

    /// Lets the models of closed screens go once nothing may call them any more.
    void releaseRetired();

    /// The engine's texts of the account screens, from the window's tables.
    void registerTexts(MainController_Bridge& bridge) const;
    /// Confirms a stored session with the backend and starts watching the
    /// network (the window is shown, or resumed).
    void start();
    void startNetworkMonitor();
    void stopNetworkMonitor();

    // Engine commands.
    void sync();
    void markCreatedOrUpdated(const std::string& markId);
    void presentCheatCodePrompt();
    /// The debug mail with the engine's status: to the mail program, or
    /// saved as a draft when there is none.
    void sendDebugMail(const std::string& status);
    /// The rating prompt: asks whether to write a review when a review
    /// address is set up, else only logs (there is no store on this system);
    /// true when it asked.
    bool requestReview();
    /// The info page's "Write a review": the review address in the browser,
    /// or a note that none is set up.
    void openStoreReviewPage();
    /// The store's write-review address from the settings "store.host" and
    /// "store.appid"; none when they are missing or unusable.
    std::optional<std::string> reviewAddress() const;
    /// The feedback composer (info page): the mail names the current
    /// viewpoint by its web and application links; the log is attached on
    /// request when it is kept.
    void openFeedback(bool logKept, const std::string& webLink, const std::string& appLink);

    /// The side menu's account entry: the logged-in screen when a user is
    /// logged in, else the logged-out one.
    void openAccount();
    /// Whether a backend address is configured (without one the account
    /// screens say so and nothing is sent).
    bool configured() const { return configured_; }

    /// The marks list, which the logged-in screen opens ("My marks").
    std::function<void()> openMarks;

    BackendClient& client() { return *client_; }
    BackendController& controller() { return *controller_; }
    BridgeCloudEngine& engine() { return engine_; }
    CloudDefaults& cloudDefaults() { return cloudDefaults_; }
    AlertPresenter& alertPresenter() { return presenter_; }
    const LocalizedStrings& strings() const { return ui_.strings; }

private:
    // AccountNavigator.
    void switchTo(const std::string& screen) override;
    void push(const std::string& screen) override;
    void performSegue(const std::string& segue, const std::string& email) override;
    void openUrl(const std::string& url) override;

    std::shared_ptr<Screen> makeScreen(const std::string& name, const std::string& email = "");
    AccountContext context();

    /// Hands a mail to the mail program, or saves it as a draft in the
    /// documents folder; the outcome is shown as a note.
    void deliver(const MailMessage& mail);

    Ui ui_;
    UserDefaults& defaults_;
    std::string documentsFolder_;
    DesktopCloudDefaults cloudDefaults_;
    DesktopAlertPresenter presenter_;
    BridgeCloudEngine engine_;
    bool configured_ = false;
    std::unique_ptr<BackendClient> client_;
    std::unique_ptr<GoogleSignIn> google_;
    std::unique_ptr<BackendController> controller_;
    /// Every screen model made; kept while answers or alerts may still call
    /// the models of screens already closed.
    std::vector<std::shared_ptr<void>> retired_;
};
