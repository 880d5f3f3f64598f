#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Common/bridge/BridgeValues.h"

/// One position fix as a receiver reports it.
struct LocationFix {
    double latitude = 0, longitude = 0;
    float horizontalAccuracy = -1;  ///< metres; negative: invalid
    float altitude = 0;             ///< metres
    float verticalAccuracy = -1;    ///< metres; negative: invalid
    std::chrono::system_clock::time_point timestamp;
};

/// Where fixes come from (gpsd, or a fixed position): started and stopped
/// on the UI thread; it delivers batches of fixes and errors through the
/// callbacks, on the UI thread.
class LocationSource {
public:
    virtual ~LocationSource() = default;
    std::function<void(const std::vector<LocationFix>&)> onFixes;
    std::function<void(double trueHeading)> onHeading;
    std::function<void(const std::string&)> onError;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/// The device attitude the frame loop polls: a rotation matrix (rows are the
/// device axes in the reference frame: x north, y west, z up), from keys and
/// the mouse or from a replayed file.
class AttitudeSource {
public:
    virtual ~AttitudeSource() = default;
    /// The current attitude while motion updates run; none otherwise.
    virtual std::optional<BridgeRotationMatrix> current(double seconds) = 0;
};

/// What the controller tells the engine and the screen.
class LocationMotionTarget {
public:
    virtual ~LocationMotionTarget() = default;
    virtual void updateLocation(double lat, double lng, float horizontalAccuracy, float altitude,
                                float verticalAccuracy) = 0;
    virtual void sensorAttitudeChanged(std::uint32_t code) = 0;
    virtual void locationAccessDenied() = 0;
};

/// The shell's single source of position fixes and of the motion reference
/// frame: passes fixes on while retrieving (only the last of a batch, only
/// within 30 s of now, only with a valid accuracy), switches the motion
/// frame from magnetic north (code 1) to true north (code 2) at the first
/// valid true heading, and tells the engine 0 when motion pauses. UI thread.
class LocationAndMotionController {
public:
    enum class Authorization { notDetermined, denied, allowed };
    static constexpr int kMagneticNorth = 4;
    static constexpr int kTrueNorth = 8;

    LocationAndMotionController(LocationMotionTarget& target, std::unique_ptr<LocationSource> source,
                                std::function<std::chrono::system_clock::time_point()> clock = {});
    ~LocationAndMotionController();

    Authorization authorization = Authorization::notDetermined;

    void startLocationUpdates();
    void stopLocationUpdates();
    void startMotionUpdates();
    void pauseMotionUpdates();

    void didUpdateLocations(const std::vector<LocationFix>& fixes);
    void didUpdateHeading(double trueHeading);
    void didFailWithError(const std::string& message);

    bool retrievingLocation() const { return retrievingLocation_; }
    bool headingUpdates() const { return headingUpdates_; }
    int northFrame() const { return northFrame_; }
    std::optional<int> currentFrame() const { return currentFrame_; }

private:
    LocationMotionTarget& target_;
    std::unique_ptr<LocationSource> source_;
    std::function<std::chrono::system_clock::time_point()> clock_;
    bool retrievingLocation_ = false;
    bool headingUpdates_ = false;
    int northFrame_ = kMagneticNorth;
    std::optional<int> currentFrame_;
};

/// The rotation matrix of a device held upright in landscape (as the desktop
/// reports itself, device orientation 3) looking at the azimuth (clockwise
/// from north) and altitude, turned by the roll; radians.
BridgeRotationMatrix attitudeMatrix(double azimuth, double altitude, double roll);
