#pragma once

#include <SDL2/SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/ScreenFramework.h"

struct ImGuiContext;
struct ImVec2;
class ImGuiGlesRenderer;

/// Dear ImGui over the panorama: its own context (the engine's developer
/// dialog has another; the current one is restored after every use), fed
/// from the window's SDL events and drawn with a small OpenGL ES 3 renderer
/// into the window's frame buffer just before the frame is shown. It draws
/// the screen framework's state: the screen stack, the side panel, alerts
/// and toasts.
class ImGuiLayer {
public:
    struct Model {
        ScreenStack* screens = nullptr;
        SidePanel* sidePanel = nullptr;
        AlertCenter* alerts = nullptr;
        Toasts* toasts = nullptr;
        std::string menuTitle = "Orvanta";
        /// The screens' back button ("< " and the table's "back").
        std::string backLabel = "< Back";
        /// The button of an alert that has none of its own.
        std::string okLabel = "Ok";
        /// Draws the side menu's rows (before the panel's own entries).
        std::function<void()> drawSidePanel;
        /// A text over the panorama while no screen covers it (empty: none).
        std::function<std::string()> panoramaHint;
        /// Why the panorama shows no summit labelled (empty: it does, or
        /// its picture is not complete yet).
        std::function<std::string()> labelsHint;
        /// Where the panorama's viewpoint label begins (its top edge, window
        /// points from the top; empty while it shows nothing): toasts over
        /// the panorama stand above it, so that both are seen whole.
        std::function<std::optional<float>()> viewpointLabelTop;
    };

    ImGuiLayer(SDL_Window* window, Model model, const std::string& fontFile, float fontSize);
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    /// Feeds one event; true when the interface took it (the panorama must
    /// not see it).
    bool processEvent(const SDL_Event& event);
    /// Whether anything is shown (the panorama then needs frames drawn).
    bool visible() const;
    /// Whether what is shown changes without an event (the top screen is
    /// busy, a progress alert is up): the window then keeps drawing.
    bool busy() const;
    /// Whether the pointer is over one of the layer's windows.
    bool wantsPointer() const { return wantsPointer_; }
    /// Builds and draws the interface (within the present hook).
    void render(int drawableWidth, int drawableHeight);
    /// Runs what the user chose in the last frame (alert buttons, panel
    /// entries, pops). Called after the engine's frame: the choices call
    /// into the engine, which must not happen inside its frame.
    void runPending();
    /// Frees the GL objects (the context goes away in the background); they
    /// are made again at the next render.
    void releaseGraphics();
    /// The light or the dark look of every screen.
    void setDark(bool dark);
    bool dark() const { return dark_; }
    /// Draws the whole interface `factor` times larger from the next frame
    /// on (the text size setting); its fonts are made again at that size.
    void setScale(float factor);
    float scale() const { return scale_; }

private:
    friend class ImGuiGlesRenderer;
    void build();
    void drawAlert(const ImVec2& display);
    /// The panorama's hint, in a box at the top third, under the menu.
    /// `text` in a box without input at `height` (a share of the window's).
    void drawPanoramaHint(const ImVec2& display, const std::string& text, float height,
                          const std::string& probeName);
    /// Has ImGui's log gather the texts of the window that begins next, for
    /// the probe report (on only with it).
    static void gatherTexts();
    /// An opaque ground from the window's top left corner under a screen
    /// or the menu.
    static void backdrop(float width, float height);
    /// Whether the interface covers the window point (windowX, windowY): an
    /// alert or a screen covers all of it, the side menu its width, and
    /// every window that takes input (pop-ups, choices, progress alerts)
    /// its own box as last drawn.
    bool covers(float windowX, float windowY) const;
    /// The pointer as the window's events left it, for ImGui's next frame.
    void notePointer(const SDL_Event& event);
    /// Sets the current context's style.
    static void applyStyle(bool dark);
    /// Rasterises the fonts for the current scale (between frames): they
    /// are drawn at their size in window pixels, so text stays crisp.
    void buildFonts();

    SDL_Window* window_;
    Model model_;
    ImGuiContext* context_ = nullptr;
    ImGuiGlesRenderer* renderer_ = nullptr;
    bool dark_ = true;
    bool wantsPointer_ = false;
    std::string fontFile_;
    float fontSize_;
    /// The interface's scale, and the one its fonts were made for.
    float scale_ = 1.0f;
    float fontScale_ = 0.0f;
    /// Where the last mouse event put the pointer (window points), and
    /// whether it is in the window: ImGui's own reading of the desktop's
    /// pointer stands still while a button is held (the window grabbed it).
    float pointerX_ = 0, pointerY_ = 0;
    bool pointerKnown_ = false, pointerInside_ = false;
    /// The alert's modal pop-up is open (closed in the frame after the last alert).
    bool alertOpen_ = false;
    // A toast was laid out but not yet shown (its window's first frame).
    bool toastUnshown_ = false;
    bool wantsKeyboard_ = false;
    /// Escape over a pop-up: closed at the start of the next frame.
    bool closePopups_ = false;
    std::vector<std::function<void()>> pending_;
};
