#pragma once

// Helpers shared by the ui tests: running a reference command, a log capture.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uitest {

/// Output of a shell command, or nullopt-like empty with ok=false.
struct CommandResult {
    bool ok = false;
    std::string output;
};

inline CommandResult run(const std::string& command) {
    CommandResult result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        result.output.append(buffer, n);
    result.ok = pclose(pipe.release()) == 0;
    return result;
}

inline bool haveCommand(const std::string& name) {
    return run("command -v " + name + " >/dev/null 2>&1").ok;
}

/// Debian's interpreter (it has scipy); a shim earlier on PATH may not.
inline std::string python() {
    return run("test -x /usr/bin/python3").ok ? "/usr/bin/python3" : "python3";
}

/// Collects log lines (with their level) while alive.
class LogCapture {
public:
    LogCapture() {
        previous_ = spdlog::default_logger();
        sink_ = std::make_shared<Sink>();
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }

    int count(const std::string& part, int level = -1) const {
        std::lock_guard<std::mutex> lock(sink_->mutex);
        int n = 0;
        for (const auto& [lvl, line] : sink_->lines)
            n += line.find(part) != std::string::npos && (level < 0 || lvl == level) ? 1 : 0;
        return n;
    }
    std::string find(const std::string& part) const {
        std::lock_guard<std::mutex> lock(sink_->mutex);
        for (const auto& [lvl, line] : sink_->lines)
            if (line.find(part) != std::string::npos)
                return line;
        return {};
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::mutex mutex;
        std::vector<std::pair<int, std::string>> lines;
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(int(msg.level), std::string(msg.payload.data(), msg.payload.size()));
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace uitest
