/*
 * Turns view angles pushed in by the caller into two gauges, a compass and a tilt bar. For the
 * compass, setDirection stores the angles, prepares both texts and starts the fades, update steps
 * the fades and picks the text, and draw reads the result. Without update the fades stand still.
 * The tilt bar has no clock: draw asks marker for fresh pixel positions each time. Points are
 * (vertical, horizontal) pixels, vertical growing downwards.
 */
#include "ui/overlays/UiCompass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/data/ThemePalette.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/PrimitiveRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kMinimumSector = 0.13962634f;  // 8°
constexpr float kTextSize = 12;

Color faded(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

// The index is a position in the theme's member list and is not range-checked, so reordering that
// list changes the colours drawn here.
const Color& palette(int index) { return *themePalette().members()[index]; }

}  // namespace

void CompassFade::restart(float from, float to, float duration, float delay) {
    animation_.start(from, to, duration, delay);
}

void UiCompass::setDirection(float azimuth, float fieldOfView, float correction) {
    azimuth_ = azimuth;
    // Only the sector uses this capped value. The change test and the text below take the raw
    // angle, so 2.0 rad draws a 90° sector but is written out in full.
    fieldOfView_ = std::min(fieldOfView, kPi / 2);
    if (correction != correction_) {
        const float target = std::fabs(correction) > kDotThreshold ? 1.0f : 0.0f;
        // Compared with the fade's target, not its present value, so a correction that changes
        // every frame on one side of the threshold does not keep resetting the half-second clock.
        if (dot_.to() != target)
            dot_.restart(dot_.value(), target, 0.5f, 0);
        correction_ = correction;
    }

    if (fieldOfView != lastFieldOfView_) {
        lastFieldOfView_ = fieldOfView;
        fieldOfViewText_ = overlayshapes::wholeDegreesText(fieldOfView, "Δ\u2006");
        // -1 means no azimuth has been seen yet, so the first call does not announce the field of
        // view. Each later change begins the two-second hold afresh.
        if (lastAzimuth_ != -1)
            textFade_.restart(1, 0, 0.2f, 2.0f);
        if (azimuth == lastAzimuth_)
            return;
    }
    if (azimuth != lastAzimuth_) {
        lastAzimuth_ = azimuth;
        azimuthText_ = overlayshapes::wholeDegreesText(azimuth);
    }
    chooseText();
}

void UiCompass::chooseText() {
    // The fade is a three-way switch here, not an opacity: exactly 1 shows the field of view,
    // exactly 0 the azimuth, and anything between gives an empty text, which draw skips. The 0.2 s
    // fade is therefore a blank gap.
    const float v = textFade_.value();
    text_ = v == 0 ? azimuthText_ : (v == 1 ? fieldOfViewText_ : std::string());
}

void UiCompass::update(float seconds) {
    dot_.step(seconds);
    textFade_.step(seconds);
    chooseText();
}

float UiCompass::sectorWidth() const noexcept { return std::max(fieldOfView_, kMinimumSector); }

