#include "DesktopApp.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "DesktopCloud.h"
#include "DesktopDownloads.h"
#include "DesktopEffects.h"
#include "DesktopListScreens.h"
#include "DesktopPhotos.h"
#include "DesktopScreens.h"
#include "FileOffer.h"
#include "ImGuiLayer.h"
#include "InterfaceScale.h"
#include "MapScreenViews.h"
#include "SettleMarker.h"
#include "app/Common/bridge/MapTileRenderer_Bridge.h"
#include "UiProbe.h"
#include "base/DurableFile.h"
#include "base/Utf8Text.h"
#include "shell/AppLink.h"

namespace fs = std::filesystem;

namespace {

Uint32 wakeEventType() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

/// The desktop clipboard through SDL.
class SdlClipboard : public Clipboard {
public:
    bool setText(const std::string& text) override { return SDL_SetClipboardText(text.c_str()) == 0; }
    std::string text() const override {
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    }
};

/// Frames drawn after the picture settled, before the loop sleeps: the
/// engine's worker results arrive between frames and are applied by the
/// next one.
constexpr int kQuietFramesBeforeSleep = 5;
/// While asleep the loop still looks in at this interval, for the engine's
/// own timers and worker results that arrive without an event.
constexpr int kIdleLookMs = 1000;
// The horizontal field of view (radians, 60 degrees) of a picture without lens data.
constexpr float kFieldOfViewWithoutCamera = 1.0471975f;

/// The shipped map style: among the resources, else beside the tile stores.
std::string mapStylePath(const PanoramaPaths& paths) {
    const std::string shipped = paths.resources + "/mapstyle/positron.json";
    std::error_code error;
    return fs::exists(shipped, error) ? shipped : paths.applicationSupport + "/mapstyle/positron.json";
}

}  // namespace

void DesktopApp::wake() {
    SDL_Event event{};
    event.type = wakeEventType();
    SDL_PushEvent(&event);
}

DesktopApp::DesktopApp(Options options) : options_(std::move(options)) {}

