#include "ImGuiLayer.h"

#include "UiProbe.h"

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>

#include "ImGuiGlesRenderer.h"
#include "InterfaceScale.h"
#include "ScreenControls.h"
#include "ScreenLook.h"
#include "ToastLayout.h"

namespace {

/// Makes the layer's context current for a scope and restores the one
/// before (the engine's developer dialog keeps its own).
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous_); }

private:
    ImGuiContext* previous_;
};

}  // namespace

ImGuiLayer::ImGuiLayer(SDL_Window* window, Model model, const std::string& fontFile,
                       float fontSize)
    : window_(window), model_(std::move(model)), fontFile_(fontFile), fontSize_(fontSize) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // A blinking cursor would keep an idle window drawing.
    io.ConfigInputTextCursorBlink = false;
    applyStyle(true);
    buildFonts();
    ImGui_ImplSDL2_InitForOpenGL(window_, SDL_GL_GetCurrentContext());
    // The renderer draws from vertex offsets: a frame may hold more than
    // the 65,536 vertices that 16-bit indices reach.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::SetCurrentContext(previous);
}

void ImGuiLayer::buildFonts() {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    std::error_code error;
    // Latin and the general punctuation the engine's texts use (the thin
    // space between a number and its unit, direction marks).
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};
    if (!fontFile_.empty() && std::filesystem::exists(fontFile_, error)) {
        io.Fonts->AddFontFromFileTTF(fontFile_.c_str(), fontSize_ * scale_, nullptr, kRanges);
    } else {
        ImFontConfig config;
        config.SizePixels = 13.0f * scale_;
        io.Fonts->AddFontDefault(&config);
    }
    // Laid out at their size in interface points, drawn at it in pixels.
    io.FontGlobalScale = 1.0f / scale_;
    fontScale_ = scale_;
}

void ImGuiLayer::applyStyle(bool dark) { applyScreenLook(ImGui::GetStyle(), dark); }

void ImGuiLayer::setDark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    ContextScope scope(context_);
    applyStyle(dark);
}

void ImGuiLayer::setScale(float factor) {
    if (factor > 0.0f)
        scale_ = factor;
}

ImGuiLayer::~ImGuiLayer() {
    ContextScope scope(context_);
    delete renderer_;
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(nullptr);
}

void ImGuiLayer::releaseGraphics() {
    ContextScope scope(context_);
    delete renderer_;
    renderer_ = nullptr;
}

bool ImGuiLayer::processEvent(const SDL_Event& event) {
    ContextScope scope(context_);
    ImGui_ImplSDL2_ProcessEvent(&event);
    // Escape and Enter act on what is in front at once: a key pressed and
    // released between two frames would be missed by ImGui's key state.
    if (event.type == SDL_KEYDOWN && !event.key.repeat) {
        const SDL_Keycode key = event.key.keysym.sym;
        const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
        if (model_.alerts && model_.alerts->front() && (enter || key == SDLK_ESCAPE)) {
            AlertCenter* alerts = model_.alerts;
            pending_.push_back([alerts, enter] { enter ? alerts->confirm() : alerts->cancel(); });
            return true;
        }
        if (model_.screens && !model_.screens->empty()) {
            auto top = model_.screens->top();
            const bool arrow = key == SDLK_UP || key == SDLK_DOWN;
            // Lists move their selection and act on Enter at once (events
            // come between the engine's frames); other screens run their
            // preferred action after the frame.
            if (enter || arrow) {
                const Screen::Key screenKey =
                    enter ? Screen::Key::Enter : key == SDLK_UP ? Screen::Key::Up : Screen::Key::Down;
                if (top->key(screenKey))
                    return true;
            }
            if (enter)
                pending_.push_back([top] { top->confirm(); });
        }
        // A pop-up over a screen (a picker, a choice) closes by itself first.
        if (key == SDLK_ESCAPE &&
            ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
            closePopups_ = true;
            return true;
        }
        // The top screen first (back to the menu under it), then the menu.
        if (key == SDLK_ESCAPE && model_.screens && model_.screens->sizeAfterPops() > 0) {
            model_.screens->pop();
            return true;
        }
        if (key == SDLK_ESCAPE && model_.sidePanel && model_.sidePanel->isOpen()) {
            pending_.push_back([panel = model_.sidePanel] { panel->close(); });
            return true;
        }
    }
    notePointer(event);
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        // Decided where the press lands, not by the last frame's pointer:
        // a click right after the pointer came (or after the menu opened)
        // would otherwise go to the panorama under the menu too.
        return covers(pointerX_, pointerY_);
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEMOTION:
        // A drag that began on the interface stays its own.
        return covers(pointerX_, pointerY_) || (wantsPointer_ && ImGui::IsAnyMouseDown());
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return wantsKeyboard_;
    default:
        return false;
    }
}

