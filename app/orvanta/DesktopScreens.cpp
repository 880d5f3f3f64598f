/*
 * Opens the application's screens over the panorama and acts as the side menu's host. A menu row
 * calls an opener, which builds a model over one of the bridge engines, prepares it where needed
 * and pushes its view on the shared screen stack. Models report back through callbacks that
 * capture this object, so it has to outlive the screens and alerts it creates. Alerts reach their
 * model through weak pointers, so an answer given after a screen is gone does nothing. The cloud
 * pointer may be null, and each use of it is guarded.
 */
#include "DesktopScreens.h"

#include <imgui.h>
#include <spdlog/spdlog.h>


#include "DesktopCloud.h"
#include "DesktopEffects.h"
#include "FileOffer.h"
#include "AtlasIcons.h"
#include "HistoryView.h"
#include "InfoViews.h"
#include "PanoramaScreen.h"
#include "SideMenuView.h"
#include "cloud/Feedback.h"
#include "screens/InfoPageModel.h"
#include "screens/OnlineManual.h"
#include "shell/DesktopColourScheme.h"
#include "shell/FileNames.h"
#include "shell/ShellUtilities.h"
#include "shell/UserDefaults.h"

namespace {

/// Where the menu's row of the user's marks is.
constexpr std::size_t kMarksRow = 4;

}  // namespace

// The engines take reach_ in their constructors, so reach_ has to stay declared before them in the
// class. Its lambdas ask the panorama for the bridge and the settings at each call instead of
// keeping what was there at construction.
DesktopScreens::DesktopScreens(PanoramaScreen& panorama, DesktopCloud* cloud, Ui ui,
                               std::string cachesDirectory)
    : panorama_(panorama),
      cloud_(cloud),
      ui_(ui),
      reach_{[this] { return &panorama_.bridge(); }, [this] { return &panorama_.settings(); },
             [this] { panorama_.drainEngineCommands(); }},
      marksEngine_(reach_, std::move(cachesDirectory)),
      historyEngine_(reach_),
      infoEngine_(reach_, [this](bool on) { ui_.defaults.setBool("settings.writelogfile", on); },
                  FileNames::favoritesFile()) {
    // Only the openers this class can serve itself are set here. The remaining screen rows stay
    // empty until someone fills them through opener(), and the account opener is set even without
    // a cloud, when it does nothing.
    SideMenuModel::Openers openers;
    openers.account = [this] {
        if (cloud_)
            cloud_->openAccount();
    };
    openers.screens[kMarksRow] = [this] { openMarks(); };
    openers.manual = [this](bool online) { online ? openOnlineManual() : openInfo(false); };
    openers.about = [this] { openInfo(true); };
    menu_ = std::make_unique<SideMenuModel>(static_cast<SideMenuHost&>(*this), std::move(openers));
}

DesktopScreens::~DesktopScreens() = default;

void DesktopScreens::drawSideMenu() {
    // Each time the menu comes into sight (opened, or back from a screen)
    // its groups are collapsed.
    const int frame = ImGui::GetFrameCount();
    // A gap in the frame numbers means the menu was out of sight. Last drawn in frame 41 and now
    // in 42, it is left alone; last drawn in 41 and now in 60, it appears anew. The starting value
    // of -2 makes the very first draw count as an appearance, since frame numbers are never
    // negative.
    if (frame != lastMenuFrame_ + 1)
        menu_->appear();
    lastMenuFrame_ = frame;
    ::drawSideMenu(*menu_, panorama_.strings());
}

// ---- the menu's host ---------------------------------------------------------------------

Settings* DesktopScreens::settings() { return &panorama_.settings(); }
void DesktopScreens::saveSettings() { panorama_.saveSettings(); }
void DesktopScreens::applySettingsToEngine() { panorama_.applySettingsToEngine(); }
void DesktopScreens::applyTheme(std::uint32_t theme) { panorama_.applyTheme(theme); }

void DesktopScreens::dismissMenu(std::function<void()> then) {
    // The menu and its screens close first; the action runs after the
    // stack has applied the pops, with the panorama in front.
    ui_.sidePanel.close();
    // popAll() takes no follow-up action in this call, so the action travels with one further
    // pop(), which has to come last.
    ui_.screens.popAll();
    ui_.screens.pop(std::move(then));
}

void DesktopScreens::runLater(std::chrono::milliseconds delay, std::function<void()> task) {
    panorama_.scheduler().after(delay, std::move(task));
}

bool DesktopScreens::networkConnected() { return isConnectedToNetwork(); }

void DesktopScreens::checkDataMigration() { panorama_.checkDataMigration(); }

