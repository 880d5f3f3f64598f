/*
 * Creates, hands out and drops the GPU-side objects that drawing shares. The 2-D renderers and
 * their atlases are made together in init, while the terrain objects are made by their getters on
 * first use and stay cached until a release method drops them. The DEM texture manager feeds the
 * tiles renderer, and the upload methods reach it only if it already exists and uploads are not
 * suspended. Label characters take another path: they are gathered here and passed to the label
 * charset functions with a command queue.
 */
#include "render/GraphicsContext.h"

#include <spdlog/spdlog.h>

#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/Capture.h"
#include "core/Localization.h"
#include "core/ScreenViews.h"
#include "data/RectDataSet.h"
#include "render/DemTextureManager.h"
#include "render/DemTextureTerrainTilesRenderer.h"
#include "render/PostProcessing.h"
#include "render/SilhouetteLoader.h"
#include "render/SilhouetteTerrainRenderer.h"
#include "ui/renderer/CameraStreamRenderer.h"
#include "ui/renderer/ImageRenderer.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/PointRenderer.h"
#include "ui/renderer/PrimitiveRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelCharset.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/ExternalTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/texture/Texture.h"

// The command queue is kept by reference, so it must outlive this object.
GraphicsContext::GraphicsContext(std::shared_ptr<RectDataSet> grids, CommandQueue& commands)
    : grids_(std::move(grids)), commands_(commands) {}

// Calling release here drops the objects in its order, renderers before atlases; plain member
// destruction would follow the reverse order of declaration.
GraphicsContext::~GraphicsContext() {
    if (initialized_)
        release();
}

void GraphicsContext::init(const std::string&) {
    // A repeated init starts from nothing: the lazily made objects go as well and are rebuilt on
    // their next use.
    if (initialized_)
        release();
    spdlog::debug("init graphics context");
    sprites_ = std::make_shared<SpritesTexture>();
    hintSprites_ = std::make_shared<SpritesTexture>();
    labelTexture_ = std::make_shared<LabelTexture>();
    // The atlases must exist before this point, since the renderers are handed them on
    // construction. The sprite and point renderers receive the same sprite atlas.
    textRenderer_ = std::make_shared<TextRenderer>(this, labelTexture_);
    spriteRenderer_ = std::make_shared<Texture2dRenderer>(this, sprites_);
    hintRenderer_ = std::make_shared<Texture2dHintsRenderer>(this, hintSprites_);
    primitiveRenderer_ = std::make_shared<PrimitiveRenderer>(this);
    lineRenderer_ = std::make_shared<LineRenderer>(this);
    pointRenderer_ = std::make_shared<PointRenderer>(this, sprites_);
    imageRenderer_ = std::make_shared<ImageRenderer>(this);
    initialized_ = true;
}

// Drops this object's references only; a caller still holding a shared pointer from a getter keeps
// that object alive. The grids, tile cache, silhouette loader and collected label glyphs are left
// alone, so they carry over to the next init.
void GraphicsContext::release() {
    spdlog::debug("release graphics context");
    textRenderer_.reset();
    spriteRenderer_.reset();
    hintRenderer_.reset();
    cameraStreamRenderer_.reset();
    lineRenderer_.reset();
    primitiveRenderer_.reset();
    pointRenderer_.reset();
    imageRenderer_.reset();
    silhouetteTerrainRenderer_.reset();
    terrainTilesRenderer_.reset();
    postProcessing_.reset();
    sprites_.reset();
    hintSprites_.reset();
    labelTexture_.reset();
    hiresLabelTexture_.reset();
    hatching0_.reset();
    hatching1_.reset();
    photo_.reset();
    captured_.reset();
    demTextureManager_.reset();
    // A suspension does not outlast the context: a manager made afterwards uploads at once unless
    // uploads are suspended again.
    demUpdatesSuspended_ = false;
    initialized_ = false;
}

// The atlas object exists from init on, so its presence alone says nothing about glyphs; its
// generation has to be above 0.
bool GraphicsContext::labelTextureHasGlyphs() const {
    return labelTexture_ && labelTexture_->generation() > 0;
}

void GraphicsContext::setCaptureTexture(std::shared_ptr<CaptureData> capture) {
    // A null capture, missing pixels or an empty size clears the previous capture instead of
    // keeping it.
    if (!capture || !capture->pixels || capture->width <= 0 || capture->height <= 0) {
        captured_.reset();
        return;
    }
    // Clamping in both directions keeps filtering at the border from blending in the opposite
    // edge.
    captured_ = std::make_shared<Texture>(
        Texture::Size{capture->width, capture->height},
        BgfxUtils::colorTextureFormat(gfx::SAMPLER_U_CLAMP | gfx::SAMPLER_V_CLAMP),
        gfx::SAMPLER_U_CLAMP | gfx::SAMPLER_V_CLAMP, capture->pixels);
}

