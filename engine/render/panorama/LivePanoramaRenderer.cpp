#include "render/panorama/LivePanoramaRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "astro/AstroManager.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/PostProcessing.h"
#include "ui/renderer/CameraStreamRenderer.h"
#include "ui/texture/BackgroundTexture.h"
#include "ui/texture/BgfxUtils.h"
#include "render/panorama/PanoramaOverlays.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/overlays/UiCameraView.h"
#include "ui/overlays/UiShowMe.h"
#include "ui/widgets/UiButton.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"

namespace {

constexpr gfx::ViewId kCompositeView = 11;

}  // namespace

LivePanoramaRenderer::LivePanoramaRenderer(GraphicsContext& graphics, PanoramaPoiSink* pois,
                                           MapTextureManager* mapTextures, AstroManager* astro,
                                           CameraControllerInterface* cameraController)
    : PanoramaRenderer(graphics, pois, mapTextures, astro),
      cameraController_(cameraController),
      view_(std::make_shared<LiveView>(&graphics)),
      imageLayer_(*this) {
    camera().elevationOffsetListeners() +=
        [this](float offset) { onElevationOffsetChangedLive(offset); };
    view_->init();
}

LivePanoramaRenderer::~LivePanoramaRenderer() = default;

bool LivePanoramaRenderer::demoMode() const {
    return pictureSource_ && pictureSource_().demoMode;
}

void LivePanoramaRenderer::update(double seconds, bool layoutChanged) {
    followCameraPicture();
    const bool demo = picture_.demoMode;
    imageLayer_.setFitScale(imageLayer_.imageFit().fit);
    if (demo) {
        // The demo photo fixes the window and the direction, as on the photo
        // screen.
        imageLayer_.applyZoom(imageLayer_.zoom());
        imageLayer_.updateDisplayFieldOfView();
        imageLayer_.alignCameraToImage(1.0f);
    } else {
        camera().setZoomScale(windowZoom_);
        camera().setCenterOffset(windowOffset_);
    }
    PanoramaRenderer::update(seconds, layoutChanged);
    if (layoutChanged || !laidOut_) {
        view_->layoutViews();
        laidOut_ = true;
    }
    feedCameraView();
    view_->update(seconds);
    frameSeconds_ = seconds;
    // Widgets and labels that move are drawn over the last terrain pass;
    // before a viewpoint is shown the tree is not drawn, so its changes
    // (which only a draw clears) ask for nothing.
    if (activeState() != 0 && view_->isAnimating())
        requestOverlayRedraw();
    // Without the camera picture the terrain is raised a little, which reads
    // better as a drawing; over the picture it must match the photo.
    const float b = cameraBlend_;
    camera().setVerticalScale(demo ? 1.0f : b + (1.0f - b) * 1.2f);
    updateCorrectionButtons();
    if (view_->showMe && view_->showMe->isVisible()) {
        view_->showMe->update(camera().correctedAzimuth(), camera().correctedAltitude(),
                              camera().eyeElevation().first, camera().verticalScale());
    }
    if (b > 0.001f)
        requestRedraw();
}

namespace {

/// Fades towards shown or hidden unless the widget is already there, so a
/// widget at rest is not marked for redrawing every frame.
void fadeToward(UiView* widget, bool shown) {
    if (!widget)
        return;
    const float target = shown ? 1.0f : 0.0f;
    if (widget->fade.isActive() ? widget->fade.to() == target : widget->alpha == target)
        return;
    shown ? widget->show(0.25f) : widget->hide(0.4f);
}

}  // namespace

bool LivePanoramaRenderer::showViewpointText(const std::string& text) {
    return view_ && view_->showViewpointText(text);
}

void LivePanoramaRenderer::updateCorrectionButtons() {
    // The compass calibration helps only while the view follows the compass
    // closely; once the user turned the panorama further (more than 2°), the
    // same place offers to reset that correction instead.
    if (!DeviceInfo::instance().hasCompassSensor)
        return;
    const bool aligned = std::fabs(camera().azimuthCorrection()) <= kCalibrationCorrection;
    fadeToward(view_->resetButton.get(), !aligned);
    fadeToward(view_->calibrationButton.get(), aligned);
}