void DesktopScreens::displayCompassCalibrationPopup() { panorama_.bridge().displayCompassCalibrationPopup(); }

// ---- screens -----------------------------------------------------------------------------

void DesktopScreens::openMarks() {
    // Shared by the model's callback, which closes the choice, and by the view, which draws it, so
    // it lives as long as either needs it.
    auto choice = std::make_shared<marksviews::ExportChoice>();
    // The model's callbacks reach it through a holder filled once it exists.
    auto self = std::make_shared<std::weak_ptr<MarksListModel>>();
    // The callbacks hold the model only weakly. A strong pointer stored inside the model's own
    // callbacks would form a cycle, and the model would never be freed.
    auto model = std::make_shared<MarksListModel>(
        marksEngine_,
        MarksListModel::Ui{
            [this, self](const Mark& mark) {
                // The editor can outlast the list's model, so the list is looked up when the edit
                // ends and the notice is dropped if it has gone.
                openEditor(mark, [self](const Mark& changed) {
                    if (auto list = self->lock())
                        list->markEditDidFinish(changed);
                });
            },
            [this] {
                ui_.screens.popAll();
                ui_.sidePanel.close();
            },
            [choice] { choice->open = false; },
            [this](const std::string& path) { ui_.files.offer(path); },
            [this](const std::string& path) { ui_.files.failed(path); },
            [this](std::function<void()> done) {
                // Without a configured cloud there is nothing to sync, but done still has to run,
                // or the list would wait for a refresh that never ends.
                if (!cloud_ || !cloud_->configured()) {
                    done();
                    return;
                }
                // A sync that did not go through (a mark refused, the server
                // down) is said where Refresh was pressed.
                cloud_->controller().syncMarksFromList([this, done = std::move(done)] {
                    // The refresh is ended before the problem is looked at, so it finishes on
                    // success and on failure alike. An empty problem text means success and shows
                    // no alert.
                    done();
                    const std::string& problem = cloud_->controller().lastSyncProblem();
                    if (!problem.empty())
                        ui_.alerts.present({panorama_.strings().text("marks", "Marks"), problem,
                                            {{panorama_.strings().text("ok", "Ok"),
                                              ShellAlert::Style::Preferred, {}}},
                                            {}});
                });
            },
            [this](const Mark& mark, std::function<void()> confirmed) {
                // Only the Delete button carries an action; No closes the question and the model
                // hears nothing of it.
                const LocalizedStrings& strings = panorama_.strings();
                ui_.alerts.present({mark.displayName(),
                                    strings.text("mark_delete", "Do you want to delete the mark?"),
                                    {{strings.text("no", "No"), ShellAlert::Style::Cancel, {}},
                                     {strings.text("delete", "Delete"), ShellAlert::Style::Destructive,
                                      [confirmed](const std::string&) { confirmed(); }}},
                                    {}});
            },
            [this](const Mark& mark, std::function<void()> edit) {
                // Called with the mark that already occupies the place. Edit hands control back to
                // the model through its callback, and Cancel leaves things as they are.
                const LocalizedStrings& strings = panorama_.strings();
                ui_.alerts.present({strings.text("mark", "Mark"),
                                    strings.filled("mark_place_taken", "This place already has the mark \"%@\".",
                                                   {mark.displayName()}),
                                    {{strings.text("cancel", "Cancel"), ShellAlert::Style::Cancel, {}},
                                     {strings.text("edit", "Edit"), ShellAlert::Style::Preferred,
                                      [edit](const std::string&) { edit(); }}},
                                    {}});
            }});
    *self = model;
    // Whatever synchronises the marks while the list is open (a new
    // connection, the timer, an upload's answer), the list shows the store.
    if (cloud_)
        cloud_->controller().observeMarks([weak = std::weak_ptr<MarksListModel>(model)] {
            // The observer keeps only a weak pointer, so observing does not keep a closed list
            // alive. Its result tells the controller whether the list still exists.
            const auto list = weak.lock();
            if (list)
                list->storeChanged();
            return list != nullptr;
        });
    // The weak holder is filled and the observer registered before this call, so callbacks that
    // appear() sets off can already find the model.
    model->appear();
    ui_.screens.push(marksviews::marksList(model, choice, panorama_.strings()));
}