DesktopApp::~DesktopApp() {
    // The screens go while the engine and the GL context are still there.
    screens_.popAll();
    screens_.commit();
    MainController_Bridge::renderer_setPresentHook({});
    mapScreens_.reset();
    imgui_.reset();
    lists_.reset();
    if (screen_) {
        screen_->effects().cloud = nullptr;
        screen_->effects().photos = nullptr;
        screen_->effects().files = nullptr;
    }
    photos_.reset();
    screens_ui_.reset();
    files_.reset();
    cloud_.reset();
    screen_.reset();
    if (context_)
        SDL_GL_DeleteContext(context_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_Quit();
}

bool DesktopApp::start(UserDefaults& defaults) {
    defaults_ = &defaults;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("no display: ") + SDL_GetError();
        return false;
    }
    wakeEventType();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    window_ = SDL_CreateWindow("Orvanta", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options_.width, options_.height, flags);
    if (!window_) {
        error_ = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    // Below this the screens' controls and the engine's buttons overlap.
    SDL_SetWindowMinimumSize(window_, kMinimumWidth, kMinimumHeight);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error_ = std::string("no OpenGL ES 3 context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(1);
    // Photos dropped on the window are imported.
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    if (UiProbe::enabled())
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

    clipboard_ = std::make_unique<SdlClipboard>();
    screen_ = std::make_unique<PanoramaScreen>(window_, options_.paths, defaults, alerts_, toasts_,
                                               sidePanel_, *clipboard_, [] { wake(); });
    screen_->onReady = [this] { writeReadyFile(); };
    // The accounts side comes right after the engine bridge.
    cloud_ = std::make_unique<DesktopCloud>(
        screen_->bridge(), defaults, options_.paths.applicationSupport, options_.paths.documents,
        DesktopCloud::Ui{alerts_, screens_, sidePanel_, toasts_, screen_->strings(), screen_->scheduler(),
                         [] { wake(); }});
    screen_->effects().cloud = cloud_.get();
    PanoramaScreen* panorama = screen_.get();
    photos_ = std::make_unique<DesktopPhotos>(DesktopPhotos::Ui{
        screen_->bridge(), screens_, alerts_, screen_->strings(), defaults,
        (fs::path(options_.paths.documents) / "photos").string(),
        [panorama](std::function<void()> task) { panorama->scheduler().post(std::move(task)); }});
    screen_->effects().photos = photos_.get();
    // A place or a photo that opens from a screen is seen without the menu.
    screens_.onPanorama = [this] { sidePanel_.close(); };
    files_ = std::make_unique<FileOffer>(alerts_, toasts_, screen_->strings(), [panorama](const std::string& text) {
        panorama->effects().copyToClipboard(text);
    });
    screen_->effects().files = files_.get();
    screen_->effects().screens = &screens_;
    screens_ui_ = std::make_unique<DesktopScreens>(
        *screen_, cloud_.get(),
        DesktopScreens::Ui{screens_, sidePanel_, alerts_, toasts_, *clipboard_, defaults, *files_},
        options_.paths.caches);
    cloud_->openMarks = [this] { screens_ui_->openMarks(); };
    screen_->effects().historyScreen = [this] { screens_ui_->openHistory(); };
    screen_->effects().markEditor = [this](const std::string& id) { screens_ui_->editMark(id, {}); };
    ImGuiLayer::Model model{&screens_,
                            &sidePanel_,
                            &alerts_,
                            &toasts_,
                            "Orvanta",
                            "< " + screen_->strings().text("back", "Back"),
                            screen_->strings().text("ok", "Ok"),
                            [this] { screens_ui_->drawSideMenu(); },
                            [this] {
                                return dataHintShown_ ? screen_->strings().text("no_terrain_data_hint")
                                                      : std::string();
                            },
                            [this] { return screen_->bridge().renderer_noLabelsReason(); },
                            [this]() -> std::optional<float> {
                                const auto label =
                                    screen_->bridge().renderer_visibleViewpointLabel();
                                if (!label)
                                    return std::nullopt;
                                return static_cast<float>(label->y);
                            }};
    imgui_ = std::make_unique<ImGuiLayer>(window_, model, options_.fontFile, 18.0f);
    MainController_Bridge::renderer_setPresentHook([this] {
        screen_->markDrawn();
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window_, &width, &height);
        // The engine's dialog buttons and the screen's own controls are
        // named for the window tests too.
        if (UiProbe::enabled()) {
            const auto report = [](const std::string& prefix, const BridgeButton& button) {
                UiProbe::windowRect(prefix + button.text, static_cast<float>(button.x),
                                    static_cast<float>(button.y), static_cast<float>(button.width),
                                    static_cast<float>(button.height));
            };
            for (const BridgeButton& button : screen_->bridge().renderer_visibleButtons())
                report("engine:", button);
            for (const BridgeButton& control : screen_->bridge().renderer_visibleControls())
                report("control:", control);
            if (const auto message = screen_->bridge().renderer_visibleMessage())
                report("message:", *message);
            if (const auto label = screen_->bridge().renderer_visibleViewpointLabel())
                report("viewpoint:", *label);
        }
        // The text size setting enlarges the whole interface, at once.
        imgui_->setScale(InterfaceScale::forTextSize(screen_->settings().fontSize).factor);
        imgui_->render(width, height);
    });
    screen_->onThemeApplied = [this](bool dark) {
        imgui_->setDark(dark);
        overlayDirty_ = true;
    };
    screen_->viewDidLoad();
    cloud_->registerTexts(screen_->bridge());
    lists_ = std::make_unique<DesktopListScreens>(*screen_, screens_, *files_, defaults);
    screen_->effects().demoOverview = [this] { lists_->openDemoList(); };
    photos_->demoFiles = [this]() -> DemoModeFiles* { return lists_ ? lists_->demoFiles() : nullptr; };
    // The lists' group zone edits the peak's mark over the list.
    lists_->editMark = [this](const std::string& markId, std::function<void()> finished) {
        screens_ui_->editMark(markId, std::move(finished));
    };
    // News hold the start-up back (the network monitor too) until they close.
    screen_->presentStartup = [this](std::function<void()> resume) {
        newsShown_ = true;
        lists_->presentNews([this, resume] {
            resume();
            cloud_->start();
        });
    };
    screen_->viewDidAppear();
    if (!newsShown_)
        cloud_->start();
    // The side menu's rows that lead to the screens of photos and peaks.
    screens_ui_->opener(2) = [this] { lists_->openPeakDirectory(); };
    screens_ui_->opener(6) = [this] { lists_->openVisiblePeaks(); };
    screens_ui_->opener(7) = [this] { photos_->openBrowser(); };
    sidePanel_.entries.push_back({screen_->strings().text("demo_mode", "Demo Mode"),
                                  [this] { lists_->openDemoList(); }});
    mapScreens_ = std::make_unique<DesktopMapScreens>(DesktopMapScreens::Context{
        screen_->bridge(), defaults, screens_, toasts_, *clipboard_, screen_->strings(),
        [this] { return static_cast<int>(screen_->settings().coordinateFormat); },
        options_.paths.applicationSupport, mapStylePath(options_.paths),
        [this] { screen_->checkDataMigration(); },
        [this](std::function<void(bool, const std::string&)> completion) {
            screen_->effects().downloads().startDownloads(std::move(completion));
        },
        [this] { return screen_->effects().ownPosition(); },
        [this](HttpDownloadController::ServedAreasAnswer answer) {
            screen_->effects().downloads().servedAreas(std::move(answer));
        },
        [this] { screen_->effects().downloads().fetchBaseMap(); }});
    // The world base map of an earlier run is drawn until a newer arrives.
    MapTileRenderer_Bridge::setBaseMapPath(options_.paths.caches + "/basemap/0_00_00.ovtiles");
    screens_ui_->opener(3) = [this] { mapScreens_->openMap(); };
    screen_->effects().pickPosition = [this](std::function<void(double, double)> picked) {
        mapScreens_->openMapForPosition(std::move(picked));
    };
    screen_->effects().viewpointSelection = [this](const shell::ViewPoint& viewpoint) {
        if (mapScreens_)
            mapScreens_->openViewpointSelection(viewpoint);
    };
    screens_ui_->opener(5) = [this] { mapScreens_->openCoordinatesInput(); };
    screens_ui_->opener(19) = [this] { mapScreens_->openOfflineData(); };
    photos_->placeOnMap = [this](RgbaImage image, DesktopPhotos::MapMode mode, std::string source) {
        const bool shared = mode == DesktopPhotos::MapMode::shareimage;
        auto picture = std::make_shared<RgbaImage>(std::move(image));
        mapScreens_->openMapForPicture(shared, [this, picture, source](double latitude, double longitude)
                                                   -> std::optional<std::string> {
            // The map opens a shared photo itself once it is imported.
            const std::string path = photos_->importAt(*picture, latitude, longitude,
                                                       DesktopPhotos::MapMode::importimage, source);
            return path.empty() ? std::nullopt : std::optional<std::string>(path);
        }, [this] { photos_->importer().showNoLocationHint(); });
    };
    sidePanel_.entries.push_back({screen_->strings().text("quit", "Quit"), [this] { quit_ = true; }});
    reportSettingsProblem();
    return true;
}

void DesktopApp::openLink(const std::string& link) {
    if (link.empty()) {
        SDL_RaiseWindow(window_);
        return;
    }
    if (!screen_->openUrl(link)) {
        spdlog::warn("app: link refused: {}", link);
        const LocalizedStrings& strings = screen_->strings();
        alerts_.present({"Orvanta",
                         strings.text("link_refused", "The link holds no valid viewpoint") + ":\n" + link,
                         {{strings.text("ok", "Ok"), ShellAlert::Style::Preferred, {}}}, {}});
    }
    SDL_RaiseWindow(window_);
    keepDrawingFor(500);
}

void DesktopApp::keepDrawingFor(int ms) {
    drawUntil_ = std::max(drawUntil_, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

bool DesktopApp::wantsFrames() const {
    return quietFrames_ < kQuietFramesBeforeSleep || screen_->canvas().gestureActive() ||
           std::chrono::steady_clock::now() < drawUntil_ || overlayDirty_;
}

bool DesktopApp::handleEvent(const SDL_Event& event) {
    if (event.type == wakeEventType()) {
        if (instance_)
            for (const std::string& link : instance_->takeReceived())
                openLink(link);
        keepDrawingFor(100);
        return true;
    }
    const bool overlayShown = imgui_->visible();
    const bool taken = imgui_->processEvent(event);
    if (overlayShown || taken)
        overlayDirty_ = true;
    if (mapScreens_ && event.type != SDL_WINDOWEVENT && event.type != wakeEventType())
        mapScreens_->inputArrived();
    GestureCanvas& canvas = screen_->canvas();
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_MULTIGESTURE:
    case SDL_KEYDOWN:
        screen_->inputArrived();
        break;
    case SDL_MOUSEMOTION:
        if (canvas.gestureActive())
            screen_->inputArrived();
        break;
    default:
        break;
    }
    switch (event.type) {
    case SDL_QUIT:
        quit_ = true;
        return false;
    case SDL_DROPFILE:
        if (event.drop.file) {
            const std::string path = event.drop.file;
            SDL_free(event.drop.file);
            photos_->importFile(path);
            overlayDirty_ = true;
        }
        return true;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            imgui_->releaseGraphics();
            screen_->enterBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            screen_->enterForeground();
            keepDrawingFor(500);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The minimum is only a hint to a window manager; without one (or
            // with one that ignores it) the window is made that large again.
            if (event.window.data1 < kMinimumWidth || event.window.data2 < kMinimumHeight) {
                SDL_SetWindowSize(window_, std::max<int>(event.window.data1, kMinimumWidth),
                                  std::max<int>(event.window.data2, kMinimumHeight));
                break;
            }
            screen_->viewWillTransitionToSize();
            screen_->bridge().renderer_invalidate();
            keepDrawingFor(300);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            screen_->bridge().renderer_invalidate();
            keepDrawingFor(100);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            canvas.pointerCancelled();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The desktop's light or dark preference may have changed meanwhile.
            screen_->followDesktopTheme();
            break;
        default:
            break;
        }
        return true;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.which == SDL_TOUCH_MOUSEID || taken)
            break;
        if (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT)
            canvas.pointerDown(event.button.x, event.button.y,
                               event.button.button == SDL_BUTTON_RIGHT
                                   ? GestureCanvas::Button::Right
                                   : GestureCanvas::Button::Left,
                               (SDL_GetModState() & KMOD_CTRL) != 0,
                               event.button.timestamp / 1000.0);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            break;
        if (canvas.gestureActive())
            canvas.pointerMoved(event.motion.x, event.motion.y);
        else if (!taken)
            screen_->bridge().renderer_view_handleMouseMoved(
                {event.motion.x * 1.0, event.motion.y * 1.0});
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which != SDL_TOUCH_MOUSEID && canvas.gestureActive())
            canvas.pointerUp(event.button.x, event.button.y, event.button.timestamp / 1000.0);
        break;
    case SDL_MOUSEWHEEL:
        if (!taken)
            canvas.wheel(event.wheel.preciseY != 0.0f ? event.wheel.preciseY : event.wheel.y);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        const double x = event.tfinger.x * width, y = event.tfinger.y * height;
        if (event.type == SDL_FINGERDOWN && SDL_GetNumTouchFingers(event.tfinger.touchId) == 1)
            canvas.pointerDown(x, y, GestureCanvas::Button::Left, false,
                               event.tfinger.timestamp / 1000.0);
        else if (event.type == SDL_FINGERMOTION && SDL_GetNumTouchFingers(event.tfinger.touchId) == 1)
            canvas.pointerMoved(x, y);
        else if (event.type == SDL_FINGERUP && SDL_GetNumTouchFingers(event.tfinger.touchId) == 0)
            canvas.pointerUp(x, y, event.tfinger.timestamp / 1000.0);
        break;
    }
    case SDL_MULTIGESTURE:
        canvas.multiGesture(event.mgesture.dDist, event.mgesture.dTheta);
        break;
    case SDL_KEYDOWN:
        // The menu key works over the screens too, whose windows take the
        // keyboard for their fields and navigation.
        if (event.key.keysym.sym == SDLK_F10 || event.key.keysym.sym == SDLK_MENU) {
            // Over a screen opened from the menu it leads back to the menu.
            if (sidePanel_.isOpen() && !screens_.empty())
                screens_.popAll();
            else
                sidePanel_.toggle();
            overlayDirty_ = true;
            break;
        }
        if (event.key.keysym.sym == SDLK_q && (event.key.keysym.mod & KMOD_CTRL)) {
            quit_ = true;
            return false;
        }
        if (taken)
            break;
        if (panoramaKey(event.key.keysym)) {
            screen_->inputArrived();
        } else if ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
                   !event.key.repeat) {
            // The engine's dialogs (the first start's, the download questions,
            // the photo export) take Enter as a click on their default button,
            // unless the interface's own screens or alerts lie over them.
            if (screens_.empty() && !alerts_.front())
                screen_->bridge().uicontroller_enter();
        } else if (event.key.keysym.sym == SDLK_ESCAPE) {
            if (alerts_.front())
                alerts_.cancel();
            else if (sidePanel_.isOpen())
                sidePanel_.close();
            else
                screen_->bridge().uicontroller_escape();
        } else if (event.key.keysym.mod & KMOD_ALT) {
            // Alt and the arrows turn the device, as a phone is turned.
            constexpr double kStep = 0.0174532925 * 2;
            switch (event.key.keysym.sym) {
            case SDLK_LEFT: screen_->turnAttitude(-kStep, 0); break;
            case SDLK_RIGHT: screen_->turnAttitude(kStep, 0); break;
            case SDLK_UP: screen_->turnAttitude(0, kStep); break;
            case SDLK_DOWN: screen_->turnAttitude(0, -kStep); break;
            default: break;
            }
        } else if (event.key.keysym.sym == SDLK_SPACE) {
            // The shutter key of the live screen's camera.
            screen_->bridge().snapshot_volumebuttonpressed();
        }
        overlayDirty_ = true;
        break;
    default:
        break;
    }
    return true;
}

