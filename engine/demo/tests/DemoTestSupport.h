#pragma once

#include <memory>
#include <string>
#include <vector>

#include "demo/DemoController.h"
#include "demo/DemoProgram.h"
#include "demo/tests/RecordingDemoEngine.h"

/// A controller over a recording back end, with settings and the running
/// flag back at their defaults around each test.
struct DemoFixture {
    DemoFixture() : engine(std::make_shared<RecordingDemoEngine>()), demo(engine) {
        DemoController::running() = false;
    }
    ~DemoFixture() { DemoController::running() = false; }

    /// Parses a program document and makes it the controller's program
    /// (through a file, as the shell hands it over).
    std::shared_ptr<DemoProgram> loadText(const std::string& text, int configuration = 0,
                                          const std::string& photos = "/photos");

    /// Steps the controller; returns the frame (1-based) in which "demo
    /// finished" was queued, or 0 when it was not within `frames`.
    int runFrames(int frames, double seconds);

    std::shared_ptr<RecordingDemoEngine> engine;
    /// Every command queued for the shell during `runFrames`.
    std::vector<std::string> shellCommands;
    DemoController demo;
};

/// The configuration a command test passes.
inline DemoProgramConfiguration& testConfiguration() {
    static DemoProgramConfiguration configuration;
    return configuration;
}
