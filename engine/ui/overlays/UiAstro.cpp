/*
 * Draws the sun's and moon's paths, discs and rise and set labels over the panorama, with a
 * second, larger copy inside the binoculars lens. Each frame, update projects the astronomy data
 * into device points and stores them with the visibility flags; draw then reads that stored state,
 * so update has to run first. Label text is laid out lazily: an empty glyph run means it must be
 * built again. Over the camera picture, paths and discs are additionally limited to the time
 * between the rise and set events.
 */
#include "ui/overlays/UiAstro.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/TextSizes.h"
#include "astro/AstroManager.h"
#include "astro/JulianDateFormat.h"
#include "core/EngineSettings.h"
#include "ui/data/ThemePalette.h"
#include "ui/overlays/OverlayProjection.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/PrimitiveRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr double kLowestAltitude = -0.7853981633974483;  // -45°: no disc, no path below
constexpr float kDiscDegrees = 0.010471975511965976f;    // 0.6° in radians
constexpr float kDiscFovLimit = 0.5235988f;              // 30°
constexpr float kCameraDepth = 0.55f;
constexpr Color kHalo{1, 1, 1, 0};

/// Whether a direction lies within the view's azimuth window (single
/// precision, as the path is stored) and not below -45°.
bool insideWindow(double azimuth, double altitude, float viewAzimuth, float horizontalFov) {
    // The azimuth distance is folded across north: a view at 350° and a body at 10° differ by
    // 340°, which becomes 20°. The limit is the whole field of view to each side, not half of it,
    // so the window reaches beyond the visible edges. Both azimuths must lie within one turn of
    // each other.
    if (altitude < kLowestAltitude)
        return false;
    float d = std::fabs(viewAzimuth - static_cast<float>(azimuth));
    if (d > kPi)
        d = 2 * kPi - d;
    return d < horizontalFov;
}

bool project(const OverlayProjection& projection, double azimuth, double altitude, float depth,
             UiAstro::Point3& out) {
    // On failure the output keeps its previous value, so callers rely on the return value before
    // using a fresh point.
    Vec3f point;
    if (!projection.projectDirection({static_cast<float>(azimuth), static_cast<float>(altitude)},
                                     point, depth))
        return false;
    out = {point.x, point.y, point.z};
    return true;
}

Color faded(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

float labelFontSize() {
    return bodyTextSize(static_cast<long>(EngineSettings::fontSize.get()));
}

}  // namespace

// References to one body's members, bundled so that updateBody serves sun and moon alike and
// writes straight into the right fields. It is meant to live for a single call; only the current
// position is held as a copy.
struct UiAstro::Body {
    const Ecliptic& ecliptic;
    AziAltJd now;
    EventLabel& rise;
    EventLabel& set;
    std::vector<Point3>& path;
    std::vector<Point3>& lensPath;
    bool& shown;
    Point3& point;
    Point3& lensPoint;
};

// Labels come in pairs, rise then set: 0 and 1 belong to the sun, 2 and 3 to the moon. The kind
// decides which way the arrow is turned, and the body selects the colour and the show flag. update
// passes the labels by these fixed indices, so the order must stay the same in both places.
UiAstro::UiAstro() {
    labels[0].kind = 0;
    labels[1].kind = 2;
    labels[2].kind = 0;
    labels[3].kind = 2;
    labels[2].body = labels[3].body = 1;
}

float UiAstro::discRadius(float horizontalFov, float aspect) {
    // The result is a vertical device radius; the shape functions divide it by aspect for the
    // horizontal one. At a 30° view the horizontal radius is 0.6 / 30 = 0.02 of a width of 2,
    // which makes the disc 0.6° across. A 10° view gives 0.06, while views wider than 30° keep
    // 0.02 so that the disc doesn't shrink further.
    return kDiscDegrees / std::min(horizontalFov, kDiscFovLimit) * aspect;
}

