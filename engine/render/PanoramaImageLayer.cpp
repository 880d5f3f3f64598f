/*
 * Places a photo over the panorama and steers the camera so that both look the same way. The layer
 * keeps the photo's direction, field of view and zoom, while the window's centre and scale live in
 * the camera. Setters either write at once or, given a duration, start an animation that
 * updateAnimations() advances. alignCameraToImage() reads the zoom scale from applyZoom() and the
 * angle from updateDisplayFieldOfView(), so both must be up to date before it runs.
 */
#include "render/PanoramaImageLayer.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <spdlog/spdlog.h>

#include "core/Display.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "gfx/Matrix.h"
#include "render/PanoramaCamera.h"
#include "render/Renderer.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
/// The camera's reference field of view of the window drag (22.5°).
constexpr float kReferenceFieldOfView = 0.3926991f;

bool isPortrait(const Display& display) { return display.width < display.height; }

/// The window part of the image projections: the first two columns scaled by
/// `scale`, the translation set.
Matrix4 windowMatrix(float scale, float translateX, float translateY) {
    // Only x and y are affected; depth and w pass through as the projection made them.
    Matrix4 w = gfx::detail::kIdentity;
    w[0] = scale;
    w[5] = scale;
    w[12] = translateX;
    w[13] = translateY;
    return w;
}

}  // namespace

PanoramaImageLayer::PanoramaImageLayer(Renderer& renderer) : renderer_(renderer) {}

void PanoramaImageLayer::showImage(int32_t orientation, Vec2f size) {
    // Written as a negation so that NaN sides are refused too. Accepted sizes are positive, which
    // keeps the aspect divisions elsewhere in the layer away from zero.
    if (!(size.x > 0.0f && size.y > 0.0f)) {
        return;
    }
    // Zoom and centre start afresh, but the image angles and photo field of view keep their
    // earlier values until they are set.
    zoom_ = 1.0f;
    renderer_.camera().setCenterOffset({0.0f, 0.0f});
    orientation_ = orientation;
    imageWidth_ = size.x;
    imageHeight_ = size.y;
    std::ostringstream sizeText;
    sizeText << size.x << "/" << size.y;
    const char* name = imageOrientationName(orientation);
    // The orientation name can be null, hence the empty fallback for the log.
    spdlog::debug("show image: {} {}", sizeText.str(), name ? name : "");
    imageShown_ = true;
}

void PanoramaImageLayer::hideImage() {
    imageShown_ = false;
    renderer_.requestRedraw();
}

PanoramaImageLayer::Fit PanoramaImageLayer::imageFit() const {
    // Uses the sides as displayed. A 4000 × 3000 photo that swaps sides counts as 3000 × 4000,
    // aspect 0.75; on a portrait display of ratio 0.5 the fit is 0.5 / 0.75, about 0.67.
    const bool swap = orientationSwapsSides(orientation_);
    const float w = swap ? imageHeight_ : imageWidth_;
    const float h = swap ? imageWidth_ : imageHeight_;
    const float aspect = w / h;
    const Display& display = currentDisplay();
    const float ratio = display.ratio;
    const float fit = isPortrait(display) ? ratio / aspect : aspect / ratio;
    return {fit, aspect, ratio / aspect};
}

bool PanoramaImageLayer::isImagePortrait() const {
    // True for a wide photo that is turned or a tall one that is not. A square photo counts as
    // wide here, so it is portrait only when its sides swap.
    return orientationSwapsSides(orientation_) == (imageWidth_ >= imageHeight_);
}

void PanoramaImageLayer::applyZoom(float zoom) {
    // With zoom 0.5 and fit 0.75, x is 2, so the scales are c = 0.5 and fitted = 0.375. With zoom
    // 1 and fit 1.25, x is 1.25, giving 0.8 and 1. Since x is at least the fit, `fitted` stays at
    // or below 1.
    const float x = std::max(1.0f / zoom, fitScale_);
    const float c = x < 1.0f ? 1.0f : 1.0f / x;
    const float fitted = fitScale_ / x;
    // The fitted value goes to y on a portrait display and to x otherwise.
    renderer_.camera().setZoomScale(isPortrait(currentDisplay()) ? Vec2f(c, fitted)
                                                                   : Vec2f(fitted, c));
}

