#include "render/panorama/SnapshotPanoramaRenderer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "astro/AstroManager.h"
#include "core/ScreenViews.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "ui/labels/LabelMetrics.h"
#include "render/PostProcessing.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/BackgroundTexture.h"

namespace {

constexpr gfx::ViewId kCompositeView = 11;
constexpr float kDegrees = 57.29578f;
constexpr float kShowForFadeIn = 0.2f;
constexpr float kHoldFadeOut = 0.6f;

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string safeFileNamePart(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!isControl(u) && c != '/' && c != '\\')
            kept.push_back(c);
    }
    // Removing one ".." can join its neighbours into a new one ("...."):
    // repeat until none is left.
    for (auto at = kept.find(".."); at != std::string::npos; at = kept.find(".."))
        kept.erase(at, 2);
    return kept;
}

SnapshotPanoramaRenderer::SnapshotPanoramaRenderer(GraphicsContext& graphics,
                                                   PanoramaPoiSink* pois,
                                                   MapTextureManager* mapTextures,
                                                   AstroManager* astro)
    : PanoramaRenderer(graphics, pois, mapTextures, astro),
      view_(std::make_shared<SnapshotScreenView>()),
      imageLayer_(*this) {
    hideImage();
}

SnapshotPanoramaRenderer::~SnapshotPanoramaRenderer() = default;

void SnapshotPanoramaRenderer::setView(std::shared_ptr<SnapshotScreenView> view) {
    view_ = view ? std::move(view) : std::make_shared<SnapshotScreenView>();
}

void SnapshotPanoramaRenderer::init() {
    PanoramaRenderer::init();
    view_->init();
    if (pois_)
        pois_->setViewSector(AziSector{});
    if (!holdListenerRegistered_) {
        holdTimer_.observers += [this](bool finished) { onHoldTimerFinished(finished); };
        holdListenerRegistered_ = true;
    }
}

void SnapshotPanoramaRenderer::invalidate() {
    PanoramaRenderer::invalidate();
    invalidateGlyphs();
}

void SnapshotPanoramaRenderer::invalidateGlyphs() {
    view_->invalidateGlyphs();
    if (pois_)
        pois_->invalidateGlyphs();
}

void SnapshotPanoramaRenderer::update(double seconds, bool layoutChanged) {
    imageLayer_.setFitScale(imageLayer_.imageFit().fit);
    imageLayer_.applyZoom(imageLayer_.zoom());
    // A capture of another shape than the window may show more of the photo
    // in the direction the window was moved: its offset is held inside the
    // photo while it draws, and the window's comes back afterwards.
    if (hiresPending_ && captureState() == CaptureState::Capturing) {
        if (!offsetBeforeCapture_)
            offsetBeforeCapture_ = camera().centerOffset();
        imageLayer_.applyCenterOffset(*offsetBeforeCapture_);
    } else if (offsetBeforeCapture_) {
        camera().setCenterOffset(*offsetBeforeCapture_);
        offsetBeforeCapture_.reset();
    }
    imageLayer_.updateDisplayFieldOfView();
    imageLayer_.alignCameraToImage(1.0f);
    camera().setVerticalScale(1.0f);
    // The overlay moves with the photo: a gesture or an animation of the
    // photo moves the camera, and only then is there a new picture. A still
    // photo draws nothing, so an idle window stays idle.
    if (camera().changed())
        requestRedraw();
    PanoramaRenderer::update(seconds, layoutChanged);
    view_->updateWidgets(seconds, layoutChanged);
}

float SnapshotPanoramaRenderer::backgroundBlend() const {
    // The photo is either shown whole or not at all: the labels and lines
    // take their over-a-picture colours only while it is there.
    return imageLayer_.imageShown() && graphics_.photoTexture() ? 1.0f : 0.0f;
}

float SnapshotPanoramaRenderer::horizontalFieldOfView() const {
    return PanoramaCamera::zoomedFieldOfView(imageLayer_.displayFieldOfView(),
                                             camera().aspectRatio());
}

float SnapshotPanoramaRenderer::verticalFieldOfView() const {
    return PanoramaCamera::verticalFieldOfViewForAspect(imageLayer_.displayFieldOfView(),
                                                        camera().aspectRatio());
}

std::pair<float, float> SnapshotPanoramaRenderer::viewAngles() const {
    return imageLayer_.imageAngles();
}

float SnapshotPanoramaRenderer::imageAzimuthOffset() const {
    return camera().correctedAzimuth() - imageLayer_.imageAngles().second;
}

void SnapshotPanoramaRenderer::updateAnimations(double seconds) {
    PanoramaRenderer::updateAnimations(seconds);
    const auto dt = static_cast<float>(seconds);
    imageLayer_.updateAnimations(dt);
    if (overlay_.step(dt))
        requestRedraw();
    if (holdTimer_.isArmed()) {
        holdTimer_.step(seconds);
        requestRedraw();
    }
}

void SnapshotPanoramaRenderer::uploadDemTexture(int zoom) {
    PanoramaRenderer::uploadDemTexture(zoom);
    view_->setSilhouetteButtonColour(kSilhouetteColourLoaded);
}

void SnapshotPanoramaRenderer::hideImage() {
    imageLayer_.hideImage();
    view_->setSilhouetteButtonColour(kSilhouetteColourHidden);
}

int SnapshotPanoramaRenderer::labelBudget(float) const {
    const float span = camera().fieldOfView() * 8192.0f / std::numbers::pi_v<float>;
    const Display& display = currentDisplay();
    const auto longer = static_cast<float>(std::max(display.width, display.height));
    // peakLabelLanes is at least 1: a display too small for one label row
    // still gets one column instead of a division by zero.
    return static_cast<int>(span / static_cast<float>(peakLabelLanes(longer, 1.0f)));
}

