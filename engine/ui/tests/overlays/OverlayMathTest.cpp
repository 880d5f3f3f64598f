// The overlays' numbers: grid step and lines, compass fades and texts, the
// horizon marker, the binoculars' inversion, unprojection and following, the
// sun and moon paths and event texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "ui/overlays/OverlayProjection.h"
#include "ui/overlays/OverlayShapes.h"
#include "ui/overlays/UiAstro.h"
#include "ui/overlays/UiBinoculars.h"
#include "ui/overlays/UiCompass.h"
#include "ui/overlays/UiCoordinateGrid.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDeg = kPi / 180;

/// x linear in azimuth around a centre, y linear in altitude; invisible
/// beyond ±90° of azimuth (as a perspective camera's back).
class LinearProjection final : public OverlayProjection {
public:
    // The field of view spans -1 to 1: with 70°, a direction 35° right of the centre gives x = 1.
    // The azimuth difference is not wrapped, so callers must pass angles on the same turn as the
    // centre. The output is written even when the result is false.
    LinearProjection(float azimuth, float fov) : azimuth_(azimuth), fov_(fov) {}
    bool projectDirection(Vec2f a, Vec3f& out, float depth) const override {
        out = {2 * (a.x - azimuth_) / fov_, 2 * a.y / fov_, depth};
        return std::fabs(a.x - azimuth_) < kPi / 2;
    }

private:
    float azimuth_, fov_;
};

