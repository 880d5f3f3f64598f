// The process-wide logger of the engine and the shell, and the directories
// the engine is told about.

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "app/Common/bridge/MainController_Bridge.h"
#include "core/AppPaths.h"
#include "core/MainApp.h"
#include "poi/LocalStorage.h"

namespace {

// 5 * 1024 * 1024 bytes, or 5 MiB per file. spdlog keeps the current file plus up to kLogFiles
// rotated ones, so the logs can take about 6 * 5 = 30 MiB.
constexpr std::size_t kLogFileBytes = 5242880;
constexpr std::size_t kLogFiles = 5;

void logText(spdlog::level::level_enum level, const std::string& text) {
    // The shell's text is the message itself, never a format string.
    spdlog::log(level, spdlog::string_view_t(text.data(), text.size()));
}

}  // namespace

void MainController_Bridge::setup_logging(const std::string& logFilePath) {
    std::vector<spdlog::sink_ptr> sinks;
    // The _mt sinks lock internally, which lets several threads log through the same logger.
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    // Kept until the new logger is in place, so that the failure is reported through it and in its
    // format.
    std::string fileError;
    if (!logFilePath.empty()) {
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                logFilePath, kLogFileBytes, kLogFiles, false));
        } catch (const spdlog::spdlog_ex& e) {
            // A log file that cannot be opened must not stop the program:
            // the console keeps the log.
            fileError = e.what();
        }
    }
    auto logger = std::make_shared<spdlog::logger>("", sinks.begin(), sinks.end());
    // The logger has to be registered before the level and the pattern are set, since those calls
    // apply to the loggers spdlog knows at that time.
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::debug);
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& each) {
        each->set_level(spdlog::level::debug);
    });
    // Two-digit year, month and day, local time with milliseconds, a one-letter level, then the
    // text.
    spdlog::set_pattern("[%C-%m-%d %H:%M:%S.%e] [%L] %v", spdlog::pattern_time_type::local);
    if (!fileError.empty())
        spdlog::error("logging: cannot open the log file, logging to the console only: {}",
                      fileError);
}

void MainController_Bridge::flush_loggers() {
    if (auto logger = spdlog::default_logger())
        logger->flush();
}

void MainController_Bridge::log_error(const std::string& text) {
    logText(spdlog::level::err, text);
}

void MainController_Bridge::log_warn(const std::string& text) {
    logText(spdlog::level::warn, text);
}

void MainController_Bridge::log_info(const std::string& text) {
    logText(spdlog::level::info, text);
}

void MainController_Bridge::log_debug(const std::string& text) {
    logText(spdlog::level::debug, text);
}

// Needs no engine root, so the directories can be set before one exists.
void MainController_Bridge::init_path_names(const std::string& appDir,
                                            const std::string& documentDir,
                                            const std::string& cacheDir) {
    AppPaths::set(appDir, documentDir, cacheDir);
}

std::vector<std::string> MainController_Bridge::paths_to_init() {
    return _mainCtrl()->requiredDirectories();
}

std::string MainController_Bridge::mark_filename() { return LocalStorage::databaseFileName(); }
