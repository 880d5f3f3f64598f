#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/EngineComponents.h"

class Main;
class UiAlertDialog;
class UiViewController;

/// One hint dialog: localization keys of its title and text, and its icon sprite.
struct HintRecord {
    std::string titleKey;
    std::string textKey;
    std::string iconName;
};

/// Decides when the shell's hint page may be offered: a while after the live
/// screen loaded a viewpoint, only while the live screen is active and the
/// camera is off, and at most once every 15 minutes ("display hint"). The
/// delayed check is armed by the live controller, advanced every frame and
/// disarmed when the application pauses.
class HintController final : public HintControllerInterface {
public:
    static constexpr double kRepeatSeconds = 900;

    /// What the check asks of the engine, and where the command goes.
    struct Engine {
        std::function<bool()> liveActive;
        std::function<bool()> cameraCapturing;
        std::function<bool()> demoMode;
        std::function<void(const std::string&)> pushCommand;
        /// Monotonic seconds; the steady clock when empty.
        std::function<double()> now;
        /// The active screen's widget tree, which presents dialogs; null
        /// (or empty) before any screen exists.
        std::function<UiViewController*()> activeView;
    };

    explicit HintController(Engine engine);
    /// Over the engine root: its live screen, camera controller and queue.
    static Engine engineOf(Main& main);

    /// Arms the delayed check; re-arming restarts the wait.
    void arm(float seconds);
    void disarm() { armed_ = false; }
    bool armed() const noexcept { return armed_; }
    /// Advances the delay; the check runs once when the delay is exceeded.
    void update(double seconds) override;
    /// The application pauses: the pending check is cancelled.
    void hideHint() override { disarm(); }
    void checkHint();
    /// Presents a hint dialog on the active screen: the localized texts, the
    /// icon, one "close" button; a tap outside closes it. Without an active
    /// screen nothing happens and null comes back.
    std::shared_ptr<UiAlertDialog> showHintDialog(const HintRecord& hint);

private:
    double now() const;

    Engine engine_;
    bool armed_ = false;
    double elapsed_ = 0;
    double delay_ = 0;
    bool shownOnce_ = false;
    double lastShown_ = 0;
};
