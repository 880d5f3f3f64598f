/*
 * Provides the styled ImGui widgets the screens share: buttons, text inputs, a button with a
 * turning indicator, and progress alerts. A button's style and the dark or light look are turned
 * into a set of colours, which are pushed around the ImGui call and popped again. Two static lists
 * hold the shared state: the alerts now presented, which drawPresented() draws when called in a
 * frame, and actions put off with later(), which wait for runLater(). Neither list is locked, so
 * all calls belong on the UI thread.
 */
#include "ScreenControls.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "UiProbe.h"

namespace controls {
namespace {

const ImVec4 kWhite(1, 1, 1, 1);
const ImVec4 kBlack(0, 0, 0, 1);
const ImVec4 kGrey(0.8f, 0.8f, 0.8f, 1);

/// A hovered or pressed fill: lighter, or darker where the fill is near white.
ImVec4 shaded(ImVec4 colour, float amount) {
    // A sum above 2.4 means an average channel above 0.8, where lightening would hardly show.
    // White with 0.12 becomes 0.94 in each channel; black with the same amount becomes 0.12.
    if (colour.x + colour.y + colour.z > 2.4f)
        amount = -amount / 2;
    return ImVec4(std::clamp(colour.x + amount, 0.0f, 1.0f), std::clamp(colour.y + amount, 0.0f, 1.0f),
                  std::clamp(colour.z + amount, 0.0f, 1.0f), colour.w);
}

/// ImGui's resize callback: the field's buffer grows with the text.
int resizeCallback(ImGuiInputTextCallbackData* data) {
    // Resizing may move the string's storage, so ImGui must be given the new address or it would
    // go on writing to the old one. BufTextLen leaves out the terminator, for which std::string
    // keeps its own room.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// The list shares ownership, so an alert stays alive while presented even if its creator lets go
// of it. As a function static it is built on first use, whatever the order of static
// initialisation.
std::vector<std::shared_ptr<ProgressAlert>>& presentedAlerts() {
    static std::vector<std::shared_ptr<ProgressAlert>> alerts;
    return alerts;
}

std::vector<std::function<void()>>& laterActions() {
    static std::vector<std::function<void()>> actions;
    return actions;
}

}  // namespace

// Derived from the current window background, so there is no separate flag to keep in step with
// the style. The limit is an average channel of 0.5: (0.13, 0.13, 0.15) sums to 0.41 and is dark,
// white sums to 3 and is light.
bool darkLook() {
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return background.x + background.y + background.z < 1.5f;
}

const ScreenPalette& palette() { return screenPalette(darkLook()); }

ImVec4 borderedBackground(bool dark) {
    return dark ? ImVec4(0.13f, 0.13f, 0.15f, 1) : ImVec4(1, 1, 1, 1);
}

void later(std::function<void()> action) { laterActions().push_back(std::move(action)); }

// The list is swapped out before anything runs. An action that calls later() then adds to the
// emptied list, which waits for the next call, and does not disturb this loop.
void runLater() {
    std::vector<std::function<void()>> actions;
    actions.swap(laterActions());
    for (auto& action : actions)
        action();
}

ButtonColours buttonColours(ButtonStyle style, bool dark) {
    const ScreenPalette& look = screenPalette(dark);
    // Hover and press shades are derived from the resting fill; a negative amount darkens a fill
    // that is not near white.
    auto filled = [](ImVec4 background, ImVec4 foreground, float hover = 0.12f, float press = 0.2f) {
        return ButtonColours{background, shaded(background, hover), shaded(background, press), foreground};
    };
    // No fill at rest, only a faint white veil of 6% under the pointer and 12% when pressed.
    auto plain = [](ImVec4 foreground) {
        return ButtonColours{ImVec4(0, 0, 0, 0), ImVec4(1, 1, 1, 0.06f), ImVec4(1, 1, 1, 0.12f), foreground};
    };
    switch (style) {
    // White text on the accent's deep shade, darker still under the pointer.
    case ButtonStyle::Primary: return filled(look.primaryFill, kWhite, -0.05f, -0.1f);
    case ButtonStyle::Dark: return filled(kBlack, kWhite);
    case ButtonStyle::Light: return filled(kGrey, kBlack);
    case ButtonStyle::Text: return plain(look.accentText);
    case ButtonStyle::Destructive: return plain(look.destructiveText);
    case ButtonStyle::Bordered:
        // Over the background of the look: a pill filled dark in the light
        // look would read as the selected one.
        return filled(borderedBackground(dark), look.accentText, 0.08f, 0.12f);
    }
    // Reached only by a value outside the listed styles. Without a default case, compilers can
    // warn when a new style is not handled above.
    return plain(look.accentText);
}

ButtonColours alertButtonColours(ShellAlert::Style style, bool dark) {
    const ScreenPalette& look = screenPalette(dark);
    switch (style) {
    case ShellAlert::Style::Destructive: {
        // White on a deep red, deeper under the pointer.
        const ImVec4 red(0.72f, 0.09f, 0.14f, 1.0f);
        // The red sums to 0.95, so the negative amounts are taken as they are: its first channel
        // goes from 0.72 to 0.66 and 0.60, and the green one stops at 0 when pressed.
        return {red, shaded(red, -0.06f), shaded(red, -0.12f), kWhite};
    }
    case ShellAlert::Style::Preferred: return buttonColours(ButtonStyle::Primary, dark);
    default: return {look.button, look.buttonHovered, look.buttonPressed, look.text};
    }
}

bool button(const std::string& label, ButtonStyle style, ImVec2 size, bool enabled) {
    // Counted as they are pushed, so the pops match whichever style is drawn: 4 colours and no
    // variables, or 5 and 2 for Bordered. A mismatch would upset ImGui's style stacks for
    // everything drawn later.
    int colours = 0, vars = 0;
    auto push = [&](ImGuiCol slot, ImVec4 colour) {
        ImGui::PushStyleColor(slot, colour);
        ++colours;
    };
    const ButtonColours look = buttonColours(style, darkLook());
    push(ImGuiCol_Button, look.fill);
    push(ImGuiCol_ButtonHovered, look.hovered);
    push(ImGuiCol_ButtonActive, look.pressed);
    push(ImGuiCol_Text, look.text);
    if (style == ButtonStyle::Bordered) {
        // Border width 1 in the accent colour, corner radius 16.
        push(ImGuiCol_Border, kAccent);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 16.0f);
        vars = 2;
    }
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label.c_str(), size);
    ImGui::EndDisabled();
    ImGui::PopStyleVar(vars);
    ImGui::PopStyleColor(colours);
    return pressed && enabled;
}

