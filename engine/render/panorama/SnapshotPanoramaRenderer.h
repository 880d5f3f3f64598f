#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/FrameTimers.h"
#include "core/LatLng.h"
#include "core/SnapshotCorrections.h"
#include "core/TimedAnimation.h"
#include "render/PanoramaImageLayer.h"
#include "render/PanoramaRenderer.h"

class BackgroundTexture;
class CaptureCallback;
class PostProcessingTerrain;

/// The options of a pending high-resolution snapshot, as the export dialog
/// chose them.
struct SnapshotExportConfig {
    /// The picture's shape: 0 is 4:3, 1 is 16:9 (upright on a portrait display).
    int format = 0;
    bool labels = false;
    bool contours = false;
    bool viewpoint = false;
};

/// What the photo screen's widget tree does for its panorama renderer. The
/// base draws nothing: it stands in until the screen's widgets (buttons,
/// binoculars, peak labels, viewpoint marker) are attached through
/// `SnapshotPanoramaRenderer::setView`.
class SnapshotScreenView {
public:
    virtual ~SnapshotScreenView() = default;
    /// Builds the overlay widgets (the renderer's `init`).
    virtual void init() {}
    /// Drops cached glyph runs (after the label atlas changed).
    virtual void invalidateGlyphs() {}
    /// Theme colour of the "silhouette" button.
    virtual void setSilhouetteButtonColour(int themeColour) { (void)themeColour; }
    virtual bool binocularsVisible() const { return false; }
    /// The eye controls as a finger holds them.
    virtual HeldEyeControls heldEyeControls() const { return {}; }
    virtual bool animationsRunning() const { return false; }
    /// The label pass for the view sector and the camera angles.
    virtual void updateLabels(const AziSector& sector, float azimuth, float altitude) {
        (void)sector, (void)azimuth, (void)altitude;
    }
    /// One frame of the widgets' animations; lays them out again when the
    /// display changed.
    virtual void updateWidgets(double seconds, bool layoutChanged) {
        (void)seconds, (void)layoutChanged;
    }
    /// Draws every widget over the background.
    virtual void drawWidgets(double frameTime, const std::shared_ptr<BackgroundTexture>& background) {
        (void)frameTime, (void)background;
    }
    /// The viewpoint label's text of this frame; true when it changed.
    virtual bool setViewpointText(const std::string& text) {
        (void)text;
        return false;
    }
    /// Viewpoint marker mode: 1 while a high-resolution snapshot draws it.
    virtual void setViewpointMarkerMode(int mode) { (void)mode; }
    /// Draws only the peak labels and/or the viewpoint marker over the
    /// background (the high-resolution snapshot).
    virtual void drawOnly(bool peakLabels, bool viewpointMarker,
                          const std::shared_ptr<BackgroundTexture>& background) {
        (void)peakLabels, (void)viewpointMarker, (void)background;
    }
};

/// Removes what must not reach a file name or a shell command from text
/// that came from outside (a viewpoint's name): path separators, ".." and
/// control characters.
std::string safeFileNamePart(std::string_view text);

/// The panorama laid over a photo: the camera follows the photo (angles and
/// fields of view come from the image layer), the terrain drawing fades in
/// and out over it (overlay strength with a hold timer), and a
/// high-resolution snapshot draws the composite, the labels and the
/// viewpoint marker at the photo's resolution with the high-resolution label
/// atlas.
class SnapshotPanoramaRenderer : public PanoramaRenderer {
public:
    static constexpr int kSilhouetteColourLoaded = 0;
    static constexpr int kSilhouetteColourHidden = 5;

    SnapshotPanoramaRenderer(GraphicsContext& graphics, PanoramaPoiSink* pois,
                             MapTextureManager* mapTextures, AstroManager* astro);
    ~SnapshotPanoramaRenderer() override;

    /// The screen's widget tree; the base view draws nothing.
    SnapshotScreenView& snapshotView() { return *view_; }
    void setView(std::shared_ptr<SnapshotScreenView> view);
    PanoramaImageLayer& imageLayer() { return imageLayer_; }
    const PanoramaImageLayer& imageLayer() const { return imageLayer_; }

