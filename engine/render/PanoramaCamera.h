#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/ObserverList.h"
#include "core/PointF.h"
#include "core/VectorTypes.h"

/// The observer's virtual camera: where the eye stands on the local plane, how
/// high, where it looks, how wide and how the picture is zoomed. It owns no GPU
/// resources: it stores numbers, tells listeners about some changes, keeps a
/// changed flag for its renderer and computes matrices, fields of view and the
/// ground footprint of the view frustum on demand.
///
/// Positions are (south, east) metres on the local plane; world space is
/// right-handed with X east, Y up and Z south. Angles are radians; azimuth 0
/// looks north and grows clockwise, a positive altitude looks below the
/// horizon. Ranges (offset 2..20000 m, altitude ±60° and so on) are kept by
/// the callers, not here.
///
/// Matrices are column-major and applied to column vectors
/// (clip = projection · view · point), translation in elements 12..14.
class PanoramaCamera {
public:
    /// Far distance of the frustum footprint, metres.
    static constexpr float kFootprintFar = 374969.5f;
    /// Near distance of the frustum footprint, metres.
    static constexpr float kFootprintNear = 2.0f;

    /// `homogeneousDepth`: clip depth runs -1..1 (GL) rather than 0..1.
    explicit PanoramaCamera(bool homogeneousDepth);

    bool homogeneousDepth() const noexcept { return homogeneousDepth_; }

    /// Eye position on the local plane, (south, east) metres.
    PointF position() const noexcept { return position_; }
    /// Calls the position listeners after a change.
    void setPosition(PointF position);
    ObserverList<PointF>& positionListeners() noexcept { return positionListeners_; }

    float elevationOffset() const noexcept { return elevationOffset_; }
    /// Stores the arc height in any case; a different offset is stored, marks
    /// the camera changed and, unless `silent`, calls the offset listeners.
    void setElevationOffset(float offset, float arcHeight = 0.0f, bool silent = false);
    /// Extra height of the fly-to arc at this moment.
    float arcHeight() const noexcept { return arcHeight_; }
    ObserverList<float>& elevationOffsetListeners() noexcept { return elevationOffsetListeners_; }

    float terrainElevation() const noexcept { return terrainElevation_; }
    void setTerrainElevation(float elevation);

    /// (terrain elevation + offset, offset).
    std::pair<float, float> eyeElevation() const noexcept {
        return {terrainElevation_ + elevationOffset_, elevationOffset_};
    }
    /// The eye in world space: (east, eye elevation, south).
    Vec3f eyePosition() const noexcept {
        return {position_.second, terrainElevation_ + elevationOffset_, position_.first};
    }

    float azimuth() const noexcept { return azimuth_; }
    void setAzimuth(float azimuth);
    float altitude() const noexcept { return altitude_; }
    void setAltitude(float altitude);

    float azimuthCorrection() const noexcept { return azimuthCorrection_; }
    /// Calls the azimuth-correction listeners after a change.
    void setAzimuthCorrection(float correction);
    /// Subscribed by the camera's tests only: the screens read the
    /// corrections every frame (the compass, the calibration and reset
    /// buttons), so no one in the application waits for a change.
    ObserverList<float>& azimuthCorrectionListeners() noexcept {
        return azimuthCorrectionListeners_;
    }
    float altitudeCorrection() const noexcept { return altitudeCorrection_; }
    /// Calls the altitude-correction listeners after a change.
    void setAltitudeCorrection(float correction);
    /// Subscribed by the camera's tests only, as the azimuth's list.
    ObserverList<float>& altitudeCorrectionListeners() noexcept {
        return altitudeCorrectionListeners_;
    }
    /// Azimuth + correction.
    float correctedAzimuth() const noexcept { return azimuth_ + azimuthCorrection_; }
    /// Altitude - correction.
    float correctedAltitude() const noexcept { return altitude_ - altitudeCorrection_; }

    /// Field of view across the longer side of the screen.
    float fieldOfView() const noexcept { return fieldOfView_; }
    void setFieldOfView(float fieldOfView);
    float roll() const noexcept { return roll_; }
    void setRoll(float roll);
    /// Factor on heights relative to the eye in the view matrix.
    float verticalScale() const noexcept { return verticalScale_; }
    void setVerticalScale(float scale);
    /// Width / height of the current layout.
    float aspectRatio() const noexcept { return aspectRatio_; }
    void setAspectRatio(float ratio);

