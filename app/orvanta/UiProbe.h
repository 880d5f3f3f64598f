#pragma once

#include <string>
#include <vector>

/// Where the interface drew its named controls, for the window tests: with
/// `orvanta --ui-probe FILE` every frame's rows, buttons and screen titles
/// are written there (JSON, window points), so a test clicks what is drawn
/// by its name instead of guessing places. Off (no cost) without the option.
/// The report also says when the loop went idle ("idle", "frames"), the
/// last settle marker it took ("marker") and whether it settled since
/// ("settled"), so a test waits until its input was handled and drawn
/// instead of waiting a fixed time.
class UiProbe {
public:
    struct Item {
        std::string name;
        float x = 0, y = 0, width = 0, height = 0;
    };

    /// Turns recording on (a file path) or off (empty).
    static void enable(std::string file);
    static bool enabled();
    /// Records the last ImGui item (call right after drawing it) by a name,
    /// unless its window is not shown in this frame.
    static void item(const std::string& name);
    /// Records a rectangle by a name (screen titles, panels), in ImGui's
    /// interface points.
    static void rect(const std::string& name, float x, float y, float width, float height);
    /// Records a rectangle given in window points (the engine's buttons).
    static void windowRect(const std::string& name, float x, float y, float width, float height);
    /// Records the texts the frame drew, a line each as the interface laid
    /// them out (reported as "texts", so a test reads what a person sees).
    static void texts(const std::string& lines);
    /// A toast was shown: the report keeps every one told so far ("told"),
    /// so a test reads what was said however briefly a slow window showed it.
    static void told(const std::string& text);
    /// The interface's scale (the text size setting): its items are laid
    /// out in points this many times smaller than the window's, and the
    /// report gives window points.
    static void setScale(float factor);
    /// Ends the frame: writes the file atomically when the items changed.
    static void endFrame();
    /// The loop took the settle marker `value` (see SettleMarker.h).
    static void marker(long long value);
    /// Ends a turn of the loop (`input`: it handled input): the report tells
    /// a marker taken in it, then "settled" once the loop went idle or drew
    /// a few turns without input after it; and when the loop is about to
    /// sleep (`idle`) it says so once per idle spell, with the frames drawn
    /// so far. Writing it draws nothing.
    static void turnEnded(bool idle, bool input, long long frames);
    /// The items of the frame being built (for tests of the probe itself).
    static const std::vector<Item>& current();
    /// The drawn texts of the frame being built, a line each.
    static const std::vector<std::string>& currentTexts();
};
