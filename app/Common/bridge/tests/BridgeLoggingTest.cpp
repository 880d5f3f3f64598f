/*
 * Checks the bridge's static logging functions by what they leave on disk and in spdlog. The tests
 * call setup_logging with a path or an empty string, log through the bridge, and flush before they
 * read a file, since lines may still sit in a buffer. The logger is spdlog's default one, shared
 * by the whole process, so the fixture replaces it after each test.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "BridgeTestSupport.h"
#include "app/Common/bridge/MainController_Bridge.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Restores a logger to standard error after each test, so the other tests
/// keep a quiet standard output.
class BridgeLogging : public ::testing::Test {
protected:
    void TearDown() override {
        MainController_Bridge::setup_logging("");
        spdlog::set_level(spdlog::level::warn);
    }
};

}  // namespace

TEST_F(BridgeLogging, ShellTextIsLoggedVerbatimInTheFile) {
    const std::string dir = bridgetest::scratch("log-verbatim");
    const std::string path = dir + "/orvanta.log";
    MainController_Bridge::setup_logging(path);
    // The text mixes format fields, printf marks and doubled braces. Used as a format string it
    // would fail or change: {{kept}}, for one, would come out as {kept}.
    MainController_Bridge::log_info("app: {} {0} {:>10} %s %n braces {{kept}}");
    MainController_Bridge::log_error("app: error {}");
    MainController_Bridge::log_warn("app: warn");
    MainController_Bridge::log_debug("app: debug");
    MainController_Bridge::flush_loggers();
    const std::string text = readFile(path);
    EXPECT_NE(text.find("app: {} {0} {:>10} %s %n braces {{kept}}"), std::string::npos) << text;
    const std::regex line(R"(^\[\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[([DIWE])\] app: )");
    std::istringstream lines(text);
    std::string levels;
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(l, m, line)) << l;
        levels += m[1].str();
    }
    // One letter per line in the order of the calls, so a filtered debug line or an extra line
    // would show here too.
    EXPECT_EQ(levels, "IEWD");
}

TEST_F(BridgeLogging, AnEmptyPathWritesNoFile) {
    const std::string dir = bridgetest::scratch("log-none");
    // A log file opened under a relative name would land in this empty folder and be noticed.
    std::filesystem::current_path(dir);
    MainController_Bridge::setup_logging("");
    MainController_Bridge::log_info("app: console only");
    MainController_Bridge::flush_loggers();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A log file that cannot be opened falls back to the console instead of
// ending the program.
TEST_F(BridgeLogging, AFileThatCannotBeOpenedFallsBackToTheConsole) {
    const std::string dir = bridgetest::scratch("log-fallback");
    // Below a plain file: no folder can be made there.
    std::ofstream(dir + "/plainfile") << "x";
    const std::string path = dir + "/plainfile/orvanta.log";
    EXPECT_NO_THROW(MainController_Bridge::setup_logging(path));
    EXPECT_NO_THROW(MainController_Bridge::log_info("app: still logging"));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(spdlog::default_logger());
    // Only the console sink is left; with a file there are two, as the rotation test expects.
    EXPECT_EQ(spdlog::default_logger()->sinks().size(), 1u);
}

TEST_F(BridgeLogging, TheFileRotatesBySize) {
    const std::string dir = bridgetest::scratch("log-rotate");
    const std::string path = dir + "/orvanta.log";
    MainController_Bridge::setup_logging(path);
    // Keep the console quiet while the file fills: the file sink alone.
    auto sinks = spdlog::default_logger()->sinks();
    ASSERT_EQ(sinks.size(), 2u);
    // The console sink comes first and the file sink second. The vector is a copy, but its
    // pointers lead to the live sinks.
    sinks.front()->set_level(spdlog::level::off);
    const std::string payload(1000, 'x');
    // Each line takes 28 characters of prefix, 1000 of payload and a newline: 6000 × 1029 =
    // 6,174,000 bytes. That passes the limit of 5,242,880 once but not twice, hence one rotated
    // file.
    for (int i = 0; i < 6000; ++i)  // about 6 MB
        MainController_Bridge::log_debug(payload);
    MainController_Bridge::flush_loggers();
    ASSERT_TRUE(std::filesystem::exists(dir + "/orvanta.1.log"));
    EXPECT_LE(std::filesystem::file_size(dir + "/orvanta.1.log"), 5242880u);
    EXPECT_GT(std::filesystem::file_size(dir + "/orvanta.1.log"), 5242880u - 2000u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/orvanta.2.log"));
}
