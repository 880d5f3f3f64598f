/*
 * Runs a ruler-like slider whose scale scrolls under a fixed marker. Arrow clicks, held arrows,
 * drags and animations go through setPosition(), which limits the value, stores it, then tells the
 * model and the listeners. Touch handlers only feed the drag tracker; update() turns its movement
 * into position changes, and also runs the arrow repeat, the value animation and the hide timer.
 * Drawing reads sliderPosition and asks the model for labels, so without a model the track appears
 * but no scale. Glyph runs are kept between draws and rebuilt when the label texture's stamp
 * changes.
 */
#include "ui/widgets/UiSlider.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHideAfterSeconds = 1.5f;
// Below this hold time an arrow does not repeat, so a short press moves the value by its click
// alone.
constexpr double kRepeatAfterSeconds = 0.4;

}  // namespace

UiSlider::UiSlider(PointF position, Anchor anchor, SizeF size, std::string name, int vertical)
    : UiViewGroup(position, anchor, size, std::move(name)), vertical(vertical) {
    // The buttons are squares with the track's shorter side, which matches its thickness in both
    // orientations.
    const float m = std::min(size.width, size.height);
    const auto makeButton = [&](const char* buttonName, float rotation) {
        auto button = std::make_shared<UiButton>(position, anchor, SizeF{m, m}, buttonName, true,
                                                 rotation);
        addChild(button);
        return button;
    };
    // One arrow image serves both directions, with the two buttons turned half a turn apart.
    stepDownButton = makeButton("angle", vertical ? kPi / 2 : kPi);
    stepUpButton = makeButton("angle", vertical ? -kPi / 2 : 0.0f);
    resetButton = makeButton("reset", 0.0f);
    resetButton->alternateColors = true;
    // The buttons are shared and can outlive the slider, so each listener checks this token before
    // it uses the captured pointer.
    const auto alive = lifetime();
    stepDownButton->clickListeners += [this, alive](const TouchEvent&) {
        if (!alive.expired())
            stepDown();
    };
    stepUpButton->clickListeners += [this, alive](const TouchEvent&) {
        if (!alive.expired())
            stepUp();
    };
    resetButton->clickListeners += [this, alive](const TouchEvent&) {
        if (!alive.expired())
            resetToDefault();
    };
}

UiSlider::~UiSlider() = default;

// The same pointer returns early and leaves a running fling alone; a different one stops the fling
// and the hide timer. A null model is accepted and leaves sliderPosition as it was.
void UiSlider::setModel(std::shared_ptr<UiSliderMC> newModel) {
    if (newModel == model)
        return;
    model = std::move(newModel);
    // For UiSliderMCDate this read is also required: position() stores the date whose year length
    // its setPosition() uses.
    if (model)
        sliderPosition = model->position();
    drag.stopFling();
    hideTimer.stop();
    invalidateGlyphs();
}

// Detaches the model without changing its setting, unlike resetToDefault(); sliderPosition keeps
// its last value.
void UiSlider::reset() {
    model.reset();
    drag.stopFling();
    hideTimer.stop();
    invalidateGlyphs();
}

void UiSlider::hide(float seconds) {
    // A timer left running could start a second hide from update().
    hideTimer.stop();
    UiViewGroup::hide(seconds);
}

void UiSlider::invalidateGlyphs() {
    bulletRun.clear();
    openBracketRun.clear();
    closeBracketRun.clear();
    labelCache.clear();
    UiViewGroup::invalidateGlyphs();
}

std::string UiSlider::titleText() const { return model ? model->title() : std::string(); }

std::string UiSlider::valueText() const { return model ? model->valueText() : std::string(); }

// With a positive duration only the animation starts here; update() feeds its values back with a
// zero duration, which stores them. An unchanged position returns before the model or listeners
// are called: at 1.0 on a scale that does not wrap, a request for 1.05 is clamped to 1.0 and
// nothing is written.
void UiSlider::setPosition(bool notify, double p, float seconds) {
    if (model && !model->wraps())
        p = std::clamp(p, 0.0, 1.0);
    if (p == sliderPosition)
        return;
    if (seconds > 0) {
        valueAnimation.start(float(sliderPosition), float(p), seconds, 0.0f);
        return;
    }
    sliderPosition = p;
    dirty = true;
    if (!notify)
        return;
    // A callback below may release the last outside reference to this slider; this one keeps it
    // alive until the method returns.
    const auto keep = weak_from_this().lock();
    // The model is written before valueChanged fires, so listeners that read the setting find it
    // updated.
    if (model)
        model->setPosition(p);
    valueChanged.fire(p);
}

void UiSlider::stepDown() {
    if (model)
        setPosition(true, sliderPosition - model->step(), 0);
}

void UiSlider::stepUp() {
    if (model)
        setPosition(true, sliderPosition + model->step(), 0);
}

void UiSlider::resetToDefault() {
    if (!model)
        return;
    const auto keep = weak_from_this().lock();
    // A fling still running would carry the slider off the default again.
    drag.stopFling();
    model->reset();
    setPosition(true, model->position(), 0);
    resetDone.fire(true);
}