/// A perspective camera built with GLM: eye at the origin looking along the
/// azimuth, tilted by the altitude (positive looks down), y up, z south.
Matrix4 glmViewProjection(float azimuth, float altitude, float fovy, float aspect) {
    // Each glm::rotate multiplies on the right, so a direction is turned by the azimuth first and
    // tilted afterwards. Swapping the two lines would tilt about a world axis instead of the
    // camera's own.
    glm::mat4 view(1.0f);
    view = glm::rotate(view, altitude, glm::vec3(1, 0, 0));
    view = glm::rotate(view, azimuth, glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(fovy, aspect, 2.0f, 380000.0f);
    const glm::mat4 m = projection * view;
    Matrix4 out;
    // GLM stores columns one after another, and the copy keeps that order. The make_mat4 calls
    // below rely on it to get the same matrix back.
    std::copy_n(glm::value_ptr(m), 16, out.begin());
    return out;
}

class PerspectiveProjection final : public OverlayProjection {
public:
    explicit PerspectiveProjection(const Matrix4& m) : m_(m) {}
    bool projectDirection(Vec2f a, Vec3f& out, float depth) const override {
        // North is -z and east is +x. The small w places the unit direction 300000 units from the
        // eye, inside the far plane of 380000.
        const glm::vec4 p(std::sin(a.x) * std::cos(a.y), std::sin(a.y),
                          -std::cos(a.x) * std::cos(a.y), 1.0f / 300000.0f);
        const glm::vec4 c = glm::make_mat4(m_.data()) * p;
        // Clip w is positive only in front of the camera. The negated test also turns away NaN,
        // and the output is left untouched in both cases.
        if (!(c.w > 0))
            return false;
        out = {c.x / c.w, c.y / c.w, depth};
        return true;
    }

private:
    Matrix4 m_;
};

TEST(CoordinateGrid, StepTable) {
    // A q that equals a step moves on to the next one: 0.49 gives 0.5, but 0.5 gives 1. From 10
    // upwards the step stays at 20, which is also the answer for NaN.
    const struct {
        float q, step;
    } cases[] = {{0.49f, 0.5f}, {0.5f, 1}, {0.99f, 1}, {1, 2}, {4.99f, 5}, {9.99f, 10},
                 {10, 20},      {500, 20}, {std::numeric_limits<float>::quiet_NaN(), 20}};
    for (const auto& c : cases)
        EXPECT_EQ(UiCoordinateGrid::stepDegrees(c.q), c.step) << "q = " << c.q;
    // 70° over 1280 px at density 1: q = 4.77 -> 5°.
    EXPECT_EQ(UiCoordinateGrid::stepDegrees(1, 70 * kDeg, 1280), 5);
}

TEST(CoordinateGrid, LinesAndLabelsAroundTheReferenceMeridian) {
    // The three centres cover a negative azimuth between two lines, one exactly on a 5° line, and
    // one just past it.
    for (float azimuth : {-47 * kDeg, 45 * kDeg, 45.3f * kDeg}) {
        UiCoordinateGrid grid;
        const float fov = 70 * kDeg;
        const LinearProjection projection(azimuth, fov);
        grid.update(projection, nullptr, azimuth, fov, 1, 1280);  // 5° step
        const float l = 5 * kDeg;
        const float n = std::ceil(fov / 2 / l);  // 7
        // 2n + 3 meridians, 2n + 4 parallels; every horizon crossing is seen.
        EXPECT_EQ(grid.azimuthLabels.size(), 2 * n + 3) << azimuth;
        // Parallels all but 0° carry a label on the reference meridian.
        ASSERT_EQ(grid.altitudeLabels.size(), 2 * n + 3) << azimuth;
        for (const auto& label : grid.altitudeLabels)
            EXPECT_GT(std::fabs(label.angle), 0.01f);
        // The reference meridian is at or left of the centre, by less than a step.
        const float x = grid.altitudeLabels.front().x;
        // With a 5° step in a 70° view the lower bound is -10/70, about -0.143. A centre of 45.3°
        // puts the 45° meridian at -0.6/70, about -0.009; the small tolerance absorbs rounding
        // when the centre lies on a line.
        EXPECT_LE(x, 1e-5f) << azimuth;
        EXPECT_GT(x, -2 * l / fov - 1e-5f) << azimuth;
        // A meridian of 2n + 4 samples has 2n + 3 segments of two points.
        EXPECT_EQ(grid.meridians.size(), (2 * n + 3) * (2 * n + 3) * 2);
        // The second projection passed to update was null, so there must be no lines for the lens.
        EXPECT_TRUE(grid.lensMeridians.empty());
    }
}

TEST(CoordinateGrid, HiddenSamplesJoinTheirVisibleNeighboursAndGetNoLabels) {
    UiCoordinateGrid grid;
    // A view so wide that meridians behind the camera are part of the range.
    const LinearProjection projection(0, 170 * kDeg);
    grid.update(projection, nullptr, 0, 170 * kDeg, 1, 200);  // 20° step
    for (const auto& label : grid.azimuthLabels)
        EXPECT_LT(std::fabs(label.angle), kPi / 2);
    // The ceiling of 4.25 is 5, so 13 labels would appear if no meridian were hidden. The count
    // has to fall below that.
    EXPECT_LT(grid.azimuthLabels.size(), 2 * std::ceil(85.0f / 20) + 3);
    // Parallels: 5 visible meridians of 13 -> 4 segments per parallel.
    EXPECT_EQ(grid.parallels.size() % 2, 0u);
}

TEST(Compass, CorrectionDotFadesOnlyAboveTwoDegrees) {
    UiCompass compass;
    // The third argument is the correction that drives the dot; the limit itself still counts as
    // hidden.
    compass.setDirection(0, 1, 2 * kDeg);
    compass.update(0.016f);
    compass.update(1);
    EXPECT_EQ(compass.dotValue(), 0) << "exactly 2° hides the dot";
    compass.setDirection(0, 1, 2.01f * kDeg);
    compass.update(0.0f);  // starting
    // The zero-length update starts the fade without using up time, so 0.25 s reaches the middle
    // of a half-second fade. The next 0.26 s overshoots the end and must stop at exactly 1.
    compass.update(0.25f);
    EXPECT_NEAR(compass.dotValue(), 0.5f, 1e-4);
    compass.update(0.26f);
    EXPECT_EQ(compass.dotValue(), 1);
    compass.setDirection(0, 1, -1 * kDeg);
    compass.update(0);
    compass.update(0.5f);
    EXPECT_NEAR(compass.dotValue(), 0, 1e-4);
}

TEST(Compass, FieldOfViewTextShowsForTwoSeconds) {
    UiCompass compass;
    compass.setDirection(-10 * kDeg, 60 * kDeg, 0);
    EXPECT_EQ(compass.text(), "350°") << "the first direction shows the azimuth at once";
    compass.setDirection(-10 * kDeg, 40 * kDeg, 0);
    compass.update(0.016f);
    EXPECT_EQ(compass.text(), "Δ\u200640°");
    compass.update(1.9f);
    EXPECT_EQ(compass.text(), "Δ\u200640°");
    // The text goes blank between the field of view and the azimuth, so a single long step would
    // miss this state.
    compass.update(0.2f);  // 2.1 s: fading
    EXPECT_EQ(compass.text(), "");
    compass.update(0.2f);
    EXPECT_EQ(compass.text(), "350°");
    compass.setDirection(std::numeric_limits<float>::quiet_NaN(), 40 * kDeg, 0);
    EXPECT_EQ(compass.text(), "") << "NaN azimuth";
}

TEST(Compass, SectorWidthIsClamped) {
    UiCompass compass;
    compass.setDirection(0, 5 * kDeg, 0);
    // Widths are held between 8° and 90°: 5° is raised to the lower limit and 120° cut to the
    // upper one.
    EXPECT_NEAR(compass.sectorWidth(), 8 * kDeg, 1e-6);
    compass.setDirection(0, 120 * kDeg, 0);
    EXPECT_NEAR(compass.sectorWidth(), 90 * kDeg, 1e-6);
}

TEST(Horizon, MarkerFollowsTiltAndPinsAtTheEnds) {
    UiHorizon horizon;
    horizon.setFieldOfView(1);
    // Altitude 0: the nominal marker spans c ± (s + 2) / 2.
    UiHorizon::Marker m = horizon.marker(100, 128, 12);
    // With a size of 12 the nominal span adds 12 + 2, giving 26, and the track is 128 - 12 = 116.
    // Once both ends are pinned at the same place, only the size of 12 remains.
    EXPECT_FLOAT_EQ(m.length, 12 + 14);
    EXPECT_FLOAT_EQ(m.trackLength, 116);
    horizon.setAltitude(5);  // far below: both ends pinned at the track end
    m = horizon.marker(100, 128, 12);
    EXPECT_FLOAT_EQ(m.length, 12);
    horizon.setAltitude(0);
    horizon.setFieldOfView(0.25f);
    EXPECT_GT(horizon.marker(100, 128, 12).length, 26) << "narrower views lengthen the marker";
}

TEST(Binoculars, InverseMatchesGlmAndSingularGivesNoNan) {
    const Matrix4 m = glmViewProjection(0.7f, -0.1f, 0.8f, 16.0f / 9);
    Matrix4 inverse;
    ASSERT_TRUE(invertMatrix4(m, inverse));
    const glm::mat4 expected = glm::inverse(glm::make_mat4(m.data()));
    // The tolerance is absolute for elements up to 1 and relative above that, as float error grows
    // with the value.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(inverse[i], glm::value_ptr(expected)[i],
                    1e-4f * std::max(1.0f, std::fabs(glm::value_ptr(expected)[i])));
    // The three failures are an all-zero matrix, one whose second group of four is twice the
    // first, and one holding infinity. The output is read even after a failure, so it must hold no
    // NaN then either.
    for (const Matrix4& bad : {Matrix4{}, Matrix4{1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1},
                               Matrix4{std::numeric_limits<float>::infinity(), 0, 0, 0, 0, 1, 0,
                                       0, 0, 0, 1, 0, 0, 0, 0, 1}}) {
        EXPECT_FALSE(invertMatrix4(bad, inverse));
        for (float v : inverse)
            EXPECT_FALSE(std::isnan(v));
    }
    BinocularsView view;
    view.viewProjection = Matrix4{};
    UiBinoculars lens(nullptr, 160, 1280, 720);
    EXPECT_FALSE(lens.directionAt(view, {100, 100}).has_value());
    lens.show();
    // Following a view that cannot be inverted must not put NaN into the direction, because later
    // frames would carry it on.
    lens.follow(view);
    EXPECT_FALSE(std::isnan(lens.direction().x));
}

