#include "render/PanoramaImageLayer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/ScreenViews.h"
#include "render/Renderer.h"

namespace {

constexpr const char* kOrientationNames[] = {
    "NoRotation",      "RotateCounterclockwise",           "RotateClockwise",
    "Rotate180",       "FlipHorizontally",                 "FlipVertically",
    "RotateClockwiseAndFlipVertically", "RotateClockwiseAndFlipHorizontally"};

bool portraitDisplay() {
    const Display& display = currentDisplay();
    return display.width < display.height;
}

}  // namespace

const char* imageOrientationName(int32_t orientation) noexcept {
    if (orientation < 0 || orientation > RotateClockwiseAndFlipHorizontally)
        return nullptr;
    return kOrientationNames[orientation];
}

bool orientationSwapsSides(int32_t o) noexcept {
    return o == RotateCounterclockwise || o == RotateClockwise ||
           o == RotateClockwiseAndFlipVertically || o == RotateClockwiseAndFlipHorizontally;
}

TextureMapping photoTextureMapping(int32_t orientation, Vec2f scale, Vec2f offset, float opacity) {
    TextureMapping mapping;
    mapping.level = opacity;
    auto& m = mapping.matrix;
    m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f + offset.x, 0.5f + offset.y, 0, 1};
    const float hx = scale.x / 2.0f, hy = scale.y / 2.0f;
    // Columns 0 and 1 start as the unit columns: each result column is one
    // of them, signed and scaled.
    auto set = [&m](int column, int unit, float factor) {
        for (int row = 0; row < 4; ++row)
            m[static_cast<std::size_t>(column * 4 + row)] = row == unit ? factor : 0.0f;
    };
    switch (orientation) {
    case RotateCounterclockwise: set(0, 1, hy); set(1, 0, -hx); break;
    case RotateClockwise: set(0, 1, -hy); set(1, 0, hx); break;
    case Rotate180: set(0, 0, -hx); set(1, 1, -hy); break;
    case FlipHorizontally: set(0, 0, -hx); set(1, 1, hy); break;
    case FlipVertically: set(0, 0, hx); set(1, 1, -hy); break;
    case RotateClockwiseAndFlipVertically: set(0, 1, hy); set(1, 0, hx); break;
    case RotateClockwiseAndFlipHorizontally: set(0, 1, -hy); set(1, 0, -hx); break;
    default: set(0, 0, hx); set(1, 1, hy); break;
    }
    return mapping;
}

Vec2f orientedPair(int32_t code, Vec2f p) noexcept {
    switch (code) {
    case 1: return {-p.x, p.y};
    case 2: return {p.x, -p.y};
    case 3: return {-p.y, -p.x};
    default: return {p.y, p.x};
    }
}

PanoramaImageLayer::PanoramaImageLayer(Renderer& renderer) : renderer_(renderer) {}

void PanoramaImageLayer::showImage(int32_t orientation, Vec2f size) {
    if (!(size.x > 0.0f && size.y > 0.0f))
        return;
    zoom_ = 1.0f;
    renderer_.camera().setCenterOffset({0.0f, 0.0f});
    orientation_ = orientation;
    imageWidth_ = size.x;
    imageHeight_ = size.y;
    std::ostringstream text;
    text << size.x << "/" << size.y;
    const char* name = imageOrientationName(orientation);
    spdlog::debug("show image: {} {}", text.str(), name ? name : "");
    imageShown_ = true;
    renderer_.requestRedraw();
}

void PanoramaImageLayer::hideImage() {
    imageShown_ = false;
    renderer_.requestRedraw();
}

PanoramaImageLayer::Fit PanoramaImageLayer::imageFit() const {
    const bool swap = orientationSwapsSides(orientation_);
    const float w = swap ? imageHeight_ : imageWidth_;
    const float h = swap ? imageWidth_ : imageHeight_;
    const float a = w / h;
    const float r = currentDisplay().ratio;
    return {portraitDisplay() ? r / a : a / r, a, r / a};
}

bool PanoramaImageLayer::isImagePortrait() const {
    return orientationSwapsSides(orientation_) == (imageWidth_ >= imageHeight_);
}

void PanoramaImageLayer::applyZoom(float zoom) {
    const float x = std::max(1.0f / zoom, fitScale_);
    const float c = x < 1.0f ? 1.0f : 1.0f / x;
    renderer_.camera().setZoomScale(portraitDisplay() ? Vec2f{c, fitScale_ / x}
                                                      : Vec2f{fitScale_ / x, c});
}

void PanoramaImageLayer::updateDisplayFieldOfView() {
    const float ratio = currentDisplay().ratio;
    float a = photoFieldOfView_;
    if (imageWidth_ < imageHeight_) {
        const float k = ratio < 1.0f ? 1.0f / ratio : ratio;
        a = 2.0f * std::atan(std::tan(photoFieldOfView_ / 2.0f) * k / (imageHeight_ / imageWidth_));
    }
    displayFieldOfView_ = portraitDisplay() ? 2.0f * std::atan(std::tan(a / 2.0f) / ratio) : a;
}

