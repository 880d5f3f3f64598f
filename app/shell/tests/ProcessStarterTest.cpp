/*
 * Runs real programs through the process functions and checks their arguments, exit status, output
 * and detached start. The programs used, such as sh and printf, must be on the machine's path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "shell/ProcessStarter.h"
#include "testsupport/WaitUntil.h"

namespace fs = std::filesystem;

// Arguments reach the program as they are: no shell reads them.
TEST(ProcessStarter, ArgumentsAreNeverReadByAShell) {
    const std::string tricky = "a b; echo no $(id) `id` 'q' \"d\" *";
    EXPECT_EQ(process::output({"printf", "%s|%s", tricky, ""}), tricky + "|");
}

// A status exists only if the program exited by itself, so a kill, a missing program and an empty
// argument list give none. Output also needs status 0: "false" gives no value rather than an empty
// string. Newlines at the end are cut, inner ones stay.
TEST(ProcessStarter, ExitStatusAndOutputAsTheProgramEnds) {
    struct Case {
        std::vector<std::string> argv;
        std::optional<int> status;
        std::optional<std::string> output;
    } const cases[] = {
        {{"true"}, 0, ""},
        {{"false"}, 1, std::nullopt},
        {{"sh", "-c", "printf 'two\\nlines\\n\\n'"}, 0, "two\nlines"},
        {{"sh", "-c", "kill -9 $$"}, std::nullopt, std::nullopt},
        {{"/no/such/program"}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string name = c.argv.empty() ? "(empty)" : c.argv.back();
        EXPECT_EQ(process::run(c.argv), c.status) << name;
        EXPECT_EQ(process::output(c.argv), c.output) << name;
    }
}

TEST(ProcessStarter, ADetachedProgramRunsOnAndIsNotWaitedFor) {
    const fs::path marker =
        fs::temp_directory_path() / ("process-starter-" + std::to_string(::getpid()));
    // After sh -c the first argument becomes $0 and the second $1, so the script waits for this
    // file and writes to the marker.
    const fs::path go = marker.string() + ".go";
    fs::remove(marker);
    fs::remove(go);
    // The program waits for a file made only after the start returned.
    ASSERT_TRUE(process::startDetached(
        {"sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done; echo done > \"$0\"",
         marker.string(), go.string()}));
    std::ofstream(go).put('\n');
    // The shell creates the marker before echo fills it, so the wait asks for the line and not
    // just for the file.
    EXPECT_TRUE(waitUntil([&] {
        std::ifstream in(marker);
        std::string line;
        return std::getline(in, line) && line == "done";
    }));
    fs::remove(marker);
    fs::remove(go);
    EXPECT_FALSE(process::startDetached({"/no/such/program"}));
}
