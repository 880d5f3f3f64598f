/*
 * Collects what goes through spdlog's default logger by putting a logger with an in-memory sink in
 * its place. Each logged message becomes a level and text pair in the sink's deque, and the public
 * readers work on a snapshot that entries() copies under the lock. The destructor reinstates the
 * earlier logger, so nested captures must end in reverse order.
 */
#include "testsupport/LogCapture.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <deque>
#include <mutex>

struct LogCapture::Sink final : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& message) override {
        // The base class already serialises writers with its own mutex; this one also keeps out
        // entries(), which reads from outside the sink.
        std::lock_guard lock(entriesMutex);
        entries.emplace_back(message.level, std::string(message.payload.data(), message.payload.size()));
        if (entries.size() > 100000)
            entries.pop_front();
    }
    void flush_() override {}
    mutable std::mutex entriesMutex;
    std::deque<Entry> entries;
};

LogCapture::LogCapture() : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    // At spdlog's default level, info, debug and trace messages would be dropped before they
    // reached the sink.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() { spdlog::set_default_logger(previous_); }

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    for (const auto& [level, message] : entries())
        out.push_back(std::string("[") + spdlog::level::to_short_c_str(level) + "] " + message);
    return out;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> out;
    for (const auto& entry : entries())
        out.push_back(entry.second);
    return out;
}

int LogCapture::count(const std::string& text) const {
    int n = 0;
    // Searches the prefixed lines, so "[W]" counts warnings; the overload with a level sees bare
    // texts only.
    for (const auto& line : lines())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

int LogCapture::count(const std::string& text, spdlog::level::level_enum level) const {
    int n = 0;
    for (const auto& [lineLevel, message] : entries())
        n += lineLevel == level && message.find(text) != std::string::npos ? 1 : 0;
    return n;
}

std::string LogCapture::find(const std::string& text) const {
    for (const auto& entry : entries())
        if (entry.second.find(text) != std::string::npos)
            return entry.second;
    return {};
}

std::vector<LogCapture::Entry> LogCapture::entries() const {
    std::lock_guard lock(sink_->entriesMutex);
    return {sink_->entries.begin(), sink_->entries.end()};
}
