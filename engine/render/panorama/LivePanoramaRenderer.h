#pragma once

#include <functional>
#include <memory>

#include "render/PanoramaImageLayer.h"
#include "render/PanoramaRenderer.h"

class BackgroundTexture;
class ExternalTexture;
class FrameBuffer;
class LiveView;

/// The panorama over the live camera picture. Without a camera frame (as
/// on a desktop without a camera, or headless) the line drawing is shown on
/// the theme's background. It owns the live screen's widget tree and draws
/// it over the labels in every frame, after feeding its overlays with the
/// frame's view. In the camera's demo mode it behaves like the photo screen:
/// the graphics context's photo shows instead of the stream, and the view's
/// angles and fields of view follow the image layer.
class LivePanoramaRenderer : public PanoramaRenderer {
public:
    /// Up to this azimuth correction (radians, 2°, inclusive) the compass
    /// calibration button shows; beyond it the reset button.
    static constexpr float kCalibrationCorrection = 0.03490658503988659f;

    LivePanoramaRenderer(GraphicsContext& graphics, PanoramaPoiSink* pois,
                         MapTextureManager* mapTextures, AstroManager* astro,
                         CameraControllerInterface* cameraController);
    ~LivePanoramaRenderer() override;

    int render() override;
    /// The live screen's widget tree.
    LiveView& view() { return *view_; }
    const std::shared_ptr<LiveView>& sharedView() const { return view_; }

    void update(double seconds, bool layoutChanged) override;
    void updateAnimations(double seconds) override;
    void resetOrientation(float duration) override;
    float horizontalFieldOfView() const override;
    float verticalFieldOfView() const override;
    std::pair<float, float> viewAngles() const override;
    float imageAzimuthOffset() const override;
    float tiltedFieldOfView(float altitude) const override;
    /// (altitude, azimuth) of the photo in demo mode; (0, 0) otherwise.
    PanoramaImageLayer::ImageAngles imageAngles() const;
    /// Raises or lowers the eye while the control is held; the demo keeps
    /// the eye where its program put it.
    void applyElevationOffsetControl(float control, double seconds) override;
    HeldEyeControls heldEyeControls() const override;
    /// Whether the camera controller runs its demo mode (asked each time, so
    /// switching it changes the next frame).
    bool demoMode() const;
    /// The demo photo's layer in demo mode.
    PanoramaImageLayer* photoLayerInCharge() override { return demoMode() ? &imageLayer_ : nullptr; }
    /// The demo photo's layer (size, direction, field of view, zoom).
    PanoramaImageLayer& imageLayer() { return imageLayer_; }
    const PanoramaImageLayer& imageLayer() const { return imageLayer_; }
    void drawComposition(float azimuth, float altitude) override;
    int labelBudget(float width) const override;
    void onElevationOffsetChangedLive(float offset);

    /// The camera picture as the camera controller keeps it for a frame.
    struct CameraPicture {
        float blend = 0.0f;  ///< how strongly it shows, 0..1
        bool capturing = false;
        bool demoMode = false;
        bool snapshotPending = false;  ///< a snapshot's shutter is still open
        int orientation = 0;  ///< an `ImageOrientation` of the stream
        Vec2f scale{1.0f, 1.0f};
        std::shared_ptr<FrameBuffer> target;      ///< the converted frame; empty before one
        std::shared_ptr<ExternalTexture> planes;  ///< the frame's luma and chroma
    };
    /// Where the picture comes from (the live controller installs the camera).
    void setCameraPictureSource(std::function<CameraPicture()> source) {
        pictureSource_ = std::move(source);
    }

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

protected:
    bool showViewpointText(const std::string& text) override;

private:
    /// On a device with a compass: the calibration or the reset button, by
    /// the azimuth correction.
    void updateCorrectionButtons();
    /// With the camera debug view on: hands it the frame's footprint and the
    /// terrain tiles in use.
    void feedCameraView();
    /// Feeds the overlays and draws the tree, then the magnified lens.
    void drawOverlayPass();
    /// Takes the camera picture's blend from a running camera.
    void followCameraPicture();
    /// The picture behind this frame's composite: the demo photo, else the
    /// camera frame converted; empty without a picture to show.
    std::shared_ptr<BackgroundTexture> cameraBackground();
    std::shared_ptr<BackgroundTexture> photoBackground() const;

    CameraControllerInterface* cameraController_;
    std::function<CameraPicture()> pictureSource_;
    CameraPicture picture_;
    /// The picture behind this frame's composite, for the lens drawn after
    /// the tree; dropped when the frame ends.
    std::shared_ptr<BackgroundTexture> frameBackground_;
    float cameraBlend_ = 0.0f;
    std::shared_ptr<LiveView> view_;
    bool laidOut_ = false;
    double frameSeconds_ = 0.0;
    Vec2f windowZoom_{1.0f, 1.0f};
    Vec2f windowOffset_{0.0f, 0.0f};
    PanoramaImageLayer imageLayer_;
};
