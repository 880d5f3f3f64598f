#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "controllers/AppComponents.h"
#include "core/EngineComponents.h"
#include "core/ObserverList.h"

class Main;
class ViewPoint;

/// Decides when the engine wants GPS positions, which reported fixes become
/// the observer's viewpoint and when to give up. The shell starts and stops
/// the platform's positioning on "locationmanager start" / "stop" and hands
/// every fix to `updateLocation`. An accepted fix goes to the first-start flow
/// while it runs, else (while tracking) to the live screen.
///
/// Tracking stops on its own once a good fix is held long enough (20 m after
/// 15 s, 65 m after 30 s, 200 m after 45 s) and fails after 90 s without a
/// fix of 200 m or better. Time comes from an injectable clock (seconds).
/// Engine thread only.
class LocationController : public LocationControllerInterface {
public:
    using Clock = std::function<double()>;

    static constexpr float kNoAccuracy = std::numeric_limits<float>::max();
    static constexpr double kNoPosition = -1000.0;
    /// Fixes must move more than this in latitude or longitude, degrees.
    static constexpr float kMinimumMove = 0.00005f;

    /// Without a clock the monotonic clock is used.
    explicit LocationController(Main& main, std::shared_ptr<const AppComponents> components = {},
                                Clock clock = {});

    bool isActive() const override { return active_; }
    void start() override;
    void stop() override;
    /// The per-frame time-out check.
    void update(double seconds) override;
    void checkTimeout();
    void updateLocation(double latitude, double longitude, float horizontalAccuracy,
                        float gpsAltitude, float verticalAccuracy);

    float bestAccuracy() const noexcept { return bestAccuracy_; }
    /// The GPS button's state: 0 idle, 1 searching, 2 usable fix.
    ObserverList<int>& gpsStateListeners() noexcept { return gpsState_; }
    /// The accuracy text of an accepted fix while tracking.
    ObserverList<std::string>& accuracyListeners() noexcept { return accuracy_; }

private:
    double elapsed() const;

    Main& main_;
    std::shared_ptr<const AppComponents> components_;
    Clock clock_;
    bool active_ = false;
    double startTime_ = 0.0;
    float bestAccuracy_ = kNoAccuracy;
    double lastLatitude_ = kNoPosition;
    double lastLongitude_ = kNoPosition;
    ObserverList<int> gpsState_;
    ObserverList<std::string> accuracy_;
};