void ImGuiLayer::notePointer(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        pointerX_ = static_cast<float>(event.motion.x);
        pointerY_ = static_cast<float>(event.motion.y);
        pointerKnown_ = pointerInside_ = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        pointerX_ = static_cast<float>(event.button.x);
        pointerY_ = static_cast<float>(event.button.y);
        pointerKnown_ = pointerInside_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            pointerInside_ = false;
        break;
    default:
        break;
    }
}

bool ImGuiLayer::covers(float windowX, float windowY) const {
    if ((model_.alerts && model_.alerts->front()) || (model_.screens && !model_.screens->empty()))
        return true;
    const InterfaceScale scale{scale_};
    const float x = scale.toInterface(windowX), y = scale.toInterface(windowY);
    if (model_.sidePanel && model_.sidePanel->isOpen() && x < model_.sidePanel->width())
        return true;
    ContextScope scope(context_);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* window : g.Windows)
        if (window->Active && !window->Hidden && !(window->Flags & ImGuiWindowFlags_NoMouseInputs) &&
            window->OuterRectClipped.Contains(ImVec2(x, y)))
            return true;
    return false;
}

bool ImGuiLayer::visible() const {
    return (model_.screens && !model_.screens->empty()) ||
           (model_.sidePanel && model_.sidePanel->isOpen()) ||
           (model_.alerts && model_.alerts->front()) ||
           (model_.toasts && !model_.toasts->visible().empty());
}

bool ImGuiLayer::busy() const {
    if (controls::ProgressAlert::anyPresented() || toastUnshown_)
        return true;
    {
        // A held key repeats and a held button drags, frame by frame.
        ContextScope scope(context_);
        const ImGuiIO& io = ImGui::GetIO();
        if (std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown), [](bool down) { return down; }) ||
            std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; }))
            return true;
    }
    return model_.screens && !model_.screens->empty() && model_.screens->top()->busy();
}

void ImGuiLayer::render(int drawableWidth, int drawableHeight) {
    ContextScope scope(context_);
    if (fontScale_ != scale_) {
        buildFonts();
        // The renderer holds the font texture: it is made again with it.
        delete renderer_;
        renderer_ = nullptr;
    }
    if (!renderer_)
        renderer_ = new ImGuiGlesRenderer();
    ImGui_ImplSDL2_NewFrame();
    // The interface is laid out on a display the scale times smaller than
    // the window and drawn back over all of it: every size grows with it.
    ImGuiIO& io = ImGui::GetIO();
    const InterfaceScale scale{scale_};
    io.DisplaySize = ImVec2(scale.toInterface(io.DisplaySize.x), scale.toInterface(io.DisplaySize.y));
    io.DisplayFramebufferScale = ImVec2(scale.toWindow(io.DisplayFramebufferScale.x),
                                        scale.toWindow(io.DisplayFramebufferScale.y));
    if (pointerKnown_)
        io.MousePos = pointerInside_ || ImGui::IsAnyMouseDown() ? ImVec2(pointerX_, pointerY_)
                                                                : ImVec2(-FLT_MAX, -FLT_MAX);
    if (ImGui::IsMousePosValid(&io.MousePos))
        io.MousePos = ImVec2(scale.toInterface(io.MousePos.x), scale.toInterface(io.MousePos.y));
    UiProbe::setScale(scale_);
    ImGui::NewFrame();
    // The window tests read every text drawn: ImGui's log gathers what each
    // window draws and hands it over, as to the clipboard, when the window
    // ends (see gatherTexts).
    std::string drawnTexts;
    const auto clipboardFn = io.SetClipboardTextFn;
    void* clipboardData = io.ClipboardUserData;
    if (UiProbe::enabled()) {
        io.SetClipboardTextFn = [](void* texts, const char* text) {
            static_cast<std::string*>(texts)->append(text).append("\n");
        };
        io.ClipboardUserData = &drawnTexts;
    }
    build();
    if (UiProbe::enabled()) {
        ImGui::LogFinish();
        io.SetClipboardTextFn = clipboardFn;
        io.ClipboardUserData = clipboardData;
        UiProbe::texts(drawnTexts);
    }
    UiProbe::endFrame();
    ImGui::Render();
    wantsPointer_ = io.WantCaptureMouse;
    wantsKeyboard_ = io.WantCaptureKeyboard;
    renderer_->draw(ImGui::GetDrawData(), drawableWidth, drawableHeight);
}

