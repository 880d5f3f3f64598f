#pragma once

#include <functional>
#include <string>

class MainController_Bridge;

/// Plays one demo program in the headless driver as the shell would: loads
/// "<programs>/<name>.json" with the photos folder "<programs>/photos",
/// starts it recorded, writes every screenshot it announces as
/// "<out>/<screenshot name>.png" and hands it back, and notes the end.
class HeadlessDemo {
public:
    /// Writes a capture's pixels (BGRA8, width x height, rows in the
    /// colour target's order) as a PNG.
    using PngWriter = std::function<bool(const std::string& path, int width, int height,
                                         const unsigned char* bgra)>;

    HeadlessDemo(std::string programsDir, std::string name, std::string outDir, PngWriter writer);

    /// Loads and starts the program; false (with a message) when it cannot.
    bool start(MainController_Bridge& bridge);
    /// Acts on a command the engine queued; true when it was for the demo.
    bool handle(MainController_Bridge& bridge, const std::string& command);

    bool started() const { return started_; }
    bool finished() const { return finished_; }
    bool failed() const { return failed_; }
    int screenshots() const { return screenshots_; }

private:
    std::string programsDir_;
    std::string name_;
    std::string outDir_;
    PngWriter writer_;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
    int screenshots_ = 0;
};
