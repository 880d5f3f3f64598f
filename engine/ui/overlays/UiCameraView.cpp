/*
 * Turns the renderer's current state into a line map and a text line. `update` stores copies of
 * the footprint and tile list and rebuilds the text; the line pass then computes its segments
 * afresh from those copies at each draw. The text takes two steps: `prepareText` fills the glyph
 * run when it is empty, and `drawText` draws nothing until that has happened.
 */
#include "ui/overlays/UiCameraView.h"

#include <cmath>

#include "render/LocalCoordsTile.h"
#include "render/PanoramaCamera.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr double kEquator = 40075016.68557849;
const Color kGridColour{0.0f, 0.75686f, 0.96471f, 1.0f};
const Color kTileColour{244 / 255.0f, 15 / 255.0f, 117 / 255.0f, 1.0f};
const Color kWhite{1, 1, 1, 1};

}  // namespace

UiCameraView::UiCameraView(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiView(position, anchor, size, std::move(name)) {}

void UiCameraView::invalidateGlyphs() {
    run_.clear();
}

bool UiCameraView::hitTest(PointF) const {
    return false;
}

// The copied list shares ownership, so the tiles stay alive for the line pass until a later update
// replaces them.
void UiCameraView::update(const PanoramaCamera& camera, const std::vector<Vec2f>& footprint,
                          const TileList& tiles) {
    if (&footprint != &footprint_)
        footprint_ = footprint;
    if (&tiles != &tiles_)
        tiles_ = tiles;
    std::string next = "t:" + std::to_string(tiles_.size()) + ", " + camera.toString(true);
    // Clearing the run makes `prepareText` lay out the new text; an equal text keeps its glyphs.
    if (next != text_) {
        text_ = std::move(next);
        run_.clear();
        markDirty();
    }
}

// A cell is 1/512 of a tile side, so 2048 cells span four tiles and the half side is two. At zoom
// 8 a tile is about 156543 m, giving 313086 m; each further zoom halves that.
double UiCameraView::gridHalfSide(int zoom) {
    return 2048.0 * (kEquator / std::ldexp(1.0, zoom) / 512.0) / 2.0;
}

// South grows downwards like the vertical pixel, which puts north at the top. The zoom 8 half side
// of 313086 m comes to about 120.2 points.
PointF UiCameraView::toScreen(Vec2f p) const {
    const float s = 120.0f * widgets::density() / kMetresPer120Points;
    const PointF c = frame.centre();
    return {c.first + p.y * s, c.second + p.x * s};
}

void UiCameraView::addPolygon(std::vector<std::array<float, 3>>& out,
                              const std::vector<Vec2f>& points) const {
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Emits both ends of each edge, and the modulo joins the last point to the first: four
        // corners give eight points. An empty list never reaches the modulo.
        for (const Vec2f& p : {points[i], points[(i + 1) % points.size()]}) {
            const PointF px = toScreen(p);
            // Pixels are (vertical, horizontal) but the clip conversion is given the horizontal
            // first.
            const auto clip = toClipSpace({px.second, px.first});
            out.push_back({clip[0], clip[1], 0.0f});
        }
    }
}

std::vector<std::array<float, 3>> UiCameraView::gridAndFootprintSegments() const {
    std::vector<std::array<float, 3>> out;
    for (int zoom = 8; zoom <= 11; ++zoom) {
        const float h = static_cast<float>(gridHalfSide(zoom));
        addPolygon(out, {{-h, -h}, {h, -h}, {h, h}, {-h, h}});
    }
    if (footprint_.size() >= 2)
        addPolygon(out, footprint_);
    return out;
}

std::vector<std::array<float, 3>> UiCameraView::tileSegments() const {
    std::vector<std::array<float, 3>> out;
    // Empty slots and outlines of fewer than two points are skipped, as they have no edge to draw.
    for (const auto& tile : tiles_)
        if (tile && tile->polygon().size() >= 2)
            addPolygon(out, tile->polygon());
    return out;
}

void UiCameraView::drawLines(LineRenderer& renderer, void*) {
    const float width = widgets::density();
    const LineEdge edge = LineRenderer::kOverlayEdge;
    renderer.draw(kLineView, gridAndFootprintSegments(), kGridColour, kWhite, width, edge);
    const auto tiles = tileSegments();
    if (!tiles.empty())
        renderer.draw(kLineView, tiles, kTileColour, kWhite, width, edge);
}

float UiCameraView::fontSize() const {
    return (widgets::fontSizeSetting() == 2 ? 11.0f : 9.0f) * widgets::textScale();
}

void UiCameraView::prepareText(LabelTexture& labels, void*) {
    // A run from another atlas upload is dropped before the early return, which would otherwise
    // keep its stale glyphs. The stamp is taken again only once new glyphs are in place.
    if (runStamp_ != GlyphRunStamp::of(labels))
        run_.clear();
    if (!run_.empty() || text_.empty())
        return;
    labels.glyphsForText(text_, run_);
    runStamp_ = GlyphRunStamp::of(labels);
    int lines = 0;
    labels.layoutLines(run_, lines, fontSize(), frame.size().width * widgets::textScale());
}

void UiCameraView::drawText(TextRenderer& renderer, void*) {
    if (run_.empty())
        return;
    const PointF c = frame.centre();
    const float d = widgets::density();
    // The text is anchored 139.2 points below and right of the centre, clear of the largest
    // square, which reaches about 120.
    renderer.drawText(foregroundViewId, {c.first + 139.2f * d, c.second + 139.2f * d}, run_, 1,
                      kTileColour, Color(1, 1, 1, 0), false, fontSize(), zIndex);
}
