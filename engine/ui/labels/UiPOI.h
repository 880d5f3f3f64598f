#pragma once

#include <memory>

#include "core/TimedAnimation.h"

class POI;

/// The per-POI state of one label on the panorama: where the POI lands on
/// the screen this frame (normalised device coordinates and depth), whether
/// the layout placed it this frame, and its opacity with the fade moving it.
/// Created and kept by the label sets; UI thread only.
class UiPOI {
public:
    static constexpr float kFadeSeconds = 0.3f;
    static constexpr float kFadeInDelay = 0.225f;

    UiPOI(std::shared_ptr<POI> poi, bool active);
    virtual ~UiPOI() = default;
    UiPOI(const UiPOI&) = delete;
    UiPOI& operator=(const UiPOI&) = delete;

    /// Steps the fade; while it runs, alpha follows it.
    virtual void animate(double seconds);
    virtual bool isDirty() const { return dirty; }
    virtual void clearDirty() { dirty = false; }
    /// Waits 0.225 s, then fades in over 0.3 s; a running fade-out turns
    /// around at once from the current alpha.
    virtual void fadeIn();
    /// Fades out over 0.3 s; a running fade-in turns around at once.
    virtual void fadeOut();
    virtual void setWidth(float) {}
    virtual float width() const { return 0.0f; }
    virtual float iconWidth() const { return 0.0f; }
    virtual bool hasActiveMark() const { return false; }

    /// Moves alpha to target; a zero duration sets it at once. Does nothing
    /// when alpha is already there unless forced.
    void animateAlpha(bool force, float target, float duration, float delay);
    bool fading() const noexcept { return fade.isActive(); }

    std::shared_ptr<POI> poi;
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
    bool active;
    float alpha = 0.0f;
    bool dirty = false;
    TimedAnimation<float> fade;

private:
    void turnTo(float target, float delay);
};

/// A peak's label: adds the measured width of its text.
class UiPeakLabel : public UiPOI {
public:
    /// Room a mark icon takes before the name, in points.
    static constexpr float kMarkIconWidth = 32.0f;

    UiPeakLabel(std::shared_ptr<POI> poi, bool active) : UiPOI(std::move(poi), active) {}

    void setWidth(float value) override { width_ = value; }
    float width() const override { return width_; }
    float iconWidth() const override { return hasActiveMark() ? kMarkIconWidth : 0.0f; }
    bool hasActiveMark() const override;

private:
    float width_ = 0.0f;
};

/// An amenity icon's entry: adds the occasional rocking of the icon.
class UiPOIAmenity : public UiPOI {
public:
    UiPOIAmenity(std::shared_ptr<POI> poi, bool active) : UiPOI(std::move(poi), active) {}

    void animate(double seconds) override;
    /// Starts (or continues) a rocking motion of the given length.
    virtual void startWiggle(float duration);
    /// Radians; 0 unless rocking: five swings of up to 10 degrees.
    virtual float wiggleAngle() const;

    TimedAnimation<float> wiggle;
};
