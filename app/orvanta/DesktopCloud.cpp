/*
 * Connects the account backend to the desktop window: it builds the backend client, the controller
 * and the optional Google sign-in from the user defaults, and turns the account models' requests
 * for alerts, screens, links and mails into window actions. An accepted server address switches
 * accounts on; without one the same objects exist, but the session and the network monitor stay
 * untouched and a "not configured" screen stands in for each account screen. Models get a context
 * that points back here, so their navigation returns through push and performSegue. Mail and store
 * reviews work apart from the account setup.
 */
#include "DesktopCloud.h"

#include <spdlog/spdlog.h>

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "AccountViews.h"
#include "DesktopEffects.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "cloud/AppRater.h"
#include "cloud/CheatCode.h"
#include "cloud/CloudText.h"
#include "cloud/RouteMonitor.h"
#include "shell/WebAddress.h"

namespace fs = std::filesystem;

namespace {

/// The keys of the texts of the account screens, the marks' sync, the
/// viewpoint's share and the download controller's new-data question; the
/// window's tables hold them.
constexpr std::array kAccountTextKeys = {
    "account", "account_why", "account_why_answer", "account_why_answer_remark", "account_login",
    "account_login_failed", "account_email_taken", "account_external_login_failed", "backend_unreachable",
    "backend_too_many", "backend_answer_invalid", "backend_session_invalid", "backend_refused",
    "backend_address_invalid", "google_signin_failed",
    "account_continue_apple", "account_continue_google", "or", "account_continue_email", "account_email",
    "account_password", "account_forgot_password", "account_register", "account_myname",
    "account_newpassword", "account_termsandconditions_signup", "account_termsandconditions",
    "account_email_enter", "account_email_invalid", "account_password_enter", "account_password_invalid",
    "account_nickname_enter", "account_check_emails", "account_loggedin", "mymarks", "account_logout",
    "account_question_logout", "edit", "save", "account_change_password", "account_delete",
    "account_question_delete", "account_question_delete2", "warning", "error", "ok", "cancel", "no", "yes",
    "marks", "account_create", "feedback", "feedback_email_subject", "marks_sync_failed", "marks_sync_refused",
    "marks_sync_offline", "marks_sync_no_list", "marks_sync_unreadable_mark", "panoramic_mountain_view",
    "update", "download_new_data_available", "later", "account_noserver_title", "account_noserver_text", "feedback_viewpoint", "feedback_attachlog", "feedback_openmail",
    "feedback_savedraft"};

/// The route monitor, whose reports also wake the window's loop (the
/// controller posts its reaction to the UI queue).
class WakingMonitor final : public NetworkMonitor {
public:
    WakingMonitor(std::function<void()> wake, std::string backendHost)
        : wake_(std::move(wake)), monitor_(std::move(backendHost)) {}
    void start(Handler handler) override {
        // The lambda owns its own copies of the handler and the wake function, so it does not
        // refer back to this wrapper. The handler runs first: whatever it posts is already queued
        // when the loop wakes, whereas waking first could let the loop look at an empty queue and
        // go back to sleep.
        monitor_.start([handler = std::move(handler), wake = wake_](bool satisfied, const std::string& text) {
            handler(satisfied, text);
            wake();
        });
    }

private:
    std::function<void()> wake_;
    RouteMonitor monitor_;
};

/// The backend's host, which the monitor also finds routes to (empty: none).
std::string backendHost(const std::string& serverUrl) {
    // An address that does not parse gives an empty host, not an error.
    const auto address = WebAddress::parse(serverUrl);
    return address ? address->host : std::string();
}

// Only the destructive style carries over directly. Cancel and Default both come out as Normal
// here, because their final look depends on the handler and the number of actions, which the
// caller checks.
ShellAlert::Style shellStyle(Alert::ActionStyle style) {
    switch (style) {
    case Alert::ActionStyle::Destructive:
        return ShellAlert::Style::Destructive;
    default:
        return ShellAlert::Style::Normal;
    }
}

}  // namespace

