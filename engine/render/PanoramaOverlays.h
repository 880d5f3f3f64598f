#pragma once

#include <memory>
#include <optional>

#include "render/PositionCalc.h"
#include "ui/overlays/OverlayProjection.h"
#include "ui/overlays/UiAstro.h"
#include "ui/overlays/UiBinoculars.h"
#include "ui/overlays/UiCompass.h"
#include "ui/overlays/UiCoordinateGrid.h"

class AstroManager;
class GraphicsContext;
class PanoramaRenderer;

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

/// The overlays of the live panorama, fed from the renderer each frame and
/// drawn through the graphics context's 2-D renderers.
class PanoramaOverlays {
public:
    explicit PanoramaOverlays(float width, float height, float density);

    bool showAstro = false;
    bool showGrid = false;
    bool showCompass = false;
    bool showHorizon = false;

    UiAstro astro;
    UiCoordinateGrid grid;
    UiCompass compass;
    UiHorizon horizon;
    UiBinoculars binoculars;

    /// Updates every shown overlay for the renderer's current view.
    void update(const PanoramaRenderer& renderer, const AstroManager* astroManager,
                float seconds);
    /// Draws the shown overlays into the overlay views; with the binoculars
    /// the magnified panorama first goes into the lens.
    void draw(PanoramaRenderer& renderer, GraphicsContext& graphics);

private:
    float width_, height_, density_;
};