// ImGui edits the string's own storage, where capacity() + 1 counts the terminator. The resize
// callback keeps the string's length in step and enlarges it when the text outgrows the buffer, so
// callers may not replace the callback or its user data. True on an edit, or on Enter if the flags
// ask for that.
bool textField(const char* id, const std::string& hint, std::string& text, ImGuiInputTextFlags flags,
               float width) {
    ImGui::SetNextItemWidth(width);
    return ImGui::InputTextWithHint(id, hint.c_str(), text.data(), text.capacity() + 1,
                                    flags | ImGuiInputTextFlags_CallbackResize, resizeCallback, &text);
}

// Continues the previous item's line when the text fits there. The width is measured after
// SameLine because only then does it count from the end of that item: with 50 pixels left, a text
// 80 wide moves to a new line.
void textAfter(const std::string& text) {
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < ImGui::CalcTextSize(text.c_str()).x)
        ImGui::NewLine();
    ImGui::TextUnformatted(text.c_str());
}

// The multi-line counterpart of textField(), with the same direct editing of the string and the
// same resize callback.
bool textBox(const char* id, std::string& text, ImVec2 size, ImGuiInputTextFlags flags) {
    return ImGui::InputTextMultiline(id, text.data(), text.capacity() + 1, size,
                                     flags | ImGuiInputTextFlags_CallbackResize, resizeCallback, &text);
}

bool IconTextField::draw(const char* id, const std::string& hint, std::string& text,
                         ImGuiInputTextFlags flags, float width) const {
    // One colour serves both the icon and the hint: the field's own if set, else the palette's
    // secondary text.
    const ImVec4 colour = this->colour.value_or(palette().secondaryText);
    if (!leftImage.empty()) {
        // An empty item makes the left padding; the zero spacing after it keeps ImGui's item gap
        // from being added.
        ImGui::Dummy(ImVec2(leftPadding, 0));
        ImGui::SameLine(0, 0);
        // One particular value selects a drawn magnifier; other values are shown as text.
        if (leftImage == kSearchImage) {
            // A ring and its handle in a square of the field's height.
            const float side = ImGui::GetFrameHeight();
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const ImU32 ink = ImGui::GetColorU32(colour);
            // With a side of 20 the ring is centred at 8.4 with radius 4.4, and the handle runs
            // diagonally from about 11.5 to 16. The factor 0.7 is close to 1/√2, so the handle
            // starts on the ring.
            const ImVec2 centre(at.x + side * 0.42f, at.y + side * 0.42f);
            const float radius = side * 0.22f;
            ImDrawList* draw = ImGui::GetWindowDrawList();
            draw->AddCircle(centre, radius, ink, 16, 2.0f);
            draw->AddLine(ImVec2(centre.x + radius * 0.7f, centre.y + radius * 0.7f),
                          ImVec2(at.x + side * 0.8f, at.y + side * 0.8f), ink, 2.5f);
            // Draw-list shapes take no room in the layout; this reserves their square so the field
            // starts beside it.
            ImGui::Dummy(ImVec2(side, side));
        } else {
            // Lowers the text to the baseline of the framed field that follows on the same line.
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(colour, "%s", leftImage.c_str());
        }
        ImGui::SameLine();
    }
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colour);  // the hint's colour
    const bool changed = textField(id, hint, text, flags, width);
    ImGui::PopStyleColor();
    return changed;
}

