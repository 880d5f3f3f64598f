/*
 * Checks LogCapture by logging through spdlog's global functions and reading the results back. One
 * test covers the readers and the return of the former logger, the other the size limit.
 */
#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

namespace {

TEST(LogCapture, KeepsLevelsAndTextsAndGivesTheLoggerBack) {
    const auto before = spdlog::default_logger();
    {
        LogCapture log;
        spdlog::debug("main: pause");
        spdlog::warn("tile 3/4/5 truncated");
        spdlog::warn("tile 3/4/6 truncated");

        EXPECT_EQ(log.lines(), (std::vector<std::string>{"[D] main: pause", "[W] tile 3/4/5 truncated",
                                                         "[W] tile 3/4/6 truncated"}));
        EXPECT_EQ(log.messages().front(), "main: pause");
        EXPECT_EQ(log.count("truncated"), 2);
        // Matches the level letter that lines() puts in front, which neither message text
        // contains.
        EXPECT_EQ(log.count("[W]"), 2);
        EXPECT_EQ(log.count("truncated", spdlog::level::warn), 2);
        EXPECT_EQ(log.count("truncated", spdlog::level::err), 0);
        EXPECT_TRUE(log.contains("pause"));
        EXPECT_FALSE(log.contains("resume"));
        EXPECT_EQ(log.find("3/4/6"), "tile 3/4/6 truncated");
        EXPECT_EQ(log.find("3/4/7"), "");
    }
    EXPECT_EQ(spdlog::default_logger(), before);
}

TEST(LogCapture, DropsTheOldestLinesPastItsLimit) {
    LogCapture log;
    for (int i = 0; i < 100002; ++i)
        spdlog::info("line {}", i);
    const auto messages = log.messages();
    // ASSERT ends the test here on a wrong size, so front() and back() never run on an empty
    // vector.
    ASSERT_EQ(messages.size(), 100000u);
    EXPECT_EQ(messages.front(), "line 2");
    EXPECT_EQ(messages.back(), "line 100001");
}

}  // namespace
