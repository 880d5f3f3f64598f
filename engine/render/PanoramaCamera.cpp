/*
 * Keeps the numbers that describe the eye and turns them into matrices, fields of view and a
 * ground polygon when asked. The setters funnel through one compare-and-store helper that raises
 * the shared changed flag, and some then fire listeners with the value already stored. Nothing
 * computed is cached: every matrix call reads the current fields again. The footprint is the
 * longest path: it builds projection and view, inverts their product, and carries far-plane points
 * back to the ground. Angles passed to the matrix and footprint methods come from the caller,
 * while roll, aspect, vertical scale and zoom come from the camera.
 */
#include "render/PanoramaCamera.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "gfx/Matrix.h"

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
/// Altitude above which the footprint is the four far corners (70°).
constexpr float kSteepAltitude = 1.2217304763960306f;
/// Fixed altitude of the footprint's far edge otherwise (22.5° down).
constexpr float kFootprintAltitude = 0.3926991f;

// Comparison is exact, so even the smallest difference counts as a change, and a NaN counts as one
// on every call. The flag is only raised here; lowering it is left to clearChanged(). The result
// tells a setter whether its listeners need to hear about it.
template <typename T>
bool store(T& field, const T& value, bool& changed) {
    if (field == value) {
        return false;
    }
    field = value;
    changed = true;
    return true;
}

/// The point (x, y, z) of normalised device coordinates, taken back to world
/// space through the inverse view-projection, with the footprint's height
/// rule: a point not below the eye's ground is pulled in along the ray.
Vec2f unprojectToGround(const Matrix4& inverse, float x, float y, float z,
                        float elevationOffset) {
    const float wx = inverse[0] * x + inverse[4] * y + inverse[8] * z + inverse[12];
    const float wy = inverse[1] * x + inverse[5] * y + inverse[9] * z + inverse[13];
    const float wz = inverse[2] * x + inverse[6] * y + inverse[10] * z + inverse[14];
    // Dividing by this w undoes the perspective; without it the result would still be in
    // homogeneous units.
    const float ww = inverse[3] * x + inverse[7] * y + inverse[11] * z + inverse[15];
    float px = wx / ww;
    const float py = wy / ww;
    float pz = wz / ww;
    // With an offset of 100 and a point at y = 400 the factor is 0.25, so x = 2000 becomes 500. A
    // point with negative y keeps its place on the far plane.
    if (py >= 0.0f) {
        px *= elevationOffset / py;
        pz *= elevationOffset / py;
    }
    return {px, pz};
}

}  // namespace

PanoramaCamera::PanoramaCamera(bool homogeneousDepth) : homogeneousDepth_(homogeneousDepth) {}

void PanoramaCamera::setPosition(PointF position) {
    if (store(position_, position, changed_)) {
        positionListeners_.fire(position_);
    }
}

// The arc height is written without a comparison, so a new arc height alone neither raises the
// flag nor calls anyone. `silent` holds back only the listeners: store() runs first in the
// condition, so the offset and the flag are updated either way.
void PanoramaCamera::setElevationOffset(float offset, float arcHeight, bool silent) {
    arcHeight_ = arcHeight;
    if (store(elevationOffset_, offset, changed_) && !silent) {
        elevationOffsetListeners_.fire(elevationOffset_);
    }
}

void PanoramaCamera::setTerrainElevation(float elevation) {
    store(terrainElevation_, elevation, changed_);
}

void PanoramaCamera::setAzimuth(float azimuth) { store(azimuth_, azimuth, changed_); }

void PanoramaCamera::setAltitude(float altitude) { store(altitude_, altitude, changed_); }

void PanoramaCamera::setAzimuthCorrection(float correction) {
    if (store(azimuthCorrection_, correction, changed_)) {
        azimuthCorrectionListeners_.fire(azimuthCorrection_);
    }
}

