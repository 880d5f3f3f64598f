#pragma once

#include "demo/DemoCommand.h"

/// "idle": occupies its time window and nothing else, so that a sequence can
/// hold the panorama still.
class DemoCommandMisc : public DemoCommand {
public:
    DemoCommandMisc(std::string line, float startTime, float duration);

    void execute(DemoController&, DemoProgramConfiguration&, double) override {}
    DemoCommandState update(DemoController& demo, DemoProgramConfiguration& configuration,
                            double seconds) override;

    std::int32_t type() const { return type_; }
    const std::string& argument() const { return argument_; }

private:
    std::int32_t type_ = 0;
    std::string argument_;
};