// Translates a controller alert into a window alert. Each button's callback shares ownership of
// the source alert, so the handlers and the text field live on until the shown alert is dropped.
void DesktopAlertPresenter::present(std::shared_ptr<Alert> alert, bool) {
    ShellAlert shown;
    shown.title = alert->title;
    shown.message = alert->message;
    if (alert->textField)
        shown.textField = *alert->textField;
    for (std::size_t i = 0; i < alert->actions.size(); ++i) {
        // The alert's cancel-styled action is its preferred one: Enter picks
        // it. Otherwise a button that only closes the alert takes Escape.
        const auto style = alert->actions[i].style;
        // For example, with a Cancel-styled "Yes" and a Default "No" without a handler, "Yes"
        // becomes Preferred and "No" becomes Cancel. A lone "OK" without a handler stays Normal,
        // since the rule asks for more than one action.
        ShellAlert::Style shownStyle = shellStyle(style);
        if (style == Alert::ActionStyle::Cancel)
            shownStyle = ShellAlert::Style::Preferred;
        else if (!alert->actions[i].handler && style == Alert::ActionStyle::Default && alert->actions.size() > 1)
            shownStyle = ShellAlert::Style::Cancel;
        shown.actions.push_back({alert->actions[i].title, shownStyle,
                                 [alert, i](const std::string& fieldText) {
                                     // The typed text goes back into the alert before the handler
                                     // runs, because the handler takes no argument and can read
                                     // the input only from there.
                                     if (alert->textField)
                                         *alert->textField = fieldText;
                                     if (alert->actions[i].handler)
                                         alert->actions[i].handler();
                                 }});
    }
    alerts_.present(std::move(shown));
}

// The order matters: the address is checked and, if refused, cleared before the client and the
// monitor factory are built from it. The client comes before the controller, which is constructed
// on it.
DesktopCloud::DesktopCloud(MainController_Bridge& bridge, UserDefaults& defaults, std::string supportFolder,
                           std::string documentsFolder, Ui ui)
    : ui_(std::move(ui)),
      defaults_(defaults),
      documentsFolder_(std::move(documentsFolder)),
      cloudDefaults_(defaults),
      presenter_(ui_.alerts),
      engine_(bridge) {
    BackendConfig config;
    config.appId = defaults.text(kAppIdKey).value_or(kDefaultAppId);
    config.serverUrl = defaults.text(kServerUrlKey).value_or("");
    // The session token lives beside the user's data, readable by the user alone.
    config.sessionFile = fs::path(supportFolder) / "backend-session";
    // This flag is the single switch for accounts: start, the network monitor and makeScreen all
    // test it. An empty address also leaves accounts off, but without the error line, which is
    // kept for an address that was set and refused.
    configured_ = isAllowedServerAddress(config.serverUrl);
    if (!config.serverUrl.empty() && !configured_)
        spdlog::error("app: the backend address must be https (plain http only on loopback, no user "
                      "name); accounts are off");
    if (!configured_)
        config.serverUrl.clear();
    const auto wake = ui_.wake;
    client_ = std::make_unique<BackendClient>(config, ui_.scheduler);
    GoogleSignIn::Config google;
    google.clientId = defaults.text(kGoogleClientIdKey).value_or("");
    google.clientSecret = defaults.text(kGoogleClientSecretKey).value_or("");
    // Without a client id google_ stays null, and that null pointer is what the login model
    // receives. Code that uses google_ has to test it first, as releaseRetired does.
    if (!google.clientId.empty())
        google_ = std::make_unique<GoogleSignIn>(google, ui_.scheduler);
    controller_ = std::make_unique<BackendController>(
        *client_, engine_, ui_.scheduler, cloudDefaults_,
        (fs::path(documentsFolder_) / "photos").string(),
        [wake, host = backendHost(config.serverUrl)]() -> std::unique_ptr<NetworkMonitor> {
            // The factory captures the wake function and the host by value when the controller is
            // built, so a later change of the server setting does not reach monitors made from it.
            return std::make_unique<WakingMonitor>(wake, host);
        });
}

DesktopCloud::~DesktopCloud() {
    // The controller's pending work refers to the client: it goes first.
    controller_.reset();
    google_.reset();
    client_.reset();
}

// Drops the kept models only when nothing is outstanding: no client request, no due scheduler
// work, no alert on show and no Google sign-in running. If one of these holds, the whole list
// stays and a later call has to try again.
void DesktopCloud::releaseRetired() {
    // Models of screens already closed stay alive while an answer or an
    // alert may still call them.
    if (client_->pending() == 0 && !ui_.scheduler.hasDue() && !ui_.alerts.front() && !(google_ && google_->running()))
        retired_.clear();
}

// Hands over exactly the keys listed in kAccountTextKeys, so a text newly used by the account
// models has to be added there as well.
void DesktopCloud::registerTexts(MainController_Bridge& bridge) const {
    for (const char* key : kAccountTextKeys)
        bridge.localization_register(key, ui_.strings.text(key));
}