TEST(Binoculars, UnprojectionAgreesWithGlm) {
    const float azimuth = 1.2f, altitude = 0.1f, fovy = 0.7f;
    const Matrix4 m = glmViewProjection(azimuth, altitude, fovy, 1280.0f / 720);
    BinocularsView view;
    view.viewProjection = m;
    UiBinoculars lens(nullptr, 160, 1280, 720);
    for (const PointF at : {PointF{360, 640}, PointF{100, 200}, PointF{700, 1200}}) {
        const auto direction = lens.directionAt(view, at);
        ASSERT_TRUE(direction);
        // GLM's unProject takes window coordinates with y from the bottom.
        const glm::vec3 world =
            glm::unProject(glm::vec3(at.second, 720 - at.first, 1.0f), glm::mat4(1.0f),
                           glm::make_mat4(m.data()), glm::vec4(0, 0, 1280, 720));
        // These formulas undo the axes of the projection above: azimuth from north (-z) towards
        // east, and altitude as 90° minus the angle from straight up.
        EXPECT_NEAR(direction->x, std::atan2(world.x, -world.z), 1e-4);
        EXPECT_NEAR(direction->y,
                    kPi / 2 - std::atan2(std::hypot(world.x, world.z), world.y), 1e-4);
    }
    // The centre looks along the view: the altitude is the tilt's opposite.
    const auto centre = lens.directionAt(view, {360, 640});
    EXPECT_NEAR(centre->x, azimuth, 1e-4);
    EXPECT_NEAR(centre->y, -altitude, 1e-4);
}

