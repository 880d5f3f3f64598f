#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AziSector.h"
#include "core/EngineComponents.h"
#include "core/ViewpointInfo.h"
#include "render/PostProcessing.h"
#include "render/PanoramaImageLayer.h"
#include "render/Renderer.h"
#include "render/TerrainRenderer.h"

class AstroManager;
class BackgroundTexture;
class FrameBuffer;
class GraphicsContext;
class LocalCoordsTile;
class MapTextureManager;
class PositionCalc;

/// What the panorama tells the points-of-interest side each frame; the POI
/// manager implements it once it is attached to this build.
class PanoramaPoiSink {
public:
    virtual ~PanoramaPoiSink() = default;
    virtual void setViewSector(const AziSector& sector) = 0;
    virtual void setElevationOffset(float offset) = 0;
    virtual void setLabelBudget(int budget) = 0;
    virtual bool hasPendingChanges() const = 0;
    /// Advances the label fades (once per frame, from the update).
    virtual void animateLabels(double) {}
    /// The frame's label pass after the composition: the screen projection of
    /// the terrain just drawn, the eye in world space, and how strongly a
    /// camera picture or photo shows behind the panorama.
    virtual void drawLabels(std::shared_ptr<const PositionCalc>, Vec3f, float) {}
    /// Drops the labels' laid-out texts (another label atlas is about to be
    /// used, or the atlas was redrawn).
    virtual void invalidateGlyphs() {}
};

/// What the controls that move the eye say while a finger holds them.
struct HeldEyeControls {
    /// The elevation-offset control's value (-1..1) while it is pressed.
    std::optional<float> elevation;
    /// The joystick's deflection (horizontal, vertical) while it is held.
    std::optional<Vec2f> joystick;
};

/// The per-frame work every panorama screen shares: adapting the terrain
/// quality to the frame rate, finding the visible tiles, deciding whether to
/// draw, the terrain pass into the G-buffer, the capture flash, the reveal
/// animation and the reactions to settings. The live and photo variants add
/// their own composition in `draw`.
class PanoramaRenderer : public Renderer {
public:
    static constexpr float kRevealEnd = 312474.5625f;
    static constexpr float kFarDistance = 312474.5625f;

    PanoramaRenderer(GraphicsContext& graphics, PanoramaPoiSink* pois,
                     MapTextureManager* mapTextures, AstroManager* astro);
    ~PanoramaRenderer() override;

    void update(double seconds, bool layoutChanged) override;
    int render() override;
    void resetPosition() override;
    void flyToStarted(const std::shared_ptr<ViewPointJourney>& journey) override;
    void flyToEnded(const std::shared_ptr<ViewPointJourney>& journey) override;

    /// The variant's composition of the frame (after the terrain pass).
    virtual void drawComposition(float azimuth, float altitude) = 0;
    /// How far apart labels must be, in azimuth units, for a display width.
    virtual int labelBudget(float width) const = 0;
    virtual float imageAzimuthOffset() const { return 0.0f; }
    /// The field of view the terrain pass widens to at view altitude
    /// `altitude`, so a tilted or rolled view still covers the screen.
    virtual float tiltedFieldOfView(float altitude) const;
    /// The eye controls of the screen's tree as they are held this frame.
    virtual HeldEyeControls heldEyeControls() const { return {}; }
    /// Raises or lowers the eye by the elevation-offset control's value
    /// (-1..1) held for `seconds` (the last frame's time, or less).
    virtual void applyElevationOffsetControl(float control, double seconds) {
        (void)control;
        (void)seconds;
    }
    /// Whether the screen's widgets are animating (they then need frames).
    virtual bool viewAnimationsRunning() const { return false; }
    /// Whether `render` draws the labels after the composition; a variant
    /// that places them inside its composition says no.
    virtual bool labelsAfterComposition() const { return true; }
    /// The photo layer whose direction and field of view the camera takes
    /// every frame, or null while the camera keeps its own.
    virtual PanoramaImageLayer* photoLayerInCharge() { return nullptr; }

    /// The view direction (altitude, azimuth) in radians as a script turns
    /// it: over a photo the photo's, which the camera follows, else the
    /// camera's own.
    PointF viewDirection() const;
    /// Where a running turn will end; the current direction without one.
    PointF targetViewDirection() const;
    /// Turns the view over `seconds` (at once when not positive).
    void setViewDirection(PointF direction, float seconds);
    /// The panorama's field of view; over a photo the photo's.
    void setViewFieldOfView(float radians, float seconds);

