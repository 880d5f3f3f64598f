/*
 * Turns the renderer's current view into projections from directions to device points, hands them
 * to the overlays and draws the overlays. The update step has to come before the draw step, which
 * shows what the overlays took in. Within an update the binoculars move first, because their new
 * centre decides the second, magnified projection that the sky objects and the grid use inside the
 * lens. The projections belong to a local result and end with the update.
 */
#include "render/PanoramaOverlays.h"

#include "astro/AstroManager.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/PanoramaRenderer.h"
#include "render/PostProcessing.h"
#include "render/TerrainRenderer.h"

Matrix4 directionViewProjection(const PanoramaRenderer& renderer) {
    const auto [altitude, azimuth] = renderer.viewAngles();
    const PanoramaCamera& camera = renderer.camera();
    const Matrix4 view = camera.viewMatrix({0, 0, 0}, azimuth, altitude);
    const Matrix4 projection =
        camera.projectionMatrix(renderer.verticalFieldOfView(), kTerrainNear, kTerrainFar);
    // View goes in before projection, the same order the renderer uses for its stored terrain
    // matrices.
    return multiplyMatrices(view, projection);
}

Matrix4 magnifyAbout(const Matrix4& m, Vec2f centre, float k) {
    // In clip space x' = k x + (1 - k) cx w, the same for y.
    Matrix4 out = m;
    // Four neighbouring elements hold one input coordinate's share of clip x, y, z and w, so c + 3
    // is the w term. After the division by w, k = 3 and a centre at 0.5 leave 0.5 in place and
    // move 0.6 to 0.8. Elements for z and w stay as copied, so depth is unchanged.
    for (int column = 0; column < 4; ++column) {
        const int c = column * 4;
        out[c] = k * m[c] + (1 - k) * centre.x * m[c + 3];
        out[c + 1] = k * m[c + 1] + (1 - k) * centre.y * m[c + 3];
    }
    return out;
}

OverlayProjections overlayProjections(const PanoramaRenderer& renderer,
                                      std::optional<Vec2f> lensCentre, float magnification) {
    OverlayProjections out;
    const auto [altitude, azimuth] = renderer.viewAngles();
    const PanoramaCamera& camera = renderer.camera();
    BinocularsView& view = out.view;
    view.cylindrical = EngineSettings::projection.get() == Projection::Cylindrical;
    view.azimuth = azimuth;
    view.altitude = altitude;
    view.horizontalFov = renderer.horizontalFieldOfView();
    view.verticalFov = renderer.verticalFieldOfView();
    view.cylinderFactor = camera.verticalScale();
    view.viewProjection = directionViewProjection(renderer);
    const float eye = camera.eyeElevation().first;
    // A cylindrical view is not a matrix product, so magnification and lens centre go into a
    // calculator of their own. In perspective the magnification can be folded into the matrix.
    // Without a lens centre the lens pointer stays null in both cases.
    if (view.cylindrical) {
        out.main = std::make_unique<PositionCalcProjection>(std::make_unique<PositionCalcCylindrical>(
            azimuth, altitude, view.horizontalFov, view.verticalFov, view.cylinderFactor, eye,
            kTerrainNear, kTerrainFar));
        if (lensCentre)
            out.lens = std::make_unique<PositionCalcProjection>(
                std::make_unique<BinoPositionCalcCylindrical>(
                    azimuth, altitude, view.horizontalFov, view.verticalFov, magnification,
                    view.cylinderFactor, eye, kTerrainNear, kTerrainFar, *lensCentre));
    } else {
        out.main = std::make_unique<PositionCalcProjection>(
            std::make_unique<PositionCalcPerspective>(view.viewProjection));
        if (lensCentre)
            out.lens = std::make_unique<PositionCalcProjection>(
                std::make_unique<PositionCalcPerspective>(
                    magnifyAbout(view.viewProjection, *lensCentre, magnification)));
    }
    return out;
}

// The binoculars get 160 units scaled by the density, 480 at density 3.
PanoramaOverlays::PanoramaOverlays(float width, float height, float density)
    : binoculars(nullptr, 160 * density, width, height),
      width_(width),
      height_(height),
      density_(density) {}

