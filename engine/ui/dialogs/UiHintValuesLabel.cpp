/*
 * Draws a pill with one or two text lines that fades in, holds and fades out on its own. show
 * stores the texts and starts the timing, update advances it, and prepareText turns the texts into
 * glyph runs and measures them. drawSprites and drawText only read those results, so prepareText
 * has to run before them. Empty glyph runs and a zero width serve as the marks for work still to
 * be done.
 */
#include "ui/dialogs/UiHintValuesLabel.h"

#include <algorithm>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

float hintFontSize() {
    return widgets::bodyFontSize();
}

// The index is not checked here, so callers must pass one that exists in the palette's member
// table.
const Color& palette(int index) { return *themePalette().members()[index]; }

}  // namespace

UiHintValuesLabel::UiHintValuesLabel(PointF position, Anchor anchor, SizeF size,
                                     std::string name)
    : UiView(position, anchor, size, std::move(name)) {
    fadeTo(true, 0.0f, 0.0f);
}

void UiHintValuesLabel::show(const std::string& first, const std::string& second,
                             float holdSeconds, float fadeInSeconds) {
    // Only a new first line resets the measured width. When just the second line changes, the pill
    // can grow but not shrink: after a value 120 wide, one 90 wide keeps the pill at 120, so a
    // changing read-out does not make it jitter.
    if (first != firstText_) {
        maxTextWidth_ = 0;
        firstText_ = first;
        firstGlyphs_.clear();
    }
    if (second != secondText_) {
        secondText_ = second;
        secondGlyphs_.clear();
    }
    UiView::show(fadeInSeconds);
    waitingForFadeIn_ = true;
    // A text already on screen keeps its alpha; the hold starts again.
    fadeOut_.start(1.0f, 0.0f, kFadeOutSeconds, holdSeconds);
}

// The pending fade-out is stopped first, otherwise update would go on setting the alpha from it
// and disturb this fade.
void UiHintValuesLabel::hide(float seconds) {
    fadeOut_.stop();
    waitingForFadeIn_ = false;
    UiView::hide(seconds);
}

void UiHintValuesLabel::invalidateGlyphs() {
    firstGlyphs_.clear();
    secondGlyphs_.clear();
}

// The line breaks depend on the frame's width, so the runs are dropped and prepareText breaks the
// lines again.
void UiHintValuesLabel::layout() {
    UiView::layout();
    invalidateGlyphs();
}

// Reports no hit for any point, so the pill never claims a touch.
bool UiHintValuesLabel::hitTest(PointF) const { return false; }

void UiHintValuesLabel::update(double seconds) {
    if (waitingForFadeIn_) {
        // The hold starts only once the fade-in has reached full alpha.
        if (alpha == 1.0f)
            waitingForFadeIn_ = false;
    } else if (fadeOut_.step(static_cast<float>(seconds))) {
        // Marks the view dirty only when the alpha moves: the hold changes nothing.
        fadeTo(false, fadeOut_.value(), 0.0f);
    }
    UiView::update(seconds);
}

void UiHintValuesLabel::prepareText(LabelTexture& labels, void*) {
    // The runs point into the table of one atlas upload. A changed stamp means that table is gone,
    // so the runs are rebuilt before anything draws them.
    if (runStamp_ != GlyphRunStamp::of(labels)) {
        invalidateGlyphs();
        runStamp_ = GlyphRunStamp::of(labels);
    }
    const float fontSize = hintFontSize();
    bool measure = maxTextWidth_ == 0;
    int lines = 0;
    if (firstGlyphs_.empty()) {
        labels.glyphsForText(firstText_, firstGlyphs_);
        labels.layoutLines(firstGlyphs_, lines, fontSize, frame.size().width);
        measure = true;
    }
    // Without the test for an empty text, a one-line hint would be laid out and measured again at
    // each call, as its second run always stays empty.
    if (!secondText_.empty() && secondGlyphs_.empty()) {
        labels.glyphsForText(secondText_, secondGlyphs_);
        labels.layoutLines(secondGlyphs_, lines, fontSize, frame.size().width);
        measure = true;
    }
    if (!measure)
        return;
    maxTextWidth_ = std::max({maxTextWidth_, labels.measureText(firstGlyphs_, false, fontSize).width,
                              labels.measureText(secondGlyphs_, false, fontSize).width});
}

void UiHintValuesLabel::drawSprites(Texture2dRenderer& renderer, void*) {
    const SpritesTexture& atlas = *renderer.sprites();
    const Sprite& circle = atlas.find("circle80");
    const Sprite& shadow = atlas.find("circle80shadow");
    // The text gets 0.9 of a circle's width as room for the round ends: a circle 80 wide and a
    // text 120 wide give 192. With a shadow sprite 100 wide, the shadow's width is 192 + (100 -
    // 40) / 2 = 222. Text, pill and shadow use zIndex, +0.01 and +0.03, which keeps their depths
    // apart.
    const float width = 0.9f * circle.width + maxTextWidth_;
    const PointF centre = frame.centre();
    renderer.setColor(withAlpha(palette(9), alpha));
    shapes::drawPillH(renderer, backgroundViewId, circle, centre, false, width, 1.0f, zIndex + 0.01f);
    renderer.setColor(withAlpha(palette(15), alpha));
    shapes::drawPillShadowH(renderer, backgroundViewId, shadow, centre, false,
                    width + (shadow.width - circle.width * 0.5f) * 0.5f, 1.0f, zIndex + 0.03f);
}

void UiHintValuesLabel::drawText(TextRenderer& renderer, void*) {
    const Color ink = withAlpha(palette(0), alpha);
    const Color halo{1, 1, 1, 0};
    const float fontSize = hintFontSize();
    const PointF centre = frame.centre();
    if (secondText_.empty()) {
        renderer.drawText(foregroundViewId, centre, firstGlyphs_, 1, ink, halo, false, fontSize,
                          zIndex);
        return;
    }
    // The first coordinate is the vertical one, so the lines move apart around the centre: a frame
    // 90 high puts them 20 above and 20 below it. A single line skips this and sits exactly in the
    // middle.
    const float offset = frame.size().height / 4.5f;
    renderer.drawText(foregroundViewId, {centre.first - offset, centre.second}, firstGlyphs_, 1,
                      ink, halo, false, fontSize, zIndex);
    renderer.drawText(foregroundViewId, {centre.first + offset, centre.second}, secondGlyphs_, 1,
                      ink, halo, false, fontSize, zIndex);
}
