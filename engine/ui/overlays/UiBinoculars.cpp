/*
 * Holds the lens position and the direction under it, turning one into the other, and draws the
 * result. The pixel centre is the master value while dragging or animating. When the view turns,
 * `follow` instead derives the centre from the stored direction, then reads the direction back and
 * passes changes to the target source. `update` turns the direction and the source's answer into
 * texts, and `draw` lays out glyphs for texts whose run is empty. Pixel pairs are (vertical,
 * horizontal) with vertical growing downwards, while device points are x, y with y growing
 * upwards.
 */
#include "ui/overlays/UiBinoculars.h"

#include <cmath>
#include <numbers>

#include "core/EngineSettings.h"
#include "gfx/Matrix.h"
#include "ui/data/ThemePalette.h"
#include "ui/overlays/OverlayShapes.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/PointRenderer.h"
#include "ui/renderer/PrimitiveRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Brings an angle into (-pi, pi]. `remainder` can answer -pi itself, which is moved to +pi so that
// each direction has one value.
float wrapAngle(float angle) {
    angle = std::remainder(angle, 2 * kPi);
    return angle <= -kPi ? angle + 2 * kPi : angle;
}

Color faded(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

}  // namespace

bool invertMatrix4(const Matrix4& m, Matrix4& inv) {
    constexpr Matrix4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    inv = gfx::detail::inverse(m);
    // The cofactor inverse answers the identity for a zero determinant; a
    // tiny or non-finite one gives infinities or NaN instead.
    bool ok = m == kIdentity || inv != kIdentity;
    for (float v : inv)
        ok = ok && std::isfinite(v);
    if (!ok)
        inv = kIdentity;
    return ok;
}

// The centre starts in the middle of the surface, vertical coordinate first, hence height before
// width.
UiBinoculars::UiBinoculars(BinocularsTargetSource* source, float size, float width, float height)
    : source_(source), size_(size), width_(width), height_(height),
      centre_{height / 2, width / 2} {}

// The re-anchor flag makes the next `follow` accept the current view as its reference. Without it,
// a view that turned since the last `follow` would drag the reappearing lens away from its place
// on the screen.
void UiBinoculars::show() {
    reanchor_ = true;
    visible_ = true;
}

void UiBinoculars::hide() { visible_ = false; }

// The centre is kept in pixels and is not rescaled, so after a resize the same centre stands for
// another device point.
void UiBinoculars::setSurface(float width, float height) {
    width_ = width;
    height_ = height;
}

// On a 1000 × 500 surface the centre (125, 750) gives x = 1500 / 1000 - 1 = 0.5 and y = 1 - 250 /
// 500 = 0.5, right of and above the middle.
Vec2f UiBinoculars::deviceCentre() const noexcept {
    return {2 * centre_.second / width_ - 1, 1 - 2 * centre_.first / height_};
}

std::optional<Vec2f> UiBinoculars::directionAt(const BinocularsView& view,
                                               PointF position) const {
    // Here yn still grows downwards, so both projections below negate it. The cylindrical azimuth
    // is not wrapped and may leave the -pi to pi range; `placeAt` wraps the difference when it
    // goes the other way.
    const float xn = 2 * position.second / width_ - 1;
    const float yn = 2 * position.first / height_ - 1;
    if (view.cylindrical) {
        // The inverse of the cylindrical projection; the altitude returned is
        // above the horizon, the camera's is positive looking down.
        return Vec2f{xn * view.horizontalFov / 2 + view.azimuth,
                     (-yn * view.verticalFov / 2 - view.altitude) / view.cylinderFactor};
    }
    // With the eye at the origin, a point unprojected from any depth is itself a vector along the
    // line of sight, so one point at z = 1 is enough.
    Matrix4 inverse;
    if (!invertMatrix4(view.viewProjection, inverse))
        return std::nullopt;
    const float x = xn, y = -yn, z = 1, w = 1;
    const auto row = [&](int i) {
        return inverse[i] * x + inverse[4 + i] * y + inverse[8 + i] * z + inverse[12 + i] * w;
    };
    // A zero or non-finite w cannot be divided by, so there is no direction to report.
    const float pw = row(3);
    if (pw == 0 || !std::isfinite(pw))
        return std::nullopt;
    // Azimuth 0 looks along -Z and grows towards +X. The altitude is a right angle less the angle
    // from +Y: a level vector has Y = 0, giving pi/2 - pi/2 = 0.
    const float X = row(0) / pw, Y = row(1) / pw, Z = row(2) / pw;
    const Vec2f direction{std::atan2(X, -Z),
                          kPi / 2 - std::atan2(std::sqrt(X * X + Z * Z), Y)};
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y))
        return std::nullopt;
    return direction;
}