void UiAstro::update(const AstroManager& astro, const Frame& frame) {
    // Cleared before the early return and before the bodies are handled, because updateBody sets a
    // flag only for a body inside the window. A frame without a main projection therefore shows no
    // disc.
    sunShown = moonShown = false;
    cameraMode = frame.cameraShown;
    binoculars = frame.lens != nullptr;
    showSun_ = frame.showSun;
    showMoon_ = frame.showMoon;
    aspect_ = frame.aspect;
    radius = discRadius(frame.horizontalFov, frame.aspect);
    const MoonPhase phase = astro.moonPhase();
    moonFraction = static_cast<float>(phase.illuminated);
    moonLimbAngle = static_cast<float>(phase.brightLimbFromZenith * std::numbers::pi / 180.0);
    if (!frame.main)
        return;
    const float baseDepth = cameraMode ? kCameraDepth : depth;
    // Offset in days, ready to be added to Julian days.
    const double zone = astro.utcOffset() / 24.0;
    if (frame.showSun)
        updateBody({astro.sunPath(), astro.sun(), labels[0], labels[1], sunPath, sunLensPath,
                    sunShown, sunPoint, sunLensPoint},
                   frame, zone, baseDepth);
    if (frame.showMoon)
        updateBody({astro.moonPath(), astro.moon(), labels[2], labels[3], moonPath, moonLensPath,
                    moonShown, moonPoint, moonLensPoint},
                   frame, zone, baseDepth);
}

void UiAstro::updateLabel(EventLabel& label, const Ecliptic::Event& event, const Frame& frame,
                          double zone, float baseDepth) {
    // View mode 2 and an event that wasn't found both hide the label, and its cached text is left
    // alone.
    if (frame.viewMode == 2 || !event.valid) {
        label.shown = false;
        return;
    }
    label.shown = project(*frame.main, event.point.azimuth, event.point.altitude, baseDepth,
                          label.point);
    if (frame.lens)
        project(*frame.lens, event.point.azimuth, event.point.altitude, baseDepth,
                label.lensPoint);
    const double time = event.point.julianDay + zone;
    const double date = event.searchJulianDay + zone;
    // Times are compared after the zone shift, so a changed offset also renews the text. Clearing
    // the run is the signal to prepareText; an unchanged event keeps its layout from frame to
    // frame.
    if (time != label.time || date != label.date) {
        label.time = time;
        label.date = date;
        label.glyphs.clear();
    }
}

void UiAstro::updateBody(const Body& body, const Frame& frame, double zone, float baseDepth) {
    // One consistent copy of what the worker published: the path, then its
    // events, each under the path's lock.
    const std::vector<AziAltJd> path = body.ecliptic.points();
    const Ecliptic::Event rise = body.ecliptic.rise();
    const Ecliptic::Event set = body.ecliptic.set();
    updateLabel(body.rise, rise, frame, zone, baseDepth);
    updateLabel(body.set, set, frame, zone, baseDepth);
    buildPathSegments(*frame.main, path, rise, set, body.path, frame.azimuth, frame.horizontalFov,
                      baseDepth);
    if (frame.lens)
        buildPathSegments(*frame.lens, path, rise, set, body.lensPath, frame.azimuth,
                          frame.horizontalFov, baseDepth);
    // Outside the window nothing is projected and the flag stays false from update.
    if (insideWindow(body.now.azimuth, body.now.altitude, frame.azimuth, frame.horizontalFov)) {
        body.shown = project(*frame.main, body.now.azimuth, body.now.altitude, baseDepth,
                             body.point);
        if (frame.lens)
            project(*frame.lens, body.now.azimuth, body.now.altitude, baseDepth, body.lensPoint);
    }
    if (cameraMode && body.shown) {
        // Over the camera picture the body is behind the real terrain outside
        // its rise and set.
        const double lo = std::min(rise.point.julianDay, set.point.julianDay);
        const double hi = std::max(rise.point.julianDay, set.point.julianDay);
        body.shown = lo < body.now.julianDay && body.now.julianDay < hi;
    }
}