// In a PointF here, first runs down the screen and second across it, so a vertical slider negates
// first to make upward movement positive.
float UiSlider::alongTrack(PointF point) const { return vertical ? -point.first : point.second; }

void UiSlider::onTouchDown(PointF point) { drag.begin(alongTrack(point)); }

void UiSlider::onTouchMove(PointF point) { drag.move(alongTrack(point)); }

// A release inside or outside the view ends the drag alike, so a fling can follow in either case.
void UiSlider::onClick(PointF point, double) { drag.end(alongTrack(point)); }

void UiSlider::onTouchUpOutside(PointF point, double) { drag.end(alongTrack(point)); }

// Timers and motion run only while the slider is visible, but the base update runs regardless. The
// model is tested again at each stage because setPosition() calls listeners, and one of them may
// have removed it.
void UiSlider::update(double seconds) {
    const auto keep = weak_from_this().lock();
    if (isVisible()) {
        const bool arrowHeld = stepDownButton->state == 1 || stepUpButton->state == 1;
        // A held arrow counts as activity: it restarts the countdown, and the position is first
        // read from the model again, so a setting changed elsewhere is picked up.
        if (hideTimer.isActive() && arrowHeld) {
            if (model)
                setPosition(true, model->position(), 0);
            hideTimer.start(0.0f, 1.0f, kHideAfterSeconds, 0.0f);
        }
        if (hideTimer.step(float(seconds)) && linearValue(hideTimer) == 1.0f)
            hide(1.0f);
        if (valueAnimation.step(float(seconds)))
            setPosition(true, valueAnimation.value(), 0);
        // Pixels become a position change by dividing by the length of the whole scale: 5
        // divisions 75 pixels apart make 375 pixels, so a movement of 75 gives 0.2, one tick.
        const float d = drag.update(seconds);
        if (model && d != 0) {
            setPosition(true, sliderPosition + d / (model->divisions() * model->tickSpacing()), 0);
            // Set here too, because setPosition() leaves the flag alone when a clamped end keeps
            // the position unchanged.
            dirty = true;
        }
        if (model) {
            const double step = model->step();
            // The speed grows with the hold time up to 2 s: after 0.5 s it is 2 steps per second,
            // from 2 s on it is 8. Multiplying by the elapsed seconds keeps it independent of the
            // frame rate.
            const auto repeat = [&](const UiButton& button, double sign) {
                if (button.state == 1 && button.holdSeconds > kRepeatAfterSeconds)
                    setPosition(true,
                                sliderPosition + sign * std::min(button.holdSeconds, 2.0) * 4 *
                                                     seconds * step,
                                0);
            };
            repeat(*stepDownButton, -1);
            repeat(*stepUpButton, 1);
        }
    }
    UiViewGroup::update(seconds);
}

// Each arrow sticks out 8 density-scaled pixels beyond its end of the track. The reset button sits
// to the left of a vertical track or above a horizontal one, 0.8 of the thickness from the centre
// line.
void UiSlider::layout() {
    UiViewGroup::layout();
    const float m = stepDownButton->frame.size().width, s = widgets::density();
    const RectF& f = frame;
    const PointF c = f.centre();
    if (vertical) {
        stepDownButton->setCentre({f.bottom() - m / 2 + 8 * s, c.second});
        stepUpButton->setCentre({f.top() + m / 2 - 8 * s, c.second});
        resetButton->setCentre({c.first, c.second - 0.8f * f.size().width});
    } else {
        stepDownButton->setCentre({c.first, f.left() + m / 2 - 8 * s});
        stepUpButton->setCentre({c.first, f.right() - m / 2 + 8 * s});
        resetButton->setCentre({c.first - 0.8f * f.size().height, c.second});
    }
}

void UiSlider::drawSprites(Texture2dRenderer& renderer, void* pass) {
    UiViewGroup::drawSprites(renderer, pass);
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float length = vertical ? frame.size().height : frame.size().width;
    const float z = zIndex;
    const Sprite& circle = atlas.find("circle80");
    const Sprite& shadow = atlas.find("circle80shadow");
    renderer.setColor(withAlpha(palette.controlBackground, 0.98f * alpha));
    const float t = (shadow.width - circle.width / 2) / 2;
    if (vertical)
        shapes::drawPillV(renderer, backgroundViewId, circle, c, false, length, 1.0f, z + 0.01f);
    else
        shapes::drawPillH(renderer, backgroundViewId, circle, c, false, length, 1.0f, z + 0.01f);
    renderer.setColor(withAlpha(palette.shadow, alpha));
    if (vertical)
        shapes::drawPillShadowV(renderer, backgroundViewId, shadow, c, false, length + t, 1.0f,
                                z + 0.03f);
    else
        shapes::drawPillShadowH(renderer, backgroundViewId, shadow, c, false, length + t, 1.0f,
                                z + 0.03f);
    float m[16];
    // The horizontal coordinate goes first here, so the parts of the centre are swapped.
    spriteTransform(m, c.second, c.first, z, vertical ? kPi / 2 : 0.0f);
    renderer.setColor(withAlpha(palette.foreground, alpha));
    renderer.drawSprite(foregroundViewId, atlas.find("slidercenter"), m, {0, 0});
}

