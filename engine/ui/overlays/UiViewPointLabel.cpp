/*
 * Shows a text in a pill, with an optional badge on its left. prepareText builds and measures the
 * glyph run, drawSprites sizes the pill from that measure and records the badge and touch widths,
 * and drawText puts the glyphs over the pill. The badge width is only known once drawSprites has
 * looked up its sprite, so the first badge drawing triggers a second text layout. hitTest relies
 * on the width from the latest drawing.
 */
#include "ui/overlays/UiViewPointLabel.h"

#include "ui/data/ThemePalette.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

UiViewPointLabel::UiViewPointLabel(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiButton(position, anchor, size, std::move(name), false, 0.0f) {
    shape = 1;
}

void UiViewPointLabel::setMode(int mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    markDirty();
}

float UiViewPointLabel::pillScale(float spriteHeight) const {
    // Written as a negation so that NaN is refused along with zero and negative heights; the
    // division below needs a positive height. With text scale 1, font size 14.5 and density 2 the
    // target height is 36, so a sprite 80 high gets the scale 0.45.
    if (!(spriteHeight > 0))
        return 0;
    return widgets::textScale() * widgets::fontSizeForStyle(fontStyle) * widgets::density() *
           36.0f / 29.0f / spriteHeight;
}

bool UiViewPointLabel::hitTest(PointF point) const {
    if (mode_ != WithBadge || !isVisible())
        return false;
    const PointF c = frame.centre();
    // Pill and badge together are centred on the frame, so half the width on either side covers
    // both. Before the first drawing the width is 0.
    return std::abs(point.second - c.second) <= hitWidth_ / 2 &&
           std::abs(point.first - c.first) <= frame.size().height / 2;
}

void UiViewPointLabel::prepareText(LabelTexture& labels, void*) {
    const float badge = badgeWidth();
    const bool stale = !runIsCurrent(labels) && !text.empty();
    // The cached width starts at −1, which no badge width equals, so the first call always gets
    // past this test. Later a changed badge width forces a new layout even when the glyph run is
    // still current.
    if (!stale && badge == cachedBadgeWidth_)
        return;
    cachedBadgeWidth_ = badge;
    if (text.empty())
        return;
    const float s = widgets::textScale();
    const float f = widgets::fontSizeForStyle(fontStyle) * s;
    labels.glyphsForText(text, glyphRun);
    noteRunBuilt(labels);
    int lines = 0;
    // The badge takes its width out of the room for the text, so a wider badge leaves less for the
    // lines.
    const auto measured = labels.layoutLines(glyphRun, lines, f, (frame.size().width - badge) * s);
    textWidth = measured.width;
    textHeight = measured.height;
}

void UiViewPointLabel::drawSprites(Texture2dRenderer& renderer, void*) {
    if (glyphRun.empty())
        return;
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float s = widgets::textScale(), z = zIndex;
    float shift = 0;
    if (mode_ == WithBadge) {
        const Sprite& small = atlas.find("circle40");
        const float b = 1.2f * small.width;
        // Only a changed width marks the widget dirty; without this test each drawing would
        // request another one.
        if (b != badgeWidth_) {
            badgeWidth_ = b;
            markDirty();  // the text is laid out again for the narrower room
        }
        hitWidth_ = b + textWidth;
        // Half the badge width moves the pill to the right to make room. With b = 48, a text width
        // of 100 and a = 1, the pill's centre moves 24 right, the badge's centre lies 62 left of
        // the frame's centre, and the touch width is 148.
        shift = b / 2;
        const float a = pillScale(small.height);
        const PointF badge{c.first, c.second - textWidth / 2 - 0.25f * b * a * a};
        float m[16];
        renderer.setColor(backgroundColor(withAlpha(palette.controlBackground, 0.95f * alpha),
                                          withAlpha(*selectedColor, 0.95f * alpha)));
        spriteTransform(m, badge.second, badge.first, z + 0.01f, 0.0f, a);
        renderer.drawSprite(backgroundViewId, small, m, {0, 0});
        const Sprite& shadow = atlas.find("circle40shadow");
        renderer.setColor(withAlpha(palette.shadow, alpha));
        shapes::drawCircleShadow(renderer, backgroundViewId, shadow, badge,
                                 {1.5f * shadow.width * a, 1.5f * shadow.height * a}, a, z + 0.03f);
        renderer.setColor(foregroundColor());
        spriteTransform(m, badge.second, badge.first, z);
        renderer.drawSpriteSdf(foregroundViewId, atlas.find("mapmarker"), m, {0, 0});
    } else {
        hitWidth_ = textWidth;
    }
    const Sprite& circle = atlas.find("circle80");
    renderer.setColor(withAlpha(palette.controlBackground, 0.95f * alpha));
    shapes::drawPillH(renderer, backgroundViewId, circle, {c.first, c.second + shift}, false,
                      (textWidth + 1) * s + 0.707f * circle.width, pillScale(circle.height),
                      z + 0.01f);
}

void UiViewPointLabel::drawText(TextRenderer& renderer, void*) {
    if (glyphRun.empty())
        return;
    const PointF c = frame.centre();
    // The same shift as the pill's in drawSprites; the two must stay equal or the text leaves the
    // pill's centre.
    const float shift = mode_ == WithBadge ? badgeWidth_ / 2 : 0.0f;
    renderer.drawText(foregroundViewId, {c.first, c.second + shift}, glyphRun, 1,
                      withAlpha(*color, alpha), Color(1, 1, 1, 0), bold,
                      widgets::fontSizeForStyle(fontStyle) * widgets::textScale(), zIndex);
}
