#include "HeadlessEvents.h"

#include "HeadlessLiveEvents.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <iostream>
#include <istream>
#include <optional>
#include <sstream>
#include <string_view>

#include "controllers/CameraControllerApp.h"
#include "controllers/LocationController.h"
#include "controllers/MotionController.h"
#include "controllers/ScreenController.h"
#include "controllers/SnapshotController.h"
#include "controllers/SnapshotMetadata.h"
#include "controllers/SnapshotView.h"
#include "core/AppPaths.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/views/BaseView.h"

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

/// Screen points are (vertical, horizontal).
PointF screenPoint(const std::vector<std::string>& words, std::size_t index) {
    return {number(words, index + 1), number(words, index)};
}

std::shared_ptr<POI> findPeak(MainApp& app, const std::string& name) {
    auto* pois = dynamic_cast<POIManager*>(app.poiManager());
    if (!pois)
        return nullptr;
    std::lock_guard lock(pois->labelsMutex());
    for (const auto& poi : pois->peakLabels())
        if (poi && poi->name() == name)
            return poi;
    return nullptr;
}

/// A touch as the shell sends it: into the screen's widget tree, which
/// passes what no widget takes to the controller (and a short touch on as a
/// tap).
void touch(ScreenController& screen, const std::string& phase, PointF point) {
    BaseView* tree = screen.screenView();
    if (phase == "began")
        tree ? void(tree->touchBegan(point)) : screen.onTouchBegan(point);
    else if (phase == "moved")
        tree ? void(tree->touchMoved(point)) : screen.onTouchMoved(point);
    else
        tree ? void(tree->touchEnded(point)) : screen.onTouchEnded(point);
}

/// Where the label of a peak is drawn now (pixels, vertical first).
std::optional<PointF> labelPoint(ScreenController& screen, const std::string& name) {
    BaseView* tree = screen.screenView();
    if (!tree || !tree->poiManager())
        return std::nullopt;
    const Display& display = screenDisplay();
    LabelMetrics m = LabelMetrics::current();
    m.width = static_cast<float>(display.width);
    m.height = static_cast<float>(display.height);
    for (const auto& [poi, entry] : tree->poiManager()->peakLabels().activeMap()) {
        if (!poi || poi->name() != name)
            continue;
        // A little way up the name's diagonal from where its first glyph starts.
        const PointF origin = tree->peakLabels()->nameOrigin(entry->x, false, m);
        const float along = 0.5f * m.lineHeight();
        return PointF{origin.first - along, origin.second + along};
    }
    return std::nullopt;
}

/// "tap <x> <y>" or "tap label <peak name>": a short touch, down and up at
/// one point; a label is aimed at where it is drawn, as a user would.
void tap(ScreenController& screen, const std::vector<std::string>& w) {
    std::optional<PointF> point;
    if (w.size() > 1 && w[1] == "label") {
        point = labelPoint(screen, rest(w, 2));
        if (!point) {
            spdlog::warn("headless: no label {} on the screen", rest(w, 2));
            return;
        }
    } else {
        point = screenPoint(w, 1);
    }
    spdlog::info("headless: tap at {:.0f},{:.0f}", point->second, point->first);
    touch(screen, "began", *point);
    touch(screen, "ended", *point);
}

/// The photo screen as the shell and the user drive it:
///   "photo open <file in the photos folder> <origin 0 browser, 1 camera, 2 import>",
///   "photo menu" (the quick menu's button), "photo back",
///   "setting range <m>" / "setting minelev <m>" / "setting projection <name>",
///   "setting report" (the three printed as "settings ..."),
///   "screen live" (the shell shows the live screen, as a link or the camera does).
void photoEvent(MainApp& app, const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    const std::string what = w.size() > 1 ? w[1] : std::string();
    auto* snapshot = dynamic_cast<SnapshotController*>(app.snapshotController().get());
    if (verb == "photo" && what == "open" && w.size() > 3) {
        const std::string image = AppPaths::documentPath("/photos") + "/" + w[2];
        app.startLoadingSnapshot(image, sidecarPathFor(image), std::stoi(w[3]), 0.0f);
    } else if (verb == "photo" && what == "menu" && snapshot) {
        snapshot->view().quickMenu.toggle();
    } else if (verb == "photo" && what == "back" && snapshot) {
        snapshot->view().back.click();
    } else if (verb == "setting" && what == "range") {
        EngineSettings::visibilityRange.set(number(w, 2));
    } else if (verb == "setting" && what == "minelev") {
        EngineSettings::minimalElevation.set(static_cast<int>(number(w, 2)));
    } else if (verb == "setting" && what == "projection" && w.size() > 2) {
        EngineSettings::projection.set(Projection::_from_string_nocase(w[2].c_str()));
    } else if (verb == "setting" && what == "report") {
        std::cout << "settings projection=" << EngineSettings::projection.get()._to_string()
                  << " range=" << EngineSettings::visibilityRange.get()
                  << " minelev=" << EngineSettings::minimalElevation.get() << std::endl;
    } else if (verb == "screen" && what == "live") {
        app.showLiveView(false, nullptr);
    } else if (!runLiveEvent(app, w)) {
        spdlog::warn("headless: unknown event {} {}", verb, what);
    }
}