void PanoramaCamera::setAltitudeCorrection(float correction) {
    if (store(altitudeCorrection_, correction, changed_)) {
        altitudeCorrectionListeners_.fire(altitudeCorrection_);
    }
}

void PanoramaCamera::setFieldOfView(float fieldOfView) {
    store(fieldOfView_, fieldOfView, changed_);
}

void PanoramaCamera::setRoll(float roll) { store(roll_, roll, changed_); }

void PanoramaCamera::setVerticalScale(float scale) { store(verticalScale_, scale, changed_); }

void PanoramaCamera::setAspectRatio(float ratio) { store(aspectRatio_, ratio, changed_); }

void PanoramaCamera::setZoomScale(Vec2f scale) { store(zoomScale_, scale, changed_); }

void PanoramaCamera::setCenterOffset(Vec2f offset) { store(centerOffset_, offset, changed_); }

// The stored angle spans the longer side, so a wide view returns it as it is. Otherwise the
// tangent of the half angle is scaled, not the angle: 90° at ratio 0.5 gives 2·atan(0.5), about
// 53.1°. Ratio 0, the camera's initial value, gives an angle of 0.
float PanoramaCamera::zoomedFieldOfView(float fieldOfView, float aspectRatio) noexcept {
    if (aspectRatio > 1.0f) {
        return fieldOfView;
    }
    return 2.0f * std::atan(aspectRatio * std::tan(fieldOfView / 2.0f));
}

// The counterpart of zoomedFieldOfView: here the wide view is the one converted, so 90° at ratio 2
// gives about 53.1°. At ratio 1 both functions yield the same angle, so there is no jump between
// the branches.
float PanoramaCamera::verticalFieldOfViewForAspect(float fieldOfView, float aspectRatio) noexcept {
    if (aspectRatio > 1.0f) {
        return 2.0f * std::atan(std::tan(fieldOfView / 2.0f) / aspectRatio);
    }
    return fieldOfView;
}

namespace {

/// Horizontal fields of view (3°, 5°, 12°, 15°, 20°) and the factors below each.
struct FovStep {
    double below;
    float fine;
    float coarse;
};
// The rows must stay in ascending order of `below`, because the first match wins. A view of 4°
// (0.0698) passes the first row and stops at the second, giving 2.8 fine and 3.0 coarse.
constexpr FovStep kFovSteps[] = {
    {0.05235987755982989, 4.0f, 3.0f}, {0.08726646259971647, 2.8f, 3.0f},
    {0.20943951023931956, 2.0f, 2.0f}, {0.2617993877991494, 1.5f, 1.5f},
    {0.3490658503988659, 1.2f, 1.5f},
};

// The bounds are exclusive: a view exactly at the last one, or wider, gets null, which both
// callers turn into a factor of 1. The pointer refers to the constant table, so it stays valid.
const FovStep* fovStep(double horizontalFov) {
    for (const FovStep& step : kFovSteps) {
        if (horizontalFov < step.below) {
            return &step;
        }
    }
    return nullptr;
}

}  // namespace

float PanoramaCamera::fovScaleFactor() const noexcept {
    const FovStep* step = fovStep(horizontalFieldOfView());
    return step ? step->coarse : 1.0f;
}

float PanoramaCamera::fovScaleFactorFine() const noexcept {
    const FovStep* step = fovStep(horizontalFieldOfView());
    return step ? step->fine : 1.0f;
}

