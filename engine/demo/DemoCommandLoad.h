#pragma once

#include "demo/DemoCommand.h"

/// "load <word> <argument>": a viewpoint (query or the id of a visible peak),
/// a photo as the snapshot texture, or a switch to the live or snapshot view,
/// optionally with a photo. A viewpoint or view load keeps running until the
/// engine has finished loading around the new place.
class DemoCommandLoad : public DemoCommand {
public:
    DemoCommandLoad(std::string line, float startTime, float duration);

    static std::int32_t typeFromWord(const std::string& word);

    void execute(DemoController& demo, DemoProgramConfiguration& configuration,
                 double seconds) override;
    DemoCommandState update(DemoController& demo, DemoProgramConfiguration& configuration,
                            double seconds) override;

    std::int32_t type() const { return type_; }
    const std::string& argument() const { return argument_; }
    /// 0 nothing, 1 a viewpoint, 2 an image texture, 3 a view with a photo.
    std::int32_t loaded() const { return loaded_; }

private:
    void loadViewpoint(DemoController& demo);
    void loadView(DemoController& demo, DemoProgramConfiguration& configuration, bool live,
                  int snapshotMode);

    std::int32_t type_ = 0;
    std::string argument_;
    std::int32_t loaded_ = 0;
};
