#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// A question or message over the panorama: title, message, buttons in the
/// order given, optionally a text field (its text goes to the handlers).
struct ShellAlert {
    enum class Style { Normal, Preferred, Cancel, Destructive };
    struct Action {
        std::string title;
        Style style = Style::Normal;
        std::function<void(const std::string& fieldText)> handler;
    };
    std::string title;
    std::string message;
    std::vector<Action> actions;
    std::optional<std::string> textField;
};

/// The alerts waiting to be shown: the first is in front; choosing one of
/// its buttons closes it first and then runs the button's handler, so a
/// handler may show the next alert. Escape picks the cancel button, else
/// the last button that only closes the alert; Enter the preferred one.
class AlertCenter {
public:
    void present(ShellAlert alert);
    const ShellAlert* front() const { return alerts_.empty() ? nullptr : &alerts_.front(); }
    ShellAlert* front() { return alerts_.empty() ? nullptr : &alerts_.front(); }
    std::size_t size() const { return alerts_.size(); }
    /// The first waiting alert `which` picks (to change it while it waits or
    /// shows); null when none does.
    ShellAlert* find(const std::function<bool(const ShellAlert&)>& which);
    /// Takes the first alert `which` picks away without running any of its
    /// buttons (what it asked is answered otherwise); false when none does.
    bool dismiss(const std::function<bool(const ShellAlert&)>& which);
    /// Runs the button `index` of the front alert; false without one.
    bool choose(std::size_t index);
    bool cancel();
    bool confirm();

private:
    std::deque<ShellAlert> alerts_;
};

/// Short messages that fade after a while ("Copied to the clipboard"). A
/// toast's time runs from the first frame that shows it, so a slow or busy
/// window still shows it for its whole time.
class Toasts {
public:
    using Clock = std::chrono::steady_clock;
    void show(std::string text, Clock::time_point now,
              std::chrono::milliseconds duration = std::chrono::milliseconds(2500));
    /// A frame showing the visible toasts was drawn at `now`: the time of
    /// those not shown before starts. Answers their texts (each toast once).
    std::vector<std::string> drawn(Clock::time_point now);
    /// Drops the expired ones; answers whether any is left.
    bool update(Clock::time_point now);
    std::vector<std::string> visible() const;
    /// When the next shown one expires (the window must wake then), if any.
    std::optional<Clock::time_point> nextExpiry() const;

private:
    struct Toast {
        std::string text;
        std::chrono::milliseconds duration;
        /// Set by the first frame that shows it.
        std::optional<Clock::time_point> until;
    };
    std::vector<Toast> toasts_;
};

/// One screen of the application over the panorama. Screens keep their
/// logic in plain members; `draw` (the ImGui layer) only shows them.
class Screen {
public:
    /// Keys a screen may take before the interface sees them (a key pressed
    /// and released between two frames would be missed otherwise).
    enum class Key { Up, Down, Enter };

    virtual ~Screen() = default;
    virtual std::string title() const = 0;
    virtual void draw() {}
    /// A key for the screen (lists move their selection and act on Enter);
    /// false when the screen does not take it.
    virtual bool key(Key) { return false; }
    /// Enter: runs the screen's preferred action (a sheet's Save); false
    /// when the screen has none.
    virtual bool confirm() { return false; }
    /// Whether the screen shows something that changes without an event (a
    /// spinner, a progress bar, pictures still loading): the window keeps
    /// drawing while it is, and sleeps otherwise.
    virtual bool busy() const { return false; }
};

/// The screens in front of the panorama, last on top. A pop asked for while
/// a screen draws (by its own close button) takes effect at the end of the
/// frame; its "after the pop" action then runs with the screen below on top.
class ScreenStack {
public:
    void push(std::shared_ptr<Screen> screen);
    void pop(std::function<void()> afterPop = {});
    /// A pop that leads back to the panorama (a photo or a place opens):
    /// when it leaves no screen, `onPanorama` runs before the action.
    void popToPanorama(std::function<void()> afterPop = {});
    void popAll();
    /// Applies the pops asked for and runs their actions.
    void commit();
    std::shared_ptr<Screen> top() const;
    std::size_t size() const { return screens_.size(); }
    bool empty() const { return screens_.empty(); }
    /// The screens left once the pops asked for are applied (a key that
    /// arrives before the end of the frame acts on what it will see).
    std::size_t sizeAfterPops() const;
    /// The window closes its menu here, so the panorama is seen in full.
    std::function<void()> onPanorama;

private:
    struct PendingPop {
        std::function<void()> action;
        bool toPanorama = false;
    };
    std::vector<std::shared_ptr<Screen>> screens_;
    std::vector<PendingPop> pendingPops_;
    bool popAllPending_ = false;
};

/// The side panel (the menu) that opens from the left over the panorama.
class SidePanel {
public:
    struct Entry {
        std::string title;
        std::function<void()> action;
    };
    void open() { open_ = true; }
    void close() { open_ = false; }
    void toggle() { open_ = !open_; }
    bool isOpen() const { return open_; }
    /// 300 points plus the left inset.
    float width(float leftInset = 0) const { return 300.0f + leftInset; }
    std::vector<Entry> entries;
    /// Closes the panel and then runs the entry's action.
    bool activate(std::size_t index);

private:
    bool open_ = false;
};

/// The desktop clipboard; the window layer supplies it.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual bool setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
};