TEST(Binoculars, StaysOnItsDirectionWhenTheViewTurns) {
    for (bool cylindrical : {false, true}) {
        for (float factor : {1.0f, 1.2f}) {
            UiBinoculars lens(nullptr, 160, 1280, 720);
            BinocularsView view;
            view.cylindrical = cylindrical;
            view.cylinderFactor = factor;
            view.horizontalFov = 1.2f;
            view.verticalFov = 0.7f;
            view.azimuth = 0.3f;
            view.viewProjection = glmViewProjection(view.azimuth, view.altitude, 0.7f, 16.0f / 9);
            lens.show();
            // setCentre receives no view, so the first follow has to turn the centre into a
            // direction. The second follow, with the turned view, keeps that direction and moves
            // the centre instead.
            lens.setCentre({300, 500});
            lens.follow(view);
            const Vec2f before = lens.direction();
            view.azimuth = 0.45f;
            view.altitude = 0.05f;
            view.viewProjection = glmViewProjection(view.azimuth, view.altitude, 0.7f, 16.0f / 9);
            lens.follow(view);
            EXPECT_NEAR(lens.direction().x, before.x, 2e-4) << cylindrical << factor;
            EXPECT_NEAR(lens.direction().y, before.y, 2e-4) << cylindrical << factor;
            EXPECT_LT(lens.centre().second, 500) << "turned right: the lens moved left";
        }
    }
}

TEST(Binoculars, DirectionBehindTheCameraLeavesTheLens) {
    UiBinoculars lens(nullptr, 160, 1280, 720);
    BinocularsView view;
    view.viewProjection = glmViewProjection(0, 0, 0.7f, 16.0f / 9);
    lens.setCentre({200, 300});
    // Azimuth π is directly behind a camera looking at 0, so there is no screen position and the
    // old centre stays. Straight ahead then lands at the middle of the 1280 by 720 screen, (360,
    // 640).
    lens.placeAt(view, kPi, 0);
    EXPECT_EQ(lens.centre(), (PointF{200, 300}));
    lens.placeAt(view, 0, 0);
    EXPECT_NEAR(lens.centre().first, 360, 1e-3);
    EXPECT_NEAR(lens.centre().second, 640, 1e-3);
}