// The order matters: the lens is put back using the old direction before the direction is read
// again from the centre. Reading first would overwrite the direction that has to be kept. During a
// drag or a running move the centre wins, and the direction changes with the view instead.
void UiBinoculars::follow(const BinocularsView& view) {
    const Vec2f now{view.azimuth, view.altitude};
    if (reanchor_ || !hasReference_) {
        viewReference_ = now;
        reanchor_ = false;
        hasReference_ = true;
    } else if (!(now == viewReference_)) {
        // Keep pointing where the lens pointed: its stored direction, put
        // back on the screen under the new view.
        if (visible_ && alpha > 0 && !touching_ && !move_.isActive())
            placeAt(view, direction_.x, direction_.y);
        viewReference_ = now;
    }
    // This runs for a hidden lens too. Without an inverse the last direction stays, and the source
    // is told only when the value differs.
    const auto found = directionAt(view, centre_);
    if (found && !(*found == direction_)) {
        direction_ = *found;
        if (source_)
            source_->setTargetDirection(direction_.x, direction_.y);
    }
}

// The inverse of `directionAt`, so the two must change together, signs included.
void UiBinoculars::placeAt(const BinocularsView& view, float targetAzimuth,
                           float targetAltitude) {
    if (view.cylindrical) {
        // Wrapping takes the short way round: a target at 0.1 seen from 6.2 differs by -6.1, which
        // becomes about 0.18, slightly to the right instead of far off to the left.
        const float delta = wrapAngle(targetAzimuth - view.azimuth);
        const float yn = -(targetAltitude * view.cylinderFactor + view.altitude) * 2 /
                         view.verticalFov;
        centre_ = {(yn + 1) * height_ / 2, (delta * 2 / view.horizontalFov + 1) * width_ / 2};
        return;
    }
    // The direction becomes a point at a fixed distance. As the eye is at the origin, the distance
    // cancels in the division by w and does not affect the screen position.
    constexpr float kDistance = 5000;
    const float c = std::cos(targetAltitude);
    const float p[4] = {std::sin(targetAzimuth) * c * kDistance,
                        std::sin(targetAltitude) * kDistance,
                        -std::cos(targetAzimuth) * c * kDistance, 1};
    const Matrix4& m = view.viewProjection;
    float out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i] * p[3];
    // Written as a negated test so that a NaN w also leaves the lens where it is.
    if (!(out[3] > 0))
        return;  // behind the camera: the lens stays
    centre_ = {(1 - out[1] / out[3]) * height_ / 2, (1 + out[0] / out[3]) * width_ / 2};
}

// The target is relative to the centre at the time of the call. `update` advances the move, and
// does so only while the lens is visible.
void UiBinoculars::moveBy(PointF offset, float seconds) {
    move_.start(centre_, {centre_.first + offset.first, centre_.second + offset.second},
                seconds);
}

void UiBinoculars::touchDown(PointF position) {
    touching_ = true;
    lastTouch_ = position;
}

// Moves by the finger's step since the last event, so the lens does not jump to the finger when it
// is grabbed off centre. `touchDown` must come first to set the starting point.
void UiBinoculars::touchMove(PointF position) {
    centre_.first += position.first - lastTouch_.first;
    centre_.second += position.second - lastTouch_.second;
    lastTouch_ = position;
}

