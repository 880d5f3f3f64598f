/*
 * Filters position fixes from a source on their way to the target and keeps track of which north
 * the motion frame refers to. The source calls back into the controller, which drops fixes while
 * it is not retrieving and passes on the newest usable one. The first valid true heading moves
 * northFrame_ from magnetic to true north for good, and currentFrame_ remembers which frame the
 * target was last told. A separate function builds the attitude matrix from view angles.
 */
#include "devices/LocationAndMotion.h"

#include <spdlog/spdlog.h>

#include <cmath>

LocationAndMotionController::LocationAndMotionController(
    LocationMotionTarget& target, std::unique_ptr<LocationSource> source,
    std::function<std::chrono::system_clock::time_point()> clock)
    : target_(target), source_(std::move(source)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return std::chrono::system_clock::now(); };
    if (source_) {
        source_->onFixes = [this](const std::vector<LocationFix>& fixes) { didUpdateLocations(fixes); };
        source_->onHeading = [this](double heading) { didUpdateHeading(heading); };
        source_->onError = [this](const std::string& message) { didFailWithError(message); };
    }
}

LocationAndMotionController::~LocationAndMotionController() {
    if (source_)
        source_->stop();
}

void LocationAndMotionController::startLocationUpdates() {
    if (authorization == Authorization::denied) {
        target_.locationAccessDenied();
        return;
    }
    spdlog::info("app: locationmanager: Start updating location");
    // Both flags must be set before the source starts: a fixed source reports from inside start(),
    // and its fix and heading would be dropped otherwise.
    retrievingLocation_ = true;
    headingUpdates_ = northFrame_ != kTrueNorth;
    if (source_)
        source_->start();
}

void LocationAndMotionController::stopLocationUpdates() {
    spdlog::info("app: locationmanager: Stop updating location");
    // Fixes that were already posted when the source stopped are ignored through this flag.
    retrievingLocation_ = false;
    headingUpdates_ = false;
    if (source_)
        source_->stop();
}

void LocationAndMotionController::didUpdateLocations(const std::vector<LocationFix>& fixes) {
    if (fixes.empty() || !retrievingLocation_)
        return;
    const LocationFix& fix = fixes.back();
    const auto age = std::chrono::duration<double>(clock_() - fix.timestamp).count();
    // The age is taken without its sign, so a fix 31 s in the future is dropped like one 31 s old.
    // The negated comparison also rejects a NaN accuracy. When the last fix fails, earlier ones of
    // the batch are not tried.
    if (std::fabs(age) > 30.0 || !(fix.horizontalAccuracy >= 0.0f))
        return;
    target_.updateLocation(fix.latitude, fix.longitude, fix.horizontalAccuracy, fix.altitude,
                           fix.verticalAccuracy);
}

void LocationAndMotionController::didUpdateHeading(double trueHeading) {
    if (northFrame_ == kTrueNorth || !headingUpdates_ || !(trueHeading >= 0.0))
        return;
    // Set before startMotionUpdates(), which compares it with the current frame: 4 against 8
    // differs, so the target gets code 2. The heading's value itself is not passed on.
    northFrame_ = kTrueNorth;
    startMotionUpdates();
    spdlog::info("app: MotionManager: Switched to true heading");
    headingUpdates_ = false;
}

void LocationAndMotionController::didFailWithError(const std::string& message) {
    spdlog::error("app: location error {}", message);
}

void LocationAndMotionController::startMotionUpdates() {
    // An empty currentFrame_ equals no frame, so the first start and a start after a pause do
    // report, while a repeated start is silent.
    if (currentFrame_ == northFrame_)
        return;
    currentFrame_ = northFrame_;
    target_.sensorAttitudeChanged(northFrame_ == kTrueNorth ? 2 : 1);
}

void LocationAndMotionController::pauseMotionUpdates() {
    spdlog::info("app: motionmanager: pause updating sensors");
    currentFrame_.reset();
    target_.sensorAttitudeChanged(0);
}

BridgeRotationMatrix attitudeMatrix(double azimuth, double altitude, double roll) {
    // View direction v (x north, y west, z up), the screen's right r and up u.
    const double ca = std::cos(altitude), sa = std::sin(altitude);
    // Azimuth runs clockwise from north but y points west, hence the minus sign. Azimuth 0 and
    // altitude 0 give v = (1, 0, 0), up = (0, 0, 1) and right = v x up = (0, -1, 0), which is
    // east.
    const double v[3] = {ca * std::cos(azimuth), -ca * std::sin(azimuth), sa};
    const double up[3] = {-sa * std::cos(azimuth), sa * std::sin(azimuth), ca};
    const double right[3] = {v[1] * up[2] - v[2] * up[1], v[2] * up[0] - v[0] * up[2],
                             v[0] * up[1] - v[1] * up[0]};
    // The engine reads a positive roll as the screen's top turned to the left.
    const double cr = std::cos(roll), sr = -std::sin(roll);
    double r[3], u[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = right[i] * cr + up[i] * sr;
        u[i] = up[i] * cr - right[i] * sr;
    }
    // A desktop stands in landscape: the device's x axis points up the
    // screen, its y axis to the left, its z axis towards the viewer.
    BridgeRotationMatrix m;
    // For that level view to the north without roll the rows become (0, 0, 1), (0, 1, 0) and (-1,
    // 0, 0).
    m.m11 = u[0];
    m.m12 = u[1];
    m.m13 = u[2];
    m.m21 = -r[0];
    m.m22 = -r[1];
    m.m23 = -r[2];
    m.m31 = -v[0];
    m.m32 = -v[1];
    m.m33 = -v[2];
    return m;
}