    void init() override;
    void invalidate() override;
    void update(double seconds, bool layoutChanged) override;
    float horizontalFieldOfView() const override;
    float verticalFieldOfView() const override;
    std::pair<float, float> viewAngles() const override;
    void updateAnimations(double seconds) override;
    void uploadDemTexture(int zoom) override;
    float imageAzimuthOffset() const override;
    PanoramaImageLayer* photoLayerInCharge() override { return &imageLayer_; }
    bool viewAnimationsRunning() const override { return view_->animationsRunning(); }
    HeldEyeControls heldEyeControls() const override { return view_->heldEyeControls(); }
    void applyElevationOffsetControl(float control, double seconds) override {
        imageLayer_.applyElevationOffsetControl(control, seconds);
    }
    /// The photo behind the panorama: 1 while it shows, else 0.
    float backgroundBlend() const override;
    /// The labels go between the composite and the widgets, and into an
    /// export only when it asks for them.
    bool labelsAfterComposition() const override { return false; }
    void drawComposition(float azimuth, float altitude) override;
    /// The azimuth width one label column covers for the display (the
    /// argument is not used: the display's longer side counts).
    int labelBudget(float width) const override;

    void showImage(int32_t orientation, Vec2f size) { imageLayer_.showImage(orientation, size); }
    /// Hides the photo and greys the "silhouette" button.
    void hideImage();

    /// Overlay strength: fades continue from the value on screen.
    void fadeOut(float seconds);
    void fadeIn(float seconds);
    /// Shows the overlay for at least `seconds`, then fades it out; a shorter
    /// request never cuts a longer hold short.
    void showFor(float seconds);
    /// The eased overlay strength (the post-processing's camera line strength).
    float overlayStrength() const { return overlay_.value(); }
    const TimedAnimation<float>& overlayAnimation() const { return overlay_; }
    const DelayedAction& holdTimer() const { return holdTimer_; }

    /// The corrections record of the photo's sidecar for the current view.
    SnapshotCorrections corrections(const LatLng& position) const;

    /// Starts a capture at the photo's resolution; the next composition
    /// drawn for it draws the snapshot. `fileName` comes from the viewpoint's
    /// text and is cleaned before it names anything.
    void startHiresSnapshot(CaptureCallback* callback, const SnapshotExportConfig& config,
                            const std::string& fileName);
    /// The capture size: the largest part of the photo, in its own pixels,
    /// that has the chosen shape (4:3 or 16:9, standing for a standing
    /// photo or on a portrait screen).
    std::pair<int, int> hiresSnapshotSize(const SnapshotExportConfig& config) const;
    bool hiresSnapshotPending() const { return hiresPending_; }
    const SnapshotExportConfig& exportConfig() const { return exportConfig_; }

protected:
    /// The binoculars lens over the composite; the lens pass of the panorama
    /// renderer goes here once the screen has binoculars.
    virtual void drawBinoculars(const AziSector& sector, PostProcessingTerrain& post,
                                BackgroundTexture* background) {
        (void)sector, (void)post, (void)background;
    }
    /// Drawn after the widgets; empty here.
    virtual void drawAfterWidgets() {}
    bool showViewpointText(const std::string& text) override {
        return view_->setViewpointText(text);
    }

private:
    void drawHiresSnapshot(const std::shared_ptr<BackgroundTexture>& background);
    /// The widgets' and the labels' laid-out texts.
    void invalidateGlyphs();
    void animateOverlay(float to, float seconds);
    void onHoldTimerFinished(bool);

    std::shared_ptr<SnapshotScreenView> view_;
    PanoramaImageLayer imageLayer_;
    SnapshotExportConfig exportConfig_;
    bool hiresPending_ = false;
    /// The window's centre offset while a capture of another shape draws.
    std::optional<Vec2f> offsetBeforeCapture_;
    TimedAnimation<float> overlay_{"overlayStrength"};
    DelayedAction holdTimer_;
    bool holdListenerRegistered_ = false;
};
