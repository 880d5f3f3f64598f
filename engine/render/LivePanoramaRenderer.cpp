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

namespace {

constexpr gfx::ViewId kCompositeView = 11;

}  // namespace

int peakLabelRows(float height, float blend) {
    const float scale = screenDisplay().scale > 0.0f ? screenDisplay().scale : 1.0f;
    const int size = static_cast<int>(EngineSettings::fontSize.get());
    const float row = size <= 0 ? 14.5f : (size == 1 ? 16.5f : 18.5f);
    const float rowHeight = scale * row * (1.05f * (1.0f - blend) + 1.45f * blend) * 1.414f;
    // A screen too small for one row still gets one column of labels.
    return std::max(1, static_cast<int>(height / rowHeight));
}

LivePanoramaRenderer::LivePanoramaRenderer(GraphicsContext& graphics, PanoramaPoiSink* pois,
                                           MapTextureManager* mapTextures, AstroManager* astro,
                                           CameraControllerInterface* cameraController)
    : PanoramaRenderer(graphics, pois, mapTextures, astro), cameraController_(cameraController) {
    camera().elevationOffsetListeners() +=
        [this](float offset) { onElevationOffsetChangedLive(offset); };
}

void LivePanoramaRenderer::update(double seconds, bool layoutChanged) {
    camera().setZoomScale({1.0f, 1.0f});
    camera().setCenterOffset({0.0f, 0.0f});
    PanoramaRenderer::update(seconds, layoutChanged);
    // Without the camera picture the terrain is raised a little, which reads
    // better as a drawing; over the picture it must match the photo.
    const float b = cameraBlend_;
    camera().setVerticalScale(b + (1.0f - b) * 1.2f);
    if (b > 0.001f)
        requestRedraw();
}

void LivePanoramaRenderer::resetOrientation(float duration) {
    setRoll(0.0f, duration);
    setAltitude(-0.034906585f, duration);
}

void LivePanoramaRenderer::onElevationOffsetChangedLive(float offset) {
    if (activeState() == 2 || !astro_)
        return;
    astro_->setObserver(camera().position(), camera().terrainElevation(), offset);
}

int LivePanoramaRenderer::labelBudget(float width) const {
    const float span = horizontalFieldOfView() * 8192.0f / std::numbers::pi_v<float>;
    return static_cast<int>(span / static_cast<float>(peakLabelRows(width, cameraBlend_)));
}

void LivePanoramaRenderer::drawComposition(float, float) {
    auto post = graphics_.postProcessing();
    auto target = std::dynamic_pointer_cast<FrameBuffer>(screenFrameBuffer());
    if (activeState() == 0 || !post || !target) {
        gfx::touch(kCompositeView);
    } else {
        const PostProcessingFrame frame = compositeFrame(*target, nullptr, 1.0f);
        post->draw(kCompositeView, frame);
    }
    drawFlash(-flashAnimation().value());
}
