/*
 * Converts each rotation matrix into azimuth, altitude and roll and feeds them to the live
 * panorama. setRotationMatrix first decides from the altitude whether the device is raised, which
 * switches the compass state and the sensor speed, and moves the view only while the compass
 * drives it. The roll also arms a delayed hint that counts down in update(), so both methods have
 * to be called regularly.
 */
#include "controllers/MotionController.h"

#include <cmath>
#include <numbers>

#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "controllers/ScreenController.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/Main.h"
#include "render/PanoramaRenderer.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegrees = 57.29578f;
/// ±80°: beyond it the azimuth is undefined enough to keep the last one.
constexpr double kAzimuthLimit = 1.3962634015954636;
constexpr double kHintRoll = 1.0471975511965976;
// 4° in radians, the amount taken off the view's pitch while the camera picture is hidden.
constexpr float kLowered = 0.06981317007977318f;

}  // namespace

MotionController::MotionController(Main& main, std::shared_ptr<const AppComponents> components)
    : main_(main),
      components_(components ? std::move(components) : std::make_shared<const AppComponents>()) {
    hintListeners += [this](bool) {
        if (auto* popups = main_.popupController())
            popups->showMessage(localizedString("app_hints_orientationlock"), 5.0f);
    };
    hint_.observers += [this](bool argument) { hintListeners.fire(argument); };
}

void MotionController::setSensorAttitude(SensorAttitude value) {
    // An unchanged value returns early, so listeners hear real changes only. The new value is
    // stored before they fire, and a listener that reads it back gets the new one.
    if (value == sensorAttitude_)
        return;
    sensorAttitude_ = value;
    sensorAttitudeListeners.fire(value);
}

void MotionController::setCompassAttitude(CompassAttitude value) {
    if (value == compassAttitude_)
        return;
    compassAttitude_ = value;
    compassAttitudeListeners.fire(value);
}

// The last azimuth is kept. With upright_ false, the next matrix within 20° of level hands the
// view to the compass again.
void MotionController::reset() {
    upright_ = false;
    setCompassAttitude(0);
}

void MotionController::update(double seconds) { hint_.step(seconds); }

void MotionController::setRotationMatrix(const Matrix& m) {
    const float m13 = m[2], m23 = m[6], m31 = m[8], m32 = m[9], m33 = m[10];
    // The clamp keeps asin from returning NaN when rounding pushes m33 just past ±1. An m33 of 1
    // gives -90°, and 0 gives level.
    float altitude = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -m33)));
    const float candidate = std::atan2(m32, -m31);
    auto* camera = components_->camera;
    if (camera && camera->isDemoMode())
        return;
    const bool capturing = camera && camera->isCapturing();
    ScreenController* live = components_->live;
    // The gap between the two limits prevents flicker: a device raised to -15° stays upright at
    // -45° and drops out only below -70°. During a capture the state is frozen.
    if (!capturing) {
        const float degrees = altitude * kDegrees;
        if (upright_ && degrees < -70.0f) {
            upright_ = false;
            if (compassAttitude_ == 1)
                setCompassAttitude(0);
            main_.commandQueue().push("motionsensors slow");
            if (live)
                live->panorama().resetOrientation(1.0f);
        } else if (!upright_ && std::fabs(degrees) < 20.0f) {
            upright_ = true;
            setCompassAttitude(1);
            main_.commandQueue().push("motionsensors fast");
        }
    }
    if (!(compassAttitude_ == 1 && (upright_ || capturing))) {
        if (!upright_ && live)
            live->panorama().setRoll(0.0f, 0.15f);
        return;
    }
    const float blend = camera ? camera->visibility() : 0.0f;
    float roll = 0.0f;
    if (blend > 0.0f) {
        float r = std::atan2(-m23, -m13);
        const SensorCorrections corrections = EngineSettings::sensorCorrections;
        int o = static_cast<int>(DeviceInfo::instance().deviceOrientation.get());
        // Inverting swaps 1 and 3: 4 - 1 = 3, while 0 becomes 4 and wraps back to 0 in the
        // remainder below.
        if (corrections.orientationInverted)
            o = 4 - o;
        o = (o + corrections.orientationOffset) % 4;
        static constexpr float kTurn[] = {kPi / 2.0f, 0.0f, -kPi / 2.0f, kPi};
        if (o >= 0 && o < 4)
            r += kTurn[o];
        // Wraps the angle into (-π, π]: -3π/2 becomes π/2. The second fmod is needed because the
        // first keeps the sign of its argument.
        r = std::fmod(std::fmod(r, kTwoPi) + kTwoPi, kTwoPi);
        if (r > kPi)
            r -= kTwoPi;
        roll = r * blend;
    }
    if (altitude > -kAzimuthLimit && altitude < kAzimuthLimit) {
        const SensorCorrections corrections = EngineSettings::sensorCorrections;
        float azimuth = corrections.azimuthInverted ? kTwoPi - candidate : candidate;
        lastAzimuth_ = azimuth + corrections.azimuthOffset;
    } else {
        altitude = std::fmax(-1.3962634f, std::fmin(1.3962634f, altitude));
        roll = 0.0f;
    }
    // The roll is already scaled by the camera's visibility, so 90° at half visibility counts as
    // 45° and arms nothing. hintShown_ blocks a second hint until the roll is back within the
    // limit.
    if (std::fabs(roll) > kHintRoll) {
        if (!hint_.isArmed() && !hintShown_) {
            hint_.arm(3.0, true);
            hintShown_ = true;
        }
    } else {
        hint_.disarm();
        hintShown_ = false;
    }
    if (live) {
        const float shown = camera ? camera->visibility() : 0.0f;
        live->panorama().setDirection(lastAzimuth_, -altitude - (1.0f - shown) * kLowered, roll,
                                      (1.0f - shown) * 0.15f);
    }
}
