// The panorama camera: change tracking and listeners, fields of view and their
// step tables, the matrices against GLM, where the camera looks, and the
// ground footprint of the view.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "render/PanoramaCamera.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

// make_mat4 reads the 16 floats column by column, so Matrix4 must store them in that order; a
// row-major matrix would arrive transposed.
glm::mat4 toGlm(const Matrix4& m) { return glm::make_mat4(m.data()); }

/// Element-wise comparison with a tolerance relative to the larger magnitude.
void expectMatrixNear(const Matrix4& actual, const glm::mat4& expected, float tolerance) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i) {
        // The floor of 1 gives elements near zero an absolute tolerance, where a purely relative
        // one would shrink to nothing. An expected 2150 at 1e-5 may be off by 0.0215, an expected
        // 0 by 0.00001.
        const float scale = std::max(1.0f, std::fabs(e[i]));
        EXPECT_NEAR(actual[i], e[i], tolerance * scale) << "element " << i;
    }
}

/// Clip coordinates of a world point, divided by w.
glm::vec3 toNdc(const Matrix4& projection, const Matrix4& view, glm::vec3 point) {
    // The view matrix applies first, then the projection. The point must lie in front of the eye:
    // w is its depth along the view axis, zero beside the eye and negative behind it.
    const glm::vec4 clip = toGlm(projection) * toGlm(view) * glm::vec4(point, 1.0f);
    return glm::vec3(clip) / clip.w;
}

