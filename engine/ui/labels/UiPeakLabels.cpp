/*
 * Draws each peak label as a pill, an optional mark icon, the name with an optional elevation and
 * a leader line, and finds the label under a touch. Placement is not decided here: the views read
 * the manager's active entries, and its listeners mark them dirty after a layout or selection
 * change. prepareText must run before the sprites and text are drawn, as it fills the glyph and
 * width caches and gives the entries their widths. Those widths leave out the text scale, which is
 * applied when drawing. Screen points hold the vertical coordinate first, while entries use device
 * coordinates with y up.
 */
#include "ui/labels/UiPeakLabels.h"

#include <cmath>
#include <limits>

#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/SmallMath.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "poi/PoiTexts.h"
#include "ui/data/ThemePalette.h"
#include "ui/labels/SpriteTransform.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"

namespace {

// Sine and cosine of 45 degrees: moving d pixels along a label changes both its row and its column
// by d times this.
constexpr float kDiagonal = 0.7071067811865476f;

Color paletteColor(int index) { return *themePalette().members()[static_cast<std::size_t>(index)]; }

Color dimmed(Color c) { return {c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f}; }

/// The world point a label stands on, as the label sets project it.
Vec3f labelWorldPoint(const POI& poi) {
    const auto& drops = curvatureDropTable();
    // The table is read in steps of 256 metres: a distance of 1000 uses entry 3, and distances
    // past the end use the last entry.
    const int32_t i = std::clamp<int32_t>(poi.distance() / 256, 0,
                                          static_cast<int32_t>(drops.size()) - 1);
    const PointF p = poi.visiblePosition();
    return {p.second,
            static_cast<float>(poi.visibleElevation()) - static_cast<float>(drops[static_cast<std::size_t>(i)]),
            p.first};
}

}  // namespace

UiPOIs::UiPOIs(std::shared_ptr<UiPOIManager> manager, std::string name)
    : UiView(PointF(0.0f, 0.0f), TopCentre, SizeF(0.0f, 0.0f), std::move(name)),
      manager_(std::move(manager)) {
    if (!manager_)
        return;
    // The manager may outlive this view (another view still holds it): the
    // callbacks reach the view only while it lives.
    std::weak_ptr<const void> token = lifetime();
    manager_->layoutListeners.push_back([this, token](bool) {
        if (token.lock())
            markDirty();
    });
    manager_->selectionListeners.push_back([this, token](const std::shared_ptr<POI>&) {
        if (token.lock())
            markDirty();
    });
}

std::shared_ptr<POI> UiPOIs::labelAt(PointF point, float, float width, float height) const {
    const LabelMetrics m = LabelMetrics::current();
    // Starting at the touch radius means that an icon has to be nearer than this to be found at
    // all; the caller's maxDistance plays no part here.
    float best = 15.0f * m.scale;
    std::shared_ptr<POI> found;
    for (const auto& [poi, entry] : manager_->poiLabels().activeMap()) {
        if (poi->isHidden())
            continue;
        const float dv = (1.0f - entry->y) * height / 2.0f - point.first;
        const float dh = (entry->x + 1.0f) * width / 2.0f - point.second;
        const float distance = std::sqrt(dv * dv + dh * dh);
        if (distance < best) {
            best = distance;
            found = poi;
        }
    }
    return found;
}

UiPeakLabels::UiPeakLabels(std::shared_ptr<UiPOIManager> manager, std::string name)
    : UiPOIs(std::move(manager), std::move(name)) {}

std::string UiPeakLabels::nameText(const POI& poi) { return poi.displayName(true); }

std::string UiPeakLabels::elevationText(const POI& poi) {
    return "\u2006 " + heightToString(poi.elevation());
}

bool UiPeakLabels::showsElevation(const POI& poi) {
    return EngineSettings::showElevations.get() && poi.hasNameAndElevation();
}

void UiPeakLabels::invalidateGlyphs() {
    if (nameGlyphs_.size() > 0)
        markDirty();
    atlasGeneration_ = 0;
    nameGlyphs_.clear();
    nameWidths_.clear();
    elevationGlyphs_.clear();
    elevationWidths_.clear();
}