bool DesktopApp::panoramaKey(const SDL_Keysym& key) {
    // Alt and the arrows are the device's attitude (below); plain arrows
    // move the view as a drag of the pointer does.
    if (key.mod & (KMOD_ALT | KMOD_CTRL))
        return false;
    GestureCanvas& canvas = screen_->canvas();
    constexpr double kStep = 60.0;  // points, a short drag
    switch (key.sym) {
    case SDLK_LEFT: canvas.panBy(kStep, 0); return true;
    case SDLK_RIGHT: canvas.panBy(-kStep, 0); return true;
    case SDLK_UP: canvas.panBy(0, kStep); return true;
    case SDLK_DOWN: canvas.panBy(0, -kStep); return true;
    case SDLK_PLUS:
    case SDLK_EQUALS:  // "+" without Shift on many layouts
    case SDLK_KP_PLUS: canvas.wheel(1); return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: canvas.wheel(-1); return true;
    default: return false;
    }
}

void DesktopApp::reportSettingsProblem() {
    // A settings file that could not be read, or a save that failed, is
    // told once per new problem; the program goes on with what it has.
    const std::string problem = defaults_->problem();
    if (problem.empty() || problem == reportedProblem_)
        return;
    reportedProblem_ = problem;
    const LocalizedStrings& strings = screen_->strings();
    alerts_.present({strings.text("iossettings", "Settings"), problem,
                     {{strings.text("ok", "Ok"), ShellAlert::Style::Preferred, {}}}, {}});
    overlayDirty_ = true;
}