void PanoramaImageLayer::alignCameraToImage(float scale) {
    PanoramaCamera& camera = renderer_.camera();
    const Vec2f z = camera.zoomScale();
    const Vec2f c = camera.centerOffset();
    const bool portrait = portraitDisplay();
    const float ratio = currentDisplay().ratio;
    const float f = 2.0f * std::atan(z.y * std::tan(displayFieldOfView_ / 2.0f));
    const float k = portrait ? ratio : 1.0f / ratio;
    const float g = 2.0f * std::atan(k * std::tan(f / 2.0f));
    const float u = std::atan(2.0f * std::tan((portrait ? g : f) / 2.0f) * c.y / z.y);
    const double m = imageWidth_ < imageHeight_ ? static_cast<double>(scale) : 1.0;
    const float v = static_cast<float>(
        std::atan(2.0 * std::tan(static_cast<double>(portrait ? f : g) / 2.0) * c.x / (m * z.x)));
    const float d = std::sqrt(u * u + v * v);
    const float phi = camera.roll() + std::atan2(v, u);
    camera.setAzimuth(imageAzimuth_ + d * std::cos(phi));
    camera.setAltitude(imageAltitude_ + d * std::sin(phi));
    renderer_.setFieldOfView(f, 0.0f);
}

void PanoramaImageLayer::setZoom(float zoom, float seconds) {
    const float target = std::clamp(zoom, 0.2f, 1.0f);
    if (target == zoom_)
        return;
    if (seconds > 0.0f) {
        zoomAnimation_.start(zoom_, target, seconds);
        return;
    }
    zoomAnimation_.stop();
    zoom_ = target;
    renderer_.requestRedraw();
}

void PanoramaImageLayer::setCenterOffset(Vec2f offset, float seconds) {
    if (seconds > 0.0f) {
        const Vec2f from = renderer_.camera().centerOffset();
        centerOffset_.start({from.x, from.y}, {offset.x, offset.y}, seconds);
        return;
    }
    centerOffset_.stop();
    applyCenterOffset(offset);
}

void PanoramaImageLayer::setImageAngles(ImageAngles angles, float seconds) {
    if (angles == imageAngles())
        return;
    if (seconds > 0.0f) {
        imageAngle_.start({imageAltitude_, imageAzimuth_}, {angles.first, angles.second}, seconds);
        return;
    }
    imageAngle_.stop();
    imageAltitude_ = angles.first;
    imageAzimuth_ = angles.second;
    renderer_.requestRedraw();
}

void PanoramaImageLayer::setPhotoFieldOfView(float angle, float seconds) {
    if (angle == photoFieldOfView_)
        return;
    if (seconds > 0.0f) {
        fieldOfView_.start(photoFieldOfView_, angle, seconds);
        return;
    }
    fieldOfView_.stop();
    photoFieldOfView_ = angle;
    renderer_.requestRedraw();
}

void PanoramaImageLayer::applyCenterOffset(Vec2f q) {
    PanoramaCamera& camera = renderer_.camera();
    const Vec2f z = camera.zoomScale();
    float l0 = (1.0f - z.x) / 2.0f;
    const float l1 = (1.0f - z.y) / 2.0f;
    if (imageWidth_ < imageHeight_ && !portraitDisplay())
        l0 = std::max(0.0f, (1.0f - std::max(zoom_, z.x)) / 2.0f);
    const Vec2f o{std::clamp(q.x, -l0, l0), std::clamp(q.y, -l1, l1)};
    if (o == camera.centerOffset())
        return;
    camera.setCenterOffset(o);
    renderer_.requestRedraw();
}

void PanoramaImageLayer::updateAnimations(float seconds) {
    if (zoomAnimation_.step(seconds)) {
        const float zoom = zoomAnimation_.value();
        if (zoom != zoom_) {
            zoom_ = zoom;
            renderer_.requestRedraw();
        }
    }
    if (centerOffset_.step(seconds)) {
        const PointF offset = centerOffset_.value();
        applyCenterOffset({offset.first, offset.second});
    }
    if (imageAngle_.step(seconds)) {
        const PointF angles = imageAngle_.value();
        if (angles.first != imageAltitude_ || angles.second != imageAzimuth_) {
            imageAltitude_ = angles.first;
            imageAzimuth_ = angles.second;
            renderer_.requestRedraw();
        }
    }
    if (fieldOfView_.step(seconds)) {
        const float angle = fieldOfView_.value();
        if (angle != photoFieldOfView_) {
            photoFieldOfView_ = angle;
            renderer_.requestRedraw();
        }
    }
}