bool UiPeakLabels::isDirty() const {
    // An active entry can need a redraw while the view's own flag is clear, so both are asked here
    // and both are reset in clearDirty.
    if (dirty)
        return true;
    for (const auto& [poi, entry] : manager_->peakLabels().activeMap())
        if (entry->isDirty())
            return true;
    return false;
}

void UiPeakLabels::clearDirty() {
    dirty = false;
    for (const auto& [poi, entry] : manager_->peakLabels().activeMap())
        entry->clearDirty();
}

const GlyphRun& UiPeakLabels::glyphs(GlyphCache& cache, const std::shared_ptr<POI>& poi,
                                     const std::string& text, const LabelTexture& atlas) {
    // The key is the POI alone: while its run is cached the text is not looked at, so changed text
    // shows only after invalidateGlyphs. The returned reference is good as long as the cache keeps
    // the run. The widths in measured follow the same rule, whatever font size is passed.
    if (cache.contains(poi))
        return *cache.get(poi);
    auto run = std::make_shared<GlyphRun>();
    atlas.glyphsForText(text, *run);
    cache.put(poi, run);
    return *run;
}

float UiPeakLabels::measured(WidthCache& cache, const std::shared_ptr<POI>& poi,
                             const GlyphRun& run, float fontSize, const LabelTexture& atlas) {
    if (cache.contains(poi))
        return cache.get(poi);
    const float width = atlas.measureText(run, true, fontSize).width;
    cache.put(poi, width);
    return width;
}

void UiPeakLabels::prepareText(LabelTexture& atlas, void*) {
    // Runs point into the atlas's table: a redrawn atlas needs new ones.
    if (atlas.generation() != atlasGeneration_) {
        // invalidateGlyphs sets the stored generation to 0, so the new one has to be written after
        // it.
        invalidateGlyphs();
        atlasGeneration_ = atlas.generation();
    }
    const LabelMetrics m = LabelMetrics::current();
    const auto measure = [&](const std::shared_ptr<POI>& poi, UiPOI& entry) {
        const GlyphRun& name = glyphs(nameGlyphs_, poi, nameText(*poi), atlas);
        float width = measured(nameWidths_, poi, name, m.fontSize, atlas);
        if (showsElevation(*poi)) {
            const GlyphRun& elevation = glyphs(elevationGlyphs_, poi, elevationText(*poi), atlas);
            width += measured(elevationWidths_, poi, elevation, m.elevationFontSize, atlas);
        }
        // Name and elevation share one pill, so the entry gets their sum, still without the text
        // scale.
        entry.setWidth(width);
    };
    // The active map needs its own walk because a selected peak can be active without being in the
    // current list.
    for (const auto& [poi, entry] : manager_->peakLabels().activeMap())
        measure(poi, *entry);
    // The candidates not shown yet too: the band makes room by their widths
    // and a label that would run past the top edge is left out by its width.
    // Unmeasured, such a label was let in, then measured and taken out, and
    // the band moved each time: on a still photo the labels never settled.
    for (const auto& entry : manager_->peakLabels().currentList())
        if (!manager_->peakLabels().activeMap().contains(entry->poi))
            measure(entry->poi, *entry);
}

float UiPeakLabels::bandRow(const LabelMetrics& m) const {
    return (1.0f - manager_->peakLabels().bandEdge()) * m.height / 2.0f;
}

PointF UiPeakLabels::nameOrigin(float x, bool activeMark, const LabelMetrics& m) const {
    const float line = m.lineHeight();
    PointF origin(bandRow(m) - line, anchorColumn(x, m) - kDiagonal * line);
    if (activeMark) {
        // Makes room for the mark's icon by moving the name 16 scaled points along the diagonal:
        // at scale 2 and text scale 1 that is 32 pixels, or about 22.6 up and 22.6 right.
        const float shift = 16.0f * m.scale * m.textScale * kDiagonal;
        origin.first -= shift;
        origin.second += shift;
    }
    return origin;
}