void UiAstro::buildPathSegments(const OverlayProjection& projection,
                                const std::vector<AziAltJd>& path, const Ecliptic::Event& rise,
                                const Ecliptic::Event& set, std::vector<Point3>& segments,
                                float azimuth, float horizontalFov, float depth) const {
    const int n = static_cast<int>(path.size());
    // This check comes before the clear, so a path with fewer than two points leaves the previous
    // segments in place.
    if (n < 2)
        return;
    segments.clear();
    const double lo = std::min(rise.point.julianDay, set.point.julianDay);
    const double hi = std::max(rise.point.julianDay, set.point.julianDay);
    for (int i = 0; i + 1 < n; ++i) {
        const AziAltJd& a = path[i];
        const AziAltJd& b = path[i + 1];
        // A segment is skipped only when both ends are outside, which keeps those that cross the
        // window's edge.
        if (!insideWindow(a.azimuth, a.altitude, azimuth, horizontalFov) &&
            !insideWindow(b.azimuth, b.altitude, azimuth, horizontalFov))
            continue;
        Point3 pa, pb;
        // Both ends must project; a segment with one end behind a perspective camera is dropped
        // whole rather than clipped.
        if (!project(projection, a.azimuth, a.altitude, depth, pa) ||
            !project(projection, b.azimuth, b.altitude, depth, pb))
            continue;
        // Points are stored in pairs, two per segment, so a skipped segment leaves a gap instead
        // of joining its neighbours.
        if (!cameraMode) {
            segments.push_back(pa);
            segments.push_back(pb);
            continue;
        }
        // Over the camera picture the path is cut at the rise and set found
        // against the terrain.
        const bool aIn = a.julianDay >= lo && a.julianDay <= hi;
        const bool bIn = b.julianDay >= lo && b.julianDay <= hi;
        if (aIn && bIn) {
            segments.push_back(pa);
            segments.push_back(pb);
        } else if (aIn || bIn) {
            // Exactly one end lies inside, so the two days differ and the division is defined.
            // With a at 10.0, b at 10.2 and lo at 10.05, b is inside, t is 0.25, and the stored
            // piece runs from the cut to b. If a is the inside end, the cut is at hi and the piece
            // runs from a to it.
            const double edge = bIn ? lo : hi;
            const float t = static_cast<float>((edge - a.julianDay) / (b.julianDay - a.julianDay));
            const AziAltJd c = interpolatePathPoint(a, b, t);
            Point3 pc;
            if (!project(projection, c.azimuth, c.altitude, depth, pc))
                continue;
            segments.push_back(bIn ? pc : pa);
            segments.push_back(bIn ? pb : pc);
        }
    }
}

std::string UiAstro::eventText(const EventLabel& label) {
    return formatEventTime(label.time, label.date);
}

// Emptying the runs also forces a new measurement, because prepareText measures only the runs it
// builds. A changed font size needs this, since the stored text width belongs to the size used at
// that time.
void UiAstro::invalidateGlyphs() {
    for (EventLabel& label : labels)
        label.glyphs.clear();
}

// The body's switch is tested as well because update doesn't touch the labels of a body that is
// switched off, and their shown flags keep old values.
bool UiAstro::labelActive(const EventLabel& label) const {
    return label.shown && (label.body == 0 ? showSun_ : showMoon_);
}

void UiAstro::draw(const OverlayCanvas& canvas) {
    const float fontSize = labelFontSize();
    // Must come before drawLabels, which takes the glyph runs and widths from the labels and sizes
    // the text plates with them.
    prepareText(canvas, fontSize);
    drawPaths(canvas);
    drawDiscs(canvas);
    drawLabels(canvas, fontSize);
}

void UiAstro::prepareText(const OverlayCanvas& canvas, float fontSize) {
    if (!canvas.labels)
        return;
    // Glyph runs are valid only for the label texture state they were built from. When the stamp
    // differs, all four are discarded before any is reused.
    if (glyphStamp_ != GlyphRunStamp::of(*canvas.labels)) {
        invalidateGlyphs();
        glyphStamp_ = GlyphRunStamp::of(*canvas.labels);
    }
    // Inactive labels are passed over, so their text is built when they first become visible.
    for (EventLabel& label : labels) {
        if (!labelActive(label) || !label.glyphs.empty())
            continue;
        canvas.labels->glyphsForText(eventText(label), label.glyphs);
        const auto measure = canvas.labels->measureText(label.glyphs, false, fontSize);
        label.textWidth = measure.width;
        label.textHeight = fontSize;
    }
}