TEST(PanoramaCameraTest, StartsWithTheDocumentedValues) {
    PanoramaCamera camera(true);
    EXPECT_TRUE(camera.homogeneousDepth());
    EXPECT_EQ(camera.position(), PointF(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(camera.elevationOffset(), 2.0f);
    EXPECT_FLOAT_EQ(camera.azimuth(), kPi / 2.0f);
    EXPECT_FLOAT_EQ(camera.fieldOfView(), kPi / 8.0f);
    EXPECT_FLOAT_EQ(camera.verticalScale(), 1.0f);
    EXPECT_EQ(camera.zoomScale(), Vec2f(1.0f, 1.0f));
    EXPECT_EQ(camera.centerOffset(), Vec2f(0.0f, 0.0f));
    // A new camera already counts as changed, so tests of the flag call clearChanged() before they
    // set anything.
    EXPECT_TRUE(camera.changed());
}

// The first round passes each setter the value the camera already has, which also pins defaults
// such as an aspect ratio of 0. The second round passes new values, and each listener must receive
// its value exactly once.
TEST(PanoramaCameraTest, EqualValuesChangeNothingAndCallNoListener) {
    PanoramaCamera camera(true);
    std::vector<PointF> positions;
    std::vector<float> offsets, azimuthCorrections, altitudeCorrections;
    camera.positionListeners().add([&](PointF p) { positions.push_back(p); });
    camera.elevationOffsetListeners().add([&](float v) { offsets.push_back(v); });
    camera.azimuthCorrectionListeners().add([&](float v) { azimuthCorrections.push_back(v); });
    camera.altitudeCorrectionListeners().add([&](float v) { altitudeCorrections.push_back(v); });
    camera.clearChanged();

    camera.setPosition({0.0f, 0.0f});
    camera.setElevationOffset(2.0f);
    camera.setAzimuth(kPi / 2.0f);
    camera.setAltitude(0.0f);
    camera.setAzimuthCorrection(0.0f);
    camera.setAltitudeCorrection(0.0f);
    camera.setFieldOfView(kPi / 8.0f);
    camera.setRoll(0.0f);
    camera.setVerticalScale(1.0f);
    camera.setAspectRatio(0.0f);
    camera.setZoomScale({1.0f, 1.0f});
    camera.setCenterOffset({0.0f, 0.0f});
    camera.setTerrainElevation(0.0f);
    EXPECT_FALSE(camera.changed());
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(offsets.empty());
    EXPECT_TRUE(azimuthCorrections.empty());
    EXPECT_TRUE(altitudeCorrections.empty());

    camera.setPosition({10.0f, -5.0f});
    camera.setElevationOffset(30.0f);
    camera.setAzimuthCorrection(0.1f);
    camera.setAltitudeCorrection(-0.2f);
    EXPECT_TRUE(camera.changed());
    EXPECT_EQ(positions, std::vector<PointF>{PointF(10.0f, -5.0f)});
    EXPECT_EQ(offsets, std::vector<float>{30.0f});
    EXPECT_EQ(azimuthCorrections, std::vector<float>{0.1f});
    EXPECT_EQ(altitudeCorrections, std::vector<float>{-0.2f});
}

TEST(PanoramaCameraTest, EverySetterMarksTheCameraChanged) {
    using Setter = void (*)(PanoramaCamera&);
    // Each value must differ from the default, because setting an equal one leaves the flag alone.
    // The loop takes a fresh camera for each setter, so a flag raised by one cannot hide another
    // that fails to raise it.
    const Setter setters[] = {
        [](PanoramaCamera& c) { c.setPosition({1, 2}); },
        [](PanoramaCamera& c) { c.setElevationOffset(5.0f); },
        [](PanoramaCamera& c) { c.setTerrainElevation(100.0f); },
        [](PanoramaCamera& c) { c.setAzimuth(1.0f); },
        [](PanoramaCamera& c) { c.setAltitude(0.1f); },
        [](PanoramaCamera& c) { c.setAzimuthCorrection(0.1f); },
        [](PanoramaCamera& c) { c.setAltitudeCorrection(0.1f); },
        [](PanoramaCamera& c) { c.setFieldOfView(1.0f); },
        [](PanoramaCamera& c) { c.setRoll(0.1f); },
        [](PanoramaCamera& c) { c.setVerticalScale(2.0f); },
        [](PanoramaCamera& c) { c.setAspectRatio(1.5f); },
        [](PanoramaCamera& c) { c.setZoomScale({0.5f, 0.5f}); },
        [](PanoramaCamera& c) { c.setCenterOffset({0.1f, 0.0f}); },
    };
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        PanoramaCamera camera(true);
        camera.clearChanged();
        setters[i](camera);
        EXPECT_TRUE(camera.changed()) << "setter " << i;
    }
}

TEST(PanoramaCameraTest, ElevationOffsetStoresTheArcHeightAlwaysAndCanBeSilent) {
    PanoramaCamera camera(true);
    int calls = 0;
    camera.elevationOffsetListeners().add([&](float) { ++calls; });
    camera.clearChanged();

    // The offset equals the default of 2, so although this call is not silent, neither the flag
    // nor the listener reacts. The arc height is stored all the same, without counting as a
    // change.
    camera.setElevationOffset(2.0f, 350.0f, false);
    EXPECT_FLOAT_EQ(camera.arcHeight(), 350.0f);
    EXPECT_FALSE(camera.changed());
    EXPECT_EQ(calls, 0);

    // Silence concerns the listeners alone: the new offset still marks the camera changed.
    camera.setElevationOffset(40.0f, 10.0f, true);
    EXPECT_FLOAT_EQ(camera.elevationOffset(), 40.0f);
    EXPECT_FLOAT_EQ(camera.arcHeight(), 10.0f);
    EXPECT_TRUE(camera.changed());
    EXPECT_EQ(calls, 0);
}

TEST(PanoramaCameraTest, EyeAndCorrectedAngles) {
    PanoramaCamera camera(true);
    camera.setPosition({120.0f, -40.0f});
    camera.setTerrainElevation(1500.0f);
    camera.setElevationOffset(25.0f);
    camera.setAzimuth(1.0f);
    camera.setAzimuthCorrection(0.25f);
    camera.setAltitude(0.5f);
    camera.setAltitudeCorrection(0.125f);
    // The pair holds the height above zero, 1500 + 25, and the height above the terrain.
    EXPECT_EQ(camera.eyeElevation(), std::make_pair(1525.0f, 25.0f));
    // The position is given as (south, east), whereas world space has x east, y up and z south, so
    // the two coordinates swap places around the elevation.
    EXPECT_EQ(camera.eyePosition(), Vec3f(-40.0f, 1525.0f, 120.0f));
    EXPECT_FLOAT_EQ(camera.correctedAzimuth(), 1.25f);
    // The two corrections have opposite signs: the azimuth correction is added, 1 + 0.25, and the
    // altitude correction subtracted, 0.5 - 0.125.
    EXPECT_FLOAT_EQ(camera.correctedAltitude(), 0.375f);
}

TEST(PanoramaCameraTest, FieldsOfViewFollowTheLongerSide) {
    const float fov = 60.0f * kDegree;
    const float half = std::tan(fov / 2.0f);
    struct Case {
        float aspect;
        float horizontal;
        float vertical;
    };
    // The set angle spans the longer side, and the shorter one follows through the tangent rather
    // than by halving the angle. At aspect 2 the vertical field is 2 * atan(tan(30°) / 2), about
    // 32.2° and not 30°; at aspect 0.5 the horizontal field gets that value.
    const Case cases[] = {
        {1.0f, fov, fov},
        {2.0f, fov, 2.0f * std::atan(half / 2.0f)},
        {0.5f, 2.0f * std::atan(0.5f * half), fov},
    };
    for (const Case& c : cases) {
        PanoramaCamera camera(true);
        camera.setFieldOfView(fov);
        camera.setAspectRatio(c.aspect);
        EXPECT_NEAR(camera.horizontalFieldOfView(), c.horizontal, 1e-6f) << c.aspect;
        EXPECT_NEAR(camera.verticalFieldOfView(), c.vertical, 1e-6f) << c.aspect;
        // The static functions must agree bit for bit with the members, hence the exact
        // comparison.
        EXPECT_EQ(PanoramaCamera::zoomedFieldOfView(fov, c.aspect), camera.horizontalFieldOfView());
        EXPECT_EQ(PanoramaCamera::verticalFieldOfViewForAspect(fov, c.aspect),
                  camera.verticalFieldOfView());
    }
}

TEST(PanoramaCameraTest, ScaleFactorsStepWithTheHorizontalFieldOfView) {
    struct Case {
        float degrees;
        float fine;
        float coarse;
    };
    // The two tables step at different angles: at 4° the fine factor has dropped to 2.8 while the
    // coarse one is still 3, and at 19° they are 1.2 and 1.5. With an aspect ratio above 1, the
    // angle set is the horizontal one.
    const Case cases[] = {
        {1.0f, 4.0f, 3.0f},  {2.9f, 4.0f, 3.0f},   {4.0f, 2.8f, 3.0f},   {10.0f, 2.0f, 2.0f},
        {14.0f, 1.5f, 1.5f}, {19.0f, 1.2f, 1.5f},  {20.5f, 1.0f, 1.0f},  {90.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        PanoramaCamera camera(true);
        camera.setAspectRatio(1.5f);
        camera.setFieldOfView(c.degrees * kDegree);
        EXPECT_EQ(camera.fovScaleFactorFine(), c.fine) << c.degrees;
        EXPECT_EQ(camera.fovScaleFactor(), c.coarse) << c.degrees;
    }
    // A portrait screen: the horizontal field of view is the narrower one.
    PanoramaCamera portrait(true);
    // The 40° run along the height, which leaves 2 * atan(0.25 * tan(20°)) across. The factor of 2
    // matches the 10° row above; the rows at 20.5° and 90° both give 1.
    portrait.setAspectRatio(0.25f);
    portrait.setFieldOfView(40.0f * kDegree);  // about 10.4° across
    EXPECT_EQ(portrait.fovScaleFactor(), 2.0f);
}

TEST(PanoramaCameraTest, ProjectionEqualsGlmPerspective) {
    struct Case {
        float fov, aspect, nearPlane, farPlane;
    };
    const Case cases[] = {
        {22.5f * kDegree, 1.5f, 2.0f, 380000.0f},
        {60.0f * kDegree, 0.46f, 1.0f, 1000.0f},
        {5.0f * kDegree, 2.16f, 0.5f, 50.0f},
    };
    for (const bool homogeneous : {true, false}) {
        for (const Case& c : cases) {
            PanoramaCamera camera(homogeneous);
            camera.setAspectRatio(c.aspect);
            // The angle passed in is the vertical one, as in GLM, for portrait aspects too; the
            // camera's own field of view stays at its default and plays no part.
            const Matrix4 actual = camera.projectionMatrix(c.fov, c.nearPlane, c.farPlane);
            // Homogeneous depth runs from -1 to 1 between the near and far planes (NO), otherwise
            // from 0 to 1 (ZO).
            const glm::mat4 expected =
                homogeneous ? glm::perspectiveRH_NO(c.fov, c.aspect, c.nearPlane, c.farPlane)
                            : glm::perspectiveRH_ZO(c.fov, c.aspect, c.nearPlane, c.farPlane);
            expectMatrixNear(actual, expected, 1e-6f);
        }
    }
}

TEST(PanoramaCameraTest, ZoomWindowScalesAndShiftsTheProjection) {
    PanoramaCamera camera(true);
    camera.setAspectRatio(1.5f);
    const Matrix4 full = camera.projectionMatrix(0.5f, 2.0f, 1000.0f);
    camera.setZoomScale({0.5f, 0.5f});
    const Matrix4 zoomed = camera.projectionMatrix(0.5f, 2.0f, 1000.0f);
    const glm::vec4 point(30.0f, -12.0f, -200.0f, 1.0f);
    const glm::vec4 a = toGlm(full) * point;
    const glm::vec4 b = toGlm(zoomed) * point;
    // A window half as wide and high shows its content twice as large. Depth and w must stay as
    // they were, or zooming would alter the perspective.
    EXPECT_FLOAT_EQ(b.x, 2.0f * a.x);
    EXPECT_FLOAT_EQ(b.y, 2.0f * a.y);
    EXPECT_FLOAT_EQ(b.z, a.z);
    EXPECT_FLOAT_EQ(b.w, a.w);

    // Each axis shifts by the other axis' offset: x by -2·offset.y / zoom.y,
    // y by 2·offset.x / zoom.x, both in normalised coordinates.
    camera.setCenterOffset({0.1f, 0.2f});
    const Matrix4 shifted = camera.projectionMatrix(0.5f, 2.0f, 1000.0f);
    const glm::vec4 s = toGlm(shifted) * point;
    // Compared after the division by w, because the shift is constant in normalised coordinates
    // and not in clip space. Here it is -2 * 0.2 / 0.5 = -0.8 in x and 2 * 0.1 / 0.5 = 0.4 in y.
    EXPECT_NEAR(s.x / s.w, b.x / b.w - 2.0f * 0.2f / 0.5f, 1e-5f);
    EXPECT_NEAR(s.y / s.w, b.y / b.w + 2.0f * 0.1f / 0.5f, 1e-5f);
}

TEST(PanoramaCameraTest, RotationEqualsGlmRotationsAboutZThenXThenY) {
    const float angles[][3] = {
        {0.0f, 0.0f, 0.0f}, {1.3f, 0.4f, 0.0f}, {-2.5f, -0.9f, 0.3f}, {4.0f, 1.04f, -0.7f}};
    for (const auto& [azimuth, altitude, roll] : angles) {
        PanoramaCamera camera(true);
        camera.setRoll(roll);
        // The rightmost factor acts first: the world turns by the azimuth about the vertical, then
        // tilts by the altitude, then rolls about the view axis. Another order would tilt the
        // horizon as the camera turns. The roll comes from the camera, the other two angles from
        // the arguments.
        const glm::mat4 expected =
            glm::rotate(glm::mat4(1.0f), roll, glm::vec3(0, 0, 1)) *
            glm::rotate(glm::mat4(1.0f), altitude, glm::vec3(1, 0, 0)) *
            glm::rotate(glm::mat4(1.0f), azimuth, glm::vec3(0, 1, 0));
        expectMatrixNear(camera.rotationMatrix(azimuth, altitude), expected, 1e-6f);
    }
}

TEST(PanoramaCameraTest, ViewScalesHeightsAboutTheEye) {
    PanoramaCamera camera(true);
    camera.setRoll(0.2f);
    camera.setVerticalScale(1.7f);
    const Vec3f eye(350.0f, 2150.0f, -90.0f);
    // Moving the eye to the origin before scaling keeps the eye's own height fixed: a point 100
    // above it ends up 170 above, whatever the terrain elevation. Scaling after the rotation would
    // stretch along the screen instead of along the vertical.
    const glm::mat4 expected =
        toGlm(camera.rotationMatrix(0.8f, 0.3f)) *
        glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.7f, 1.0f)) *
        glm::translate(glm::mat4(1.0f), glm::vec3(-eye.x, -eye.y, -eye.z));
    expectMatrixNear(camera.viewMatrix(eye, 0.8f, 0.3f), expected, 1e-5f);
}