void PanoramaImageLayer::updateDisplayFieldOfView() {
    const Display& display = currentDisplay();
    float a = photoFieldOfView_;
    if (imageWidth_ < imageHeight_) {
        // Brings the ratio to 1 or more whichever way the display is held. For a 3000 × 4000 photo
        // and k = 2 the tangent grows by 2 / 1.33 = 1.5, so 40° becomes about 57°.
        const float k = display.ratio < 1.0f ? 1.0f / display.ratio : display.ratio;
        a = 2.0f * std::atan(std::tan(photoFieldOfView_ / 2.0f) * k / (imageHeight_ / imageWidth_));
    }
    displayFieldOfView_ = a;
    if (isPortrait(display)) {
        // Starts from `a`, so on a portrait display a tall photo gets both conversions.
        displayFieldOfView_ = 2.0f * std::atan(std::tan(a / 2.0f) / display.ratio);
    }
}

// Turns the centre of the zoomed window into two angles away from the photo's own direction,
// rotates them by the roll, and points the camera there. With a centred window both are 0 and the
// camera looks exactly along the image angles.
void PanoramaImageLayer::alignCameraToImage(float scale) {
    PanoramaCamera& camera = renderer_.camera();
    const Display& display = currentDisplay();
    const bool portrait = isPortrait(display);
    const Vec2f zoom = camera.zoomScale();
    const Vec2f offset = camera.centerOffset();
    // The angle that remains visible after zooming: 90° at zoom 0.5 becomes about 53.1°. `g` below
    // is the angle across the other axis.
    const float f = 2.0f * std::atan(zoom.y * std::tan(displayFieldOfView_ / 2.0f));
    const float k = portrait ? display.ratio : 1.0f / display.ratio;
    const float g = 2.0f * std::atan(k * std::tan(f / 2.0f));
    // Dividing by the zoom expresses the offset in visible windows, and twice the half-angle
    // tangent is the width of one. With tangent 1, offset 0.1 and zoom 0.5 that is atan(0.4),
    // about 0.38 rad.
    const float u = std::atan(2.0f * std::tan(portrait ? g / 2.0f : f / 2.0f) * offset.y / zoom.y);
    const double m = imageWidth_ < imageHeight_ ? scale : 1.0;
    const float v = static_cast<float>(std::atan(
        2.0 * std::tan(static_cast<double>(portrait ? f / 2.0f : g / 2.0f)) * offset.x /
        (m * zoom.x)));
    // Length and direction of the offset, so that roll can simply be added to the direction. With
    // no roll, u moves the azimuth and v the altitude.
    const float d = std::sqrt(u * u + v * v);
    const float phi = camera.roll() + std::atan2(v, u);
    camera.setAzimuth(imageAzimuth_ + d * std::cos(phi));
    camera.setAltitude(imageAltitude_ + d * std::sin(phi));
    renderer_.setFieldOfView(f, 0.0f);
}

void PanoramaImageLayer::setZoom(float zoom, float seconds) {
    // Clamping comes before the comparison, so asking for 0.1 while already at 0.2 changes
    // nothing.
    const float target = std::clamp(zoom, 0.2f, 1.0f);
    if (target == zoom_) {
        return;
    }
    if (seconds > 0.0f) {
        zoomAnimation_.start(zoom_, target, seconds);
        return;
    }
    // A running animation would otherwise overwrite the new value at its next step.
    zoomAnimation_.stop();
    zoom_ = target;
    renderer_.requestRedraw();
}

void PanoramaImageLayer::setCenterOffset(Vec2f offset, float seconds) {
    if (seconds > 0.0f) {
        // Starts from what the camera shows now. The goal is not limited here; applyCenterOffset()
        // clamps each value on the way.
        centerOffset_.start(renderer_.camera().centerOffset(), offset, seconds);
        return;
    }
    centerOffset_.stop();
    applyCenterOffset(offset);
}

void PanoramaImageLayer::moveCenterOffset(float dx, float dy, float seconds) {
    const PanoramaCamera& camera = renderer_.camera();
    // Shrinks the drag when less of the view is visible and when the camera's angle is wider than
    // the reference: zoom 0.5 at the reference angle gives k = 0.5.
    const float k = camera.zoomScale().y / (camera.fieldOfView() / kReferenceFieldOfView);
    const auto [a, b] = renderer_.pixelsToAngles(k * dx, k * dy);
    // The angles cross over: the second one moves x and the first moves y.
    const Vec2f c = camera.centerOffset();
    setCenterOffset({c.x + b * zoom_ * 2.4f, c.y + a * zoom_ * 2.4f}, seconds);
}

