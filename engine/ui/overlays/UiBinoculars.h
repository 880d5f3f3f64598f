#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/PointF.h"
#include "core/TimedAnimation.h"
#include "core/VectorTypes.h"
#include "ui/data/Color.h"
#include "ui/overlays/OverlayCanvas.h"
#include "ui/text/LabelGlyph.h"
#include "ui/widgets/GlyphRuns.h"

/// The inverse of a 4x4 matrix (column-major) by its cofactors. A singular
/// or non-finite matrix has none: the result is then the identity and the
/// answer false, so no NaN reaches a caller.
bool invertMatrix4(const Matrix4& matrix, Matrix4& inverse);

/// What the lens asks of the points-of-interest side: it hands over the
/// direction under its crosshair and shows the terrain point found there and
/// the points of interest under the lens.
class BinocularsTargetSource {
public:
    struct Target {
        std::string distanceText;
        std::string elevationText;
    };
    virtual ~BinocularsTargetSource() = default;
    /// The direction under the crosshair changed (radians); a new target is
    /// looked up later.
    virtual void setTargetDirection(float azimuth, float altitude) = 0;
    /// The terrain point under the crosshair, once found.
    virtual std::optional<Target> binocularTarget() const = 0;
    /// Magnified device positions of the points of interest under the lens.
    virtual std::vector<std::array<float, 2>> binocularCandidates() const = 0;
    /// The magnified device position of the selected label, when there is one.
    virtual std::optional<std::array<float, 2>> binocularBest() const = 0;
};

/// The view values both projections are made of: the view-projection matrix
/// (perspective, eye at the origin), the view direction (the altitude
/// positive looking down, as the camera keeps it), both fields of view and
/// the cylinder's vertical factor. Radians.
struct BinocularsView {
    Matrix4 viewProjection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool cylindrical = false;
    float azimuth = 0;
    float altitude = 0;
    float horizontalFov = 1;
    float verticalFov = 1;
    float cylinderFactor = 1;
};

/// The circular magnifying lens over the panorama. It marks its circle in the
/// stencil buffer so that every magnified copy stays inside, draws a two-tone
/// ring, a crosshair, the direction of its centre and the distance and
/// elevation of the terrain point under it, and dots for the points of
/// interest it covers. It stays on the landscape: when the view turns, it
/// moves on the screen so as to keep pointing the same way.
class UiBinoculars {
public:
    static constexpr float kMagnification = 1.5f;
    static constexpr Color kDotColor{0.95686275f, 0.05882353f, 0.45882353f, 1};

    /// `size`: lens diameter in pixels; the surface is width × height pixels.
    UiBinoculars(BinocularsTargetSource* source, float size, float width, float height);

    void show();
    void hide();
    bool visible() const noexcept { return visible_; }
    void setSurface(float width, float height);

    /// Per frame: keeps the lens on its landscape direction when the view
    /// turned and hands a changed direction to the target source.
    void follow(const BinocularsView& view);
    /// Puts the lens centre on the screen position of a direction; in the
    /// perspective projection a direction behind the camera leaves it.
    void placeAt(const BinocularsView& view, float targetAzimuth, float targetAltitude);
    /// The direction (azimuth, altitude above the horizon) under a screen
    /// position, or nothing when the view matrix has no inverse.
    std::optional<Vec2f> directionAt(const BinocularsView& view, PointF position) const;
    /// Animates the lens centre to centre + offset over `seconds`.
    void moveBy(PointF offset, float seconds);
    /// Dragging: a touch went down, moved, went up.
    void touchDown(PointF position);
    void touchMove(PointF position);
    void touchUp() { touching_ = false; }
    /// More than size / 1.5 from every edge of a width × height area.
    bool isInside(PointF point, float width, float height) const;
    /// Steps the move animation and rebuilds the texts.
    void update(float seconds);
    void draw(const OverlayCanvas& canvas);

    float size() const noexcept { return size_; }
    /// (vertical, horizontal) pixels.
    PointF centre() const noexcept { return centre_; }
    void setCentre(PointF centre) noexcept { centre_ = centre; }
    /// The lens centre as a device point.
    Vec2f deviceCentre() const noexcept;
    Vec2f direction() const noexcept { return direction_; }

    float alpha = 1;
    float depth = 0.5f;

    std::string azimuthText, altitudeText, distanceText, elevationText;

private:
    void setText(std::string& text, GlyphRun& glyphs, std::string value);

    BinocularsTargetSource* source_;
    float size_;
    float width_, height_;
    PointF centre_;
    bool visible_ = false;
    bool reanchor_ = false;
    bool touching_ = false;
    bool hasReference_ = false;
    Vec2f viewReference_;
    Vec2f direction_;
    PointF lastTouch_;
    TimedAnimation<PointF> move_{"binoculars"};
    std::array<GlyphRun, 4> glyphs_;
    /// The atlas upload the runs point into: a new upload frees its table.
    GlyphRunStamp glyphStamp_;
    std::vector<std::array<float, 2>> scratch_;
};