void UiCompass::draw(const OverlayCanvas& canvas, PointF centre, float diameter, float side,
                     float textBaseline) {
    float radius = diameter / 2;
    if (canvas.sprites) {
        const auto& atlas = *canvas.sprites->sprites();
        const Sprite& circle = atlas.find("circle80");
        const float scale = shapes::discScale(circle, side);
        if (circle.width > 0)
            radius = scale * circle.width / 2;
        Color background = palette(10);
        background.a *= 0.95f * alpha;
        canvas.sprites->setColor(background);
        canvas.sprites->drawSprite(overlayview::kWidgetSecond, circle,
                                   spriteTransform(centre, depth + 0.01f, 0, scale, scale).data(),
                                   {0, 0});
        const Color rose = faded(palette(0), alpha);
        canvas.sprites->setColor(rose);
        if (const Sprite* compass = overlaySprite(atlas, "compass"))
            canvas.sprites->drawSpriteSdf(overlayview::kWidgetFirst, *compass,
                                          spriteTransform(centre, depth).data(), {0, 0});
        const Sprite* dotFrame = overlaySprite(atlas, "correctiondot", "circle8");
        if (dot_.value() > 0 && dotFrame) {
            const Sprite& dot = *dotFrame;
            // Pulls the dot in by half its width so that its outer edge meets the rim: radius 40
            // and width 8 give 36. Below, angle 0 is straight up and π/2 is to the right.
            const float r = radius - dot.width / 2;
            Color colour = rose;
            colour.a *= dot_.value();
            canvas.sprites->setColor(colour);
            const PointF at{centre.first - r * std::cos(correction_),
                            centre.second + r * std::sin(correction_)};
            canvas.sprites->drawSpriteSdf(overlayview::kWidgetFirst, dot,
                                          spriteTransform(at, depth - 0.01f).data(), {0, 0});
        }
        if (compassActive_) {
            canvas.sprites->setColor(faded(palette(21), alpha));
            canvas.sprites->drawSprite(overlayview::kWidgetFirst, atlas.find("circle16"),
                                       spriteTransform(centre, depth - 0.01f).data(), {0, 0});
        }
    }
    if (canvas.primitives) {
        scratch_.clear();
        // Pixels become device coordinates from -1 to 1 with up positive. Lengths scale by 2 /
        // height, so a radius of 40 on an 800-pixel canvas becomes 0.1.
        const overlayshapes::Point2 device{2 * centre.second / canvas.width - 1,
                                           1 - 2 * centre.first / canvas.height};
        overlayshapes::appendSectorFan(scratch_, device, kPi / 16, radius * 2 / canvas.height,
                                       azimuth_, sectorWidth(), canvas.aspect());
        Color sector = palette(21);
        sector.a *= 0.7f;
        canvas.primitives->drawPolygon(overlayview::kWidgetFirst, scratch_, sector,
                                       primitiveDepth(depth - 0.02f));
    }
    if (canvas.text && canvas.labels && !text_.empty()) {
        if (glyphText_ != text_ || glyphs_.empty() ||
            glyphStamp_ != GlyphRunStamp::of(*canvas.labels)) {
            glyphs_.clear();
            canvas.labels->glyphsForText(text_, glyphs_);
            glyphText_ = text_;
            glyphStamp_ = GlyphRunStamp::of(*canvas.labels);
        }
        // The renderer centres a line on its point, the baseline half a line
        // below it: the digits end on the baseline, above what stands under the compass.
        const float half = 0.5f * canvas.labels->lineHeight() * kTextSize /
                           std::max(canvas.labels->atlasFontSize(), 1.0f);
        canvas.text->drawText(overlayview::kText, {textBaseline - half, centre.second}, glyphs_, 1,
                              faded(palette(0), alpha), faded(palette(8), alpha), false,
                              kTextSize, depth);
    }
}

// Clamps the marker's two ends separately, so it shortens against an end of the track instead of
// leaving it. With c 300, h 100, s 6, field of view 1 and no tilt, the ends are 296 and 304 and
// the length is 6 + 8 = 14; at a tilt of 1 both ends clamp to 344 and the length falls to 6. Needs
// h >= 2 * s, since std::clamp requires lo <= hi.
UiHorizon::Marker UiHorizon::marker(float c, float h, float s) const {
    const float p = c + 100 * altitude_;  // 100 px per radian; down for a positive tilt
    const float half = (s + 2 / fieldOfView_) / 2;
    const float lo = c - h / 2 + s;
    const float hi = c + h / 2 - s;
    const float v = std::clamp(p - half, lo, hi);
    const float u = std::clamp(p + half, lo, hi);
    const float m = s + (u - v);
    return {h - s, v + m / 4, m};
}

void UiHorizon::draw(const OverlayCanvas& canvas, PointF centre, float width, float height) {
    if (!canvas.lines)
        return;
    float s = width;
    if (canvas.sprites) {
        const Sprite& frame = canvas.sprites->sprites()->find("circle12");
        if (frame.height > 0)
            s = frame.height;
    }
    const Marker m = marker(centre.first, height, s);
    const auto device = [&](float vertical) {
        return LineRenderer::Point3{2 * centre.second / canvas.width - 1,
                                    1 - 2 * vertical / canvas.height, depth};
    };
    const auto pill = [&](float middle, float length, const Color& colour, gfx::ViewId view) {
        // The end points are drawn in by half the line width s on each side: length 14 with s 6
        // puts them 4 pixels from the middle. A length of s or less collapses to one point.
        const float half = std::max(0.0f, (length - s) / 2);
        canvas.lines->draw(view, {device(middle - half), device(middle + half)}, colour, colour,
                           s);
    };
    Color track = palette(11);
    track.a *= alpha * 0.95f;
    pill(centre.first, m.trackLength, track, overlayview::kWidgetSecond);
    pill(m.centre, m.length, Color::grey(0.55f, alpha * 0.95f), overlayview::kWidgetFirst);
}
