#pragma once

#include "core/VectorTypes.h"

/// Maps a world point, or a direction given by azimuth and altitude, to
/// normalised device coordinates for one frame, so that labels, markers and
/// the sun and moon land on the terrain drawn under them in either
/// projection. Immutable once built; made shared, one per frame and user.
///
/// World space: X east, Y up, Z south, metres. Output x and y run -1..1 across
/// the view, z is a depth value.
class PositionCalc {
public:
    virtual ~PositionCalc() = default;

    /// The point (x, y, z, w); returns whether it is visible. An invisible
    /// point may leave the output as it was.
    virtual bool project(const Vec4f& point, Vec3f& output) const = 0;
    /// The direction (azimuth, altitude) in radians; the output's z is `depth`.
    virtual bool projectDirection(Vec2f angles, Vec3f& output, float depth) const = 0;
};

/// The perspective projection: one view-projection matrix.
class PositionCalcPerspective : public PositionCalc {
public:
    /// Radius at which directions are placed, metres.
    static constexpr float kDirectionDistance = 312474.56f;

    explicit PositionCalcPerspective(const Matrix4& viewProjection) : matrix_(viewProjection) {}

    /// Visible when in front of the camera (w > 0); otherwise the output stays.
    bool project(const Vec4f& point, Vec3f& output) const override;
    /// The direction (altitude positive above the horizon) as a far point;
    /// the depth is written in any case.
    bool projectDirection(Vec2f angles, Vec3f& output, float depth) const override;

    const Matrix4& matrix() const noexcept { return matrix_; }

private:
    Matrix4 matrix_;
};

/// The cylindrical projection: x linear in azimuth, y in the tangent of the
/// elevation angle, z linear in horizontal distance between near and far.
class PositionCalcCylindrical : public PositionCalc {
public:
    PositionCalcCylindrical(float centreAzimuth, float altitude, float horizontalFieldOfView,
                            float verticalFieldOfView, float verticalScale, float eyeElevation,
                            float nearPlane, float farPlane) noexcept
        : centreAzimuth_(centreAzimuth),
          altitude_(altitude),
          horizontalFieldOfView_(horizontalFieldOfView),
          verticalFieldOfView_(verticalFieldOfView),
          eyeElevation_(eyeElevation),
          verticalScale_(verticalScale),
          near_(nearPlane),
          far_(farPlane) {}

    /// Always visible; the point's azimuth is taken the short way round (w is
    /// not used).
    bool project(const Vec4f& point, Vec3f& output) const override;
    /// Azimuth difference taken as it comes (no wrapping); the altitude enters
    /// linearly. Always true.
    bool projectDirection(Vec2f angles, Vec3f& output, float depth) const override;

protected:
    float centreAzimuth_;
    float altitude_;
    float horizontalFieldOfView_;
    float verticalFieldOfView_;
    float eyeElevation_;
    float verticalScale_;
    float near_;
    float far_;
};

/// The binoculars' magnified cylindrical view: positions of the cylindrical
/// projection enlarged about the lens centre.
class BinoPositionCalcCylindrical : public PositionCalcCylindrical {
public:
    BinoPositionCalcCylindrical(float centreAzimuth, float altitude,
                                float horizontalFieldOfView, float verticalFieldOfView,
                                float magnification, float verticalScale, float eyeElevation,
                                float nearPlane, float farPlane, Vec2f centre) noexcept
        : PositionCalcCylindrical(centreAzimuth, altitude, horizontalFieldOfView,
                                  verticalFieldOfView, verticalScale, eyeElevation, nearPlane,
                                  farPlane),
          centre_(centre),
          magnification_(magnification) {}

    /// The cylindrical position, magnified about the centre.
    bool project(const Vec4f& point, Vec3f& output) const override;
    bool projectDirection(Vec2f angles, Vec3f& output, float depth) const override;

private:
    Vec2f centre_;
    float magnification_;
};
