#pragma once

#include <functional>
#include <memory>
#include <string>

#include "MarksViews.h"
#include "screens/ScreenBridgeEngines.h"
#include "screens/SideMenuModel.h"
#include "shell/ScreenFramework.h"

class AtlasIcons;
class DesktopCloud;
class FileOffer;
class PanoramaScreen;
class UserDefaults;

/// The application's screens on this desktop: the side menu in the side
/// panel, the marks list and editor, the history, the info page and the
/// manuals. It makes each screen's model
/// over the engine bridge and pushes its view on the window's screen stack.
class DesktopScreens final : private SideMenuHost {
public:
    struct Ui {
        ScreenStack& screens;
        SidePanel& sidePanel;
        AlertCenter& alerts;
        Toasts& toasts;
        Clipboard& clipboard;
        UserDefaults& defaults;
        FileOffer& files;
    };

    DesktopScreens(PanoramaScreen& panorama, DesktopCloud* cloud, Ui ui, std::string cachesDirectory);
    ~DesktopScreens() override;

    /// Draws the menu's rows in the side panel (the ImGui layer calls it).
    void drawSideMenu();
    SideMenuModel& menu() { return *menu_; }
    /// The opener of a menu row that leads to a screen (rows 2 to 7 and 19);
    /// an empty one leaves the row disabled.
    std::function<void()>& opener(std::size_t row) { return menu_->openers().screens[row]; }

    void openMarks();
    void openHistory();
    void openInfo(bool about);
    /// The About page's version: the program's, the machine's model and
    /// the operating system's name and version.
    static std::string versionLine();
    void openOnlineManual();
    /// The mark editor on a mark: from the engine's "mark edit <id>" over
    /// the panorama, or from a peak list's group zone over the list;
    /// `finished` (may be empty) runs after the editor saved or deleted it.
    void editMark(const std::string& id, std::function<void()> finished);

private:
    // SideMenuHost.
    Settings* settings() override;
    void saveSettings() override;
    void applySettingsToEngine() override;
    void applyTheme(std::uint32_t theme) override;
    void dismissMenu(std::function<void()> then) override;
    void runLater(std::chrono::milliseconds delay, std::function<void()> task) override;
    bool networkConnected() override;
    void checkDataMigration() override;
    void displayCompassCalibrationPopup() override;

    void openEditor(const Mark& mark, std::function<void(const Mark&)> didFinish);

    PanoramaScreen& panorama_;
    DesktopCloud* cloud_;
    Ui ui_;
    PanoramaReach reach_;
    BridgeMarksEngine marksEngine_;
    BridgeHistoryEngine historyEngine_;
    BridgeInfoPageEngine infoEngine_;
    std::unique_ptr<SideMenuModel> menu_;
    /// The sprite atlas's icons of the open info pages (they hold them).
    std::weak_ptr<AtlasIcons> icons_;
    /// The ImGui frame that last drew the menu.
    int lastMenuFrame_ = -2;
};
