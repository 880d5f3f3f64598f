/*
 * Feeds a program text to the controller through a temporary file, then steps the controller frame
 * by frame, moving the queued shell commands from the recording engine into the fixture.
 */
#include "demo/tests/DemoTestSupport.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

std::shared_ptr<DemoProgram> DemoFixture::loadText(const std::string& text, int configuration,
                                                   const std::string& photos) {
    // The process id keeps test processes running side by side from sharing a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("demo_test_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << text;
    demo.loadProgram(path.string(), configuration, photos, "de");
    std::filesystem::remove(path);
    return demo.program();
}

int DemoFixture::runFrames(int frames, double seconds) {
    for (int frame = 1; frame <= frames; ++frame) {
        demo.update(seconds);
        bool finished = false;
        // The whole queue is stored before returning, even in the finishing frame.
        for (auto& command : engine->drainQueue()) {
            finished = finished || command == "demo finished";
            shellCommands.push_back(std::move(command));
        }
        if (finished)
            return frame;
    }
    return 0;
}
