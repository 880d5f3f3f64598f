#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ScreenLook.h"
#include "shell/ScreenFramework.h"
#include "screens/WaitingControls.h"

/// The shared look of the screens: button styles in the accent colour, the
/// text field with an icon at its left, the progress alert and the loading
/// button. Every screen draws its buttons through these.
namespace controls {

/// Runs `action` after the frame (the window's loop calls `runLater`):
/// a control's action may call into the engine, which must not happen
/// while the engine's frame is being drawn.
void later(std::function<void()> action);
/// Runs the actions the last frame's controls asked for.
void runLater();

/// The accent colour of lines, rings, borders and bars.
inline const ImVec4& kAccent = kAccentColour;

enum class ButtonStyle { Primary, Text, Destructive, Bordered, Dark, Light };

/// Whether the screens are drawn in the dark look (their background is dark).
bool darkLook();
/// The colours of the look the screens are drawn in.
const ScreenPalette& palette();
/// The background colour of the bordered style, in the light or the dark look.
ImVec4 borderedBackground(bool dark);

/// The colours of a button look in the light or the dark look: its fill
/// when still, hovered and held, and its text.
struct ButtonColours {
    ImVec4 fill, hovered, pressed, text;
};
ButtonColours buttonColours(ButtonStyle style, bool dark);
/// The colours of an alert's button of the style.
ButtonColours alertButtonColours(ShellAlert::Style style, bool dark);

/// A button in one of the shared looks (the label may carry "##id"); a
/// disabled one is drawn dimmed and takes no clicks.
bool button(const std::string& label, ButtonStyle style, ImVec2 size = ImVec2(0, 0),
            bool enabled = true);

/// The bordered look of a control drawn while it lives: border width 1
/// in the accent colour, corner radius 6. It combines with any button
/// style and suits text fields as well.
class Border {
public:
    Border();
    ~Border();
    Border(const Border&) = delete;
    Border& operator=(const Border&) = delete;
};

/// A text field over a string with a small icon text at its left, moved
/// right by `leftPadding`; the icon and the hint take `colour`. The field
/// takes the clipboard (Ctrl+V, Ctrl+C) and answers whether the text changed.
struct IconTextField {
    /// The magnifier of a search field (drawn, as the text font has no such glyph).
    static constexpr const char* kSearchImage = "search";
    std::string leftImage;  ///< `kSearchImage` or a short glyph text; empty: no icon
    float leftPadding = 0;
    /// None: the look's secondary text colour.
    std::optional<ImVec4> colour;
    bool draw(const char* id, const std::string& hint, std::string& text, ImGuiInputTextFlags flags = 0,
              float width = -1) const;
};

/// The one text field of the screens: over a string that grows with the
/// text (no length cap, never a cut inside a character); true when it
/// changed (with ImGuiInputTextFlags_EnterReturnsTrue: when Enter was pressed).
bool textField(const char* id, const std::string& hint, std::string& text,
               ImGuiInputTextFlags flags = 0, float width = -1);
/// The same field over several lines, in a box of `size`.
bool textBox(const char* id, std::string& text, ImVec2 size, ImGuiInputTextFlags flags = 0);

/// Text after the item before it on the same line when it fits there, on
/// the next line otherwise (a small window cuts nothing off).
void textAfter(const std::string& text);

/// A progress alert shown over everything while presented.
class ProgressAlert : public std::enable_shared_from_this<ProgressAlert> {
public:
    explicit ProgressAlert(ProgressAlertModel model) : model_(std::move(model)) {}
    ProgressAlertModel& model() { return model_; }
    void present();
    /// Closes it; `completion` runs once it is gone.
    void dismiss(std::function<void()> completion = {});
    bool presented() const;
    /// Draws the presented alerts (the window's overlay calls it each frame).
    static void drawPresented();
    static bool anyPresented();

private:
    ProgressAlertModel model_;
};

/// Draws a loading button: its title, or a spinner while loading (it stays
/// clickable, as the request it started may be repeated).
bool loadingButton(const char* id, const LoadingButtonState& state, ButtonStyle style,
                   ImVec2 size = ImVec2(0, 0));
/// The same for a title and a loading flag kept elsewhere; a disabled
/// button (not a loading one) takes no clicks.
bool loadingButton(const std::string& title, const char* id, bool loading, ButtonStyle style,
                   ImVec2 size = ImVec2(0, 0), bool enabled = true);

}  // namespace controls
