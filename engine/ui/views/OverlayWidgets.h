#pragma once

#include <string>

#include "ui/overlays/OverlayCanvas.h"
#include "ui/overlays/UiAstro.h"
#include "ui/overlays/UiBinoculars.h"
#include "ui/overlays/UiCompass.h"
#include "ui/overlays/UiCoordinateGrid.h"
#include "ui/widgets/UiView.h"

class WidgetGraphics;

/// A panorama overlay as a widget of a screen's tree: the tree gives it its
/// place, its alpha with the fades and its turn in the draw order; the
/// overlay draws itself in one go (in the tree's primitive pass) with every
/// 2-D renderer, into the fixed overlay views. The renderer feeds the
/// overlay's per-frame values (projections, directions) before the draw.
/// Overlays take no touches.
class UiOverlayWidget : public UiView {
public:
    UiOverlayWidget(PointF position, Anchor anchor, SizeF size, std::string name,
                    WidgetGraphics* graphics);

    bool hitTest(PointF point) const override;
    void drawPrimitives(PrimitiveRenderer& renderer, void* pass) override;

    /// The surface of the current display with the tree's renderers; the
    /// renderers are null without graphics.
    OverlayCanvas canvas() const;

protected:
    virtual void drawOverlay(const OverlayCanvas& canvas) = 0;

private:
    WidgetGraphics* graphics_;
};

/// "compass": the compass rose in the top right button cell with its
/// direction text under it. Unlike the other overlays it is a button: it
/// reports clicks (with the press time) and a long press.
class UiCompassWidget final : public UiOverlayWidget {
public:
    UiCompassWidget(PointF position, Anchor anchor, SizeF size, WidgetGraphics* graphics);
    void update(double seconds) override;
    bool hitTest(PointF point) const override;
    void onClick(PointF point, double holdSeconds) override;
    void onLongPress() override;

    ListenerList<TouchEvent> clickListeners;
    ListenerList<bool> longPressListeners;

    UiCompass compass;
    /// The rose's diameter in pixels (the layout sets it from the button size).
    float diameter = 56;

protected:
    void drawOverlay(const OverlayCanvas& canvas) override;
};

/// "horizon": the spirit-level marker at the right edge.
class UiHorizonWidget final : public UiOverlayWidget {
public:
    UiHorizonWidget(PointF position, Anchor anchor, SizeF size, WidgetGraphics* graphics);

    UiHorizon horizon;

protected:
    void drawOverlay(const OverlayCanvas& canvas) override;
};

/// The coordinate grid over the whole panorama.
class UiCoordinateGridWidget final : public UiOverlayWidget {
public:
    explicit UiCoordinateGridWidget(WidgetGraphics* graphics);

    UiCoordinateGrid grid;

protected:
    void drawOverlay(const OverlayCanvas& canvas) override;
};

/// The sun and moon paths, discs and event labels over the panorama.
class UiAstroWidget final : public UiOverlayWidget {
public:
    explicit UiAstroWidget(WidgetGraphics* graphics);
    void invalidateGlyphs() override;

    UiAstro astro;

protected:
    void drawOverlay(const OverlayCanvas& canvas) override;
};

/// "binoculars": the magnifying lens. The widget's alpha is the lens's
/// visibility; the renderer draws the magnified panorama inside it. Unlike
/// the other overlays the open lens takes touches on its disc: a drag that
/// starts there moves the lens instead of turning the view.
class UiBinocularsWidget final : public UiOverlayWidget {
public:
    UiBinocularsWidget(SizeF size, BinocularsTargetSource* source, WidgetGraphics* graphics);

    void fadeTo(bool force, float alpha, float seconds) override;
    void update(double seconds) override;
    /// On the lens disc while the lens shows.
    bool hitTest(PointF point) const override;
    bool touchDown(PointF point) override;
    bool touchUp(PointF point) override;
    void onTouchDown(PointF point) override;
    void onTouchMove(PointF point) override;
    /// Where the lens is on the screen, as `UiBinoculars::centre`.
    void setLensCentre(PointF centre);

    UiBinoculars binoculars;

protected:
    void drawOverlay(const OverlayCanvas& canvas) override;

private:
    void syncLens();
};
