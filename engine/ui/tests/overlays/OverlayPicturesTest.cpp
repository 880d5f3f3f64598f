// The overlays drawn on a real target: the binoculars' stencil keeps the
// magnified copies inside the lens, and the sun's disc lands where the
// projection puts the sun the astronomy manager computed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "RenderPictureSupport.h"
#include "astro/AstroManager.h"
#include "core/ViewPoint.h"
#include "ui/overlays/OverlayProjection.h"
#include "ui/overlays/UiAstro.h"
#include "ui/overlays/UiBinoculars.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/PrimitiveRenderer.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDeg = kPi / 180;

class PerspectiveProjection final : public OverlayProjection {
public:
    explicit PerspectiveProjection(glm::mat4 m) : m_(m) {}
    bool projectDirection(Vec2f a, Vec3f& out, float depth) const override {
        const glm::vec4 c = m_ * glm::vec4(std::sin(a.x) * std::cos(a.y), std::sin(a.y),
                                           -std::cos(a.x) * std::cos(a.y), 1.0f / 300000.0f);
        if (!(c.w > 0))
            return false;
        out = {c.x / c.w, c.y / c.w, depth};
        return true;
    }

private:
    glm::mat4 m_;
};

glm::mat4 camera(float azimuth, float altitude, float horizontalFov, float aspect) {
    const float fovy = 2 * std::atan(std::tan(horizontalFov / 2) / aspect);
    glm::mat4 view(1.0f);
    view = glm::rotate(view, altitude, glm::vec3(1, 0, 0));
    view = glm::rotate(view, azimuth, glm::vec3(0, 1, 0));
    return glm::perspective(fovy, aspect, 2.0f, 380000.0f) * view;
}

class OverlayPictures : public uitest::Picture<> {
protected:
    /// Views 11, 18 and 19 on the picture target; 11 clears it white.
    void lensViews() {
        setupView(11, 0xffffffff);
        for (gfx::ViewId id : {gfx::ViewId(18), gfx::ViewId(19)}) {
            gfx::setViewFrameBuffer(id, target_);
            gfx::setViewRect(id, 0, 0, kWidth, kHeight);
        }
        gfx::setViewClear(kView, gfx::CLEAR_NONE);
        gfx::setViewClear(18, gfx::CLEAR_DEPTH | gfx::CLEAR_STENCIL, 0, 1.0f, 0);
        gfx::setViewClear(19, gfx::CLEAR_NONE);
        gfx::touch(11);
    }
    OverlayCanvas canvas(PrimitiveRenderer* primitives, LineRenderer* lines) const {
        OverlayCanvas c;
        c.primitives = primitives;
        c.lines = lines;
        c.width = kWidth;
        c.height = kHeight;
        c.density = 0.25f;  // a lens 40 px wide on the small picture
        return c;
    }
};

TEST_F(OverlayPictures, MagnifiedContentStaysInsideTheLens) {
    lensViews();
    PrimitiveRenderer primitives(nullptr);
    LineRenderer lines(nullptr);
    UiBinoculars lens(nullptr, 40, kWidth, kHeight);
    lens.show();
    lens.setCentre({60, 50});
    lens.draw(canvas(&primitives, nullptr));
    // The magnified content: a red sheet over the whole picture, stencil tested.
    gfx::setStencil(lensstencil::kTest);
    primitives.drawPolygon(19, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {1, 0, 0, 1}, 0.5f);
    finish("overlay_lens_stencil.png");
    // Lens radius 79 points x 0.25 = 19.75 px around (50, 60).
    uitest::expectNear(probe(50, 60), {255, 0, 0, 255}, 2, "lens centre");
    uitest::expectNear(probe(50 + 17, 60), {255, 0, 0, 255}, 2, "inside the rim");
    uitest::expectNear(probe(50, 60 - 17), {255, 0, 0, 255}, 2, "inside the rim, up");
    uitest::expectNear(probe(50 + 23, 60), {255, 255, 255, 255}, 0, "outside the rim");
    uitest::expectNear(probe(130, 20), {255, 255, 255, 255}, 0, "far outside");
    int red = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            red += probe(x, y).g < 128 ? 1 : 0;
    EXPECT_NEAR(red, kPi * 19.75f * 19.75f, 60) << "the circle's area, nothing else";
}

/// Waits until the astronomy worker has served its requests and published.
bool settle(AstroManager& manager) {
    return manager.waitUntilIdle(std::chrono::seconds(60)) && manager.resultsReady() &&
           manager.sunPath().count() > 0;
}

TEST_F(OverlayPictures, SunDiscSitsOnTheProjectedSun) {
    lensViews();
    AstroManager manager([]() -> TimeZoneProvider* { return nullptr; });
    JulianDate date;
    date.set(2024, 6, 21, 6, 0, 0, true);
    manager.setUseNow(false);
    manager.setDate(date);
    manager.setViewpoint(std::make_shared<ViewPoint>("Zermatt", 1, 46.0207, 7.7491), 1620);
    ASSERT_TRUE(settle(manager));
    const AziAltJd sun = manager.sun();
    ASSERT_GT(sun.altitude, 0.1);

    // A 10° view a little beside the sun, tilted so it is off centre.
    const float azimuth = static_cast<float>(sun.azimuth) - 1.7f * kDeg;
    const float tilt = -static_cast<float>(sun.altitude) - 0.8f * kDeg;
    const float fov = 10 * kDeg;
    const PerspectiveProjection projection(camera(azimuth, tilt, fov, float(kWidth) / kHeight));
    UiAstro astro;
    UiAstro::Frame frame;
    frame.main = &projection;
    frame.azimuth = azimuth;
    frame.horizontalFov = fov;
    frame.aspect = float(kWidth) / kHeight;
    astro.update(manager, frame);
    ASSERT_TRUE(astro.sunShown);
    astro.sunPath.clear();  // the disc alone: the path runs through its centre
    PrimitiveRenderer primitives(nullptr);
    LineRenderer lines(nullptr);
    astro.draw(canvas(&primitives, &lines));
    finish("overlay_sun_disc.png");

    Vec3f expected;
    ASSERT_TRUE(projection.projectDirection(
        {static_cast<float>(sun.azimuth), static_cast<float>(sun.altitude)}, expected, 0));
    const float ex = (expected.x + 1) / 2 * kWidth;
    const float ey = (1 - expected.y) / 2 * kHeight;
    // The centroid of the disc's pixels (the sun colour: strong red, no blue).
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto p = probe(x, y);
            if (p.r > 200 && p.b < 60 && p.g > 150) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    ASSERT_GT(n, 40);
    EXPECT_NEAR(sx / n, ex, 1.0);
    EXPECT_NEAR(sy / n, ey, 1.0);
    // The true 0.6° of the sun across a 10° view.
    EXPECT_NEAR(2 * std::sqrt(n / kPi), 0.6 / 10 * kWidth, 1.5);
}

}  // namespace