// Used both from the marks list and from editMark(); didFinish is how each caller learns of the
// outcome. The editor closes itself by popping the top screen.
void DesktopScreens::openEditor(const Mark& mark, std::function<void(const Mark&)> didFinish) {
    // The delete callback below captures this reference and runs after the method has returned, so
    // the strings have to live at least as long as the editor.
    const LocalizedStrings& strings = panorama_.strings();
    auto self = std::make_shared<std::weak_ptr<MarkEditorModel>>();
    auto editor = std::make_shared<MarkEditorModel>(
        marksEngine_, mark,
        MarkEditorModel::Ui{
            [this] { ui_.screens.pop(); }, std::move(didFinish),
            [this, self, &strings] {
                ui_.alerts.present({strings.text("mark", "Mark"),
                                    strings.text("mark_delete", "Do you want to delete the mark?"),
                                    {{strings.text("no", "No"), ShellAlert::Style::Cancel, {}},
                                     {strings.text("yes", "Yes"), ShellAlert::Style::Normal,
                                      [self](const std::string&) {
                                          // The answer comes later than the question. If the
                                          // editor has gone by then, the confirmation is ignored
                                          // and no mark is deleted.
                                          if (auto model = self->lock())
                                              model->deleteConfirmed();
                                      }}},
                                    {}});
            }});
    *self = editor;
    editor->appear();
    ui_.screens.push(marksviews::markEditor(editor, strings));
}

void DesktopScreens::editMark(const std::string& id, std::function<void()> finished) {
    const auto mark = marksEngine_.mark(id);
    // An id the store does not know, such as that of a mark deleted meanwhile, opens no editor,
    // and finished is not called.
    if (!mark) {
        spdlog::warn("app: no mark {} to edit", id);
        return;
    }
    // The labels follow the change whichever screen asked.
    openEditor(*mark, [this, finished = std::move(finished)](const Mark&) {
        // The engine's pending commands are drained before finished runs, so the caller's
        // follow-up comes after the labels have changed.
        panorama_.drainEngineCommands();
        if (finished)
            finished();
    });
}

void DesktopScreens::openHistory() {
    auto model = std::make_shared<HistoryModel>(historyEngine_, [this] { ui_.screens.pop(); });
    // A new model is made and loaded at each opening, so the list shows the history as it is now.
    model->load();
    ui_.screens.push(historyScreen(model));
}

std::string DesktopScreens::versionLine() {
    const auto device = Feedback::Device::current(ORVANTA_VERSION);
    return InfoPageModel::versionLine(ORVANTA_VERSION, device.model, device.osVersion);
}

void DesktopScreens::openInfo(bool about) {
    auto model = std::make_shared<InfoPageModel>(
        infoEngine_, about ? InfoPageModel::Content::About : InfoPageModel::Content::Manual,
        versionLine());
    InfoPageActions actions;
    actions.openUrl = [this](const std::string& url) { panorama_.effects().openWebAddress(url); };
    actions.feedback = [this] {
        // The page offers feedback even without a cloud; the press then has no effect.
        if (!cloud_)
            return;
        // The links and the log setting are read when the button is pressed, so they match the
        // current view and not the one at opening.
        const auto links = panorama_.effects().viewpointLinks();
        cloud_->openFeedback(panorama_.settings().writeLogFile, links.web, links.app);
    };
    // The review page opens in the browser beside the window: the About
    // page and the menu stay where the person left them.
    actions.review = [this] {
        if (cloud_)
            cloud_->openStoreReviewPage();
    };
    // The engine's atlas, at this screen's scale, shared by the info pages
    // while one is open; the last to close deletes its texture.
    std::shared_ptr<AtlasIcons> icons = icons_.lock();
    // The weak pointer is empty when no info page holds the icons, or when no load has succeeded
    // yet.
    if (!icons) {
        icons = std::make_shared<AtlasIcons>();
        // Only icons that loaded are remembered. After a failure this page still gets its icons
        // object, without loaded pictures, and the next page opened tries again.
        if (icons->load(panorama_.bridge().renderer_spriteAtlas()))
            icons_ = icons;
        else
            MainController_Bridge::log_warn("app: the info page's icons are not loaded");
    }
    ui_.screens.push(infoScreen(model, actions, panorama_.strings(), icons));
}

void DesktopScreens::openOnlineManual() {
    const std::string language = OnlineManual::languageSegment(LocalizedStrings::desktopLanguage());
    // The theme setting and the desktop's current scheme are resolved to one flag here, because
    // the address tells only dark from light.
    const bool dark = DesktopColourScheme::dark(panorama_.settings().theme, DesktopColourScheme::current());
    const std::string address =
        OnlineManual::address(InfoPageModel::kSiteHost, language, dark, ORVANTA_BUILD_NUMBER);
    MainController_Bridge::log_info("app: manual " + address);
    // The desktop's browser shows the site (by argv, never a shell).
    panorama_.effects().openWebAddress(address);
}
