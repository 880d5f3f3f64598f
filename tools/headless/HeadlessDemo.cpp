/*
 * Plays a demo program through the bridge and saves the screenshots it announces. start() loads
 * and runs the program; after that the driver passes each engine command to handle(), which writes
 * pictures and notes the end or an error. A failure sets finished_ as well as failed_, so a caller
 * that waits for finished() also stops on errors.
 */
#include "HeadlessDemo.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/developer/DeveloperBridge.h"

HeadlessDemo::HeadlessDemo(std::string programsDir, std::string name, std::string outDir,
                           PngWriter writer)
    : programsDir_(std::move(programsDir)),
      name_(std::move(name)),
      outDir_(std::move(outDir)),
      writer_(std::move(writer)) {}

bool HeadlessDemo::start(MainController_Bridge& bridge) {
    started_ = true;
    // Gives no path for a name it does not accept, and then nothing is loaded.
    const auto program = DeveloperBridge::demoFilePath(programsDir_, name_ + ".json");
    if (!program) {
        spdlog::error("headless: a bad program name '{}'", name_);
        failed_ = finished_ = true;
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(outDir_, error);
    bridge.demoProgramLoad(*program, 0, programsDir_ + "/photos", "en");
    bridge.demoProgramRun(true, 0, 0);
    // Neither call above is checked by a result; whether the demo runs now tells if both worked.
    if (!bridge.demoIsRunning()) {
        failed_ = finished_ = true;  // "alert error" is on the queue
        return false;
    }
    return true;
}

bool HeadlessDemo::handle(MainController_Bridge& bridge, const std::string& command) {
    if (command == "demo finished") {
        finished_ = true;
        return true;
    }
    if (command.starts_with("alert error")) {
        spdlog::error("headless: {}", command);
        failed_ = finished_ = true;
        return true;
    }
    // Other "demo " commands are claimed without any action, so the caller does not take them for
    // its own.
    if (!command.starts_with("demo screenshot "))
        return command.starts_with("demo ");
    const std::uint8_t* pixels = bridge.demoSnapshotImageData();
    const int width = bridge.demoSnapshotWidth();
    const int height = bridge.demoSnapshotHeight();
    // 16 is the length of "demo screenshot ", so "demo screenshot summit" leaves "summit".
    const std::string name = command.substr(16);
    // The name comes from the program: a plain file name or nothing.
    const auto path = DeveloperBridge::demoFilePath(outDir_, name + ".png");
    // The writer comes last in the condition and is called only with pixels, an accepted path and
    // a real size.
    if (pixels && path && width > 0 && height > 0 && writer_(*path, width, height, pixels)) {
        spdlog::info("headless: demo screenshot {}", *path);
        ++screenshots_;
    } else {
        // A lost screenshot does not set failed_; it shows only in the log and in a lower
        // screenshots() count.
        spdlog::error("headless: cannot write demo screenshot '{}'", name);
    }
    // Handed back after a failed write too, and only once the pixels have been used.
    bridge.demoSnapshotHandled();
    return true;
}