TEST(PanoramaCameraTest, InverseOfProductEqualsGlmInverse) {
    PanoramaCamera camera(true);
    camera.setAspectRatio(0.75f);
    const Matrix4 view = camera.viewMatrix({10.0f, 500.0f, -20.0f}, 2.0f, -0.2f);
    const Matrix4 projection = camera.projectionMatrix(0.6f, 2.0f, 5000.0f);
    const glm::mat4 expected = glm::inverse(toGlm(projection) * toGlm(view));
    // Both functions take the view first, yet the product is projection * view, the order that
    // carries world points to clip space. The inverse gets a wider tolerance than the product,
    // since inverting a projection magnifies rounding.
    expectMatrixNear(inverseOfProduct(view, projection), expected, 1e-4f);
    expectMatrixNear(multiplyMatrices(view, projection), toGlm(projection) * toGlm(view), 1e-6f);
}

TEST(PanoramaCameraTest, LooksNorthEastAndDownAsTheAnglesSay) {
    PanoramaCamera camera(true);
    camera.setAspectRatio(1.0f);
    const Matrix4 projection = camera.projectionMatrix(0.5f, 2.0f, 10000.0f);
    const Vec3f eye(0.0f, 100.0f, 0.0f);
    struct Case {
        float azimuth, altitude;
        glm::vec3 target;  // straight ahead for these angles
    };
    // Azimuth 0 looks north along -z and grows clockwise towards east, +x. A positive altitude
    // looks down: at 45° the target lies 1000 ahead and 1000 below the eye, at height 100 - 1000 =
    // -900.
    const Case cases[] = {
        {0.0f, 0.0f, {0.0f, 100.0f, -1000.0f}},
        {kPi / 2.0f, 0.0f, {1000.0f, 100.0f, 0.0f}},
        {kPi, 0.0f, {0.0f, 100.0f, 1000.0f}},
        {0.0f, kPi / 4.0f, {0.0f, -900.0f, -1000.0f}},
    };
    for (const Case& c : cases) {
        const glm::vec3 ndc = toNdc(projection, camera.viewMatrix(eye, c.azimuth, c.altitude), c.target);
        EXPECT_NEAR(ndc.x, 0.0f, 1e-5f) << c.azimuth << " " << c.altitude;
        EXPECT_NEAR(ndc.y, 0.0f, 1e-5f) << c.azimuth << " " << c.altitude;
        EXPECT_GT(ndc.z, -1.0f);
        EXPECT_LT(ndc.z, 1.0f);
    }
    // Looking north, a point to the east lies right of the centre, one above
    // the eye above it.
    const Matrix4 north = camera.viewMatrix(eye, 0.0f, 0.0f);
    EXPECT_GT(toNdc(projection, north, {100.0f, 100.0f, -1000.0f}).x, 0.0f);
    EXPECT_GT(toNdc(projection, north, {0.0f, 200.0f, -1000.0f}).y, 0.0f);
}

