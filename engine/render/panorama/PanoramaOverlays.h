#pragma once

#include <memory>
#include <optional>

#include "render/PositionCalc.h"
#include "ui/overlays/OverlayProjection.h"
#include "ui/overlays/UiBinoculars.h"
#include "ui/views/OverlayWidgets.h"

class AstroManager;
class BackgroundTexture;
class BaseView;
class GraphicsContext;
class PanoramaRenderer;
struct HeldEyeControls;

/// A renderer projection as the overlays see it.
class PositionCalcProjection final : public OverlayProjection {
public:
    explicit PositionCalcProjection(std::unique_ptr<PositionCalc> calc) : calc_(std::move(calc)) {}
    bool projectDirection(Vec2f angles, Vec3f& output, float depth) const override {
        return calc_->projectDirection(angles, output, depth);
    }

private:
    std::unique_ptr<PositionCalc> calc_;
};

/// The frame's projections of directions, in the projection the panorama
/// uses: the main one and, for the binoculars, the one magnified about the
/// lens centre (a device point).
struct OverlayProjections {
    std::unique_ptr<OverlayProjection> main;
    std::unique_ptr<OverlayProjection> lens;
    BinocularsView view;
};

/// The view-projection of directions: the panorama camera's rotation and
/// vertical scale with the eye at the origin, so a direction lands where the
/// terrain seen in that direction is drawn.
Matrix4 directionViewProjection(const PanoramaRenderer& renderer);
/// `matrix` followed by a magnification about a device point.
Matrix4 magnifyAbout(const Matrix4& matrix, Vec2f centre, float magnification);
OverlayProjections overlayProjections(const PanoramaRenderer& renderer,
                                      std::optional<Vec2f> lensCentre, float magnification);

/// The overlay widgets of a screen's tree that follow the panorama; any of
/// them may be missing.
struct OverlayWidgetSet {
    UiAstroWidget* astro = nullptr;
    UiCoordinateGridWidget* grid = nullptr;
    UiCompassWidget* compass = nullptr;
    UiHorizonWidget* horizon = nullptr;
    UiBinocularsWidget* binoculars = nullptr;
};

/// Feeds the shown overlay widgets with the renderer's view of this frame:
/// the lens follows the landscape, the sun and moon and the grid take the
/// frame's projections (and the lens's magnified one), the compass and the
/// horizon the view direction.
void feedOverlayWidgets(const OverlayWidgetSet& widgets, const PanoramaRenderer& renderer,
                        const AstroManager* astroManager, float seconds);
/// The magnified panorama inside an open lens (after the tree marked the
/// lens in the stencil buffer), over the frame's `background` magnified with
/// it (none: the plain drawing).
void drawMagnifiedLens(const UiBinocularsWidget& binoculars, PanoramaRenderer& renderer,
                       GraphicsContext& graphics, BackgroundTexture* background);
/// What the tree's elevation-offset control and joystick say while held.
HeldEyeControls heldEyeControls(const BaseView& tree);
