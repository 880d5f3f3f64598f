#pragma once

#include <string>
#include <vector>

#include "core/PointF.h"
#include "core/TimedAnimation.h"
#include "ui/data/Color.h"
#include "ui/overlays/OverlayCanvas.h"
#include "ui/overlays/OverlayShapes.h"
#include "ui/text/LabelGlyph.h"
#include "ui/widgets/GlyphRuns.h"

/// A fade value of the compass: linear in its progress (no easing).
class CompassFade {
public:
    /// Restarts towards `to` from the current value; a running fade keeps
    /// running with its clock reset.
    void restart(float from, float to, float duration, float delay);
    /// Advances; true while the fade was active (the widget redraws).
    bool step(float seconds) { return animation_.step(seconds); }
    float value() const noexcept {
        return animation_.from() + (animation_.to() - animation_.from()) * animation_.progress();
    }
    float to() const noexcept { return animation_.to(); }
    bool isActive() const noexcept { return animation_.isActive(); }

private:
    TimedAnimation<float> animation_;
};

/// The compass in the top right corner: a rose that does not turn, a
/// translucent sector from the centre towards the view azimuth as wide as the
/// field of view, a dot on the rim in the direction of the azimuth correction
/// while it exceeds 2°, a dot in the centre while the motion controller's
/// compass mode is active, and one line of text under it: the view azimuth in
/// whole degrees, or for two seconds after a change the new field of view.
class UiCompass {
public:
    static constexpr float kDotThreshold = 0.03490658503988659f;  // 2°

    /// Fed each frame with the corrected view azimuth, the horizontal field
    /// of view and the azimuth correction, radians.
    void setDirection(float azimuth, float fieldOfView, float correction);
    void setCompassActive(bool active) { compassActive_ = active; }
    /// Whether the compass and motion sensors steer the view.
    bool isCompassActive() const noexcept { return compassActive_; }
    void update(float seconds);
    /// `centre` is the button centre in pixels (vertical, horizontal);
    /// `diameter` the rose's size without a sprite atlas. The background disc
    /// is fitted into the button's square cell of `side` pixels; the text
    /// stands on `textBaseline`, centred under the rose.
    void draw(const OverlayCanvas& canvas, PointF centre, float diameter, float side,
              float textBaseline);

    float azimuth() const noexcept { return azimuth_; }
    /// The sector's width: the field of view, at most 90°, drawn at least 8° wide.
    float fieldOfView() const noexcept { return fieldOfView_; }
    float sectorWidth() const noexcept;
    float dotValue() const noexcept { return dot_.value(); }
    /// The label's current text.
    const std::string& text() const noexcept { return text_; }

    float alpha = 1;
    float depth = 0.5f;

private:
    void chooseText();

    float azimuth_ = 0;
    float fieldOfView_ = 1;
    float correction_ = 0;
    bool compassActive_ = false;
    CompassFade dot_;
    CompassFade textFade_;
    float lastAzimuth_ = -1;
    float lastFieldOfView_ = -1;
    std::string azimuthText_, fieldOfViewText_, text_;
    GlyphRun glyphs_;
    std::string glyphText_;
    /// The atlas upload `glyphs_` points into: a new upload frees its table.
    GlyphRunStamp glyphStamp_;
    std::vector<overlayshapes::Point2> scratch_;
};

/// The horizon indicator: a thin vertical track at the right edge with a
/// marker that moves with the camera's tilt, longer for narrower views.
class UiHorizon {
public:
    /// Track and marker along the widget's vertical axis, pixels.
    struct Marker {
        float trackLength;
        float centre;  // vertical position of the marker's centre
        float length;
    };
    void setAltitude(float altitude) { altitude_ = altitude; }
    void setFieldOfView(float fieldOfView) { fieldOfView_ = fieldOfView; }
    /// The figure for a widget whose vertical centre is `c` and height `h`,
    /// with `s` the size of the "circle12" sprite.
    Marker marker(float c, float h, float s) const;
    /// `centre` (vertical, horizontal) and size of the widget, pixels.
    void draw(const OverlayCanvas& canvas, PointF centre, float width, float height);

    float alpha = 1;
    float depth = 0.5f;

private:
    float altitude_ = 0;
    float fieldOfView_ = 1;
};
