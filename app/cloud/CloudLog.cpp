/*
 * Prefixes each line, sends it to spdlog at its level, then to the observer if one is set.
 */
#include "cloud/CloudLog.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace cloudlog {
namespace {

// Guards `observer` against a change while write calls it.
std::mutex observerMutex;
std::function<void(Level, const std::string&)> observer;

void write(Level level, const std::string& text) {
    const std::string line = "app: " + text;
    switch (level) {
    case Level::Debug: spdlog::debug("{}", line); break;
    case Level::Info: spdlog::info("{}", line); break;
    case Level::Error: spdlog::error("{}", line); break;
    }
    // Held during the call too: an observer that logs or calls setObserver would lock this
    // non-recursive mutex twice.
    std::lock_guard lock(observerMutex);
    if (observer) {
        observer(level, line);
    }
}

}  // namespace

void debug(const std::string& text) { write(Level::Debug, text); }
void info(const std::string& text) { write(Level::Info, text); }
void error(const std::string& text) { write(Level::Error, text); }

void setObserver(std::function<void(Level, const std::string&)> newObserver) {
    std::lock_guard lock(observerMutex);
    observer = std::move(newObserver);
}

}  // namespace cloudlog
