#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "shell/ShellUtilities.h"

class CommandEffects;
class Settings;
class UserDefaults;

/// Turns the engine's command texts into shell work. Each text is matched
/// against the command table (by equality or by prefix, in table order); a
/// text of a subject the shell knows whose verb it does not know is ignored
/// silently, anything else is logged as "unhandled command: " (each distinct
/// text once). `handle` answers true when the current frame must not be
/// drawn: the commands that hand new images to the engine or take its
/// rendered image. Those that need a frame act only with `inRender` set.
class CommandHandler {
public:
    using Clock = std::chrono::system_clock;

    CommandHandler(CommandEffects& effects, UserDefaults& defaults, Settings& settings,
                   std::function<Clock::time_point()> now = [] { return Clock::now(); });

    bool handle(const std::string& command, bool inRender);

    /// The answer of a "link lookup" request: opened only when it is a
    /// valid http or https address.
    void handleLinkLookupResponse(const std::optional<std::string>& text);

    /// Whether a text is an absolute http or https address without blanks
    /// or control characters (what the link look-up may open).
    static bool isWebAddress(const std::string& text);

    /// Whether the machine is on a network: the update question is asked
    /// only then (by default, a network interface other than loopback is up).
    std::function<bool()> networkConnected = [] { return isConnectedToNetwork(); };

private:
    void appResume();
    void showHintOrRating();
    void shareText(const std::string& extension, const std::string& text);
    void unhandled(const std::string& command);

    CommandEffects& effects_;
    UserDefaults& defaults_;
    Settings& settings_;
    std::function<Clock::time_point()> now_;
    std::set<std::string> logged_;
};
