/*
 * Turns touches into a highlight animation and deferred click reports, and draws a button's
 * background, icon and text. Touch handlers change the state and queue a click, which update()
 * later hands to the listeners. For drawing, prepareText() measures the text, drawSprites() uses
 * that width to place the icon and records the icon's width, and drawText() uses that in turn, so
 * they depend on running in this order. The toggle button and check box reuse this machinery but
 * keep a `checked` flag and report its flips at once.
 */
#include "ui/widgets/UiButton.h"

#include <algorithm>
#include <cmath>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/GlyphRuns.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

// The highlight appears quickly on a press and fades five times more slowly on release.
constexpr float kHighlightInSeconds = 0.1f;
constexpr float kHighlightOutSeconds = 0.5f;

}  // namespace

// The `name` parameter has been moved into the base by the time iconName is set, so it must be
// read from the member through `this->`. The icon is thus the sprite named like the widget until
// an owner changes iconName.
UiButton::UiButton(PointF position, Anchor anchor, SizeF size, std::string name, bool iconOnly,
                   float iconRotation)
    : UiView(position, anchor, size, std::move(name)),
      selectedColor(&themePalette().accentBackground),
      iconName(this->name),
      iconRotation(iconRotation),
      iconOnly(iconOnly) {}

UiButton::~UiButton() = default;

// Starting from the current value avoids a jump when a press is cut short: released at 0.6, the
// highlight runs from 0.6 down to 0.
void UiButton::animateHighlight(float target, float seconds) {
    highlight.start(highlight.value(), target, seconds, 0.0f);
}

// State 1 is the pressed look, and any other state fades it out. The tests use the animation's
// target, not its present value, so a highlight already heading the right way is not restarted.
void UiButton::setState(State newState) {
    if (newState == state)
        return;
    if (newState == 1 && highlight.to() < 1.0f)
        animateHighlight(1.0f, kHighlightInSeconds);
    else if (newState != 1 && highlight.to() > 0.0f)
        animateHighlight(0.0f, kHighlightOutSeconds);
    dirty = true;
    UiView::setState(newState);
}

void UiButton::invalidateGlyphs() { glyphRun.clear(); }

void UiButton::layout() {
    UiView::layout();
    glyphRun.clear();
}

// Clearing the run makes the next prepareText() lay out and measure the new text; without it the
// old glyphs would still count as current.
void UiButton::setText(const std::string& newText) {
    if (newText == text)
        return;
    text = newText;
    glyphRun.clear();
    dirty = true;
}

void UiButton::onTouchDown(PointF) { setState(1); }

// Unlike a click, a long press is reported straight away.
void UiButton::onLongPress() {
    if (enabled)
        longPressListeners.fire(true);
}

void UiButton::onTouchMove(PointF) {}

// The state is reset before the enabled test, so a disabled button still loses its pressed look
// but queues nothing. A second click before the next update() replaces the first, and one report
// is made.
void UiButton::onClick(PointF point, double hold) {
    setState(0);
    if (!enabled)
        return;
    clickPending = true;
    clickCountdown = 1;
    pendingClick = {point, hold};
}

void UiButton::onTouchUpOutside(PointF, double) { setState(0); }

// blendColor() is virtual, so a subclass's own rule for lit and unlit icons takes effect here.
Color UiButton::foregroundColor() const {
    return blendColor(withAlpha(*color, alpha), withAlpha(*accentColor, alpha));
}

Color UiButton::blendColor(const Color& normal, const Color& highlighted) const {
    if (highlight.isActive())
        return withAlpha(Color::mix(normal, highlighted, highlight.value()), alpha);
    return withAlpha(state == 1 ? highlighted : normal, alpha);
}

// The qualified call skips any override of blendColor(), so a subclass can change how its
// foreground lights up without altering the background.
Color UiButton::backgroundColor(const Color& normal, const Color& highlighted) const {
    return UiButton::blendColor(normal, highlighted);
}

bool UiButton::isChanging() const { return UiView::isChanging() || clickPending || highlight.isActive(); }

void UiButton::update(double seconds) {
    // Listeners may drop the last owner of this button.
    const auto keep = weak_from_this().lock();
    if (highlight.step(float(seconds)))
        dirty = true;
    UiView::update(seconds);
    if (clickPending) {
        // With a countdown of 1 the test passes on the first update() after the click. The pending
        // flag is cleared before firing, so a click queued by a listener survives for the next
        // update.
        if (clickCountdown-- <= 1) {
            clickPending = false;
            clickListeners.fire(pendingClick);
        }
    }
}

