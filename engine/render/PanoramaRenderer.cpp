/*
 * Drives the live panorama: an update advances controls, animations, tile choice and requests for
 * map tiles, and a render then decides whether a frame is needed at all. Terrain is drawn again
 * only when a redraw was asked for; label or overlay changes just compose the picture anew over
 * the last terrain pass. The two steps feed each other, as the update derives the far fade that
 * the composition reads, from the reveal distance the last render stored. Changed settings drop
 * the renderers built for the old value and ask for a redraw. Direction and field of view go to
 * the photo while one is in charge, otherwise to the camera.
 */
#include "render/PanoramaRenderer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "astro/AstroManager.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "data/RectDataSet.h"
#include "render/DemTextureManager.h"
#include "data/ElevationSampling.h"
#include "render/SilhouetteLoader.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/LocalCoordsTile.h"
#include "render/MapTexture.h"
#include "render/PositionCalc.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/renderer/ImageRenderer.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/Texture.h"

namespace {

// bgfx runs views in ascending order unless told otherwise, which puts the flash after the
// terrain's view 0.
constexpr gfx::ViewId kFlashView = 22;

// This switch selects between the two terrain paths, tile renderer or silhouette renderer, and
// with them the fade formula and the clear colour.
bool vertexTextures() { return DeviceInfo::instance().supportsVertexTexture; }

}  // namespace

// Without bgfx capabilities the base class is told that clip depth is homogeneous, that is -1 to 1
// and not 0 to 1.
PanoramaRenderer::PanoramaRenderer(GraphicsContext& graphics, PanoramaPoiSink* pois,
                                   MapTextureManager* mapTextures, AstroManager* astro)
    : Renderer(gfx::getCaps() ? gfx::getCaps()->homogeneousDepth : true),
      graphics_(graphics),
      pois_(pois),
      mapTextures_(mapTextures),
      astro_(astro) {
    visibleTiles_.reserve(1024);
    camera().elevationOffsetListeners() += [this](float offset) { onElevationOffsetChanged(offset); };
    // The listener drops the position it is given, because the handler reads it back from the
    // camera.
    camera().positionListeners() += [this](PointF) { onPositionChanged(); };
    observeSettings();
}

PanoramaRenderer::~PanoramaRenderer() = default;

void PanoramaRenderer::observeSettings() {
    // The settings outlive every renderer; their observers are never removed,
    // so each holds this renderer's token weakly and does nothing once it died.
    std::weak_ptr<int> alive = alive_;
    // The inner lambda takes its value as auto, so one wrapper serves the bool settings and the
    // enum settings alike.
    auto guarded = [alive](auto&& action) {
        return [alive, action](const auto& value) {
            if (alive.lock())
                action(value);
        };
    };
    EngineSettings::showElevations.observe(guarded([this](bool) { requestRedraw(); }));
    EngineSettings::projection.observe(guarded([this](const Projection& p) {
        spdlog::debug("changed projection: {}", p._to_string() ? p._to_string() : "");
        graphics_.releaseTerrainRenderers();
        requestRedraw();
    }));
    // Clearing the cached texts is enough here: update fetches the label text every time and asks
    // for an overlay redraw itself when the shown text calls for one.
    EngineSettings::distanceUnit.observe(
        guarded([this](const DistanceUnit&) { viewpointInfo_.clearTexts(); }));
    EngineSettings::coordinateFormat.observe(
        guarded([this](const CoordinateFormat&) { viewpointInfo_.clearTexts(); }));
    EngineSettings::showSun.observe(guarded([this](bool) { requestRedraw(); }));
    EngineSettings::showMoon.observe(guarded([this](bool) { requestRedraw(); }));
    DebugSettings::useTextureArray.observe(guarded([this](bool on) {
        spdlog::debug("changed use 2d texture array: {}", on ? 1 : 0);
        graphics_.releaseTerrainRenderers();
        // Beyond the terrain renderers, this setting also affects how elevation textures are held,
        // so their manager is released too.
        graphics_.releaseDemTextureManager();
        requestRedraw();
    }));
    DebugSettings::postProcessing.observe(guarded([this](const PostProcessing& mode) {
        spdlog::debug("changed post processing: {}", mode._to_string() ? mode._to_string() : "");
        graphics_.releaseTerrainRenderers();
        requestRedraw();
    }));
    DebugSettings::mapTileSource.observe(guarded([this](const MapTileSource& source) {
        spdlog::debug("changed map source: {}", source._to_string() ? source._to_string() : "");
        if (mapTextures_)
            mapTextures_->clear();
        graphics_.releaseTerrainRenderers();
        requestRedraw();
    }));
    DebugSettings::debugMode.observe(guarded([this](bool) {
        graphics_.releaseTerrainRenderers();
        requestRedraw();
    }));
}