// With all angles 0 this is the identity, looking along -Z, which is north. At azimuth 90° the
// east vector (1, 0, 0) becomes (0, 0, -1), straight ahead.
Matrix4 PanoramaCamera::rotationMatrix(float azimuth, float altitude) const noexcept {
    const float ca = std::cos(azimuth), sa = std::sin(azimuth);
    const float cb = std::cos(altitude), sb = std::sin(altitude);
    const float cr = std::cos(roll_), sr = std::sin(roll_);
    // Rows of Rx(b) · Ry(a).
    const float xy[3][3] = {
        {ca, 0.0f, sa},
        {sb * sa, cb, -sb * ca},
        {-cb * sa, sb, cb * ca},
    };
    // Rz(r) · (Rx(b) · Ry(a)), stored column by column.
    Matrix4 m = gfx::detail::kIdentity;
    // Roll mixes only the first two rows; the third, the depth direction, is copied, so rolling
    // the picture does not alter any point's depth.
    for (int c = 0; c < 3; ++c) {
        m[c * 4 + 0] = cr * xy[0][c] - sr * xy[1][c];
        m[c * 4 + 1] = sr * xy[0][c] + cr * xy[1][c];
        m[c * 4 + 2] = xy[2][c];
    }
    return m;
}

Matrix4 PanoramaCamera::viewMatrix(Vec3f eye, float azimuth, float altitude) const noexcept {
    Matrix4 m = rotationMatrix(azimuth, altitude);
    // This has to come before the translation below, which uses the scaled column. That way the
    // eye still lands on the origin, and with scale 2 a point 10 m above the eye appears 20 m
    // above it.
    for (int row = 0; row < 3; ++row) {
        m[4 + row] *= verticalScale_;
    }
    for (int row = 0; row < 3; ++row) {
        m[12 + row] = -(m[row] * eye.x + m[4 + row] * eye.y + m[8 + row] * eye.z);
    }
    m[15] = 1.0f;
    return m;
}

Matrix4 PanoramaCamera::projectionMatrix(float verticalFieldOfView, float nearPlane,
                                             float farPlane) const noexcept {
    const Matrix4 projection = perspectiveProjection(verticalFieldOfView, aspectRatio_, nearPlane,
                                                     farPlane, homogeneousDepth_);
    // The zoom window: both axes scale with the y component, and each axis is
    // shifted by the other axis' offset, as the image layer lays them out.
    Matrix4 window = gfx::detail::kIdentity;
    // A visible fraction of 0.5 enlarges the picture twofold. With zoom y 0.5 and centre offset y
    // 0.1 the horizontal shift is -2 · 0.1 / 0.5 = -0.4 in device coordinates.
    window[0] = 1.0f / zoomScale_.y;
    window[5] = 1.0f / zoomScale_.y;
    window[12] = -2.0f * centerOffset_.y / zoomScale_.y;
    window[13] = 2.0f * centerOffset_.x / zoomScale_.x;
    // The window multiplies from the left, so it acts after the projection; its translation is
    // multiplied by w and therefore survives the perspective divide as a plain shift.
    return gfx::detail::mul(window, projection);
}

