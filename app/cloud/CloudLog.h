#pragma once

#include <functional>
#include <string>

/// The account code's log lines: "app: " and the text, written verbatim
/// (never as a format) through the engine's default logger. Passwords and
/// session tokens never reach these lines.
namespace cloudlog {

enum class Level { Debug, Info, Error };

void debug(const std::string& text);
void info(const std::string& text);
void error(const std::string& text);

/// Lets a test see every line (with the prefix); empty to stop.
void setObserver(std::function<void(Level, const std::string&)> observer);

}  // namespace cloudlog
