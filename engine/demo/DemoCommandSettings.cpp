/*
 * Shows or hides the sun's or moon's path by switching a global engine setting and giving the
 * engine an astronomy date. The type chosen in the constructor selects the setting, and unknown
 * words select none. Hiding again is split between finish and sequenceEnded by whether the command
 * has a duration.
 */
#include "demo/DemoCommandSettings.h"

#include <spdlog/spdlog.h>

#include <regex>

#include "astro/JulianDateFormat.h"
#include "core/EngineSettings.h"
#include "demo/DemoController.h"
#include "demo/DemoEngine.h"

namespace {

Setting<bool>* bodySetting(std::int32_t type) {
    if (type == 1)
        return &EngineSettings::showSun;
    if (type == 2)
        return &EngineSettings::showMoon;
    return nullptr;
}

}  // namespace

DemoCommandSettings::DemoCommandSettings(std::string line, float startTime, float duration)
    : DemoCommand(std::move(line), startTime, duration) {
    static const std::regex pattern(R"(settings (\w+) (.*))");
    if (const auto parsed = parseDemoLine(this->line(), pattern, 2)) {
        type_ = parsed->first == "sun" ? 1 : (parsed->first == "moon" ? 2 : 0);
        argument_ = parsed->second;
    }
}

std::string DemoCommandSettings::typeName(std::int32_t type) {
    return type == 1 ? "Sun" : (type == 2 ? "Moon" : "Unknown");
}

void DemoCommandSettings::execute(DemoController& demo, DemoProgramConfiguration&, double) {
    spdlog::debug("Set {} to {}", typeName(type_), argument_);
    Setting<bool>* setting = bodySetting(type_);
    if (!setting) {
        spdlog::error("Settings command not supported {}", type_);
        return;
    }
    DemoEngine& engine = demo.engine();
    if (argument_ == "hide") {
        setting->set(false);
        // An explicit hide also returns the engine to the current time, which the automatic hiding
        // in hideBody does not do.
        engine.setAstroUseNow();
        return;
    }
    // The date is set before the body is switched on, so the path does not come up with the
    // earlier date.
    engine.setAstroDate(parseJulianDate(argument_));
    setting->set(true);
}

void DemoCommandSettings::hideBody() {
    if (Setting<bool>* setting = bodySetting(type_))
        setting->set(false);
}

void DemoCommandSettings::finish(DemoController&, DemoProgramConfiguration&, double) {
    if (duration() > 0.0f)
        hideBody();
}

void DemoCommandSettings::sequenceEnded(DemoController&, DemoProgramConfiguration&) {
    // Without a duration the window closes at once, so the body stays until the whole sequence
    // ends.
    if (duration() == 0.0f)
        hideBody();
}