// Glyphs laid out against another state of the label texture do not count as current, which forces
// a rebuild when the stamp differs.
bool UiButton::runIsCurrent(const LabelTexture& labels) const {
    return !glyphRun.empty() && runStamp_ == GlyphRunStamp::of(labels);
}

void UiButton::noteRunBuilt(const LabelTexture& labels) { runStamp_ = GlyphRunStamp::of(labels); }

void UiButton::prepareText(LabelTexture& labels, void*) {
    if (runIsCurrent(labels) || text.empty())
        return;
    labels.glyphsForText(text, glyphRun);
    noteRunBuilt(labels);
    const auto measure = labels.measureText(glyphRun, false, widgets::fontSizeForStyle(fontStyle));
    textWidth = measure.width;
    textHeight = measure.fontSize;
}

void UiButton::drawSprites(Texture2dRenderer& renderer, void*) {
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float w = frame.size().width, z = zIndex, d = widgets::density();
    // Icon and text are centred as a pair, 10 points apart. At density 2 with text 60 wide and an
    // icon 40 wide, placement 2 puts the icon's centre 40 left of the middle and the text's centre
    // 30 right, so together they span -60 to 60.
    float ci = c.second;
    if (textPlacement == 2)
        ci = c.second - textWidth / 2 - 5 * d;
    else if (textPlacement == 3)
        ci = c.second + textWidth / 2 + 5 * d;

    if (textPlacement == 0 && !iconOnly) {
        const Color back = backgroundColor(withAlpha(palette.controlBackground, 0.95f * alpha),
                                           withAlpha(*selectedColor, 0.95f * alpha));
        renderer.setColor(back);
        if (shape == 1) {
            const Sprite& circle = atlas.find("circle40");
            shapes::drawPillH(renderer, backgroundViewId, circle, c, false, w, 1.0f, z + 0.01f);
            const Sprite& shadow = atlas.find("circle40shadow");
            renderer.setColor(withAlpha(palette.shadow, alpha));
            // The shadow is wider than the pill to make room for its soft rim: a shadow sprite of
            // 100 and a circle of 80 add (100 - 40) / 2 = 30. Its larger z puts it behind the pill
            // although it is drawn later.
            shapes::drawPillShadowH(renderer, backgroundViewId, shadow, c, false,
                                    w + (shadow.width - circle.width / 2) / 2, 1.0f, z + 0.03f);
        } else {
            // The disc takes the shorter side, so a 120 by 80 frame gets a disc of 80.
            shapes::drawRoundButtonBack(renderer, backgroundViewId, c,
                                        std::min(w, frame.size().height), back,
                                        withAlpha(palette.shadow, alpha), z, discSprite,
                                        discShadowSprite);
        }
    }
    if (textPlacement == 1 || textPlacement > 3)
        return;
    const Color fg = foregroundColor();
    if (alternateColors)
        renderer.setColors(fg, withAlpha(palette.buttonFill, alpha));
    else
        renderer.setColor(fg);
    const Sprite& icon = atlas.find(iconName);
    // Kept for drawText(), which offsets the text by half of it in placements 2 and 3.
    iconWidth = icon.width;
    float m[16];
    spriteTransform(m, ci, c.first, z, iconRotation);
    renderer.drawSpriteSdf(foregroundViewId, icon, m, {0, 0});
}

void UiButton::drawText(TextRenderer& renderer, void*) {
    if (textPlacement < 1 || textPlacement > 4 || glyphRun.empty())
        return;
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float d = widgets::density();
    PointF anchorPoint = c;
    if (textPlacement == 2)
        anchorPoint = {c.first, c.second + iconWidth / 2 + 5 * d};
    else if (textPlacement == 3)
        anchorPoint = {c.first, c.second - iconWidth / 2 - 5 * d};
    else if (textPlacement == 4)
        anchorPoint = {c.first, c.second - frame.size().width / 2};
    // Outside the alternate-colour, text-only case the outline has zero alpha and does not show.
    const Color outline = alternateColors && textPlacement == 1
                              ? withAlpha(palette.buttonFillTranslucent, alpha)
                              : Color(1, 1, 1, 0);
    renderer.drawText(foregroundViewId, anchorPoint, glyphRun, textPlacement == 4 ? 0 : 1,
                      foregroundColor(), outline, bold, widgets::fontSizeForStyle(fontStyle), zIndex);
}