TEST(Binoculars, InsideAndTexts) {
    UiBinoculars lens(nullptr, 160, 1280, 720);
    // The edge margin ends between 106 and 107 pixels, and it applies to the vertical and the
    // horizontal coordinate alike.
    EXPECT_FALSE(lens.isInside({106, 640}, 1280, 720));
    EXPECT_TRUE(lens.isInside({107, 640}, 1280, 720));
    EXPECT_FALSE(lens.isInside({360, 1280 - 106}, 1280, 720));
    // The angle is wrapped before it is rounded, so 359.96° prints as 360.0 and not 0.0, while
    // -90° becomes 270.
    EXPECT_EQ(overlayshapes::azimuthText(359.96f * kDeg), "360.0°");
    EXPECT_EQ(overlayshapes::azimuthText(-90 * kDeg), "270.0°");
    EXPECT_EQ(overlayshapes::angleText(-1.25f * kDeg), "-1.2°");
    EXPECT_EQ(overlayshapes::angleText(std::numeric_limits<float>::quiet_NaN()), "");
}

TEST(Binoculars, MoveByEasesToTheTarget) {
    UiBinoculars lens(nullptr, 160, 1280, 720);
    lens.show();
    lens.setCentre({100, 100});
    lens.moveBy({50, -20}, 1);
    // The zero step starts the move. Half of the one second then covers half of the 50 pixels, and
    // the step past the end lands exactly on the target.
    lens.update(0);
    lens.update(0.5f);
    EXPECT_NEAR(lens.centre().first, 125, 1e-3);
    lens.update(0.6f);
    EXPECT_EQ(lens.centre(), (PointF{150, 80}));
}

TEST(AstroOverlay, DiscRadiusStopsGrowingAtThirtyDegrees) {
    EXPECT_FLOAT_EQ(UiAstro::discRadius(60 * kDeg, 1.5f), UiAstro::discRadius(30 * kDeg, 1.5f));
    // Below 30° the radius is inversely proportional to the field of view, so a third of the angle
    // triples it.
    EXPECT_NEAR(UiAstro::discRadius(10 * kDeg, 1) / UiAstro::discRadius(30 * kDeg, 1), 3, 1e-4);
}

TEST(AstroOverlay, EventTextNamesTheOtherDay) {
    UiAstro::EventLabel label;
    // Julian days change at noon, so midnight falls on .5: 2460482.5 starts 21 June and 2460483.5
    // starts 22 June. The suffix compares calendar days, not the 24 hours around the date.
    label.date = 2460483.0;  // 2024-06-21 12:00
    const struct {
        double time;
        const char* text;
    } cases[] = {{2460482.5 + 5.25 / 24, "05:15"},
                 {2460482.5 + 23.99 / 24 - 1, "23:59 -1d"},
                 {2460483.5 + 0.5 / 24, "00:30 +1d"}};
    for (const auto& c : cases) {
        label.time = c.time;
        EXPECT_EQ(UiAstro::eventText(label), c.text);
    }
}

std::vector<AziAltJd> arcPath() {
    // A body crossing the south, one point per 15 minutes, up to 30° high.
    std::vector<AziAltJd> path;
    for (int i = 0; i < 97; ++i) {
        const double t = (i - 48) / 48.0;
        // Azimuth runs 2 rad to either side of south. Altitude is -0.3 rad at both ends and 0.22
        // at the middle, and the times cover half a day before and after the date.
        path.push_back({kPi + t * 2.0, 0.52 * (1 - t * t) - 0.3, 2460483.0 + (i - 48) / 96.0});
    }
    return path;
}

