/*
 * Supplies position fixes either from gpsd or from the settings, and reads the choice and the
 * access permission from the user defaults. The gpsd source runs a thread that collects reports
 * into batches and posts them to the UI thread, where the callbacks are called if the source still
 * exists. The fixed source has no thread and calls back from within start(), so its callbacks must
 * be set before that. running_ is shared between the threads: stop() clears it to end the loop,
 * and the loop clears it when the connection fails.
 */
#include "devices/LocationSources.h"

#include <gps.h>
#include <spdlog/spdlog.h>

#include <cmath>

#include "shell/UserDefaults.h"

GpsdLocationSource::GpsdLocationSource(std::string host, std::string port,
                                       std::function<void(std::function<void()>)> post)
    : host_(std::move(host)), port_(std::move(port)), post_(std::move(post)) {}

GpsdLocationSource::~GpsdLocationSource() {
    *alive_ = false;
    stop();
}

void GpsdLocationSource::start() {
    // The exchange tests and sets in one step, so a second start while the thread runs does not
    // create another.
    if (running_.exchange(true))
        return;
    thread_ = std::thread([this] { run(); });
}

void GpsdLocationSource::stop() {
    running_.store(false);
    // The thread is joined even if run() has already ended by itself, since a finished std::thread
    // stays joinable. Once connected, an idle loop notices the cleared flag within about 0.2 s.
    if (thread_.joinable())
        thread_.join();
}

namespace {

// NaN, infinite and negative values all become -1, the mark for an invalid accuracy; the
// controller drops a fix whose horizontal accuracy is -1.
float accuracy(double value) { return std::isfinite(value) && value >= 0 ? static_cast<float>(value) : -1.0f; }

}  // namespace

void GpsdLocationSource::run() {
    std::weak_ptr<bool> alive = alive_;
    // The callbacks are looked up when the task runs on the UI thread, not here on the reading
    // thread.
    auto deliver = [this, alive](std::function<void(LocationSource&)> task) {
        post_([this, alive, task = std::move(task)] {
            if (auto flag = alive.lock(); flag && *flag)
                task(*this);
        });
    };
    gps_data_t data{};
    if (gps_open(host_.c_str(), port_.c_str(), &data) != 0) {
        const std::string message = std::string("gpsd at ") + host_ + ":" + port_ + ": " + gps_errstr(errno);
        deliver([message](LocationSource& source) {
            if (source.onError)
                source.onError(message);
        });
        running_.store(false);
        return;
    }
    gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr);
    bool watching = false;
    while (running_.load()) {
        // The timeout is in microseconds: the loop wakes at least every 0.2 s to look at running_.
        if (!gps_waiting(&data, 200000))
            continue;
        std::vector<LocationFix> batch;
        // Everything that arrived together is one batch.
        do {
            // A failed read ends the run, but fixes already collected in this batch are still
            // delivered below.
            if (gps_read(&data, nullptr, 0) < 0) {
                running_.store(false);
                break;
            }
            // Reported once per run, at the first answer that carries the watch policy.
            if (!watching && (data.set & POLICY_SET)) {
                watching = true;
                deliver([](LocationSource& source) {
                    auto& gpsd = static_cast<GpsdLocationSource&>(source);
                    if (gpsd.onWatching)
                        gpsd.onWatching();
                });
            }
            // A position needs at least a 2D fix; the finite checks keep NaN coordinates away from
            // the target.
            if ((data.set & LATLON_SET) && data.fix.mode >= MODE_2D &&
                std::isfinite(data.fix.latitude) && std::isfinite(data.fix.longitude)) {
                LocationFix fix;
                fix.latitude = data.fix.latitude;
                fix.longitude = data.fix.longitude;
                fix.horizontalAccuracy = accuracy(data.fix.eph);
                fix.verticalAccuracy = accuracy(data.fix.epv);
                // The height above the ellipsoid is preferred, then the one above mean sea level;
                // without either, as in a 2D fix, the altitude is 0.
                const double altitude = std::isfinite(data.fix.altHAE) ? data.fix.altHAE : data.fix.altMSL;
                fix.altitude = std::isfinite(altitude) ? static_cast<float>(altitude) : 0.0f;
                // The receiver's own time is kept, because the controller judges the age of a fix
                // by it. The cast is needed where the system clock ticks more coarsely than
                // nanoseconds.
                fix.timestamp = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::seconds(data.fix.time.tv_sec) +
                        std::chrono::nanoseconds(data.fix.time.tv_nsec)));
                batch.push_back(fix);
            }
        } while (running_.load() && gps_waiting(&data, 0));
        if (!batch.empty())
            deliver([batch](LocationSource& source) {
                if (source.onFixes)
                    source.onFixes(batch);
            });
    }
    gps_stream(&data, WATCH_DISABLE, nullptr);
    gps_close(&data);
}

void FixedLocationSource::start() {
    LocationFix fix = fix_;
    // Stamped at each start, or the controller would drop the configured position as too old.
    fix.timestamp = std::chrono::system_clock::now();
    if (onFixes)
        onFixes({fix});
    if (trueHeading_ && onHeading)
        onHeading(*trueHeading_);
}

std::unique_ptr<LocationSource> makeLocationSource(const UserDefaults& defaults,
                                                   std::function<void(std::function<void()>)> post) {
    // Any text other than "fixed" selects gpsd.
    if (defaults.text("location.source").value_or("gpsd") == "fixed") {
        const auto latitude = defaults.number("location.latitude");
        const auto longitude = defaults.number("location.longitude");
        // Both coordinates are required; the null result is accepted by the controller, which then
        // simply receives no fixes.
        if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) {
            spdlog::error("app: the fixed position needs location.latitude and location.longitude");
            return nullptr;
        }
        LocationFix fix;
        fix.latitude = *latitude;
        fix.longitude = *longitude;
        // Numbers of a hand-edited file are used only within their range.
        fix.horizontalAccuracy =
            static_cast<float>(defaults.number("location.accuracy", 0.0, 1.0e6).value_or(10.0));
        fix.altitude =
            static_cast<float>(defaults.number("location.altitude", -20000.0, 20000.0).value_or(0.0));
        fix.verticalAccuracy = -1.0f;
        // Without a configured true heading the optional stays empty, no heading is reported and
        // this source leaves the motion frame at magnetic north.
        return std::make_unique<FixedLocationSource>(
            fix, defaults.number("location.trueheading", 0.0, 360.0));
    }
    return std::make_unique<GpsdLocationSource>(
        defaults.text("location.gpsd.host").value_or("127.0.0.1"),
        std::to_string(defaults.integer("location.gpsd.port", 1, 65535).value_or(2947)), std::move(post));
}

LocationAndMotionController::Authorization locationAuthorization(const UserDefaults& defaults) {
    const std::string access = defaults.text("location.access").value_or("");
    if (access == "denied")
        return LocationAndMotionController::Authorization::denied;
    if (access == "allowed")
        return LocationAndMotionController::Authorization::allowed;
    // Unknown text counts as not determined, which does not stop location updates: the controller
    // refuses only on denied.
    return LocationAndMotionController::Authorization::notDetermined;
}
