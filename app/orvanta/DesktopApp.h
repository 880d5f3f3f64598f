#pragma once

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "PanoramaScreen.h"
#include "shell/ScreenFramework.h"
#include "shell/SingleInstance.h"
#include "shell/UserDefaults.h"

class DesktopCloud;
class DesktopListScreens;
class DesktopPhotos;
class DesktopScreens;
class FileOffer;
class DesktopMapScreens;
class ImGuiLayer;

/// The desktop application: the SDL window with its OpenGL ES 3 context,
/// the panorama screen, the ImGui layer and the event loop. The loop draws
/// while something moves and otherwise sleeps in SDL_WaitEvent, so an idle
/// window takes no CPU; worker results, links from a second start and timers
/// wake it.
class DesktopApp {
public:
    struct Options {
        PanoramaPaths paths;
        int width = 1280, height = 720;
        bool hidden = false;
        /// Written (JSON: the visible peak labels, window points) each time
        /// a viewpoint's data and labels are complete.
        std::string readyFile;
        std::string fontFile;
    };

    /// The smallest window (points) in which every control has its room.
    static constexpr int kMinimumWidth = 480, kMinimumHeight = 360;

    explicit DesktopApp(Options options);
    ~DesktopApp();

    /// Creates the window, the context and the engine; false (with
    /// `error()`) when the display or OpenGL ES 3 is missing.
    bool start(UserDefaults& defaults);
    /// Hands a link to the panorama (arguments, second starts).
    void openLink(const std::string& link);
    /// Runs until the window is closed; `instance` delivers second starts.
    void run(SingleInstance* instance);
    /// One turn of the loop: events (waiting up to `waitMs` when nothing
    /// moves; negative waits without limit), then a frame. False on quit.
    bool step(int waitMs);

    PanoramaScreen& screen() { return *screen_; }
    /// The photo browser and import (the map screen fills its `placeOnMap`).
    DesktopPhotos& photos() { return *photos_; }
    const std::string& error() const { return error_; }
    /// Frames the engine drew since start (the present hook ran).
    long long framesDrawn() const { return framesDrawn_; }
    /// Asks the loop to draw frames for the next `ms` milliseconds.
    void keepDrawingFor(int ms);

    /// The SDL event that wakes the loop from another thread.
    static void wake();

private:
    /// Handles an event; false for one that is no input (a settle marker).
    bool take(const SDL_Event& event);
    bool handleEvent(const SDL_Event& event);
    /// Arrows turn and tilt the view, + and - zoom; false for other keys.
    bool panoramaKey(const SDL_Keysym& key);
    void writeReadyFile();
    bool wantsFrames() const;
    void reportSettingsProblem();
    /// A change a read-only data folder refused is told over any screen.
    void reportRefusedWrite();
    bool liveFieldOfViewSet_ = false;

    Options options_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    UserDefaults* defaults_ = nullptr;
    AlertCenter alerts_;
    Toasts toasts_;
    SidePanel sidePanel_;
    ScreenStack screens_;
    std::unique_ptr<Clipboard> clipboard_;
    std::unique_ptr<PanoramaScreen> screen_;
    std::unique_ptr<ImGuiLayer> imgui_;
    std::unique_ptr<DesktopCloud> cloud_;
    std::unique_ptr<DesktopPhotos> photos_;
    std::unique_ptr<FileOffer> files_;
    std::unique_ptr<DesktopListScreens> lists_;
    bool newsShown_ = false;
    std::unique_ptr<DesktopScreens> screens_ui_;
    std::unique_ptr<DesktopMapScreens> mapScreens_;
    SingleInstance* instance_ = nullptr;
    std::string error_;
    std::string reportedProblem_;
    long long framesDrawn_ = 0;
    long long readySequence_ = 0;
    int quietFrames_ = 0;
    std::size_t shownToasts_ = 0;
    /// The panorama says how to get data (it is blank without any).
    bool dataHintShown_ = false;
    bool quit_ = false;
    bool overlayDirty_ = true;
    std::chrono::steady_clock::time_point drawUntil_{};
};