void UiAstro::drawPaths(const OverlayCanvas& canvas) {
    if (!canvas.lines)
        return;
    const float width = 1.75f * canvas.density * canvas.textScale;
    const auto drawBody = [&](const Color& colour, const std::vector<Point3>& path,
                              const std::vector<Point3>& lensPath) {
        const Color c = faded(colour, alpha);
        // The second line colour lies halfway between the body's colour and white: a channel of
        // 0.4 becomes 0.7. Its opacity is the overlay's alpha alone, whereas the first colour
        // multiplies its own alpha by it.
        const Color light{0.5f + 0.5f * colour.r, 0.5f + 0.5f * colour.g,
                          0.5f + 0.5f * colour.b, alpha};
        canvas.lines->draw(overlayview::kComposite, path, c, light, width);
        if (binoculars) {
            // Limits the following draw to pixels the lens has marked with 1. The test is set
            // again directly before each lens draw, and new lens drawing has to do the same.
            gfx::setStencil(lensstencil::kTest);
            canvas.lines->draw(overlayview::kLens, lensPath, c, light, width * 1.5f);
        }
    };
    if (showMoon_)
        drawBody(kMoonColor, moonPath, moonLensPath);
    if (showSun_)
        drawBody(kSunColor, sunPath, sunLensPath);
}

void UiAstro::drawDiscs(const OverlayCanvas& canvas) {
    if (!canvas.primitives)
        return;
    const float base = cameraMode ? kCameraDepth : depth;
    Color dark = *themePalette().members()[12];  // the moon's unlit disc, not faded
    dark.a *= 0.8f;
    const auto moon = [&](const Point3& at, float r, gfx::ViewId view, bool lens) {
        // The buffer is shared by all disc figures and the shape functions append, so it is
        // emptied before each one.
        scratch_.clear();
        overlayshapes::appendCircleFan(scratch_, {at[0], at[1]}, kPi / 16, r, aspect_);
        if (lens)
            gfx::setStencil(lensstencil::kTest);
        // Smaller depth is nearer: the unlit disc is 0.02 and the lit part 0.03 in front of the
        // base, while the sun is only 0.01 in front. The lit part thus covers the dark disc, and
        // the moon covers the sun when they overlap. Keep this order when changing an offset.
        canvas.primitives->drawPolygon(view, scratch_, dark, base - 0.02f);
        scratch_.clear();
        // The illuminated fraction 0..1 is stretched to the terminator range -1..1, so 0.5 gives
        // 0, a half disc. Unturned, the strip's lit limb points right; the added quarter turn
        // makes a limb angle of 0 point up, and larger angles turn it counter-clockwise.
        overlayshapes::appendMoonPhaseStrip(scratch_, {at[0], at[1]}, kPi / 16, r,
                                            2 * moonFraction - 1, moonLimbAngle + kPi / 2,
                                            aspect_);
        if (lens)
            gfx::setStencil(lensstencil::kTest);
        canvas.primitives->drawStrip(view, scratch_, faded(kMoonColor, alpha), base - 0.03f);
    };
    if (moonShown) {
        moon(moonPoint, radius, overlayview::kComposite, false);
        if (binoculars)
            moon(moonLensPoint, 1.5f * radius, overlayview::kLens, true);
    }
    if (sunShown) {
        // The camera value is kCameraDepth less the same 0.01 that is used without the camera.
        const float z = cameraMode ? 0.54f : depth - 0.01f;
        const auto sun = [&](const Point3& at, float r, gfx::ViewId view, bool lens) {
            scratch_.clear();
            overlayshapes::appendCircleFan(scratch_, {at[0], at[1]}, kPi / 16, r, aspect_);
            if (lens)
                gfx::setStencil(lensstencil::kTest);
            canvas.primitives->drawPolygon(view, scratch_, faded(kSunColor, alpha), z);
        };
        sun(sunPoint, radius, overlayview::kComposite, false);
        if (binoculars)
            sun(sunLensPoint, 1.5f * radius, overlayview::kLens, true);
    }
}