    uint32_t drawTerrain(TerrainRenderer& terrain);
    /// Holds the terrain passes back while set: for a still picture whose
    /// data is still arriving, nobody sees them. The frames still compose
    /// and lay out their labels with the projection a pass would have used.
    /// Letting go asks for one pass when any was held back.
    void holdTerrainPasses(bool hold);
    bool terrainPassesHeld() const noexcept { return terrainHeld_; }
    void drawFlash(float value);
    /// Screen position to view ray (perspective) or angles (cylindrical).
    Matrix4 screenMappingMatrix() const;
    /// World point to screen for this frame's terrain, in the projection the
    /// terrain was drawn with.
    std::shared_ptr<const PositionCalc> positionCalc() const;
    /// How strongly a picture shows behind the panorama (labels adapt).
    virtual float backgroundBlend() const { return 0.0f; }
    /// The composite pass's inputs for this frame: the G-buffer `target`,
    /// the background (or none) and the strength of the terrain lines.
    PostProcessingFrame compositeFrame(const FrameBuffer& target, BackgroundTexture* background,
                                       float cameraLineStrength) const;
    void startReveal(bool fast);
    void finishReveal();
    virtual void uploadDemTexture(int zoom);
    /// Reads the elevation under the camera from the finest grid.
    void onPositionChanged();
    void onElevationOffsetChanged(float offset);

    /// The eye stands over no elevation data: the ground below the horizon
    /// that no terrain covers is drawn plain, not as the sky.
    void setBareGround(bool bare) {
        if (bare != bareGround_)
            requestRedraw();
        bareGround_ = bare;
    }
    bool bareGround() const noexcept { return bareGround_; }

    float qualityFactor() const { return qualityFactor_; }
    float lodDistance() const { return lodDistance_; }
    float revealDistance() const { return revealDistance_; }
    int vertexCount() const { return vertexCount_; }
    /// Terrain passes drawn so far.
    int terrainPasses() const { return terrainPasses_; }
    int mapTextureTileCount() const { return mapTextureTileCount_; }
    /// Asks the map textures for the tiles of the visible terrain tiles.
    void requestMapTextures();
    const std::vector<std::shared_ptr<LocalCoordsTile>>& visibleTiles() const {
        return visibleTiles_;
    }
    const Matrix4& terrainViewMatrix() const { return viewMatrix_; }
    const Matrix4& terrainProjectionMatrix() const { return projectionMatrix_; }
    GraphicsContext& graphics() { return graphics_; }
    /// The cached texts of the viewpoint label.
    ViewpointInfo& viewpointInfo() { return viewpointInfo_; }

    /// One quality step for a frame rate: up above 55 fps, down below 30.
    static float nextQualityFactor(float quality, double framesPerSecond);
    /// The far-fade threshold for a distance (metres) in the distance code.
    static float lodDistanceFor(double distance, bool vertexTextures);

protected:
    /// The frame's label pass with this frame's projection.
    void drawPoiLabels();
    /// Hands this frame's viewpoint text to the screen's viewpoint label;
    /// true when the label took a new text (it must be drawn again).
    virtual bool showViewpointText(const std::string& text) {
        (void)text;
        return false;
    }

    GraphicsContext& graphics_;
    PanoramaPoiSink* pois_;
    MapTextureManager* mapTextures_;
    AstroManager* astro_;

private:
    void observeSettings();
    /// Where the eye stands, for the viewpoint label: the place's name (or
    /// coordinates) with its height and eye offset, while flying the eye's
    /// coordinates and height; empty while nothing is shown.
    const std::string& viewpointText();
    /// Moves the eye by the held controls: up or down by the elevation-offset
    /// control, across the ground by the joystick (20 m/s at full deflection).
    /// The frame in which a control is first held counts one display frame
    /// at most: its time passed before the press (a window that slept until
    /// the press hands the whole sleep).
    void applyHeldControls(double seconds);
    void updateVisibleTiles();
    /// The view and projection of a terrain pass with the camera as it is.
    void storeTerrainMatrices();
    /// The graphics context's renderer of the terrain pass (made on first use).
    std::shared_ptr<TerrainRenderer> terrainRenderer();

    std::vector<std::shared_ptr<LocalCoordsTile>> visibleTiles_;
    int mapTextureTileCount_ = 0;
    Matrix4 viewMatrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    /// Whether each eye control was held in the last frame.
    bool elevationHeld_ = false;
    bool joystickHeld_ = false;
    Matrix4 projectionMatrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float qualityFactor_ = 2.0f;
    int vertexCount_ = 0;
    int terrainPasses_ = 0;
    float lodDistance_ = 0.0f;
    float revealDistance_ = 0.0f;
    bool bareGround_ = false;
    bool terrainHeld_ = false;
    bool terrainOwed_ = false;
    ViewpointInfo viewpointInfo_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
