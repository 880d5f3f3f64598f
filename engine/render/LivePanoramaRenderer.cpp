/*
 * Adapts the shared panorama to a live camera picture whose strength is a blend from 0 to 1. That
 * blend steers the terrain's vertical scale, the redraw requests and the label lanes, while the
 * composition itself is left to the post-processing of the graphics context.
 */
#include "render/LivePanoramaRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "astro/AstroManager.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/PostProcessing.h"
#include "ui/labels/LabelMetrics.h"

namespace {

constexpr gfx::ViewId kCompositeView = 11;

}  // namespace

LivePanoramaRenderer::LivePanoramaRenderer(GraphicsContext& graphics, PanoramaPoiSink* pois,
                                           MapTextureManager* mapTextures, AstroManager* astro,
                                           CameraControllerInterface* cameraController)
    : PanoramaRenderer(graphics, pois, mapTextures, astro), cameraController_(cameraController) {
    camera().elevationOffsetListeners() +=
        [this](float offset) { onElevationOffsetChangedLive(offset); };
}

void LivePanoramaRenderer::update(double seconds, bool layoutChanged) {
    // The window is set again before the base update, so that update already works with it.
    camera().setZoomScale(windowZoom_);
    camera().setCenterOffset(windowOffset_);
    PanoramaRenderer::update(seconds, layoutChanged);
    // Without the camera picture the terrain is raised a little, which reads
    // better as a drawing; over the picture it must match the photo.
    const float b = cameraBlend_;
    // Blend 0 gives a scale of 1.2, 0.5 gives 1.1 and 1 gives exactly 1.0.
    camera().setVerticalScale(b + (1.0f - b) * 1.2f);
    if (b > 0.001f)
        requestRedraw();
}

void LivePanoramaRenderer::resetOrientation(float duration) {
    setRoll(0.0f, duration);
    // The angle is -2° in radians.
    setAltitude(-0.034906585f, duration);
}

void LivePanoramaRenderer::onElevationOffsetChangedLive(float offset) {
    if (activeState() == 2 || !astro_)
        return;
    astro_->setObserver(camera().position(), camera().terrainElevation(), offset);
}

int LivePanoramaRenderer::labelBudget(float width) const {
    // A field of view of π/2 gives a span of 4096; with 4 lanes the budget is 1024 labels.
    const float span = horizontalFieldOfView() * 8192.0f / std::numbers::pi_v<float>;
    return static_cast<int>(span / static_cast<float>(peakLabelLanes(width, cameraBlend_)));
}

void LivePanoramaRenderer::drawComposition(float, float) {
    auto post = graphics_.postProcessing();
    auto target = std::dynamic_pointer_cast<FrameBuffer>(screenFrameBuffer());
    if (activeState() == 0 || !post || !target) {
        // Touching the view keeps it processed, including its clear, though nothing is drawn.
        gfx::touch(kCompositeView);
    } else {
        const PostProcessingFrame frame = compositeFrame(*target, nullptr, 1.0f);
        post->draw(kCompositeView, frame);
    }
    drawFlash(-flashAnimation().value());
}
