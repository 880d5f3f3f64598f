/*
 * Lays out a text into glyphs once and draws it from that cached run, with an optional pill or
 * panel behind it. prepareText() must run before the draw calls, because it fills the run and the
 * measures that drawSprites() and drawText() read; with an empty run neither draws anything. A
 * different text, a layout or invalidateGlyphs() empties the run, so that the next prepareText()
 * builds it again. UiAnimatedLabel adds a timed fade-out on top of this.
 */
#include "ui/widgets/UiLabel.h"

#include <algorithm>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {
constexpr float kToastFadeOutSeconds = 0.4f;
/// The most one update counts of a toast's hold and fade-out, in seconds.
constexpr double kLongestToastStep = 0.1;
}

UiLabel::UiLabel(PointF position, Anchor anchor, SizeF size, std::string name, int fontStyle,
                 int centred)
    : UiView(position, anchor, size, std::move(name)),
      fontStyle(fontStyle),
      centred(centred),
      backgroundColor(&themePalette().controlBackground) {
    // Colours are pointers into the palette, not copies, so the palette has to outlive the label.
    color = &themePalette().foreground;
}

UiLabel::~UiLabel() = default;

float UiLabel::fontSize() const { return widgets::fontSizeForStyle(fontStyle); }

float UiLabel::lineHeight() const {
    return fontSize() * 1.33f * widgets::density() * widgets::textScale();
}

void UiLabel::setText(const std::string& newText) {
    if (newText == text)
        return;
    text = newText;
    glyphRun.clear();
    dirty = true;
}

void UiLabel::invalidateGlyphs() {
    if (glyphRun.empty())
        return;
    glyphRun.clear();
    dirty = true;
}

void UiLabel::layout() {
    UiView::layout();
    // Shortening and wrapping depend on the frame's width, so a run made for the old frame cannot
    // be kept.
    glyphRun.clear();
}

bool UiLabel::hitTest(PointF) const { return false; }

void UiLabel::prepareText(LabelTexture& labels, void*) {
    if (text.empty() || (!glyphRun.empty() && runStamp_ == GlyphRunStamp::of(labels)))
        return;
    const float f = fontSize(), s = widgets::textScale(), w = frame.size().width;
    if (multiline) {
        labels.glyphsForText(text, glyphRun);
        const auto lines = labels.layoutLines(glyphRun, lineCount, f, w);
        textWidth = lines.width;
        textHeight = lines.height;
    } else {
        labels.glyphsForTextElided(text, w * s, glyphRun, f * s);
        // Measured at the unscaled font size, which is why drawSprites() multiplies textWidth by
        // the text scale.
        const auto measure = labels.measureText(glyphRun, false, f);
        textWidth = measure.width;
        textHeight = measure.fontSize;
    }
    // Stamped after the glyph calls, so any change they make to the atlas counts as seen and does
    // not trigger another rebuild.
    runStamp_ = GlyphRunStamp::of(labels);
}

void UiLabel::drawText(TextRenderer& renderer, void*) {
    if (glyphRun.empty())
        return;
    const float f = fontSize(), s = widgets::textScale();
    const PointF c = frame.centre();
    PointF at = centred ? c : PointF{c.first, c.second - frame.size().width / 2};
    const int alignment = centred ? 1 : 0;
    const Color textColor = withAlpha(*color, alpha);
    const Color halo(1, 1, 1, 0);
    if (multiline && lineCount > 1) {
        // Moves the anchor from the block's centre up to the centre of its first line: a text
        // height of 60 with a line height of 20 moves it up 20, so three lines sit at -20, 0 and
        // +20.
        at.first -= (textHeight - lineHeight()) / 2;
        renderer.drawTextWrapped(foregroundViewId, at, glyphRun, alignment, textColor, halo, bold,
                                 f * s, frame.size().width, zIndex);
    } else {
        renderer.drawText(foregroundViewId, at, glyphRun, alignment, textColor, halo, bold, f * s,
                          zIndex);
    }
}

void UiLabel::drawSprites(Texture2dRenderer& renderer, void*) {
    if (backgroundMode == 0 || glyphRun.empty())
        return;
    const SpritesTexture& atlas = *renderer.sprites();
    const Sprite& circle = atlas.find("circle80");
    const float f = fontSize(), s = widgets::textScale(), d = widgets::density();
    const PointF c = frame.centre();
    const float z = zIndex;
    const float length = fitToText ? textWidth * s + 0.707f * circle.width : frame.size().width;
    const float panelHeight = textHeight + lineHeight() / 2;
    // Scales the round sprite so that the pill is 36/29 of the font's pixel size thick: 14.5
    // points at density 2 and text scale 1 make 36 pixels, so a sprite 72 high gets k = 0.5.
    const float k = s * (f * d * 36.0f / 29.0f) / circle.height;
    renderer.setColor(withAlpha(*backgroundColor, 0.95f * alpha));
    if (multiline && lineCount >= 2) {
        if (lineCount == 2 && backgroundMode != 3)
            shapes::drawPillH(renderer, backgroundViewId, circle, c, false, length, s, z + 0.01f);
        else
            shapes::drawRoundedRect(renderer, backgroundViewId, circle, c,
                                    {length, panelHeight + 10 * d}, k, z + 0.01f);
        // Backgrounds of several lines end here; shadowed only affects the one-line pill.
        return;
    }
    shapes::drawPillH(renderer, backgroundViewId, circle, c, false, length,
                      backgroundMode == 2 ? s : k, z + 0.01f);
    if (shadowed) {
        const Sprite& shadow = atlas.find("circle80shadow");
        const float k2 = backgroundMode == 2 ? s : 1.05f * k;
        renderer.setColor(withAlpha(themePalette().shadow, alpha));
        shapes::drawPillShadowH(renderer, backgroundViewId, shadow, c, false,
                                length + k2 * (shadow.width - circle.width / 2) / 2, k2, z + 0.03f);
    }
}

void UiAnimatedLabel::showText(const std::string& newText, float holdSeconds,
                               float fadeInSeconds) {
    show(fadeInSeconds);
    waitingForShow = true;
    outFade.start(1.0f, outFade.to(), kToastFadeOutSeconds, holdSeconds);
    setText(newText);
}

void UiAnimatedLabel::update(double seconds) {
    // A frame that took long (new terrain on a slow display) counts a short
    // step of the hold: a message must be drawn before it goes.
    stepDelayedFadeOut(outFade, waitingForShow, std::min(seconds, kLongestToastStep));
    // The base update gets the full time, so the limit slows only the hold and the fade-out: a 3
    // second hold spans at least 30 updates, however long each one takes.
    UiLabel::update(seconds);
}

void UiAnimatedLabel::hide(float seconds) {
    outFade.stop();
    waitingForShow = false;
    UiLabel::hide(seconds);
}