void LivePanoramaRenderer::feedCameraView() {
    UiCameraView* debugView = view_->cameraView.get();
    if (!debugView || !DebugSettings::debugMode.get() || !DebugSettings::showCameraView.get())
        return;
    const auto [altitude, azimuth] = viewAngles();
    debugView->update(camera(), camera().frustumFootprint(azimuth, altitude, verticalFieldOfView()),
                      visibleTiles());
}

void LivePanoramaRenderer::updateAnimations(double seconds) {
    PanoramaRenderer::updateAnimations(seconds);
    imageLayer_.updateAnimations(static_cast<float>(seconds));
}

float LivePanoramaRenderer::horizontalFieldOfView() const {
    if (!demoMode())
        return PanoramaRenderer::horizontalFieldOfView();
    return PanoramaCamera::zoomedFieldOfView(imageLayer_.displayFieldOfView(),
                                             camera().aspectRatio());
}

float LivePanoramaRenderer::verticalFieldOfView() const {
    if (!demoMode())
        return PanoramaRenderer::verticalFieldOfView();
    return PanoramaCamera::verticalFieldOfViewForAspect(imageLayer_.displayFieldOfView(),
                                                        camera().aspectRatio());
}

std::pair<float, float> LivePanoramaRenderer::viewAngles() const {
    return demoMode() ? imageLayer_.imageAngles() : PanoramaRenderer::viewAngles();
}

float LivePanoramaRenderer::imageAzimuthOffset() const {
    return demoMode() ? camera().correctedAzimuth() - viewAngles().second : 0.0f;
}

PanoramaImageLayer::ImageAngles LivePanoramaRenderer::imageAngles() const {
    return demoMode() ? imageLayer_.imageAngles() : PanoramaImageLayer::ImageAngles{0.0f, 0.0f};
}

float LivePanoramaRenderer::tiltedFieldOfView(float altitude) const {
    if (demoMode())
        return tiltScaleFactor(currentDisplay(), imageLayer_.imageAngles().first,
                               camera().fieldOfView(), camera().aspectRatio(), camera().roll());
    // A portrait camera picture is tall: the pass widens the vertical field
    // of view as the view tilts, so the picture's top and bottom are covered.
    if (cameraBlend_ > 0.001f && camera().aspectRatio() < 1.0f)
        return fieldOfViewScale(camera().correctedAltitude(), verticalFieldOfView());
    return PanoramaRenderer::tiltedFieldOfView(altitude);
}

void LivePanoramaRenderer::applyElevationOffsetControl(float control, double seconds) {
    if (!demoMode())
        imageLayer_.applyElevationOffsetControl(control, seconds);
}

HeldEyeControls LivePanoramaRenderer::heldEyeControls() const {
    return ::heldEyeControls(*view_);
}

void LivePanoramaRenderer::resetOrientation(float duration) {
    setRoll(0.0f, duration);
    setAltitude(-0.034906585f, duration);
}

void LivePanoramaRenderer::onElevationOffsetChangedLive(float offset) {
    if (activeState() == 2 || !astro_)
        return;
    // While the viewpoint moves, the sky is already the destination's.
    const auto& moving = positionAnimation();
    const PointF observer = moving.isActive() ? moving.to() : camera().position();
    astro_->setObserver(observer, camera().terrainElevation(), offset);
}

int LivePanoramaRenderer::labelBudget(float width) const {
    const float span = horizontalFieldOfView() * 8192.0f / std::numbers::pi_v<float>;
    return static_cast<int>(span / static_cast<float>(peakLabelLanes(width, cameraBlend_)));
}

