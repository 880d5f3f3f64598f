/*
 * Steps the camera's animations once per frame and keeps the bookkeeping that decides whether a
 * frame needs drawing. Most setters funnel through one helper that either writes the camera at
 * once or starts an animation, which a later `update` then steps and copies into the camera. A
 * changed value ends in `requestRedraw`, which arms a short run of frames. A flight runs over the
 * same position and offset animations, adds an arc to the eye height, and is closed by timers:
 * arrival stops both animations and arms the settled timer.
 */
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/LocalPlaneTables.h"
#include "core/ScreenViews.h"
#include "base/ViewHeights.h"
#include "core/ViewPointJourney.h"

// The eye's range is the one every viewpoint text carries (viewheights), so
// that what the renderer shows a link can say.
static_assert(Renderer::kMinElevationOffset == viewheights::kMinOffset &&
              Renderer::kMaxElevationOffset == viewheights::kMaxOffset);

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
/// Radius over which a raised eye tilts the view to keep the horizon, metres.
constexpr double kTiltDistance = 300000.0;

/// [0, 2π) as the setters normalise.
float normaliseAngle(float angle) {
    // The inner fmod leaves a value between −2π and 2π with the sign of the input, so adding 2π
    // makes it non-negative and the outer fmod brings it below 2π again. For example −90° becomes
    // 270°, and 725° becomes 5°.
    return std::fmod(std::fmod(angle, Renderer::kTwoPi) + Renderer::kTwoPi, Renderer::kTwoPi);
}

/// (−π, π].
float normaliseCorrection(float angle) {
    const float a = normaliseAngle(angle);
    // 350° becomes −10°, while exactly π stays positive.
    return a > std::numbers::pi_v<float> ? a - Renderer::kTwoPi : a;
}

/// Moves the camera value at once or animates it: the pattern of every
/// setter with a duration. A value set at once holds, even when it equals
/// the current one: a movement still running (such as the tilt a reset
/// starts) would otherwise carry the camera away from it.
template <typename T, typename Apply>
void moveTo(TimedAnimation<T>& animation, const T& current, const T& target, float duration,
            float delay, Apply apply) {
    // `apply` is not called for an equal target, so callers that learn from it whether the value
    // was written see "not applied". With a positive duration, an animation already running is
    // left to go on.
    if (target == current) {
        if (duration <= 0.0f) {
            animation.stop();
        }
        return;
    }
    if (duration > 0.0f) {
        animation.start(current, target, duration, delay);
        return;
    }
    // Stopping comes before the write, otherwise the next frame step would overwrite the new value
    // with the old animation's.
    animation.stop();
    apply(target);
}

/// "east/south" of a world-metre offset, as PointF writes pairs.
std::string worldText(const WorldMeters& m) {
    return PointF(static_cast<float>(m.y), static_cast<float>(m.x)).toString();
}

}  // namespace

Renderer::Renderer(bool homogeneousDepth) : camera_(homogeneousDepth) {
    // The listener captures `this`, which stays valid because a renderer cannot be copied and owns
    // the timer that holds the listener.
    flightArrived_.observers.add([this](bool arrived) { stopFlight(arrived); });
}

Renderer::~Renderer() = default;

void Renderer::requestRedraw() {
    redrawRequested_ = true;
    // The counter is set, not added to: several requests within one frame still give three frames,
    // counted from the latest request.
    framesToRender_ = kRedrawFrames;
}

void Renderer::invalidate() {
    lastFrameTime_ = 0.0001;
    requestRedraw();
}

