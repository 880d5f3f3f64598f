/*
 * Turns world points and directions into view coordinates, so that overlays line up with terrain
 * drawn in the same projection. The perspective class multiplies by its matrix and divides by w,
 * and sends directions down the same path as far points. The cylindrical class works from azimuth,
 * slope and horizontal distance instead, and the binocular class enlarges those results about the
 * lens centre.
 */
#include "render/PositionCalc.h"

#include <cmath>
#include <numbers>

bool PositionCalcPerspective::project(const Vec4f& p, Vec3f& output) const {
    const Matrix4& m = matrix_;
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * p.w;
    // The negated test also rejects a NaN w, before the division and before the output is touched.
    if (!(w > 0.0f)) {
        return false;
    }
    output.x = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * p.w) / w;
    output.y = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * p.w) / w;
    output.z = (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * p.w) / w;
    return true;
}

bool PositionCalcPerspective::projectDirection(Vec2f angles, Vec3f& output, float depth) const {
    const float azimuth = angles.x;
    const float altitude = angles.y;
    const float horizontal = std::cos(altitude) * kDirectionDistance;
    // Azimuth 0 points north along -Z, and a quarter turn points east along +X.
    const Vec4f point(horizontal * std::sin(azimuth), std::sin(altitude) * kDirectionDistance,
                      -horizontal * std::cos(azimuth), 1.0f);
    const bool visible = project(point, output);
    output.z = depth;
    return visible;
}

bool PositionCalcCylindrical::project(const Vec4f& p, Vec3f& output) const {
    constexpr double kPi = std::numbers::pi;
    float angle = std::atan2(p.x, -p.z) - centreAzimuth_;
    // One turn is enough for a centre between 0 and 2 pi: in degrees, centre 350 and a point at 10
    // give -340, which becomes +20.
    if (static_cast<double>(angle) > kPi) {
        angle -= static_cast<float>(2.0 * kPi);
    } else if (static_cast<double>(angle) < -kPi) {
        angle += static_cast<float>(2.0 * kPi);
    }
    output.x = 2.0f * angle / horizontalFieldOfView_;
    const float distance = std::sqrt(p.x * p.x + p.z * p.z);
    output.y = 2.0f * (((p.y - eyeElevation_) / distance) * verticalScale_ + altitude_) /
               verticalFieldOfView_;
    output.z = (distance - near_) / (far_ - near_);
    return true;
}

bool PositionCalcCylindrical::projectDirection(Vec2f angles, Vec3f& output, float depth) const {
    output.x = 2.0f * (angles.x - centreAzimuth_) / horizontalFieldOfView_;
    output.y = 2.0f * (angles.y * verticalScale_ + altitude_) / verticalFieldOfView_;
    output.z = depth;
    return true;
}

bool BinoPositionCalcCylindrical::project(const Vec4f& point, Vec3f& output) const {
    PositionCalcCylindrical::project(point, output);
    // With magnification 2 and centre 0.5, x = 0.6 becomes 0.7; z keeps the unmagnified depth.
    output.x = (output.x - centre_.x) * magnification_ + centre_.x;
    output.y = (output.y - centre_.y) * magnification_ + centre_.y;
    return true;
}

bool BinoPositionCalcCylindrical::projectDirection(Vec2f angles, Vec3f& output,
                                                   float depth) const {
    PositionCalcCylindrical::projectDirection(angles, output, depth);
    output.x = (output.x - centre_.x) * magnification_ + centre_.x;
    output.y = (output.y - centre_.y) * magnification_ + centre_.y;
    return true;
}