TEST(PanoramaCameraTest, FootprintReachesTheFarEdgeAndBehindTheEye) {
    PanoramaCamera camera(true);
    camera.setAspectRatio(1.5f);
    camera.setPosition({1000.0f, -500.0f});  // south, east
    camera.setElevationOffset(40.0f);
    const float fov = 0.4f;
    const float altitude = 0.1f;
    // The points are (east, south) pairs in the order far left, far right, rear right, rear left
    // as seen by the viewer.
    const std::vector<Vec2f> points = camera.frustumFootprint(0.0f, altitude, fov);
    ASSERT_EQ(points.size(), 4u);

    // Far plane at 22.5° down, looking north: depth `far` along the view axis.
    const double far = PanoramaCamera::kFootprintFar;
    const double down = 0.3926991;
    const double halfWidth = far * std::tan(fov / 2.0) * 1.5;
    const double ahead = far * std::cos(down);
    // The direction of each far point is exact; its distance only to about
    // 1 %: depth near the far plane is coarse in single precision, and the
    // footprint only culls tiles.
    for (int i = 0; i < 2; ++i) {
        // Distances from the eye, which stands at east -500 and south 1000. The y axis points
        // south, so -dy is the distance ahead.
        const double dx = points[i].x + 500.0, dy = points[i].y - 1000.0;
        EXPECT_NEAR(dx / -dy, (i == 0 ? -1 : 1) * halfWidth / ahead, 1e-5) << i;
        EXPECT_NEAR(-dy, ahead, ahead * 0.02) << i;
    }

    // With these numbers the side is 500 * 0.16 + 0.75 * 40 = 110 and the way back 0.1 * 110 = 11,
    // so the rear points are (-390, 1011) and (-610, 1011). They lie behind the eye, which keeps
    // the ground around the viewer inside the footprint.
    const float side = 500.0f * fov * fov + 0.75f * 40.0f;
    const float back = altitude * side;
    EXPECT_NEAR(points[2].x, -500.0f + side, 1e-3f);
    EXPECT_NEAR(points[2].y, 1000.0f + back, 1e-3f);
    EXPECT_NEAR(points[3].x, -500.0f - side, 1e-3f);
    EXPECT_NEAR(points[3].y, 1000.0f + back, 1e-3f);

    // The rear points widen with the fly-to arc.
    camera.setElevationOffset(40.0f, 400.0f, true);
    const std::vector<Vec2f> arc = camera.frustumFootprint(0.0f, altitude, fov);
    // The arc height of 400 now counts instead of the offset of 40: 80 + 0.75 * 400 = 380, which
    // puts the rear right point at -120.
    EXPECT_NEAR(arc[2].x, -500.0f + 500.0f * fov * fov + 300.0f, 1e-3f);
}