void UiPeakLabels::drawSprites(Texture2dRenderer& renderer, void*) {
    if (!renderer.sprites())
        return;
    const LabelMetrics m = LabelMetrics::current();
    const float fst = m.lineHeight();
    const Sprite& circle = renderer.sprites()->find("circle80");
    // Scales the circle to 36/29 of the line height, 36 pixels for a line of 29. The check avoids
    // a division by zero for a sprite without height.
    const float k = circle.height > 0.0f ? fst * 36.0f / 29.0f / circle.height : 0.0f;
    const float b = bandRow(m);
    const Color pill = paletteColor(8);
    for (const auto& [poi, entry] : manager_->peakLabels().activeMap()) {
        if (poi->isHidden())
            continue;
        const float a = anchorColumn(entry->x, m);
        const float len = (entry->width() + entry->iconWidth()) * m.textScale;
        // The offsets are 29ths of the line height and grow with it: for a line of 29 pixels the
        // point lies 17 above the band and 4 left of the anchor.
        const PointF r(b - 17.0f * fst / 29.0f, a - 4.0f * fst / 29.0f);
        // Half the label's length, split into row and column: a length of 100 moves the pill's
        // point 35.4 pixels up and 35.4 right.
        const float l = len * kDiagonal / 2.0f;
        renderer.setColor(withAlpha(pill, 0.95f * alpha * entry->alpha));
        shapes::drawPillDiagonal(renderer, backgroundViewId, circle,
                                 PointF(r.first - l, r.second + l), circle.width * 0.85f + len, k,
                                 zIndex + 0.01f);
    }
    for (const auto& [poi, entry] : manager_->peakLabels().activeMap()) {
        if (poi->isHidden() || !entry->hasActiveMark())
            continue;
        const auto mark = poi->mark();
        const RgbaColor c = mark->color();
        renderer.setColor(Color(c.r, c.g, c.b, c.a * alpha * entry->alpha));
        const float a = anchorColumn(entry->x, m);
        const PointF r(b - 17.0f * fst / 29.0f, a - 4.0f * fst / 29.0f);
        const float s = 0.66f * m.textScale * 0.70710677f;
        const float st = 3.0f * m.scale * m.textScale;
        float transform[16];
        // Equal factors with one sign flipped turn the icon by 45 degrees; the 0.7071 in s keeps
        // its size at 0.66 times the text scale.
        spriteTransform(transform, PointF(r.first - st, r.second + st), s, s, -s, s, zIndex);
        renderer.drawSpriteSdf(foregroundViewId, renderer.sprites()->find(mark->groupIcon()),
                               transform, {0.0f, 0.0f});
    }
}

void UiPeakLabels::drawText(TextRenderer& renderer, void*) {
    const LabelMetrics m = LabelMetrics::current();
    const auto selected = manager_->selectedPOI();
    const Color base = withAlpha(paletteColor(0), alpha);
    const Color noHalo(1.0f, 1.0f, 1.0f, 0.0f);
    const float fst = m.lineHeight();
    auto drawEntry = [&](const std::shared_ptr<POI>& poi, const UiPOI& entry, bool hidden) {
        // A POI without laid-out glyphs is left out until prepareText has reached it.
        if (!nameGlyphs_.contains(poi))
            return;
        Color color = withAlpha(base, alpha * entry.alpha);
        if (hidden)
            color = dimmed(color);
        const PointF origin = nameOrigin(entry.x, entry.hasActiveMark(), m);
        const GlyphRun& name = *nameGlyphs_.get(poi);
        renderer.drawTextDiagonal(foregroundViewId, origin, name, color, noHalo, poi == selected,
                                  m.fontSize * m.textScale, zIndex);
        if (!showsElevation(*poi) || !elevationGlyphs_.contains(poi) || !nameWidths_.contains(poi))
            return;
        const float wn = nameWidths_.get(poi) * m.textScale;
        // Goes the full name width along the diagonal and a fifth of the line height across it:
        // with wn 100 and fst 30 the elevation starts 66.5 pixels higher and 75.0 further right
        // than the name.
        const PointF at(origin.first + (0.2f * fst - wn) * kDiagonal,
                        origin.second + (wn + 0.2f * fst) * kDiagonal);
        const GlyphRun& elevation = *elevationGlyphs_.get(poi);
        renderer.drawTextDiagonal(foregroundViewId, at, elevation, color, noHalo, poi == selected,
                                  m.fontSize * m.textScale * 0.8f, zIndex);
    };
    const auto& labels = manager_->peakLabels();
    for (const auto& [poi, entry] : labels.activeMap())
        if (!poi->isHidden())
            drawEntry(poi, *entry, false);
    if (labels.showHidden)
        for (const auto& [poi, entry] : labels.activeMap())
            if (poi->isHidden())
                drawEntry(poi, *entry, true);
}

