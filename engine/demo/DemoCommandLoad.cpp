/*
 * Loads what a script line names: a viewpoint, a texture photo, or the live or snapshot view with
 * or without a photo. The constructor turns the line into a type number and an argument, and
 * execute picks the branch for that number. A branch that started something records its kind in
 * loaded_, the one state shared with update. From it update decides whether the command is done at
 * once or has to wait for the engine, so execute must run before update.
 */
#include "demo/DemoCommandLoad.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <regex>

#include "core/EngineSettings.h"
#include "core/ViewPoint.h"
#include "demo/DemoController.h"
#include "demo/DemoEngine.h"
#include "demo/DemoPaths.h"
#include "demo/DemoProgramConfiguration.h"

// The pattern needs a space and an argument position after the word. A line such as "load image"
// does not match, so type_ stays 0 and execute logs it as unsupported.
DemoCommandLoad::DemoCommandLoad(std::string line, float startTime, float duration)
    : DemoCommand(std::move(line), startTime, duration) {
    static const std::regex pattern(R"(load (\w+) (.*))");
    if (const auto parsed = parseDemoLine(this->line(), pattern, 2)) {
        type_ = typeFromWord(parsed->first);
        argument_ = parsed->second;
    }
}

std::int32_t DemoCommandLoad::typeFromWord(const std::string& word) {
    if (word == "viewpoint")
        return 1;
    if (word == "image")
        return 2;
    if (word == "liveview")
        return 3;
    if (word == "snapshotview")
        return 4;
    if (word == "snapshotviewnone")
        return 5;
    return 0;
}

namespace {

/// The "lat=..&lng=..[&off=..][&name=..]" query of a load line; an invalid
/// viewpoint when the text is none. Offsets beyond 32 bits do not read.
std::shared_ptr<ViewPoint> viewpointFromQuery(const std::string& text) {
    // The order is fixed: latitude, longitude, offset, name. Both coordinates need a decimal
    // point, so "lat=46" is no query. The name runs to the end of the text, with any later "&"
    // inside it. From "lat=47.5&lng=8.25&off=300&name=Hut" come 47.5, 8.25, 300 and "Hut".
    static const std::regex pattern(R"(\??lat=(-?\d+\.\d+)&lng=(-?\d+\.\d+)(&off=(\d+))?(&name=(.+))?)");
    std::smatch match;
    if (!std::regex_search(text, match, pattern))
        return std::make_shared<ViewPoint>("");
    const auto read = [](const std::string& number, auto& value) {
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole text has to be used up, so a number that is read only in part counts as a
        // failure.
        return error == std::errc() && end == number.data() + number.size();
    };
    double latitude = 0.0;
    double longitude = 0.0;
    // Stays 2 when the query has no "&off=" part; the pattern takes digits alone, so an offset
    // cannot be negative.
    std::int32_t offset = 2;
    if (!read(match[1].str(), latitude) || !read(match[2].str(), longitude) ||
        (match[4].matched && !read(match[4].str(), offset))) {
        spdlog::error("Cannot parse value of command {}", text);
        return std::make_shared<ViewPoint>("");
    }
    auto viewpoint = std::make_shared<ViewPoint>(match[6].str(),
                                                 EngineSettings::coordinateFormat.get(),
                                                 latitude, longitude);
    viewpoint->setElevationOffset(static_cast<float>(offset));
    return viewpoint;
}

}  // namespace

void DemoCommandLoad::loadViewpoint(DemoController& demo) {
    DemoEngine& engine = demo.engine();
    std::shared_ptr<ViewPoint> viewpoint = viewpointFromQuery(argument_);
    // Without a valid viewpoint from the query, the first run of digits in the argument is taken
    // as the id of a visible peak: "peak 123" gives 123. An id too large for 32 bits leaves the
    // invalid viewpoint in place and ends in the error below.
    if (!viewpoint->isValid()) {
        static const std::regex digits(R"((\d+))");
        std::smatch match;
        std::int32_t id = 0;
        if (std::regex_search(argument_, match, digits)) {
            const std::string text = match[1].str();
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
            if (error == std::errc())
                viewpoint = engine.viewpointAtVisiblePoi(id);
        }
    }
    // The pointer is tested as well because the lookup by id may have replaced the viewpoint with
    // null.
    if (viewpoint && viewpoint->isValid()) {
        spdlog::debug("Load viewpoint {}", viewpoint->displayText(1));
        engine.loadViewpoint(viewpoint, duration() > 0.0f, duration());
        loaded_ = 1;
        return;
    }
    spdlog::error("Cannot parse command {}", argument_);
}

void DemoCommandLoad::loadView(DemoController& demo, DemoProgramConfiguration& configuration,
                               bool live, int snapshotMode) {
    DemoEngine& engine = demo.engine();
    // A transition is asked for only in a screencast configuration and only when the opposite view
    // is active, so showing the view that is already up makes none.
    const bool transition =
        configuration.screencast == 1 && (live ? engine.isSnapshotActive() : engine.isLiveActive());
    // Switches the view without a photo. loaded_ keeps the 0 set by execute, so update reports
    // Done in its first call.
    if (argument_ == "activate") {
        if (live)
            engine.showLiveView(transition);
        else
            engine.showSnapshotView(transition);
        return;
    }
    // Without a usable path nothing is switched, and loaded_ stays 0 so that the sequence does not
    // wait for a load that never began.
    const auto photo = demoFilePath(demo.photosPath(), argument_);
    if (!photo)
        return;
    // The extension is added to the full photo name: "peak.jpg" goes with "peak.jpg.json".
    const std::string sidecar = *photo + ".json";
    spdlog::debug("Load {}", *photo);
    if (live) {
        engine.showLiveView(transition);
        engine.loadLiveSnapshotFiles(*photo, sidecar, 3, duration());
    } else {
        engine.startLoadingSnapshot(*photo, sidecar, snapshotMode, duration());
    }
    loaded_ = 3;
}

void DemoCommandLoad::execute(DemoController& demo, DemoProgramConfiguration& configuration,
                              double) {
    // Cleared first, so a run that fails or only switches views cannot leave update waiting on the
    // result of an earlier run.
    loaded_ = 0;
    switch (type_) {
    case 1:
        loadViewpoint(demo);
        break;
    case 2:
        if (const auto photo = demoFilePath(demo.photosPath(), argument_)) {
            spdlog::debug("Load {}", *photo);
            demo.engine().queueCommand("snapshot textureload " + *photo);
            loaded_ = 2;
        }
        break;
    case 3:
        loadView(demo, configuration, true, 3);
        break;
    case 4:
        loadView(demo, configuration, false, 1);
        break;
    case 5:
        loadView(demo, configuration, false, 3);
        break;
    default:
        spdlog::error("Load command not supported {}", type_);
        break;
    }
}

DemoCommandState DemoCommandLoad::update(DemoController& demo, DemoProgramConfiguration&,
                                         double) {
    // Nothing loaded and a queued texture have no wait here. Viewpoints and views with a photo
    // stay Running while the engine loads, with the elevation loader left out of the check.
    if (loaded_ == 0 || loaded_ == 2)
        return DemoCommandState::Done;
    return isEngineLoading(demo, false) ? DemoCommandState::Running : DemoCommandState::Done;
}
