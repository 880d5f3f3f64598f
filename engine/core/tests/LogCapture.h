#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

/// Routes the default logger into a ring buffer for the lifetime of the
/// object, so a test can look at what was logged (with the level letter in
/// front: "[D] main: pause").
class LogCapture {
public:
    LogCapture() : previous_(spdlog::default_logger()) {
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
        sink_->set_pattern("[%L] %v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return sink_->last_formatted(); }

    /// Number of lines that contain the text.
    int count(const std::string& text) const {
        const auto all = lines();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }

    bool contains(const std::string& text) const { return count(text) > 0; }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};