float PanoramaRenderer::nextQualityFactor(float q, double fps) {
    if (fps > 55.0 && static_cast<double>(q) < 1.949999999254942)
        return static_cast<float>(static_cast<double>(q) + 0.1);
    if (fps < 30.0 && q > 0.85f)
        return static_cast<float>(static_cast<double>(q) - 0.1);
    return q;
}

// Converts a distance into the unit the far fade of the terrain path in use expects. With vertex
// textures 0 gives practically 0, since the root of 2048 times 1.4142135 is just under 64, and
// 93000 gives about 0.68. Without them 3000 gives the root of 36 million, 6000.
float PanoramaRenderer::lodDistanceFor(double m, bool withVertexTextures) {
    if (withVertexTextures)
        return static_cast<float>((std::sqrt(m * 225.0 / 93.0 + 2048.0) * 1.4142135 - 64.0) / 900.0);
    return static_cast<float>(std::sqrt(m * 12000.0));
}

void PanoramaRenderer::update(double seconds, bool layoutChanged) {
    Renderer::update(seconds, layoutChanged);
    if (layoutChanged)
        requestRedraw();
    // Held controls act before the camera's changed flag is read below, so that the tile choice
    // can follow the movement in the same update.
    applyHeldControls(seconds);
    // The reveal widens the far fade frame by frame: each step is a new picture.
    if (revealAnimation().step(static_cast<float>(seconds)))
        requestRedraw();
    if (pois_) {
        pois_->animateLabels(seconds);
        // New label lists and label fades leave the terrain as it is; before
        // a viewpoint is shown no label is drawn.
        if (activeState() != 0 && pois_->hasPendingChanges())
            requestOverlayRedraw();
    }
    qualityFactor_ = nextQualityFactor(qualityFactor_, framesPerSecond());
    // Tiles are searched only when a terrain pass is due and the camera has changed; otherwise the
    // previous list stays in use.
    if (redrawRequested_ || framesToRender_ >= 1) {
        cameraChanged_ = camera().changed();
        if (cameraChanged_)
            updateVisibleTiles();
    }
    // Map tiles the loader's full queue left out are asked for as it drains,
    // also while the camera stands still.
    if (mapTextures_ && mapTextures_->requestsWaiting())
        requestMapTextures();
    if (activeState() != 0) {
        const double visibility = EngineSettings::visibilityRange.get();
        // The nearer limit wins: with a visibility range of 100000 and the reveal at 20000, the
        // fade is computed for 20000.
        const double m = std::min<double>(visibility, revealDistance_);
        lodDistance_ = lodDistanceFor(m, vertexTextures());
    } else {
        // These are the values lodDistanceFor yields for a distance of 0; the tiny negative number
        // is what its shortened root of two leaves over.
        lodDistance_ = vertexTextures() ? -3.1363157e-9f : 0.0f;
    }
    const auto [altitude, azimuth] = viewAngles();
    const AziSector sector = AziSector::fromCentreWidth(azimuth, horizontalFieldOfView());
    if (pois_)
        pois_->setViewSector(sector);
    // The silhouette loader serves the path without vertex textures, so only there does it need to
    // know the visible sector.
    if (!vertexTextures()) {
        if (auto loader = graphics_.silhouetteLoader())
            loader->setViewRange(sector);
    }
    if (pois_) {
        // While a capture is being taken the label budget follows the capture's width, which may
        // differ from the screen's.
        const auto capture = currentCapture();
        const float width = captureState() == CaptureState::Capturing && capture
                                ? static_cast<float>(capture->display().width)
                                : static_cast<float>(screenDisplay().width);
        pois_->setLabelBudget(labelBudget(width));
    }
    // The call stands first in the condition on purpose: the text is passed on in state 0 as well,
    // and only the redraw is left out there.
    if (showViewpointText(viewpointText()) && activeState() != 0)
        requestOverlayRedraw();
}