void run(MainApp& app, const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    const std::string what = w.size() > 1 ? w[1] : std::string();
    auto* screen = dynamic_cast<ScreenController*>(app.activeController().get());
    auto* camera = dynamic_cast<CameraControllerApp*>(app.cameraController());
    if (verb == "link") {
        if (auto viewpoint = ViewPoint::fromQueryText(rest(w, 1)))
            app.loadViewpoint(viewpoint);
        else
            spdlog::warn("headless: no viewpoint in link {}", rest(w, 1));
    } else if (verb == "location") {
        if (auto* location = dynamic_cast<LocationController*>(app.locationController()))
            location->updateLocation(std::stod(w.at(1)), std::stod(w.at(2)), number(w, 3), 0.0f,
                                     10.0f);
    } else if (verb == "gps") {
        if (auto* location = app.locationController())
            what == "start" ? location->start() : location->stop();
    } else if (verb == "rotation") {
        MotionController::Matrix m{};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m[row * 4 + column] = number(w, 1 + row * 3 + column);
        m[15] = 1.0f;
        if (auto* motion = dynamic_cast<MotionController*>(app.motionController()))
            motion->setRotationMatrix(m);
    } else if (verb == "camera" && camera) {
        if (what == "start")
            app.startLoadingCamera();
        else if (what == "stop")
            camera->stop();
        else if (what == "stopped")  // the shell's report that the camera stopped
            camera->onCapturingStopped();
        else if (what == "init")
            camera->onInitAndStartCapturing(static_cast<int>(number(w, 2)),
                                            static_cast<int>(number(w, 3)), 1, 1, number(w, 4),
                                            number(w, 5));
        else if (what == "snapshot")
            camera->takeSnapshot();
    } else if (verb == "photo" || verb == "setting" || verb == "screen") {
        photoEvent(app, w);
    } else if (!screen) {
        spdlog::warn("headless: no active screen for {}", verb);
    } else if (verb == "touch") {
        touch(*screen, what, screenPoint(w, 2));
    } else if (verb == "tap") {
        tap(*screen, w);
    } else if (verb == "pinch") {
        if (BaseView* tree = screen->screenView())
            tree->pointPairListeners.fire({screenPoint(w, 1), screenPoint(w, 3)});
        else
            screen->onPinch({screenPoint(w, 1), screenPoint(w, 3)});
    } else if (verb == "scroll") {
        if (BaseView* tree = screen->screenView())
            tree->scrollWheel(screenPoint(w, 2), number(w, 1));
        else
            screen->onScroll({number(w, 1), screenPoint(w, 2)});
    } else if (verb == "select") {
        if (auto poi = findPeak(app, rest(w, 1)))
            screen->showPoiInfo(poi);
        else
            spdlog::warn("headless: no peak label {}", rest(w, 1));
    } else if (verb == "mark") {
        what == "poi" ? screen->editPoiMark() : screen->editViewpointMark();
    } else if (verb == "share") {
        if (what == "gpx")
            screen->sharePoiGpx();
        else if (what == "kml")
            screen->sharePoiKml();
        else if (what == "geouri")
            screen->sharePoiGeoUri();
        else if (what == "copy")
            screen->copyPoiCoordinates();
        else
            screen->shareViewpoint();
    } else if (verb == "download") {
        what == "later" ? screen->downloadLater() : screen->downloadNow();
    } else if (!runLiveEvent(app, w)) {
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

void HeadlessEvents::replay(MainApp& app, int frame, int sinceReady) {
    if (waiting_) {
        if (!liveScreenReady(app)) {
            ++shift_;
            return;
        }
        spdlog::info("headless: the live screen is ready at frame {}", frame);
        waiting_ = false;
    }
    // The events of this frame after what a finished wait held back.
    std::vector<std::vector<std::string>> due = std::move(held_);
    held_.clear();
    const auto collect = [&due](const auto& range) {
        for (auto it = range.first; it != range.second; ++it)
            due.push_back(it->second);
    };
    collect(events_.equal_range(frame - shift_));
    if (sinceReady >= 0)
        collect(readyEvents_.equal_range(sinceReady - shift_));
    for (std::size_t i = 0; i < due.size(); ++i) {
        if (due[i][0] == "wait" && !liveScreenReady(app)) {
            waiting_ = true;
            held_.assign(due.begin() + static_cast<std::ptrdiff_t>(i) + 1, due.end());
            ++shift_;
            return;
        }
        try {
            if (due[i][0] != "wait")
                run(app, due[i]);
        } catch (const std::exception& e) {
            spdlog::error("headless: event {} at frame {} failed: {}", due[i][0], frame, e.what());
        }
    }
}

bool HeadlessEvents::pending(int frame, int sinceReady) const {
    if (waiting_)
        return true;
    if (frame - shift_ < lastFrame())
        return true;
    return !readyEvents_.empty() && (sinceReady < 0 || sinceReady - shift_ < lastReadyFrame());
}

int HeadlessEvents::lastFrame() const { return events_.empty() ? -1 : events_.rbegin()->first; }

int HeadlessEvents::lastReadyFrame() const {
    return readyEvents_.empty() ? -1 : readyEvents_.rbegin()->first;
}

std::size_t HeadlessEvents::size() const { return events_.size() + readyEvents_.size(); }
