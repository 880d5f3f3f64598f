/*
 * Takes named screenshots and passes screencast and screenshot-set markers to the engine's command
 * queue. Markers are queued in execute, while a screenshot is requested from update after loading
 * and a settling time. Both then wait on the controller's snapshot-handled flag, which a new
 * capture clears, so a following marker is held until the last picture has been dealt with.
 */
#include "demo/DemoCommandRecord.h"

#include <spdlog/spdlog.h>

#include <regex>

#include "demo/DemoController.h"
#include "demo/DemoEngine.h"
#include "demo/DemoProgramConfiguration.h"

DemoCommandRecord::DemoCommandRecord(std::string line, float startTime, float duration)
    : DemoCommand(std::move(line), startTime, duration) {
    static const std::regex pattern(R"(record (\w+)( (.*))?)");
    if (const auto parsed = parseDemoLine(this->line(), pattern, 3)) {
        type_ = typeFromWord(parsed->first);
        argument_ = parsed->second;
    }
}

std::int32_t DemoCommandRecord::typeFromWord(const std::string& word) {
    if (word == "screenshot")
        return 1;
    if (word == "screenshotsend")
        return 2;
    if (word == "screencaststart")
        return 3;
    if (word == "screencastend")
        return 4;
    return 0;
}

std::string DemoCommandRecord::typeName(std::int32_t type) {
    switch (type) {
    case 1:
        return "Screenshot";
    case 2:
        return "ScreenshotsEnd";
    case 3:
        return "ScreencastStart";
    case 4:
        return "ScreencastEnd";
    default:
        return "Unknown";
    }
}

void DemoCommandRecord::execute(DemoController& demo, DemoProgramConfiguration& configuration,
                                double) {
    // Both counters and captured_ belong to one run, so a command executed again has to start them
    // afresh.
    settleTime_ = 0.0;
    handedWait_ = 0.0;
    spdlog::debug("Record {} to {}", typeName(type_), argument_);
    DemoEngine& engine = demo.engine();
    switch (type_) {
    case 1:
        captured_ = false;
        break;
    case 2:
        if (configuration.record)
            engine.queueCommand("demo screenshotsend");
        break;
    case 3:
        if (configuration.record)
            engine.queueCommand("demo screencaststart " + argument_);
        break;
    case 4:
        if (configuration.record)
            engine.queueCommand("demo screencastend");
        break;
    default:
        spdlog::error("Record command not supported {}", type_);
        break;
    }
}

DemoCommandState DemoCommandRecord::waitForShell(DemoController& demo, double seconds) {
    if (demo.snapshotHandled())
        return DemoCommandState::Done;
    // A shell that never hands the capture back must not stall the program.
    handedWait_ += seconds;
    // The wait adds up frame times, so it ends in the first frame that takes it past 10 seconds.
    if (handedWait_ > kCaptureTimeoutSeconds) {
        spdlog::error("Record: no answer to the last screenshot after {}s",
                      kCaptureTimeoutSeconds);
        // Setting the flag lets later commands waiting on it go on at once instead of each running
        // into the timeout.
        demo.setSnapshotHandled(true);
        return DemoCommandState::Done;
    }
    return DemoCommandState::Running;
}

DemoCommandState DemoCommandRecord::update(DemoController& demo,
                                           DemoProgramConfiguration& configuration,
                                           double seconds) {
    if (type_ != 1)
        return waitForShell(demo, seconds);
    // Time spent loading does not count towards settling; the sum grows only in frames where the
    // engine is idle.
    if (isEngineLoading(demo, true))
        return DemoCommandState::Running;
    settleTime_ += seconds;
    if (settleTime_ < kSettleSeconds)
        return DemoCommandState::Running;
    if (!captured_) {
        captured_ = true;
        if (configuration.record) {
            // Cleared before the request, since an answer arriving during the call would otherwise
            // be wiped out.
            demo.setSnapshotHandled(false);
            demo.takeScreenshot(argument_);
        }
        // The window is moved to end shortly after the capture, whatever the script gave. With
        // start 5 and a capture at 8.5, the duration becomes 3.7 and the window ends at 8.7.
        setDuration(static_cast<float>(elapsed() - startTime() + kAfterCaptureSeconds));
        spdlog::debug("screenshot: new duration {}", duration());
        return DemoCommandState::Running;
    }
    if (elapsed() < static_cast<double>(startTime()) + duration())
        return DemoCommandState::Running;
    return waitForShell(demo, seconds);
}