void ImGuiLayer::runPending() {
    std::vector<std::function<void()>> pending;
    pending.swap(pending_);
    for (auto& action : pending)
        action();
    controls::runLater();
    if (model_.screens)
        model_.screens->commit();
}

void ImGuiLayer::build() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (closePopups_) {
        ImGui::ClosePopupsExceptModals();
        closePopups_ = false;
    }
    // The screen in front fills the window.
    if (model_.screens && !model_.screens->empty()) {
        auto screen = model_.screens->top();
        backdrop(display.x, display.y);
        gatherTexts();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(display);
        ImGui::Begin(screen->title().c_str(), nullptr,
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoCollapse);
        UiProbe::rect("screen:" + screen->title(), 0, 0, display.x, display.y);
        UiProbe::rect("title:" + screen->title(), 0, 0, display.x, ImGui::GetFrameHeight());
        if (ImGui::Button(model_.backLabel.c_str()))
            model_.screens->pop();
        UiProbe::item(model_.backLabel);
        ImGui::Separator();
        screen->draw();
        ImGui::End();
    }
    if (!(model_.screens && !model_.screens->empty())) {
        drawPanoramaHint(display, model_.panoramaHint ? model_.panoramaHint() : std::string(),
                         1.0f / 3.0f, "hint:panorama");
        // Low, over the ground: the sky and the label band stay in sight.
        const std::string why = model_.labelsHint ? model_.labelsHint() : std::string();
        drawPanoramaHint(display, why, 0.8f, "hint:nolabels:" + why);
    }
    // The side menu from the left; the screens opened from it cover it
    // until they are closed.
    if (model_.sidePanel && model_.sidePanel->isOpen() &&
        !(model_.screens && !model_.screens->empty())) {
        backdrop(model_.sidePanel->width(), display.y);
        gatherTexts();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(model_.sidePanel->width(), display.y));
        ImGui::Begin(model_.menuTitle.c_str(), nullptr,
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoCollapse);
        UiProbe::rect("panel:menu", 0, 0, model_.sidePanel->width(), display.y);
        UiProbe::rect("title:" + model_.menuTitle, 0, 0, model_.sidePanel->width(), ImGui::GetFrameHeight());
        if (model_.drawSidePanel)
            model_.drawSidePanel();
        if (model_.drawSidePanel && !model_.sidePanel->entries.empty())
            ImGui::Separator();
        for (std::size_t i = 0; i < model_.sidePanel->entries.size(); ++i) {
            if (ImGui::Selectable(model_.sidePanel->entries[i].title.c_str()))
                pending_.push_back([panel = model_.sidePanel, i] { panel->activate(i); });
            UiProbe::item("menu:" + model_.sidePanel->entries[i].title);
        }
        ImGui::End();
    }
    gatherTexts();
    controls::ProgressAlert::drawPresented();
    gatherTexts();
    drawAlert(display);
    // Toasts at the bottom centre.
    if (model_.toasts) {
        float y = display.y - 40.0f;
        if (!(model_.screens && !model_.screens->empty()) && model_.viewpointLabelTop)
            if (const auto top = model_.viewpointLabelTop())
                y = std::min(y, InterfaceScale{scale_}.toInterface(*top) - 8.0f);
        int index = 0;
        bool unshownToast = false;
        for (const std::string& text : model_.toasts->visible()) {
            ImGui::SetNextWindowPos(ImVec2(display.x / 2, y), ImGuiCond_Always,
                                    ImVec2(0.5f, 1.0f));
            ImGui::SetNextWindowBgAlpha(0.8f);
            const std::string name = "##toast" + std::to_string(index++);
            gatherTexts();
            ImGui::Begin(name.c_str(), nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing);
            // Broken into lines within the window, however long it is.
            ImGui::BeginGroup();
            for (const std::string& line : toastlayout::lines(text, toastlayout::textWidth(display.x)))
                ImGui::TextUnformatted(line.c_str());
            ImGui::EndGroup();
            UiProbe::item("toast:" + text);
            // A new toast window sizes itself unseen in its first frame.
            unshownToast = unshownToast || ImGui::GetCurrentWindowRead()->Hidden;
            y -= ImGui::GetWindowHeight() + 8.0f;
            ImGui::End();
        }
        // A toast's time runs from a frame that really showed it; until then
        // the window keeps drawing (busy), or an idle window would sleep
        // through the whole of a toast it never showed.
        toastUnshown_ = unshownToast;
        if (!unshownToast)
            for (const std::string& text : model_.toasts->drawn(Toasts::Clock::now()))
                UiProbe::told(text);
    }
}