void PanoramaImageLayer::applyCenterOffset(Vec2f requested) {
    PanoramaCamera& camera = renderer_.camera();
    const Vec2f zoom = camera.zoomScale();
    // The centre may move by half of the hidden part: a visible fraction of 0.5 allows ±0.25, and
    // 1 allows no movement.
    float l0 = (1.0f - zoom.x) / 2.0f;
    const float l1 = (1.0f - zoom.y) / 2.0f;
    if (imageWidth_ < imageHeight_ && !isPortrait(currentDisplay())) {
        // A tall photo on a display that is not portrait uses the larger of the two zooms: 0.5
        // against 0.375 gives a limit of 0.25 instead of 0.3125. The outer max keeps the limit
        // from going negative, since std::clamp needs its lower bound not to exceed the upper.
        l0 = std::max(0.0f, (1.0f - std::max(zoom_, zoom.x)) / 2.0f);
    }
    const Vec2f offset(std::clamp(requested.x, -l0, l0), std::clamp(requested.y, -l1, l1));
    // Dragging on against the edge ends here without asking for another frame.
    if (offset == camera.centerOffset()) {
        return;
    }
    camera.setCenterOffset(offset);
    renderer_.requestRedraw();
}

// The pair is altitude first, azimuth second. No redraw is requested here; callers do that.
void PanoramaImageLayer::storeImageAngles(ImageAngles angles) {
    imageAltitude_ = angles.first;
    imageAzimuth_ = angles.second;
}

void PanoramaImageLayer::setImageAngles(ImageAngles angles, float seconds) {
    if (angles == imageAngles()) {
        return;
    }
    if (seconds > 0.0f) {
        imageAngle_.start({imageAltitude_, imageAzimuth_}, {angles.first, angles.second}, seconds);
        return;
    }
    imageAngle_.stop();
    storeImageAngles(angles);
    renderer_.requestRedraw();
}

// Adds to `current`, not to the stored angles, so successive moves can build on
// targetImageAngles() while an animation is still running.
void PanoramaImageLayer::moveImageAngles(float dx, float dy, float seconds, ImageAngles current) {
    const float zoom = renderer_.camera().zoomScale().y;
    const auto [a, b] = renderer_.pixelsToAngles(zoom * dx, zoom * dy);
    setImageAngles({b + current.first, a + current.second}, seconds);
}

void PanoramaImageLayer::setPhotoFieldOfView(float angle, float seconds) {
    if (angle == photoFieldOfView_) {
        return;
    }
    if (seconds > 0.0f) {
        fieldOfView_.start(photoFieldOfView_, angle, seconds);
        return;
    }
    fieldOfView_.stop();
    photoFieldOfView_ = angle;
    renderer_.requestRedraw();
}

PanoramaImageLayer::ImageAngles PanoramaImageLayer::targetImageAngles() const {
    if (imageAngle_.isActive()) {
        return {imageAngle_.to().x, imageAngle_.to().y};
    }
    return imageAngles();
}

void PanoramaImageLayer::applySnapshotCamera(const SnapshotCamera& snapshot, float seconds) {
    // Corrections, when present, replace the camera's angles as a whole; the two sets are not
    // mixed. Their values are in degrees.
    const SnapshotCamera::Angles& angles =
        snapshot.corrections ? *snapshot.corrections : snapshot.camera;
    const ImageAngles direction(angles.altitude * kRadiansPerDegree,
                                angles.azimuth * kRadiansPerDegree);
    if (direction != imageAngles()) {
        setImageAngles(direction, seconds);
    }
    setPhotoFieldOfView(angles.fieldOfView * kRadiansPerDegree, seconds);
    renderer_.setRoll(angles.horizonRotation * kRadiansPerDegree, seconds);
    // These shared settings take effect at once, even when the angles are animated.
    EngineSettings::visibilityRange.set(static_cast<float>(snapshot.range));
    EngineSettings::minimalElevation.set(snapshot.minimalElevation);
    renderer_.requestRedraw();
}