void GraphicsContext::reloadLabelCharacters(CommandQueue& commands) {
    if (!initialized_) {
        spdlog::warn("labeltexture: reload characters failed. graphics not initialized.");
        return;
    }
    labelcharset::requestReload(labelGlyphs_, localizedString("registeredstringscharset"),
                                commands);
}

void GraphicsContext::updateLabelCharacters(const LatLng& position, const CharsetSource& names,
                                            const GlyphSet& marks, CommandQueue& commands) {
    if (!initialized_) {
        spdlog::warn("labeltexture: load characters failed. graphics not initialized.");
        return;
    }
    // A fresh set is filled on each call, so characters needed only around an earlier position are
    // not asked for again.
    GlyphSet wanted(true);
    // The names around the observer decide the atlas: without them a name
    // such as "Schönberg" would draw with a gap where the atlas lacks a glyph.
    const bool inRange = position.latitude >= -85.0 && position.latitude <= 85.0 &&
                         position.longitude >= -180.0 && position.longitude <= 180.0;
    // A NaN coordinate fails the range test too, as comparisons with NaN are false. The localized
    // texts and the marks are still requested when the names are left out.
    const bool asked = names && inRange;
    if (asked)
        names(position, [&wanted](std::string_view text) { wanted.addText(text); });
    const std::string suffix = asked ? "" : " (provider not attached) ";
    wanted.addText(localizedString("registeredstringscharset"));
    wanted.addText(marks.allText());
    labelcharset::requestRedraw(labelGlyphs_, wanted, commands, suffix);
}

// Falls back to the normal atlas when no high-resolution one has been set, and does nothing before
// init.
void GraphicsContext::useHiresLabelTexture(bool hires) {
    if (textRenderer_)
        textRenderer_->setLabelTexture(hires && hiresLabelTexture_ ? hiresLabelTexture_
                                                                   : labelTexture_);
}

// The wrapper is made once and reused, so holders of photoTexture() see the next photo through the
// same object.
void GraphicsContext::loadSnapshotImage(int width, int height, std::uintptr_t native) {
    if (!photo_)
        photo_ = std::make_shared<ExternalTexture>(0, 1, "image");
    photo_->assign(width, height, native, 0, 0, 0);
}

// Only the native texture is let go; the wrapper stays, so photoTexture() remains non-null
// afterwards.
void GraphicsContext::releaseSnapshotImage() {
    if (photo_)
        photo_->release();
}

// Read separately when the DEM texture manager and the tiles renderer are made, so both should be
// created under the same setting to agree on the texture layout.
bool GraphicsContext::arrayMode() const {
    return DebugSettings::useTextureArray.get() && BgfxUtils::texture2DArraySupported();
}

// Returns the cached manager, or null when there are no grids to build one from.
std::shared_ptr<DemTextureManager> GraphicsContext::demTextureManager() {
    if (demTextureManager_ || !grids_)
        return demTextureManager_;
    demTextureManager_ = std::make_shared<DemTextureManager>(*grids_, arrayMode());
    // The upload methods skip their work while no manager exists, so a new one catches up here
    // with the grids and the first shadow set. If uploads are suspended it starts without them,
    // and lifting the suspension does not upload by itself.
    if (!demUpdatesSuspended_) {
        demTextureManager_->uploadAll();
        if (!grids_->shadows.empty() && grids_->shadows.front())
            demTextureManager_->uploadShadows(
                {grids_->shadows.front()->sunAzimuth, grids_->shadows.front()->sunAltitude});
    }
    return demTextureManager_;
}

// The settings are read once, at creation; a later change shows only after releaseTerrainRenderers
// has dropped the cached renderer.
std::shared_ptr<TerrainRenderer> GraphicsContext::terrainTilesRenderer() {
    if (terrainTilesRenderer_)
        return terrainTilesRenderer_;
    auto renderer = std::make_shared<DemTextureTerrainTilesRenderer>(
        static_cast<int>(EngineSettings::projection.get()), arrayMode(),
        static_cast<int>(DebugSettings::postProcessing.get()), DebugSettings::debugMode.get());
    // Makes the manager if needed, and passes null without grids. The renderer is handed a manager
    // only here, so after releaseDemTextureManager it must be recreated too to receive the new
    // one.
    renderer->setDemTextureManager(demTextureManager());
    terrainTilesRenderer_ = renderer;
    return terrainTilesRenderer_;
}

std::shared_ptr<TerrainRenderer> GraphicsContext::silhouetteTerrainRenderer() {
    if (silhouetteTerrainRenderer_)
        return silhouetteTerrainRenderer_;
    auto renderer = std::make_shared<SilhouetteTerrainRenderer>();
    if (silhouetteLoader_)
        renderer->setSilhouetteLoader(silhouetteLoader_);
    silhouetteTerrainRenderer_ = renderer;
    return silhouetteTerrainRenderer_;
}