void Renderer::update(double seconds, bool forceRedraw) {
    // The slot being overwritten holds the oldest time once the ring is full: with eight slots,
    // the ninth frame goes back to slot 0.
    frameTimes_[static_cast<std::size_t>(frameTimeCount_ % kFrameTimeCapacity)] =
        static_cast<float>(seconds);
    lastFrameTime_ = seconds;
    ++frameTimeCount_;
    if (DeviceInfo::instance().deviceInitialized) {
        double sum = 0.0;
        for (const float t : frameTimes_) {
            sum += t;
        }
        framesPerSecond_ = 1.0 / (sum / kFrameTimeCapacity);
    } else {
        framesPerSecond_ = 60.0;
    }
    if (DebugSettings::showCpuLoad) {
        frameStatistics_.addSample(seconds);
    }
    // The aspect ratio is refreshed before the animations step, so they work on a camera that
    // already matches the current display.
    camera_.setAspectRatio(currentDisplay().ratio);
    if (forceRedraw) {
        requestRedraw();
    }
    updateAnimations(seconds);
}

void Renderer::endUpdate() {
    // The flag is cleared only if this frame's copy had seen it. A change made after the copy was
    // taken as false stays flagged for the next frame.
    if (cameraChanged_) {
        camera_.clearChanged();
    }
}

void Renderer::resetPosition() {
    if (camera_.position() != PointF(0.0f, 0.0f)) {
        position_.stop();
        camera_.setPosition(PointF(0.0f, 0.0f));
        requestRedraw();
    }
    camera_.setTerrainElevation(0.0f);
}

void Renderer::startFlash(bool start, bool run) {
    // With `start` false this only sets the flash running, and `run` is ignored. Calling with
    // `start` true and `run` false therefore arms the flash but holds it until a later call
    // releases it.
    flashRunning_ = true;
    if (start) {
        flash_.start(0.0f, 1.0f, 1.0f, 0.2f);
        flashRunning_ = run;
    }
}

void Renderer::setPosition(PointF position, float duration, float delay) {
    moveTo(position_, camera_.position(), position, duration, delay, [this](PointF p) {
        camera_.setPosition(p);
        requestRedraw();
    });
}

bool Renderer::setElevationOffset(float offset, float duration) {
    const float target =
        std::max(std::min(offset, kMaxElevationOffset), kMinElevationOffset);
    // The lambda writes this local by reference, which works because `moveTo` calls it before
    // returning and never stores it. The result is false when the change is animated and also when
    // the clamped target equals the current offset.
    bool applied = false;
    moveTo(elevationOffset_, camera_.elevationOffset(), target, duration, 0.0f, [&](float v) {
        camera_.setElevationOffset(v, 0.0f, false);
        requestRedraw();
        applied = true;
    });
    return applied;
}

void Renderer::raiseElevationOffset(float delta, float duration, bool tilt) {
    // The tilt needs an offset written at once, so a raise that is animated, or one asked for when
    // the eye already stands at the limit, leaves the direction alone.
    if (setElevationOffset(camera_.elevationOffset() + delta, duration) && tilt) {
        // The tangent of the altitude shifts by the rise over 300 km: from a level view, 3000 m
        // gives atan(0.01), about 0.57°.
        const float altitude =
            std::atan(delta / static_cast<float>(kTiltDistance) + std::tan(camera_.altitude()));
        setDirection(camera_.azimuth(), altitude, camera_.roll(), duration);
    }
}

void Renderer::setDirection(float azimuth, float altitude, float roll, float duration) {
    setAzimuth(azimuth, duration);
    setAltitude(altitude, duration);
    setRoll(roll, duration);
}

void Renderer::setAzimuth(float azimuth, float duration) {
    float target = normaliseAngle(azimuth);
    const float current = camera_.azimuth();
    if (duration > 0.0f) {
        // The target may leave [0, 2π) so that the animation takes the shorter arc: from 350° to
        // 10° it runs to 370°, and from 10° to 350° it runs to −10°. A value set at once needs no
        // such shift.
        if (target - current > std::numbers::pi_v<float>) {
            target -= kTwoPi;
        } else if (target - current < -std::numbers::pi_v<float>) {
            target += kTwoPi;
        }
    }
    moveTo(azimuth_, current, target, duration, 0.0f, [this](float v) {
        camera_.setAzimuth(v);
        requestRedraw();
    });
}