// Returns a reference, which is why the empty text is a static and not a temporary.
const std::string& PanoramaRenderer::viewpointText() {
    // Before the first place the label shows nothing, not a bare mark.
    static const std::string nowhere;
    if (!viewpointInfo_.viewpoint())
        return nowhere;
    const PanoramaCamera& eye = camera();
    const PointF at = eye.position();
    // Rounding keeps the text steady during small shifts: 1234.6 and 1235.3 both show as 1235.
    return viewpointInfo_.labelText(activeState(),
                                    WorldMeters(std::round(at.first), std::round(at.second)),
                                    eye.terrainElevation(), eye.elevationOffset());
}

void PanoramaRenderer::applyHeldControls(double seconds) {
    static constexpr double kDisplayFrame = 1.0 / 60.0;
    const HeldEyeControls held = heldEyeControls();
    // A control that was not held at the last update counts for one display frame at most, because
    // the press may have come late in a long interval. After a 0.5 second gap a new press moves
    // the eye by 1/60 second's worth, a continued one by the full 0.5.
    const auto heldFor = [seconds](bool heldBefore) {
        return heldBefore ? seconds : std::min(seconds, kDisplayFrame);
    };
    // The exchange stores the new held state and yields the old one in a single step; it has to
    // happen on updates without a held control too, or the next press would count as a continued
    // one.
    const bool elevationBefore = std::exchange(elevationHeld_, held.elevation.has_value());
    const bool joystickBefore = std::exchange(joystickHeld_, held.joystick.has_value());
    if (held.elevation)
        applyElevationOffsetControl(*held.elevation, heldFor(elevationBefore));
    if (held.joystick) {
        // The camera's first coordinate points south, its second east; the
        // joystick's first value is horizontal, its second vertical.
        const PointF p = camera().position();
        // At full deflection this is 20 units per second, so about 0.33 for a first press and 10
        // for a held half second.
        const float step = 20.0f * static_cast<float>(heldFor(joystickBefore));
        setPosition({p.first + step * held.joystick->y, p.second + step * held.joystick->x}, 0.0f);
    }
}

void PanoramaRenderer::updateVisibleTiles() {
    const Display& display = screenDisplay();
    // The width in density-independent points is limited to 540 to 800 before scaling. A 1080
    // pixel screen at density 3 has 360 points, is raised to 540 and gives about 8.0; 2560 pixels
    // at density 2 are cut from 1280 to 800 and give 11.875.
    const float points = std::floor(static_cast<float>(display.width) / display.density);
    const float tileDetailFactor = std::clamp(points, 540.0f, 800.0f) * 3.8f / 256.0f;
    const auto [altitude, azimuth] = viewAngles();
    graphics_.tileCache().findVisibleTiles(visibleTiles_, camera(), activeState() == 2, azimuth,
                                           altitude, verticalFieldOfView(), kFarDistance,
                                           tileDetailFactor, qualityFactor_);
    // The new tile list must be complete before this call, which reads it.
    requestMapTextures();
}

// Passes the identifiers of all visible tiles to the map textures, not just the new ones. It is
// called both after a new tile choice and from update while requests are waiting.
void PanoramaRenderer::requestMapTextures() {
    if (!mapTextures_)
        return;
    std::vector<MercatorTile> tiles;
    tiles.reserve(visibleTiles_.size());
    for (const auto& tile : visibleTiles_)
        tiles.push_back(tile->tile());
    mapTextureTileCount_ = mapTextures_->update(tiles);
}

