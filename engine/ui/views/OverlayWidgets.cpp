/*
 * Adapts drawing objects such as the compass, horizon, grid, sun and moon and binoculars to the
 * widget tree. Each draw builds a fresh canvas from the current display and renderers, then hands
 * it to the widget's `drawOverlay`, which copies the view's alpha, and for some its depth, into
 * the drawing object first. Overlays let touches pass through by default; the compass accepts them
 * in its frame and the binoculars within their circle. The binoculars also keep a lens position
 * and a view frame that have to agree. Points hold the vertical coordinate first.
 */
#include "ui/views/OverlayWidgets.h"

#include <algorithm>

#include "core/ScreenViews.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/widgets/WidgetGraphics.h"
#include "ui/widgets/WidgetMetrics.h"

UiOverlayWidget::UiOverlayWidget(PointF position, Anchor anchor, SizeF size, std::string name,
                                 WidgetGraphics* graphics)
    : UiView(position, anchor, size, std::move(name)), graphics_(graphics) {}

// Refusing every point lets a screen-wide overlay lie above other controls without taking their
// touches; an interactive overlay has to override this.
bool UiOverlayWidget::hitTest(PointF) const { return false; }

// Without initialised graphics the renderer fields keep their defaults, while size, density and
// text scale are still filled in. Drawing code must therefore cope with absent renderers. A
// display scale of zero or less becomes 1.
OverlayCanvas UiOverlayWidget::canvas() const {
    const Display& display = currentDisplay();
    OverlayCanvas canvas;
    if (graphics_ && graphics_->isInitialized()) {
        const WidgetRenderers r = graphics_->widgetRenderers();
        canvas.lines = r.lines;
        canvas.primitives = r.primitives;
        canvas.text = r.text;
        canvas.labels = r.text ? r.text->labelTexture().get() : nullptr;
        canvas.points = r.points;
        canvas.sprites = r.sprites;
    }
    canvas.width = static_cast<float>(display.width);
    canvas.height = static_cast<float>(display.height);
    canvas.density = display.density;
    canvas.textScale = display.scale > 0 ? display.scale : 1;
    return canvas;
}

// The renderer passed in is ignored: overlays may need lines, text or sprites too, and take them
// all from the canvas.
void UiOverlayWidget::drawPrimitives(PrimitiveRenderer&, void*) { drawOverlay(canvas()); }

// ---- compass ------------------------------------------------------------------------------------

UiCompassWidget::UiCompassWidget(PointF position, Anchor anchor, SizeF size,
                                 WidgetGraphics* graphics)
    : UiOverlayWidget(position, anchor, size, "compass", graphics) {}

void UiCompassWidget::update(double seconds) {
    UiOverlayWidget::update(seconds);
    compass.update(static_cast<float>(seconds));
}

bool UiCompassWidget::hitTest(PointF point) const { return UiView::hitTest(point); }

// The comparison is strict, so a hold of exactly `kLongPressSeconds` counts as long and fires no
// click.
void UiCompassWidget::onClick(PointF point, double holdSeconds) {
    // A long press was reported when it passed its time.
    if (holdSeconds < kLongPressSeconds)
        clickListeners.fire({point, holdSeconds});
}

void UiCompassWidget::onLongPress() { longPressListeners.fire(true); }

// A frame 100 wide and 130 high with its origin at (10, 200) puts the rose's centre at (60, 250)
// and the text's bottom edge at 140.
void UiCompassWidget::drawOverlay(const OverlayCanvas& canvas) {
    // The rose sits in the top square of the frame; its text goes below,
    // standing on the frame's bottom edge.
    const PointF origin = anchoredOrigin();
    const float side = frame.size().width;
    compass.alpha = alpha;
    compass.depth = zIndex;
    compass.draw(canvas, {origin.first + side / 2, origin.second + side / 2}, diameter, side,
                 origin.first + frame.size().height);
}

// ---- horizon ------------------------------------------------------------------------------------

UiHorizonWidget::UiHorizonWidget(PointF position, Anchor anchor, SizeF size,
                                 WidgetGraphics* graphics)
    : UiOverlayWidget(position, anchor, size, "horizon", graphics) {}

// Height goes with the first coordinate: a frame 12 wide and 256 high at (100, 700) is centred on
// (228, 706).
void UiHorizonWidget::drawOverlay(const OverlayCanvas& canvas) {
    const PointF origin = anchoredOrigin();
    const SizeF size = frame.size();
    horizon.alpha = alpha;
    horizon.depth = zIndex;
    horizon.draw(canvas, {origin.first + size.height / 2, origin.second + size.width / 2},
                 size.width, size.height);
}