TEST(PanoramaCameraTest, FootprintAtSeventyDegreesIgnoresTheAltitudeExceptBehind) {
    PanoramaCamera camera(true);
    camera.setAspectRatio(1.0f);
    const float seventy = 1.2217304763960306f;
    // Up to this angle the far points come from the fixed tilt of 22.5°, so they match those at
    // 0.2 exactly. The rear points move back in proportion to the altitude and therefore differ.
    const std::vector<Vec2f> steep = camera.frustumFootprint(0.7f, seventy, 0.5f);
    const std::vector<Vec2f> level = camera.frustumFootprint(0.7f, 0.2f, 0.5f);
    ASSERT_EQ(steep.size(), 4u);
    EXPECT_EQ(steep[0], level[0]);
    EXPECT_EQ(steep[1], level[1]);
    EXPECT_NE(steep[2], level[2]);
}

TEST(PanoramaCameraTest, SteepFootprintIsTheFourFarCorners) {
    PanoramaCamera camera(true);
    camera.setAspectRatio(1.0f);
    camera.setTerrainElevation(800.0f);
    // At 80° the footprint takes its other form, the corners of the far plane itself. Half the
    // field of view is about 14.3°, so the lower screen edge looks some 94° down, past the
    // vertical, and falls behind the viewer.
    const std::vector<Vec2f> points = camera.frustumFootprint(0.0f, 80.0f * kDegree, 0.5f);
    ASSERT_EQ(points.size(), 4u);
    // Looking north and steeply down: corners (-1,-1), (1,-1), (1,1), (-1,1),
    // mirror images across the view's north-south line.
    EXPECT_NEAR(points[0].x, -points[1].x, 1.0f);
    EXPECT_NEAR(points[0].y, points[1].y, 1.0f);
    EXPECT_NEAR(points[2].x, -points[3].x, 1.0f);
    EXPECT_NEAR(points[2].y, points[3].y, 1.0f);
    // With the eye at east 0, a negative x confirms that the first corner is on the left; the
    // symmetry checks alone would also accept mirrored corners.
    EXPECT_LT(points[0].x, 0.0f);
    // The upper screen edge reaches further north than the lower one.
    EXPECT_LT(points[2].y, points[0].y);
}

TEST(PanoramaCameraTest, TextShowsDegreesAndTheOptionalTerrainElevation) {
    PanoramaCamera camera(true);
    // The terrain elevation is 0 here, so its part is left out although it was asked for.
    EXPECT_EQ(camera.toString(true), "az:90.0, at:0.0, fv:22.5, eo:2m");
    camera.setAzimuthCorrection(0.1f);
    camera.setAltitude(-0.05f);
    camera.setElevationOffset(12.9f);
    camera.setTerrainElevation(1234.5f);
    // The azimuth includes its correction: 90° plus 0.1 radians, or 5.7°. The elevation offset is
    // cut to whole metres rather than rounded, so 12.9 shows as 12.
    EXPECT_EQ(camera.toString(false), "az:95.7, at:-2.9, fv:22.5, eo:12m");
    EXPECT_EQ(camera.toString(true), "az:95.7, at:-2.9, fv:22.5, eo:12m, eter:1234.5");
}

}  // namespace