TextureMapping PanoramaImageLayer::photoMapping(float opacity) const {
    const Vec2f zoom = renderer_.camera().zoomScale();
    const Vec2f scale = orientationSwapsSides(orientation_) ? Vec2f{-zoom.x, zoom.y}
                                                            : Vec2f{zoom.y, -zoom.x};
    return TextureMapping::photo(orientation_, scale,
                                 orientedPair(orientation_, renderer_.camera().centerOffset()),
                                 opacity);
}

void PanoramaImageLayer::applyElevationOffsetControl(float control, double seconds) {
    const float e = renderer_.camera().elevationOffset();
    // Speed follows the distance to the nearer end of the height range, at most 2000: an offset of
    // 100 gives 100, and 20000 gives 2, the same as an offset of 2.
    const float h = std::min(e < 10000.0f ? e : 20002.0f - e, 2000.0f);
    float r = control * h * static_cast<float>(seconds) * 3.0f;
    // The extra 0.1 keeps a small step from fading to almost nothing, while a control of 0 stays
    // at rest. With control 1, height 100 and 0.1 s, the step is 30 + 0.1.
    if (r < 0.0f) {
        r -= 0.1f;
    } else if (r > 0.0f) {
        r += 0.1f;
    }
    renderer_.raiseElevationOffset(r, 0.0f, true);
}

// Writes the fields directly, because the immediate setters would stop the animation being
// stepped. A redraw is requested only where a value really differs.
void PanoramaImageLayer::updateAnimations(float seconds) {
    if (zoomAnimation_.step(seconds)) {
        const float value = zoomAnimation_.value();
        if (value != zoom_) {
            zoom_ = value;
            renderer_.requestRedraw();
        }
    }
    if (centerOffset_.step(seconds)) {
        applyCenterOffset(centerOffset_.value());
    }
    if (imageAngle_.step(seconds)) {
        const Vec2f value = imageAngle_.value();
        if (ImageAngles(value.x, value.y) != imageAngles()) {
            storeImageAngles({value.x, value.y});
            renderer_.requestRedraw();
        }
    }
    if (fieldOfView_.step(seconds)) {
        const float value = fieldOfView_.value();
        if (value != photoFieldOfView_) {
            photoFieldOfView_ = value;
            renderer_.requestRedraw();
        }
    }
}

Matrix4 PanoramaImageLayer::imageProjectionMatrix(Vec2f zoom, float fieldOfView, float aspect,
                                                  float nearPlane, float farPlane) const {
    const Vec2f c = renderer_.camera().centerOffset();
    const Matrix4 window =
        windowMatrix(1.0f / zoom.y, -2.0f * c.y / zoom.y, 2.0f * c.x / zoom.x);
    const Matrix4 projection = perspectiveProjection(
        fieldOfView, aspect, nearPlane, farPlane, renderer_.camera().homogeneousDepth());
    // Projection first, then window, the same order as the camera's own projection; here the zoom,
    // angle and aspect come from the caller and only the centre from the camera.
    return multiplyMatrices(projection, window);
}

Matrix4 PanoramaImageLayer::imageProjectionMatrixScaled(Vec2f zoom, Vec2f point, float fieldOfView,
                                                        float aspect, float nearPlane,
                                                        float farPlane, float factor) const {
    const Vec2f c = renderer_.camera().centerOffset();
    const Matrix4 window =
        windowMatrix(factor / zoom.y, -2.0f * c.y / zoom.y + (1.0f - factor) * point.x / zoom.y,
                     2.0f * c.x / zoom.x + (1.0f - factor) * point.y / zoom.y);
    const Matrix4 projection = perspectiveProjection(
        fieldOfView, aspect, nearPlane, farPlane, renderer_.camera().homogeneousDepth());
    return multiplyMatrices(projection, window);
}

// Codes 1 and 2 flip one sign; 3 and the default exchange the values, so (0.1, 0.2) with code 3
// becomes (-0.2, -0.1). Unlisted codes are treated as a plain exchange.
Vec2f orientedPair(int32_t code, Vec2f pair) noexcept {
    switch (code) {
        case 1:
            return {-pair.x, pair.y};
        case 2:
            return {pair.x, -pair.y};
        case 3:
            return {-pair.y, -pair.x};
        default:
            return {pair.y, pair.x};
    }
}
