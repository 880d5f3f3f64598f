/*
 * Implements the idle word, which reports Running until its time window is over; other first words
 * get type 0 and are Done at their first update.
 */
#include "demo/DemoCommandMisc.h"

#include <spdlog/spdlog.h>

#include <regex>

DemoCommandMisc::DemoCommandMisc(std::string line, float startTime, float duration)
    : DemoCommand(std::move(line), startTime, duration) {
    static const std::regex pattern(R"((\w+)( (.*))?)");
    if (const auto parsed = parseDemoLine(this->line(), pattern, 3)) {
        type_ = parsed->first == "idle" ? 1 : 0;
        argument_ = parsed->second;
    }
}

DemoCommandState DemoCommandMisc::update(DemoController&, DemoProgramConfiguration&, double) {
    // With start 3 and duration 2, idle runs while elapsed is below 5.
    if (type_ == 1 && elapsed() < static_cast<double>(startTime()) + duration())
        return DemoCommandState::Running;
    return DemoCommandState::Done;
}
