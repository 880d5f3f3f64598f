#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/EngineComponents.h"
#include "core/FrameTimers.h"
#include "core/ObserverList.h"
#include "core/PointF.h"
#include "core/TimedAnimation.h"
#include "render/FrameStatistics.h"
#include "render/PanoramaCamera.h"

class ViewPointJourney;

/// The base of every panorama renderer: the frame timing (frame-time ring,
/// frames per second, redraw requests), the camera and the eased animations
/// that move it, the fly-to between two viewpoints with its arc and timers,
/// and the short status texts of the developer overlays. It draws nothing:
/// `render` belongs to the subclasses. Engine thread only; the screen
/// controller calls `update` and then `endUpdate` once per frame.
///
/// Setters that take a duration move the camera at once when it is 0 or
/// less (cancelling a running animation of that value) and animate
/// otherwise; a target equal to the camera's value changes nothing at all.
class Renderer : public FrameRenderer {
public:
    /// Frames drawn after every redraw request.
    static constexpr int kRedrawFrames = 3;
    static constexpr int kFrameTimeCapacity = 8;
    /// 2π as the angle setters normalise with.
    static constexpr float kTwoPi = 6.2831855f;
    /// ±60°: the altitude range of the setters.
    static constexpr float kMaxAltitude = 1.0471976f;
    /// ±20°: the altitude-correction range.
    static constexpr float kMaxAltitudeCorrection = 0.34906584f;
    static constexpr float kMinElevationOffset = 2.0f;
    static constexpr float kMaxElevationOffset = 20000.0f;
    /// Active states.
    enum ActiveState : int { kStopped = 0, kRunning = 1, kJourney = 2 };

    /// `homogeneousDepth`: the graphics back end's clip-depth convention.
    explicit Renderer(bool homogeneousDepth);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The frame cycle of the engine root.
    void resetFrame() override { invalidate(); }
    void requestRedraw() override;
    /// Sets the redraw flag alone, leaving the frames-to-render counter.
    void markRedrawRequested() noexcept { redrawRequested_ = true; }
    /// One terrain pass and none of the repeats waiting from earlier redraw
    /// requests: for a picture whose data is complete, which the repeats
    /// would only draw again unchanged.
    void requestSingleRedraw() noexcept {
        redrawRequested_ = true;
        framesToRender_ = 0;
    }
    /// Asks for one frame of what lies over the terrain (composition,
    /// labels, widgets) on the last terrain pass: for changes that leave the
    /// terrain as it is, such as label and widget fades.
    void requestOverlayRedraw() noexcept { overlayRedrawRequested_ = true; }
    bool overlayRedrawRequested() const noexcept { return overlayRedrawRequested_; }
    bool draw() override { return render() != 0; }

    /// Frame time back to 0.0001 s and a redraw request.
    virtual void invalidate();
    virtual void init() {}
    /// The frame step: frame-time ring, frames per second, statistics, the
    /// camera's aspect ratio, a forced redraw, then `updateAnimations`.
    virtual void update(double seconds, bool forceRedraw);
    /// Clears the camera's changed flag when this frame used it.
    virtual void endUpdate();
    /// Draws the frame: 1 when it was handled, 0 when nothing needed drawing.
    virtual int render() = 0;
    /// Back to the local origin (animation stopped) and terrain elevation 0.
    virtual void resetPosition();
    virtual void deactivate() {}
    virtual void activate() { requestRedraw(); }
    /// Arms the flash animation (1 s after 0.2 s) when `start` is set; the
    /// flash advances only while running.
    virtual void startFlash(bool start, bool run);
    /// Starts the fly-to: offset and position animations over the journey's
    /// duration, the arc drawn by the offset animation while the active
    /// state is `kJourney`, and the halfway and arrived timers.
    virtual void flyToStarted(const std::shared_ptr<ViewPointJourney>& journey);
    /// Re-expresses the running position animation on the plane re-centred
    /// on the target.
    virtual void flyToEnded(const std::shared_ptr<ViewPointJourney>& journey);
    virtual void resetOrientation(float /*duration*/) {}
    virtual float horizontalFieldOfView() const { return camera_.horizontalFieldOfView(); }
    virtual float verticalFieldOfView() const { return camera_.verticalFieldOfView(); }
    /// (corrected altitude, corrected azimuth).
    virtual std::pair<float, float> viewAngles() const {
        return {camera_.correctedAltitude(), camera_.correctedAzimuth()};
    }
    /// "fps:60, azi:90.0, alt:0.0, fovx:22.5, elv:0.0 +2.0"
    virtual std::string debugText() const;
    /// "f:60"
    virtual std::string fpsText() const;
    /// "azi:90.0, alt:0.0, fovx:22.5"
    virtual std::string directionText() const;
    /// Six info lines: rate, angles, field of view, elevations, position.
    virtual void logDebugInfo() const;
    /// Advances the camera animations, the flash and the flight timers.
    virtual void updateAnimations(double seconds);