void DesktopApp::reportRefusedWrite() {
    if (!screen_->bridge().stores_takerefusedwrite())
        return;
    spdlog::info("app: a refused change is told");
    toasts_.show(screen_->bridge().stores_readonlymessage(), Toasts::Clock::now(),
                 std::chrono::seconds(5));
    overlayDirty_ = true;
}

bool DesktopApp::take(const SDL_Event& event) {
    // System events are on only for the window tests' settle markers, which
    // must not make the window draw.
    if (event.type == SDL_SYSWMEVENT) {
        if (const std::optional<long long> marker = settleMarker(event))
            UiProbe::marker(*marker);
        return false;
    }
    handleEvent(event);
    return true;
}

bool DesktopApp::step(int waitMs) {
    SDL_Event event;
    bool any = false;
    if (!wantsFrames() && !overlayDirty_) {
        // Asleep: nothing moves, whatever the interface shows. Wake for an
        // event, a due task, a toast's end or a look-in.
        int timeout = waitMs < 0 ? kIdleLookMs : std::min(waitMs, kIdleLookMs);
        const auto now = std::chrono::steady_clock::now();
        for (const auto& next : {screen_->scheduler().nextDue(), toasts_.nextExpiry(),
                                  mapScreens_->nextTimer()})
            if (next) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now);
                timeout = std::clamp(static_cast<int>(left.count()), 0, timeout);
            }
        if (SDL_WaitEventTimeout(&event, timeout))
            any = take(event);
    }
    while (SDL_PollEvent(&event))
        any = take(event) || any;
    if (quit_)
        return false;
    if (any)
        quietFrames_ = 0;
    // The interface is drawn over the engine's frame, which an idle engine
    // does not draw: what changed the interface (an event, a toast that came
    // or went, a busy screen) asks for the picture to be composed again over
    // the last terrain pass, which leaves the engine's own picture settled.
    // ImGui needs a few frames after an event (hover, then press, then
    // release), which the quiet frames give.
    toasts_.update(Toasts::Clock::now());
    const std::size_t toasts = toasts_.visible().size();
    const bool overlayChanged = any || overlayDirty_ || toasts != shownToasts_ || imgui_->busy() ||
                                (imgui_->visible() && quietFrames_ < kQuietFramesBeforeSleep);
    shownToasts_ = toasts;
    overlayDirty_ = false;
    cloud_->releaseRetired();
    if (mapScreens_->beforeFrame()) {
        // The map's tiles come back in the engine's frames, and ImGui draws in them.
        screen_->bridge().renderer_invalidate();
        overlayDirty_ = true;
    }
    if (overlayChanged || overlayDirty_)
        screen_->bridge().renderer_redrawOverlay();
    // The engine's commands run in the frame and may open the interface (an
    // alert); what the user chose runs after the frame and may hide it (the
    // menu closes, the last screen goes). Either way the next turn composes
    // the picture again, or the window would sleep without the alert, or
    // with the closed menu still on the screen.
    const bool interfaceShown = imgui_->visible();
    screen_->drawFrame();
    mapScreens_->afterFrame();
    imgui_->runPending();
    if (imgui_->visible() != interfaceShown)
        overlayDirty_ = true;
    // A blank panorama says how to get data, and the saying goes once a
    // viewpoint comes: either change composes the picture again.
    if (const bool hint = screen_->awaitsData(); hint != dataHintShown_) {
        dataHintShown_ = hint;
        overlayDirty_ = true;
    }
    reportSettingsProblem();
    reportRefusedWrite();
    // The window has no camera, whose field of view frames the live view on
    // a phone; without it the view would keep the narrow start value, which
    // across a landscape window shows the high summits above its top edge.
    // Once the live screen exists it gets the field of view of a picture
    // without lens data instead.
    if (!liveFieldOfViewSet_)
        liveFieldOfViewSet_ = screen_->bridge().camera_fieldofviewwithoutcamera(kFieldOfViewWithoutCamera);
    // Only a picture that is still changing keeps the loop awake.
    const bool drew = screen_->drewLastFrame();
    if (drew)
        ++framesDrawn_;
    if ((drew && !screen_->bridge().renderer_pictureSettled()) || imgui_->busy()) {
        quietFrames_ = 0;
    } else if (quietFrames_ < kQuietFramesBeforeSleep) {
        ++quietFrames_;
        // Nothing drawn: do not spin faster than a display would.
        if (!drew)
            SDL_Delay(8);
    }
    UiProbe::turnEnded(!wantsFrames(), any, framesDrawn_);
    return true;
}

