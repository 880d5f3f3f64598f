/*
 * Changes one value of the view per script line, handing the engine or the live screen's slider a
 * target and the command's duration as the animation time. The constructor looks the word up in a
 * table, and the position found there is the type that execute switches on. Angles are written in
 * degrees in the script and converted to radians on the way to the engine. The work is all started
 * in execute, and nothing is kept for later frames.
 */
#include "demo/DemoCommandSet.h"

#include <spdlog/spdlog.h>

#include <array>
#include <regex>

#include "core/LatLng.h"
#include "demo/DemoController.h"
#include "demo/DemoEngine.h"
#include "demo/DemoNumbers.h"

namespace {

struct SetWord {
    const char* word;
    const char* name;
};

// The index in this table is the type number, so the order has to match the cases in execute:
// "zoom" sits at 7 and is handled by case 7. A new word belongs at the end, together with a new
// case.
constexpr std::array<SetWord, 11> kWords{{{"", "Unknown"},
                                          {"azialt", "AziAlt"},
                                          {"azi", "Azi"},
                                          {"alt", "Alt"},
                                          {"fov", "Fov"},
                                          {"elevationoffset", "Elevationoffset"},
                                          {"centeroffset", "CenterOffset"},
                                          {"zoom", "Zoom"},
                                          {"azialtcorrection", "AziAltCorrection"},
                                          {"azicorrection", "AziCorrection"},
                                          {"slider", "Slider"}}};

}  // namespace

DemoCommandSet::DemoCommandSet(std::string line, float startTime, float duration)
    : DemoCommand(std::move(line), startTime, duration) {
    // The value is required by the pattern; a line without it leaves type_ at 0 and reaches the
    // error in execute.
    static const std::regex pattern(R"(set (\w+) (.*))");
    if (const auto parsed = parseDemoLine(this->line(), pattern, 2)) {
        type_ = typeFromWord(parsed->first);
        argument_ = parsed->second;
    }
}

std::int32_t DemoCommandSet::typeFromWord(const std::string& word) {
    // Starts at 1 because 0 is kept as the answer for a word that is not in the table.
    for (std::size_t i = 1; i < kWords.size(); ++i) {
        if (word == kWords[i].word)
            return static_cast<std::int32_t>(i);
    }
    return 0;
}

std::string DemoCommandSet::typeName(std::int32_t type) {
    // The range test keeps a number outside the table from being used as an index; such a number
    // gets the name of entry 0.
    return type > 0 && type < static_cast<std::int32_t>(kWords.size()) ? kWords[type].name
                                                                      : kWords[0].name;
}

void DemoCommandSet::execute(DemoController& demo, DemoProgramConfiguration&, double) {
    spdlog::debug("Set {} to {}", typeName(type_), argument_);
    DemoEngine& engine = demo.engine();
    const float seconds = duration();
    // Shared by the cases with a single value. A failed parse is logged here and gives an empty
    // result, so the case leaves the engine untouched.
    const auto number = [&]() {
        auto value = demoFloat(argument_);
        if (!value)
            spdlog::error("Cannot parse value of command {}", argument_);
        return value;
    };
    switch (type_) {
    case 1: {  // azimuth,altitude: the pair reads as (altitude, azimuth)
        const PointF pair = parseLatLng(argument_);
        engine.setViewDirection(PointF(pair.first * kDemoRadiansPerDegree,
                                       pair.second * kDemoRadiansPerDegree),
                                seconds);
        break;
    }
    // A view direction holds altitude first and azimuth second. Setting one of them passes the
    // current value of the other, so that it is kept.
    case 2:
        if (auto v = number())
            engine.setViewDirection(
                PointF(engine.viewDirection().first, *v * kDemoRadiansPerDegree), seconds);
        break;
    case 3:
        if (auto v = number())
            engine.setViewDirection(
                PointF(*v * kDemoRadiansPerDegree, engine.viewDirection().second), seconds);
        break;
    case 4:
        // An argument of 60 degrees is passed on as about 1.047 radians.
        if (auto v = number())
            engine.setFieldOfView(*v * kDemoRadiansPerDegree, seconds);
        break;
    case 5:
        if (auto v = number())
            engine.setElevationOffset(*v, seconds);
        break;
    case 6:
        engine.setCenterOffset(parseLatLng(argument_), seconds);
        break;
    case 7:
        if (auto v = number())
            engine.setZoom(*v, seconds);
        break;
    case 8: {  // deltas from where a running turn will end
        const PointF pair = parseLatLng(argument_);
        // Adding to the target rather than the current direction keeps corrections exact during a
        // turn: with a turn heading for azimuth 90 degrees, a correction of 5 gives 95 even if the
        // view has only reached 40.
        const PointF target = engine.targetViewDirection();
        engine.setViewDirection(PointF(target.first + pair.first * kDemoRadiansPerDegree,
                                       target.second + pair.second * kDemoRadiansPerDegree),
                                seconds);
        break;
    }
    case 9:
        if (auto v = number())
            engine.setAzimuthCorrection(*v * kDemoRadiansPerDegree, seconds);
        break;
    case 10:
        if (auto v = number()) {
            auto* widgets = engine.widgets();
            // Without a live screen there is no slider to move.
            if (!widgets || !widgets->setLiveSlider(*v, seconds))
                spdlog::debug("Set Slider: no live screen");
        }
        break;
    default:
        spdlog::error("Set command not supported {}", type_);
        break;
    }
}
