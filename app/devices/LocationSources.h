#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "devices/LocationAndMotion.h"

class UserDefaults;

/// Fixes from gpsd through libgps: a thread watches the daemon's reports and
/// hands each batch of position reports (those that arrived together) to
/// the UI thread. An accuracy gpsd does not know is given as -1.
class GpsdLocationSource final : public LocationSource {
public:
    GpsdLocationSource(std::string host, std::string port,
                       std::function<void(std::function<void()>)> post);
    ~GpsdLocationSource() override;
    void start() override;
    void stop() override;
    /// Told once gpsd has answered the watch: the fixes it reads from then
    /// on reach this source.
    std::function<void()> onWatching;

private:
    void run();
    std::string host_, port_;
    std::function<void(std::function<void()>)> post_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::atomic<bool> running_{false};
    std::thread thread_;
};

/// A position typed into the settings, reported once at every start, with a
/// true heading when one is set.
class FixedLocationSource final : public LocationSource {
public:
    FixedLocationSource(LocationFix fix, std::optional<double> trueHeading)
        : fix_(fix), trueHeading_(trueHeading) {}
    void start() override;
    void stop() override {}

private:
    LocationFix fix_;
    std::optional<double> trueHeading_;
};

/// The source the settings choose: "location.source" "gpsd" (default;
/// "location.gpsd.host" and "location.gpsd.port", default 127.0.0.1:2947)
/// or "fixed" ("location.latitude", "location.longitude",
/// "location.accuracy", "location.altitude", "location.trueheading").
std::unique_ptr<LocationSource> makeLocationSource(const UserDefaults& defaults,
                                                   std::function<void(std::function<void()>)> post);
/// "location.access": "denied", "allowed" or not determined.
LocationAndMotionController::Authorization locationAuthorization(const UserDefaults& defaults);