void UiAstro::drawLabels(const OverlayCanvas& canvas, float fontSize) {
    const float d = canvas.density;
    Color plate = themePalette().labelOutline;
    plate.a *= 0.95f * alpha;
    for (const EventLabel& label : labels) {
        if (!labelActive(label))
            continue;
        const Color colour = faded(label.body == 0 ? kSunColor : kMoonColor, alpha);
        const auto one = [&](const Point3& at, gfx::ViewId first, gfx::ViewId second,
                             gfx::ViewId textView, bool lens) {
            // The first coordinate is vertical and grows downwards, so subtracting moves the arrow
            // 14 and the text 36 density-scaled pixels above the event's point.
            PointF arrow = canvas.pixel(at[0], at[1]);
            arrow.first -= 14 * d;
            PointF textAt = canvas.pixel(at[0], at[1]);
            textAt.first -= 36 * d;
            if (canvas.sprites) {
                const auto& atlas = *canvas.sprites->sprites();
                const Sprite& circle = atlas.find("circle80");
                // The plates grow with the text: font size 29 at density 2 and text scale 1 gives
                // 72 pixels. The arrow's plate scales the circle evenly to that height, and a
                // sprite without height falls back to scale 1 instead of dividing by zero.
                const float plateHeight = canvas.textScale * d * fontSize * 36.0f / 29.0f;
                const float scale = circle.height > 0 ? plateHeight / circle.height : 1.0f;
                canvas.sprites->setColor(plate);
                if (lens)
                    gfx::setStencil(lensstencil::kTest);
                canvas.sprites->drawSprite(second, circle,
                                           spriteTransform(arrow, depth + 0.01f, 0, scale, scale)
                                               .data(),
                                           {0, 0});
                if (label.textWidth > 0) {
                    // The same circle is stretched sideways to form the text's plate. The stored
                    // width was measured without the text scale, so it is applied here. The lower
                    // bound of 1 in the division below protects against a sprite of zero width.
                    const float length =
                        label.textWidth * canvas.textScale + 0.707f * circle.width * scale;
                    if (lens)
                        gfx::setStencil(lensstencil::kTest);
                    canvas.sprites->drawSprite(
                        second, circle,
                        spriteTransform(textAt, depth + 0.01f, 0,
                                        length / std::max(circle.width, 1.0f), scale)
                            .data(),
                        {0, 0});
                }
                canvas.sprites->setColor(colour);
                if (lens)
                    gfx::setStencil(lensstencil::kTest);
                // A rise turns the sprite a quarter turn counter-clockwise, a set a quarter turn
                // clockwise. If neither frame exists, the arrow is left out and the text is still
                // drawn.
                if (const Sprite* frame = overlaySprite(atlas, "arrow", "angle"))
                    canvas.sprites->drawSpriteSdf(
                        first, *frame,
                        spriteTransform(arrow, 0.5f, label.kind == 0 ? -kPi / 2 : kPi / 2).data(),
                        {0, 0});
            }
            if (canvas.text && !label.glyphs.empty()) {
                if (lens)
                    gfx::setStencil(lensstencil::kTest);
                canvas.text->drawText(textView, textAt, label.glyphs, 1, colour, kHalo, false,
                                      fontSize, cameraMode ? kCameraDepth : depth);
            }
        };
        // On the panorama, plates, arrow and text go to separate views. The lens copy puts all of
        // them into the lens view, where the stencil test confines them to the circle.
        one(label.point, overlayview::kWidgetFirst, overlayview::kWidgetSecond,
            overlayview::kText, false);
        if (binoculars)
            one(label.lensPoint, overlayview::kLens, overlayview::kLens, overlayview::kLens, true);
    }
}