// Presenting twice has no further effect, so an alert is drawn once per frame. It must be owned by
// a shared_ptr, as shared_from_this() needs one.
void ProgressAlert::present() {
    if (!presented())
        presentedAlerts().push_back(shared_from_this());
}

bool ProgressAlert::presented() const {
    const auto& alerts = presentedAlerts();
    return std::any_of(alerts.begin(), alerts.end(),
                       [this](const auto& alert) { return alert.get() == this; });
}

// The completion runs even if the alert was not presented. Erasing may release the last reference
// to this object, so nothing after it touches a member; the completion is a parameter and
// survives.
void ProgressAlert::dismiss(std::function<void()> completion) {
    auto& alerts = presentedAlerts();
    alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                [this](const auto& alert) { return alert.get() == this; }),
                 alerts.end());
    if (completion)
        completion();
}

bool ProgressAlert::anyPresented() { return !presentedAlerts().empty(); }

void ProgressAlert::drawPresented() {
    // A copy: a cancel may dismiss the alert while it is drawn.
    const auto alerts = presentedAlerts();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    int index = 0;
    for (const auto& alert : alerts) {
        ProgressAlertModel& model = alert->model_;
        // The pivot of one half places the window's own centre on the display's centre, and
        // repeating it each frame follows a resized display.
        ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Always,
                                ImVec2(0.5f, 0.5f));
        // The width is fixed at 320; the 0 lets the height follow the content.
        ImGui::SetNextWindowSize(ImVec2(320, 0));
        const std::string name = "##progress" + std::to_string(index++);
        ImGui::Begin(name.c_str(), nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoMove);
        ImGui::TextUnformatted(model.title().c_str());
        UiProbe::item("progress:" + model.title());
        if (!model.message().empty())
            ImGui::TextWrapped("%s", model.message().c_str());
        ImGui::Dummy(ImVec2(0, 2));
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kAccent);
        // The empty overlay text suppresses the percentage ImGui would otherwise write on the bar.
        ImGui::ProgressBar(model.progress(), ImVec2(-1, 6), "");
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, model.bottomMargin()));
        for (const std::string& action : model.actions()) {
            // Each action leads to the same cancelPressed(), whatever its title. It is put off
            // until runLater(), and the captured shared pointer keeps the alert alive until then,
            // even if it is dismissed in between.
            if (button(action + "##progresscancel", ButtonStyle::Text, ImVec2(-1, 0)))
                later([alert] { alert->model_.cancelPressed(); });
            UiProbe::item("alert:" + action);
        }
        ImGui::End();
    }
}

bool loadingButton(const char* id, const LoadingButtonState& state, ButtonStyle style, ImVec2 size) {
    return loadingButton(state.title(), id, state.loading(), style, size);
}

bool loadingButton(const std::string& title, const char* id, bool loading, ButtonStyle style, ImVec2 size,
                   bool enabled) {
    // While loading the title gives way to the indicator; the button stays usable.
    const std::string label = (loading ? std::string() : title) + "##" + id;
    // No other item may come between this button and the rectangle queries below, which refer to
    // the last item drawn.
    const bool pressed = button(label, style, size, enabled);
    if (loading) {
        // A white arc turning in the middle of the button.
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
        // 30% of the height but at least 4 pixels: a height of 30 gives 9, a height of 10 gives 4
        // instead of 3.
        const float radius = std::max(4.0f, (max.y - min.y) * 0.3f);
        // The angle grows by 6 radians a second, about one turn per second. The arc spans 4.5
        // radians, some 258 degrees, and the gap left is what makes the turning visible.
        const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->PathArcTo(centre, radius, start, start + 4.5f, 24);
        draw->PathStroke(IM_COL32(255, 255, 255, 255), 0, 2.5f);
    }
    return pressed;
}

// Gives frames drawn during this object's lifetime an accent outline. ImGui's style stacks are
// last in, first out, so anything pushed after it must be popped before it goes out of scope.
Border::Border() {
    ImGui::PushStyleColor(ImGuiCol_Border, kAccent);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
}

Border::~Border() {
    // The counts must match the constructor's two variables and one colour.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

}  // namespace controls