// Returns 0 when nothing had to be drawn, otherwise 1. The early exit for a missing target or an
// unset aspect ratio also returns 1, but leaves the redraw requests untouched, so they are served
// once drawing is possible.
int PanoramaRenderer::render() {
    auto target = screenFrameBuffer();
    if (camera().aspectRatio() == 0.0f || !target)
        return 1;
    const auto& reveal = revealAnimation();
    // A finished reveal keeps supplying its value; only an idle one counts as distance 0.
    revealDistance_ = reveal.state() != TimedAnimation<float>::Idle ? reveal.value() : 0.0f;
    const auto [altitude, azimuth] = viewAngles();
    bool terrainPass = false;
    // A single request also uses up one of the counted frames: with three frames to render and a
    // request pending, two remain afterwards. The flag is cleared before drawing, so a request
    // raised while drawing holds for the next frame.
    if (redrawRequested_) {
        redrawRequested_ = false;
        if (framesToRender_ >= 1)
            --framesToRender_;
        terrainPass = true;
    } else if (framesToRender_ >= 1) {
        --framesToRender_;
        terrainPass = true;
    } else if (!overlayRedrawRequested_ && !viewAnimationsRunning() && !currentCapture()) {
        // Nothing changed: no frame, also on a device. What changes the
        // picture asks for it (the camera picture asks every frame it is
        // shown, a shell's own interface through an overlay redraw); a
        // running capture reads the composed picture.
        return 0;
    }
    overlayRedrawRequested_ = false;
    if (terrainPass && activeState() != 0) {
        // Fetched before the hold is checked, so that the renderer is asked for even while passes
        // are held back.
        const std::shared_ptr<TerrainRenderer> terrain = terrainRenderer();
        if (terrainHeld_) {
            // What the one pass needs is made meanwhile: its renderer (just
            // asked for), and the elevation textures, which then take each
            // grid as it arrives.
            storeTerrainMatrices();
            // However many passes are skipped during the hold, this one flag stands for them and
            // leads to one redraw on release.
            terrainOwed_ = true;
        } else if (terrain) {
            // Without a renderer the frame is still composed, just without a new terrain pass, and
            // the pass count does not rise.
            vertexCount_ = static_cast<int>(drawTerrain(*terrain));
            ++terrainPasses_;
        }
    }
    // Azimuth comes first here, while viewAngles delivers altitude first; both are floats, so the
    // compiler would not notice a swap.
    drawComposition(azimuth, altitude);
    if (labelsAfterComposition())
        drawPoiLabels();
    return 1;
}

void PanoramaRenderer::drawPoiLabels() {
    if (pois_ && activeState() != 0)
        pois_->drawLabels(positionCalc(), camera().eyePosition(), backgroundBlend());
}

// The cylindrical calculator is built from the current angles, the perspective one from the
// matrices storeTerrainMatrices saved last. Those matrices must therefore be stored before labels
// are placed in perspective.
std::shared_ptr<const PositionCalc> PanoramaRenderer::positionCalc() const {
    const auto [altitude, azimuth] = viewAngles();
    if (EngineSettings::projection.get() == Projection::Cylindrical)
        return std::make_shared<PositionCalcCylindrical>(
            azimuth, altitude, horizontalFieldOfView(), verticalFieldOfView(),
            camera().verticalScale(), camera().eyePosition().y, kTerrainNear, kTerrainFar);
    return std::make_shared<PositionCalcPerspective>(
        multiplyMatrices(viewMatrix_, projectionMatrix_));
}

uint32_t PanoramaRenderer::drawTerrain(TerrainRenderer& terrain) {
    gfx::setViewClear(0, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH,
                      vertexTextures() ? 0xffffffffu : 0xefefefefu, 1.0f, 0);
    const auto [altitude, azimuth] = viewAngles();
    const Display& display = currentDisplay();
    // The frame borrows the tile list, the grids and the map textures for this one draw call. The
    // map textures may be null.
    TerrainFrame frame;
    frame.useArcHeight = activeState() == 2;
    frame.tiles = &visibleTiles_;
    frame.grids = graphics_.grids().get();
    frame.mapTextures = mapTextures_;
    frame.displaySize = {static_cast<float>(display.width), static_cast<float>(display.height)};
    frame.altitude = altitude;
    frame.azimuth = azimuth;
    frame.horizontalFieldOfView = horizontalFieldOfView();
    frame.verticalFieldOfView = verticalFieldOfView();
    frame.imageAzimuthOffset = imageAzimuthOffset();
    frame.tilt = tiltedFieldOfView(altitude);
    frame.projection = static_cast<int>(EngineSettings::projection.get());
    const uint32_t count = terrain.draw(camera(), frame);
    // Saved along with the pass, so that labels placed in perspective match the terrain just
    // drawn.
    storeTerrainMatrices();
    return count;
}

// The sideways offset of the image widens the angle to be covered whichever way it points: an
// offset of -0.1 and a field of view of 0.4 give 0.5.
float PanoramaRenderer::tiltedFieldOfView(float altitude) const {
    return tiltScaleFactor(currentDisplay(), altitude,
                           std::abs(imageAzimuthOffset()) + camera().fieldOfView(),
                           camera().aspectRatio(), camera().roll());
}

std::shared_ptr<TerrainRenderer> PanoramaRenderer::terrainRenderer() {
    return vertexTextures() ? graphics_.terrainTilesRenderer()
                            : graphics_.silhouetteTerrainRenderer();
}