void DesktopApp::run(SingleInstance* instance) {
    instance_ = instance;
    while (step(-1)) {
    }
    defaults_->synchronize();
}

void DesktopApp::writeReadyFile() {
    if (options_.readyFile.empty())
        return;
    nlohmann::json report;
    int width = 0, height = 0, pixels = 0, pixelHeight = 0;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_GL_GetDrawableSize(window_, &pixels, &pixelHeight);
    const double scale = width > 0 ? static_cast<double>(pixels) / width : 1.0;
    report["width"] = width;
    report["height"] = height;
    report["frames"] = framesDrawn_;
    report["sequence"] = ++readySequence_;
    report["elevationOffset"] = screen_->bridge().currentElevationOffset();
    // Where the view looks, in degrees from north within [0, 360).
    const double azimuth = std::fmod(screen_->bridge().renderer_azimut() * 180.0 / std::numbers::pi, 360.0);
    report["azimuth"] = azimuth < 0.0 ? azimuth + 360.0 : azimuth;
    nlohmann::json labels = nlohmann::json::array();
    for (const BridgePeakLabel& label : screen_->bridge().renderer_visiblePeakLabels())
        labels.push_back({{"name", label.name}, {"x", label.x / scale}, {"y", label.y / scale}});
    report["labels"] = labels;
    // The local times' offset of the viewpoint's zone, as the sun's texts use it.
    report["utcOffsetHours"] = screen_->bridge().astro_utcOffset();
    std::string error;
    if (!writeFileDurably(options_.readyFile, jsonText(report, 1) + "\n", &error))
        spdlog::error("app: ready report: {}", error);
    spdlog::info("app: ready ({} labels)", labels.size());
}
