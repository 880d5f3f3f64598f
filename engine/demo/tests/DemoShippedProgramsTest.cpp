// The demo programs the project ships (data/demo), run with a fixed frame
// step against the recording back end, with the shell answering captures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "base/BuildTree.h"
#include "demo/tests/DemoTestSupport.h"
#include "testsupport/LogCapture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemoFolder = fs::path(buildtree::sourceDir()) / "data" / "demo";

/// Runs the program recorded at 0.25 s per frame; the engine is busy for
/// two frames after every viewpoint load, and the shell stores each
/// screenshot in the frame after it was announced. Returns the trace: the
/// exec lines, the engine calls and the shell commands, in order.
std::vector<std::string> runShipped(const std::string& file, int& finishedFrame) {
    LogCapture log;
    spdlog::set_level(spdlog::level::trace);
    DemoFixture f;
    f.demo.loadProgram((kDemoFolder / file).string(), 0, (kDemoFolder / "photos").string(), "en");
    EXPECT_TRUE(f.demo.program()) << file;
    f.demo.run(true, 0, 0);
    int busy = 0;
    std::size_t seenLoads = 0;
    finishedFrame = 0;
    for (int frame = 1; frame <= 400 && !finishedFrame; ++frame) {
        spdlog::debug("frame {}", frame);
        f.engine->loading = busy > 0;
        busy = std::max(0, busy - 1);
        f.demo.update(0.25);
        const auto loads = f.engine->callsStartingWith("loadViewpoint");
        if (loads.size() > seenLoads) {
            seenLoads = loads.size();
            busy = 2;
        }
        for (const auto& command : f.engine->drainQueue()) {
            if (command == "demo finished")
                finishedFrame = frame;
            if (command.starts_with("demo screenshot ")) {
                f.demo.setSnapshotHandled(true);
            }
        }
        if (f.engine->captureReceiver) {
            auto data = std::make_shared<CaptureData>();
            data->name = f.engine->callsStartingWith("startCapture").back().substr(13);
            data->name = data->name.substr(0, data->name.find(','));
            data->pixels = std::make_shared<std::vector<std::uint8_t>>(16, 200);
            data->complete = true;
            auto* receiver = f.engine->captureReceiver;
            f.engine->captureReceiver = nullptr;
            receiver->onCaptured(data);
        }
    }
    // Frame markers are kept only for frames in which something happened.
    std::vector<std::string> trace;
    for (const auto& line : log.lines()) {
        const std::string text = line.substr(4, line.find_last_not_of('\n') - 3);
        if (text.starts_with("frame ")) {
            if (!trace.empty() && trace.back().starts_with("frame "))
                trace.back() = text;
            else
                trace.push_back(text);
        } else if (text.starts_with("  -exec ") || text.starts_with("engine: ") ||
                   text.starts_with("shell: ") || text.starts_with(" +start sequence")) {
            trace.push_back(text);
        }
    }
    if (!trace.empty() && trace.back().starts_with("frame "))
        trace.pop_back();
    return trace;
}

TEST(DemoShippedPrograms, IndexListsLoadablePrograms) {
    const auto index = DemoProgramIndex::load((kDemoFolder / "index.json").string());
    ASSERT_TRUE(index);
    ASSERT_EQ(index->programs().size(), 2u);
    for (const auto& entry : index->programs()) {
        const auto program = DemoProgram::load((kDemoFolder / entry->filename).string(), 0, "en");
        ASSERT_TRUE(program) << entry->filename;
        EXPECT_EQ(program->name(), entry->name);
        EXPECT_FALSE(program->sequences().empty());
    }
}

TEST(DemoShippedPrograms, AlpsTrace) {
    int finished = 0;
    const auto trace = runShipped("alps.json", finished);
    const std::vector<std::string> expected = {
#include "alps_trace.inc"
    };
    EXPECT_EQ(trace, expected);
    if (trace != expected) {
        for (const auto& line : trace)
            std::cout << "    \"" << line << "\",\n";
    }
    EXPECT_GT(finished, 0);
}

}  // namespace
