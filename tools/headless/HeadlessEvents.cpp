/*
 * Reads a script of user and device inputs and plays it into the engine frame by frame. load()
 * sorts the lines into two multimaps, one keyed by absolute frame and one by frames since the data
 * was ready. replay() picks the events due in a frame and gives them to run(), which turns the
 * first word into bridge or developer calls. A "wait" holds back the events behind it until the
 * live screen is ready, and pending() tells the driver whether to keep going.
 */
#include "HeadlessEvents.h"

#include "HeadlessLiveEvents.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <cmath>
#include <iostream>
#include <istream>
#include <optional>
#include <sstream>
#include <string_view>

#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/developer/DeveloperBridge.h"

namespace {

// A missing word counts as 0, but a word that is no number makes std::stof throw, which replay()
// catches and logs.
float number(const std::vector<std::string>& words, std::size_t index) {
    return index < words.size() ? std::stof(words[index]) : 0.0f;
}

/// A point of the screen as the shell has it: x to the right, y down.
BridgePoint point(const std::vector<std::string>& words, std::size_t index) {
    return {number(words, index), number(words, index + 1)};
}

/// A touch as the shell sends it: into the shown screen's widget tree,
/// which passes what no widget takes to the screen (a short one as a tap).
void touch(MainController_Bridge& bridge, const std::string& phase, BridgePoint at) {
    // Any phase other than "began" and "moved" ends the touch.
    if (phase == "began")
        bridge.renderer_view_handleTouchBegin(at);
    else if (phase == "moved")
        bridge.renderer_view_handleTouchMoved(at);
    else
        bridge.renderer_view_handleTouchEnded(at);
}

/// Where the label of a peak is drawn now; empty when it is not.
std::optional<BridgePoint> labelPoint(MainController_Bridge& bridge, const std::string& name) {
    // Takes the first label of that name among those visible now, so the result holds only for the
    // current frame.
    for (const BridgePeakLabel& label : bridge.renderer_visiblePeakLabels())
        if (label.name == name)
            return BridgePoint{label.x, label.y};
    return std::nullopt;
}

/// "tap <x> <y>" or "tap label <peak name>": a short touch, down and up at
/// one point; a label is aimed at where it is drawn, as a user would.
void tap(MainController_Bridge& bridge, const std::vector<std::string>& w) {
    // With a label that is not on the screen no touch is sent at all, so the engine never sees
    // half a tap.
    std::optional<BridgePoint> at;
    if (w.size() > 1 && w[1] == "label") {
        at = labelPoint(bridge, restOfWords(w, 2));
        if (!at) {
            spdlog::warn("headless: no label {} on the screen", restOfWords(w, 2));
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
    // Only the lengths of the two vectors count, not their directions. From 100,0 to 200,0 the
    // scale is 1 - 0.005 * (100 - 200) = 1.5, from 200,0 to 100,0 it is 0.5, and equal lengths
    // give 1.
    const BridgePoint before = point(w, 1), now = point(w, 3);
    const double first = std::hypot(before.x, before.y);
    const double second = std::hypot(now.x, now.y);
    return 1.0 - 0.005 * (first - second);
}

// The words of "init" stand in another order than the bridge's arguments: "camera init 1280 720 60
// 4" passes 60 first, then 1280, 720 and 4.
void camera(MainController_Bridge& bridge, const std::vector<std::string>& w) {
    const std::string what = w.size() > 1 ? w[1] : std::string();
    if (what == "start")
        bridge.startLoadingCamera();
    else if (what == "stop")
        bridge.camera_stopcapture();
    else if (what == "stopped")  // the shell's report that the camera stopped
        bridge.camera_onstopcapturing();
    else if (what == "init")
        bridge.camera_oninitandstartcapturing(number(w, 4), number(w, 2), number(w, 3),
                                              number(w, 5), 1);
    else if (what == "snapshot")  // the shutter the shell has: the volume button
        bridge.snapshot_volumebuttonpressed();
    else
        spdlog::warn("headless: unknown camera event {}", what);
}

/// The photo screen and the settings screen as the user drives them (see
/// HeadlessEvents.h); false for a word of neither.
bool photoOrSettingEvent(MainController_Bridge& bridge, DeveloperBridge& developer,
                         const std::vector<std::string>& w) {
    // True means that the word was recognised, even if the action failed and was logged here;
    // run() would otherwise report it as unknown too.
    const std::string& verb = w[0];
    const std::string what = w.size() > 1 ? w[1] : std::string();
    if (verb == "photo" && what == "open" && w.size() > 3) {
        developer.openPhoto(w[2], std::stoi(w[3]));
    } else if (verb == "photo") {
        if (!developer.pressPhotoButton(what))
            spdlog::warn("headless: no photo screen or button for photo {}", what);
    } else if (verb == "setting" && what == "report") {
        std::cout << "settings " << DeveloperBridge::settingsReport() << std::endl;
    } else if (verb == "setting" && (what == "range" || what == "minelev" || what == "projection")) {
        // The length is tested first, so w[2] is read only when a value was given.
        if (w.size() < 3 || !developer.setSetting(what, w[2]))
            spdlog::warn("headless: bad value for setting {}", what);
    } else if (verb == "screen" && what == "live") {
        bridge.reloadCurrentViewpoint();
    } else {
        return false;
    }
    return true;
}

// Tries the verbs in turn. photoOrSettingEvent() and runLiveEvent() do their work inside the
// conditions, which is why the branch of the first is empty. A "setting" the first does not know,
// such as "setting sun", goes on to runLiveEvent(). The event must have at least one word, which
// load() ensures.
void run(MainController_Bridge& bridge, DeveloperBridge& developer,
         const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    const std::string what = w.size() > 1 ? w[1] : std::string();
    if (verb == "link") {
        if (const auto viewpoint = DeveloperBridge::viewpointFromLink(restOfWords(w, 1)))
            bridge.startLoadingViewpoint(*viewpoint);
        else
            spdlog::warn("headless: no viewpoint in link {}", restOfWords(w, 1));
    } else if (verb == "location") {
        // Latitude and longitude are required: at() throws when one is missing, where number()
        // would quietly give 0. Only the accuracy may be left out.
        bridge.locationController_updateLocation(std::stod(w.at(1)), std::stod(w.at(2)),
                                                 number(w, 3), 0.0f, 10.0f);
    } else if (verb == "gps") {
        // Any word but "start" stops it.
        developer.gps(what == "start");
    } else if (verb == "rotation") {
        BridgeRotationMatrix m;
        // The order of this list maps the words row by row: word 1 goes to m11, word 4 to m21 and
        // word 9 to m33. Missing words become 0.
        double* entries[] = {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22,
                             &m.m23, &m.m31, &m.m32, &m.m33};
        for (std::size_t i = 0; i < 9; ++i)
            *entries[i] = number(w, 1 + i);
        bridge.motionController_rotationMatrix(m);
    } else if (verb == "camera") {
        camera(bridge, w);
    } else if (photoOrSettingEvent(bridge, developer, w)) {
    } else if (verb == "touch") {
        touch(bridge, what, point(w, 2));
    } else if (verb == "tap") {
        tap(bridge, w);
    } else if (verb == "pinch") {
        bridge.pinchZoom(pinchScale(w), 0.0);
    } else if (verb == "scroll") {
        // The wheel's delta, then its horizontal and vertical scroll.
        bridge.handleScrollWheel(number(w, 2), number(w, 1), number(w, 3));
    } else if (verb == "select") {
        if (!developer.selectPeak(restOfWords(w, 1)))
            spdlog::warn("headless: no peak label {}", restOfWords(w, 1));
    } else if (verb == "mark" || verb == "share" || verb == "download") {
        if (!developer.screenAction(verb, what))
            spdlog::warn("headless: no active screen for {}", verb);
    } else if (!runLiveEvent(bridge, developer, w)) {
        spdlog::warn("headless: unknown event {}", verb);
    }
}

}  // namespace

// Stops at the first malformed line, and the events read before it stay stored. Calling it again
// adds to what is there.
bool HeadlessEvents::load(std::istream& in, std::string& error) {
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // script.
    for (int number = 1; std::getline(in, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos && line.rfind("link", 0))
            line.erase(hash);
        std::istringstream words(line);
        std::string frameText;
        // No word at all means a blank line or one that held only a comment.
        if (!(words >> frameText))
            continue;
        constexpr std::string_view kReady = "ready+";
        const bool ready = frameText.rfind(kReady, 0) == 0;
        // For "ready+12" parsing starts behind the six characters of the prefix and reads 12.
        const char* first = frameText.data() + (ready ? kReady.size() : 0);
        int frame = -1;
        const auto [end, failure] =
            std::from_chars(first, frameText.data() + frameText.size(), frame);
        // The whole word must be a number from 0 up: "12x" stops before the end of the word, a
        // bare "ready+" has no digits and "-3" is negative, so each is refused.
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

// To be called for each frame in turn: events are found by their exact frame number, so those of a
// frame left out would not run.
void HeadlessEvents::replay(MainController_Bridge& bridge, DeveloperBridge& developer, int frame,
                            int sinceReady) {
    if (waiting_) {
        if (!developer.liveScreenReady()) {
            // shift_ grows along with the frame number, so frame - shift_ stands still while the
            // wait lasts.
            ++shift_;
            return;
        }
        spdlog::info("headless: the live screen is ready at frame {}", frame);
        waiting_ = false;
    }
    // The events of this frame after what a finished wait held back.
    std::vector<std::vector<std::string>> due = std::move(held_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    held_.clear();
    // Copies the events and leaves the maps whole, because pending() and lastFrame() still read
    // their last keys.
    const auto collect = [&due](const auto& range) {
        for (auto it = range.first; it != range.second; ++it)
            due.push_back(it->second);
    };
    // Entries with the same key keep their order of insertion, so the events of a frame run in
    // script order, those with absolute frames before the "ready+" ones.
    collect(events_.equal_range(frame - shift_));
    // A negative value means the data is not complete yet. If subtracting shift_ makes the key
    // negative, it matches nothing, since load() refuses negative frames.
    if (sinceReady >= 0)
        collect(readyEvents_.equal_range(sinceReady - shift_));
    for (std::size_t i = 0; i < due.size(); ++i) {
        // If the live screen is ready already, a wait costs no frame and the loop goes on to the
        // next event.
        if (due[i][0] == "wait" && !developer.liveScreenReady()) {
            waiting_ = true;
            // Keeps what stands behind the wait, without the wait itself: with the wait at index 1
            // of 4 events, those at 2 and 3 are held.
            held_.assign(due.begin() + static_cast<std::ptrdiff_t>(i) + 1, due.end());
            ++shift_;
            return;
        }
        // A bad number or a missing word spoils only its own event; the rest of the frame still
        // runs.
        try {
            if (due[i][0] != "wait")
                run(bridge, developer, due[i]);
        } catch (const std::exception& e) {
            spdlog::error("headless: event {} at frame {} failed: {}", due[i][0], frame, e.what());
        }
    }
}

// Meant to be asked after replay() of the same frame: with the last event at 20 and no shift it is
// true at 19 and false at 20.
bool HeadlessEvents::pending(int frame, int sinceReady) const {
    if (waiting_)
        return true;
    if (frame - shift_ < lastFrame())
        return true;
    // While the data is not complete, any "ready+" event keeps this true, so a caller that loops
    // on it needs a limit of its own.
    return !readyEvents_.empty() && (sinceReady < 0 || sinceReady - shift_ < lastReadyFrame());
}

// The map is sorted by frame, so its last key is the highest frame even if the script is out of
// order.
int HeadlessEvents::lastFrame() const { return events_.empty() ? -1 : events_.rbegin()->first; }

int HeadlessEvents::lastReadyFrame() const {
    return readyEvents_.empty() ? -1 : readyEvents_.rbegin()->first;
}

// Counts the "wait" lines as well.
std::size_t HeadlessEvents::size() const { return events_.size() + readyEvents_.size(); }