void Renderer::setAltitude(float altitude, float duration) {
    const float target = std::clamp(altitude, -kMaxAltitude, kMaxAltitude);
    moveTo(altitude_, camera_.altitude(), target, duration, 0.0f, [this](float v) {
        camera_.setAltitude(v);
        requestRedraw();
    });
}

void Renderer::turnBy(float deltaAzimuth, float deltaAltitude, float duration) {
    // The deltas count from where the camera is now, not from the end of a running animation. The
    // setters wrap and clamp the sums, so 10° up from 55° stops at 60°.
    setDirection(camera_.azimuth() + deltaAzimuth, camera_.altitude() + deltaAltitude,
                 camera_.roll(), duration);
}

void Renderer::setFieldOfView(float fieldOfView, float duration, float delay) {
    moveTo(fieldOfView_, camera_.fieldOfView(), fieldOfView, duration, delay, [this](float v) {
        camera_.setFieldOfView(v);
        requestRedraw();
    });
}

void Renderer::setRoll(float roll, float duration) {
    // Roll is neither wrapped nor clamped here: an animation from 350° to 10° turns back through
    // 340° of roll.
    moveTo(roll_, camera_.roll(), roll, duration, 0.0f, [this](float v) {
        camera_.setRoll(v);
        requestRedraw();
    });
}

void Renderer::setAzimuthCorrection(float correction, float duration) {
    moveTo(azimuthCorrection_, camera_.azimuthCorrection(), normaliseCorrection(correction),
           duration, 0.0f, [this](float v) {
               camera_.setAzimuthCorrection(v);
               requestRedraw();
           });
}

void Renderer::setAltitudeCorrection(float correction, float duration) {
    // Normalising must come before clamping: 350° means −10° and is kept, whereas clamping first
    // would turn it into +20°.
    const float target = std::clamp(normaliseCorrection(correction), -kMaxAltitudeCorrection,
                                    kMaxAltitudeCorrection);
    moveTo(altitudeCorrection_, camera_.altitudeCorrection(), target, duration, 0.0f,
           [this](float v) {
               camera_.setAltitudeCorrection(v);
               requestRedraw();
           });
}

void Renderer::setTerrainElevation(float elevation) {
    if (camera_.terrainElevation() != elevation) {
        camera_.setTerrainElevation(elevation);
        requestRedraw();
    }
}

std::pair<float, float> Renderer::pixelsToAngles(float dx, float dy) const {
    const float h = horizontalFieldOfView();
    const float width = static_cast<float>(currentDisplay().width);
    // With a 60° field of view over 1000 pixels, a drag of 100 pixels gives 6° on either axis.
    return {h * dx / width, h * dy / width};
}

void Renderer::setActiveState(int state) {
    if (state == activeState_) {
        return;
    }
    // The state is stored before the listeners fire, so a listener that asks for `activeState`
    // gets the new one.
    activeState_ = state;
    activeStateListeners_.fire(state);
    requestRedraw();
}

namespace {

/// Ticks a camera animation and stores its value when it differs.
template <typename T, typename Get, typename Set>
bool stepCameraValue(TimedAnimation<T>& animation, float seconds, Get get, Set set) {
    if (!animation.step(seconds)) {
        return false;
    }
    const T value = animation.value();
    // A step that yields the camera's present value does not count as a change and so causes no
    // redraw.
    if (value == get()) {
        return false;
    }
    set(value);
    return true;
}

}  // namespace