TEST(AstroOverlay, PathsSkipOutsideSegmentsAndStopAtRiseAndSetOverTheCamera) {
    UiAstro astro;
    const LinearProjection projection(kPi, 1.2f);
    const auto path = arcPath();
    Ecliptic::Event rise, set;
    // At point 30 the body already stands about 0.15 rad high, so a cut there can only come from
    // the event and not from the horizon. The set lies midway between two points, so the last
    // segment has to be shortened.
    rise.point = path[30];
    rise.valid = true;
    set.point = interpolatePathPoint(path[70], path[71], 0.5f);
    set.valid = true;
    std::vector<UiAstro::Point3> segments;
    astro.buildPathSegments(projection, path, rise, set, segments, kPi, 1.2f, 0.5f);
    // Without the camera: every segment with one end within 1.2 rad of south
    // and not below -45°.
    int expected = 0;
    // Points are 1/24 rad apart in azimuth, so indices 20 to 76 lie within 1.2 rad. They touch 58
    // segments, which makes 116 end points.
    for (int i = 0; i + 1 < 97; ++i)
        expected += (std::fabs(path[i].azimuth - kPi) < 1.2 ||
                     std::fabs(path[i + 1].azimuth - kPi) < 1.2)
                        ? 2
                        : 0;
    EXPECT_EQ(static_cast<int>(segments.size()), expected);

    astro.cameraMode = true;
    // The filled list is passed in again and must be rebuilt: the old first point was near x =
    // -2.01, whereas the rise projects to -1.25 and the set to about 1.56.
    astro.buildPathSegments(projection, path, rise, set, segments, kPi, 1.2f, 0.5f);
    ASSERT_FALSE(segments.empty());
    Vec3f first, last;
    projection.projectDirection({float(path[30].azimuth), float(path[30].altitude)}, first, 0.5f);
    projection.projectDirection({float(set.point.azimuth), float(set.point.altitude)}, last, 0.5f);
    EXPECT_NEAR(segments.front()[0], first.x, 1e-5);
    EXPECT_NEAR(segments.back()[0], last.x, 1e-4) << "cut at the set";
    EXPECT_NEAR(segments.back()[1], last.y, 1e-4);

    // Fewer than two points leave the list as it was.
    const auto before = segments;
    astro.buildPathSegments(projection, {path[0]}, rise, set, segments, kPi, 1.2f, 0.5f);
    EXPECT_EQ(segments, before);
}

TEST(OverlayShapes, FiguresHaveTheirPointCounts) {
    std::vector<overlayshapes::Point2> points;
    overlayshapes::appendCircleFan(points, {0, 0}, kPi / 16, 0.1f, 2);
    // A fan has its centre, 32 rim points at steps of π/16, and the first rim point repeated to
    // close it. Index 9 is eight steps after index 1, a quarter turn, so x is -0.1 / 2.
    EXPECT_EQ(points.size(), 1u + 32 + 1);
    EXPECT_NEAR(points[9][0], -0.05f, 1e-6) << "a quarter turn left, divided by the aspect";
    points.clear();
    overlayshapes::appendSectorFan(points, {0, 0}, kPi / 16, 1, 0, kPi / 2, 1);
    // The sector is centred on its direction: a width of 90° runs from 45° on the right to 45° on
    // the left.
    EXPECT_NEAR(points[1][0], std::sin(kPi / 4), 1e-6);
    EXPECT_NEAR(points.back()[0], -std::sin(kPi / 4), 1e-6);
    points.clear();
    // A new moon: every terminator point lies on the limb, nothing is filled.
    overlayshapes::appendMoonPhaseStrip(points, {0, 0}, kPi / 16, 1, -1, 0, 1);
    // The first point stands alone and the rest come in pairs, one on the limb and one on the
    // terminator, hence the start at 1 and the step of 2.
    for (std::size_t i = 1; i + 1 < points.size(); i += 2)
        EXPECT_NEAR(points[i][0], points[i + 1][0], 1e-6);
}

}  // namespace
