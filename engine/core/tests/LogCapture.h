#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// Routes the default logger into memory for the lifetime of the object, so
/// a test can look at what was logged. `lines` carry the level letter in
/// front ("[D] main: pause"); `messages` are the bare texts. The oldest lines
/// go once there are more than 100,000.
class LogCapture {
public:
    LogCapture() : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>()) {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& [level, message] : entries())
            out.push_back(std::string("[") + spdlog::level::to_short_c_str(level) + "] " + message);
        return out;
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& entry : entries())
            out.push_back(entry.second);
        return out;
    }

    /// Number of lines (with their level letter) that contain the text.
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& line : lines())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    /// Number of messages of that level that contain the text.
    int count(const std::string& text, spdlog::level::level_enum level) const {
        int n = 0;
        for (const auto& [lineLevel, message] : entries())
            n += lineLevel == level && message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    bool contains(const std::string& text) const { return count(text) > 0; }

    /// The first message that contains the text, else empty.
    std::string find(const std::string& text) const {
        for (const auto& entry : entries())
            if (entry.second.find(text) != std::string::npos)
                return entry.second;
        return {};
    }

private:
    using Entry = std::pair<spdlog::level::level_enum, std::string>;

    struct Sink final : spdlog::sinks::base_sink<std::mutex> {
        void sink_it_(const spdlog::details::log_msg& message) override {
            std::lock_guard lock(entriesMutex);
            entries.emplace_back(message.level, std::string(message.payload.data(), message.payload.size()));
            if (entries.size() > 100000)
                entries.pop_front();
        }
        void flush_() override {}
        mutable std::mutex entriesMutex;
        std::deque<Entry> entries;
    };

    std::vector<Entry> entries() const {
        std::lock_guard lock(sink_->entriesMutex);
        return {sink_->entries.begin(), sink_->entries.end()};
    }

    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<Sink> sink_;
};