    /// (south, east) metres on the local plane.
    void setPosition(PointF position, float duration, float delay = 0.0f);
    /// Clamped to 2..20000 m; true only when applied at once.
    bool setElevationOffset(float offset, float duration);
    /// Raises the offset; with `tilt`, an offset applied at once also tilts
    /// the view so that the horizon stays put.
    void raiseElevationOffset(float delta, float duration, bool tilt);
    void setDirection(float azimuth, float altitude, float roll, float duration);
    /// Normalised to [0, 2π); an animation takes the short way round.
    void setAzimuth(float azimuth, float duration);
    /// Clamped to ±60°.
    void setAltitude(float altitude, float duration);
    void turnBy(float deltaAzimuth, float deltaAltitude, float duration);
    void setFieldOfView(float fieldOfView, float duration, float delay = 0.0f);
    void setRoll(float roll, float duration);
    /// Normalised to (−π, π].
    void setAzimuthCorrection(float correction, float duration);
    /// Normalised to (−π, π], then clamped to ±20°.
    void setAltitudeCorrection(float correction, float duration);
    /// At once; a redraw request when it changed.
    void setTerrainElevation(float elevation);
    /// Screen pixels to angles: both axes scale by the horizontal field of
    /// view over the layout width.
    std::pair<float, float> pixelsToAngles(float dx, float dy) const;

    int activeState() const noexcept { return activeState_; }
    /// Stores a new state, calls the active-state listeners and requests a
    /// redraw; an equal state changes nothing.
    void setActiveState(int state);
    ObserverList<int>& activeStateListeners() noexcept { return activeStateListeners_; }

    /// Listeners of the flight events, called with true.
    ObserverList<bool>& flightHalfway() noexcept { return flightHalfway_.observers; }
    ObserverList<bool>& flightArrived() noexcept { return flightArrived_.observers; }
    ObserverList<bool>& flightSettled() noexcept { return flightSettled_.observers; }

    PanoramaCamera& camera() noexcept { return camera_; }
    const PanoramaCamera& camera() const noexcept { return camera_; }
    double lastFrameTime() const noexcept { return lastFrameTime_; }
    double framesPerSecond() const noexcept { return framesPerSecond_; }
    bool redrawRequested() const noexcept { return redrawRequested_; }
    int framesToRender() const noexcept { return framesToRender_; }
    bool cameraChanged() const noexcept { return cameraChanged_; }
    bool flightEnded() const noexcept { return flightEnded_; }
    float flightDistance() const noexcept { return flightDistance_; }
    bool flashRunning() const noexcept { return flashRunning_; }
    const FrameStatistics& frameStatistics() const noexcept { return frameStatistics_; }
    /// The latest frame times, oldest overwritten first.
    const std::array<float, kFrameTimeCapacity>& frameTimes() const noexcept {
        return frameTimes_;
    }

    TimedAnimation<float>& flashAnimation() noexcept { return flash_; }
    TimedAnimation<float>& revealAnimation() noexcept { return revealDistance_; }
    TimedAnimation<PointF>& positionAnimation() noexcept { return position_; }
    TimedAnimation<float>& elevationOffsetAnimation() noexcept { return elevationOffset_; }
    const TimedAnimation<float>& altitudeAnimation() const noexcept { return altitude_; }
    const TimedAnimation<float>& azimuthAnimation() const noexcept { return azimuth_; }
    const TimedAnimation<float>& fieldOfViewAnimation() const noexcept { return fieldOfView_; }

protected:
    /// Arrived timer's own listener: stops the position and offset
    /// animations and arms the settled timer.
    void stopFlight(bool);

    double lastFrameTime_ = 0.0001;
    bool redrawRequested_ = true;
    bool overlayRedrawRequested_ = false;
    /// Copy of the camera's changed flag for the current frame, set by the subclass.
    bool cameraChanged_ = false;
    int framesToRender_ = 2;
    /// 60 until the frame step measures the rate.
    double framesPerSecond_ = 60.0;
    bool flightEnded_ = false;
    int32_t frameTimeCount_ = 0;
    std::array<float, kFrameTimeCapacity> frameTimes_{};
    FrameStatistics frameStatistics_{kFrameTimeCapacity};
    PanoramaCamera camera_;
    float flightDistance_ = 0.0f;
    int activeState_ = kStopped;
    TimedAnimation<float> azimuth_{"azimuth"};
    TimedAnimation<float> altitude_{"altitude"};
    TimedAnimation<float> roll_{"roll"};
    TimedAnimation<float> fieldOfView_{"fieldOfView"};
    TimedAnimation<float> azimuthCorrection_{"azimuthCorrection"};
    TimedAnimation<float> altitudeCorrection_{"altitudeCorrection"};
    TimedAnimation<float> flash_{"flash"};
    bool flashRunning_ = false;
    TimedAnimation<PointF> position_{"position"};
    TimedAnimation<float> elevationOffset_{"elevationOffset"};
    TimedAnimation<float> revealDistance_{"revealDistance"};
    DelayedAction flightHalfway_;
    DelayedAction flightArrived_;
    DelayedAction flightSettled_;
    ObserverList<int> activeStateListeners_;

private:
    void stepElevationOffset(float seconds);
};
