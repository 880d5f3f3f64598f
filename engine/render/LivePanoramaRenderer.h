#pragma once

#include "render/PanoramaRenderer.h"

/// The panorama over the live camera picture. Without a camera frame (as
/// on a desktop without a camera, or headless) the line drawing is shown on
/// the theme's background.
class LivePanoramaRenderer : public PanoramaRenderer {
public:
    LivePanoramaRenderer(GraphicsContext& graphics, PanoramaPoiSink* pois,
                         MapTextureManager* mapTextures, AstroManager* astro,
                         CameraControllerInterface* cameraController);

    void update(double seconds, bool layoutChanged) override;
    void resetOrientation(float duration) override;
    void drawComposition(float azimuth, float altitude) override;
    int labelBudget(float width) const override;
    void onElevationOffsetChangedLive(float offset);

    /// How strongly the camera picture shows (0 without a camera).
    float cameraBlend() const { return cameraBlend_; }
    float backgroundBlend() const override { return cameraBlend_; }
    void setCameraBlend(float blend) { cameraBlend_ = blend; }
    /// The visible window every frame starts from: zoom scale (1 = the
    /// whole view) and centre offset, as the camera keeps them.
    void setViewWindow(Vec2f zoomScale, Vec2f centerOffset) {
        windowZoom_ = zoomScale;
        windowOffset_ = centerOffset;
    }

private:
    CameraControllerInterface* cameraController_;
    float cameraBlend_ = 0.0f;
    Vec2f windowZoom_{1.0f, 1.0f};
    Vec2f windowOffset_{0.0f, 0.0f};
};
