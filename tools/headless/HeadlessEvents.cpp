#include "HeadlessEvents.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <cmath>
#include <istream>
#include <optional>
#include <sstream>
#include <string_view>

#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/developer/DeveloperBridge.h"

namespace {

float number(const std::vector<std::string>& words, std::size_t index) {
    return index < words.size() ? std::stof(words[index]) : 0.0f;
}

/// The rest of the line from word `index` on, joined by blanks.
std::string rest(const std::vector<std::string>& words, std::size_t index) {
    std::string text;
    for (std::size_t i = index; i < words.size(); ++i)
        text += (i > index ? " " : "") + words[i];
    return text;
}

/// A point of the screen as the shell has it: x to the right, y down.
BridgePoint point(const std::vector<std::string>& words, std::size_t index) {
    return {number(words, index), number(words, index + 1)};
}

/// A touch as the shell sends it: into the shown screen's widget tree,
/// which passes what no widget takes to the screen (a short one as a tap).
void touch(MainController_Bridge& bridge, const std::string& phase, BridgePoint at) {
    if (phase == "began")
        bridge.renderer_view_handleTouchBegin(at);
    else if (phase == "moved")
        bridge.renderer_view_handleTouchMoved(at);
    else
        bridge.renderer_view_handleTouchEnded(at);
}

/// "tap <x> <y>" or "tap label <peak name>": a short touch, down and up at
/// one point; a label is aimed at where it is drawn, as a user would.
void tap(MainController_Bridge& bridge, DeveloperBridge& developer,
         const std::vector<std::string>& w) {
    std::optional<BridgePoint> at;
    if (w.size() > 1 && w[1] == "label") {
        at = developer.labelPoint(rest(w, 2));
        if (!at) {
            spdlog::warn("headless: no label {} on the screen", rest(w, 2));
            return;
        }
    } else {
        at = point(w, 1);
    }
    spdlog::info("headless: tap at {:.0f},{:.0f}", at->x, at->y);
    touch(bridge, "began", *at);
    touch(bridge, "ended", *at);
}

/// Two fingers, the vectors between them before and now (x, y each): the
/// pinch scale a gesture recogniser reports for them.
double pinchScale(const std::vector<std::string>& w) {
    const BridgePoint before = point(w, 1), now = point(w, 3);
    const double first = std::hypot(before.x, before.y);
    const double second = std::hypot(now.x, now.y);
    return 1.0 - 0.005 * (first - second);
}

void run(MainController_Bridge& bridge, DeveloperBridge& developer,
         const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    const std::string what = w.size() > 1 ? w[1] : std::string();
    if (verb == "link") {
        if (const auto viewpoint = DeveloperBridge::viewpointFromLink(rest(w, 1)))
            bridge.startLoadingViewpoint(*viewpoint);
        else
            spdlog::warn("headless: no viewpoint in link {}", rest(w, 1));
    } else if (verb == "location") {
        bridge.locationController_updateLocation(std::stod(w.at(1)), std::stod(w.at(2)),
                                                 number(w, 3), 0.0f, 10.0f);
    } else if (verb == "gps") {
        developer.gps(what == "start");
    } else if (verb == "rotation") {
        BridgeRotationMatrix m;
        double* entries[] = {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22,
                             &m.m23, &m.m31, &m.m32, &m.m33};
        for (std::size_t i = 0; i < 9; ++i)
            *entries[i] = number(w, 1 + i);
        bridge.motionController_rotationMatrix(m);
    } else if (verb == "camera") {
        if (what == "start")
            bridge.startLoadingCamera();
        else if (what == "stop")
            developer.cameraStop();
        else if (what == "init")
            bridge.camera_oninitandstartcapturing(number(w, 4), number(w, 2), number(w, 3),
                                                  number(w, 5), 1);
        else if (what == "snapshot")
            developer.cameraShutter();
    } else if (verb == "touch") {
        touch(bridge, what, point(w, 2));
    } else if (verb == "tap") {
        tap(bridge, developer, w);
    } else if (verb == "pinch") {
        bridge.pinchZoom(pinchScale(w), 0.0);
    } else if (verb == "scroll") {
        // The wheel's delta, then its horizontal and vertical scroll.
        bridge.handleScrollWheel(number(w, 2), number(w, 1), number(w, 3));
    } else if (verb == "select") {
        if (!developer.selectPeak(rest(w, 1)))
            spdlog::warn("headless: no peak label {}", rest(w, 1));
    } else if (verb == "mark" || verb == "share" || verb == "download") {
        if (!developer.screenAction(verb, what))
            spdlog::warn("headless: no active screen for {}", verb);
    } else {
        spdlog::warn("headless: unknown event {}", verb);
    }
}

}  // namespace

bool HeadlessEvents::load(std::istream& in, std::string& error) {
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos && line.rfind("link", 0))
            line.erase(hash);
        std::istringstream words(line);
        std::string frameText;
        if (!(words >> frameText))
            continue;
        constexpr std::string_view kReady = "ready+";
        const bool ready = frameText.rfind(kReady, 0) == 0;
        const char* first = frameText.data() + (ready ? kReady.size() : 0);
        int frame = -1;
        const auto [end, failure] =
            std::from_chars(first, frameText.data() + frameText.size(), frame);
        if (failure != std::errc() || end != frameText.data() + frameText.size() || frame < 0) {
            error = "line " + std::to_string(number) + ": no frame number";
            return false;
        }
        std::vector<std::string> event;
        for (std::string word; words >> word;)
            event.push_back(word);
        if (event.empty()) {
            error = "line " + std::to_string(number) + ": no event";
            return false;
        }
        (ready ? readyEvents_ : events_).emplace(frame, std::move(event));
    }
    return true;
}

void HeadlessEvents::replay(MainController_Bridge& bridge, DeveloperBridge& developer, int frame,
                            int sinceReady) const {
    const auto runAll = [&bridge, &developer, frame](const auto& range) {
        for (auto it = range.first; it != range.second; ++it) {
            try {
                run(bridge, developer, it->second);
            } catch (const std::exception& e) {
                spdlog::error("headless: event {} at frame {} failed: {}", it->second[0], frame,
                              e.what());
            }
        }
    };
    runAll(events_.equal_range(frame));
    if (sinceReady >= 0)
        runAll(readyEvents_.equal_range(sinceReady));
}

int HeadlessEvents::lastFrame() const { return events_.empty() ? -1 : events_.rbegin()->first; }

int HeadlessEvents::lastReadyFrame() const {
    return readyEvents_.empty() ? -1 : readyEvents_.rbegin()->first;
}

std::size_t HeadlessEvents::size() const { return events_.size() + readyEvents_.size(); }
