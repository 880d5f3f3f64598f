/*
 * Carries the panorama's view of the frame to the overlay widgets, and the state of held controls
 * back. Feeding moves the lens first, because its new centre shapes the magnified projection that
 * the sun, moon and grid then receive beside the main one. The magnified picture is drawn in a
 * separate step after the widget tree, since it depends on the stencil marks the tree leaves.
 */
#include "render/panorama/PanoramaOverlays.h"

#include <algorithm>

#include "astro/AstroManager.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/PanoramaRenderer.h"
#include "render/PostProcessing.h"
#include "render/TerrainRenderer.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/UiJoystick.h"

Matrix4 directionViewProjection(const PanoramaRenderer& renderer) {
    const auto [altitude, azimuth] = renderer.viewAngles();
    const PanoramaCamera& camera = renderer.camera();
    const Matrix4 view = camera.viewMatrix({0, 0, 0}, azimuth, altitude);
    const Matrix4 projection =
        camera.projectionMatrix(renderer.verticalFieldOfView(), kTerrainNear, kTerrainFar);
    return multiplyMatrices(view, projection);
}

// The centre stays in place while the rest moves away from it. With k = 2 and a centre at x = 0.5,
// a point at 0.5 stays there and one at 0.6 goes to 0.7. Depth and w are copied unchanged.
Matrix4 magnifyAbout(const Matrix4& m, Vec2f centre, float k) {
    // In clip space x' = k x + (1 - k) cx w, the same for y.
    Matrix4 out = m;
    // Entry c + 3 feeds w. Adding the shift as a multiple of w makes it a constant offset once x
    // and y are divided by w.
    for (int column = 0; column < 4; ++column) {
        const int c = column * 4;
        out[c] = k * m[c] + (1 - k) * centre.x * m[c + 3];
        out[c + 1] = k * m[c + 1] + (1 - k) * centre.y * m[c + 3];
    }
    return out;
}

// The main projection and the view are filled in on every call, while the lens projection stays
// null without a centre. The view keeps the unmagnified matrix even when a lens is given.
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
    // The cylindrical case has no matrix to magnify, so its lens needs a calculation of its own
    // that takes the magnification and centre. In perspective the same calculation serves both,
    // with the magnified matrix for the lens.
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

void feedOverlayWidgets(const OverlayWidgetSet& widgets, const PanoramaRenderer& renderer,
                        const AstroManager* astroManager, float seconds) {
    const Display& display = currentDisplay();
    const float width = static_cast<float>(display.width);
    // At least 1, so the aspect ratio below never divides by zero.
    const float height = static_cast<float>(std::max(display.height, 1));
    std::optional<Vec2f> lensCentre;
    if (UiBinocularsWidget* lens = widgets.binoculars; lens && lens->binoculars.visible()) {
        lens->binoculars.setSurface(width, height);
        // This first set of projections is built just for its view. The lens must have followed
        // the landscape and been updated before its centre is read, or the magnified projection
        // would use the previous position.
        lens->binoculars.follow(overlayProjections(renderer, std::nullopt, 1).view);
        lens->binoculars.update(seconds);
        lensCentre = lens->binoculars.deviceCentre();
    }
    // p owns both projections and is destroyed when this function returns, so the raw pointers
    // handed out below are valid only until then. Without an open lens the lens pointer is null.
    const OverlayProjections p =
        overlayProjections(renderer, lensCentre, UiBinoculars::kMagnification);
    const auto [altitude, azimuth] = renderer.viewAngles();
    if (widgets.astro && widgets.astro->isVisible() && astroManager) {
        UiAstro::Frame frame;
        frame.main = p.main.get();
        frame.lens = p.lens.get();
        frame.azimuth = azimuth;
        frame.horizontalFov = p.view.horizontalFov;
        frame.aspect = width / height;
        frame.showSun = EngineSettings::showSun.get();
        frame.showMoon = EngineSettings::showMoon.get();
        widgets.astro->astro.update(*astroManager, frame);
    }
    if (widgets.grid && widgets.grid->isVisible())
        widgets.grid->grid.update(*p.main, p.lens.get(), azimuth, p.view.horizontalFov,
                                  display.density, width);
    // Compass and horizon are fed whenever they exist, even while hidden, unlike the sun, moon and
    // grid above.
    if (widgets.compass)
        widgets.compass->compass.setDirection(azimuth, p.view.horizontalFov,
                                              renderer.camera().azimuthCorrection());
    if (widgets.horizon) {
        widgets.horizon->horizon.setAltitude(altitude);
        widgets.horizon->horizon.setFieldOfView(p.view.horizontalFov);
    }
}

void drawMagnifiedLens(const UiBinocularsWidget& lens, PanoramaRenderer& renderer,
                       GraphicsContext& graphics, BackgroundTexture* background) {
    // The lens must be open and its widget visible; either one alone draws nothing.
    if (!lens.binoculars.visible() || !lens.isVisible())
        return;
    auto post = graphics.postProcessing();
    // The screen target is what the installed frame-buffer factory made: a
    // GPU frame buffer, or another target where none is installed.
    auto target = std::dynamic_pointer_cast<FrameBuffer>(screenFrameBuffer());
    // The cast also gives null for a screen target that is not a FrameBuffer, in which case the
    // lens is left without its magnified picture.
    if (!post || !target)
        return;
    const Display& display = currentDisplay();
    const PostProcessingFrame frame = renderer.compositeFrame(*target, background, 1.0f);
    const PointF centre = lens.binoculars.centre();
    // Has to precede the draw it applies to: it confines the magnified picture to the lens marked
    // in the stencil buffer.
    gfx::setStencil(lensstencil::kTest);
    // The centre's members are passed in swapped order, second before first.
    post->drawMagnified(overlayview::kLens, frame,
                        {static_cast<float>(display.width), static_cast<float>(display.height)},
                        lens.binoculars.size() / 2, UiBinoculars::kMagnification, {1, 1},
                        {centre.second, centre.first});
}

// A control that is missing or not held leaves its field at the initial value, so the caller can
// tell the two inputs apart. The joystick's deflection is taken only in state 1.
HeldEyeControls heldEyeControls(const BaseView& tree) {
    HeldEyeControls held;
    if (const auto& control = tree.elevationOffset; control && control->pressed)
        held.elevation = control->value();
    if (const auto& joystick = tree.joystick; joystick && joystick->state == 1)
        held.joystick = Vec2f{joystick->deflection[0], joystick->deflection[1]};
    return held;
}