void ImGuiLayer::drawPanoramaHint(const ImVec2& display, const std::string& text, float height,
                                  const std::string& probeName) {
    if (text.empty())
        return;
    ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y * height), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.85f);
    gatherTexts();
    // Behind the menu and the alerts: it takes no input and never comes to the front.
    ImGui::Begin(("##" + probeName).c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushTextWrapPos(display.x * 0.6f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    UiProbe::item(probeName);
    ImGui::End();
}

void ImGuiLayer::gatherTexts() {
    // Logging ends with each window: it starts again before the next (depth
    // 0: it opens nothing that is closed).
    if (UiProbe::enabled())
        ImGui::LogToClipboard(0);
}

void ImGuiLayer::backdrop(float width, float height) {
    // Under a screen or the menu, in its background colour: at a scale
    // that puts their edges between pixels, the anti-aliased seams of
    // their title and body and the last pixels that their whole-point
    // sizes leave would let the panorama show through.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(width, height),
                                                  ImGui::GetColorU32(ImGuiCol_WindowBg));
}

void ImGuiLayer::drawAlert(const ImVec2& display) {
    // The alert in front, centred and modal: what lies under it takes no
    // clicks while it is up.
    ShellAlert* alert = model_.alerts ? model_.alerts->front() : nullptr;
    if (!alert && !alertOpen_)
        return;
    if (alert && !ImGui::IsPopupOpen("##alert"))
        ImGui::OpenPopup("##alert");
    ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(280, 0), ImVec2(display.x * 0.8f, display.y));
    if (!ImGui::BeginPopupModal("##alert", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                    ImGuiWindowFlags_NoMove)) {
        alertOpen_ = false;
        return;
    }
    alertOpen_ = true;
    if (!alert) {
        // The last alert went after the frame before.
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        alertOpen_ = false;
        return;
    }
    ImGui::TextUnformatted(alert->title.c_str());
    if (!alert->message.empty()) {
        ImGui::Spacing();
        ImGui::PushTextWrapPos(display.x * 0.6f);
        ImGui::TextUnformatted(alert->message.c_str());
        ImGui::PopTextWrapPos();
    }
    if (alert->textField) {
        controls::textField("##field", "", *alert->textField);
        UiProbe::item("alert:field");
    }
    ImGui::Spacing();
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < alert->actions.size(); ++i) {
        if (i > 0)
            ImGui::SameLine();
        const controls::ButtonColours look =
            controls::alertButtonColours(alert->actions[i].style, controls::darkLook());
        ImGui::PushStyleColor(ImGuiCol_Button, look.fill);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, look.hovered);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, look.pressed);
        ImGui::PushStyleColor(ImGuiCol_Text, look.text);
        if (ImGui::Button(alert->actions[i].title.c_str()))
            chosen = i;
        UiProbe::item("alert:" + alert->actions[i].title);
        ImGui::PopStyleColor(4);
    }
    if (alert->actions.empty()) {
        if (ImGui::Button(model_.okLabel.c_str()))
            chosen = 0;
        UiProbe::item("alert:" + model_.okLabel);
    }
    ImGui::EndPopup();
    AlertCenter* alerts = model_.alerts;
    if (chosen)
        pending_.push_back([alerts, index = *chosen] { alerts->choose(index); });
}