    /// Fraction of the full view that stays visible per screen axis; 1 = no zoom.
    Vec2f zoomScale() const noexcept { return zoomScale_; }
    void setZoomScale(Vec2f scale);
    /// Centre of the zoomed window in fractions of the full view.
    Vec2f centerOffset() const noexcept { return centerOffset_; }
    void setCenterOffset(Vec2f offset);

    /// Set by every setter that changes a value; the renderer clears it after
    /// a frame that used it. Set after construction, so the first frame
    /// computes everything that depends on the camera.
    bool changed() const noexcept { return changed_; }
    void clearChanged() noexcept { changed_ = false; }

    float horizontalFieldOfView() const noexcept {
        return zoomedFieldOfView(fieldOfView_, aspectRatio_);
    }
    float verticalFieldOfView() const noexcept {
        return verticalFieldOfViewForAspect(fieldOfView_, aspectRatio_);
    }
    /// Horizontal field of view of a view whose longer side spans `fieldOfView`.
    static float zoomedFieldOfView(float fieldOfView, float aspectRatio) noexcept;
    /// Vertical field of view of a view whose longer side spans `fieldOfView`.
    static float verticalFieldOfViewForAspect(float fieldOfView, float aspectRatio) noexcept;

    /// Step factors by the horizontal field of view: narrow views get more.
    float fovScaleFactor() const noexcept;
    float fovScaleFactorFine() const noexcept;

    /// Rz(roll) · Rx(altitude) · Ry(azimuth), roll taken from the camera.
    Matrix4 rotationMatrix(float azimuth, float altitude) const noexcept;
    /// Rotation · diag(1, vertical scale, 1) · translation(-eye): heights are
    /// scaled about the eye.
    Matrix4 viewMatrix(Vec3f eye, float azimuth, float altitude) const noexcept;
    /// Right-handed perspective for the vertical field of view (in the depth
    /// range of the back end), then the zoom window.
    Matrix4 projectionMatrix(float verticalFieldOfView, float nearPlane,
                                 float farPlane) const noexcept;

    /// The polygon of the local plane the view can reach, four (east, south)
    /// points: the far edge of the view and two points beside and behind the
    /// eye, or the four far corners when looking steeply down.
    std::vector<Vec2f> frustumFootprint(float azimuth, float altitude,
                                        float fieldOfView) const;

    /// "az:90.0, at:0.0, fv:22.5, eo:2m", with ", eter:" and the terrain
    /// elevation when `withTerrain` is set and the elevation is not 0.
    std::string toString(bool withTerrain) const;

private:
    bool homogeneousDepth_;
    PointF position_{0.0f, 0.0f};
    ObserverList<PointF> positionListeners_;
    float elevationOffset_ = 2.0f;
    float arcHeight_ = 0.0f;
    float terrainElevation_ = 0.0f;
    ObserverList<float> elevationOffsetListeners_;
    float azimuth_ = 1.5707964f;
    float altitude_ = 0.0f;
    float azimuthCorrection_ = 0.0f;
    float altitudeCorrection_ = 0.0f;
    float fieldOfView_ = 0.39269909f;
    float roll_ = 0.0f;
    float verticalScale_ = 1.0f;
    float aspectRatio_ = 0.0f;
    bool changed_ = true;
    Vec2f zoomScale_{1.0f, 1.0f};
    Vec2f centerOffset_{0.0f, 0.0f};
    ObserverList<float> azimuthCorrectionListeners_;
    ObserverList<float> altitudeCorrectionListeners_;
};

/// Right-handed perspective for the vertical field of view and aspect ratio,
/// in the clip-depth range of the back end (-1..1 with `homogeneousDepth`,
/// else 0..1).
Matrix4 perspectiveProjection(float verticalFieldOfView, float aspectRatio, float nearPlane,
                              float farPlane, bool homogeneousDepth) noexcept;

/// b · a: a applied first.
Matrix4 multiplyMatrices(const Matrix4& a, const Matrix4& b) noexcept;
/// (b · a)⁻¹; the identity when the product is singular.
Matrix4 inverseOfProduct(const Matrix4& a, const Matrix4& b) noexcept;