// The bounds are exclusive. With a size of 300 the margin is 200, so on a height of 1000 the
// vertical position must lie strictly between 200 and 800.
bool UiBinoculars::isInside(PointF point, float width, float height) const {
    const float margin = size_ / 1.5f;
    return margin < point.first && point.first < height - margin && margin < point.second &&
           point.second < width - margin;
}

// An emptied run is the signal for `draw` to lay the text out again; an unchanged text keeps its
// glyphs from frame to frame.
void UiBinoculars::setText(std::string& text, GlyphRun& glyphs, std::string value) {
    if (text == value)
        return;
    text = std::move(value);
    glyphs.clear();
}

void UiBinoculars::update(float seconds) {
    if (!visible_)
        return;
    if (move_.step(seconds))
        centre_ = move_.value();
    setText(azimuthText, glyphs_[0], overlayshapes::azimuthText(direction_.x));
    setText(altitudeText, glyphs_[1], overlayshapes::angleText(direction_.y));
    // Without a source or a found target both texts become empty, which also makes `draw` leave
    // out the lower plate and its arrows.
    const auto target = source_ ? source_->binocularTarget() : std::nullopt;
    setText(distanceText, glyphs_[2], target ? target->distanceText : std::string());
    setText(elevationText, glyphs_[3], target ? target->elevationText : std::string());
}