// The returned reference points at a run that the cache keeps alive, so use it at once:
// invalidateGlyphs() or eviction can free it.
const GlyphRun& UiSlider::tickRun(const LabelTexture& labels, const std::string& text) {
    if (labelCache.exists(text))
        return *labelCache.get(text);
    auto run = std::make_shared<GlyphRun>();
    labels.glyphsForText(text, *run);
    labelCache.put(text, run);
    return *run;
}

void UiSlider::drawText(TextRenderer& renderer, void* pass) {
    UiViewGroup::drawText(renderer, pass);
    const auto& labelsPtr = renderer.labelTexture();
    if (!model || !labelsPtr)
        return;
    const LabelTexture& labels = *labelsPtr;
    // The runs belong to one state of the label texture. This test must come before the empty
    // checks below, which then rebuild the bullet and brackets.
    if (!(runStamp_ == GlyphRunStamp::of(labels))) {
        invalidateGlyphs();
        runStamp_ = GlyphRunStamp::of(labels);
    }
    if (bulletRun.empty())
        labels.glyphsForText("\u2022", bulletRun);
    if (openBracketRun.empty())
        labels.glyphsForText("[", openBracketRun);
    if (closeBracketRun.empty())
        labels.glyphsForText("]", closeBracketRun);

    const float s = widgets::density(), fontSize = widgets::bodyFontSize();
    const Color text = withAlpha(themePalette().foreground, alpha);
    const Color halo(1, 1, 1, 0);
    const PointF c = frame.centre();
    const int b = model->divisions();
    const double h = 1.0 / b, k = model->tickSpacing();
    const double scaled = sliderPosition / h;
    // The fraction of an interval by which the marker has passed the tick before it. With b = 5
    // and position 0.5, scaled is 2.5 and l is 0.5, so tick 0 lies half an interval before the
    // marker and tick 1 half after it.
    const double l = scaled - std::floor(scaled);
    const float thickness = vertical ? frame.size().width : frame.size().height;
    const float length = vertical ? frame.size().height : frame.size().width;
    const auto at = [&](double offset) {
        return vertical ? PointF{c.first - float(offset), c.second}
                        : PointF{c.first, c.second + float(offset)};
    };
    const auto faded = [&](float d) { return withAlpha(text, std::min(0.005f * s * d, 1.0f)); };
    const bool wraps = model->wraps();

    for (int i = -5; i <= 4; ++i) {
        const double o = k * (i - l);
        // Room left before the arrow at the track's end. Labels without any are skipped, and
        // faded() lowers the opacity as it shrinks, so labels do not vanish abruptly.
        const float d = length / 2 - 0.8f * thickness - float(std::fabs(o));
        if (d <= 0)
            continue;
        // Rounding to a whole tick removes floating-point noise, which could push an end tick just
        // outside 0..1 and hide it. With b = 5 at 0.5, i = 0 gives 0.4 and i = 1 gives 0.6.
        const double t = std::round((sliderPosition + (i - l) * h) * b) / b;
        if (!wraps && (t < 0 || t > 1))
            continue;
        renderer.drawText(foregroundViewId, at(o), tickRun(labels, model->tickLabel(t)), 1,
                          faded(d), halo, false, fontSize, zIndex);
    }
    if (model->hasSubTicks() > 0) {
        for (int j = -5; j <= 4; ++j) {
            const double o = k * (j - l + 0.5);
            const float d = length / 2 - 0.7f * thickness - float(std::fabs(o));
            if (d <= 0)
                continue;
            const double w = std::round((sliderPosition + (j - l) * h) * b) / b;
            // The bullet follows tick w, so the last tick gets none: with b = 5 the limit is 0.9,
            // which admits 0.8 and rejects 1.
            if (wraps || (w >= 0 && w <= 1 - 0.5 / b))
                renderer.drawText(foregroundViewId, at(o), bulletRun, 1, faded(d), halo, false,
                                  fontSize, zIndex);
        }
    }
    if (vertical || wraps)
        return;
    // The brackets stand half an interval outside the first and last ticks: with b = 5 at 0.5,
    // they are 3 intervals to either side of the marker.
    const double brackets[2] = {(-0.5 - sliderPosition * b) * k, (0.5 + (1 - sliderPosition) * b) * k};
    for (int i = 0; i < 2; ++i) {
        const float d = length / 2 - 0.7f * thickness - float(std::fabs(brackets[i]));
        if (d <= 0)
            continue;
        const PointF p = at(brackets[i]);
        renderer.drawText(foregroundViewId, {p.first - 1.5f * s, p.second},
                          i == 0 ? openBracketRun : closeBracketRun, 1, faded(d), halo, false,
                          fontSize, 0.0f);
    }
}