// ---- toggle button -------------------------------------------------------------------------

UiToggleButton::UiToggleButton(PointF position, Anchor anchor, SizeF size, std::string name,
                               bool iconOnly)
    : UiButton(position, anchor, size, std::move(name), iconOnly, 0.0f) {}

// This bypasses UiButton::setState(), so equal states are not filtered out and only a checked
// button animates. Pressing a checked button starts a one-second fade; pressing an unchecked one
// switches the state at once.
void UiToggleButton::setState(State newState) {
    if (checked) {
        if (newState == 1)
            animateHighlight(1.0f, 0.1f);
        else
            animateHighlight(0.0f, 1.0f);
    }
    UiView::setState(newState);
}

void UiToggleButton::onTouchDown(PointF) { setState(checked ? 0 : 1); }

// The flag flips before setState(), so switching on animates while switching off does not. Toggle
// listeners run immediately, and the click follows on the next update(). `enabled` is read after
// them, so a listener that disables the button also stops that click.
void UiToggleButton::onClick(PointF point, double hold) {
    const auto keep = weak_from_this().lock();
    checked = !checked;
    setState(checked ? 1 : 0);
    toggleListeners.fire(checked);
    dirty = true;
    if (enabled) {
        clickPending = true;
        clickCountdown = 1;
        pendingClick = {point, hold};
    }
}

// An abandoned press returns to the look that matches `checked`, undoing the opposite state shown
// by onTouchDown().
void UiToggleButton::onTouchUpOutside(PointF, double) { setState(checked ? 1 : 0); }

Color UiToggleButton::blendColor(const Color& normal, const Color& highlighted) const {
    if (highlight.isActive())
        return UiButton::blendColor(normal, highlighted);
    // At rest a checked button with a background lights that background and leaves its icon
    // normal. The icon lights up instead when there is no background or highlightIconOnly is set.
    const bool lit = state == 1 && (iconOnly || highlightIconOnly);
    return withAlpha(lit ? highlighted : normal, alpha);
}

Color UiToggleButton::backgroundColor(const Color& normal, const Color& highlighted) const {
    if (highlight.isActive())
        return UiButton::blendColor(normal, highlighted);
    const bool lit = state == 1 && !highlightIconOnly;
    return withAlpha(lit ? highlighted : normal, alpha);
}

// ---- check box -----------------------------------------------------------------------------

UiCheckBox::UiCheckBox(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiButton(position, anchor, size, std::move(name), true, 0.0f) {}

// The toggle listeners may drop the last owner, so `keep` holds the box alive until the dirty mark
// is written. No click is queued.
void UiCheckBox::onClick(PointF, double) {
    const auto keep = weak_from_this().lock();
    checked = !checked;
    setState(checked ? 1 : 0);
    toggleListeners.fire(checked);
    dirty = true;
}

void UiCheckBox::drawSprites(Texture2dRenderer& renderer, void*) {
    const SpritesTexture& atlas = *renderer.sprites();
    const PointF c = frame.centre();
    float m[16];
    spriteTransform(m, c.second, c.first, zIndex, 0.0f);
    renderer.setColor(withAlpha(*color, alpha));
    // The empty box is drawn in both states, and the cross goes over it with the same transform so
    // that the two line up.
    renderer.drawSprite(foregroundViewId, atlas.find("unchecked"), m, {0, 0});
    if (checked) {
        renderer.setColor(foregroundColor());
        renderer.drawSprite(foregroundViewId, atlas.find("cross"), m, {0, 0});
    }
}

void UiCheckBox::drawText(TextRenderer& renderer, void*) {
    const auto& labels = renderer.labelTexture();
    if (!labels || text.empty())
        return;
    if (!runIsCurrent(*labels)) {
        labels->glyphsForTextElided(text, frame.size().width, glyphRun, widgets::bodyFontSize());
        noteRunBuilt(*labels);
    }
    const PointF c = frame.centre();
    // The text starts 28 points in from the left edge: at density 2 and a width of 80 that is 16
    // right of the centre. It uses the plain colour, so it does not light up with the cross.
    renderer.drawText(foregroundViewId,
                      {c.first, c.second - frame.size().width / 2 + 28 * widgets::density()},
                      glyphRun, 0, withAlpha(*color, alpha), Color(1, 1, 1, 0), bold,
                      widgets::fontSizeForStyle(fontStyle), zIndex);
}
