#pragma once

#include <memory>
#include <string>

#include "ui/widgets/UiButton.h"

class UiLabel;

/// The show-me pointer: an arrow circling the widget's centre that points
/// towards a chosen peak in the camera view, with the remaining horizontal
/// angle written beyond it. The arrow stands on the side away from the peak
/// and points through the centre towards it (a peak to the right puts it on
/// the left, pointing right). The live controller aims and shows it; the
/// live renderer updates it every frame while it is visible. It never takes
/// a touch.
class UiShowMe : public UiButton {
public:
    UiShowMe(PointF position, Anchor anchor, SizeF size, std::string name);
    ~UiShowMe() override;

    void setZIndex(float z) override;
    void setViewIds(std::uint16_t foreground, std::uint16_t background) override;
    void invalidateGlyphs() override;
    void layout() override;
    bool hitTest(PointF point) const override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;

    /// The peak to point at: bearing (radians), horizontal distance (metres,
    /// raised to at least 1) and its height after the curvature drop.
    void setTarget(float azimuth, float distance, float height);
    /// A peak's elevation less the earth-curvature drop at its distance.
    static float targetHeight(float elevation, float distance);

    /// One frame of the camera: corrected azimuth and altitude (radians),
    /// eye elevation (metres) and the camera's vertical factor. Changes the
    /// text and marks dirty only when the pointing changed.
    void update(float viewAzimuth, float viewAltitude, float eyeElevation, float verticalFactor);
    using UiButton::update;

    float targetAzimuth() const noexcept { return targetAzimuth_; }
    float targetDistance() const noexcept { return targetDistance_; }
    float targetHeightValue() const noexcept { return targetHeight_; }
    /// View azimuth minus target azimuth in (−π, π]; −1 before the first update.
    float azimuthOffset() const noexcept { return azimuthOffset_; }
    /// The line of sight to the peak relative to the view altitude.
    float verticalAngle() const noexcept { return verticalAngle_; }
    /// The arrow's direction: 0 up, growing clockwise.
    float arrowAngle() const noexcept;
    const std::shared_ptr<UiLabel>& textLabel() const noexcept { return label_; }

private:
    std::shared_ptr<UiLabel> label_;
    float targetAzimuth_ = 0;
    float targetDistance_ = 1;
    float targetHeight_ = 0;
    float azimuthOffset_ = -1;
    float verticalAngle_ = -1;
};
