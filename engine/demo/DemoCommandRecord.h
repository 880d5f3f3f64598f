#pragma once

#include "demo/DemoCommand.h"

/// "record <word> [argument]": a named screenshot once the engine is idle and
/// the picture has settled, and the shell's screencast and screenshot-set
/// markers. Recording acts only in a recorded run; the timing is the same
/// either way.
class DemoCommandRecord : public DemoCommand {
public:
    /// Idle time before a screenshot, and the time it is given afterwards.
    static constexpr double kSettleSeconds = 1.0;
    static constexpr float kAfterCaptureSeconds = 0.2f;
    /// Longest wait for the shell to hand a capture back before the program
    /// goes on without it.
    static constexpr double kCaptureTimeoutSeconds = 10.0;

    DemoCommandRecord(std::string line, float startTime, float duration);

    static std::int32_t typeFromWord(const std::string& word);
    static std::string typeName(std::int32_t type);

    void execute(DemoController& demo, DemoProgramConfiguration& configuration,
                 double seconds) override;
    DemoCommandState update(DemoController& demo, DemoProgramConfiguration& configuration,
                            double seconds) override;

    std::int32_t type() const { return type_; }
    const std::string& argument() const { return argument_; }
    double settleTime() const { return settleTime_; }
    bool captured() const { return captured_; }

private:
    DemoCommandState waitForShell(DemoController& demo, double seconds);

    std::int32_t type_ = 0;
    std::string argument_;
    double settleTime_ = 0.0;
    bool captured_ = false;
    double handedWait_ = 0.0;
};