// Fills the two matrices that positionCalc multiplies. It is also called while terrain passes are
// held, so they follow the view without a pass.
void PanoramaRenderer::storeTerrainMatrices() {
    const auto [altitude, azimuth] = viewAngles();
    const int projection = static_cast<int>(EngineSettings::projection.get());
    viewMatrix_ = ::terrainViewMatrix(projection, camera(), altitude, azimuth,
                                      horizontalFieldOfView(), verticalFieldOfView());
    projectionMatrix_ = ::terrainProjectionMatrix(projection, camera(), verticalFieldOfView());
}

// Releasing the hold asks for a redraw only if a pass was really skipped; the debt is cleared
// first, so a second release does nothing more.
void PanoramaRenderer::holdTerrainPasses(bool hold) {
    terrainHeld_ = hold;
    if (!hold && terrainOwed_) {
        terrainOwed_ = false;
        requestSingleRedraw();
    }
}

Matrix4 PanoramaRenderer::screenMappingMatrix() const {
    const auto [altitude, azimuth] = viewAngles();
    if (EngineSettings::projection.get() == Projection::Cylindrical) {
        Matrix4 m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m[12] = std::numbers::pi_v<float> - azimuth;
        m[13] = -altitude;
        const float sx = -0.5f * horizontalFieldOfView();
        const float sy = 0.5f * verticalFieldOfView();
        // Only the first two groups of four are scaled, so the shift in elements 12 and 13 keeps
        // its size: the screen position is scaled first and then moved. With azimuth 1, altitude
        // 0.1 and fields of 0.8 and 0.4, the position (1, 1) maps to (pi - 1.4, 0.1).
        for (int i = 0; i < 4; ++i) {
            m[static_cast<std::size_t>(i)] *= sx;
            m[static_cast<std::size_t>(4 + i)] *= sy;
        }
        return m;
    }
    // Rays from the eye: the view turns but does not move, so the inverse
    // maps a screen position straight to a direction.
    const Matrix4 proj = camera().projectionMatrix(verticalFieldOfView(), kTerrainNear, kTerrainFar);
    const Matrix4 view = camera().viewMatrix(Vec3f{0.0f, 0.0f, 0.0f}, azimuth, altitude);
    return inverseOfProduct(view, proj);
}

// Collects what the composition needs from the current view. The result points to the target, the
// camera and the background without owning them, so it must not outlive them.
PostProcessingFrame PanoramaRenderer::compositeFrame(const FrameBuffer& target,
                                                     BackgroundTexture* background,
                                                     float cameraLineStrength) const {
    const Display& display = currentDisplay();
    PostProcessingFrame frame;
    frame.frameBuffer = &target;
    frame.greys = TerrainGreys::current();
    frame.camera = &camera();
    frame.background = background;
    frame.displaySize = {static_cast<float>(display.width), static_cast<float>(display.height)};
    frame.quadDepth = 0.8f;
    // Computed in update, so the fade belongs to the latest update and not to the moment of this
    // call.
    frame.farFade = lodDistance_;
    frame.cameraLineStrength = cameraLineStrength;
    if (astro_) {
        const auto sun = astro_->sunDirection();
        // The fourth component is 0 because this is a direction: a translation in a matrix does
        // not shift it.
        frame.sunDirection = {sun[0], sun[1], sun[2], 0.0f};
    }
    frame.inverseViewSpace = screenMappingMatrix();
    frame.displayScale = display.scale;
    frame.bareGround = bareGround_;
    return frame;
}

void PanoramaRenderer::drawFlash(float value) {
    if (!flashAnimation().isActive())
        return;
    const auto captured = graphics_.capturedTexture();
    auto images = graphics_.imageRenderer();
    if (!captured || !images)
        return;
    const Display& display = currentDisplay();
    const float w = static_cast<float>(display.width), h = static_cast<float>(display.height);
    Matrix4 transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    transform[12] = w / 2.0f;
    // Value 0 centres the captured picture, value 1 moves it by one full height: at a height of
    // 2000 the centre goes from 1000 to 3000.
    transform[13] = h * value + h / 2.0f;
    images->draw(kFlashView, *captured, transform.data(), false, 1.0f);
}

void PanoramaRenderer::resetPosition() {
    Renderer::resetPosition();
    revealAnimation().stop();
    resetOrientation(1.0f);
}

