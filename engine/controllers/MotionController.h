#pragma once

#include <array>
#include <functional>

#include "controllers/AppComponents.h"
#include "core/EngineComponents.h"
#include "core/FrameTimers.h"
#include "core/ObserverList.h"

class Main;

/// Turns the device attitude the shell reports into the live panorama's view
/// direction. Raising the device (|altitude| < 20°) hands the view to the
/// compass and asks for fast sensors; lowering it (altitude < −70°) gives
/// the view back and asks for slow ones. Holding the device rolled beyond 60°
/// for 3 s shows the orientation-lock hint once. Engine thread only.
class MotionController : public MotionControllerInterface {
public:
    /// 0 inactive, 1 the compass drives the view.
    using CompassAttitude = int;
    /// 0 stopped, 1 magnetic north, 2 true north, 3 AR tracking.
    using SensorAttitude = int;
    /// Row after row: m11 m12 m13 0, m21 m22 m23 0, m31 m32 m33 0, 0 0 0 1.
    using Matrix = std::array<float, 16>;

    explicit MotionController(Main& main, std::shared_ptr<const AppComponents> components = {});

    void setSensorAttitude(SensorAttitude value);
    void setCompassAttitude(CompassAttitude value);
    SensorAttitude sensorAttitude() const noexcept { return sensorAttitude_; }
    CompassAttitude compassAttitude() const noexcept { return compassAttitude_; }
    bool isUpright() const noexcept { return upright_; }
    float lastAzimuth() const noexcept { return lastAzimuth_; }
    void reset();
    void update(double seconds) override;
    void pauseSensors() override { reset(); }
    void setRotationMatrix(const Matrix& matrix);

    ObserverList<CompassAttitude> compassAttitudeListeners;
    ObserverList<SensorAttitude> sensorAttitudeListeners;
    /// Called with true when the orientation-lock hint is due.
    ObserverList<bool> hintListeners;

private:
    Main& main_;
    std::shared_ptr<const AppComponents> components_;
    CompassAttitude compassAttitude_ = 0;
    SensorAttitude sensorAttitude_ = 0;
    bool upright_ = false;
    float lastAzimuth_ = 0.0f;
    DelayedAction hint_;
    bool hintShown_ = false;
};
