/*
 * Lays out and draws the sun row and the moon row, an icon followed by text. The calls of a row
 * depend on each other: prepareText breaks the text for the icon width known so far, drawSprites
 * reads that width from the atlas and records the content width, and drawText starts right of the
 * icon. An icon width found while drawing therefore reaches the line breaks at the next
 * prepareText. Side by side, the moon row is placed by the content width the sun row recorded when
 * its icon was last drawn.
 */
#include "ui/sheets/UiAstroLabels.h"

#include <algorithm>

#include "astro/AstroManager.h"
#include "ui/overlays/UiAstro.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/sheets/SheetParts.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

AstroRiseSetTexts AstroRiseSetTexts::of(const AstroManager& astro) {
    return {astro.sunRiseSetText(), astro.moonRiseSetText()};
}

// ---- one row -------------------------------------------------------------------------------

UiAstroLabel::UiAstroLabel(PointF position, Anchor anchor, SizeF size, std::string name, Body body)
    : UiLabel(position, anchor, size, std::move(name), 0, 0), body_(body) {}

bool UiAstroLabel::hitTest(PointF) const { return false; }

float UiAstroLabel::textFontSize() const { return fontSize() * widgets::textScale(); }

void UiAstroLabel::prepareText(LabelTexture& labels, void*) {
    // The stamp ties a run to the state of the label texture it was made from; once the two
    // differ, the glyphs have to be fetched again.
    const bool stale = !glyphRun.empty() && runStamp_ != GlyphRunStamp::of(labels);
    const bool iconChanged = iconWidth_ != laidOutIconWidth_;
    // A non-empty run is kept even if the text has changed, so new text is picked up here only
    // after the run was cleared.
    if (!iconChanged && !stale && !(glyphRun.empty() && !text.empty()))
        return;
    // Recorded before the early return for empty text, so that an empty row does not count as
    // changed on the next pass.
    laidOutIconWidth_ = iconWidth_;
    glyphRun.clear();
    textWidth = textHeight = 0;
    lineCount = 0;
    if (text.empty())
        return;
    const float s = widgets::textScale();
    labels.glyphsForText(text, glyphRun);
    // The room is clamped at 0 because a row can be narrower than its icon, as with the width of 0
    // it is constructed with.
    const auto lines = labels.layoutLines(glyphRun, lineCount, textFontSize(),
                                          std::max(0.0f, frame.size().width - iconWidth_) * s);
    textWidth = lines.width;
    textHeight = lines.height;
    runStamp_ = GlyphRunStamp::of(labels);
}

void UiAstroLabel::drawSprites(Texture2dRenderer& renderer, void*) {
    if (glyphRun.empty())
        return;
    const SpritesTexture& atlas = *renderer.sprites();
    // Both rows take the slot width from the same frame, not from the sun or moon sprite, so their
    // texts start equally far from the row's left edge.
    iconWidth_ = atlas.find("circle40").width;
    contentWidth_ = iconWidth_ + textWidth;
    const PointF c = frame.centre();
    // Points hold the vertical coordinate first and the horizontal one second, whereas
    // spriteTransform below takes the horizontal one first.
    const float left = c.second - frame.size().width / 2;
    renderer.setColor(withAlpha(body_ == Sun ? UiAstro::kSunColor : UiAstro::kMoonColor, alpha));
    float m[16];
    spriteTransform(m, left + iconWidth_ / 2, c.first, zIndex);
    renderer.drawSpriteSdf(foregroundViewId, atlas.find(body_ == Sun ? "sun" : "moon"), m, {0, 0});
}

void UiAstroLabel::drawText(TextRenderer& renderer, void*) {
    if (glyphRun.empty())
        return;
    const PointF c = frame.centre();
    // Starts where the icon slot ends: a row centred at 300 and 600 wide with a 40 wide icon has
    // its text begin at 300 - 300 + 40 = 40.
    const PointF at{c.first, c.second - frame.size().width / 2 + iconWidth_};
    const Color colour = withAlpha(*color, alpha);
    if (lineCount > 1)
        renderer.drawTextWrapped(foregroundViewId, at, glyphRun, centred, colour,
                                 Color(1, 1, 1, 0), bold, textFontSize(),
                                 frame.size().width - iconWidth_, zIndex);
    else
        renderer.drawText(foregroundViewId, at, glyphRun, centred, colour, Color(1, 1, 1, 0), bold,
                          textFontSize(), zIndex);
}

// ---- the two rows --------------------------------------------------------------------------

float UiAstroLabels::rowHeight() {
    // Indexed by the label-size setting, which is clamped to 0..2 to stay inside the table.
    // Setting 1 at a density of 2 gives 28 * 2 = 56 pixels.
    static constexpr float kPoints[] = {24, 28, 32};
    return kPoints[std::clamp(widgets::fontSizeSetting(), 0, 2)] * widgets::density();
}

// The rows start with a width of 0 and get their real width from layout().
UiAstroLabels::UiAstroLabels(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiViewGroup(position, anchor, size, std::move(name)),
      sunRow_(std::make_shared<UiAstroLabel>(position, Centre, SizeF{0, rowHeight()}, "sheetsun",
                                             UiAstroLabel::Sun)),
      moonRow_(std::make_shared<UiAstroLabel>(position, Centre, SizeF{0, rowHeight()},
                                              "sheetmoon", UiAstroLabel::Moon)) {
    addChild(sunRow_);
    addChild(moonRow_);
}

bool UiAstroLabels::hitTest(PointF) const { return false; }

void UiAstroLabels::setTwoRows(bool twoRows) {
    twoRows_ = twoRows;
    setSize({0, (twoRows ? 2 : 1) * rowHeight()});
}

void UiAstroLabels::layout() {
    // Works from the frame the group has at this moment, so the frame must be set before this
    // runs.
    const PointF c = frame.centre();
    const float w = frame.size().width, t = frame.size().height;
    const float sunHeight = sunRow_->frame.size().height;
    const float moonHeight = moonRow_->frame.size().height;
    // A new width breaks the texts anew.
    if (sunRow_->frame.size().width != w)
        sunRow_->invalidateGlyphs();
    // Both comparisons need the widths of the previous layout, so they have to come before the
    // frames are assigned below.
    if (moonRow_->frame.size().width != w)
        moonRow_->invalidateGlyphs();
    if (twoRows_) {
        // A quarter of the height from the centre is the middle of each half: at a height of 96
        // the rows are centred 24 above and 24 below.
        sunRow_->frame = RectF({c.first - t / 4, c.second}, {w, sunHeight});
        moonRow_->frame = RectF({c.first + t / 4, c.second}, {w, moonHeight});
    } else {
        const float left = c.second - w / 2;
        sunRow_->frame = RectF(c, {w, sunHeight});
        // Adding w / 2 turns the wanted left edge into a centre. With left 0, padding 20, a sun
        // content width of 200 and w 600, the centre is 520 and the moon row begins at 220, one
        // padding after the sun's text.
        moonRow_->frame = RectF(
            {c.first, left + sheets::buttonPadding() + sunRow_->contentWidth() + w / 2},
            {w, moonHeight});
    }
    dirty = true;
}