void SnapshotPanoramaRenderer::animateOverlay(float to, float seconds) {
    overlay_.start(overlay_.value(), to, seconds, 0.0f);
}

void SnapshotPanoramaRenderer::fadeOut(float seconds) {
    holdTimer_.disarm();
    animateOverlay(0.0f, seconds);
}

void SnapshotPanoramaRenderer::fadeIn(float seconds) {
    holdTimer_.disarm();
    animateOverlay(1.0f, seconds);
}

void SnapshotPanoramaRenderer::showFor(float seconds) {
    if (overlay_.to() != 1.0f)
        animateOverlay(1.0f, kShowForFadeIn);
    if (!holdTimer_.isArmed() || holdTimer_.delay() - holdTimer_.elapsed() < seconds)
        holdTimer_.arm(seconds, true);
}

void SnapshotPanoramaRenderer::onHoldTimerFinished(bool) { animateOverlay(0.0f, kHoldFadeOut); }

SnapshotCorrections SnapshotPanoramaRenderer::corrections(const LatLng& position) const {
    const auto [altitude, azimuth] = imageLayer_.imageAngles();
    return {azimuth * kDegrees,
            altitude * kDegrees,
            imageLayer_.photoFieldOfView() * kDegrees,
            camera().roll() * kDegrees,
            camera().elevationOffset(),
            position};
}

std::pair<int, int> SnapshotPanoramaRenderer::hiresSnapshotSize(
    const SnapshotExportConfig& config) const {
    // The photo as it is shown (turned by its orientation), cut to the
    // chosen shape: never more pixels than it has.
    const Vec2f image = imageLayer_.imageSize();
    const bool turned = orientationSwapsSides(imageLayer_.orientation());
    const float width = std::trunc(turned ? image.y : image.x);
    const float height = std::trunc(turned ? image.x : image.y);
    float shape = config.format == 0 ? 4.0f / 3.0f : 16.0f / 9.0f;
    // A standing photo keeps standing shapes (3:4, 9:16) on any screen; a
    // portrait screen cuts even a wide photo standing, as it shows it.
    const Display& display = screenDisplay();
    if (display.width < display.height || imageLayer_.isImagePortrait())
        shape = 1.0f / shape;
    if (width <= 0.0f || height <= 0.0f)
        return {0, 0};
    const auto pixels = [](float v) { return std::max(1, static_cast<int>(std::round(v))); };
    if (width / height > shape)
        return {pixels(height * shape), pixels(height)};
    return {pixels(width), pixels(width / shape)};
}

void SnapshotPanoramaRenderer::startHiresSnapshot(CaptureCallback* callback,
                                                  const SnapshotExportConfig& config,
                                                  const std::string& fileName) {
    exportConfig_ = config;
    const auto [w, h] = hiresSnapshotSize(config);
    const Display& display = screenDisplay();
    const float scale = static_cast<float>(std::max(w, h)) /
                        static_cast<float>(std::max(display.width, display.height));
    const Display capture(w, h, display.density, scale);
    hiresPending_ = true;
    startCapture(callback, safeFileNamePart(fileName), capture, nullptr);
    requestRedraw();
}

void SnapshotPanoramaRenderer::drawComposition(float azimuth, float altitude) {
    auto post = graphics_.postProcessing();
    const float fx = horizontalFieldOfView();
    const AziSector sector = AziSector::fromCentreWidth(azimuth, fx);
    drawFlash(flashAnimation().value());

    auto mapping = std::make_shared<TextureMapping>(
        imageLayer_.photoMapping(imageLayer_.imageShown() ? 1.0f : 0.0f));
    std::shared_ptr<BackgroundTexture> background;
    if (auto photo = graphics_.photoTexture())
        background = std::make_shared<BackgroundImageTexture>(mapping, photo);

    const bool capturing = captureState() == CaptureState::Capturing;
    // The screen target is what the installed frame-buffer factory made: a
    // GPU frame buffer, or another target where none is installed.
    auto target = std::dynamic_pointer_cast<FrameBuffer>(screenFrameBuffer());
    if (activeState() != 0 && post && target) {
        const PostProcessingFrame frame =
            compositeFrame(*target, background.get(), overlay_.value());
        post->draw(kCompositeView, frame);
        // The lens is not part of a snapshot export.
        if (view_->binocularsVisible() && !(hiresPending_ && capturing))
            drawBinoculars(sector, *post, background.get());
    }
    view_->updateLabels(sector, azimuth, altitude);
    if (hiresPending_ && capturing) {
        hiresPending_ = false;
        drawHiresSnapshot(background);
    } else {
        drawPoiLabels();
        view_->drawWidgets(lastFrameTime(), background);
    }
    drawAfterWidgets();
}

void SnapshotPanoramaRenderer::drawHiresSnapshot(
    const std::shared_ptr<BackgroundTexture>& background) {
    if (!graphics_.hiresLabelTexture())
        graphics_.setHiresLabelTexture(std::make_shared<LabelTexture>());
    graphics_.useHiresLabelTexture(true);
    invalidateGlyphs();
    if (exportConfig_.viewpoint)
        view_->setViewpointMarkerMode(1);
    if (exportConfig_.labels)
        drawPoiLabels();
    view_->drawOnly(exportConfig_.labels, exportConfig_.viewpoint, background);
    const Display& display = currentDisplay();
    spdlog::info("Hires snapshot created {}/{}", display.width, display.height);
    view_->setViewpointMarkerMode(0);
    graphics_.useHiresLabelTexture(false);
    invalidateGlyphs();
    requestRedraw();
}