void PanoramaRenderer::startReveal(bool fast) {
    revealAnimation().start(0.0f, kRevealEnd, fast ? 1.0f : 3.0f, 0.0f);
}

void PanoramaRenderer::finishReveal() {
    // To the end at once: progress 1, finished, the listeners told.
    auto& reveal = revealAnimation();
    // A running reveal continues from where it stands, so its value does not drop back to 0 on the
    // way to the end.
    const float from = reveal.isActive() ? reveal.value() : 0.0f;
    reveal.start(from, kRevealEnd, 0.0f, 0.0f);
    reveal.step(0.0f);
    reveal.step(1.0f);
}

void PanoramaRenderer::uploadDemTexture(int zoom) { graphics_.uploadDemTexture(zoom); }

// Elevation texture updates are suspended for the whole flight; flyToEnded has to lift this again,
// or they would stay suspended.
void PanoramaRenderer::flyToStarted(const std::shared_ptr<ViewPointJourney>& journey) {
    graphics_.setDemUpdatesSuspended(true);
    Renderer::flyToStarted(journey);
}

// The suspension is lifted before the uploads that catch up on the flight. Shadow textures follow
// the elevation textures and use the angles their manager holds; without a manager they are
// skipped.
void PanoramaRenderer::flyToEnded(const std::shared_ptr<ViewPointJourney>& journey) {
    graphics_.setDemUpdatesSuspended(false);
    Renderer::flyToEnded(journey);
    graphics_.uploadDemTextures();
    if (auto dem = graphics_.demTextureManager())
        graphics_.uploadShadowTextures(dem->shadowAngles());
}

// Puts the eye on the ground at its new position, except in state 2. The height comes from the
// first elevation grid alone, and without one nothing changes.
void PanoramaRenderer::onPositionChanged() {
    if (activeState() == 2)
        return;
    const auto& grids = graphics_.grids();
    if (!grids || grids->dems.empty() || !grids->dems.front())
        return;
    const PointF p = camera().position();
    // Outside the elevation data there is no ground to stand on: the eye
    // keeps its height.
    if (const float ground = elevationBicubic(*grids->dems.front(), p.first, p.second);
        !std::isnan(ground))
        setTerrainElevation(ground);
}

// The labels are told about the raised eye except in state 2, where the offset is not passed on.
void PanoramaRenderer::onElevationOffsetChanged(float offset) {
    if (activeState() != 2 && pois_)
        pois_->setElevationOffset(offset);
}

// Gives altitude first, azimuth second, the order setViewDirection expects. The const_cast is
// needed because the photo lookup is not a const method; the layer is only read here.
PointF PanoramaRenderer::viewDirection() const {
    if (const PanoramaImageLayer* photo = const_cast<PanoramaRenderer*>(this)->photoLayerInCharge()) {
        const auto [altitude, azimuth] = photo->imageAngles();
        return PointF(altitude, azimuth);
    }
    return PointF(camera().altitude(), camera().azimuth());
}

PointF PanoramaRenderer::targetViewDirection() const {
    if (const PanoramaImageLayer* photo = const_cast<PanoramaRenderer*>(this)->photoLayerInCharge()) {
        const auto [altitude, azimuth] = photo->targetImageAngles();
        return PointF(altitude, azimuth);
    }
    const auto& azimuth = azimuthAnimation();
    const auto& altitude = altitudeAnimation();
    // Each axis is decided on its own: if only the azimuth is turning, its end value is paired
    // with the camera's present altitude.
    return PointF(altitude.isActive() ? altitude.to() : camera().altitude(),
                  azimuth.isActive() ? azimuth.to() : camera().azimuth());
}

void PanoramaRenderer::setViewDirection(PointF direction, float seconds) {
    // Over a photo the camera is pointed at the photo's direction every
    // frame: turning the camera itself would last one frame.
    if (PanoramaImageLayer* photo = photoLayerInCharge()) {
        photo->setImageAngles({direction.first, direction.second}, seconds);
        return;
    }
    setAzimuth(direction.second, seconds);
    setAltitude(direction.first, seconds);
}

// Follows the same rule as setViewDirection: with a photo in charge its own field of view is
// changed and the camera's is not set here.
void PanoramaRenderer::setViewFieldOfView(float radians, float seconds) {
    if (PanoramaImageLayer* photo = photoLayerInCharge()) {
        photo->setPhotoFieldOfView(radians, seconds);
        return;
    }
    setFieldOfView(radians, seconds);
}
