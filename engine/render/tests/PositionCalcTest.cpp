// Screen position calculators: the perspective one against the camera's own
// matrices, the cylindrical one against angles worked out by hand, and the
// binoculars' magnification about the lens centre.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "render/PanoramaCamera.h"
#include "render/PositionCalc.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

/// The view-projection of a camera at `eye` looking along (azimuth, altitude).
Matrix4 viewProjection(const PanoramaCamera& camera, Vec3f eye, float azimuth, float altitude) {
    const Matrix4 view = camera.viewMatrix(eye, azimuth, altitude);
    const Matrix4 projection = camera.projectionMatrix(camera.verticalFieldOfView(), 2.0f, 380000.0f);
    return multiplyMatrices(view, projection);
}

TEST(PositionCalcTest, PerspectivePutsTheViewCentreAtTheOrigin) {
    PanoramaCamera camera(true);
    camera.setAspectRatio(1.5f);
    camera.setFieldOfView(40.0f * kDegree);
    const Vec3f eye(100.0f, 1500.0f, -300.0f);
    const float azimuth = 1.0f;
    const auto calc =
        std::make_shared<PositionCalcPerspective>(viewProjection(camera, eye, azimuth, 0.0f));

    // 10 km straight ahead at eye height: the centre of the view.
    const Vec4f ahead(eye.x + 10000.0f * std::sin(azimuth), eye.y,
                      eye.z - 10000.0f * std::cos(azimuth), 1.0f);
    Vec3f out;
    ASSERT_TRUE(calc->project(ahead, out));
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, 0.0f, 1e-5f);
    EXPECT_GT(out.z, -1.0f);
    EXPECT_LT(out.z, 1.0f);

    // Half the horizontal field of view to the right: the right edge.
    const float edge = azimuth + camera.horizontalFieldOfView() / 2.0f;
    const float along = 10000.0f;
    const float across = along * std::tan(camera.horizontalFieldOfView() / 2.0f);
    const Vec4f right(eye.x + along * std::sin(azimuth) + across * std::cos(azimuth), eye.y,
                      eye.z - along * std::cos(azimuth) + across * std::sin(azimuth), 1.0f);
    ASSERT_TRUE(calc->project(right, out));
    EXPECT_NEAR(out.x, 1.0f, 1e-4f);
    EXPECT_NEAR(out.y, 0.0f, 1e-5f);

    // Directions are far points seen from the local origin: with the eye
    // there, the view direction is the centre and the direction of the right
    // edge its right border.
    const auto atOrigin = std::make_shared<PositionCalcPerspective>(
        viewProjection(camera, {0.0f, 0.0f, 0.0f}, azimuth, 0.0f));
    Vec3f direction;
    ASSERT_TRUE(atOrigin->projectDirection({azimuth, 0.0f}, direction, 0.25f));
    EXPECT_NEAR(direction.x, 0.0f, 1e-4f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-4f);
    EXPECT_EQ(direction.z, 0.25f);
    ASSERT_TRUE(atOrigin->projectDirection({edge, 0.0f}, direction, 0.25f));
    EXPECT_NEAR(direction.x, 1.0f, 1e-4f);
    ASSERT_TRUE(atOrigin->projectDirection({azimuth, 0.1f}, direction, 0.25f));
    EXPECT_GT(direction.y, 0.0f);
}

TEST(PositionCalcTest, PerspectiveHidesPointsBehindTheCamera) {
    PanoramaCamera camera(true);
    camera.setAspectRatio(1.0f);
    const auto calc = std::make_shared<PositionCalcPerspective>(
        viewProjection(camera, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f));
    Vec3f out(7.0f, 8.0f, 9.0f);
    EXPECT_FALSE(calc->project({0.0f, 0.0f, 500.0f, 1.0f}, out));  // south, behind
    EXPECT_EQ(out, Vec3f(7.0f, 8.0f, 9.0f));

    // A direction behind the camera is invisible, but its depth is written.
    EXPECT_FALSE(calc->projectDirection({kPi, 0.0f}, out, 0.5f));
    EXPECT_EQ(out, Vec3f(7.0f, 8.0f, 0.5f));
}