// `fieldOfView` is used as the vertical angle of the projection. The points are listed in order
// around the polygon, so consecutive ones form its edges.
std::vector<Vec2f> PanoramaCamera::frustumFootprint(float azimuth, float altitude,
                                                    float fieldOfView) const {
    const Matrix4 projection = projectionMatrix(fieldOfView, kFootprintNear, kFootprintFar);
    const float east = position_.second;
    const float south = position_.first;
    std::vector<Vec2f> points;
    points.reserve(4);
    if (altitude > kSteepAltitude) {
        // The eye stands at x = z = 0 and the position is added to the results afterwards, so
        // large plane coordinates stay out of the matrix inverse. Adding it to the view as well
        // would count it twice.
        const Matrix4 view =
            viewMatrix({0.0f, terrainElevation_ + elevationOffset_, 0.0f}, azimuth, altitude);
        const Matrix4 inverse = inverseOfProduct(view, projection);
        constexpr float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) {
            const Vec2f p =
                unprojectToGround(inverse, corner[0], corner[1], 1.0f, elevationOffset_);
            points.push_back({east + p.x, south + p.y});
        }
        return points;
    }

    // The requested altitude does not enter this view, so tilting the camera below the steep limit
    // leaves the far edge where it is; it only affects `back` further down.
    const Matrix4 view = viewMatrix({0.0f, elevationOffset_, 0.0f}, azimuth, kFootprintAltitude);
    const Matrix4 inverse = inverseOfProduct(view, projection);
    // y = 0 takes the middle line of the picture and z = 1 the far plane, which holds for both
    // depth ranges. The left point comes first.
    for (const float x : {-1.0f, 1.0f}) {
        const Vec2f p = unprojectToGround(inverse, x, 0.0f, 1.0f, elevationOffset_);
        points.push_back({east + p.x, south + p.y});
    }
    // Two points beside and behind the eye, so the ground at the viewer's
    // feet is always inside.
    const float side = 500.0f * fieldOfView * fieldOfView +
                       0.75f * std::max(elevationOffset_, arcHeight_);
    // For a field of view of 0.4 and an offset of 100 with no arc, side is 80 + 75 = 155; an
    // altitude of 0.5 then gives back = 77.5. The absolute value moves the points backwards for an
    // upward look too, and a level look leaves them exactly beside the eye.
    const float back = std::fabs(altitude) * side;
    const Vec2f right{std::cos(azimuth), std::sin(azimuth)};
    const Vec2f forward{std::sin(azimuth), -std::cos(azimuth)};
    // Right before left, continuing from the right far point; swapping the two would make the
    // polygon cross itself.
    points.push_back({east + side * right.x - back * forward.x,
                      south + side * right.y - back * forward.y});
    points.push_back({east - side * right.x - back * forward.x,
                      south - side * right.y - back * forward.y});
    return points;
}

std::string PanoramaCamera::toString(bool withTerrain) const {
    // The angles shown include the corrections, and the offset is cut to whole metres, so 2.9
    // reads as 2m.
    std::string text = fmt::format("az:{:.1f}, at:{:.1f}, fv:{:.1f}, eo:{}m",
                                   correctedAzimuth() * kDegreesPerRadian,
                                   correctedAltitude() * kDegreesPerRadian,
                                   fieldOfView_ * kDegreesPerRadian,
                                   static_cast<int>(elevationOffset_));
    if (withTerrain && terrainElevation_ != 0.0f) {
        // Default stream formatting keeps six significant digits, so 1234.5678 is written as
        // 1234.57.
        std::ostringstream stream;
        stream << ", eter:" << terrainElevation_;
        text += stream.str();
    }
    return text;
}

Matrix4 perspectiveProjection(float verticalFieldOfView, float aspectRatio, float nearPlane,
                              float farPlane, bool homogeneousDepth) noexcept {
    const float h = 1.0f / std::tan(verticalFieldOfView / 2.0f);
    const float w = h / aspectRatio;
    // Near 1 and far 3 give a = 2, b = 3 for the -1..1 range: depth is (2 - 3) / 1 = -1 at the
    // near plane and (6 - 3) / 3 = 1 at the far one. For 0..1 both are 1.5, which gives 0 and 1.
    // Near and far must differ.
    const float a = homogeneousDepth ? (nearPlane + farPlane) / (farPlane - nearPlane)
                                     : farPlane / (farPlane - nearPlane);
    const float b = homogeneousDepth ? 2.0f * farPlane * nearPlane / (farPlane - nearPlane)
                                     : nearPlane * a;
    Matrix4 projection{};
    projection[0] = w;
    projection[5] = h;
    projection[10] = -a;
    // Makes clip w equal to the distance in front of the eye, which is what the perspective divide
    // needs.
    projection[11] = -1.0f;
    projection[14] = -b;
    return projection;
}

// Arguments are given in the order they act, the reverse of how the product is written.
Matrix4 multiplyMatrices(const Matrix4& a, const Matrix4& b) noexcept {
    return gfx::detail::mul(b, a);
}

// Called with view and then projection, it yields the matrix that leads from clip space back to
// world space.
Matrix4 inverseOfProduct(const Matrix4& a, const Matrix4& b) noexcept {
    return gfx::detail::inverse(gfx::detail::mul(b, a));
}