// The session is restored before the monitor starts, so the first report about the network finds
// that step already begun.
void DesktopCloud::start() {
    if (!configured_)
        return;
    controller_->restoreSession();
    startNetworkMonitor();
}

void DesktopCloud::startNetworkMonitor() {
    if (configured_)
        controller_->startNetworkMonitor();
}

void DesktopCloud::stopNetworkMonitor() {
    if (configured_)
        controller_->stopNetworkMonitor();
}

void DesktopCloud::sync() {
    controller_->sync();
}

// The upload is requested first, and the question about creating an account follows. If the user
// accepts, the callback replaces the open screens with the logged-out account screen.
void DesktopCloud::markCreatedOrUpdated(const std::string& markId) {
    controller_->uploadChangedMark(markId);
    controller_->askForAccountCreation(presenter_, [this] { switchTo(accountviews::kNotLoggedIn); });
}

void DesktopCloud::presentCheatCodePrompt() {
    CheatCode::presentCheatCodePrompt(presenter_, &engine_);
}

void DesktopCloud::openAccount() {
    switchTo(client_->currentUser() ? accountviews::kLoggedIn : accountviews::kNotLoggedIn);
}

// The context carries the controller as a plain pointer and this object as the navigator, so a
// model must not use it once the destructor has begun.
AccountContext DesktopCloud::context() {
    return AccountContext{*client_, controller_.get(), presenter_, *this, ui_.scheduler};
}

// Maps a screen name to a new view with its model. The configuration test comes first, so without
// a backend even an unknown name gives the "not configured" screen; with one, an unknown name
// gives null, which push reports.
std::shared_ptr<Screen> DesktopCloud::makeScreen(const std::string& name, const std::string& email) {
    if (!configured_)
        return accountviews::notConfigured(UserDefaults::defaultPath());
    // Models join the retired list when they are made, not when their screen closes. An answer
    // that arrives after the close therefore still finds its model.
    auto keep = [this](auto model) {
        retired_.push_back(model);
        return model;
    };
    if (name == accountviews::kNotLoggedIn)
        return accountviews::notLoggedIn([this] { push(accountviews::kChooser); });
    if (name == accountviews::kChooser)
        return accountviews::chooser(keep(std::make_shared<AccountLoginModel>(context(), google_.get(), kPrivacyUrl)));
    if (name == accountviews::kLoginEmail)
        return accountviews::loginEmail(keep(std::make_shared<AccountLoginEmailModel>(context(), email)));
    if (name == accountviews::kRegisterEmail)
        return accountviews::registerEmail(
            keep(std::make_shared<AccountRegisterEmailModel>(context(), email, kPrivacyUrl)),
            [this] { openUrl(kPrivacyUrl); });
    if (name == accountviews::kLoggedIn)
        return accountviews::loggedIn(keep(std::make_shared<AccountLoggedinModel>(context())),
                                      [this] { push(accountviews::kEdit); });
    if (name == accountviews::kEdit)
        return accountviews::edit(keep(std::make_shared<AccountEditModel>(context())));
    return nullptr;
}

// The screen is made before the pops are requested, and the queued action holds it by shared
// pointer until it is pushed.
void DesktopCloud::switchTo(const std::string& screen) {
    // Back to the panorama (the menu's root), then the screen on top. The
    // stack applies its pops at the end of the frame: the push waits for
    // them as the action of a pop that finds the stack already empty.
    auto made = makeScreen(screen);
    ui_.screens.popAll();
    ui_.screens.pop([screens = &ui_.screens, made] { screens->push(made); });
}

void DesktopCloud::push(const std::string& screen) {
    // The marks list belongs to another part of the window, which supplies openMarks. If that is
    // unset, the name goes on to makeScreen like the others.
    if (screen == "MarksViewController" && openMarks) {
        openMarks();
        return;
    }
    if (auto made = makeScreen(screen)) {
        ui_.screens.push(made);
        return;
    }
    // Every screen the account models ask for is made above.
    spdlog::error("app: no screen named {}", screen);
}

// Carries the email already entered over to the login or register screen. Other segue names do
// nothing.
void DesktopCloud::performSegue(const std::string& segue, const std::string& email) {
    if (segue == AccountLoginModel::kSegueToLogin)
        ui_.screens.push(makeScreen(accountviews::kLoginEmail, email));
    else if (segue == AccountLoginModel::kSegueToRegister)
        ui_.screens.push(makeScreen(accountviews::kRegisterEmail, email));
}

void DesktopCloud::openUrl(const std::string& url) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. Any
    // other scheme, plain http included, is ignored without a message.
    if (url.rfind("https://", 0) == 0)
        DesktopEffects::spawnDetached({"xdg-open", url});
}

