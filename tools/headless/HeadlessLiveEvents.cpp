/*
 * Turns one event, already split into words, into a call on the bridge or the developer bridge,
 * chosen by its first word. Malformed setting and date events are logged and still count as
 * handled, so false means only that no branch took the words. The answers to eye and text go to
 * standard output, the warnings to the log.
 */
#include "HeadlessLiveEvents.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <iostream>

#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/developer/DeveloperBridge.h"

namespace {

void setting(MainController_Bridge& bridge, const std::vector<std::string>& w) {
    if (w.size() < 3 || (w[2] != "on" && w[2] != "off")) {
        spdlog::warn("headless: setting needs a name and on or off");
        return;
    }
    // The check above let only "on" and "off" through, so whatever is not "on" here is "off".
    const bool on = w[2] == "on";
    if (w[1] == "sun")
        bridge.settings_showSun(on);
    else if (w[1] == "moon")
        bridge.settings_showMoon(on);
    else if (w[1] == "grid")
        bridge.settings_showCoordinateGrid(on);
    else
        spdlog::warn("headless: unknown setting {}", w[1]);
}

void date(MainController_Bridge& bridge, const std::vector<std::string>& w) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    char end = 0;
    // The trailing %c catches text after the minutes: "2024-06-01T12:30" converts five fields and
    // passes, "2024-06-01T12:30Z" converts six and is refused.
    if (w.size() < 2 ||
        std::sscanf(w[1].c_str(), "%d-%d-%dT%d:%d%c", &y, &mo, &d, &h, &mi, &end) != 5) {
        spdlog::warn("headless: date needs YYYY-MM-DDTHH:MM");
        return;
    }
    bridge.astro_date(y, mo, d, h, mi);
}

void showMe(MainController_Bridge& bridge, DeveloperBridge& developer, const std::string& name) {
    const std::int64_t id = developer.peakId(name);
    if (id < 0)
        spdlog::warn("headless: no peak {} to show", name);
    bridge.displayShowMe(static_cast<int>(id));
}

}  // namespace

std::string restOfWords(const std::vector<std::string>& words, std::size_t index) {
    std::string text;
    // The blank goes before each word but the first, so an index at or past the end gives an empty
    // string.
    for (std::size_t i = index; i < words.size(); ++i)
        text += (i > index ? " " : "") + words[i];
    return text;
}

bool runLiveEvent(MainController_Bridge& bridge, DeveloperBridge& developer,
                  const std::vector<std::string>& w) {
    // The caller must pass at least one word.
    const std::string& verb = w[0];
    if (verb == "setting")
        setting(bridge, w);
    else if (verb == "date")
        date(bridge, w);
    else if (verb == "showme")
        showMe(bridge, developer, restOfWords(w, 1));
    else if (verb == "calibration")
        bridge.displayCompassCalibrationPopup();
    else if (verb == "eye")
        std::cout << "eye offset " << bridge.currentElevationOffset() << std::endl;
    else if (verb == "text" && w.size() == 2)
        std::cout << "text " << w[1] << ": "
                  << MainController_Bridge::localization_text(w[1]).value_or("(none)") << std::endl;
    else if (verb == "png" && w.size() > 1)
        developer.takePicture(restOfWords(w, 1));
    else
        return false;
    return true;
}