void UiPeakLabels::drawLines(LineRenderer& renderer, void*) {
    const LabelMetrics m = LabelMetrics::current();
    const auto& labels = manager_->peakLabels();
    const float yBand = labels.bandEdge();
    const Vec3f camera = manager_->cameraPosition();
    // The renderer keeps how strongly a picture shows behind the panorama.
    const bool onImage = renderer.backgroundLevel() > 0.0f;
    const Color line = withAlpha(paletteColor(onImage ? 19 : 18), alpha);
    const Color outline = withAlpha(paletteColor(onImage ? 20 : 18), alpha);
    const int mode = DeviceInfo::instance().supportsVertexTexture ? 1 : 0;
    const float width = m.scale * m.textScale;
    auto segment = [&](const POI& poi, const UiPOI& entry, const Color& c, const Color& o,
                       float lineWidth) {
        // Snaps the line to whole pixels counted from the screen centre; both ends share xs, so it
        // stays vertical. At width 1000 an x of 0.1234 is 61.7 pixels, rounds to 62 and becomes
        // 0.124.
        const float xs = std::round(entry.x * m.width / 2.0f) * 2.0f / m.width;
        const Vec3f world = labelWorldPoint(poi);
        const std::vector<LineRenderer::Point3> points{{xs, yBand, entry.depth},
                                                       {xs, entry.y, entry.depth}};
        const std::vector<LineRenderer::Point3> eye{
            {camera.x - world.x, camera.y - world.y, camera.z - world.z}};
        renderer.drawDepthTested(kLineViewId, mode, points, eye, withAlpha(c, entry.alpha),
                                 withAlpha(o, entry.alpha), lineWidth, LineRenderer::kOverlayEdge);
    };
    // A summit at or above the band's edge leaves no stretch below the band to draw, so it gets no
    // line.
    for (const auto& [poi, entry] : labels.activeMap())
        if (!poi->isHidden() && entry->y < yBand)
            segment(*poi, *entry, line, outline, width);
    if (labels.showHidden) {
        const Color hidden = withAlpha(paletteColor(1), alpha);
        const Color white(1.0f, 1.0f, 1.0f, 0.6f * alpha);
        for (const auto& [poi, entry] : labels.activeMap())
            if (poi->isHidden() && entry->y < yBand)
                segment(*poi, *entry, hidden, white, width);
    }
    // Drawn last and half as wide again, so it covers the ordinary line of an active peak; a
    // selected peak missing from the active map gets its line here too.
    const auto& selected = manager_->selected();
    if (selected && isPeakType(selected->poi->type()) && !selected->poi->isHidden() &&
        selected->y < yBand)
        segment(*selected->poi, *selected, line, outline, 1.5f * width);
}

std::shared_ptr<POI> UiPeakLabels::labelAt(PointF point, float maxDistance, float width,
                                           float height) const {
    LabelMetrics m = LabelMetrics::current();
    m.width = width;
    m.height = height;
    const float band = bandRow(m);
    // A touch slightly under the band still counts: with the band at row 200, rows less than 210
    // do.
    if (point.first >= 1.05f * band)
        return nullptr;
    // Follows the 45 degree slope from the touch to the band's row: with the band at row 200, a
    // touch at row 150, column 400 meets it at column 350.
    const float c = point.second - (band - point.first);
    float best = maxDistance;
    std::shared_ptr<POI> found;
    for (const auto& [poi, entry] : manager_->peakLabels().activeMap()) {
        // Compares with the column where a name without a mark begins, not with the anchor itself.
        const float column = anchorColumn(entry->x, m) - 0.707f * m.lineHeight();
        const float distance = std::abs(c - column);
        if (distance < best) {
            best = distance;
            found = poi;
        }
    }
    return found;
}