TEST(PositionCalcTest, CylindricalMapsAzimuthLinearlyAndWrapsPointsOnly) {
    const float hfov = 60.0f * kDegree;
    const float vfov = 40.0f * kDegree;
    const PositionCalcCylindrical calc(10.0f * kDegree, 0.0f, hfov, vfov, 1.0f, 0.0f, 2.0f,
                                       380000.0f);
    // A point at azimuth 350° seen from a 10° centre lies 20° left of it.
    const float a = 350.0f * kDegree;
    Vec3f out;
    EXPECT_TRUE(calc.project({1000.0f * std::sin(a), 0.0f, -1000.0f * std::cos(a), 1.0f}, out));
    EXPECT_NEAR(out.x, 2.0f * (-20.0f * kDegree) / hfov, 1e-5f);
    // The same azimuth given as a direction is not wrapped: far outside.
    EXPECT_TRUE(calc.projectDirection({a, 0.0f}, out, 0.75f));
    EXPECT_NEAR(out.x, 2.0f * (340.0f * kDegree) / hfov, 1e-5f);
    EXPECT_EQ(out.z, 0.75f);
}

TEST(PositionCalcTest, CylindricalHeightDependsOnTheElevationAngle) {
    const float vfov = 30.0f * kDegree;
    const float altitude = 0.05f;
    const float eye = 800.0f;
    const float scale = 1.5f;
    const PositionCalcCylindrical calc(0.0f, altitude, 1.0f, vfov, scale, eye, 2.0f, 380000.0f);
    struct Case {
        float distance;
        float height;  // above the eye
    };
    const Case cases[] = {{100.0f, 0.0f}, {50000.0f, 0.0f}, {1000.0f, 50.0f}, {20000.0f, -700.0f}};
    for (const Case& c : cases) {
        Vec3f out;
        EXPECT_TRUE(calc.project({0.0f, eye + c.height, -c.distance, 1.0f}, out));
        const float expected = 2.0f * (c.height / c.distance * scale + altitude) / vfov;
        EXPECT_NEAR(out.y, expected, 1e-5f) << c.distance;
        EXPECT_NEAR(out.z, (c.distance - 2.0f) / (380000.0f - 2.0f), 1e-6f) << c.distance;
        EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    }
    Vec3f out;
    calc.projectDirection({0.0f, 0.1f}, out, 0.0f);
    EXPECT_NEAR(out.y, 2.0f * (0.1f * scale + altitude) / vfov, 1e-6f);
}

TEST(PositionCalcTest, BinocularsMagnifyAboutTheLensCentre) {
    const float hfov = 50.0f * kDegree;
    const float vfov = 30.0f * kDegree;
    const Vec2f centre(0.2f, -0.1f);
    const float magnification = 3.0f;
    const PositionCalcCylindrical plain(1.0f, 0.1f, hfov, vfov, 1.0f, 500.0f, 2.0f, 380000.0f);
    const BinoPositionCalcCylindrical bino(1.0f, 0.1f, hfov, vfov, magnification, 1.0f, 500.0f,
                                           2.0f, 380000.0f, centre);
    const Vec2f directions[] = {{1.0f, 0.0f}, {1.2f, 0.05f}, {0.7f, -0.2f}};
    for (const Vec2f& d : directions) {
        Vec3f a, b;
        plain.projectDirection(d, a, 0.3f);
        EXPECT_TRUE(bino.projectDirection(d, b, 0.3f));
        EXPECT_NEAR(b.x - centre.x, (a.x - centre.x) * magnification, 1e-5f);
        EXPECT_NEAR(b.y - centre.y, (a.y - centre.y) * magnification, 1e-5f);
        EXPECT_EQ(b.z, 0.3f);
    }
    // The direction that lands on the centre stays there.
    const float centreAzimuth = 1.0f + centre.x * hfov / 2.0f;
    const float centreAltitude = centre.y * vfov / 2.0f - 0.1f;
    Vec3f c;
    bino.projectDirection({centreAzimuth, centreAltitude}, c, 0.0f);
    EXPECT_NEAR(c.x, centre.x, 1e-5f);
    EXPECT_NEAR(c.y, centre.y, 1e-5f);

    // Points are magnified the same way.
    const Vec4f point(800.0f, 520.0f, -900.0f, 1.0f);
    Vec3f a, b;
    plain.project(point, a);
    EXPECT_TRUE(bino.project(point, b));
    EXPECT_NEAR(b.x - centre.x, (a.x - centre.x) * magnification, 1e-5f);
    EXPECT_NEAR(b.y - centre.y, (a.y - centre.y) * magnification, 1e-5f);
    EXPECT_EQ(b.z, a.z);
}

}  // namespace
