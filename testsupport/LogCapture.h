#pragma once

#include <spdlog/common.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace spdlog {
class logger;
}

/// Routes the default logger into memory for the lifetime of the object, so
/// a test can look at what was logged. `lines` carry the level letter in
/// front ("[D] main: pause"); `messages` are the bare texts. The oldest lines
/// go once there are more than 100,000.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    std::vector<std::string> messages() const;

    /// Number of lines (with their level letter) that contain the text.
    int count(const std::string& text) const;

    /// Number of messages of that level that contain the text.
    int count(const std::string& text, spdlog::level::level_enum level) const;

    bool contains(const std::string& text) const { return count(text) > 0; }

    /// The first message that contains the text, else empty.
    std::string find(const std::string& text) const;

private:
    using Entry = std::pair<spdlog::level::level_enum, std::string>;
    struct Sink;

    std::vector<Entry> entries() const;

    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<Sink> sink_;
};