void PanoramaOverlays::update(const PanoramaRenderer& renderer, const AstroManager* astroManager,
                              float seconds) {
    std::optional<Vec2f> lensCentre;
    if (binoculars.visible()) {
        // This call is made for its view alone: without a lens centre no lens projection is built
        // and the magnification of 1 is not read.
        binoculars.follow(overlayProjections(renderer, std::nullopt, 1).view);
        binoculars.update(seconds);
        lensCentre = binoculars.deviceCentre();
    }
    // This result owns both projections and must live until the overlays below are updated, since
    // they receive plain pointers and references. The lens pointer is null while the binoculars
    // are hidden.
    const OverlayProjections p =
        overlayProjections(renderer, lensCentre, UiBinoculars::kMagnification);
    const auto [altitude, azimuth] = renderer.viewAngles();
    if (showAstro && astroManager) {
        UiAstro::Frame frame;
        frame.main = p.main.get();
        frame.lens = p.lens.get();
        frame.azimuth = azimuth;
        frame.horizontalFov = p.view.horizontalFov;
        frame.aspect = width_ / height_;
        frame.showSun = EngineSettings::showSun.get();
        frame.showMoon = EngineSettings::showMoon.get();
        astro.update(*astroManager, frame);
    }
    if (showGrid)
        grid.update(*p.main, p.lens.get(), azimuth, p.view.horizontalFov, density_, width_);
    if (showCompass) {
        compass.setDirection(azimuth, p.view.horizontalFov,
                             renderer.camera().azimuthCorrection());
        compass.update(seconds);
    }
    horizon.setAltitude(altitude);
    horizon.setFieldOfView(p.view.horizontalFov);
}

void PanoramaOverlays::draw(PanoramaRenderer& renderer, GraphicsContext& graphics) {
    const Display& display = currentDisplay();
    OverlayCanvas canvas;
    canvas.lines = graphics.lineRenderer().get();
    canvas.primitives = graphics.primitiveRenderer().get();
    canvas.text = graphics.textRenderer().get();
    canvas.labels = graphics.labelTexture().get();
    canvas.points = graphics.pointRenderer().get();
    canvas.sprites = graphics.spriteRenderer().get();
    canvas.width = width_;
    canvas.height = height_;
    canvas.density = density_;
    // A scale that is zero or negative falls back to 1, so text keeps a usable size.
    canvas.textScale = display.scale > 0 ? display.scale : 1;

    if (binoculars.visible()) {
        binoculars.draw(canvas);
        // The magnified panorama, kept inside the lens by its stencil mark.
        auto post = graphics.postProcessing();
        // If the screen target is not a FrameBuffer or there is no post-processing, the lens gets
        // no magnified picture and the other overlays are still drawn.
        auto target = std::dynamic_pointer_cast<FrameBuffer>(screenFrameBuffer());
        if (post && target) {
            const PostProcessingFrame frame = renderer.compositeFrame(*target, nullptr, 1.0f);
            const PointF centre = binoculars.centre();
            // In bgfx the stencil state applies to the next submitted draw, so it is set directly
            // before the pass it has to confine.
            gfx::setStencil(lensstencil::kTest);
            post->drawMagnified(overlayview::kLens, frame, {width_, height_},
                                binoculars.size() / 2, UiBinoculars::kMagnification, {1, 1},
                                {centre.second, centre.first});
        }
    }
    if (showGrid)
        grid.draw(canvas);
    if (showAstro)
        astro.draw(canvas);
    // The centre is given as vertical, then horizontal position. At density 2 and width 1000 the
    // diameter is 112 and the centre {80, 920}, which leaves 24 pixels between the rim and both
    // edges.
    if (showCompass) {
        const float diameter = 56 * density_;
        compass.draw(canvas, {12 * density_ + diameter / 2, width_ - 12 * density_ - diameter / 2},
                     diameter);
    }
    if (showHorizon)
        horizon.draw(canvas, {height_ / 2, width_ - 10 * density_}, 6 * density_,
                     128 * density_);
}
