#pragma once

#include "demo/DemoCommand.h"

/// "settings sun|moon <date or hide>": shows the path of the sun or the moon
/// for a date and time (the astronomy date stays set) and hides it again when
/// the command ends, at its finish with a duration, at the end of its
/// sequence without one.
class DemoCommandSettings : public DemoCommand {
public:
    DemoCommandSettings(std::string line, float startTime, float duration);

    static std::string typeName(std::int32_t type);

    void sequenceEnded(DemoController& demo, DemoProgramConfiguration& configuration) override;
    void execute(DemoController& demo, DemoProgramConfiguration& configuration,
                 double seconds) override;
    DemoCommandState update(DemoController&, DemoProgramConfiguration&, double) override {
        return DemoCommandState::Done;
    }
    void finish(DemoController& demo, DemoProgramConfiguration& configuration,
                double seconds) override;

    std::int32_t type() const { return type_; }
    const std::string& argument() const { return argument_; }

private:
    void hideBody();

    std::int32_t type_ = 0;
    std::string argument_;
};