// ---- coordinate grid -----------------------------------------------------------------------

UiCoordinateGridWidget::UiCoordinateGridWidget(WidgetGraphics* graphics)
    : UiOverlayWidget({0, 0}, TopLeft, {0, 0}, "grid", graphics) {}

void UiCoordinateGridWidget::drawOverlay(const OverlayCanvas& canvas) {
    grid.alpha = alpha;
    grid.draw(canvas);
}

// ---- sun and moon ---------------------------------------------------------------------------

UiAstroWidget::UiAstroWidget(WidgetGraphics* graphics)
    : UiOverlayWidget({0, 0}, TopLeft, {0, 0}, "sunmoon", graphics) {}

void UiAstroWidget::invalidateGlyphs() { astro.invalidateGlyphs(); }

void UiAstroWidget::drawOverlay(const OverlayCanvas& canvas) {
    astro.alpha = alpha;
    astro.draw(canvas);
}

// ---- binoculars -------------------------------------------------------------------------------

UiBinocularsWidget::UiBinocularsWidget(SizeF size, BinocularsTargetSource* source,
                                       WidgetGraphics* graphics)
    : UiOverlayWidget({0, 0}, Centre, size, "binoculars", graphics),
      binoculars(source, size.width, std::max(widgets::screenWidth(), 1.0f),
                 std::max(widgets::screenHeight(), 1.0f)) {}

// The base call comes first because `syncLens` looks at the fade. Opening from alpha 0 towards 1
// calls `show`, and the lens survives the sync only because a fade to a positive target is active.
// Retargeting a lens that is already visible keeps its reference view.
void UiBinocularsWidget::fadeTo(bool force, float target, float seconds) {
    UiOverlayWidget::fadeTo(force, target, seconds);
    // A lens that starts to open takes the present view as its reference.
    if (target > 0 && !binoculars.visible())
        binoculars.show();
    syncLens();
}

// Syncing after the base update hands the lens the alpha of this tick, and hides it once a
// fade-out has reached 0.
void UiBinocularsWidget::update(double seconds) {
    UiOverlayWidget::update(seconds);
    syncLens();
}

// Tests the lens's own centre, since the frame may lag behind it until the next touch. For size
// 200, a point 60 down and 80 across lies exactly on the rim (3600 + 6400 = 10000) and hits; the
// frame's corners miss.
bool UiBinocularsWidget::hitTest(PointF point) const {
    if (!isVisible() || !binoculars.visible())
        return false;
    const PointF centre = binoculars.centre();
    const float dv = point.first - centre.first, dh = point.second - centre.second;
    const float radius = binoculars.size() / 2;
    return dv * dv + dh * dh <= radius * radius;
}

bool UiBinocularsWidget::touchDown(PointF point) {
    // The renderer moves the lens with the view: the frame catches up first.
    setCentre(binoculars.centre());
    return UiOverlayWidget::touchDown(point);
}

// The lens hears of the release even if the base did not consume it, so a drag cannot stay open.
bool UiBinocularsWidget::touchUp(PointF point) {
    const bool consumed = UiOverlayWidget::touchUp(point);
    binoculars.touchUp();
    return consumed;
}

void UiBinocularsWidget::onTouchDown(PointF point) { binoculars.touchDown(point); }

// The lens works out its new centre from the drag, and the frame then follows that result rather
// than the finger.
void UiBinocularsWidget::onTouchMove(PointF point) {
    binoculars.touchMove(point);
    setCentre(binoculars.centre());
    markDirty();
}

// Alpha 0 alone does not mean closed: it is also the first moment of opening, which the fade check
// spares.
void UiBinocularsWidget::syncLens() {
    if (alpha <= 0 && !(fade.isActive() && fade.to() > 0))
        binoculars.hide();
    binoculars.alpha = alpha;
    binoculars.depth = zIndex;
}

// Both centres move together; moving only the frame would be undone by the next `touchDown`, which
// copies the lens centre back.
void UiBinocularsWidget::setLensCentre(PointF centre) {
    binoculars.setCentre(centre);
    setCentre(centre);
}

// Refreshes the surface size before each draw, replacing the one taken at construction, so the
// lens follows a rotated or resized display.
void UiBinocularsWidget::drawOverlay(const OverlayCanvas& canvas) {
    binoculars.setSurface(canvas.width, canvas.height);
    binoculars.draw(canvas);
}