// Tries the mail program first. If there is none, or opening it fails, the mail is written as a
// draft into the documents folder, so the text is lost only if that write fails too.
void DesktopCloud::deliver(const MailMessage& mail) {
    if (Feedback::canSendMail() && Feedback::openInMailProgram(mail)) {
        ui_.toasts.show(ui_.strings.text("mail_in_program", "The mail is in your mail program"),
                        Toasts::Clock::now());
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    // The time is broken down as UTC, which is why the date format below can end in a fixed +0000.
    // With local time that offset would be wrong.
    gmtime_r(&seconds, &utc);
    char date[64], stamp[32];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const fs::path draft = fs::path(documentsFolder_) / ("mail-" + std::string(stamp) + ".eml");
    if (Feedback::saveEml(mail, draft, date)) {
        ui_.toasts.show(ui_.strings.filled("mail_saved_as", "No mail program: the mail is saved as %@",
                                           {draft.string()}),
                        Toasts::Clock::now(),
                        std::chrono::milliseconds(6000));
        // Opens the folder that holds the draft, not the draft itself, as no mail program took the
        // mail.
        DesktopEffects::spawnDetached({"xdg-open", draft.parent_path().string()});
    } else {
        ui_.toasts.show(ui_.strings.text("mail_not_saved", "The mail could not be saved"), Toasts::Clock::now());
    }
}

void DesktopCloud::sendDebugMail(const std::string& status) {
    deliver(Feedback::composeDebugMail(status, Feedback::Device::current(ORVANTA_VERSION)));
}

void DesktopCloud::openFeedback(bool logKept, const std::string& webLink, const std::string& appLink) {
    auto draft = std::make_shared<accountviews::FeedbackDraft>();
    draft->viewpoint = Feedback::viewpointMailText(webLink, appLink);
    const fs::path log = fs::path(documentsFolder_) / "orvanta.log";
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable folder merely makes the log unavailable. The attachment is preselected whenever a
    // log is there.
    draft->logAvailable = logKept && fs::exists(log, error);
    draft->attachLog = draft->logAvailable;
    draft->send = [this, log, webLink, appLink](const std::string& text, bool attachLog) {
        // The loggers are flushed before the mail is composed, so that the attached log also holds
        // the latest lines still in their buffers.
        MainController_Bridge::flush_loggers();
        deliver(Feedback::composeViewpointMail(text, webLink, appLink, attachLog, log,
                                               Feedback::Device::current(ORVANTA_VERSION)));
        ui_.screens.popAll();
    };
    ui_.screens.popAll();
    // Uses the same deferred push as switchTo: the view waits until the pops have been applied.
    ui_.screens.pop([screens = &ui_.screens, view = accountviews::feedback(draft)] { screens->push(view); });
}

// Returns true when the user is actually asked, and false when no review address can be formed.
// The page opens only from the preferred button.
bool DesktopCloud::requestReview() {
    const auto url = reviewAddress();
    if (!url) {
        // No store on this system and none set up: the request stays a log line.
        AppRater::requestReview("", "");
        return false;
    }
    ui_.alerts.present({"Orvanta",
                        ui_.strings.text("review_request", "Enjoying Orvanta? A review helps others find it."),
                        {{ui_.strings.text("not_now", "Not now"), ShellAlert::Style::Cancel, {}},
                         {ui_.strings.text("feedback_review", "Write a review"), ShellAlert::Style::Preferred,
                          [this](const std::string&) { openStoreReviewPage(); }}},
                        {}});
    return true;
}

std::optional<std::string> DesktopCloud::reviewAddress() const {
    return AppRater::storeReviewUrl(defaults_.text(kStoreHostKey).value_or(""),
                                    defaults_.text(kStoreAppIdKey).value_or(""));
}

// Reads the address again instead of taking it from requestReview, so it also works when called
// directly. Without an address, the toast names the two settings to fill in and stays for 8
// seconds because of its length.
void DesktopCloud::openStoreReviewPage() {
    if (const auto url = reviewAddress()) {
        MainController_Bridge::log_info("app: review " + *url);
        openUrl(*url);
        return;
    }
    ui_.toasts.show(ui_.strings.filled("review_no_address",
                                       "No review address is set up: Orvanta has no store on this system "
                                       "(the settings %@ and %@)",
                                       {std::string("\"") + kStoreHostKey + "\"",
                                        std::string("\"") + kStoreAppIdKey + "\""}),
                    Toasts::Clock::now(), std::chrono::milliseconds(8000));
}
