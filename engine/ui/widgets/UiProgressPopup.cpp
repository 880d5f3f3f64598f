/*
 * Combines a text, a progress bar and a cancel button in one pill-shaped strip, and draws an
 * animated download icon itself. Text and progress are passed on to the children, and a click on
 * the cross reaches the owner through cancelListeners; the click handler does not hide the popup.
 * hideWhenIdle() hides at once or sets hidePending, which update() checks until the bar stops
 * moving.
 */
#include "ui/widgets/UiProgressPopup.h"

#include <cmath>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressBar.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {
constexpr float kHideSeconds = 0.4f;
}

UiProgressPopup::UiProgressPopup(PointF position, Anchor anchor, SizeF size, std::string name,
                                 float depth)
    : UiViewGroup(position, anchor, size, std::move(name)) {
    UiView::setZIndex(depth);
    const float s = widgets::density();
    info = std::make_shared<UiLabel>(position, anchor, size, "info", 1, 1);
    cancelButton = std::make_shared<UiButton>(position, anchor, size, "cross", true, 0.0f);
    bar = std::make_shared<UiProgressBar>(position, anchor,
                                          SizeF{size.width - 80 * s, size.height}, "progress");
    addChild(info);
    addChild(cancelButton);
    addChild(bar);
    cancelButton->clickListeners += [this, alive = lifetime()](const TouchEvent&) {
        // The button is shared and can outlive the popup, so the token is tested before any member
        // is used.
        if (alive.expired())
            return;
        // Holds the popup until fire() returns, in case a listener drops the last other reference
        // to it.
        const auto keep = weak_from_this().lock();
        cancelListeners.fire(true);
    };
}

UiProgressPopup::~UiProgressPopup() = default;

void UiProgressPopup::setText(const std::string& text) { info->setText(text); }

void UiProgressPopup::setProgress(float fraction) { bar->setProgress(fraction); }

void UiProgressPopup::show(float seconds) {
    if (!isVisible())
        visibleTime = 0;
    hidePending = false;
    UiViewGroup::show(seconds);
}

void UiProgressPopup::hideWhenIdle(bool force, float seconds) {
    if (!bar->isAnimating() || force)
        hide(seconds);
    else
        hidePending = true;
}

void UiProgressPopup::update(double seconds) {
    // Only fully opaque time counts, so the icon stands still during fades.
    if (alpha == 1.0f)
        visibleTime += seconds;
    if (hidePending && !bar->isAnimating()) {
        hidePending = false;
        // A deferred hide uses this fixed time; the seconds given to hideWhenIdle() count only for
        // an immediate one.
        hide(kHideSeconds);
    }
    UiViewGroup::update(seconds);
}

void UiProgressPopup::layout() {
    UiViewGroup::layout();
    const float s = widgets::density();
    const PointF c = frame.centre();
    const float w = frame.size().width, h = frame.size().height;
    info->frame = RectF({c.first - 9 * s, c.second}, {w - 64 * s, h / 2});
    bar->frame = RectF({c.first + 9 * s, c.second}, {w - 80 * s, h});
    // Puts the button's right edge on the strip's right edge; only its centre is set here, not its
    // size.
    cancelButton->setCentre({c.first, c.second + w / 2 - cancelButton->frame.size().width / 2});
}

void UiProgressPopup::drawSprites(Texture2dRenderer& renderer, void* pass) {
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const float w = frame.size().width, z = zIndex, s = widgets::density();
    const Sprite& circle = atlas.find("circle80");
    const Sprite& shadow = atlas.find("circle80shadow");
    renderer.setColor(withAlpha(palette.controlBackground, 0.98f * alpha));
    shapes::drawPillH(renderer, backgroundViewId, circle, c, false, w, 1.0f, z + 0.01f);
    renderer.setColor(withAlpha(palette.shadow, alpha));
    shapes::drawPillShadowH(renderer, backgroundViewId, shadow, c, false,
                            w + (shadow.width - circle.width / 2) / 2, 1.0f, z + 0.03f);
    UiViewGroup::drawSprites(renderer, pass);

    constexpr double kPi = std::numbers::pi;
    // One icon cycle runs g from 0 to 2.5 pi, about 1.96 seconds. The arrow fades in up to pi / 2,
    // stays opaque up to 3 pi / 2, fades out up to 2 pi and is hidden for the rest.
    const double g = std::fmod(4 * visibleTime, 2.5 * kPi);
    double a = 0;
    if (g < kPi / 2 || (g >= 3 * kPi / 2 && g < 2 * kPi))
        a = 0.5 - 0.5 * std::cos(2 * g);
    else if (g < 3 * kPi / 2)
        a = 1;
    const float h = c.second - w / 2 + cancelButton->frame.size().width / 2 + 4 * s;
    float m[16];
    // The arrow sinks from 7 to 1 density units above the centre as g goes from 0 to 2 pi; the
    // jump back to the top falls where it is transparent.
    spriteTransform(m, h, c.first - float(3 * std::cos(g / 2) + 4) * s, z);
    renderer.setColor(withAlpha(palette.foreground, float(a) * alpha));
    renderer.drawSpriteSdf(foregroundViewId, atlas.find("download_arrow"), m, {0, 0});
    spriteTransform(m, h, c.first + 9 * s, z);
    renderer.setColor(withAlpha(palette.foreground, alpha));
    renderer.drawSpriteSdf(foregroundViewId, atlas.find("download_underscore"), m, {0, 0});
}
