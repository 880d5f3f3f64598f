/*
 * Runs one GPS search at a time and filters the fixes that arrive. start resets the best accuracy
 * and the last position, updateLocation tightens them with each accepted fix, and the per-frame
 * update compares that accuracy with the elapsed time to decide when to stop. The two paths meet
 * only in this shared state, so a fix never ends the search itself; the next check does. Button
 * state and accuracy text go out through observer lists, and the platform is told through the
 * command queue.
 */
#include "controllers/LocationController.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>

#include "controllers/FirstStartupController.h"
#include "controllers/ScreenController.h"
#include "controllers/ScreenDialogs.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/UnitTexts.h"
#include "core/ViewPoint.h"

namespace {

// The steady clock ignores changes to the system time, so the elapsed time cannot jump.
double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Null components are replaced by an empty set, so components_ can be dereferenced without a
// check.
LocationController::LocationController(Main& main, std::shared_ptr<const AppComponents> components,
                                       Clock clock)
    : main_(main),
      components_(components ? std::move(components) : std::make_shared<const AppComponents>()),
      clock_(clock ? std::move(clock) : Clock(monotonicSeconds)) {}

double LocationController::elapsed() const { return clock_() - startTime_; }

void LocationController::start() {
    if (active_)
        return;
    gpsState_.fire(1);
    accuracy_.fire(std::string());
    // The reset values let the first fix below 2500 m through: any accuracy beats the maximum, and
    // -1000 is far from every real coordinate.
    bestAccuracy_ = kNoAccuracy;
    startTime_ = clock_();
    active_ = true;
    lastLatitude_ = kNoPosition;
    lastLongitude_ = kNoPosition;
    main_.commandQueue().push("locationmanager start");
}

void LocationController::stop() {
    if (!active_)
        return;
    gpsState_.fire(0);
    if (auto* screen = components_->activeScreen())
        if (auto* dialogs = screen->dialogs())
            dialogs->hideAll();
    active_ = false;
    main_.commandQueue().push("locationmanager stop");
}

void LocationController::update(double) { checkTimeout(); }

void LocationController::checkTimeout() {
    if (!active_)
        return;
    if (bestAccuracy_ <= 200.0f)
        gpsState_.fire(2);
    const double t = elapsed();
    // A 50 m fix misses the first rung at 16 s and stops the search once 30 s have passed.
    if ((bestAccuracy_ <= 20.0f && t > 15.0) || (bestAccuracy_ <= 65.0f && t > 30.0) ||
        (bestAccuracy_ <= 200.0f && t > 45.0)) {
        stop();
        return;
    }
    if (t <= 90.0)
        return;
    // stop comes first because it hides the active screen's dialogs; called later, it would take
    // away the error shown below.
    stop();
    spdlog::error("Cannot find a location. Stop after 90 secs");
    if (auto* first = components_->firstStartup; first && first->isActive())
        first->close();
    if (auto* screen = components_->activeScreen()) {
        screen->setViewState(3);
        screen->selectPoi(nullptr, 0.0f);
        if (auto* dialogs = screen->dialogs())
            dialogs->showError(localizedString("gps_error"));
    }
}

void LocationController::updateLocation(double latitude, double longitude,
                                        float horizontalAccuracy, float gpsAltitude,
                                        float verticalAccuracy) {
    // The negated comparisons also reject NaN. An accuracy equal to the best passes here, but then
    // needs a move to be accepted.
    if (!(horizontalAccuracy < 2500.0f) || !(horizontalAccuracy <= bestAccuracy_))
        return;
    const double move = static_cast<double>(kMinimumMove);
    // From latitude 47.00000, a fix at 47.00004 has not moved, one at 47.00006 has.
    const bool moved = std::fabs(latitude - lastLatitude_) > move ||
                       std::fabs(longitude - lastLongitude_) > move;
    // A more accurate fix at the same spot is still taken: it improves the
    // best accuracy, so tracking can stop at the 15 s rung instead of 45 s.
    const bool moreAccurate = horizontalAccuracy < bestAccuracy_;
    if (!moved && !moreAccurate)
        return;
    bestAccuracy_ = horizontalAccuracy;
    lastLatitude_ = latitude;
    lastLongitude_ = longitude;
    // Precise positions stay at debug level: the log file may be shared.
    spdlog::debug(
        "locationcontroller: new gps location: lat: {0:.6f}° {1:.6f}° hacc:±{2:.0f}m "
        "gpsalt:{3:.0f}m vacc:±{4:.0f}m",
        latitude, longitude, horizontalAccuracy, gpsAltitude, verticalAccuracy);
    auto viewpoint = std::make_shared<ViewPoint>(LatLng(true, latitude, longitude), "",
                                                 EngineSettings::coordinateFormat.get());
    viewpoint->setHorizAccuracy(horizontalAccuracy);
    viewpoint->setSource(ViewPointSource::GPS);
    viewpoint->setGpsAltitude(gpsAltitude);
    viewpoint->setVertAccuracy(verticalAccuracy);
    // The first-start flow gets the fix even when tracking is off, and the live screen then does
    // not load it.
    if (auto* first = components_->firstStartup; first && first->isActive()) {
        first->onPosition(viewpoint);
        return;
    }
    if (!active_)
        return;
    accuracy_.fire(formatAccuracy(horizontalAccuracy));
    if (auto live = main_.liveController())
        live->loadViewpoint(viewpoint, true, 0);
}