void UiBinoculars::draw(const OverlayCanvas& canvas) {
    if (!visible_)
        return;
    const float d = canvas.density;
    const Vec2f c = deviceCentre();

    // The lens area in the stencil buffer: everything magnified stays inside.
    if (canvas.primitives) {
        // The mask is written before the dots at the end of this method test against it.
        scratch_.clear();
        overlayshapes::appendCircleFan(scratch_, {c.x, c.y}, kPi / 16, d * 158 / canvas.height,
                                       canvas.aspect());
        gfx::setStencil(lensstencil::kWrite);
        canvas.primitives->drawPolygon(overlayview::kLensStencil, scratch_,
                                       *themePalette().members()[9], 1.0f);
    }

    // Two rings, each as 64 overlapping segments.
    if (canvas.lines) {
        // Device coordinates span two units, so a radius of 157 * d divided by the surface size is
        // 78.5 * d pixels on screen.
        const auto ring = [&](float radius, float z0, float z1, const Color& colour, float width) {
            std::vector<LineRenderer::Point3> points;
            // Each segment covers about 0.108 radians while the step is pi / 32, about 0.098, so
            // neighbours overlap and leave no gaps at the joints. Ending half a step early keeps
            // rounding in the running sum from adding a 65th segment.
            for (float t = 0; t < 2 * kPi - kPi / 64; t += kPi / 32) {
                const float u = t + 0.10799225f;
                points.push_back({c.x + radius * std::sin(t) / canvas.width,
                                  c.y + radius * std::cos(t) / canvas.height, z0});
                points.push_back({c.x + radius * std::sin(u) / canvas.width,
                                  c.y + radius * std::cos(u) / canvas.height, z1});
            }
            canvas.lines->draw(overlayview::kLensRing, points, colour, colour, width);
        };
        Color outer = *themePalette().members()[10];
        outer.a *= 0.5f * alpha;
        ring(157 * d, depth, depth, outer, 2 * d);
        ring(155.5f * d, depth, depth - 0.01f, faded(*themePalette().members()[0], alpha), 3 * d);
    }

    // Plates, crosshair and icons.
    const float ts = canvas.textScale;
    // Offsets are in points from the lens centre; a negative vertical one lies above it.
    const auto offset = [&](float vertical, float horizontal) {
        return PointF{centre_.first + vertical * d, centre_.second + horizontal * d};
    };
    if (canvas.lines) {
        Color plate = *themePalette().members()[8];
        plate.a *= 0.75f * alpha;
        // A plate is a single thick line. At density and text scale 1 a length of 130 gives h =
        // 20, ends 65 - 10 = 55 either side of the middle and a width of 28. The clamp keeps the
        // ends from crossing when the length is less than h.
        const auto pill = [&](PointF at, float length) {
            const float h = 20 * d * ts;
            const float half = std::max(0.0f, length / 2 - h / 2);
            const auto device = [&](float horizontal) {
                return LineRenderer::Point3{2 * horizontal / canvas.width - 1,
                                            1 - 2 * at.first / canvas.height, depth + 0.01f};
            };
            canvas.lines->draw(overlayview::kLensRing,
                               {device(at.second - half), device(at.second + half)}, plate,
                               plate, h * 1.4f);
        };
        pill(offset(-44, 0), 130 * d * ts);
        if (!distanceText.empty())
            pill(offset(40, 0), 140 * d * ts);
    }
    if (canvas.sprites) {
        const auto& atlas = *canvas.sprites->sprites();
        canvas.sprites->setColor(faded({0.0f, 0.7568628f, 0.9647059f, 1}, alpha));
        if (const Sprite* crosshair = overlaySprite(atlas, "crosshair", "cross"))
            canvas.sprites->drawSprite(overlayview::kLensRing, *crosshair,
                                       spriteTransform(centre_, depth + 0.02f).data(), {0, 0});
        canvas.sprites->setColor(faded(*themePalette().members()[0], alpha));
        const auto icon = [&](const char* name, PointF at, float rotation) {
            if (const Sprite* frame = overlaySprite(atlas, name, "angle"))
                canvas.sprites->drawSpriteSdf(overlayview::kLensRing, *frame,
                                              spriteTransform(at, depth, rotation).data(), {0, 0});
        };
        icon("doublearrow", offset(-44, -44), 0);
        icon("doublearrow", offset(-44, 12), kPi / 2);
        if (!distanceText.empty()) {
            icon("singlearrow", offset(40, -50), 0);
            icon("singlearrow", offset(40, 6), -kPi / 2);
        }
    }
    if (canvas.text && canvas.labels) {
        const float fontSize = (EngineSettings::fontSize.get() == 2 ? 14.0f : 12.0f) * ts;
        const Color ink = faded(*themePalette().members()[0], alpha);
        // Texts, positions and `glyphs_` share one index order, the same that `update` uses when
        // it passes runs to `setText`.
        const std::array<const std::string*, 4> texts{&azimuthText, &altitudeText, &distanceText,
                                                      &elevationText};
        const std::array<PointF, 4> at{offset(-44, -35), offset(-44, 20), offset(40, -42),
                                       offset(40, 12)};
        // Must come before any run is drawn, since runs from an earlier upload point into a table
        // that is gone.
        if (glyphStamp_ != GlyphRunStamp::of(*canvas.labels)) {
            for (GlyphRun& run : glyphs_)
                run.clear();
            glyphStamp_ = GlyphRunStamp::of(*canvas.labels);
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i]->empty())
                continue;
            if (glyphs_[i].empty())
                canvas.labels->glyphsForText(*texts[i], glyphs_[i]);
            canvas.text->drawText(overlayview::kLensRing, at[i], glyphs_[i], 0, ink,
                                  {1, 1, 1, 0}, false, fontSize, depth);
        }
    }

    // Points of interest under the lens, inside the circle only.
    if (canvas.points && source_) {
        // Candidates arrive already magnified and in device coordinates, so they are drawn as they
        // are.
        std::vector<PointRenderer::Point3> dots;
        for (const auto& p : source_->binocularCandidates())
            dots.push_back({p[0], p[1], 0.57f});
        if (!dots.empty()) {
            gfx::setStencil(lensstencil::kTest);
            canvas.points->drawPoints(overlayview::kLensRing, dots, 0, kDotColor, 10);
        }
        if (const auto best = source_->binocularBest()) {
            // Set again for this draw, because bgfx drops the draw state after each submit.
            gfx::setStencil(lensstencil::kTest);
            canvas.points->drawPoint(overlayview::kLensRing, {(*best)[0], (*best)[1], 0.56f}, 0,
                                     kDotColor, 16);
        }
    }
}