void LivePanoramaRenderer::followCameraPicture() {
    picture_ = pictureSource_ ? pictureSource_() : CameraPicture{};
    // Demo programs set the blend themselves; a running camera sets it here.
    if (picture_.demoMode)
        return;
    if (picture_.capturing || picture_.blend > 0.0f)
        cameraBlend_ = picture_.blend;
}

namespace {

/// The camera's own conversion target, which outlives the frame's background.
class CameraStreamBackground final : public BackgroundTexture {
public:
    CameraStreamBackground(std::shared_ptr<TextureMapping> mapping,
                           std::shared_ptr<FrameBuffer> target)
        : BackgroundTexture(std::move(mapping)), target_(std::move(target)) {}
    bool bind(std::uint8_t stage, gfx::UniformHandle sampler) override {
        if (!target_ || !gfx::isValid(target_->handle()))
            return false;
        gfx::setTexture(stage, sampler, gfx::getTexture(target_->handle(), 0));
        return true;
    }

private:
    std::shared_ptr<FrameBuffer> target_;
};

}  // namespace

std::shared_ptr<BackgroundTexture> LivePanoramaRenderer::photoBackground() const {
    auto photo = graphics_.photoTexture();
    if (!photo)
        return nullptr;
    auto mapping = std::make_shared<TextureMapping>(imageLayer_.photoMapping(cameraBlend_));
    return std::make_shared<BackgroundImageTexture>(std::move(mapping), std::move(photo));
}

std::shared_ptr<BackgroundTexture> LivePanoramaRenderer::cameraBackground() {
    if (cameraBlend_ <= 0.0f)
        return nullptr;
    // Without a demo photo the demo falls back to the camera's own frame.
    if (picture_.demoMode)
        if (auto photo = photoBackground())
            return photo;
    if (!picture_.target ||
        !gfx::isValid(picture_.target->handle()))
        return nullptr;
    // The frame's planes are converted into the camera's target (view 10),
    // which the composite then samples behind the terrain.
    if (auto stream = graphics_.cameraStreamRenderer())
        stream->draw(picture_.planes, picture_.target);
    auto mapping = std::make_shared<TextureMapping>(
        TextureMapping::stream(picture_.orientation, picture_.scale, cameraBlend_));
    return std::make_shared<CameraStreamBackground>(std::move(mapping), picture_.target);
}

void LivePanoramaRenderer::drawComposition(float, float) {
    auto post = graphics_.postProcessing();
    // The screen target is what the installed frame-buffer factory made: a
    // GPU frame buffer, or another target where none is installed.
    auto target = std::dynamic_pointer_cast<FrameBuffer>(screenFrameBuffer());
    frameBackground_ = cameraBackground();
    const auto& background = frameBackground_;
    // While a snapshot's shutter is open the picture on screen is kept.
    if (activeState() == 0 || picture_.snapshotPending || !post || !target) {
        gfx::touch(kCompositeView);
    } else {
        const PostProcessingFrame frame = compositeFrame(*target, background.get(), 1.0f);
        post->draw(kCompositeView, frame);
    }
    drawFlash(-flashAnimation().value());
}

int LivePanoramaRenderer::render() {
    const int drawn = PanoramaRenderer::render();
    if (drawn != 0 && activeState() != 0 && screenFrameBuffer())
        drawOverlayPass();
    frameBackground_.reset();
    return drawn;
}

void LivePanoramaRenderer::drawOverlayPass() {
    LiveView& view = *view_;
    OverlayWidgetSet widgets;
    widgets.astro = view.sunMoonOverlay.get();
    widgets.grid = view.coordinateGrid.get();
    widgets.compass = view.compass.get();
    widgets.horizon = view.horizon.get();
    widgets.binoculars = view.binoculars.get();
    feedOverlayWidgets(widgets, *this, astro_, static_cast<float>(frameSeconds_));
    view.draw(nullptr, nullptr);
    if (widgets.binoculars)
        drawMagnifiedLens(*widgets.binoculars, *this, graphics_, frameBackground_.get());
}
