#pragma once

#include "demo/DemoCommand.h"

/// "set <word> <value>": one value of the panorama view (direction, field
/// of view, eye height, centre offset, zoom, azimuth correction or the live
/// screen's slider), animated over the command's duration.
class DemoCommandSet : public DemoCommand {
public:
    DemoCommandSet(std::string line, float startTime, float duration);

    static std::int32_t typeFromWord(const std::string& word);
    static std::string typeName(std::int32_t type);

    void execute(DemoController& demo, DemoProgramConfiguration& configuration,
                 double seconds) override;
    DemoCommandState update(DemoController&, DemoProgramConfiguration&, double) override {
        return DemoCommandState::Done;
    }

    std::int32_t type() const { return type_; }
    const std::string& argument() const { return argument_; }

private:
    std::int32_t type_ = 0;
    std::string argument_;
};