void Renderer::updateAnimations(double seconds) {
    const float s = static_cast<float>(seconds);
    PanoramaCamera& c = camera_;
    bool changed = false;
    // `|=` evaluates its right side regardless of `changed`. A short-circuiting `||` would freeze
    // the later animations while an earlier one moves.
    changed |= stepCameraValue(azimuth_, s, [&] { return c.azimuth(); },
                               [&](float v) { c.setAzimuth(v); });
    changed |= stepCameraValue(altitude_, s, [&] { return c.altitude(); },
                               [&](float v) { c.setAltitude(v); });
    changed |= stepCameraValue(roll_, s, [&] { return c.roll(); }, [&](float v) { c.setRoll(v); });
    changed |= stepCameraValue(fieldOfView_, s, [&] { return c.fieldOfView(); },
                               [&](float v) { c.setFieldOfView(v); });
    changed |= stepCameraValue(azimuthCorrection_, s, [&] { return c.azimuthCorrection(); },
                               [&](float v) { c.setAzimuthCorrection(v); });
    changed |= stepCameraValue(altitudeCorrection_, s, [&] { return c.altitudeCorrection(); },
                               [&](float v) { c.setAltitudeCorrection(v); });
    changed |= stepCameraValue(position_, s, [&] { return c.position(); },
                               [&](PointF v) { c.setPosition(v); });
    if (changed) {
        requestRedraw();
    }
    // Runs after the altitude step because the flight arc adds its tilt to the altitude the camera
    // holds by then.
    stepElevationOffset(s);
    if (flashRunning_) {
        // The cap keeps one slow frame from skipping more than 0.2 s of the flash.
        flash_.step(std::min(s, 0.2f));
    }
    flightHalfway_.step(seconds);
    flightArrived_.step(seconds);
    flightSettled_.step(seconds);
}

void Renderer::stepElevationOffset(float seconds) {
    if (!elevationOffset_.step(seconds)) {
        return;
    }
    const float eased = elevationOffset_.value();
    // Only a journey gets the arc; in the other states the eased offset goes to the camera as it
    // is.
    if (activeState_ != kJourney) {
        if (eased != camera_.elevationOffset()) {
            camera_.setElevationOffset(eased, 0.0f, false);
            requestRedraw();
        }
        return;
    }
    // The fly-to arc: a raised-cosine bump over the raw progress, peaking at
    // a tenth of the distance (at most 10 km); the view tilts with the
    // rising and sinking eye so the horizon stays in sight.
    const double bump = std::min(static_cast<double>(flightDistance_), 100000.0) / 10.0 *
                        (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi *
                                              static_cast<double>(elevationOffset_.progress())));
    // A 40 km flight peaks 4000 m above the eased offset at half progress, and flights of 100 km
    // or more peak at 10 km. The bump is 0 at both ends, so the arc leaves and meets the eased
    // values without a jump.
    const float value = eased + static_cast<float>(bump);
    // This must precede `setElevationOffset`, since it reads the previous offset from the camera;
    // the other way round the difference would vanish. Each frame adds its height change to the
    // tangent, so the tilt gained while climbing is taken back while sinking.
    camera_.setAltitude(std::atan(std::tan(camera_.altitude()) +
                                  (value - camera_.elevationOffset()) /
                                      static_cast<float>(kTiltDistance)));
    camera_.setElevationOffset(value, static_cast<float>(bump), true);
    requestRedraw();
}

void Renderer::flyToStarted(const std::shared_ptr<ViewPointJourney>& journey) {
    if (!journey) {
        return;
    }
    flightEnded_ = false;
    flightDistance_ = journey->travelDistance();
    float duration = journey->duration();
    if (DebugSettings::debugMode) {
        duration *= DebugSettings::travelSpeed;
    }

    const float offset = camera_.elevationOffset();
    // The end offset is still measured from the starting ground. An eye 100 m above ground at 500
    // m, bound for ground at 800 m, ends at offset 400, which is 100 m above the destination. The
    // animation is started directly because a lower destination can need a negative offset, which
    // the setter would clamp.
    elevationOffset_.start(offset,
                           std::max(offset, kMinElevationOffset) +
                               journey->destinationElevation() - journey->startElevation(),
                           duration, 0.0f);

    const WorldMeters from = journey->fromPosition();
    const WorldMeters to = journey->toPosition();
    const WorldMeters worldDelta(to.y - from.y, to.x - from.x);
    const auto target = journey->target();
    const float latitude = target ? static_cast<float>(target->latitude()) : 0.0f;
    const PointF localDelta = projectedToLocalExact(worldDelta, latitude);
    spdlog::info("start flying to: {} ({})", worldText(worldDelta), localDelta.toString());

    const PointF position = camera_.position();
    // The flight is a displacement added to the current position, so it need not begin at the
    // local origin.
    setPosition(PointF(position.first + localDelta.first, position.second + localDelta.second),
                duration, 0.0f);
    flightHalfway_.arm(duration * 0.5, true);
    // The extra 0.2 s lets both animations reach their ends before `stopFlight` stops them. A 4 s
    // flight is halfway at 2 s and arrives at 4.2 s.
    flightArrived_.arm(duration + 0.2, true);
}

