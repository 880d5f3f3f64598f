#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UiTaskScheduler.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "shell/CommandHandler.h"
#include "shell/GestureCanvas.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/Settings.h"
#include "shell/ShellUtilities.h"
#include "shell/ShellViewPoint.h"
#include "shell/UrlHandOver.h"
#include "shell/UserDefaults.h"

class DesktopEffects;

/// Where the application's folders and resources are.
struct PanoramaPaths {
    std::string applicationSupport;
    std::string documents;
    std::string caches;
    std::string resources;  ///< textures/, fonts/, mapstyle/ ... (ends without "/")
    std::string locales;    ///< <code>.json text tables
};

/// The panorama screen: owner of the engine bridge and of the window's
/// frame loop. It sets the engine up, feeds it the pending link hand-over,
/// the start-up viewpoint, gestures and the command queue, and lets it draw
/// one frame per `drawFrame`. Everything runs on the UI thread.
class PanoramaScreen {
public:
    PanoramaScreen(SDL_Window* window, PanoramaPaths paths, UserDefaults& defaults,
                   AlertCenter& alerts, Toasts& toasts, SidePanel& sidePanel,
                   Clipboard& clipboard, std::function<void()> wake);
    ~PanoramaScreen();

    void viewDidLoad();
    void viewDidAppear();
    /// One turn of the frame loop; answers whether the engine drew.
    void drawFrame();
    /// The window's drawable size changed.
    void viewWillTransitionToSize();

    /// A link from the arguments or from a second start; false when refused.
    bool openUrl(const std::string& text);
    /// Turns the hand-steered device attitude (radians), when the settings
    /// chose it.
    void turnAttitude(double azimuth, double altitude);

    /// Minimised: the engine pauses, drains its commands and frees its
    /// graphics; restored: it resumes and the frames set graphics up again.
    void enterBackground();
    void enterForeground();
    bool inBackground() const { return background_; }

    GestureCanvas& canvas() { return *canvas_; }
    /// What the engine's commands make happen (the window adds the accounts side).
    DesktopEffects& effects() { return *effects_; }
    const LocalizedStrings& strings() const { return strings_; }
    const Settings& settings() const { return *settings_; }
    MainController_Bridge& bridge() { return *bridge_; }
    /// Whether the engine drew in the last frame (the present hook ran).
    bool drewLastFrame() const { return drewLastFrame_; }
    void markDrawn() { drewLastFrame_ = true; }
    /// The window's scheduler of work for the UI thread (an HTTP answer, a
    /// timer); the frame runs what is due.
    UiTaskScheduler& scheduler() { return *tasks_; }
    /// Asks whether the data of the older layout shall be migrated, when the
    /// engine needs it. `checkAskDate` (the start-up's question): a recent
    /// "Later" keeps it quiet, and "Later" records its date.
    void offerDataMigration(bool checkAskDate);
    /// The data-update check of the menu and the screens: the migration
    /// question when the engine needs it (always asked, its "Later" records
    /// nothing), else the engine's update of outdated tiles.
    void checkDataMigration();
    /// The migration question's "Now": the update starts at once when the
    /// panorama has been ready, else (said in a toast) once it is.
    void migrateDataWhenReady();
    const PanoramaPaths& paths() const { return paths_; }
    /// Shows the start-up news, if the window set it: the start-up goes on
    /// only when `resume` runs.
    std::function<void(std::function<void()> resume)> presentStartup;

    /// The user's settings, which the menu changes in place.
    Settings& settings() { return *settings_; }
    /// Stores the settings in the user defaults.
    void saveSettings();
    /// Pushes the settings (not the theme) to the engine.
    void applySettingsToEngine();
    /// The theme to the engine and the screens ("follow the system" read
    /// from the desktop's preference here).
    void applyTheme(std::uint32_t theme);
    /// With "follow the system": the desktop's preference read again, and
    /// applied when it changed (the window came back to the front).
    void followDesktopTheme();
    /// The screens' light or dark look; the window sets it.
    std::function<void(bool dark)> onThemeApplied;
    /// Handles every queued engine command at once (a screen that covers
    /// the panorama changed a mark), as the frame loop would.
    void drainEngineCommands();

    /// Called when the viewpoint's data and labels are complete and no input
    /// came for a moment: once per loaded viewpoint and once after each
    /// gesture (tests and scripts wait for it).
    std::function<void()> onReady;
    /// Input arrived: the next quiet, complete view is reported again.
    void inputArrived();
    /// Whether the panorama is blank for want of data: the start-up is over
    /// (a first start cancelled), no viewpoint is shown or on its way, and
    /// no dialog of the engine is up.
    bool awaitsData();

private:
    void setupLayoutAndBgfx();
    /// The desktop style last applied ("follow the system").
    int desktopStyle_ = -1;
    void setupGraphics();
    void loadStartupViewpoint();
    /// Offers the map when the first start's position step gets no fix.
    void watchFirstStartPosition();
    void createEngineDirectories();
    /// Runs the due tasks; true when any ran.
    void drainCommands(bool inRender, bool& skip);
    std::pair<int, int> drawableSize() const;

    SDL_Window* window_;
    PanoramaPaths paths_;
    UserDefaults& defaults_;
    AlertCenter& alerts_;
    Toasts& toasts_;
    std::unique_ptr<MainController_Bridge> bridge_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<DesktopEffects> effects_;
    std::unique_ptr<CommandHandler> handler_;
    std::unique_ptr<GestureTarget> gestureTarget_;
    std::unique_ptr<GestureCanvas> canvas_;
    LocalizedStrings strings_;

    double nativeScreenScale_ = 1.0;
    bool initstartup_ = false;
    /// The start-up news are up: frames are drawn, the start-up waits.
    bool startupHeld_ = false;
    bool initgl_ = false;
    bool background_ = false;
    bool loadstartupViewpointFlag_ = false;
    /// The start-up viewpoint (or the first start) was asked for.
    bool startupViewpointAsked_ = false;
    UrlHandOver handOver_;
    std::chrono::steady_clock::time_point lastUpdateTime_;
    bool drewLastFrame_ = false;
    /// Nothing to report until a viewpoint is asked for (or input comes).
    bool readyReported_ = true;
    /// The panorama was ready once: the engine has a viewpoint to update
    /// the data around.
    bool viewReadyOnce_ = false;
    /// "Now" was answered before that: the update starts then.
    bool migrationQueued_ = false;
    std::chrono::steady_clock::time_point lastInput_{};
    /// Since when the photo screen has its photo's data complete.
    std::optional<std::chrono::steady_clock::time_point> photoReadySince_;

    /// Shared so that a late answer of a worker thread finds it gone rather
    /// than a destroyed screen.
    std::shared_ptr<UiTaskScheduler> tasks_;
};