std::shared_ptr<PostProcessingTerrain> GraphicsContext::postProcessing() {
    if (postProcessing_)
        return postProcessing_;
    // Devices that can sample textures in the vertex stage get the DEM-based pass, others the one
    // working on silhouette lines.
    if (DeviceInfo::instance().supportsVertexTexture)
        postProcessing_ = std::make_shared<DemTexturePostProcessing>(
            static_cast<int>(EngineSettings::projection.get()),
            static_cast<int>(DebugSettings::postProcessing.get()),
            static_cast<int>(DebugSettings::mapTileSource.get()), DebugSettings::debugMode.get());
    else
        postProcessing_ = std::make_shared<SilhouetteModelLinesPostProcessing>();
    spdlog::debug("Changed postprocessing shader {}", postProcessing_->description());
    return postProcessing_;
}

std::shared_ptr<CameraStreamRenderer> GraphicsContext::cameraStreamRenderer() {
    if (!cameraStreamRenderer_)
        cameraStreamRenderer_ = std::make_shared<CameraStreamRenderer>(this);
    return cameraStreamRenderer_;
}

// A request made while uploads are suspended is dropped, not queued, so it has to be repeated
// after resuming.
void GraphicsContext::uploadDemTextures() {
    if (!demUpdatesSuspended_ && demTextureManager_)
        demTextureManager_->uploadAll();
}

void GraphicsContext::uploadDemTexture(int zoom) {
    if (!demUpdatesSuspended_ && demTextureManager_)
        demTextureManager_->uploadZoom(zoom);
}

void GraphicsContext::uploadShadowTextures(const std::array<double, 2>& angles) {
    if (!demUpdatesSuspended_ && demTextureManager_)
        demTextureManager_->uploadShadows(angles);
}

void GraphicsContext::releaseDemTextureManager() { demTextureManager_.reset(); }

// The DEM texture manager stays, so renderers rebuilt after a settings change can use the textures
// already uploaded.
void GraphicsContext::releaseTerrainRenderers() {
    silhouetteTerrainRenderer_.reset();
    terrainTilesRenderer_.reset();
    postProcessing_.reset();
}

void GraphicsContext::setSilhouetteLoader(std::shared_ptr<SilhouetteLoader> loader) {
    silhouetteLoader_ = std::move(loader);
    if (DeviceInfo::instance().supportsVertexTexture)
        return;
    // The getter creates the renderer if there is none yet. The unchecked cast holds because that
    // getter is the only place that assigns the member, always with this type.
    auto renderer = std::static_pointer_cast<SilhouetteTerrainRenderer>(silhouetteTerrainRenderer());
    renderer->setSilhouetteLoader(silhouetteLoader_);
}

void GraphicsContext::loadAtlasTextures(BgFileReader& reader, const std::string& folder,
                                        const std::string& atlasJson, const std::string& atlasPng,
                                        const std::string& hintJson, const std::string& hintPng) {
    spdlog::debug("textures: load '{}', '{}'", atlasJson, atlasPng);
    if (!sprites_)
        sprites_ = std::make_shared<SpritesTexture>();
    // Loads into the existing atlas object rather than replacing it, because the renderers made in
    // init were handed that object. The folder and file name are joined as they are, so the folder
    // must end with its separator.
    sprites_->load(reader, folder + atlasJson, folder + atlasPng, false);
    // The hint atlas is touched only when both of its file names are given.
    if (!hintJson.empty() && !hintPng.empty()) {
        if (!hintSprites_)
            hintSprites_ = std::make_shared<SpritesTexture>();
        hintSprites_->load(reader, folder + hintJson, folder + hintPng, true);
    }
}

void GraphicsContext::loadTAMTextures(BgFileReader& reader, const std::string& folder,
                                      const std::string& first, const std::string& second) {
    spdlog::debug("textures: load '{}', '{}'", first, second);
    hatching0_ = std::make_shared<Texture>(reader, folder + first, gfx::TextureFormat::BGRA8);
    hatching1_ = std::make_shared<Texture>(reader, folder + second, gfx::TextureFormat::BGRA8);
}

// Hands out raw pointers without ownership: they are null before init and dangle once release
// destroys the renderers, so fetch the struct anew rather than keeping it.
WidgetRenderers GraphicsContext::widgetRenderers() const {
    WidgetRenderers r;
    r.text = textRenderer_.get();
    r.points = pointRenderer_.get();
    r.images = imageRenderer_.get();
    r.sprites = spriteRenderer_.get();
    r.hintSprites = hintRenderer_.get();
    r.lines = lineRenderer_.get();
    r.primitives = primitiveRenderer_.get();
    if (const auto target = screenFrameBuffer())
        r.depthFrameBuffer = target->handle();
    return r;
}