void Renderer::stopFlight(bool) {
    position_.stop();
    elevationOffset_.stop();
    flightSettled_.arm(0.2, true);
}

void Renderer::flyToEnded(const std::shared_ptr<ViewPointJourney>& journey) {
    if (!journey) {
        return;
    }
    const WorldMeters end = journey->toPosition();
    const PointF destination = journey->localTarget();
    spdlog::info("fly to end: wgscoords: {}/{}, localeplanecoords: {}/{}",
                 static_cast<long long>(std::lround(end.x)),
                 static_cast<long long>(std::lround(end.y)), std::lround(destination.second),
                 std::lround(destination.first));
    // Negating the old end point gives the old origin as seen from the target. For a flight from
    // the origin to (3000, −2000), the start becomes (−3000, 2000), and the camera is then moved
    // to the animation's value between the new end points.
    const PointF oldTo = position_.to();
    position_.setEndPoints(PointF(-oldTo.first, -oldTo.second), destination);
    const PointF value = position_.value();
    if (value != camera_.position()) {
        camera_.setPosition(value);
        requestRedraw();
    }
    flightEnded_ = true;
}

std::string Renderer::debugText() const {
    // The angles include the user's corrections, and the field of view comes from the virtual
    // getter, so a subclass that overrides it also changes this text.
    return fmt::format("fps:{}, azi:{:.1f}, alt:{:.1f}, fovx:{:.1f}, elv:{:.1f} +{:.1f}",
                       std::lround(framesPerSecond_), camera_.correctedAzimuth() * kDegreesPerRadian,
                       camera_.correctedAltitude() * kDegreesPerRadian,
                       horizontalFieldOfView() * kDegreesPerRadian, camera_.terrainElevation(),
                       camera_.elevationOffset());
}

std::string Renderer::fpsText() const { return fmt::format("f:{}", std::lround(framesPerSecond_)); }

std::string Renderer::directionText() const {
    return fmt::format("azi:{:.1f}, alt:{:.1f}, fovx:{:.1f}",
                       camera_.correctedAzimuth() * kDegreesPerRadian,
                       camera_.correctedAltitude() * kDegreesPerRadian,
                       horizontalFieldOfView() * kDegreesPerRadian);
}

void Renderer::logDebugInfo() const {
    const auto stream = [](auto value) {
        // A default stream prints six significant digits, where fmt's `{}` would print as many as
        // the float needs to be read back exactly.
        std::ostringstream s;
        s << value;
        return s.str();
    };
    spdlog::info("fps:{}", std::lround(framesPerSecond_));
    spdlog::info("azi:{}", stream(camera_.correctedAzimuth() * kDegreesPerRadian));
    spdlog::info("alt:{}", stream(camera_.correctedAltitude() * kDegreesPerRadian));
    spdlog::info("fovx:{}", stream(horizontalFieldOfView() * kDegreesPerRadian));
    const auto [eye, offset] = camera_.eyeElevation();
    // The casts drop the fraction, so 812.9 m is logged as 812. The last figure is the eye
    // elevation as the camera reports it.
    spdlog::info("elevations: t:{} o:{} t:{}", static_cast<int>(camera_.terrainElevation()),
                 static_cast<int>(offset), static_cast<int>(eye));
    spdlog::info("position offset: {}", camera_.position().toString());
}
